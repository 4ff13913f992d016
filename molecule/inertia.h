// Principal moments of inertia, rotational constants in MHz and the principal-axes
// frame of a molecule.
#pragma once
#include <cstdint>

struct Molecule;

// Rotational constant (MHz) times moment of inertia (amu Angstrom^2).
inline constexpr double RotConstFactor = 505379.00896678795;
inline constexpr double ElectronMass = 0.000548579909065;          // amu
inline constexpr double ElectronProtonRatio = 0.000544617021487;

// Rotational constants A >= B >= C (MHz) of n point masses; a moment not above eps,
// nor above 1e-12 times the largest moment, gives 0. reorient != 0 moves the
// coordinates into the principal-axes frame (x along a, z along c, right-handed,
// centre of mass at the origin). 0 success; 1 n <= 0; 2 total mass <= 0; 3 total
// mass <= 0 after the reorientation.
int Inert(std::int64_t n, double* x, double* y, double* z, const double* mass, int reorient,
          double& A, double& B, double& C);
// Brings the coordinates up to date and computes the rigid-rotor, electronic and
// model constants of the three axes by the molecule's RotConstModel; returns the
// model constant of axis C. Failures end the run.
double MolCalcRotConst(Molecule& mol, int reorient);
// MolCalcRotConst for the molecule and then each isotopologue; the model constant
// of axis C of the last record.
double MolCalcRotConstAll(Molecule& mol, int reorient);
// 1 when the molecule is linear by its principal moments (RotorShapeOf), else 0;
// computed once.
int MolIsLinear(Molecule& mol);

// Shape of a rigid rotor.
enum class RotorShape { Linear, Spherical, Symmetric, Asymmetric };
// The shape that the rotational constants A >= B >= C (MHz, as Inert gives them)
// show: linear when the smallest principal moment is 0 or a vanishing fraction of
// the largest (a straight molecule written with rounded coordinates), spherical or
// symmetric when three or two moments agree within a small fraction of the
// largest, else asymmetric. Constants that are not all positive (atoms on one
// point) are linear.
RotorShape RotorShapeOf(double A, double B, double C);
