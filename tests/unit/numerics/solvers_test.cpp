// Tridiagonal solver and inverse, sparse storage and conjugate gradients.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/settings.h"
#include "num_test_util.h"
#include "numerics/solvers.h"
#include "numerics/svd.h"

namespace {
// A diagonally dominant tridiagonal system of order 5.
const RealVec TriA = VecFrom({0.0, -1.0, 0.5, -2.0, 1.0});
const RealVec TriB = VecFrom({4.0, 5.0, -3.5, 6.0, 3.0});
const RealVec TriC = VecFrom({1.0, 2.0, -1.0, 1.5, 0.0});
const RealVec TriR = VecFrom({1.0, -2.0, 3.0, 0.5, 4.0});

RealMat TriDense(const RealVec& a, const RealVec& b, const RealVec& c, int n)
{
    RealMat t(1, n, 1, n);
    for (int i = 1; i <= n; i++) {
        t[i][i] = b[i];
        if (i > 1) t[i][i - 1] = a[i];
        if (i < n) t[i][i + 1] = c[i];
    }
    return t;
}

// A symmetric positive-definite 5 x 5 matrix with a few zeros, its sparse storage
// and the solution of A x = b for a chosen x.
const RealMat SpdA = MatFrom(5, 5, {4.0, 1.0, 0.0, 0.5, 0.0,   //
                                    1.0, 3.0, -1.0, 0.0, 0.0,  //
                                    0.0, -1.0, 5.0, 0.0, 1.0,  //
                                    0.5, 0.0, 0.0, 2.0, -0.5,  //
                                    0.0, 0.0, 1.0, -0.5, 6.0});
const RealVec SpdX = VecFrom({1.0, -2.0, 0.5, 3.0, -1.0});

RealVec Times(const RealMat& a, const RealVec& x, int n)
{
    RealVec b(1, n);
    for (int i = 1; i <= n; i++)
        for (int j = 1; j <= n; j++) b[i] += a[i][j] * x[j];
    return b;
}

SparseRowMat Sparse(const RealMat& a, int n)
{
    SparseRowMat s(n * n + 1);
    sprsin(a, n, static_cast<unsigned long>(n * n + 1), s.sa, s.ija, 0.0);
    return s;
}

struct CgDebug : testing::Test {
    NoLogFile noLog;
    int saved = Cfg.debug;
    void TearDown() override { Cfg.debug = saved; }
};
} // namespace

TEST(Tridag, SolvesAndInvertsAgainstDenseElimination)
{
    RealVec u(1, 5);
    tridag(TriA, TriB, TriC, TriR, u, 5);
    RealVec back = Times(TriDense(TriA, TriB, TriC, 5), u, 5);
    for (int i = 1; i <= 5; i++) EXPECT_NEAR(back[i], TriR[i], 1e-14) << i;

    RealMat inv(1, 5, 1, 5), dense = TriDense(TriA, TriB, TriC, 5), none;
    tridaginv(TriA, TriB, TriC, inv, 5);
    gaussj(dense, 5, none, 0);
    EXPECT_LT(MaxDiff(inv, dense, 5, 5), 1e-15);

    RealVec u1(1, 1);
    tridag(VecFrom({9.0}), VecFrom({4.0}), VecFrom({9.0}), VecFrom({2.0}), u1, 1);
    EXPECT_EQ(u1[1], 0.5);
    RealMat inv1(1, 1, 1, 1);
    tridaginv(VecFrom({9.0}), VecFrom({4.0}), VecFrom({9.0}), inv1, 1);
    EXPECT_EQ(inv1[1][1], 0.25);
}

