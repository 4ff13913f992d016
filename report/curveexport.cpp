// Curve exports and agreement factors: Pentolo profiles, Poincare pairs of sM(s)
// residuals and R factors with the Durbin-Watson statistic.
#include "report/curveexport.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/fpenv.h"
#include "core/log.h"
#include "core/parser.h"
#include "intensity/curves.h"
#include "intensity/datasets.h"
#include "intensity/modint.h"
#include "numerics/machar.h"
#include "numerics/vector.h"
#include "report/reportfile.h"

namespace {
// 4 pi, the denominator of Lam s / 4 pi.
constexpr double FourPi = 12.566370614359172;
// Imax of a Pentolo profile starts below any intensity a curve holds.
constexpr double PentoloImaxStart = -1e9;
// Largest departure of a radius step from the first step that counts as constant.
constexpr double PentoloStepTol = 1e-7;
constexpr int PentoloRuleLength = 78;
constexpr int PoincareRuleLength = 33;
constexpr int RFactorRuleLength = 62;

void Rule(std::FILE* out, char ch, int length)
{
    // Prints one space and then length copies of ch.
    std::fprintf(out, " %s\n", std::string(static_cast<std::size_t>(length), ch).c_str());
}

// The radii on the plate of the points: NtoP tan(2 asin(Lam s / 4 pi)). A point without
// a scattering angle (Lam s / 4 pi above 1) or a radius beyond the double range ends
// the run.
std::vector<double> PlateRadii(const GedCurve& c, int cat, int curve)
{
    // One radius for each of the c.npts points.
    std::vector<double> r = MakeVec(c.npts);
    int bad = -1;
    {
        // The guard lives only for the loop; each radius is tested with isfinite, and the loop
        // stops at the first non-finite one.
        FpTrapsHeld held;
        for (int k = 0; k < c.npts && bad < 0; k++) {
            const std::size_t i = static_cast<std::size_t>(k);
            // Example: Lam s / 4 pi = 0.5 gives asin = pi/6, doubled to pi/3, with tan 1.732, so r
            // = 1.732 NtoP; an argument above 1 makes asin NaN.
            r[i] = c.NtoP * std::tan(2.0 * std::asin(c.Lam * c.s[i] / FourPi));
            if (!std::isfinite(r[i])) bad = k;
        }
    }
    // The message gives 1-based set, curve and point numbers.
    if (bad >= 0)
        Fatal(Msg("PENTOLO> %d-%d: No radius on the plate for point %d (s=%f, Lam=%f, NtoP=%f).", cat + 1,
                  curve + 1, bad + 1, c.s[static_cast<std::size_t>(bad)], c.Lam, c.NtoP));
    return r;
}

void PentoloCurve(std::FILE* out, const GedCurve& c, int cat, int curve)
{
    const int n = c.npts;
    const std::vector<double> r = PlateRadii(c, cat, curve);
    // The shadow is twice the radius of the first point, or 0 when there are no points.
    const double shadow = n > 0 ? 2.0 * r[0] : 0.0;
    Rule(out, '=', PentoloRuleLength);
    std::fprintf(out, " Curve: (%d-%d) NtoP=%f Lam=%f Shadow=%f \n", cat + 1, curve + 1, c.NtoP, c.Lam,
                 shadow);
    Rule(out, '=', PentoloRuleLength);
    // One point has no radius step.
    if (n < 2) {
        std::fprintf(out, " Too few points (%d) for a radius step! Skipping this curve.\n", n);
        return;
    }
    double imax = PentoloImaxStart;
    // fmax ignores a NaN intensity in favour of its other argument.
    for (double v : c.I) imax = std::fmax(imax, v);
    double dR, worst = 0.0;
    bool constant = true;
    {
        FpTrapsHeld held;
        // The first step is the reference for the constancy test.
        dR = r[1] - r[0];
        // Only the steps that start at the even indices from 2 on are compared.
        for (int k = 2; n > 3 && k <= n - 2 && constant; k += 2) {
            const std::size_t i = static_cast<std::size_t>(k);
            // For n = 6, k = 2 and 4 compare r[3]-r[2] and r[5]-r[4] with dR; with 3 points or
            // fewer no step is compared. k <= n-2 keeps i+1 inside the vector.
            const double diff = std::fabs(r[i + 1] - r[i] - dR);
            // Written as !(diff < tol) so that a NaN difference also fails, and it is then caught
            // as out of range below.
            if (!(diff < PentoloStepTol)) {
                constant = false;
                worst = diff;
            }
        }
    }
    // A non-finite first step or step mismatch ends the run instead of skipping the curve.
    if (!std::isfinite(dR) || !std::isfinite(worst))
        Fatal(Msg("PENTOLO> %d-%d: Radius step out of range (NtoP=%f, Lam=%f).", cat + 1, curve + 1, c.NtoP,
                  c.Lam));
    if (!constant) {
        std::fprintf(out, " dR step is not constant (diff=%f)! Skipping this curve.\n", worst);
        return;
    }
    // The number of points hidden by the shadow divides by the step: a curve without
    // a radius step (no NtoP or no wavelength puts every point at the centre) has no
    // profile, and the other curves are still written.
    if (dR == 0.0) {
        std::fprintf(out, " dR step is zero (NtoP=%f, Lam=%f)! Skipping this curve.\n", c.NtoP, c.Lam);
        return;
    }
    double q;
    {
        FpTrapsHeld held;
        // q is the width of the shadow counted in radius steps.
        q = shadow / dR;
    }
    // Checked before the conversion to int, which is undefined for values outside the int range.
    if (!std::isfinite(q) || std::fabs(q) >= static_cast<double>(std::numeric_limits<int>::max()))
        Fatal(Msg("PENTOLO> %d-%d: Shadow (%f) is out of range for the radius step (%e).", cat + 1, curve + 1,
                  shadow, dR));
    // Truncates toward zero and subtracts one: shadow 10 and dR 2 give q = 5 and 4 zero lines; any
    // q below 2 gives none, because the loop runs only for positive counts.
    const int missing = static_cast<int>(q) - 1;

    std::vector<double> v = MakeVec(n);
    bool finite = true;
    {
        FpTrapsHeld held;
        for (std::size_t i = 0; i < v.size(); i++) {
            // Intensities are flipped against the maximum, so the largest becomes 0 and all the
            // others are positive.
            v[i] = imax - c.I[i];
            finite = finite && std::isfinite(v[i]);
        }
    }
    if (!finite) Fatal(Msg("PENTOLO> %d-%d: Intensity out of range (Imax=%e).", cat + 1, curve + 1, imax));
    int count = 0;
    // The profile is mirrored: points from last to first, then the zeros of the shadow, then first
    // to last, under one running count.
    for (int k = n - 1; k >= 0; k--)
        std::fprintf(out, "%5d %15.10f \n", ++count, v[static_cast<std::size_t>(k)]);
    for (int k = 0; k < missing; k++) std::fprintf(out, "%5d %15.10f \n", ++count, 0.0);
    for (int k = 0; k < n; k++) std::fprintf(out, "%5d %15.10f \n", ++count, v[static_cast<std::size_t>(k)]);
}

// The residuals E_k - Scale Mo_k; a difference beyond the double range ends the run.
std::vector<double> Residuals(const GedCurve& c, int cat, int curve, const char* who)
{
    std::vector<double> d = MakeVec(c.npts);
    bool finite = true;
    {
        FpTrapsHeld held;
        for (std::size_t i = 0; i < d.size(); i++) {
            // The model is scaled by the curve's Scale before the difference is taken.
            d[i] = c.smsExp[i] - c.Scale * c.smsMod[i];
            finite = finite && std::isfinite(d[i]);
        }
    }
    if (!finite) Fatal(Msg("%s> %d-%d: sM(s) residual out of range.", who, cat + 1, curve + 1));
    return d;
}

// The four sums of one representation.
struct RSums {
    double dd = 0.0;   // sum (x - y)^2
    double xx = 0.0;   // sum x^2
    double wdd = 0.0;  // sum ((x - y)/u)^2
    double wxx = 0.0;  // sum (x/u)^2

