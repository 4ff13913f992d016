// Power-spectrum analysis of intensity and background (periodogram of a Hann-windowed,
// detrended curve: Press et al., Numerical Recipes in C, 2nd ed., section 13.4), the
// structural range of a curve and the relative power of its stored background.
#include "intensity/psd.h"

#include <cmath>
#include <new>
#include <stdexcept>
#include <vector>

#include "core/fatal.h"
#include "core/fpenv.h"
#include "core/log.h"
#include "core/settings.h"
#include "intensity/curves.h"
#include "intensity/standards.h"
#include "molecule/gedterms.h"
#include "molecule/molecule.h"
#include "numerics/angles.h"
#include "numerics/divcheck.h"
#include "numerics/machar.h"
#include "numerics/vector.h"

namespace {
// The three ranges of r: names in messages and labels of the verbose lines.
constexpr const char* RangeName[3] = {"background", "structural", "noise"};
constexpr const char* RangeLabel[3] = {"Background", "Structural", "Noise     "};

// Trapezoid integral of the spectrum p over the segments k1..k2 (segment k joins
// frequencies k-1 and k), step v.
double RangePower(const std::vector<double>& p, int k1, int k2, double v)
{
    double sum = 0.0;
    for (int k = k1; k <= k2; k++)
        sum += (p[static_cast<std::size_t>(k - 1)] + p[static_cast<std::size_t>(k)]) * v / 2.0;
    return sum;
}

// One automatic end of the structural range: the shortest term distance (longest:
// the longest) of the curve's calibration standard, or else over the molecules.
// 1 when there is none.
int AutoRange(int cat, int curve, bool longest, double& r)
{
    const GedCurve* c = CurveFind(cat, curve);
    if (!c) Fatal(Msg("BglPsdRange> Data set %d-%d does not exist.", cat + 1, curve + 1));
    if (StdName(c->Std)) {
        // A calibration run needs no molecules: the standard alone gives the range.
        EnsureStd();
        Molecule& std = GedStdMols[static_cast<std::size_t>(c->Std)];
        r = longest ? MolMaxTermR(&std) : MolMinTermR(&std);
        return r < 0.0 ? 1 : 0;
    }
    if (MolList.empty()) return 1;
    double best = -1.0;
    for (Molecule& m : MolList) {
        double t = longest ? MolMaxTermR(&m) : MolMinTermR(&m);
        if (t < 0.0) continue;
        if (best < 0.0 || (longest ? t > best : t < best)) best = t;
    }
    if (best < 0.0) return 1;
    r = best;
    return 0;
}
} // namespace

void PsdReduce(const GedCurve& c, int n, double* a, double* b, const char* who)
{
    for (int i = 0; i < n; i++) {
        const std::size_t k = static_cast<std::size_t>(i);
        if (c.sec[k] == 0.0) Fatal(Msg("%s: zero sector function!", who));
        if (c.iat[k] == 0.0) Fatal(Msg("%s: zero atomic scattering!", who));
        // A zero t-factor, or a product beyond the double range, would trap below.
        double d;
        bool ok;
        {
            FpTrapsHeld held;
            d = c.sec[k] * c.Tfac * c.iat[k];
            ok = std::isfinite(d) && !QuotOverflows(a[i], d) && (!b || !QuotOverflows(b[i], d));
        }
        if (!ok)
            Fatal(Msg("%s: cannot reduce point %d (sector %e, t-factor %e, atomic scattering %e)!",
                      who, i + 1, c.sec[k], c.Tfac, c.iat[k]));
        a[i] /= d;
        if (b) b[i] /= d;
    }
}

namespace {
// The detrended, windowed values of y into the transform's input and their power
// spectrum into P[0..m-1]; false when a power is not finite. Runs with the traps held.
bool WindowedPower(PsdIntensity& p, const double* y, std::vector<double>& P)
{
    for (std::size_t i = 0; i < p.window.size(); i++) p.dft.in[i] = (y[i] - p.line[i]) * p.window[i];
    RealDftRun(p.dft);
    bool finite = true;
    for (std::size_t j = 0; j < P.size(); j++) {
        const double re = p.dft.out[2 * j], im = p.dft.out[2 * j + 1];
        P[j] = re * re + im * im;
        finite = finite && std::isfinite(P[j]);
    }
    return finite;
}
} // namespace

