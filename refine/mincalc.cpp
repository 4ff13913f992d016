// The objective of a structure refinement.
#include "refine/mincalc.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <cmath>
#include <vector>

#include "core/fatal.h"
#include "core/fpenv.h"
#include "core/log.h"
#include "core/settings.h"
#include "intensity/curves.h"
#include "intensity/modint.h"
#include "molecule/gedterms.h"
#include "molecule/geomprm.h"
#include "molecule/inertia.h"
#include "molecule/molecule.h"
#include "molecule/molfield.h"
#include "molecule/molprm.h"
#include "molecule/zmxyz.h"
#include "numerics/angles.h"
#include "numerics/machar.h"
#include "refine/lsqstate.h"
#include "refine/prmvec.h"
#include "refine/regprm.h"
#include "vibration/dynweights.h"

namespace {
// Tells whether any refined group is a mole fraction; when one is, UpdateModel also runs
// IntCalcIat on every selected curve, and Restore repeats this after an undo.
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
    // With one molecule there is no mole fraction to refine, and with no groups there is nothing
    // to limit; add is indexed 1..n, with add[k] belonging to groups[k - 1].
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
    // G is the sum of the current mole fractions of every molecule but the last. S, above, is the
    // sum of the additions to the refined fractions.
    for (std::size_t m = 0; m + 1 < MolList.size(); m++) G += MolList[m].molx;
    // A zero sum of additions moves no sum: it needs no scaling (and would divide by 0).
    double g = 1.0;
    // Example: G = 0.7 and S = 0.5 give 1.2, so g = 0.3 / 0.5 = 0.6 and the sum lands on 1. G =
    // 0.2 and S = -0.5 give -0.3, so g = -0.2 / -0.5 = 0.4 and the sum lands on 0.
    if (S != 0.0) {
        if (G + S > 1.0 - eps)
            g = (1.0 - G) / S;
        else if (G + S < eps)
            g = -G / S;
    }
    // A second factor h keeps each refined fraction x within range after its scaled addition.
    // Example: x = 0.9 and a = 0.2 give 1.1, so the candidate is 0.1 / 0.2 = 0.5. h is the
    // smallest candidate and never above 1.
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
    // Multiplying every mole-fraction addition by the same g * h keeps their ratios, so the step
    // keeps its direction and only gets shorter.
    if (h != 1.0 || g != 1.0)
        for (int k = 1; k <= n; k++)
            if (st.groups[static_cast<std::size_t>(k - 1)].type == PrmMolx) add[k] *= g * h;
}

// Geometry, terms and model sM(s) of the selected curves at the current values.
void UpdateModel(LsqState& st, bool molx)
{
    // Each stage runs over all molecules before the next stage starts. The model sM(s) of the
    // curves is always computed last.
    MolNormMoleFractions();
    for (Molecule& m : MolList) DynUpdateWeights(&m);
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
        // Starting at -1 means the first |r| or |e| always replaces it; -1 survives only for a
        // curve without points.
        lc.maxRes = -1.0;
        lc.maxExp = -1.0;
        lc.meanExp = 0.0;
        double r2 = 0.0, wr2 = 0.0, we2 = 0.0, rs2 = 0.0, es2 = 0.0, e2 = 0.0, ar = 0.0, ae = 0.0, dw = 0.0;
        double prev = 0.0;
        const int n = c.npts;
        // Values read as finite may still square beyond the double range (an sM(s) of
        // 1e200): the sums run with the traps held and are refused below when they
        // overflow.
        FpTrapsHeld held;
        for (int k = 0; k < n; k++) {
            const auto i = static_cast<std::size_t>(k);
            const double e = c.smsExp[i], s = c.s[i];
            // The residual is the experimental value minus the scaled model, and every sum below
            // is built from it.
            const double r = e - c.Scale * c.smsMod[i];
            // (1/sigma)^2: an outlier's largest-double deviation weighs 0, no overflow.
            const double w = (1.0 / c.sigSM[i]) * (1.0 / c.sigSM[i]);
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
            // dw sums the squared differences of successive residuals. sMdDW = dw / r2 is the
            // Durbin-Watson statistic, which falls back to 2 when the residuals are all near zero.
            if (k >= 1) dw += (r - prev) * (r - prev);
            prev = r;
        }
        const auto finite = [](std::initializer_list<double> v) {
            return std::all_of(v.begin(), v.end(), [](double x) { return std::isfinite(x); });
        };
        // The running totals are checked as well, because adding a finite curve sum to them can
        // still overflow.
        if (!finite({r2, wr2, we2, rs2, es2, e2, ar, ae, dw, tr2 + r2, twr2 + wr2, twe2 + we2, trs2 + rs2,
                     tes2 + es2, te2 + e2}))
            Fatal(Msg("MinCalcFunc> %d-%d: The sums of squares of the sM(s) residuals leave the double range "
                      "(largest |sM(s)| %e, largest |residual| %e).",
                      lc.set + 1, lc.curve + 1, lc.maxExp, lc.maxRes));
        // The figures are percentages. Example: r2 = 1 and e2 = 100 give Rf = 100 * sqrt(0.01) =
        // 10.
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
    // A zero denominator, such as when no curve is selected, gives 0 instead of a division by
    // zero.
    const auto pct = [](double num, double den) { return den > 0.0 ? 100.0 * std::sqrt(num / den) : 0.0; };
    st.smsRf = pct(tr2, te2);
    st.smsWRd = pct(twr2, twe2);
    st.msRf = pct(trs2, tes2);
    // The GED contribution to X^2 is the unscaled weighted sum; Evaluate stores it in x2Ged.
    return twr2;
}

