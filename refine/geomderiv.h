// Geometric quantities of a molecule as functions of one refinement group, for the
// numerical derivatives of the refinement and of dependent quantities.
#pragma once
#include <cstdint>

struct Molecule;

// Adds x to every z-matrix parameter of the molecule that carries the group number:
// type 15 the Cartesian parameters, 3 the bonds, 4 or 5 the angles and then the
// dihedrals; other types nothing. Returns the last new value (0 when none moved).
double MolShiftGroup(Molecule* mol, std::int64_t group, int type, double x);

// The dependent quantity depType (DepPrmType) of the molecule with the group shifted
// by x; the group is shifted back and the coordinates recomputed before returning.
// The derivative callback of dfridr.
double MinGeomFunc(int type, int group, int depType, int i, int j, int k, double x, int l,
                   Molecule* mol);
