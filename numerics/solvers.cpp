// Tridiagonal solver and inverse (Thomas algorithm), and conjugate gradients on a
// symmetric positive-definite matrix in row-indexed sparse storage. Algorithms after
// Press et al., Numerical Recipes in C, 2nd ed., sections 2.4 and 2.7; Hestenes and
// Stiefel, J. Res. NBS 49 (1952) 409.
#include "numerics/solvers.h"

#include <algorithm>
#include <cmath>

#include "core/fatal.h"
#include "core/fpenv.h"
#include "core/log.h"
#include "core/settings.h"
#include "numerics/divcheck.h"
#include "numerics/machar.h"

namespace {
// Iterations of conjugate gradients before the residual reached is returned.
constexpr int CgMaxIter = 200;

// num / den, ending the run with msg when the quotient is not a finite number
// (a pivot that is zero or too small for the value it divides).
inline double PivotDiv(double num, double den, const char* msg)
{
    if (QuotOverflows(num, den)) Fatal(msg);
    return num / den;
}

double Dot(const RealVec& x, const RealVec& y, unsigned long n)
{
    double s = 0.0;
    for (unsigned long i = 1; i <= n; i++) s += x[static_cast<long>(i)] * y[static_cast<long>(i)];
    return s;
}

// The storage must describe an n x n matrix whose indices stay inside sa and ija,
// and the vectors must hold n values: otherwise the products would read outside
// the arrays.
bool SparseFits(const RealVec& sa, const IdxVec& ija, unsigned long n, const RealVec& x,
                const RealVec& b)
{
    long nl = static_cast<long>(n);
    if (ija.lo() != 1 || sa.lo() != 1 || ija.hi() < nl + 1) return false;
    if (ija[1] != n + 2) return false;
    if (sa.hi() < nl || x.lo() != 1 || x.hi() < nl || b.lo() != 1 || b.hi() < nl) return false;
    for (long i = 1; i <= nl; i++)
        if (ija[i + 1] < ija[i]) return false;
    std::uint64_t last = ija[nl + 1] - 1;
    if (last > static_cast<std::uint64_t>(sa.hi()) || last > static_cast<std::uint64_t>(ija.hi()))
        return false;
    for (std::uint64_t k = n + 2; k <= last; k++) {
        std::uint64_t col = ija[static_cast<long>(k)];
        if (col < 1 || col > n) return false;
    }
    return true;
}

void SparseTimes(const RealVec& sa, const IdxVec& ija, const RealVec& x, RealVec& b,
                 unsigned long n)
{
    for (long i = 1; i <= static_cast<long>(n); i++) {
        double s = sa[i] * x[i];
        for (std::uint64_t k = ija[i]; k < ija[i + 1]; k++) {
            long kk = static_cast<long>(k);
            s += sa[kk] * x[static_cast<long>(ija[kk])];
        }
        b[i] = s;
    }
}
} // namespace

IdxVec::IdxVec(long nl, long nh) : nl_(nl)
{
    if (nh >= nl) data_.assign(static_cast<std::size_t>(nh - nl + 1), 0);
}

void tridag(const RealVec& a, const RealVec& b, const RealVec& c, const RealVec& r, RealVec& u,
            unsigned long n)
{
    if (n < 1) return;
    const char* critical = "tridag> Critical error.";
    long nl = static_cast<long>(n);
    RealVec gam = dvector(1, nl);
    if (b[1] == 0.0) Fatal("tridag> First element is zero.");
    double bet = b[1];
    u[1] = PivotDiv(r[1], bet, critical);
    for (long j = 2; j <= nl; j++) {
        gam[j] = PivotDiv(c[j - 1], bet, critical);
        bet = b[j] - a[j] * gam[j];
        if (bet == 0.0) Fatal(critical);
        u[j] = PivotDiv(r[j] - a[j] * u[j - 1], bet, critical);
    }
    for (long j = nl - 1; j >= 1; j--) u[j] -= gam[j + 1] * u[j + 1];
}

void tridaginv(const RealVec& a, const RealVec& b, const RealVec& c, RealMat& ainv,
               unsigned long n)
{
    if (n < 1) return;
    const char* critical = "tridaginv> Critical error.";
    long nl = static_cast<long>(n);
    RealVec gam = dvector(1, nl);
    if (b[1] == 0.0) Fatal("tridaginv> First element is zero.");
    ainv[1][1] = PivotDiv(1.0, b[1], critical);
    for (long j = 2; j <= nl; j++) ainv[1][j] = 0.0;
    if (nl == 1) return;
    for (long i = 1; i <= nl; i++) {
        double bet = b[1];
        for (long j = 2; j <= nl; j++) {
            gam[j] = PivotDiv(c[j - 1], bet, critical);
            bet = b[j] - a[j] * gam[j];
            if (bet == 0.0) Fatal(critical);
            double delta = i == j ? 1.0 : 0.0;
            ainv[j][i] = PivotDiv(delta - a[j] * ainv[j - 1][i], bet, critical);
        }
        for (long j = nl - 1; j >= 1; j--) ainv[j][i] -= gam[j + 1] * ainv[j + 1][i];
    }
}

