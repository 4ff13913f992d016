// The curves of the radial distribution function: the named experimental sM(s)
// curves merged with weights from their deviations, the model scaled onto them and
// blended in beyond the ends of the data, both divided by a g-function and damped.
#include "intensity/rdfcurves.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/fatal.h"
#include "core/fpenv.h"
#include "core/log.h"
#include "core/parser.h"
#include "core/settings.h"
#include "intensity/curves.h"
#include "intensity/modint.h"
#include "intensity/sgrid.h"
#include "molecule/molecule.h"
#include "numerics/divcheck.h"
#include "numerics/spline.h"

namespace {
// ln 10: the automatic damping makes the factor 0.1 at the largest s.
constexpr double Ln10 = 2.3025850929940455;
// An end slope that asks the spline for a natural end.
constexpr double NaturalEnd = 1.0e30;

enum RdfVariant { RdfModern = 0, RdfClassic = 1, RdfOld = 2 };

std::size_t Ix(long i)
{
    return static_cast<std::size_t>(i);
}

// Points of the model grid GFsmin + j GFstep up to smax; the count is formed only
// once the quotient is known to be small.
long ModelGridCount(double smax)
{
    const double span = smax - Cfg.GFsmin;
    if (!(Cfg.GFstep > 0.0) || span / static_cast<double>(SgridMaxPoints) > Cfg.GFstep)
        Fatal(Msg("RDF> Invalid s grid (GFsmin=%f, GFsmax=%f, GFstep=%e).", Cfg.GFsmin, smax,
                  Cfg.GFstep));
    return span < 0.0 ? 0 : static_cast<long>(std::floor(span / Cfg.GFstep + 1.0));
}

// The model sM(s) at GFsmin + j GFstep, j = 0..n-1 (from j, not accumulated).
void ModelOnGrid(long n, SmsCurve& m)
{
    FatalOnAllocFail([&] {
        m.s.resize(Ix(n));
        m.v.resize(Ix(n));
    });
    // Each point's model holds the traps in its kernel call and is checked as it is
    // reduced: one hold for the grid instead of one a point and molecule.
    FpTrapsHeld held;
    for (long j = 0; j < n; j++) m.s[Ix(j)] = static_cast<double>(j) * Cfg.GFstep + Cfg.GFsmin;
    sMsPoints(m.s.data(), m.s.size(), m.v.data());
}

// The experimental curves of the line merged onto the union of their s points.
void MergeCurves(const InpLine& line, SmsCurve& e)
{
    const int nc = line.nrange();
    std::vector<CurveSplines> spl(Ix(nc));
    std::vector<double> grid;
    for (int k = 0; k < nc; k++) {
        const CurveRef& r = line.ranges[Ix(k)];
        const GedCurve* c = CurveFind(r.cat, r.curve);
        if (!c) Fatal(Msg("RDF> Data set %d-%d does not exist.", r.cat + 1, r.curve + 1));
        const int n = c->npts;
        std::vector<double> sig = MakeVec(n);
        for (int j = 0; j < n; j++) sig[Ix(j)] = RdfPointSigma(*c, Ix(j));
        CurveSplinesMake(spl[Ix(k)], n, c->s.data(), c->smsExp.data(), sig.data());
        if (k == 0)
            FatalOnAllocFail([&] { grid.assign(c->s.begin(), c->s.begin() + n); });
        else
            MergedGridAdd(grid, c->s.data(), n);
    }
    FatalOnAllocFail([&] {
        e.s = grid;
        e.v.assign(grid.size(), 0.0);
    });
    std::vector<int> cover(Ix(nc));
    // The splines' values are held and checked, and the merged values are checked
    // with the whole curve: one hold for the loop instead of several a point.
    FpTrapsHeld held;
    for (std::size_t p = 0; p < grid.size(); p++) {
        const double s = grid[p];
        int used = 0;
        for (int k = 0; k < nc; k++)
            if (CurveSplinesCover(spl[Ix(k)], s)) cover[Ix(used++)] = k;
        double v, sig;
        if (used == 1) {
            CurveSplinesAt(spl[Ix(cover[0])], s, v, sig);
            e.v[p] = v;
            continue;
        }
        double sw = 0.0, swv = 0.0;
        for (int u = 0; u < used; u++) {
            const int k = cover[Ix(u)];
            CurveSplinesAt(spl[Ix(k)], s, v, sig);
            // Overlapping curves are weighed by 1/sigma^2, which must exist.
            double w;
            if (!MergeWeight(sig, w)) {
                const CurveRef& r = line.ranges[Ix(k)];
                Fatal(Msg("RDF> Curve %d-%d: standard deviation %e at s=%f cannot weigh the "
                          "overlapping curves.",
                          r.cat + 1, r.curve + 1, sig, s));
            }
            sw += w;
            swv += w * v;
        }
        if (used > 1) e.v[p] = swv / sw;
    }
}

// The scaled model blended into the first N points of the data (left) or the last N
// (right); the model points beyond the data become data points. Needs N >= 2, N
// data points and N model points over the data.
void Extend(SmsCurve& e, const SmsCurve& m, double k, bool left, int print)
{
    const int N = Cfg.RdfNconcat;
    const int ne = e.n(), nm = m.n();
    const char* side = left ? "left" : "right";
    const double edge = left ? e.s.front() : e.s.back();
    int over = 0;
    for (int j = 0; j < nm; j++)
        if (left ? m.s[Ix(j)] >= edge : m.s[Ix(j)] <= edge) over++;
    // The blend weights step by 1/(N-1).
    if (N < 2)
        Fatal(Msg("RDF> RdfNconcat=%d: at least 2 points are needed to blend the model into the "
                  "data on the %s side.",
                  N, side));
    if (ne < N || over < N)
        Fatal(Msg("RDF> Too few points to blend the model into the data on the %s side "
                  "(RdfNconcat=%d, %d experimental points, %d model points over the data).",
                  side, N, ne, over));

    // The model at the N data points of the blend, in the order the blend takes
    // them, with its terms prepared once.
    std::vector<double> blendS, model;
    FatalOnAllocFail([&] {
        blendS.resize(Ix(N));
        model.resize(Ix(N));
    });
    for (int c = 0; c < N; c++) blendS[Ix(c)] = e.s[Ix(left ? c : ne - 1 - c)];
    sMsPoints(blendS.data(), blendS.size(), model.data());

    std::vector<double> addS, addV;
    int walked = 0, common = 0;
    for (int i = 0; i < nm && common < N; i++) {
        const int j = left ? i : nm - 1 - i;
        walked++;
        const double ms = m.s[Ix(j)];
        if (left ? ms < edge : ms > edge) {
            FatalOnAllocFail([&] {
                addS.push_back(ms);
                addV.push_back(m.v[Ix(j)]);
            });
            continue;
        }
        const std::size_t t = Ix(left ? common : ne - 1 - common);
        {
            // The weights 0, 1/(N-1), ..., 1 each from its count, so that the last
            // common point keeps its data value exactly.
            FpTrapsHeld held;
            const double w = static_cast<double>(common) / static_cast<double>(N - 1);
            const double mk = k * model[Ix(common)];
            e.v[t] = (e.v[t] - mk) * w + mk;
        }
        common++;
    }
    FatalOnAllocFail([&] {
        // The added points lie beyond the data, walked away from it on the right.
        if (left) {
            e.s.insert(e.s.begin(), addS.begin(), addS.end());
            e.v.insert(e.v.begin(), addV.begin(), addV.end());
        } else {
            e.s.insert(e.s.end(), addS.rbegin(), addS.rend());
            e.v.insert(e.v.end(), addV.rbegin(), addV.rend());
        }
    });
    if (print)
        LogMsg("%d model sM(s) points added on the %s side (%d common points).\n", walked, side, N);
}

[[noreturn]] void NoScale()
{
    LogPrint("Cannot scale sM(s) function!\n");
    LogPrint("Check if experimental and model sM(s) were initialized and defined correctly!\n");
    Fatal("Cannot calculate radial distribution functions!");
}

void LogCurve(const SmsCurve& c, const char* fmt)
{
    for (int j = 0; j < c.n(); j++) LogMsg(fmt, c.s[Ix(j)], c.v[Ix(j)]);
}

// Step 4 and 5: the model curve of the variant, its scale onto the data and the
// extension of the data by the scaled model.
void ScaleAndExtend(SmsCurve& e, SmsCurve& m, int print)
{
    const int type = Cfg.RdfType;
    if (type == RdfOld) {
        FatalOnAllocFail([&] {
            m.s = e.s;
            m.v.assign(e.s.size(), 0.0);
        });
        sMsPoints(m.s.data(), m.s.size(), m.v.data());
        return;
    }
    ModelOnGrid(ModelGridCount(type == RdfClassic ? e.s.back() : Cfg.GFsmax), m);
    double k = 0.0, r = 0.0;
    int rc;
    {
        FpTrapsHeld held;  // sums of huge values are refused below
        rc = spline_scale(e.n(), e.s.data(), e.v.data(), nullptr, m.n(), m.s.data(), m.v.data(), &k,
                          &r);
    }
    if (print) {
        LogMsg("ExpNdata=%d ModNdata=%d\n", e.n(), m.n());
        LogMsg("ExpData/ModData Scale=%f St.dev=%f\n", k, r);
        if (type == RdfModern && Cfg.debug > 1) {
            LogPrint("Exp.sms\n");
            LogCurve(e, "%f %f\n");
            LogPrint("Mod.sms\n");
            LogCurve(m, "%f %f \n");
        }
    }
    if (rc != 0 || k == 0.0 || !std::isfinite(k)) NoScale();
    {
        FpTrapsHeld held;
        for (double& v : m.v) v *= k;
    }
    if (e.s.front() > m.s.front()) Extend(e, m, k, true, print);
    if (type == RdfModern && m.s.back() > e.s.back()) Extend(e, m, k, false, print);
}

// Step 6: both curves divided by the g-function of the chosen pair, times Iat.
void DivideByGf(SmsCurve& e, SmsCurve& m, int print)
{
    int z1 = Cfg.RdfDivGfAtoms[0], z2 = Cfg.RdfDivGfAtoms[1];
    Molecule* mol = nullptr;
    long ai = 0, aj = 0;
    GfMaxPair(z1, z2, mol, ai, aj);
    if (print) {
        LogPrint("Experimental and model sM(s) curves\n");
        LogMsg(" are divided by the g-function for pair with atomic numbers %d and %d.\n", z1, z2);
        if (Cfg.RdfDivGfAtoms[0] < 1 || Cfg.RdfDivGfAtoms[1] < 1)
            LogPrint(" This corresponds to an automatically chosen maximal g-function.\n\n");
    }
    // The quotients are checked with the whole curve: one hold for both curves.
    FpTrapsHeld held;
    for (SmsCurve* c : {&m, &e}) {
        for (int j = 0; j < c->n(); j++) {
            const double s = c->s[Ix(j)];
            const double g = MolGetGf(mol, ai, aj, s);
            const double a = MolGetIat(mol, s);
            double& v = c->v[Ix(j)];
            v = g == 0.0 ? 0.0 : a * (v / g);
        }
    }
}

// Step 7: both curves times exp(-b s^2).
void Damp(SmsCurve& e, SmsCurve& m, int print)
{
    double b = Cfg.RdfDamp;
    if (b == 0.0) return;
    if (b < 0.0) {
        double smax = 0.0;
        if (m.n() > 0) smax = m.s.back();
        if (e.n() > 0) smax = std::max(smax, e.s.back());
        FpTrapsHeld held;  // s^2 beyond the double range makes b 0
        b = smax > 0.0 ? Ln10 / (smax * smax) : 0.0;
    }
    if (print) {
        LogPrint("Experimental and model sM(s) curves are damped,\n");
        LogMsg("  damping function: exp(-%f*s*s)\n", b);
    }
    FpTrapsHeld held;
    for (SmsCurve* c : {&m, &e})
        for (int j = 0; j < c->n(); j++) c->v[Ix(j)] *= std::exp(-b * c->s[Ix(j)] * c->s[Ix(j)]);
}

// Values beyond the double range (huge data, a g-function near 0) end the run.
void CheckFinite(const SmsCurve& c, const char* which)
{
    for (int j = 0; j < c.n(); j++)
        if (!std::isfinite(c.v[Ix(j)]))
            Fatal(Msg("RDF> The %s sM(s) curve to be transformed is out of range at s=%f.", which,
                      c.s[Ix(j)]));
}
} // namespace

