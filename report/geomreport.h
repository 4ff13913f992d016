// Geometry reports of one molecule: Cartesian coordinates (PRINT XYZ), the named
// z-matrix parameters (PRINT PARAMS / ZMPARAMS) and internal geometrical parameters
// with r_c, r_a and r_g (PRINT ALLGEOM).
#pragma once
#include <cstdint>
#include <cstdio>

struct Molecule;

// Width of the atom numbers of a molecule of n atoms: its decimal digits up to six,
// 1 for more.
int AtomNumberWidth(std::int64_t n);

// The three printed columns of the stored coordinates of an atom in the
// principal-axes frame, in the order the setting MainInertOrient chooses.
void InertColumns(const double stored[3], double out[3]);
// The rigid-rotor rotational constants of the molecule's current axes, and their
// digest under PrintRotCHash, below the principal-axes coordinates.
void PrintRrpatmLine(std::FILE* out, const Molecule& m);

// Each writes nothing when its data are missing.
void PrintMolXyz(Molecule* mol);
void PrintMolZmParams(Molecule* mol);
void PrintMolAllGeom(Molecule* mol);
