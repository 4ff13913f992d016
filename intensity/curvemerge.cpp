// The shared part of AVERAGE and COMBINE: mode words, the result curve and the
// R-factors of the sources.
#include "intensity/curvemerge.h"

#include <cmath>
#include <cstring>

#include "core/fatal.h"
#include "core/fpenv.h"
#include "core/log.h"
#include "core/parser.h"
#include "intensity/curves.h"
#include "intensity/datasets.h"

namespace {
// Separator line that MergeHeader prints before a merge report and RReportEnd prints after it.
const char* const Rule87 =
    "---------------------------------------------------------------------------------------\n";

// One accepted mode word, with the data kind it selects and whether deviations are taken from the
// data samples (1) or not (0).
struct ModeWord {
    const char* word;
    int kind;
    int fromSamples;
};
constexpr ModeWord ModeWords[] = {
    {"INT", MergeInt, 0}, {"INTS", MergeInt, 1}, {"SMS", MergeSms, 0}, {"SMSS", MergeSms, 1}};

// Turns an index into a vector subscript. A negative value would wrap to a huge size_t, so callers
// must pass indices that are 0 or more.
std::size_t Ix(long i)
{
    return static_cast<std::size_t>(i);
}
} // namespace

const char* MergeKindName(int kind)
{
    return kind == MergeInt ? "GEDInt" : "sM(s)";
}

std::vector<double>& MergeValues(GedCurve& c, int kind)
{
    return kind == MergeInt ? c.I : c.smsExp;
}

std::vector<double>& MergeSigmas(GedCurve& c, int kind)
{
    return kind == MergeInt ? c.sigI : c.sigSM;
}

int MergeHasSigmas(const GedCurve& c, int kind)
{
    return kind == MergeInt ? c.hasSigI : c.hasSigSM;
}

// The checks run in a fixed order: word count, then every source range, then the mode word.
// CheckDataSets is called with print and fatal, so each missing source is logged before the run
// ends. The match uses strcmp, so it is case-sensitive. For example, "SMSS" gives kind MergeSms
// and fromSamples 1, while "smss" ends the run.
void MergeCommandMode(const InpLine& line, int& kind, int& fromSamples)
{
    const char* cmd = line.name.c_str();
    if (line.nword() < 1) Fatal(Msg("%s: invalid syntax.\n", cmd));
    CheckDataSets(line.nrange(), line.ranges.data(), 1, 1, line);
    for (const ModeWord& m : ModeWords) {
        if (std::strcmp(line.word(0), m.word) != 0) continue;
        kind = m.kind;
        fromSamples = m.fromSamples;
        return;
    }
    Fatal(Msg("%s: invalid mode, job or format type '%s'", cmd, line.word(0)));
}

// Never returns a null reference. The reference points into GedCurveSets, so it stays valid only
// until the registry or that category's curve vector is resized.
GedCurve& MergeSource(const CurveRef& ref, const char* who)
{
    GedCurve* c = CurveFind(ref.cat, ref.curve);
    if (!c) Fatal(Msg("%s> Data set %d-%d does not exist.", who, ref.cat + 1, ref.curve + 1));
    return *c;
}

// Only the first target is checked. The +1 is done in long, so a category of INT_MAX cannot
// overflow. For example, category -1 becomes 0 and is rejected as invalid, and curve 10000 becomes
// 10001 and is rejected as too large.
void MergeCheckTarget(int ntgt, const CurveRef* tgt, const char* who)
{
    if (ntgt < 1) return;
    const long cat = static_cast<long>(tgt[0].cat) + 1, curve = static_cast<long>(tgt[0].curve) + 1;
    if (cat < 1 || curve < 1) Fatal(Msg("%s> Invalid target curve %ld-%ld.", who, cat, curve));
    if (cat > CurveMaxNumber || curve > CurveMaxNumber)
        Fatal(Msg("%s> Target curve %ld-%ld is too large! Max allowed number is %ld.", who, cat,
                  curve, CurveMaxNumber));
}

// Requires nsrc >= 1, because src[0] is read. An existing target returns early with its settings
// untouched. Any existing points are handled later by MergeFill.
CurveRef MergeTarget(int nsrc, const CurveRef* src, int ntgt, const CurveRef* tgt, int kind,
                     const char* verb)
{
    CurveRef t;
    bool fresh = true;
    FatalOnAllocFail([&] {
        if (ntgt < 1) {
            t = CurveRef{GedCurveSetCount(), 0};
            LogMsg(" Creating new curve %d-1 for %s %s.\n", t.cat + 1, verb, MergeKindName(kind));
            GedCurveSets.emplace_back();
            GedCurveSets.back().curves.emplace_back();
            return;
        }
        t = tgt[0];
        LogMsg(" Trying to copy %s %s to the user defined curve %d-%d...\n", verb,
               MergeKindName(kind), t.cat + 1, t.curve + 1);
        // fresh must be decided before the resizes below, because after them CurveFind would find
        // the newly created slot.
        fresh = CurveFind(t.cat, t.curve) == nullptr;
        // This resize can reallocate GedCurveSets and invalidate any GedCurve reference taken
        // earlier. That is why the source curves are looked up again after this block.
        if (t.cat >= GedCurveSetCount()) GedCurveSets.resize(Ix(t.cat) + 1);
        GedCurveSet& set = GedCurveSets[Ix(t.cat)];
        // Curves on the way start from the defaults, as SMS READ makes them.
        if (t.curve >= set.n()) set.curves.resize(Ix(t.curve) + 1);
    });
    if (!fresh) return t;

    // The sources' settings: Std when they share one, the means of the distances and
    // wavelengths (all non-negative, so the running mean cannot overflow).
    int std = MergeSource(src[0], "MergeTarget").Std;
    double ntop = 0.0, lam = 0.0, stop = 0.0;
    for (int k = 0; k < nsrc; k++) {
        const GedCurve& c = MergeSource(src[k], "MergeTarget");
        if (c.Std != std) std = StdNone;
        // Incremental mean: m_k = m_(k-1) + (x_k - m_(k-1))/k. For example, NtoP values 200 and
        // 300 give 200, then 200 + (300-200)/2 = 250.
        const double n = static_cast<double>(k + 1);
        ntop += (c.NtoP - ntop) / n;
        lam += (c.Lam - lam) / n;
        stop += (c.StoP - stop) / n;
    }
    // GedCurveDefaults resets the whole record. The averaged values are therefore written after
    // the reset, not before it.
    GedCurve& c = MergeSource(t, "MergeTarget");
    GedCurveDefaults(c);
    // Std is copied only when every source has the same standard and it is 0 or more. Otherwise
    // the default StdNone from the reset stays.
    if (std >= 0) c.Std = std;
    c.NtoP = ntop;
    c.Lam = lam;
    c.StoP = stop;
    LogMsg("  New curve %d-%d has been initialized with averaged settings.\n", t.cat + 1, t.curve + 1);
    return t;
}

