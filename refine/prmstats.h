// Running ranges of the refined quantities between refinements (UPDPRMSTATS) and
// the reset of the GED term ranges (RESTERMSTATS), with the table of the groups
// the ranges of grouped quantities are relative to.
#pragma once
#include <cstdint>
#include <vector>

struct InpLine;
struct LsqState;
struct Molecule;

// The groups found at the last UPDPRMSTATS, in the order of collection, and their
// reference values: the value of each group's first member, or for amplitude-factor
// groups under GedVarAmplScale that term's amplitude times factor.
extern std::vector<std::int64_t> PrmStatGroups;
extern std::vector<double> PrmStatGroupBase;
int PrmStatGroupNum();
// The reference value of group g through base; false when the table lists no g.
bool PrmStatGroupFind(std::int64_t g, double& base);
// Empties the table; safe to call twice.
void PrmStatsFree();

// Widens the running range of n quantities by their values. A quantity of group
// g > 0 is recorded relative to its group: the group's first member keeps 0, a
// further member its offset from it. type is the PrmType of the list (molecule and
// index alone do not tell an angle from a dihedral of the same index).
void UpdPrmStatsMinMax(const Molecule* molecule, const LsqState& state, std::int32_t type,
                       std::size_t n, const std::int64_t* groups, const double* values,
                       double* minimum, double* maximum);
// The same, with 1.0 for the first member of a group when flag is set (amplitudes
// recorded as ratios), 0.0 when not.
void UpdPrmStatsSet(const Molecule* molecule, const LsqState& state, std::int32_t type,
                    std::size_t n, const std::int64_t* groups, const double* values,
                    double* minimum, double* maximum, int flag);

// 0 done; 1 the groups cannot be collected ("Cannot initialize parameter groups!").
int UpdPrmStats();
// Empties the amplitude and correction ranges of every molecule's terms; 0.
int ResTermStats();

// Handlers of UPDPRMSTATS and RESTERMSTATS; the rest of the line is not looked at.
int UpdPrmStatsCommand(const InpLine& line);
int ResTermStatsCommand(const InpLine& line);
