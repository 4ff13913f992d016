// Questions about curves named on a command line and about refinement group
// numbers that span the molecules and the curves.
#pragma once
#include <cstdint>

struct CurveRef;
struct InpLine;

// Number of the n references (from 0) that name no existing curve. With print each
// is logged as "<command>: Data set c-k does not exist."; with fatal a result other
// than 0 ends the run with "Error in ED data set." after all were looked at.
int CheckDataSets(int n, const CurveRef* refs, int print, int fatal, const InpLine& line);
// 1 when the line (null: none) has no curve references or one of them is cat-curve
// (from 0): the choice of curves of the reports that take an optional list.
int CurveListed(const InpLine* line, int cat, int curve);
// 1 when a parameter of a molecule uses the group, or, once experimental data are
// present, the scale of a curve; else 0.
int PrmGroupUsed(std::int64_t group);
// The largest group number used by the molecules and, once experimental data are
// present, by the scales of the curves; 0 none.
std::int64_t PrmMaxGroup();
