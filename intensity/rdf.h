// The radial distribution function: the RDF (FUR) command, the sine transform of
// the prepared sM(s) curves on a uniform or adaptive r grid, the standard
// deviations of the experimental function and the table that Pairview reads.
#pragma once
#include <vector>

#include "intensity/rdfcurves.h"

struct CurveSampler;
struct InpLine;

// Largest number of r points of one grid. Far beyond any table (a few thousand
// rows), it also stops a step below the rounding of r from looping for ever.
inline constexpr long RdfMaxRPoints = 1000000;

// The functions on their r grid, in increasing r.
struct RdfResult {
    std::vector<double> r;
    std::vector<double> mod;   // model function
    std::vector<double> exp;   // experimental function
    std::vector<double> esd;   // standard deviation of the experimental function
    int n() const { return static_cast<int>(r.size()); }
};

// RDF and FUR: the curve references of the line must exist; then RdfRun.
int RdfCommand(const InpLine& line);
// The whole command: curves, grid, functions, deviations and, with print, the
// table. Returns 0; every failure ends the run.
int RdfRun(const InpLine& line, int print);

// The largest r: RdfRto, or 1 A beyond the longest term of the molecules.
double RdfRmax();
// The grid (uniform and pruned, or adaptive) with both functions; esd all 0.
// print logs the integration method. Returns 0.
int RdfCalc(const SmsCurve& model, const SmsCurve& exp, int print, RdfResult& out);
// Both functions at the count r values.
void RdfSineTransform(const SmsCurve& model, const SmsCurve& exp, int count, const double* r,
                      double* fmod, double* fexp);
// RdfSineTransform with the method line of RdfCalc when print is set. Returns 0.
int RdfCalcUniform(const SmsCurve& model, const SmsCurve& exp, int count, const double* r,
                   int print, double* fmod, double* fexp);
// Adds the model function at the positions the sampler offers until it flags no
// segment; a sampler that flags segments but offers no position ends the run.
void RdfRefineGrid(CurveSampler* smp, const SmsCurve& model);
// Standard deviations of the experimental function at the count r values by error
// propagation over every point of the line's curves.
void RdfEsdProp(const InpLine& line, int count, const double* r, double* esd, int print);
// The same by RdfMCEsdIter Monte-Carlo draws of the points (seed 3333).
void RdfEsdMonteCarlo(const InpLine& line, int count, const double* r, double* esd, int print);
// The table "Radial distribution functions: " into the log.
void RdfTable(const RdfResult& res);