// Agreement of the registered rotational constants; returns RotConstAlpha sum w d^2.
// Without constants every figure is 0.
double RotConstStatistics(LsqState& st)
{
    // The model constants of every molecule are recomputed before the deviations are taken.
    for (Molecule& m : MolList) MolCalcRotConstAll(m, 0);
    const int n = st.rotCount(), N = st.groupCount();
    double d2 = 0.0, wd2 = 0.0, w = 0.0, maxD = 0.0;
    for (int i = 0; i < n; i++) {
        const auto q = static_cast<std::size_t>(i);
        const double d = *st.rotExp[q] - *st.rotModel[q];
        const double sigma = *st.rotSigma[q];
        // rotWrmsd is sqrt(sum w d^2 / sum w). Example: sigmas 1 and 2 with deviations 1 and 2
        // give sqrt((1 + 1) / 1.25), about 1.26.
        const double wi = (1.0 / sigma) * (1.0 / sigma);
        d2 += d * d;
        wd2 += wi * d * d;
        w += wi;
        maxD = std::max(maxD, std::fabs(d));
    }
    st.rotMaxD = maxD;
    st.rotRmsd = n > 0 ? std::sqrt(d2 / n) : 0.0;
    st.rotWrmsd = w > 0.0 ? std::sqrt(wd2 / w) : 0.0;
    // The ESD follows the same degrees-of-freedom rule as the curves.
    if (n > N)
        st.rotEsd = std::sqrt(d2 / (n - N));
    else
        st.rotEsd = n > 1 ? std::sqrt(d2 / (n - 1)) : 0.0;
    st.x2Rot = Cfg.RotConstAlpha * wd2;
    return st.x2Rot;
}

// RegAlpha times the sum of the squared normalised deviations of the regularised
// groups from their targets.
double RegPrmStatistics(LsqState& st)
{
    double sum = 0.0;
    for (int e = 0; e < RegPrms.count; e++) {
        const auto i = static_cast<std::size_t>(e);
        // A negative index means the regularised parameter belongs to no refined group; it is
        // skipped, just as MinInitExpData leaves it out of regPrmCount.
        const int k = MinRegGroup(&st, RegPrms.group[i]);
        if (k < 0) continue;
        const MinPrm& p = st.groups[static_cast<std::size_t>(k)];
        // Target and sigma are multiplied by unitFactor so they are in the same units as
        // MinPrmValue. The normalised deviation is t = (value - target * u) / (sigma * u).
        const double u = p.unitFactor;
        double d = MinPrmValue(p) - RegPrms.value[i] * u;
        if (p.type == PrmDihedral) d = MinWrapAngle(d);
        const double t = d / (RegPrms.sigma[i] * u);
        sum += t * t;
    }
    st.x2Reg = Cfg.RegAlpha * sum;
    return st.x2Reg;
}

