// Contributions of the functionals to refined and dependent quantities.
#include "refine/contrib.h"

#include <cfloat>
#include <cmath>
#include <vector>

#include "core/settings.h"
#include "molecule/geomprm.h"
#include "molecule/molecule.h"
#include "numerics/deriv.h"
#include "numerics/svd.h"
#include "numerics/vector.h"
#include "refine/geomderiv.h"
#include "refine/lsqstate.h"

namespace {
// Error target and first step of the derivatives of a parameter by a group.
constexpr double ContribDerErr = 1e-5;
constexpr double ContribFirstStep = 1e-4;

const RealMat* AlphaOf(const LsqState& st, int f)
{
    const RealMat* m[FuncKinds] = {&st.alphaGed, &st.alphaRot, &st.alphaReg, &st.alphaRestr};
    return m[f];
}
const RealVec* GradOf(const LsqState& st, int f)
{
    const RealVec* v[FuncKinds] = {&st.gradGed, &st.gradRot, &st.gradReg, &st.gradRestr};
    return v[f];
}

// The parameters' changes per unit change of each group (the pseudo-inverse of
// d parameter / d group, n x count) and, per functional of funcs, the curvature
// a' and gradient b' of each parameter. False when a part is missing.
struct ParamShares {
    std::vector<std::vector<double>> a, b;  // [functional][parameter]
};

bool Shares(LsqState* st, Molecule* mol, int count, GeomPrm* list, bool needGrad, ParamShares& out)
{
    if (!st || !mol || count <= 0 || !list || st->groupCount() <= 0) return false;
    const int n = st->groupCount();
    for (int f = 0; f < FuncKinds; f++) {
        if (!(st->funcs & FuncBits[f])) continue;
        if (AlphaOf(*st, f)->empty() || (needGrad && GradOf(*st, f)->empty())) return false;
    }
    RealMat D = dmatrix1(count, n);
    for (int p = 1; p <= count; p++) {
        const GeomPrm& g = list[p - 1];
        for (int k = 1; k <= n; k++) {
            const MinPrm& gr = st->groups[static_cast<std::size_t>(k - 1)];
            double err = ContribDerErr;
            D[p][k] = dfridr(MinGeomFunc, &err, gr.type, static_cast<int>(gr.group), g.type, g.atoms[0], 0.0,
                             ContribFirstStep, g.atoms[1], g.atoms[2], g.atoms[3], mol);
        }
    }
    RealMat Q = dmatrix1(n, count);
    svdinv(D, count, n, Q);
    out.a.assign(FuncKinds, std::vector<double>(static_cast<std::size_t>(count), 0.0));
    out.b.assign(FuncKinds, std::vector<double>(static_cast<std::size_t>(count), 0.0));
    for (int f = 0; f < FuncKinds; f++) {
        if (!(st->funcs & FuncBits[f])) continue;
        const RealMat& alpha = *AlphaOf(*st, f);
        for (int p = 1; p <= count; p++) {
            double s = 0.0;
            for (int k = 1; k <= n; k++)
                for (int l = 1; l <= n; l++) s += Q[k][p] * alpha[k][l] * Q[l][p];
            out.a[static_cast<std::size_t>(f)][static_cast<std::size_t>(p - 1)] = s;
            if (!needGrad) continue;
            const RealVec& grad = *GradOf(*st, f);
            double t = 0.0;
            for (int k = 1; k <= n; k++) t += grad[k] * Q[k][p];
            out.b[static_cast<std::size_t>(f)][static_cast<std::size_t>(p - 1)] = t;
        }
    }
    return true;
}

// Total curvature and its part from the functionals left out of the ExpError.
void Totals(std::uint32_t funcs, const double a[FuncKinds], double& A, double& X)
{
    A = X = 0.0;
    for (int f = 0; f < FuncKinds; f++) {
        if (!(funcs & FuncBits[f])) continue;
        A += a[f];
        if (static_cast<std::uint32_t>(Cfg.MinSigmaExcludeFunc) & FuncBits[f]) X += a[f];
    }
}

// One parameter's curvature and gradient shares by functional with the totals of
// its curvature (b is zero when the shares were gathered without gradients).
struct ParamRow {
    double a[FuncKinds], b[FuncKinds];
    double A, X;
};

ParamRow Row(std::uint32_t funcs, const ParamShares& sh, int p)
{
    const auto i = static_cast<std::size_t>(p);
    ParamRow r;
    for (int f = 0; f < FuncKinds; f++) {
        r.a[f] = sh.a[static_cast<std::size_t>(f)][i];
        r.b[f] = sh.b[static_cast<std::size_t>(f)][i];
    }
    Totals(funcs, r.a, r.A, r.X);
    return r;
}

void Put(double* w, int p, double v)
{
    if (w) w[p] = v;
}
} // namespace

