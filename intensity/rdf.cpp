// The radial distribution function: the sine transform r * integral sin(r s) v(s) ds
// of the prepared curves by the trapezoid rule or Romberg integration on a spline,
// the r grid (uniform with pruning of smooth stretches, or adaptive where the model
// bends), the deviations of the experimental function by error propagation or
// Monte Carlo, and the table.
#include "intensity/rdf.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "core/fatal.h"
#include "core/fpenv.h"
#include "core/log.h"
#include "core/parser.h"
#include "core/settings.h"
#include "intensity/curves.h"
#include "intensity/datasets.h"
#include "molecule/gedterms.h"
#include "molecule/molecule.h"
#include "numerics/divcheck.h"
#include "numerics/quad.h"
#include "numerics/random.h"
#include "numerics/runstat.h"
#include "numerics/sampler.h"
#include "numerics/spline.h"

namespace {
constexpr double NaturalEnd = 1.0e30;
// Integration methods of RdfIntegMethod.
constexpr int RdfTrapezoid = 1;
constexpr int RdfRomberg = 2;
// The adaptive grid: its first step, the bend it refines and its finest step, and
// the positions asked of the sampler at a time.
constexpr double AdaptiveStep = 0.2;
constexpr double AdaptiveBendSin = 0.342;
constexpr double AdaptiveMinStep = 0.02;
constexpr int AdaptiveBatch = 100;
// The share of a step below which a grid's last step is rounding (see GridSteps).
constexpr double GridStepTol = 1e-9;
// The sines of the transform: points between two direct evaluations, and the
// relative change of the s step below which the last rotation is used again.
constexpr int RdfSinResync = 64;
constexpr double RdfSameStep = 1e-12;
// Change of a point of the error propagation, and its seed of the Monte Carlo.
constexpr double EsdDelta = 0.001;
constexpr int EsdMcSeed = 3333;

const char* const Rule65 = "-----------------------------------------------------------------\n";
const char* const Rule72 =
    "------------------------------------------------------------------------\n";

std::size_t Ix(long i)
{
    return static_cast<std::size_t>(i);
}

// The integrand of one curve at one r, {x = s, y = sin(r s) v, y2}: qromb integrates
// a function of s alone, which reads the spline from here. One instance for the
// model curve and one for the experimental curve; each transform fills them and
// empties them before it returns, so the transforms are not re-entrant.
struct RdfWorkSpline {
    int n = 0;
    RealVec x, y, y2;
};
RdfWorkSpline RdfWorkMod, RdfWorkExp;

double SplineAt(const RdfWorkSpline& w, double s)
{
    double y;
    splint_ran(w.x, w.y, w.y2, w.n, &y, s);
    return y;
}
double IntegrandMod(double s)
{
    return SplineAt(RdfWorkMod, s);
}
double IntegrandExp(double s)
{
    return SplineAt(RdfWorkExp, s);
}

// Only the Romberg method reads the spline.
void WorkAlloc(RdfWorkSpline& w, int n)
{
    w.n = n;
    if (n < 2 || Cfg.RdfIntegMethod != RdfRomberg) return;
    w.x = dvector(1, n);
    w.y = dvector(1, n);
    w.y2 = dvector(1, n);
}

void WorkFree(RdfWorkSpline& w)
{
    w.n = 0;
    w.x.clear();
    w.y.clear();
    w.y2.clear();
}

// The sines sin(r s_i) of one curve's points for the r values of a transform in
// turn. One sine per point and r costs several times the rest of the transform, so
// a row comes from the previous one by rotating each angle by (r - r_prev) s_i, with
// the rotation kept while the r step stays the same up to rounding; every
// RdfSinResync rows, and after a step that is not forward, the row is computed
// directly. The error stays near 1e-13.
struct SinRows {
    const double* s = nullptr;
    int n = 0;
    std::vector<double> sn, cs, sd, cd;
    double r = 0.0, step = -1.0;
    int since = -1;