// Agreement of the restraints of all molecules by category; returns
// RestrGeomAlpha sum w d^2 over all of them.
double RestraintStatistics(LsqState& st)
{
    // Every figure is reset, so categories without restraints report 0.
    st.x2Restr = 0.0;
    st.restrRmsd.fill(0.0);
    st.restrWrmsd.fill(0.0);
    st.restrMaxD.fill(0.0);
    st.restrEsd.fill(0.0);
    st.restrCount.fill(0);
    // Per category, A holds sum d^2, B holds sum w d^2 and C holds sum w. Category 0 holds all
    // restraints, the type value itself indexes its own category, and category 5 gathers the
    // angular types from angle to out-of-plane.
    std::array<double, RestrCategories> A{}, B{}, C{};
    for (Molecule& m : MolList) {
        std::vector<GeomPrm>& list = m.lists.restrGeom;
        if (list.empty()) continue;
        GeomPrmCalc(&m, static_cast<std::int64_t>(list.size()), list.data());
        // Category 0 counts every restraint, including types outside the distance-to-out-of-plane
        // range.
        st.restrCount[0] += static_cast<std::int32_t>(list.size());
        for (const GeomPrm& g : list) {
            // A zero sigma weighs 1, as the warning in MinInitExpData announces.
            const double w = g.inSigma != 0.0 ? (1.0 / g.inSigma) * (1.0 / g.inSigma) : 1.0;
            double d = g.value - g.inValue;
            if (g.type == GeomPrmTorsion || g.type == GeomPrmOop) d = MinWrapAngle(d);
            const auto add = [&](int c) {
                const auto i = static_cast<std::size_t>(c);
                A[i] += d * d;
                B[i] += w * d * d;
                C[i] += w;
                st.restrMaxD[i] = std::max(st.restrMaxD[i], std::fabs(d));
            };
            add(0);
            if (g.type >= GeomPrmDistance && g.type <= GeomPrmOop) {
                add(g.type);
                st.restrCount[static_cast<std::size_t>(g.type)]++;
            }
            if (g.type >= GeomPrmAngle && g.type <= GeomPrmOop) {
                add(5);
                st.restrCount[5]++;
            }
        }
    }
    const int N = st.groupCount();
    for (std::size_t c = 0; c < static_cast<std::size_t>(RestrCategories); c++) {
        const int n = st.restrCount[c];
        if (n != 0) st.restrRmsd[c] = std::sqrt(A[c] / n);
        if (C[c] > 0.0) st.restrWrmsd[c] = std::sqrt(B[c] / C[c]);
        if (n > N)
            st.restrEsd[c] = std::sqrt(A[c] / (n - N));
        else if (n > 1)
            st.restrEsd[c] = std::sqrt(A[c] / (n - 1));
    }
    // Only category 0 enters X^2, so each restraint counts once even though it also appears in its
    // type and angular categories.
    st.x2Restr = Cfg.RestrGeomAlpha * B[0];
    return st.x2Restr;
}
} // namespace