bool MinW1Shares(std::uint32_t funcs, const double a[FuncKinds], const double b[FuncKinds], double out[FuncKinds])
{
    // Long double holds every product and quotient of two doubles, so the misfits
    // are formed without overflow; one beyond the largest double is infinite.
    long double A = 0.0L, B = 0.0L;
    for (int f = 0; f < FuncKinds; f++)
        if (funcs & FuncBits[f]) {
            A += a[f];
            B += b[f];
        }
    long double q[FuncKinds];
    bool finite[FuncKinds];
    bool any = false;
    for (int f = 0; f < FuncKinds; f++) {
        finite[f] = false;
        q[f] = 0.0L;
        if (!(funcs & FuncBits[f]) || a[f] == 0.0 || A == 0.0L) continue;
        const long double af = a[f], bf = b[f];
        const long double R = (af * B - bf * A) / (af * A);
        q[f] = ((af + A) * R * R + A / af + af / A - 2.0L) / 2.0L;
        finite[f] = std::fabs(q[f]) <= static_cast<long double>(DBL_MAX);
        any = any || finite[f];
    }
    if (!any) return false;
    for (int f = 0; f < FuncKinds; f++) {
        if (!(funcs & FuncBits[f])) continue;
        bool zero = !finite[f];
        long double sum = 0.0L;
        for (int g = 0; g < FuncKinds && !zero; g++) {
            if (g == f || !finite[g]) continue;
            if (q[g] == 0.0L)
                zero = true;
            else
                sum += 1.0L / q[g];
        }
        const long double den = q[f] * sum + 1.0L;
        out[f] = zero || den == 0.0L ? 0.0 : static_cast<double>(1.0L / den);
    }
    return true;
}

void MinGeomContribW2(LsqState* st, Molecule* mol, int count, GeomPrm* list, double* wGed, double* wRot,
                      double* wReg, double* wRestr, double* expErr)
{
    ParamShares sh;
    if (!Shares(st, mol, count, list, false, sh)) return;
    double* w[FuncKinds] = {wGed, wRot, wReg, wRestr};
    for (int p = 0; p < count; p++) {
        const ParamRow r = Row(st->funcs, sh, p);
        if (r.A == 0.0) continue;
        for (int f = 0; f < FuncKinds; f++)
            if (st->funcs & FuncBits[f]) Put(w[f], p, r.a[f] / r.A);
        if (expErr) expErr[p] = r.A > r.X ? list[p].esd / std::sqrt(1.0 - r.X / r.A) : list[p].esd;
    }
}

void MinGeomContribW1(LsqState* st, Molecule* mol, int count, GeomPrm* list, double* wGed, double* wRot,
                      double* wReg, double* wRestr, double* expErr)
{
    ParamShares sh;
    if (!Shares(st, mol, count, list, true, sh)) return;
    double* w[FuncKinds] = {wGed, wRot, wReg, wRestr};
    for (int p = 0; p < count; p++) {
        const ParamRow r = Row(st->funcs, sh, p);
        double out[FuncKinds] = {0.0, 0.0, 0.0, 0.0};
        if (MinW1Shares(st->funcs, r.a, r.b, out))
            for (int f = 0; f < FuncKinds; f++)
                if (st->funcs & FuncBits[f]) Put(w[f], p, out[f]);
        if (expErr) expErr[p] = r.A > 0.0 && r.X < r.A ? list[p].esd / std::sqrt(1.0 - r.X / r.A) : list[p].esd;
    }
}
