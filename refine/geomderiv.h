// Geometric quantities of a molecule as functions of one refinement group, for the
// numerical derivatives of the refinement and of dependent quantities.
#pragma once
#include <cstdint>

struct LsqState;
struct Molecule;

// Ridders' extrapolation, as the refinement runs it for many quantities at once:
// rows of the table, the step reduction and its square.
inline constexpr int RiddersRows = 10;
inline constexpr double RiddersCon = 1.4;
inline constexpr double RiddersCon2 = RiddersCon * RiddersCon;

// Adds x to every z-matrix parameter of the molecule that carries the group number:
// type 15 the Cartesian parameters, 3 the bonds, 4 or 5 the angles and then the
// dihedrals; other types nothing. Returns the last new value (0 when none moved).
double MolShiftGroup(Molecule* mol, std::int64_t group, int type, double x);

// The dependent quantity depType (DepPrmType) of the molecule with the group shifted
// by x; the group is shifted back and the coordinates recomputed before returning.
// The derivative callback of dfridr.
double MinGeomFunc(int type, int group, int depType, int i, int j, int k, double x, int l,
                   Molecule* mol);

// The distance derivatives of every static molecule that a geometric group moves,
// before the normal equations of a step are built.
void MinDerivPrep(LsqState* st);
// d r(hi, lo) / d group k (0-based) of every atom pair of the static molecule, into
// the molecule's pair matrix of the group; nothing when it has none. Cartesian
// groups analytically, the others by Ridders' extrapolation with the first step
// RijDerStep and the tolerance DerTol. The parameters are restored and the
// coordinates marked for a rebuild.
void MinRijDeriv(Molecule* mol, LsqState* st, int k);