TEST(Tridag, ZeroPivotsEndTheRun)
{
    // A zero first element ends the run even though [[0,1],[1,1]] is regular; the
    // second case has a zero second pivot (1 - 1*1).
    const RealVec a = VecFrom({0.0, 1.0}), c = VecFrom({1.0, 0.0}), r = VecFrom({1.0, 1.0});
    const RealVec bFirst = VecFrom({0.0, 1.0}), bSecond = VecFrom({1.0, 1.0});
    struct Case {
        bool inverse;
        const RealVec* b;
        const char* msg;
    };
    for (const Case& k : {Case{false, &bFirst, "tridag> First element is zero\\."},
                          Case{false, &bSecond, "tridag> Critical error\\."},
                          Case{true, &bFirst, "tridaginv> First element is zero\\."},
                          Case{true, &bSecond, "tridaginv> Critical error\\."}}) {
        auto run = [&] {
            RealVec u(1, 2);
            RealMat inv(1, 2, 1, 2);
            if (k.inverse)
                tridaginv(a, *k.b, c, inv, 2);
            else
                tridag(a, *k.b, c, r, u, 2);
        };
        EXPECT_EXIT(run(), testing::ExitedWithCode(1), k.msg);
    }
}

TEST(Sparse, StorageAndProduct)
{
    SparseRowMat s = Sparse(SpdA, 5);
    EXPECT_EQ(s.ija[1], 7u);
    EXPECT_EQ(s.ija[6] - s.ija[1], 10u);  // the off-diagonal non-zeros
    RealVec b(1, 5);
    sprsax(s.sa, s.ija, SpdX, b, 5);
    RealVec want = Times(SpdA, SpdX, 5);
    for (int i = 1; i <= 5; i++) EXPECT_EQ(b[i], want[i]) << i;

    // The threshold is strict: elements of magnitude 0.5 are dropped at 0.5.
    SparseRowMat t(26);
    sprsin(SpdA, 5, 26, t.sa, t.ija, 0.5);
    EXPECT_EQ(t.ija[6] - t.ija[1], 6u);
    EXPECT_EQ(t.sa[4], 2.0);  // the diagonal is always kept

    EXPECT_EXIT(
        {
            SparseRowMat u(8);
            sprsin(SpdA, 5, 8, u.sa, u.ija, 0.0);
        },
        testing::ExitedWithCode(1), "sprsin> nmax too small");
}

TEST(Sparse, MismatchedStorageIsRefused)
{
    // ija[1] must be n + 2, and no index may point outside the arrays.
    auto bad = [](int which) {
        SparseRowMat s = Sparse(SpdA, 5);
        if (which == 0) s.ija[1] = 6;
        if (which == 1) s.ija[s.ija[1]] = 9;  // a column beyond n
        if (which == 2) s.ija[6] = 1000;      // one past the end beyond the arrays
        return s;
    };
    for (int which = 0; which < 3; which++) {
        EXPECT_EXIT(
            {
                SparseRowMat s = bad(which);
                RealVec b(1, 5);
                sprsax(s.sa, s.ija, SpdX, b, 5);
            },
            testing::ExitedWithCode(1), "sprsax> mismatched vector and matrix\\.");
        auto cg = [&] {
            SparseRowMat s = bad(which);
            RealVec x(1, 5), b = Times(SpdA, SpdX, 5);
            double tol = 1e-8;
            conjgrad(s.sa, s.ija, x, b, 5, &tol);
        };
        EXPECT_EXIT(cg(), testing::ExitedWithCode(1), "conjgrad> mismatched vector and matrix\\.");
    }
}

TEST_F(CgDebug, ConjugateGradientsSolveAndReport)
{
    SparseRowMat s = Sparse(SpdA, 5);
    RealVec b = Times(SpdA, SpdX, 5);
    for (int level : {1, 2}) {
        Cfg.debug = level;
        RealVec x(1, 5);
        double tol = 1e-8;
        testing::internal::CaptureStdout();
        conjgrad(s.sa, s.ija, x, b, 5, &tol);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_LT(tol, 1e-8);
        for (int i = 1; i <= 5; i++) EXPECT_NEAR(x[i], SpdX[i], 1e-4) << i;
        if (level == 1) {
            EXPECT_EQ(out, "");
        } else {
            EXPECT_EQ(out.rfind("(1)  err=", 0), 0u) << out;
            EXPECT_NE(out.find("\n(2)  err="), std::string::npos) << out;
        }
    }
}