    SinRows(const double* s_, int n_) : s(s_), n(n_)
    {
        FatalOnAllocFail([&] {
            sn.resize(Ix(n));
            cs.resize(Ix(n));
            sd.resize(Ix(n));
            cd.resize(Ix(n));
        });
    }
    // sn[i] = sin(rk s_i) afterwards.
    void Next(double rk)
    {
        const double d = rk - r;
        if (since < 0 || since >= RdfSinResync || !(d > 0.0)) {
            for (int i = 0; i < n; i++) {
                sn[Ix(i)] = std::sin(rk * s[i]);
                cs[Ix(i)] = std::cos(rk * s[i]);
            }
            since = 0;
        } else {
            if (!(std::fabs(d - step) <= RdfSameStep * d)) {
                step = d;
                for (int i = 0; i < n; i++) {
                    sd[Ix(i)] = std::sin(d * s[i]);
                    cd[Ix(i)] = std::cos(d * s[i]);
                }
            }
            for (int i = 0; i < n; i++) {
                const double a = sn[Ix(i)] * cd[Ix(i)] + cs[Ix(i)] * sd[Ix(i)];
                cs[Ix(i)] = cs[Ix(i)] * cd[Ix(i)] - sn[Ix(i)] * sd[Ix(i)];
                sn[Ix(i)] = a;
            }
            since++;
        }
        r = rk;
    }
};

// The function of curve c at r from its sines sin(r s_i); f is scratch of c.n() values.
double FunctionAt(const SmsCurve& c, double r, const std::vector<double>& sn, RdfWorkSpline& w,
                  IntegrandFn fn, std::vector<double>& f)
{
    const int n = c.n();
    double F = 0.0;
    if (n >= 2 && Cfg.RdfIntegMethod == RdfTrapezoid) {
        for (int i = 0; i < n; i++) f[Ix(i)] = sn[Ix(i)] * c.v[Ix(i)];
        F = trapz(f.data(), c.s.data(), n);
    } else if (n >= 2 && Cfg.RdfIntegMethod == RdfRomberg) {
        for (int i = 0; i < n; i++) {
            w.x[i + 1] = c.s[Ix(i)];
            w.y[i + 1] = sn[Ix(i)] * c.v[Ix(i)];
        }
        spline_y2(w.x, w.y, n, NaturalEnd, NaturalEnd, w.y2);
        for (int i = 0; i + 1 < n; i++) F += qromb(fn, c.s[Ix(i)], c.s[Ix(i + 1)]);
    }
    return Cfg.RdfMultR != 0 ? r * F : F;
}

// One curve at count r values. The sums run with the traps held; a value beyond
// the double range ends the run.
void TransformOne(const SmsCurve& c, bool model, int count, const double* r, double* out)
{
    RdfWorkSpline& w = model ? RdfWorkMod : RdfWorkExp;
    IntegrandFn fn = model ? IntegrandMod : IntegrandExp;
    std::vector<double> f = MakeVec(c.n());
    SinRows rows(c.s.data(), c.n());
    WorkAlloc(w, c.n());
    {
        FpTrapsHeld held;
        for (int k = 0; k < count; k++) {
            rows.Next(r[k]);
            out[k] = FunctionAt(c, r[k], rows.sn, w, fn, f);
        }
    }
    WorkFree(w);
    for (int k = 0; k < count; k++)
        if (!std::isfinite(out[k]))
            Fatal(Msg("RDF> The %s radial distribution function is out of range at r=%f.",
                      model ? "model" : "experimental", r[k]));
}

// 1 when f turns at point i (0 < i < n - 1): a local maximum or minimum, the first
// point of a flat top or bottom included.
bool Turns(const std::vector<double>& f, int i)
{
    const double before = f[Ix(i)] - f[Ix(i - 1)], after = f[Ix(i + 1)] - f[Ix(i)];
    return (before > 0.0 && after <= 0.0) || (before < 0.0 && after >= 0.0);
}

void MethodLine()
{
    if (Cfg.RdfIntegMethod == RdfRomberg)
        LogPrint("Using Romberg integration method.\n");
    else if (Cfg.RdfIntegMethod == RdfTrapezoid)
        LogPrint("Using trapezoidal rule for numerical integration.\n");
}

// The number of equal steps of the grid from 0 to rmax: a last step shorter than this
// share of the step is rounding of k dr against rmax, and rmax stands in its place.
// The quotient is formed only once it is known to stay in the range of doubles: a
// subnormal step or an Rmax near the largest double would overflow it.
long GridSteps(double rmax, double dr, const char* what)
{
    const double steps = QuotOverflows(rmax, dr) ? MathInfo.xmax : rmax / dr - GridStepTol;
    if (!(steps < static_cast<double>(RdfMaxRPoints)))
        Fatal(Msg("RDF> Too many r points (Rmax=%f, %s=%e, max %ld).", rmax, what, dr, RdfMaxRPoints));
    return steps > 0.0 ? static_cast<long>(std::ceil(steps)) : 0;
}

// Point k of a grid of the given steps of dr from 0: k dr, the last one rmax.
double GridR(long k, long steps, double dr, double rmax)
{
    return k < steps ? static_cast<double>(k) * dr : rmax;
}

// The uniform grid r_k = k dr, each from k (a sum of steps would repeat or skip an
// abscissa through rounding), its last point Rmax, with the points dropped where
// both functions change by less than RdfPruneRlen of arc; every local maximum and
// minimum of either function stays, so that a peak read off the table is the
// curve's.
void UniformGrid(const SmsCurve& model, const SmsCurve& exp, double rmax, RdfResult& out)
{
    const long steps = GridSteps(rmax, Cfg.RdfRdr, "RdfRdr");
    std::vector<double> r;
    FatalOnAllocFail([&] {
        r.resize(static_cast<std::size_t>(steps) + 1);
        for (long k = 1; k <= steps; k++) r[Ix(k)] = GridR(k, steps, Cfg.RdfRdr, rmax);
    });
    const int n = static_cast<int>(r.size());
    std::vector<double> fm = MakeVec(n), fe = MakeVec(n);
    TransformOne(model, true, n - 1, r.data() + 1, fm.data() + 1);
    TransformOne(exp, false, n - 1, r.data() + 1, fe.data() + 1);

    double ymax = 0.0;
    for (int i = 0; i < n; i++) ymax = std::max({ymax, fm[Ix(i)], fe[Ix(i)]});
    const double R = r.back();
    std::vector<int> keep{0};
    double ae = 0.0, am = 0.0;
    {
        // A jump far above ymax makes an arc beyond the range of doubles: it keeps the point.
        FpTrapsHeld held;
        for (int i = 1; i < n; i++) {
            const double dr = r[Ix(i)] - r[Ix(i - 1)];
            if (ymax > 0.0) {
                const double de = (fe[Ix(i)] - fe[Ix(i - 1)]) / ymax;
                const double dm = (fm[Ix(i)] - fm[Ix(i - 1)]) / ymax;
                const double dx = dr / R;
                ae += std::sqrt(de * de + dx * dx);
                am += std::sqrt(dm * dm + dx * dx);
            } else {
                ae = am = dr;
            }
            if (ae >= Cfg.RdfPruneRlen || am >= Cfg.RdfPruneRlen || r[Ix(i)] == Cfg.RdfRto ||
                (i + 1 < n && (Turns(fe, i) || Turns(fm, i)))) {
                FatalOnAllocFail([&] { keep.push_back(i); });
                ae = am = 0.0;
            }
        }
    }
    const std::size_t m = keep.size();
    FatalOnAllocFail([&] {
        out.r.resize(m);
        out.mod.resize(m);
        out.exp.resize(m);
        out.esd.assign(m, 0.0);
    });
    for (std::size_t k = 0; k < m; k++) {
        const std::size_t i = Ix(keep[k]);
        out.r[k] = r[i];
        out.mod[k] = fm[i];
        out.exp[k] = fe[i];
    }
}

// Adds (r, model function at r) to the sampler.
void SamplerAddModel(CurveSampler* smp, const SmsCurve& model, double r)
{
    double f;
    TransformOne(model, true, 1, &r, &f);
    if (sampler_add(smp, 0, r, f) != 0)
        Fatal(Msg("RDF> The model radial distribution function is out of range at r=%f.", r));
}

} // namespace

