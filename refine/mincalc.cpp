// The objective of a structure refinement.
#include "refine/mincalc.h"

#include <algorithm>
#include <cmath>

#include "core/settings.h"
#include "intensity/curves.h"
#include "intensity/modint.h"
#include "molecule/gedterms.h"
#include "molecule/molecule.h"
#include "molecule/molfield.h"
#include "molecule/molprm.h"
#include "molecule/zmxyz.h"
#include "numerics/machar.h"
#include "refine/lsqstate.h"
#include "refine/prmvec.h"

namespace {
bool MolxRefined(const LsqState& st)
{
    for (const MinPrm& p : st.groups)
        if (p.type == PrmMolx) return true;
    return false;
}

// Keeps the refined mole fractions inside [0, 1]: all their additions are scaled by
// one factor so that neither their sum nor any one of them leaves the range.
void LimitMoleFractions(RealVec& add, const LsqState& st)
{
    const int n = st.groupCount();
    if (MolList.size() < 2 || n < 1) return;
    const double eps = MathInfo.eps;
    double S = 0.0;
    bool any = false;
    for (int k = 1; k <= n; k++)
        if (st.groups[static_cast<std::size_t>(k - 1)].type == PrmMolx) {
            S += add[k];
            any = any || add[k] != 0.0;
        }
    if (!any) return;
    double G = 0.0;
    for (std::size_t m = 0; m + 1 < MolList.size(); m++) G += MolList[m].molx;
    // A zero sum of additions moves no sum: it needs no scaling (and would divide by 0).
    double g = 1.0;
    if (S != 0.0) {
        if (G + S > 1.0 - eps)
            g = (1.0 - G) / S;
        else if (G + S < eps)
            g = -G / S;
    }
    double h = 1.0;
    for (int k = 1; k <= n; k++) {
        const MinPrm& p = st.groups[static_cast<std::size_t>(k - 1)];
        if (p.type != PrmMolx) continue;
        const double x = MolQueryPrm(p.Mp, PrmMolx, 0);
        const double a = g * add[k];
        if (a == 0.0) continue;
        double cand = 1.0;
        if (x + a > 1.0 - eps)
            cand = (1.0 - x) / a;
        else if (x + a < 0.0)
            cand = -x / a;
        h = std::min(cand, h);
    }
    if (h != 1.0 || g != 1.0)
        for (int k = 1; k <= n; k++)
            if (st.groups[static_cast<std::size_t>(k - 1)].type == PrmMolx) add[k] *= g * h;
}

// Geometry, terms and model sM(s) of the selected curves at the current values.
void UpdateModel(LsqState& st, bool molx)
{
    MolNormMoleFractions();
    for (Molecule& m : MolList) MolXyzRefreshAll(m);
    for (Molecule& m : MolList) MolUpdateTerms(&m);
    if (molx)
        for (const LsqCurve& c : st.curves) IntCalcIat(c.set, c.curve);
    for (const LsqCurve& c : st.curves) IntCalcModSms(c.set, c.curve);
}

// Agreement figures of every selected curve and of all of them; returns sum w r^2.
double CurveStatistics(LsqState& st)
{
    const double eps = MathInfo.eps;
    const int N = st.groupCount();
    double tr2 = 0.0, twr2 = 0.0, twe2 = 0.0, trs2 = 0.0, tes2 = 0.0, te2 = 0.0;
    for (LsqCurve& lc : st.curves) {
        GedCurve& c = *CurveFind(lc.set, lc.curve);
        lc.meanRes = 0.0;
        lc.maxRes = -1.0;
        lc.maxExp = -1.0;
        lc.meanExp = 0.0;
        double r2 = 0.0, wr2 = 0.0, we2 = 0.0, rs2 = 0.0, es2 = 0.0, e2 = 0.0, ar = 0.0, ae = 0.0, dw = 0.0;
        double prev = 0.0;
        const int n = c.npts;
        for (int k = 0; k < n; k++) {
            const auto i = static_cast<std::size_t>(k);
            const double e = c.smsExp[i], s = c.s[i];
            const double r = e - c.Scale * c.smsMod[i];
            const double w = 1.0 / (c.sigSM[i] * c.sigSM[i]);
            r2 += r * r;
            wr2 += w * r * r;
            we2 += w * e * e;
            rs2 += (r / s) * (r / s);
            es2 += (e / s) * (e / s);
            e2 += e * e;
            ar += std::fabs(r);
            ae += std::fabs(e);
            lc.maxRes = std::max(lc.maxRes, std::fabs(r));
            lc.maxExp = std::max(lc.maxExp, std::fabs(e));
            if (k >= 1) dw += (r - prev) * (r - prev);
            prev = r;
        }
        lc.Rf = 100.0 * std::sqrt(r2 / e2);
        lc.wRd = 100.0 * std::sqrt(wr2 / we2);
        lc.RfM = 100.0 * std::sqrt(rs2 / es2);
        lc.meanRes = ar / n;
        lc.meanExp = ae / n;
        // A single point has no spread to estimate: its ESD is 0.
        if (N < n)
            lc.ESD = std::sqrt(r2 / (n - N));
        else
            lc.ESD = n > 1 ? std::sqrt(r2 / (n - 1)) : 0.0;
        lc.chi2 = wr2;
        c.sMesd = lc.ESD;
        c.sMdDW = r2 > eps ? dw / r2 : 2.0;
        tr2 += r2;
        twr2 += wr2;
        twe2 += we2;
        trs2 += rs2;
        tes2 += es2;
        te2 += e2;
    }
    const auto pct = [](double num, double den) { return den > 0.0 ? 100.0 * std::sqrt(num / den) : 0.0; };
    st.smsRf = pct(tr2, te2);
    st.smsWRd = pct(twr2, twe2);
    st.msRf = pct(trs2, tes2);
    return twr2;
}
} // namespace

double MinCalcFunc(RealVec& add, int undo, LsqState* st, double limit)
{
    const int n = st->groupCount();
    if (st->stepMode == 2 && !st->orthoMatrix.empty()) {
        const RealVec t = add;
        for (int i = 1; i <= n; i++) {
            double sum = 0.0;
            for (int j = 1; j <= n; j++) sum += st->orthoMatrix[i][j] * t[j];
            add[i] = sum;
        }
    }
    LimitMoleFractions(add, *st);
    MinAddPrms(add, st);
    const bool molx = MolxRefined(*st);
    double x2 = 0.0;
    if (st->funcs & FuncGedSms) {
        UpdateModel(*st, molx);
        st->x2Ged = CurveStatistics(*st);
        x2 += st->x2Ged;
    }
    if (undo != 0 && (x2 > limit || std::isnan(x2))) {
        for (int k = 1; k <= n; k++) add[k] = -add[k];
        MinAddPrms(add, st);
        // The model goes back with the parameters, so that the next normal equations
        // are those of the point that was kept.
        if (st->funcs & FuncGedSms)
            UpdateModel(*st, molx);
        else
            for (Molecule& m : MolList) MolXyzRefreshAll(m);
    }
    return x2;
}
