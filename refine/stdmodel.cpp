// The standards problem at a step: the additions applied to the parameters, the
// models and the objective, and the step taken back when it made things worse.
#include <cmath>

#include "core/fatal.h"
#include "core/fpenv.h"
#include "core/log.h"
#include "core/settings.h"
#include "intensity/curves.h"
#include "intensity/modint.h"
#include "intensity/sector.h"
#include "intensity/stdbgl.h"
#include "numerics/chebyshev.h"
#include "numerics/divcheck.h"
#include "numerics/machar.h"
#include "refine/lsqengine.h"
#include "refine/stdlsq.h"

namespace {
// Records the relative addition and gradient of a parameter of value p (before
// its change).
void Track(LsqState& st, double p, double delta, double grad)
{
    const double add = LsqRelAddition(delta, p);
    double gr;
    {
        // Gradients far beyond any parameter saturate instead of trapping.
        FpTrapsHeld held;
        gr = std::fabs(p) > 1.0 ? std::fabs(grad * p) : std::fabs(grad);
        if (!std::isfinite(gr)) gr = MathInfo.xmax;
    }
    st.maxRelAdd = std::fmax(st.maxRelAdd, add);
    st.maxRelGrad = std::fmax(st.maxRelGrad, gr);
}

// The background of curve k from its series, at every point.
void BackgroundFromSeries(LsqState& st, int k)
{
    StdLsqData& d = StdData(st);
    GedCurve& c = StdCurve(st, k);
    const std::size_t kk = static_cast<std::size_t>(k);
    const std::vector<double>& R = d.radius[kk];
    const int m = d.bglNcoef[kk];
    FpTrapsHeld held;  // every value of the series is held and checked
    for (std::size_t i = 0; i < R.size(); i++) c.bgl[i] = chebev(d.bglCoef[kk].data(), m, R.front(), R.back(), R[i]);
}

// The grids of the standards in use, after their curves moved to new wavelengths.
void RebuildGrids(LsqState& st)
{
    StdLsqData& d = StdData(st);
    for (int code = 0; code < StdCount; code++)
        if (d.stdUseCount[static_cast<std::size_t>(code)] != 0) StdRebuildGrid(code);
}

// The models of every curve; with objective, also the data part of X^2 and each
// curve's R-factor of the total intensity.
void Models(LsqState& st, bool objective)
{
    StdLsqData& d = StdData(st);
    const bool lam = (st.stageFlags & StdVarLam) != 0;
    for (int k = 0; k < st.curveCount(); k++) {
        LsqCurve& ref = st.curves[static_cast<std::size_t>(k)];
        if (lam) StdAtCurveLam(ref.set, ref.curve);
        StdCurveModels(st, k);
        if (!objective) continue;
        const GedCurve& c = StdCurve(st, k);
        double num = 0.0, den = 0.0;
        bool finite;
        {
            // Intensities far out of range leave the double range; refused below.
            FpTrapsHeld held;
            for (std::size_t i = 0; i < static_cast<std::size_t>(c.npts); i++) {
                const double w = StdWeight(c, ref, i);
                const double r = w * (c.I[i] - c.Imod[i]), e = w * c.I[i];
                num += r * r;
                den += e * e;
            }
            finite = std::isfinite(num) && std::isfinite(den);
        }
        if (!finite || den == 0.0)
            Fatal(Msg("StdLsqModel> %d-%d: Cannot calculate R-factor of the intensity (sum of squares %e).",
                      ref.set + 1, ref.curve + 1, den));
        d.x2Data += num;
        ref.Rf = 100.0 * std::sqrt(num / den);
    }
}
} // namespace

StdLsqData& StdData(LsqState& st)
{
    auto* d = dynamic_cast<StdLsqData*>(st.kindData.get());
    if (!d) Fatal("Std> The problem holds no standards data.");
    return *d;
}

GedCurve& StdCurve(const LsqState& st, int k)
{
    const LsqCurve& r = st.curves[static_cast<std::size_t>(k)];
    GedCurve* c = CurveFind(r.set, r.curve);
    if (!c) Fatal(Msg("Std> Data set %d-%d does not exist.", r.set + 1, r.curve + 1));
    return *c;
}

double StdWeight(const GedCurve& c, const LsqCurve& ref, std::size_t i)
{
    const double sg = c.sigI[i];
    if (!(sg > 0.0) || QuotOverflows(1.0, sg))
        Fatal(Msg("Std> %d-%d: Invalid intensity standard deviation (%e) for point %d.", ref.set + 1,
                  ref.curve + 1, sg, static_cast<int>(i) + 1));
    return 1.0 / sg;
}

void StdCurveModels(LsqState& st, int k)
{
    const LsqCurve& r = st.curves[static_cast<std::size_t>(k)];
    IntCalcIat(r.set, r.curve);
    IntCalcModSms(r.set, r.curve);
    IntCalcSec(r.set, r.curve);
    IntCalcModInt(r.set, r.curve);
}

