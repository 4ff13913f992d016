// The standards problem's part of the least-squares engine: its normal equations,
// built in the main thread, and the release of its data.
//
// Rows of derivatives of the model total intensity I_mod of each point, weighted by
// 1/sigma_I: analytic for the t-factors and the background coefficients, central
// differences for the wavelengths; for the reduced sector values the difference
// quotient of the reduced spline alone, since the intensity depends on a reduced
// value only through the sector value S = model(R) * spline(R) at the point's radius.
#include <cmath>
#include <vector>

#include "core/fatal.h"
#include "core/fpenv.h"
#include "core/log.h"
#include "core/settings.h"
#include "intensity/curves.h"
#include "intensity/modint.h"
#include "intensity/sector.h"
#include "intensity/stdbgl.h"
#include "intensity/standards.h"
#include "molecule/molecule.h"
#include "numerics/chebyshev.h"
#include "refine/lsqengine.h"
#include "refine/stdlsq.h"

namespace {
// Step of the central differences by the wavelength (Angstrom) and by a reduced
// sector value.
constexpr double LamStep = 1e-5;
constexpr double SecStep = 1e-4;

// dI_mod/dLam at every point of curve k: the curve and its standard's grid moved to
// Lam +- LamStep and the models recomputed; afterwards s, grid, Lam and the models
// are as before.
std::vector<double> LamDerivative(LsqState& st, int k)
{
    const LsqCurve& ref = st.curves[static_cast<std::size_t>(k)];
    GedCurve& c = StdCurve(st, k);
    Molecule& std = GedStdMols[static_cast<std::size_t>(c.Std)];
    std::vector<double> s0, grid0, plus, minus;
    FatalOnAllocFail([&] {
        s0 = c.s;
        grid0 = std.scat.sGrid;
    });
    const double lam = c.Lam;
    for (int side = 1; side >= -1; side -= 2) {
        const double l = lam + side * LamStep;
        StdScaleS(ref.set, ref.curve, lam / l);
        c.Lam = l;
        IntCalcIat(ref.set, ref.curve);
        IntCalcModSms(ref.set, ref.curve);
        IntCalcModInt(ref.set, ref.curve);
        FatalOnAllocFail([&] { (side > 0 ? plus : minus) = c.Imod; });
        std::copy(s0.begin(), s0.end(), c.s.begin());
        std::copy(grid0.begin(), grid0.end(), std.scat.sGrid.begin());
    }
    c.Lam = lam;
    IntCalcIat(ref.set, ref.curve);
    IntCalcModSms(ref.set, ref.curve);
    IntCalcModInt(ref.set, ref.curve);
    for (std::size_t i = 0; i < plus.size(); i++) plus[i] = (plus[i] - minus[i]) / (2.0 * LamStep);
    return plus;
}

// The sector radius of every point of every curve.
std::vector<std::vector<double>> SectorRadii(LsqState& st)
{
    StdLsqData& d = StdData(st);
    std::vector<std::vector<double>> rho(static_cast<std::size_t>(st.curveCount()));
    for (int k = 0; k < st.curveCount(); k++) {
        const GedCurve& c = StdCurve(st, k);
        const std::vector<double>& R = d.radius[static_cast<std::size_t>(k)];
        std::vector<double>& r = rho[static_cast<std::size_t>(k)];
        r = MakeVec(static_cast<long>(R.size()));
        for (std::size_t i = 0; i < R.size(); i++) r[i] = (c.NtoP - c.StoP) * R[i] / c.NtoP;
    }
    return rho;
}

// d spline(rho)/d red_j for every point and reduced point j, as [curve][point * ns + j]:
// each value raised and lowered by SecStep with the spline rebuilt, the difference
// taken at every radius, and the value set back. The spline is rebuilt once at the
// end.
std::vector<std::vector<double>> SectorBasis(const std::vector<std::vector<double>>& rho)
{
    SectorFunction& sec = GedSector;
    const std::size_t ns = static_cast<std::size_t>(sec.npts);
    std::vector<std::vector<double>> basis(rho.size());
    for (std::size_t k = 0; k < rho.size(); k++) basis[k] = MakeVec(static_cast<long>(rho[k].size() * ns));
    std::vector<double> plus, minus;
    for (std::size_t j = 0; j < ns; j++) {
        const int jj = static_cast<int>(j);
        const double saved = sec.red[j];
        for (std::size_t k = 0; k < rho.size(); k++) {
            const std::size_t n = rho[k].size();
            FatalOnAllocFail([&] {
                plus.resize(n);
                minus.resize(n);
            });
            AddRedSec(sec, jj, SecSetRed | SecSplineRed, 0.0, SecStep, 0.0);
            RedSecValues(sec, rho[k].data(), plus.data(), n);
            AddRedSec(sec, jj, SecSetRed | SecSplineRed, 0.0, -2.0 * SecStep, 0.0);
            RedSecValues(sec, rho[k].data(), minus.data(), n);
            SetRedSec(sec, jj, SecSetRed, 0.0, saved, 0.0);
            for (std::size_t i = 0; i < n; i++) basis[k][i * ns + j] = (plus[i] - minus[i]) / (2.0 * SecStep);
        }
    }
    if (ns > 0) SetRedSec(sec, static_cast<int>(ns) - 1, SecSplineRed, 0.0, 0.0, 0.0);
    return basis;
}

// alpha += w d d^T over the upper triangle and beta += w r d, for a row whose
// non-zero entries are val at the increasing parameters idx.
void AddRow(RealMat& alpha, RealVec& beta, const std::vector<long>& idx, const std::vector<double>& val, double w,
            double r)
{
    const std::size_t m = idx.size();
    for (std::size_t a = 0; a < m; a++) {
        const double wa = w * val[a];
        beta[idx[a]] += wa * r;
        RealVec& row = alpha[idx[a]];
        for (std::size_t b = a; b < m; b++) row[idx[b]] += wa * val[b];
    }
}

void StdAlphaBeta(int n, RealMat& alpha, RealVec& beta, LsqState& st)
{
    for (int k = 1; k <= n; k++) {
        beta[k] = 0.0;
        for (int l = 1; l <= n; l++) alpha[k][l] = 0.0;
    }
    StdLsqData& d = StdData(st);
    const unsigned vars = st.stageFlags;
    const int nc = st.curveCount();
    std::vector<std::vector<double>> dLam(static_cast<std::size_t>(nc)), rho, secBasis;
    if (vars & StdVarLam)
        for (int k = 0; k < nc; k++) dLam[static_cast<std::size_t>(k)] = LamDerivative(st, k);
    const std::size_t ns = static_cast<std::size_t>(GedSector.npts);
    if (vars & StdVarSec) {
        rho = SectorRadii(st);
        secBasis = SectorBasis(rho);
    }

    std::vector<long> idx;
    std::vector<double> val;
    FatalOnAllocFail([&] {
        idx.reserve(static_cast<std::size_t>(n));
        val.reserve(static_cast<std::size_t>(n));
    });
    bool finite = true;
    {
        // Data far out of range make the sums leave the double range; refused below.
        FpTrapsHeld held;
        for (int k = 0; k < nc; k++) {
            const std::size_t kk = static_cast<std::size_t>(k);
            const LsqCurve& ref = st.curves[kk];
            const GedCurve& c = StdCurve(st, k);
            const bool a1 = (c.IModel & ImodelA1bgl) != 0;
            if (!a1 && !(c.IModel & ImodelA2bgl)) Fatal("Invalid model for intensity!");
            const std::vector<double>& R = d.radius[kk];
            for (std::size_t i = 0; i < static_cast<std::size_t>(c.npts); i++) {
                idx.clear();
                val.clear();
                const double q = c.smsMod[i] / c.s[i], S = c.sec[i], A = c.iat[i], B = c.bgl[i];
                // I_mod = t S A (1 + q + B) (a1bgl) or t S A (1 + q) + B (a2bgl).
                const double core = a1 ? 1.0 + q + B : 1.0 + q;
                if (vars & StdVarScale) {
                    idx.push_back(k + 1);
                    val.push_back(S * A * core);
                }
                if (vars & StdVarLam) {
                    idx.push_back(d.lamBase + k);
                    val.push_back(dLam[kk][i]);
                }
                if (vars & StdVarBgl) {
                    const int m = d.bglNcoef[kk];
                    std::vector<double>& t = d.bglBasis[kk];
                    chebbasis(t.data(), m, R.front(), R.back(), R[i]);
                    const double f = a1 ? c.Tfac * S * A : 1.0;
                    for (int j = 0; j < m; j++) {
                        idx.push_back(d.bglBase + d.bglOffset[kk] + j);
                        val.push_back(t[static_cast<std::size_t>(j)] * f);
                    }
                }
                if (vars & StdVarSec) {
                    const double f = SecModel(GedSector, rho[kk][i]) * c.Tfac * A * core;
                    for (std::size_t j = 0; j < ns; j++) {
                        idx.push_back(d.secBase + static_cast<long>(j));
                        val.push_back(secBasis[kk][i * ns + j] * f);
                    }
                }
                const double w = StdWeight(c, ref, i);
                AddRow(alpha, beta, idx, val, w * w, c.I[i] - c.Imod[i]);
            }
        }

        // Regularisation of the reduced sector values towards their targets.
        if ((vars & StdVarSec) && d.secRegAlpha != 0.0)
            for (std::size_t j = 0; j < ns; j++) {
                const long p = d.secBase + static_cast<long>(j);
                const double s2 = d.secRegSigma[j] * d.secRegSigma[j];
                beta[p] += d.secRegAlpha * (d.secRegTarget[j] - GedSector.red[j]) / s2;
                alpha[p][p] += d.secRegAlpha / s2;
            }
        // Regularisation of the background values towards StdRegBglValue and of the
        // background curvature towards 0: one row per point over the curve's
        // coefficients.
        if ((vars & StdVarBgl) && (d.bglRegAlpha != 0.0 || d.dbglRegAlpha != 0.0))
            for (int k = 0; k < nc; k++) {
                const std::size_t kk = static_cast<std::size_t>(k);
                const GedCurve& c = StdCurve(st, k);
                const std::vector<double>& R = d.radius[kk];
                const int m = d.bglNcoef[kk];
                std::vector<double>& t = d.bglBasis[kk];
                idx.clear();
                for (int j = 0; j < m; j++) idx.push_back(d.bglBase + d.bglOffset[kk] + j);
                for (std::size_t i = 0; i < R.size(); i++) {
                    if (d.bglRegAlpha != 0.0) {
                        chebbasis(t.data(), m, R.front(), R.back(), R[i]);
                        val.assign(t.begin(), t.end());
                        AddRow(alpha, beta, idx, val, d.bglRegAlpha, Cfg.StdRegBglValue - c.bgl[i]);
                    }
                    if (d.dbglRegAlpha != 0.0) {
                        chebbasis_d2(t.data(), m, R.front(), R.back(), R[i]);
                        val.assign(t.begin(), t.end());
                        const double r = -chebev(d.bglD2[kk].data(), m, R.front(), R.back(), R[i]);
                        AddRow(alpha, beta, idx, val, d.dbglRegAlpha, r);
                    }
                }
            }
        for (int k = 1; k <= n && finite; k++) {
            finite = std::isfinite(beta[k]);
            for (int l = k; l <= n && finite; l++) finite = std::isfinite(alpha[k][l]);
        }
    }
    if (!finite) Fatal("Std> The normal equations of the standards leave the double range.");
    for (int k = 1; k <= n; k++)
        for (int l = k + 1; l <= n; l++) alpha[l][k] = alpha[k][l];
}

// The problem's own storage; per-curve arrays without curves would mean a record
// that was never set up as its counts say.
void StdRelease(LsqState& st)
{
    if (auto* d = dynamic_cast<StdLsqData*>(st.kindData.get())) {
        if (st.curveCount() <= 0) {
            if (!d->bglNcoef.empty() || !d->bglCoef.empty() || !d->bglBasis.empty() || !d->bglD1.empty() ||
                !d->bglD2.empty())
                Fatal("Error (number of curves).");
            if (!d->radius.empty()) Fatal("Error number of curves....");
        }
        *d = StdLsqData{};
    }
    st.curves = {};
}
} // namespace

void StdRegisterKind()
{
    LsqKindOps ops;
    ops.alphaBeta = StdAlphaBeta;
    ops.release = StdRelease;
    LsqRegisterKind(LsqStandards, ops);
}