void RdfRefineGrid(CurveSampler* smp, const SmsCurve& model)
{
    double pos[AdaptiveBatch];
    while (!sampler_done(smp)) {
        const int got = sampler_next(smp, AdaptiveBatch, pos);
        // Flagged segments with no position to split them would never be cleared.
        if (got <= 0)
            Fatal(Msg("RDF> The adaptive r grid cannot be refined: %d segment(s) flagged, no "
                      "position offered.",
                      sampler_nflagged(smp)));
        for (int k = 0; k < got; k++) SamplerAddModel(smp, model, pos[k]);
    }
}

namespace {
// The grid refined where the model function bends.
void AdaptiveGrid(const SmsCurve& model, const SmsCurve& exp, double rmax, RdfResult& out)
{
    CurveSamplerOpt o;
    sampler_defaults(&o);
    o.bend_sin = AdaptiveBendSin;
    o.min_xstep = AdaptiveMinStep;
    std::unique_ptr<CurveSampler> smp = sampler_new(&o);
    sampler_add(smp.get(), 0, 0.0, 0.0);
    const long steps = GridSteps(rmax, AdaptiveStep, "step");
    for (long k = 1; k <= steps; k++)
        SamplerAddModel(smp.get(), model, GridR(k, steps, AdaptiveStep, rmax));
    RdfRefineGrid(smp.get(), model);
    const int n = sampler_count(smp.get());
    FatalOnAllocFail([&] {
        out.r.resize(Ix(n));
        out.mod.resize(Ix(n));
        out.exp.resize(Ix(n));
        out.esd.assign(Ix(n), 0.0);
    });
    for (int k = 0; k < n; k++) {
        int tag;
        sampler_point(smp.get(), k, &out.r[Ix(k)], &out.mod[Ix(k)], &tag);
    }
    sampler_free(smp);
    TransformOne(exp, false, n, out.r.data(), out.exp.data());
}

GedCurve& RefCurve(const CurveRef& r)
{
    GedCurve* c = CurveFind(r.cat, r.curve);
    if (!c) Fatal(Msg("RDF> Data set %d-%d does not exist.", r.cat + 1, r.curve + 1));
    return *c;
}

// The experimental function at the fixed grid from the curves as they are now.
void ExpAt(const InpLine& line, int count, const double* r, double* fexp)
{
    SmsCurve model, exp;
    RdfPrepSms(line, 0, model, exp);
    TransformOne(exp, false, count, r, fexp);
}

// The opening lines of both estimates and the warning for curves without deviations.
void EsdHeader(const InpLine& line, int print, bool mc)
{
    if (!print) return;
    LogPrint("Calculating standard deviations for the experimental radial distribution function...\n");
    if (mc) {
        LogPrint(" Using Monte-Carlo method...\n");
        LogMsg(" Number of iterations: %d\n", Cfg.RdfMCEsdIter);
    } else {
        LogPrint(" Using error propagation formula...\n");
    }
    for (const CurveRef& r : line.ranges) {
        const GedCurve& c = RefCurve(r);
        if (c.hasSigSM != 1 && c.sMesd == 0.0)
            LogMsg("Warning! No meaningful standard deviations have been found for sM(s) %d-%d!\n",
                   r.cat + 1, r.curve + 1);
    }
}

// The progress lines of the long estimates, every RdfPrintEsdIterval seconds.
struct EsdProgress {
    std::time_t last = std::time(nullptr);
    double lastPct = 0.0;

