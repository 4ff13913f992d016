// COMBINE: curves of overlapping s ranges joined into one over the union of their
// points, each scaled to the first along the chain of pairwise scales with the
// smallest misfit and merged with weights from its deviations.
#pragma once

struct CurveRef;
struct InpLine;

// COMBINE INT|INTS|SMS|SMSS sources [> target]: checks the line, then IntCombine.
int CombineCommand(const InpLine& line);
// Combines the nsrc source curves (any categories) into the first target (or a new
// category when ntgt is 0); arguments as IntAverage. Returns 0; every failure ends
// the run.
int IntCombine(int nsrc, const CurveRef* src, int ntgt, const CurveRef* tgt, int kind,
               int fromSamples);