    // x is the experimental value, y the model and u the point's uncertainty.
    void Add(double x, double y, double u)
    {
        dd += (x - y) * (x - y);
        xx += x * x;
        // A point without weight (u = 0: no atomic intensity yet) has nothing to add.
        if (u != 0.0) {
            wdd += ((x - y) / u) * ((x - y) / u);
            wxx += (x / u) * (x / u);
        }
    }
    // Adds another curve's sums, so the totals pool the raw squares rather than averaging R
    // factors.
    void Add(const RSums& o)
    {
        dd += o.dd;
        xx += o.xx;
        wdd += o.wdd;
        wxx += o.wxx;
    }
};

// 100 sqrt(num/den), 0 for a zero denominator.
double RPercent(double num, double den)
{
    // Example: num 0.01 and den 1 give 100 sqrt(0.01) = 10.
    return den == 0.0 ? 0.0 : 100.0 * std::sqrt(num / den);
}

// RepCount sizes the per-representation arrays, and RepNames follows this order.
enum { RepSm, RepM, RepS4i, RepCount };
const char* const RepNames[RepCount] = {"  sM", "   M", " s4I"};
} // namespace

double DurbinWatson(const double* d, int n)
{
    // Example: d = {1, -1, 1} gives den 3 and num 4 + 4 = 8, so the statistic is 2.67.
    double num = 0.0, den = 0.0;
    for (int k = 0; k < n; k++) {
        den += d[k] * d[k];
        if (k > 0) num += (d[k] - d[k - 1]) * (d[k] - d[k - 1]);
    }
    // A sum of squares not above machine eps, including the case with no residuals, gives 2.0.
    return den > MathInfo.eps ? num / den : 2.0;
}