int PsdPrepare(PsdIntensity& p, const double* x, const double* yint, int n, double rmin,
               double rmax, int verbose)
{
    if (n < 2) Fatal(Msg("psd_analysis> Too few points (%d).", n));
    for (int i = 0; i < n; i++)
        if (!std::isfinite(x[i]) || !std::isfinite(yint[i]))
            Fatal(Msg("psd_analysis> Invalid value at point %d.", i + 1));
    if (!(x[n - 1] > x[0]))
        Fatal(Msg("psd_analysis> Invalid range of s (%f to %f).", x[0], x[n - 1]));
    if (verbose) LogPrint(" Analysing PSD...\n");

    p.n = n;
    p.m = n / 2;
    p.v = TwoPi / (x[n - 1] - x[0]);
    p.rmin = rmin;
    p.rmax = rmax;
    p.line = MakeVec(n);
    p.window = MakeVec(n);
    p.PI = MakeVec(p.m);
    if (RealDftMake(p.dft, n) != 0) Fatal("Memory allocation error.");
    // Large values can take the squares beyond the double range: the arithmetic runs
    // with the traps held and a spectrum that is not finite is refused by the caller.
    FpTrapsHeld held;
    double xbar = 0.0, ybar = 0.0;
    for (int i = 0; i < n; i++) {
        xbar += x[i];
        ybar += yint[i];
    }
    xbar /= n;
    ybar /= n;
    double sxx = 0.0, sxy = 0.0;
    for (int i = 0; i < n; i++) {
        sxx += (x[i] - xbar) * (x[i] - xbar);
        sxy += (x[i] - xbar) * (yint[i] - ybar);
    }
    // The background is detrended with the intensity's line, so that a background
    // that follows the intensity's trend carries no power of its own.
    p.detrend = std::isfinite(sxx) && std::isfinite(sxy) && sxx > MathInfo.eps;
    p.k = p.c = 0.0;
    if (p.detrend) {
        p.k = sxy / sxx;
        p.c = ybar - p.k * xbar;
        if (verbose && std::isfinite(p.k) && std::isfinite(p.c))
            LogMsg("  Subtracting approximating linear function %e*x%+e\n", p.k, p.c);
    }
    for (int i = 0; i < n; i++) {
        const std::size_t j = static_cast<std::size_t>(i);
        p.line[j] = p.detrend ? p.k * x[i] + p.c : 0.0;
        p.window[j] = (1.0 - std::cos(TwoPi * i / (n - 1))) / 2.0;
    }
    p.finite = WindowedPower(p, yint, p.PI);
    return 0;
}

int PsdCompare(PsdIntensity& p, const double* ybgl, double* rlo, double* rhi, double* bglDb,
               double* strDb, double* noiseDb, int verbose)
{
    const int n = p.n, m = p.m;
    const double v = p.v;
    for (int i = 0; i < n; i++)
        if (!std::isfinite(ybgl[i])) Fatal(Msg("psd_analysis> Invalid value at point %d.", i + 1));
    std::vector<double> PB = MakeVec(m);
    double pi[3], pb[3];
    bool finite;
    {
        FpTrapsHeld held;
        finite = WindowedPower(p, ybgl, PB) && p.finite;
        if (finite) {
            int f = 0;
            for (int kk = 0; kk <= m - 2; kk++)
                if ((kk + 1) * v > p.rmin) {
                    f = kk;
                    break;
                }
            int g = f;
            if (!(f * v > p.rmax))
                for (int kk = f + 1; kk <= m - 1; kk++)
                    if (kk * v > p.rmax) {
                        g = kk;
                        break;
                    }
            const int lo[3] = {1, f + 1, g + 1}, hi[3] = {f, g, m - 1};
            for (int r = 0; r < 3; r++) {
                pi[r] = RangePower(p.PI, lo[r], hi[r], v);
                pb[r] = RangePower(PB, lo[r], hi[r], v);
                finite = finite && std::isfinite(pi[r]) && std::isfinite(pb[r]);
            }
            *rlo = f * v;
            *rhi = g * v;
            if (verbose) {
                LogMsg("  Resolution %6.2f\n", v);
                LogPrint("  Allowed frequency ranges (in A):\n");
                LogMsg("   Background %6.2f - %6.2f\n", 0.0, f * v);
                LogMsg("   Structural %6.2f - %6.2f\n", f * v, g * v);
                LogMsg("   Noise      %6.2f - %6.2f\n", g * v, (m - 1) * v);
            }
        }
    }
    if (!finite) Fatal("psd_analysis> Power spectrum beyond the range of doubles.");
    double* db[3] = {bglDb, strDb, noiseDb};
    double ratio[3] = {0.0, 0.0, 0.0};
    for (int r = 0; r < 3; r++) {
        *db[r] = -1.0;
        if (!(pi[r] > MathInfo.xmin)) continue;
        // A background without power in a range where the intensity has some has no
        // finite level in dB.
        if (pb[r] == 0.0)
            Fatal(Msg("psd_analysis> Zero power of the background line in the %s range "
                      "(intensity power %e).",
                      RangeName[r], pi[r]));
        if (QuotOverflows(pb[r], pi[r]))
            Fatal(Msg("psd_analysis> Power of the background line in the %s range is too large "
                      "(%e against %e).",
                      RangeName[r], pb[r], pi[r]));
        ratio[r] = pb[r] / pi[r];
        // Below the normal range the quotient loses its digits; the logarithms keep them.
        *db[r] = ratio[r] >= MathInfo.xmin ? 10.0 * std::log10(ratio[r])
                                           : 10.0 * (std::log10(pb[r]) - std::log10(pi[r]));
    }

    if (verbose) {
        const double* pw[2] = {pi, pb};
        const char* head[2] = {"  Intensity curve power (%) for frequency ranges:\n",
                               "  Background line power (%) for frequency ranges:\n"};
        for (int s = 0; s < 2; s++) {
            double total = pw[s][0] + pw[s][1] + pw[s][2];
            if (total <= MathInfo.eps) total = 1.0;
            LogPrint(head[s]);
            for (int r = 0; r < 3; r++) LogMsg("   %s %6.2f\n", RangeLabel[r], 100.0 * pw[s][r] / total);
        }
        if (pi[0] > MathInfo.xmin || pi[1] > MathInfo.xmin || pi[2] > MathInfo.xmin) {
            LogPrint("  Background line power (relative to intensity power):\n");
            for (int r = 0; r < 3; r++)
                if (pi[r] > MathInfo.xmin)
                    LogMsg("   %s %.2e (%.2f dB)\n", RangeLabel[r], ratio[r], *db[r]);
        }
        if (Cfg.BglPrintPSD != 0 && n > 1) {
            LogPrint("  PSD curves for the intensity and background:\n");
            LogPrint("  ======================================\n");
            LogPrint("    r, A     PSD (Int)     PSD (Bgl)    \n");
            LogPrint("  ======================================\n");
            for (int kk = 0; kk < m; kk++)
                LogMsg("   %6.2f  %e  %e\n", kk * v, p.PI[static_cast<std::size_t>(kk)],
                       PB[static_cast<std::size_t>(kk)]);
            LogPrint("  ======================================\n");
        }
    }
    return 0;
}

