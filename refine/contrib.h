// How much each least-squares functional determines a quantity: the shares W1
// (from curvature and gradient) and W2 (from curvature alone) of the refined groups
// in the statistics, and of internal geometric parameters after a refinement.
#pragma once
#include <cstdint>

struct GeomPrm;
struct LsqState;
struct Molecule;

// Number of functionals and their LsqFunc bits in report order (GEDSMS,
// ROTCONST, REGPRM, RESTRGEOM).
inline constexpr int FuncKinds = 4;
inline constexpr std::uint32_t FuncBits[FuncKinds] = {1, 2, 4, 8};

// The W1 shares of the functionals of funcs for one quantity with curvature parts
// a[f] and gradient parts b[f] (f in report order); out[f] for the functionals of
// funcs. Returns false when no functional has curvature (nothing written). Computed
// so that no product can overflow: a functional without curvature counts as one of
// infinite misfit, whose reciprocal is 0.
bool MinW1Shares(std::uint32_t funcs, const double a[FuncKinds], const double b[FuncKinds], double out[FuncKinds]);

// The W2 and W1 shares of count internal parameters of the molecule after the
// refinement st, into the arrays of the functionals (a null array is skipped), and
// the error of each parameter without the functionals of MinSigmaExcludeFunc into
// expErr. Nothing is written when a part is missing or the refinement kept no
// curvature shares of a functional.
void MinGeomContribW2(LsqState* st, Molecule* mol, int count, GeomPrm* list, double* wGed, double* wRot,
                      double* wReg, double* wRestr, double* expErr);
void MinGeomContribW1(LsqState* st, Molecule* mol, int count, GeomPrm* list, double* wGed, double* wRot,
                      double* wReg, double* wRestr, double* expErr);
