// The functionals of a structure refinement, the run settings copied into its
// problem record, and the release of what a refinement left in the molecules.
#pragma once
#include <cstdint>

struct LsqState;

// The LsqFunc bits of a '+'-separated list of functional names; an unknown name is
// logged and ignored; an empty or null text gives 0.
std::uint32_t MinInitFunc(const char* text);

#ifdef VORN_HARNESS
// A refinement in the fuzzing harnesses takes at most the default MaxIter
// iterations, and ROBUSTM at most the default MinRobMaxIter rounds. MCMIN runs at
// most 100 cycles there (its default is 100 000): the cycles after the first only
// repeat its loop, and intermediate results come at any MCPrintInterResults below.
inline constexpr long HarnessMaxIter = 20;
inline constexpr long HarnessMaxRobustRounds = 10;
inline constexpr int HarnessMaxMcCycles = 100;
#endif

// Kind, solver, iteration limit, damping and thread count of a structure
// refinement from the settings. MinDerTol above MaxDerTol ends the run.
void MinInitDeriv(LsqState* st);
// Every GED term's z-matrix bond group back to -1 and every molecule's refinement
// storage released.
void MinReleaseModel();