    void Step(int print, double done, double total)
    {
        if (!print) return;
        const std::time_t now = std::time(nullptr);
        const double secs = std::difftime(now, last);
        if (secs < Cfg.RdfPrintEsdIterval) return;
        const double pct = 100.0 * done / total;
        double speed = (pct - lastPct) / (secs / 60.0);
        if (speed > 100.0) speed = 100.0;
        LogMsg(" %6.2f%%   %.2f%%/min\n", pct, speed);
        LogFlush();
        last = now;
        lastPct = pct;
    }
};

void CheckEsd(int count, const double* r, const double* esd)
{
    for (int k = 0; k < count; k++)
        if (!std::isfinite(esd[k]))
            Fatal(Msg("RDF> The standard deviation of the experimental function is out of range "
                      "at r=%f.",
                      r[k]));
}
} // namespace

double RdfRmax()
{
    if (Cfg.RdfRto >= 0.0) return Cfg.RdfRto;
    double top = 0.0;
    for (Molecule& m : MolList) top = std::max(top, MolMaxTermR(&m));
    if (MolList.empty() || top == 0.0) Fatal("RDF> Cannot determine Rmax.");
    return 1.0 + top;
}

void RdfSineTransform(const SmsCurve& model, const SmsCurve& exp, int count, const double* r,
                      double* fmod, double* fexp)
{
    TransformOne(model, true, count, r, fmod);
    TransformOne(exp, false, count, r, fexp);
}