int psd_analysis(const double* x, const double* yint, const double* ybgl, int n, double* rlo,
                 double* rhi, double rmin, double rmax, double* bglDb, double* strDb,
                 double* noiseDb, int verbose)
{
    if (n < 2) Fatal(Msg("psd_analysis> Too few points (%d).", n));
    for (int i = 0; i < n; i++)
        if (!std::isfinite(x[i]) || !std::isfinite(yint[i]) || !std::isfinite(ybgl[i]))
            Fatal(Msg("psd_analysis> Invalid value at point %d.", i + 1));
    PsdIntensity p;
    PsdPrepare(p, x, yint, n, rmin, rmax, verbose);
    return PsdCompare(p, ybgl, rlo, rhi, bglDb, strDb, noiseDb, verbose);
}

int BglPsdRange(int cat, int curve, double* rmin, double* rmax)
{
    if (*rmin < 0.0) {
        double r = Cfg.BglPSDStrRmin;
        if (r < 0.0) {
            if (AutoRange(cat, curve, false, r) != 0) return 1;
            r += Cfg.BglPSDStrRminShift;
        }
        *rmin = r;
    }
    if (*rmax < 0.0) {
        double r = Cfg.BglPSDStrRmax;
        if (r < 0.0) {
            if (AutoRange(cat, curve, true, r) != 0) return 1;
            r += Cfg.BglPSDStrRmaxShift;
        }
        *rmax = r;
    }
    return 0;
}

int BglRelPower(int cat, int curve, double* rmin, double* rmax, double* bglDb, double* strDb,
                double* noiseDb, int verbose)
{
    if (BglPsdRange(cat, curve, rmin, rmax) != 0) return 1;
    const GedCurve* c = CurveFind(cat, curve);
    if (!c) Fatal(Msg("BglRelPower> Data set %d-%d does not exist.", cat + 1, curve + 1));
    const int n = c->npts;
    std::vector<double> I = MakeVec(n), B = MakeVec(n);
    for (std::size_t i = 0; i < I.size(); i++) {
        I[i] = c->I[i];
        B[i] = c->bgl[i];
    }
    if (Cfg.BglSmoothReduced != 0 && (c->IModel & ImodelMbgl))
        PsdReduce(*c, n, I.data(), B.data(), "BglRelPower");
    return psd_analysis(c->s.data(), I.data(), B.data(), n, rmin, rmax, *rmin, *rmax, bglDb, strDb,
                        noiseDb, verbose);
}