void StdLsqUpdate(RealVec& da, const RealVec& g, LsqState& st)
{
    StdLsqData& d = StdData(st);
    const unsigned vars = st.stageFlags;
    const int nc = st.curveCount();
    st.maxRelAdd = 0.0;
    st.maxRelGrad = 0.0;
    long p = 1;
    if (vars & StdVarScale)
        for (int k = 0; k < nc; k++, p++) {
            GedCurve& c = StdCurve(st, k);
            Track(st, c.Tfac, da[p], g[p]);
            c.Tfac += da[p];
        }
    if (vars & StdVarLam)
        for (int k = 0; k < nc; k++, p++) {
            const LsqCurve& ref = st.curves[static_cast<std::size_t>(k)];
            GedCurve& c = StdCurve(st, k);
            Track(st, c.Lam, da[p], g[p]);
            c.Lam += da[p];
            // The points keep their radius on the plate; s follows the wavelength.
            if (!(c.Lam > 0.0))
                Fatal(Msg("MinStd> %d-%d: refined lambda=%f is not positive.", ref.set + 1, ref.curve + 1, c.Lam));
            const std::vector<double>& R = d.radius[static_cast<std::size_t>(k)];
            for (std::size_t i = 0; i < R.size(); i++) c.s[i] = StdRadiusToS(R[i], c.NtoP, c.Lam);
        }
    if (vars & StdVarBgl)
        for (int k = 0; k < nc; k++) {
            const std::size_t kk = static_cast<std::size_t>(k);
            std::vector<double>& coef = d.bglCoef[kk];
            const int m = d.bglNcoef[kk];
            const long p0 = p;
            const double c0 = coef[0];
            for (int j = 0; j < m; j++, p++) {
                Track(st, coef[static_cast<std::size_t>(j)], da[p], g[p]);
                coef[static_cast<std::size_t>(j)] += da[p];
            }
            BackgroundFromSeries(st, k);
            GedCurve& c = StdCurve(st, k);
            if (Cfg.StdCorrNegRefBgl != 0 && c.npts > 0) {
                double low = c.bgl[0];
                for (int i = 1; i < c.npts; i++) low = std::fmin(low, c.bgl[static_cast<std::size_t>(i)]);
                if (low < 0.0) {
                    // The series counts its constant coefficient half: -2 low lifts the
                    // whole line by -low, and its minimum becomes 0.
                    coef[0] -= 2.0 * low;
                    da[p0] -= 2.0 * low;
                    Track(st, c0, da[p0], g[p0]);
                    BackgroundFromSeries(st, k);
                    d.negBglCount++;
                }
            }
            if (!d.bglD1.empty()) {
                const std::vector<double>& R = d.radius[kk];
                chder(coef.data(), d.bglD1[kk].data(), m, R.front(), R.back());
                chder(d.bglD1[kk].data(), d.bglD2[kk].data(), m, R.front(), R.back());
            }
        }
    if (vars & StdVarSec) {
        SectorFunction& sec = GedSector;
        for (int j = 0; j < sec.npts; j++, p++) {
            Track(st, sec.red[static_cast<std::size_t>(j)], da[p], g[p]);
            AddRedSec(sec, j, SecSetRed, 0.0, da[p], 0.0);
        }
        if (sec.npts > 0) AddRedSec(sec, sec.npts - 1, SecSplineRed, 0.0, 0.0, 0.0);
    }
}

double StdLsqModel(RealVec& da, const RealVec& g, LsqState& st, double x2prev)
{
    StdLsqData& d = StdData(st);
    const unsigned vars = st.stageFlags;
    StdLsqUpdate(da, g, st);
    if (vars & StdVarLam) RebuildGrids(st);
    d.x2Data = d.x2Sec = d.x2Bgl = d.x2DBgl = 0.0;
    Models(st, true);
    bool finite = true;
    {
        // Regularisation parts far out of range are refused below.
        FpTrapsHeld held;
        const SectorFunction& sec = GedSector;
        if (d.secRegAlpha != 0.0 && (vars & StdVarSec)) {
            double sum = 0.0;
            for (std::size_t j = 0; j < d.secRegTarget.size(); j++) {
                const double e = (sec.red[j] - d.secRegTarget[j]) / d.secRegSigma[j];
                sum += e * e;
            }
            d.x2Sec = d.secRegAlpha * sum;
        }
        if (vars & StdVarBgl) {
            double sumB = 0.0, sumD = 0.0;
            for (int k = 0; k < st.curveCount(); k++) {
                const GedCurve& c = StdCurve(st, k);
                const std::size_t kk = static_cast<std::size_t>(k);
                const std::vector<double>& R = d.radius[kk];
                for (std::size_t i = 0; i < R.size(); i++) {
                    if (d.bglRegAlpha != 0.0) {
                        const double e = c.bgl[i] - Cfg.StdRegBglValue;
                        sumB += e * e;
                    }
                    if (d.dbglRegAlpha != 0.0) {
                        const double e = chebev(d.bglD2[kk].data(), d.bglNcoef[kk], R.front(), R.back(), R[i]);
                        sumD += e * e;
                    }
                }
            }
            d.x2Bgl = d.bglRegAlpha * sumB;
            d.x2DBgl = d.dbglRegAlpha * sumD;
        }
        finite = std::isfinite(d.x2Sec) && std::isfinite(d.x2Bgl) && std::isfinite(d.x2DBgl) &&
                 std::isfinite(d.x2Data + d.x2Sec + d.x2Bgl + d.x2DBgl);
    }
    if (!finite)
        Fatal(Msg("StdLsqModel> No finite objective (data %e, sector %e, background %e, curvature %e).", d.x2Data,
                  d.x2Sec, d.x2Bgl, d.x2DBgl));
    const double x2 = d.x2Data + d.x2Sec + d.x2Bgl + d.x2DBgl;
    if (x2prev >= x2) return x2;
    // A worse step is taken back; the objective parts and R-factors keep the trial's.
    for (long p = 1; p <= d.npar; p++) da[p] = -da[p];
    StdLsqUpdate(da, g, st);
    if (vars & StdVarLam) RebuildGrids(st);
    Models(st, false);
    return x2;
}
