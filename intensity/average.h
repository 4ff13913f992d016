// AVERAGE: the mean of two or more curves of one category, each further curve
// scaled onto the running mean, over the s points of the first curve that all
// cover, with R-factors of the sources against the result.
#pragma once

struct CurveRef;
struct InpLine;

// AVERAGE INT|INTS|SMS|SMSS sources [> target]: checks the line, then IntAverage.
int AverageCommand(const InpLine& line);
// Averages the nsrc source curves into the first target (or a new category when
// ntgt is 0). kind 1 the intensity, 2 the sM(s); fromSamples 1 gives the result
// the sample deviations. Returns 0; every failure ends the run.
int IntAverage(int nsrc, const CurveRef* src, int ntgt, const CurveRef* tgt, int kind,
               int fromSamples);
