// Normal-coordinate analysis in symmetry coordinates by Wilson's GF method: the B
// matrix of the vibrational internal coordinates, G and the force constants in
// internal and symmetry coordinates, and the direct spectral problem of each
// block of one symmetry species. No command reaches it: it is an operation of the
// vibration module.
#pragma once
#include <cstdint>
#include <vector>

#include "numerics/vector.h"

struct GeomPrm;
struct Molecule;

// G in reciprocal amu times this factor and F in millidyne per Angstrom give the
// wavenumber in cm^-1 as 1000 sqrt(lambda).
inline constexpr double VibGFactor = 1.6972654080625484;
// Hartree per Bohr^2 to millidyne per Angstrom.
inline constexpr double VibFFactor = 15.56893102813113;
// Eigenvalues of a block below this magnitude are reported as frequency 0.
inline constexpr double VibEigenZero = 1e-7;

// Fills B[1..nint][1..3N] (N real atoms, dummy atoms skipped; columns 3a+1..3a+3 of
// real atom a) with the Cartesian derivatives of the coordinates: distances,
// angles, translations (8-10) and rotations (11-13); other types leave their row 0.
// A degenerate distance or angle (coinciding atoms, 0 or 180 degrees) and a
// coordinate on a dummy atom end the run. 0.
int Bvib(Molecule* mol, long nint, const GeomPrm* list, RealMat& B);
// G and the force constants in internal coordinates (kept as Fi) and the blocks of
// the symmetry species; every failure ends the run.
void Vib(Molecule* mol);
// Vib and the frequencies and forms of the modes of every block, into the log.
void DirSp(Molecule* mol);