TEST(ConjGrad, AStartThatSolvesTheSystemIsASolution)
{
    // Zero right-hand side with a zero start, and a start that is the exact solution:
    // both are returned unchanged with the residual reached, not as "orthogonal vectors".
    SparseRowMat s = Sparse(SpdA, 5);
    RealVec zero(1, 5), x(1, 5);
    double tol = 1e-8;
    conjgrad(s.sa, s.ija, x, zero, 5, &tol);
    EXPECT_EQ(tol, 0.0);
    for (int i = 1; i <= 5; i++) EXPECT_EQ(x[i], 0.0);

    RealMat diag = MatFrom(2, 2, {2.0, 0.0, 0.0, 4.0});
    SparseRowMat d = Sparse(diag, 2);
    RealVec xs = VecFrom({0.5, -0.25}), b = VecFrom({1.0, -1.0});
    tol = 0.0;
    conjgrad(d.sa, d.ija, xs, b, 2, &tol);
    EXPECT_EQ(tol, 0.0);
    EXPECT_EQ(xs[1], 0.5);
    EXPECT_EQ(xs[2], -0.25);
}

TEST(ConjGrad, ASmallResidualStillGetsItsIteration)
{
    // A = 2 I, b = (1e-5, 3e-5): the start residual |b|^2 = 1e-9 is already below the
    // engine's tolerance 1e-8, yet the solution is b / 2, not the zero start.
    RealMat a = MatFrom(2, 2, {2.0, 0.0, 0.0, 2.0});
    SparseRowMat s = Sparse(a, 2);
    RealVec x(1, 2), b = VecFrom({1e-5, 3e-5});
    double tol = 1e-8;
    conjgrad(s.sa, s.ija, x, b, 2, &tol);
    EXPECT_DOUBLE_EQ(x[1], 5e-6);
    EXPECT_DOUBLE_EQ(x[2], 1.5e-5);
    EXPECT_LT(tol, 1e-30);
}

TEST(ConjGrad, ResidualsBeyondTheLargestDoubleEndTheRun)
{
    // A = 1e300 I with the start (1, 1): r = b - A x is -1e300, its square 2e600.
    auto run = [] {
        RealMat a = MatFrom(2, 2, {1e300, 0.0, 0.0, 1e300});
        SparseRowMat s = Sparse(a, 2);
        RealVec x = VecFrom({1.0, 1.0}), b = VecFrom({1.0, 1.0});
        double tol = 1e-8;
        conjgrad(s.sa, s.ija, x, b, 2, &tol);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(1),
                "conjgrad> Squared residual is out of range \\(inf\\)\\.");
}

TEST(ConjGrad, BreakdownTestFollowsTheScaleOfTheSystem)
{
    // The same system in units 1e-20 smaller: r.Ap is about 1e-60, far below eps, yet
    // nothing is orthogonal.
    RealMat small = SpdA;
    for (int i = 1; i <= 5; i++)
        for (int j = 1; j <= 5; j++) small[i][j] *= 1e-20;
    SparseRowMat s = Sparse(small, 5);
    RealVec b = Times(small, SpdX, 5), x(1, 5);
    double tol = 1e-50;
    conjgrad(s.sa, s.ija, x, b, 5, &tol);
    for (int i = 1; i <= 5; i++) EXPECT_NEAR(x[i], SpdX[i], 1e-6) << i;

    // An indefinite matrix: r = (1, 1), A r = (1, -1), r . A r = 0.
    auto indefinite = [] {
        RealMat ind = MatFrom(2, 2, {1.0, 0.0, 0.0, -1.0});
        SparseRowMat t = Sparse(ind, 2);
        RealVec y(1, 2), rhs = VecFrom({1.0, 1.0});
        double tl = 1e-8;
        conjgrad(t.sa, t.ija, y, rhs, 2, &tl);
    };
    EXPECT_EXIT(indefinite(), testing::ExitedWithCode(1), "conjgrad> orthogonal vectors r,z\\.");
}