namespace {
// Model, statistics and X^2 of the selected functionals at the current values.
double Evaluate(LsqState& st, bool molx)
{
    // Each selected functional adds its term. The GED term is stored here, while the other
    // functions store their own terms.
    double x2 = 0.0;
    if (st.funcs & FuncGedSms) {
        UpdateModel(st, molx);
        st.x2Ged = CurveStatistics(st);
        x2 += st.x2Ged;
    }
    if (st.funcs & FuncRotConst) x2 += RotConstStatistics(st);
    if (st.funcs & FuncRegPrm) x2 += RegPrmStatistics(st);
    if (st.funcs & FuncRestrGeom) x2 += RestraintStatistics(st);
    return x2;
}

// The model brought back to the parameters after an undo, so that the next normal
// equations are those of the point that was kept.
void Restore(LsqState& st, bool molx)
{
    // Without GED, only coordinates are refreshed, because the later evaluations need nothing else
    // from the restored point.
    if (st.funcs & FuncGedSms)
        UpdateModel(st, molx);
    else
        for (Molecule& m : MolList) MolXyzRefreshAll(m);
    if (st.funcs & FuncRotConst)
        for (Molecule& m : MolList) MolCalcRotConstAll(m, 0);
}

// Replaces add[1..n] with orthoMatrix times add. The copy t keeps the product reading the original
// values while add is overwritten.
void OrthoTransform(RealVec& add, const LsqState& st)
{
    const int n = st.groupCount();
    const RealVec t = add;
    for (int i = 1; i <= n; i++) {
        double sum = 0.0;
        for (int j = 1; j <= n; j++) sum += st.orthoMatrix[i][j] * t[j];
        add[i] = sum;
    }
}

// Requested values of refined mole fractions kept so that the fixed ones and they
// sum to at most 1 and none is negative: all are scaled by one factor.
void LimitMoleFractionValues(RealVec& v, const LsqState& st)
{
    const int n = st.groupCount();
    if (MolList.size() < 2) return;
    // Tells whether any refined group carries group number g, which is how a molecule's varx marks
    // its mole fraction as refined.
    const auto refinedGroup = [&](std::int64_t g) {
        for (const MinPrm& p : st.groups)
            if (p.group == g) return true;
        return false;
    };
    double F = 0.0;
    bool refined = false;
    // F sums the fixed mole fractions, meaning those of molecules, other than the last, whose varx
    // is not refined.
    for (std::size_t m = 0; m + 1 < MolList.size(); m++) {
        if (n > 0 && refinedGroup(MolList[m].varx))
            refined = true;
        else
            F += MolList[m].molx;
    }
    if (!refined) return;
    const auto molx = [&](int k) { return st.groups[static_cast<std::size_t>(k - 1)].type == PrmMolx; };
    // When the fixed fractions already reach 1, no room is left, and every refined fraction is set
    // to 0.
    if (F >= 1.0) {
        for (int k = 1; k <= n; k++)
            if (molx(k)) v[k] = 0.0;
        return;
    }
    double T = MathInfo.eps;
    for (int k = 1; k <= n; k++)
        if (molx(k)) T += v[k];
    double g = 1.0;
    // Example: F = 0.4 with requested values 0.5 and 0.3 gives T of about 0.8 and T + F of 1.2.
    // Then g = 0.6 / 0.8 = 0.75, so the values become 0.375 and 0.225, which sum to 1 with F.
    if (T + F > 1.0)
        g = (1.0 - F) / T;
    else if (T + F < 0.0)
        g = -F / T;
    double h = 1.0;
    for (int k = 1; k <= n; k++) {
        if (!molx(k)) continue;
        const double m = g * v[k];
        // A negative scaled value sets h to 0, which makes every refined fraction 0. A value above
        // 1 shrinks all of them until the largest is 1.
        if (m < 0.0) {
            h = 0.0;
            break;
        }
        if (m > 1.0) h = std::min(h, 1.0 / m);
    }
    if (h != 1.0 || g != 1.0)
        for (int k = 1; k <= n; k++)
            if (molx(k)) v[k] *= g * h;
}
} // namespace

// Works in this order: orthogonal transform, mole-fraction limits, additions, then evaluation. An
// X^2 that is above limit or NaN is undone by applying the negated additions and recomputing the
// model.
double MinCalcFunc(RealVec& add, int undo, LsqState* st, double limit)
{
    const int n = st->groupCount();
    // The orthogonal step is converted into group additions first, so that the mole-fraction
    // limits act on the additions actually applied.
    if (st->stepMode == 2 && !st->orthoMatrix.empty()) OrthoTransform(add, *st);
    LimitMoleFractions(add, *st);
    MinAddPrms(add, st);
    const bool molx = MolxRefined(*st);
    const double x2 = Evaluate(*st, molx);
    if (undo != 0 && (x2 > limit || std::isnan(x2))) {
        for (int k = 1; k <= n; k++) add[k] = -add[k];
        MinAddPrms(add, st);
        Restore(*st, molx);
    }
    return x2;
}

// add != 0 means v holds additions, while add == 0 means v holds new values; orthogonal mode
// accepts only additions.
double MinCalcFuncSearch(RealVec& v, int add, int undo, LsqState* st, double limit)
{
    const int n = st->groupCount();
    if (st->stepMode == 2 && !st->orthoMatrix.empty()) {
        if (add == 0) Fatal("Min> Ortho mode without additions.");
        OrthoTransform(v, *st);
    }
    if (add != 0)
        LimitMoleFractions(v, *st);
    else
        LimitMoleFractionValues(v, *st);
    // Current values are saved in work only when v replaces them and an undo may have to bring
    // them back.
    if (add == 0 && undo != 0)
        for (MinPrm& p : st->groups) p.work = MinPrmValue(p);
    MinApplyPrms(v, add, st);
    const bool molx = MolxRefined(*st);
    const double x2 = Evaluate(*st, molx);
    if (undo != 0 && (x2 > limit || std::isnan(x2))) {
        if (add != 0) {
            for (int k = 1; k <= n; k++) v[k] = -v[k];
            MinApplyPrms(v, 1, st);
        } else {
            // Undoing a change of values refills v with the saved values and sets them again, so v
            // ends holding the restored values.
            for (int k = 1; k <= n; k++) v[k] = st->groups[static_cast<std::size_t>(k - 1)].work;
            MinSetPrms(v, st);
        }
        Restore(*st, molx);
    }
    return x2;
}
