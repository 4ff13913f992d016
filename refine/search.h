// SEARCH: the functional X^2 of a structure problem mapped over a box of values of
// chosen refined groups, on a regular grid (SCAN) or at random points until a time
// limit (RAND). Every point stays in memory for the weighted statistics of the
// groups, their correlations and the scan tables.
#pragma once
#include <cstdint>
#include <ctime>
#include <vector>

#include "numerics/runstat.h"
#include "numerics/vector.h"

struct InpLine;
struct LsqState;

enum SearchModes : int {
    SearchScan = 1,
    SearchRand = 2,
};

// 1 SCAN, 2 RAND; set by the command before the control data are read.
extern int SearchMode;

// One range of the control data, later one per refined group.
struct SearchRange {
    std::int64_t group = 0;
    std::int64_t nsteps = 0;
    std::int64_t counter = 0;  // grid position of the current point, from 0
    double min = 0.0;
    double max = 0.0;
};

// One evaluated point: the groups' values (internal units) and the parts of X^2.
struct SearchPoint {
    std::vector<double> values;
    double x2 = 0.0;
    double smsWRd = 0.0;
    double rotWrmsd = 0.0;
    double x2Reg = 0.0;
};

// The state of the one SEARCH of the process.
struct SearchState {
    std::vector<SearchRange> ranges;
    std::vector<SearchPoint> points;   // in evaluation order
    double gridPoints = 0.0;           // product of the numbers of steps
    std::uint64_t evaluated = 0;
    std::uint64_t evaluatedAtLine = 0; // at the last progress line
    std::time_t start = 0, lastLine = 0, lastPoint = 0;
    LsqState* st = nullptr;
    std::int64_t best = -1;            // index of the best point
    double scale = 1.0;                // factor applied to X^2
    std::vector<RunStat> stats;        // per group
    RealMat covar;                     // 1..n x 1..n
};

extern SearchState Search;

// Reads the ranges from the field between the tags of path (the whole file when a
// tag is null). 0, or 1 after "Err" (no range, an invalid line). A line longer than
// 500 characters ends the run.
int ReadSearchData(const char* path, const char* tag1, const char* tag2);
// Sets the problem up from the command line and the ranges; 0 or the failed step's
// result (logged).
int SearchInit(LsqState* st, const InpLine& line);
// The next point into v[1..n]: 1, or 0 when the grid is done.
int SearchNextPoint(LsqState* st, RealVec& v);
// The progress line on standard output, rewritten in place.
void SearchProgress();
// Runs the search with its report; 0, or 1 when the set-up failed.
int SearchEngine(const InpLine& line);
// The tables of every point, into the log.
void PrintScanResults(LsqState* st);
// Releases the points, statistics and ranges; safe to call twice.
void SearchFree();
// Handler of SEARCH SCAN|RAND functional tag1 tag2 [sets].
int SearchCommand(const InpLine& line);