void sprsax(const RealVec& sa, const IdxVec& ija, const RealVec& x, RealVec& b, unsigned long n)
{
    if (!SparseFits(sa, ija, n, x, b)) Fatal("sprsax> mismatched vector and matrix.");
    SparseTimes(sa, ija, x, b, n);
}

namespace {
// A scalar of the iteration that left the range of doubles (a system with elements
// near the largest double) ends the run.
void CgFinite(const char* what, double v)
{
    if (!std::isfinite(v)) Fatal(Msg("conjgrad> %s is out of range (%e).", what, v));
}
} // namespace

// Breakdown (a vanishing r.Ap or p.Ap) is judged against eps times the largest
// stored element and the norms of the vectors, so that the test does not depend on
// the units of the system. Only a start vector that solves the system exactly (for
// example x = 0 with b = 0) is returned at once; otherwise the first iteration always
// runs, however small the start residual. The products run with the traps held and
// every scalar formed from them is tested instead.
void conjgrad(const RealVec& sa, const IdxVec& ija, RealVec& x, const RealVec& b, unsigned long n,
              double* tol)
{
    if (!SparseFits(sa, ija, n, x, b)) Fatal("conjgrad> mismatched vector and matrix.");
    long nl = static_cast<long>(n);
    RealVec p = dvector(1, nl), r = dvector(1, nl), z = dvector(1, nl);

    double amax = 0.0;
    for (long k = 1; k < static_cast<long>(ija[nl + 1]); k++) {
        if (k == nl + 1) continue;  // not an element
        CgFinite("Matrix element", sa[k]);
        amax = std::max(amax, std::fabs(sa[k]));
    }
    const double breakdown = MathInfo.eps * amax;

    double err = 0.0;
    {
        FpTrapsHeld held;
        SparseTimes(sa, ija, x, r, n);
        for (long i = 1; i <= nl; i++) {
            r[i] = b[i] - r[i];
            p[i] = r[i];
        }
        err = Dot(r, r, n);
    }
    CgFinite("Squared residual", err);
    if (err == 0.0) {
        *tol = err;
        return;
    }

    CgFinite("Tolerance", *tol);
    const double want = *tol;
    for (int iter = 1; iter <= CgMaxIter; iter++) {
        double pp, d1, limit;
        {
            FpTrapsHeld held;
            SparseTimes(sa, ija, p, z, n);
            pp = Dot(p, p, n);
            d1 = Dot(r, z, n);
            limit = breakdown * std::sqrt(err) * std::sqrt(pp);
        }
        CgFinite("Squared direction", pp);
        CgFinite("r.Ap", d1);
        if (std::fabs(d1) <= limit) Fatal("conjgrad> orthogonal vectors r,z.");
        double rp, alpha;
        {
            FpTrapsHeld held;
            rp = Dot(r, p, n);
            alpha = rp / d1;
            for (long i = 1; i <= nl; i++) {
                x[i] += alpha * p[i];
                r[i] -= alpha * z[i];
            }
            err = Dot(r, r, n);
        }
        CgFinite("Step", alpha);
        CgFinite("Squared residual", err);
        if (Cfg.debug > 1) LogPrint(Msg("(%lu)  err=%1.15e \n", static_cast<unsigned long>(iter), err));
        if (err == 0.0 || err < want) break;
        double d2, beta;
        {
            FpTrapsHeld held;
            d2 = Dot(z, p, n);
            limit = breakdown * pp;
        }
        CgFinite("p.Ap", d2);
        if (std::fabs(d2) <= limit) Fatal("conjgrad> orthogonal vectors p,z.");
        {
            FpTrapsHeld held;
            beta = Dot(z, r, n) / d2;
            for (long i = 1; i <= nl; i++) p[i] = r[i] - beta * p[i];
        }
        CgFinite("Direction", beta);
    }
    *tol = err;
    for (long i = 1; i <= nl; i++) CgFinite("Solution", x[i]);
}

void sprsin(const RealMat& a, long n, unsigned long nmax, RealVec& sa, IdxVec& ija, double thresh)
{
    // Never write past either array, whatever nmax says.
    long limit = std::min({static_cast<long>(nmax), sa.hi(), ija.hi()});
    if (n < 0 || limit < n + 1) Fatal("sprsin> nmax too small");
    for (long j = 1; j <= n; j++) sa[j] = a[j][j];
    ija[1] = static_cast<std::uint64_t>(n + 2);
    long k = n + 1;
    for (long i = 1; i <= n; i++) {
        for (long j = 1; j <= n; j++) {
            if (i == j || !(std::fabs(a[i][j]) > thresh)) continue;
            if (++k > limit) Fatal("sprsin> nmax too small");
            sa[k] = a[i][j];
            ija[k] = static_cast<std::uint64_t>(j);
        }
        ija[i + 1] = static_cast<std::uint64_t>(k + 1);
    }
}