int RdfCalcUniform(const SmsCurve& model, const SmsCurve& exp, int count, const double* r,
                   int print, double* fmod, double* fexp)
{
    if (print) MethodLine();
    RdfSineTransform(model, exp, count, r, fmod, fexp);
    return 0;
}

int RdfCalc(const SmsCurve& model, const SmsCurve& exp, int print, RdfResult& out)
{
    if (print) MethodLine();
    const double rmax = RdfRmax();
    if (Cfg.RdfAdaptiveR == 0)
        UniformGrid(model, exp, rmax, out);
    else
        AdaptiveGrid(model, exp, rmax, out);
    return 0;
}

void RdfEsdProp(const InpLine& line, int count, const double* r, double* esd, int print)
{
    EsdHeader(line, print, false);
    long total = 0;
    for (const CurveRef& ref : line.ranges) total += RefCurve(ref).npts;
    std::vector<double> var = MakeVec(count), fp = MakeVec(count), fm = MakeVec(count);
    EsdProgress progress;
    long done = 0;
    for (const CurveRef& ref : line.ranges) {
        GedCurve& c = RefCurve(ref);
        for (int j = 0; j < c.npts; j++) {
            double& y = c.smsExp[Ix(j)];
            y += EsdDelta;
            ExpAt(line, count, r, fp.data());
            y -= 2.0 * EsdDelta;
            ExpAt(line, count, r, fm.data());
            y += EsdDelta;
            const double sig = RdfPointSigma(c, Ix(j));
            {
                FpTrapsHeld held;
                for (int k = 0; k < count; k++) {
                    const double d = (fp[Ix(k)] - fm[Ix(k)]) / (2.0 * EsdDelta);
                    var[Ix(k)] += d * d * sig * sig;
                }
            }
            progress.Step(print, static_cast<double>(++done), static_cast<double>(total));
        }
    }
    for (int k = 0; k < count; k++) esd[k] = std::sqrt(var[Ix(k)]);
    CheckEsd(count, r, esd);
}

