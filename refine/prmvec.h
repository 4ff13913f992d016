// Moves between vectors of group values and the model: setting, adding and reading
// the refined groups, storing their standard deviations, printing them; the check
// that r_a and z-matrix groups are not refined together; the labels of the types.
#pragma once
#include <cstdint>
#include <vector>

#include "numerics/vector.h"

struct LsqState;
struct MinPrm;
struct Molecule;

// Sets every group k (1-based in v) to v[k], its members to v[k] + Delta.
void MinSetPrms(const RealVec& v, LsqState* st);
// Adds dv[k] to every group whose dv[k] is not 0 (a NaN counts as not 0) and to
// all its members.
void MinAddPrms(const RealVec& dv, LsqState* st);
// Sets every Monte-Carlo group i (0-based in v) by its type: the curve's Scale,
// wavelength (the s grid rescaled by old/new wavelength) or background Q, the
// weight RegAlpha or RotConstAlpha, or the quantity with its members at their
// Deltas. A wavelength that is not positive ends the run.
void McSetPrms(const std::vector<double>& v, LsqState* st);
// add 0: MinSetPrms; add 1: MinAddPrms.
void MinApplyPrms(const RealVec& v, int add, LsqState* st);
// The current value of group index (from 0); 0 for a null record or a type
// without a value.
double MinQueryPrm(const LsqState* st, std::int64_t index);
// The value of one group: the curve's Scale, the molecule's parameter, else 0.
double MinPrmValue(const MinPrm& p);
// Stores each group's ESD as the standard deviation of its quantity and members.
void MinStorePrmSigmas(LsqState* st);
// The table of the refined groups, into the log.
void MinPrintPrms(const MinPrm* groups, int count);
// Registers the molecule's axes A, B, C whose experimental value is not 0 as
// rotational constants of the refinement, in this order.
void MinAddRotConsts(Molecule* mol, LsqState* st);
// The index (from 0) of the first refined group with the number, or -1.
int MinRegGroup(const LsqState* st, std::int64_t group);
// 1 (with two warning lines) when one molecule has both an r_a group and a bond,
// angle or dihedral group; else 0.
int MinCheckRaConsistency(const LsqState* st);
// The name of a parameter type (1..15) in messages; null when it has none.
const char* PrmTypeLabel(unsigned type);
// The label of a group type in the group tables; null for a type without one.
const char* MinPrmTypeLabel(int type);