void PrintPentoloCurves()
{
    std::FILE* out = ReportFile();
    std::fprintf(out, " \n");
    std::fprintf(out, " GED curves in format for the Pentolo program.\n");
    // Every curve of every set is written; no curve filter applies here.
    for (int cat = 0; cat < GedCurveSetCount(); cat++) {
        const GedCurveSet& set = GedCurveSets[static_cast<std::size_t>(cat)];
        for (int curve = 0; curve < set.n(); curve++)
            PentoloCurve(out, set.curves[static_cast<std::size_t>(curve)], cat, curve);
    }
    Rule(out, '=', PentoloRuleLength);
    std::fflush(out);
}

void PrintPoincarePoints(const InpLine* line, bool recompute)
{
    // With no curve sets nothing is written, not even the heading.
    if (GedCurveSetCount() == 0) return;
    std::FILE* out = ReportFile();
    std::fprintf(out, " \n");
    std::fprintf(out, " Poincare points for sM(s) deltas.\n");
    Rule(out, '-', PoincareRuleLength);
    for (int cat = 0; cat < GedCurveSetCount(); cat++) {
        const GedCurveSet& set = GedCurveSets[static_cast<std::size_t>(cat)];
        for (int curve = 0; curve < set.n(); curve++) {
            // Only the curves that CurveListed accepts for the input line are written.
            if (!CurveListed(line, cat, curve)) continue;
            const GedCurve& c = set.curves[static_cast<std::size_t>(curve)];
            std::fprintf(out, " Set: %d-%d\n", cat + 1, curve + 1);
            // With recompute, the model sM(s) is refreshed before the residuals are taken.
            if (recompute) IntCalcModSms(cat, curve);
            const std::vector<double> d = Residuals(c, cat, curve, "DSMSPOINCARE");
            // Each line pairs a residual with the next one, so n points give n - 1 lines.
            for (std::size_t k = 1; k < d.size(); k++) std::fprintf(out, " % .8e % .8e\n", d[k - 1], d[k]);
            Rule(out, '-', PoincareRuleLength);
        }
    }
    std::fflush(out);
}