// Points are reallocated only when the count changes. IntAllocPoints then zeroes the arrays and
// sets every deviation to 1.0. With an unchanged count, the arrays MergeFill does not write keep
// their old contents. Without fromSamples this includes the deviations of the merged kind.
void MergeFill(const CurveRef& t, int kind, int fromSamples, int n, const double* s,
               const double* v, const double* sig)
{
    if (MergeSource(t, "MergeFill").npts != n) {
        IntFreePoints(t.cat, t.curve);
        IntAllocPoints(t.cat, t.curve, n);
    }
    GedCurve& c = MergeSource(t, "MergeFill");
    std::vector<double>& y = MergeValues(c, kind);
    std::vector<double>& sy = MergeSigmas(c, kind);
    for (int p = 0; p < n; p++) {
        c.s[Ix(p)] = s[p];
        y[Ix(p)] = v[p];
        if (fromSamples) sy[Ix(p)] = sig[p];
    }
    // Flags are only ever set here, never cleared. The intensity kind always marks the curve
    // loaded. The sM(s) kind touches only hasSigSM, and only with fromSamples.
    if (kind == MergeInt) {
        c.loaded = 1;
        if (fromSamples) c.hasSigI = 1;
    } else if (fromSamples) {
        c.hasSigSM = 1;
    }
}

// y is a source value, v the merged value and w the point weight. For example, y=2, v=1.5, w=4
// adds A 4, B 0.25, C 16, D 1.
void RSumsAdd(RSums& s, double y, double v, double w)
{
    const double d = y - v;
    s.A += y * y;
    s.B += d * d;
    s.C += w * y * y;
    s.D += w * d * d;
}

// For example, num 0.25 and den 4 give 100*sqrt(0.0625) = 25.
double RFactor(double num, double den)
{
    // A curve of zeros, or one whose every point has the weight 0, has no relative misfit.
    if (den == 0.0) return 0.0;
    return 100.0 * std::sqrt(num / den);
}

void RReportSource(RReport& rep, const RSums& s, const CurveRef& c, const char* who)
{
    double rexp, wrexp;
    {
        // The sums are accumulated while an FpTrapsHeld object is alive. They are tested with
        // isfinite only after the scope ends, so an infinite or NaN result ends the run below
        // instead of being logged.
        FpTrapsHeld held;
        rexp = RFactor(s.B, s.A);
        wrexp = RFactor(s.D, s.C);
        rep.total.A += s.A;
        rep.total.B += s.B;
        rep.total.C += s.C;
        rep.total.D += s.D;
        rep.sumRexp += rexp;
        rep.sumWRexp += wrexp;
    }
    if (!std::isfinite(rexp) || !std::isfinite(wrexp) || !std::isfinite(rep.sumRexp) ||
        !std::isfinite(rep.sumWRexp) || !std::isfinite(rep.total.A) ||
        !std::isfinite(rep.total.B) || !std::isfinite(rep.total.C) || !std::isfinite(rep.total.D))
        Fatal(Msg("%s> R-factors of curve %d-%d are out of range.", who, c.cat + 1, c.curve + 1));
    // count grows only for sources that pass the check. RReportEnd uses it as the divisor for the
    // averages.
    rep.count++;
    LogMsg(" Rexp=%f  wRexp=%f\n", rexp, wrexp);
}

void RReportEnd(const RReport& rep)
{
    // With no sources counted, the sums are divided by 1, so the averages print as 0.
    const double n = rep.count > 0 ? static_cast<double>(rep.count) : 1.0;
    LogMsg("  Average  Rexp=%f  wRexp=%f\n", rep.sumRexp / n, rep.sumWRexp / n);
    double rexp, wrexp;
    {
        FpTrapsHeld held;
        // The total comes from the pooled sums, not from the mean of the per-source R values. For
        // example, a source with A=4, B=0.25 (R=25) and one with A=96, B=0 (R=0) average 12.5, but
        // the total is 100*sqrt(0.25/100) = 5.
        rexp = RFactor(rep.total.B, rep.total.A);
        wrexp = RFactor(rep.total.D, rep.total.C);
    }
    LogMsg("  Total    Rexp=%f  wRexp=%f\n", rexp, wrexp);
    LogMsg("%s\n", Rule87);
}

void MergeHeader(const char* verb, int kind, int fromSamples)
{
    LogPrint(Rule87);
    LogMsg("Trying to %s experimental %s curves. \n", verb, MergeKindName(kind));
    if (fromSamples) LogPrint(" Weights will be calculated based on data samples.\n");
}