double RdfPointSigma(const GedCurve& c, std::size_t j)
{
    if (c.hasSigSM == 1) return c.sigSM[j];
    return c.sMesd != 0.0 ? c.sMesd : c.sigSM[j];
}

int CmpDoubleMinDs(double a, double b)
{
    if (std::fabs(a - b) <= Cfg.MinDs) return 0;
    return a < b ? -1 : 1;
}

long MergedGridFind(const std::vector<double>& grid, double s)
{
    long lo = 0, hi = static_cast<long>(grid.size()) - 1;
    while (lo <= hi) {
        const long mid = lo + (hi - lo) / 2;
        const int c = CmpDoubleMinDs(s, grid[Ix(mid)]);
        if (c == 0) return mid;
        if (c < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return -1;
}

void MergedGridAdd(std::vector<double>& grid, const double* s, int n)
{
    for (int i = 0; i < n; i++) {
        if (MergedGridFind(grid, s[i]) >= 0) continue;
        // Appending and sorting again puts the new value where its order says.
        auto at = std::lower_bound(grid.begin(), grid.end(), s[i],
                                   [](double a, double b) { return CmpDoubleMinDs(a, b) < 0; });
        FatalOnAllocFail([&] { grid.insert(at, s[i]); });
    }
}

void CurveSplinesMake(CurveSplines& c, int n, const double* s, const double* v, const double* sig)
{
    c.n = n;
    c.s = dvector(1, n);
    c.v = dvector(1, n);
    c.v2 = dvector(1, n);
    c.sig.clear();
    c.sig2.clear();
    if (sig) {
        c.sig = dvector(1, n);
        c.sig2 = dvector(1, n);
    }
    for (int i = 0; i < n; i++) {
        c.s[i + 1] = s[i];
        c.v[i + 1] = v[i];
        if (sig) c.sig[i + 1] = sig[i];
    }
    FpTrapsHeld held;
    spline_y2(c.s, c.v, n, NaturalEnd, NaturalEnd, c.v2);
    if (sig) spline_y2(c.s, c.sig, n, NaturalEnd, NaturalEnd, c.sig2);
}

bool CurveSplinesCover(const CurveSplines& c, double x)
{
    return c.n > 0 && c.s[1] <= x && x <= c.s[c.n];
}

void CurveSplinesAt(const CurveSplines& c, double x, double& v, double& sig)
{
    FpTrapsHeld held;
    splint_ran(c.s, c.v, c.v2, c.n, &v, x);
    sig = 0.0;
    if (!c.sig.empty()) splint_ran(c.s, c.sig, c.sig2, c.n, &sig, x);
}

bool MergeWeight(double sigma, double& w)
{
    FpTrapsHeld held;
    const double s2 = sigma * sigma;
    if (QuotOverflows(1.0, s2)) return false;
    w = 1.0 / s2;
    return w > 0.0;
}

int RdfPrepSms(const InpLine& line, int print, SmsCurve& model, SmsCurve& exp)
{
    model = SmsCurve{};
    exp = SmsCurve{};
    for (const CurveRef& r : line.ranges) IntCalcModSms(r.cat, r.curve);
    if (line.nrange() == 0) {
        if (print)
            LogMsg("smin=%f, smax=%f, ds=%f A^(-1).\n", Cfg.GFsmin, Cfg.GFsmax, Cfg.GFstep);
        ModelOnGrid(ModelGridCount(Cfg.GFsmax), model);
        FatalOnAllocFail([&] { exp = model; });
    } else {
        MergeCurves(line, exp);
        ScaleAndExtend(exp, model, print);
    }
    if (Cfg.RdfDivGf != 0) DivideByGf(exp, model, print);
    Damp(exp, model, print);
    CheckFinite(model, "model");
    CheckFinite(exp, "experimental");
    return 0;
}