void PrintRFactors(const InpLine* line, bool recompute)
{
    std::FILE* out = ReportFile();
    std::fprintf(out, " Comparison of model and experimental ED molecular intensities:\n");
    Rule(out, '-', RFactorRuleLength);
    RSums total[RepCount];
    for (int cat = 0; cat < GedCurveSetCount(); cat++) {
        const GedCurveSet& set = GedCurveSets[static_cast<std::size_t>(cat)];
        for (int curve = 0; curve < set.n(); curve++) {
            if (!CurveListed(line, cat, curve)) continue;
            const GedCurve& c = set.curves[static_cast<std::size_t>(curve)];
            if (recompute) {
                IntCalcModSms(cat, curve);
                // The atomic intensity is recomputed as well, because the s4I representation is
                // weighted by it.
                IntCalcIat(cat, curve);
            }
            const std::vector<double> d = Residuals(c, cat, curve, "RFACTOR");
            RSums sums[RepCount];
            double rf[RepCount], wrd[RepCount], dw, absMean = 0.0, absMax = 0.0, dMean = 0.0, dMax = 0.0;
            bool finite = true;
            {
                // Sums of squares of extreme values leave the double range: refused below.
                FpTrapsHeld held;
                for (int k = 0; k < c.npts; k++) {
                    const std::size_t i = static_cast<std::size_t>(k);
                    const double s = c.s[i], e = c.smsExp[i], mo = c.Scale * c.smsMod[i];
                    // Without sigmas, each point gets uncertainty 1, so for sM the wRd equals the
                    // Rf.
                    const double w = c.hasSigSM ? c.sigSM[i] : 1.0;
                    const double f = c.iat[i] * s * s * s;
                    sums[RepSm].Add(e, mo, w);
                    // M divides value, model and uncertainty by s, and s4I multiplies all three by
                    // iat s^3; a point at s = 0 makes the M sums non-finite, which the check below
                    // refuses.
                    sums[RepM].Add(e / s, mo / s, w / s);
                    sums[RepS4i].Add(e * f, mo * f, w * f);
                    absMean += std::fabs(e);
                    absMax = std::fmax(absMax, std::fabs(e));
                    dMean += std::fabs(d[i]);
                    dMax = std::fmax(dMax, std::fabs(d[i]));
                }
                // Means are divided by the point count only when there are points, so an empty
                // curve prints zeros.
                if (c.npts > 0) {
                    absMean /= c.npts;
                    dMean /= c.npts;
                }
                dw = DurbinWatson(d.data(), c.npts);
                for (int r = 0; r < RepCount; r++) {
                    rf[r] = RPercent(sums[r].dd, sums[r].xx);
                    wrd[r] = RPercent(sums[r].wdd, sums[r].wxx);
                    // Curve sums are added to the totals before the check, and a refused curve
                    // ends the run anyway.
                    total[r].Add(sums[r]);
                    finite = finite && std::isfinite(rf[r]) && std::isfinite(wrd[r]) &&
                             std::isfinite(total[r].dd) && std::isfinite(total[r].xx) &&
                             std::isfinite(total[r].wdd) && std::isfinite(total[r].wxx);
                }
                finite = finite && std::isfinite(dw) && std::isfinite(absMean) && std::isfinite(dMean);
            }
            // The check comes before any output for this curve, so no partial line is printed.
            if (!finite) Fatal(Msg("RFACTOR> %d-%d: Agreement factors out of range.", cat + 1, curve + 1));
            char label[32];
            std::snprintf(label, sizeof label, "%d-%d", cat + 1, curve + 1);
            std::fprintf(out, "%s %7s: Rf=%.2e  wRd=%.2e  DW=%.2e  Abs=(%.4e,%.4e)  AbsD=(%.4e,%.4e)\n",
                         RepNames[RepSm], label, rf[RepSm], wrd[RepSm], dw, absMean, absMax, dMean, dMax);
            // The DW and Abs columns appear only on the sM line; the M and s4I lines give only Rf
            // and wRd.
            for (int r = RepM; r < RepCount; r++)
                std::fprintf(out, "%s %7s: Rf=%.2e  wRd=%.2e\n", RepNames[r], label, rf[r], wrd[r]);
        }
    }
    // Totals are R factors of the sums pooled over all listed curves; with no curves listed, every
    // total is 0.
    for (int r = 0; r < RepCount; r++) {
        double rf, wrd;
        {
            FpTrapsHeld held;
            rf = RPercent(total[r].dd, total[r].xx);
            wrd = RPercent(total[r].wdd, total[r].wxx);
        }
        if (!std::isfinite(rf) || !std::isfinite(wrd))
            Fatal("RFACTOR> Total agreement factors out of range.");
        std::fprintf(out, "%s   total: Rf=%.2e  wRd=%.2e\n", RepNames[r], rf, wrd);
    }
    Rule(out, '-', RFactorRuleLength);
    std::fflush(out);
}
