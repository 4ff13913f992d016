// What AVERAGE and COMBINE share: the data kind of their mode word, the placement
// and filling of the result curve, and the R-factors of the sources against it.
#pragma once
#include <vector>

struct CurveRef;
struct GedCurve;
struct InpLine;

// Data that the two commands merge: the total intensity I or the experimental sM(s).
enum MergeKind : int { MergeInt = 1, MergeSms = 2 };

// "GEDInt" or "sM(s)".
const char* MergeKindName(int kind);
// The values (I or smsExp) and deviations (sigI or sigSM) of a curve, and whether
// it has deviations of its own (hasSigI or hasSigSM).
std::vector<double>& MergeValues(GedCurve& c, int kind);
std::vector<double>& MergeSigmas(GedCurve& c, int kind);
int MergeHasSigmas(const GedCurve& c, int kind);

// The opening rule and lines: "Trying to <verb> experimental <kind> curves." and,
// with fromSamples, the weights line.
void MergeHeader(const char* verb, int kind, int fromSamples);
// The checks of AVERAGE and COMBINE lines: a mode word, the source curves exist, the
// mode word is INT (1, 0), INTS (1, 1), SMS (2, 0) or SMSS (2, 1) -> kind and
// fromSamples. Every failure ends the run.
void MergeCommandMode(const InpLine& line, int& kind, int& fromSamples);
// The source curve of a reference, which the command has checked.
GedCurve& MergeSource(const CurveRef& ref, const char* who);
// A target of category or curve 0 or below names no curve, one beyond
// CurveMaxNumber would fill the registry: both end the run.
void MergeCheckTarget(int ntgt, const CurveRef* tgt, const char* who);

// The result curve: a new category at the end of the registry without a target,
// else the target (the registry grows to it; curves added on the way start from the
// defaults). A new curve gets the defaults and the sources' averaged settings; an
// existing one is reused unchanged. verb: "averaged" or "combined".
CurveRef MergeTarget(int nsrc, const CurveRef* src, int ntgt, const CurveRef* tgt, int kind,
                     const char* verb);
// Gives the target n points: s, values and, with fromSamples, the deviations.
void MergeFill(const CurveRef& t, int kind, int fromSamples, int n, const double* s,
               const double* v, const double* sig);

// The sums of the R-factors of one source curve: A = sum y^2, B = sum (y - v)^2,
// C = sum w y^2, D = sum w (y - v)^2.
struct RSums {
    double A = 0.0, B = 0.0, C = 0.0, D = 0.0;
};
// Adds a point (traps held by the caller).
void RSumsAdd(RSums& s, double y, double v, double w);
// 100 sqrt(num/den); 0 for a zero denominator.
double RFactor(double num, double den);
// The R-factors of the merged result against its sources, logged as the commands do.
struct RReport {
    RSums total;
    double sumRexp = 0.0, sumWRexp = 0.0;
    int count = 0;
};
// Logs " Rexp=%f  wRexp=%f" of one source and adds it to the report; sums beyond the
// double range end the run naming the curve.
void RReportSource(RReport& rep, const RSums& s, const CurveRef& c, const char* who);
// The Average and Total lines and the closing rule.
void RReportEnd(const RReport& rep);
