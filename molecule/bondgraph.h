// The bond graph: bonds from covalent radii, forced bonds and contacts that join
// the fragments, and the angles, torsions and out-of-plane angles that follow from
// them.
#pragma once
#include <cstdint>
#include <vector>

#include "molecule/geomprm.h"

struct Molecule;

// Largest GeomBondTol: a pair is bonded up to (1 + GeomBondTol) times the sum of the
// covalent radii, which must stay a finite distance.
inline constexpr double GeomBondTolMax = 1e100;

// Parameters of n atoms with atomic numbers Z (only Z > 0 take part) and
// coordinates x, y, z, with nForced pairs (forcedA[k], forcedB[k]) that are always
// bonds: distances (bonds, then joining contacts), angles, torsions, out-of-plane
// angles. 0 with the list; 1 fewer than two real atoms (list untouched); 2 no
// distance (list empty).
int MolBondGraph(std::int64_t n, const std::int32_t* Z, const double* x, const double* y,
                 const double* z, std::int64_t nForced, const std::int32_t* forcedA,
                 const std::int32_t* forcedB, std::vector<GeomPrm>& list);
// MolBondGraph over the molecule's atoms with its forced pairs, after bringing the
// coordinates up to date. 1 when mol is null or has no coordinates.
int MolBonds(Molecule* mol, std::vector<GeomPrm>& list);
