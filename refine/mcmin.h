// Monte-Carlo error estimation: the refinement repeated with noisy data and
// sampled start values, one logged row per cycle, and the statistics of the rows.
#pragma once

struct InpLine;
struct LsqState;

// Largest MCsMsSpread: the noise added to sM(s) is this spread times a normal deviate,
// which overflows near the largest double. 1e100, beyond any scale of sM(s), keeps the
// noisy data finite; the refinement refuses their squares itself.
inline constexpr double MCsMsSpreadMax = 1e100;

// The whole Monte-Carlo run on the refined problem st, whose Monte-Carlo groups are
// collected; the model and the data are as before it, except for the final bias
// and standard deviations of the refined groups.
void McMinimize(LsqState* st);
// MCMIN functional sets [groups]: no word ends the run with "%s: functional type
// not defined."; the curves must exist.
int McMinCommand(const InpLine& line);