void RdfEsdMonteCarlo(const InpLine& line, int count, const double* r, double* esd, int print)
{
    EsdHeader(line, print, true);
    RanState ran;
    ran_init(ran, RanMinStd, EsdMcSeed);
    std::vector<RunStat> stats;
    FatalOnAllocFail([&] { stats.resize(Ix(count)); });
    for (RunStat& s : stats) stat_init(s);
    std::vector<std::vector<double>> saved;
    FatalOnAllocFail([&] {
        for (const CurveRef& ref : line.ranges) saved.push_back(RefCurve(ref).smsExp);
    });
    std::vector<double> fe = MakeVec(count);
    const int iter = Cfg.RdfMCEsdIter;
    EsdProgress progress;
    for (int it = 0; it < iter; it++) {
        for (std::size_t c = 0; c < line.ranges.size(); c++) {
            GedCurve& cv = RefCurve(line.ranges[c]);
            for (int j = 0; j < cv.npts; j++) {
                double g, g2;
                gasdev2(ran, g, g2);
                FpTrapsHeld held;  // a draw beyond the double range is refused by the preparation
                cv.smsExp[Ix(j)] = saved[c][Ix(j)] + RdfPointSigma(cv, Ix(j)) * g;
            }
        }
        ExpAt(line, count, r, fe.data());
        for (int k = 0; k < count; k++) stat_add(stats[Ix(k)], fe[Ix(k)]);
        progress.Step(print, static_cast<double>(it + 1), static_cast<double>(iter));
    }
    for (int k = 0; k < count; k++) {
        stat_finish(stats[Ix(k)]);
        esd[k] = std::sqrt(std::max(stats[Ix(k)].var, 0.0));
    }
    for (std::size_t c = 0; c < line.ranges.size(); c++) RefCurve(line.ranges[c]).smsExp = saved[c];
    CheckEsd(count, r, esd);
}

void RdfTable(const RdfResult& res)
{
    LogPrint("\n");
    LogPrint("Radial distribution functions: \n");
    LogPrint(Rule72);
    LogPrint("     R     |  Experimental |     Model    |    Delta     |   St.Dev.    \n");
    LogPrint(Rule72);
    for (int k = 0; k < res.n(); k++) {
        const std::size_t i = Ix(k);
        double delta;
        {
            FpTrapsHeld held;  // two finite values of opposite sign can differ by more than xmax
            delta = res.exp[i] - res.mod[i];
        }
        LogMsg(" %10.6f  % .6e  % .6e  % .6e  % .6e\n", res.r[i], res.exp[i], res.mod[i], delta,
               res.esd[i]);
    }
    LogPrint(Rule72);
}

int RdfRun(const InpLine& line, int print)
{
    const int nref = line.nrange();
    if (print) {
        std::printf("Radial distribution functions....");
        std::fflush(stdout);
        LogPrint("\n");
        LogPrint("Radial distribution functions\n");
        LogPrint(Rule65);
        LogMsg("%d set(s) of sM(s) data is (are) used.\n", nref);
        if (nref == 0) {
            LogPrint("Warning, no experimental sM(s) data defined,\n");
            LogPrint(" so pure model RDFs are calculated!\n");
        }
    }
    SmsCurve model, exp;
    RdfPrepSms(line, print, model, exp);
    if (Cfg.debug > 0) {
        LogPrint("\n");
        LogPrint("RDF> Experimental curve to be Fourier-transformed:\n");
        for (int j = 0; j < exp.n(); j++) LogMsg("% .8e  % .8e\n", exp.s[Ix(j)], exp.v[Ix(j)]);
        LogPrint("\n");
        LogPrint("RDF> Model curve to be Fourier-transformed:\n");
        for (int j = 0; j < model.n(); j++) LogMsg("% .8e  % .8e\n", model.s[Ix(j)], model.v[Ix(j)]);
    }
    RdfResult res;
    RdfCalc(model, exp, print, res);
    if (Cfg.RdfCalcStdevs != 0 && nref > 0) {
        if (Cfg.RdfMCEsdIter == 0)
            RdfEsdProp(line, res.n(), res.r.data(), res.esd.data(), print);
        else
            RdfEsdMonteCarlo(line, res.n(), res.r.data(), res.esd.data(), print);
    }
    if (print) {
        RdfTable(res);
        std::printf("Ok\n");
        std::fflush(stdout);
    }
    return 0;
}

int RdfCommand(const InpLine& line)
{
    CheckDataSets(line.nrange(), line.ranges.data(), 1, 1, line);
    return RdfRun(line, 1);
}
