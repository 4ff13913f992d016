// Gauss-Jordan elimination, the singular value decomposition, its back-substitution
// and the pseudo-inverse against closed forms and numpy (tests/fixtures/numerics_reference.py).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "core/settings.h"
#include "num_test_util.h"
#include "numerics/svd.h"

namespace {
RealMat Hilbert4()
{
    RealMat h(1, 4, 1, 4);
    for (int i = 1; i <= 4; i++)
        for (int j = 1; j <= 4; j++) h[i][j] = 1.0 / (i + j - 1);
    return h;
}

// The exact inverse of the 4 x 4 Hilbert matrix (integer entries; e.g. Higham,
// Accuracy and Stability of Numerical Algorithms, 2nd ed., section 28.1).
const RealMat HilbertInv4 = MatFrom(4, 4, {16, -120, 240, -140,      //
                                           -120, 1200, -2700, 1680,  //
                                           240, -2700, 6480, -4200,  //
                                           -140, 1680, -4200, 2800});

const RealMat SvdA = MatFrom(4, 3, {2.0, -1.0, 0.5,   //
                                    1.0, 3.0, -2.0,   //
                                    0.0, 1.0, 4.0,    //
                                    -1.5, 2.0, 1.0});
const RealMat SvdWide = MatFrom(2, 4, {1.0, 2.0, 3.0, 4.0,  //
                                       2.0, -1.0, 0.0, 5.0});
// Third column = first + second: rank 2.
const RealMat RankTwo = MatFrom(4, 3, {1.0, 2.0, 3.0,  //
                                       4.0, 5.0, 9.0,  //
                                       7.0, 8.0, 15.0, //
                                       1.0, 0.0, 1.0});

// U diag(w) V^T, and the largest deviation of U^T U and V^T V from the identity.
RealMat Reconstruct(const RealMat& u, const RealVec& w, const RealMat& v, int m, int n)
{
    RealMat r(1, m, 1, n);
    for (int i = 1; i <= m; i++)
        for (int j = 1; j <= n; j++) {
            double s = 0.0;
            for (int k = 1; k <= n; k++) s += u[i][k] * w[k] * v[j][k];
            r[i][j] = s;
        }
    return r;
}

double OrthoDefect(const RealMat& q, int rows, int cols, const RealVec& w)
{
    double d = 0.0, wmax = *std::max_element(w.data(), w.data() + cols);
    for (int a = 1; a <= cols; a++)
        for (int b = 1; b <= cols; b++) {
            // Columns of zero (or rounding-level) values are free.
            if (w[a] <= 1e-12 * wmax || w[b] <= 1e-12 * wmax) continue;
            double s = 0.0;
            for (int i = 1; i <= rows; i++) s += q[i][a] * q[i][b];
            d = std::max(d, std::fabs(s - (a == b ? 1.0 : 0.0)));
        }
    return d;
}

std::vector<double> SortedDesc(const RealVec& w, int n)
{
    std::vector<double> s(w.data(), w.data() + n);
    std::sort(s.begin(), s.end(), std::greater<>());
    return s;
}

struct SvdSettings : testing::Test {
    int savedIter = Cfg.SVDMaxIter;
    void TearDown() override { Cfg.SVDMaxIter = savedIter; }
};
} // namespace

TEST(Gaussj, InvertsHilbertAndSolvesSeveralRightHandSides)
{
    RealMat a = Hilbert4();
    RealMat b = MatFrom(4, 2, {1, 0, 2, 1, 3, 0, 4, 1});
    gaussj(a, 4, b, 2);
    for (int i = 1; i <= 4; i++)
        for (int j = 1; j <= 4; j++) EXPECT_NEAR(a[i][j], HilbertInv4[i][j], 1e-9 * 6480) << i << j;
    // The solutions are inv(H) b.
    RealMat rhs = MatFrom(4, 2, {1, 0, 2, 1, 3, 0, 4, 1});
    for (int i = 1; i <= 4; i++)
        for (int c = 1; c <= 2; c++) {
            double s = 0.0;
            for (int k = 1; k <= 4; k++) s += HilbertInv4[i][k] * rhs[k][c];
            EXPECT_NEAR(b[i][c], s, 1e-7) << i << c;
        }

    RealMat only = Hilbert4(), none;
    gaussj(only, 4, none, 0);
    EXPECT_LT(MaxDiff(only, HilbertInv4, 4, 4), 1e-9 * 6480);
}

TEST(Gaussj, SingularPivotsEndTheRun)
{
    // An exactly zero column, and a pivot whose reciprocal would overflow.
    for (double tiny : {0.0, 1e-320}) {
        auto run = [tiny] {
            RealMat a = MatFrom(3, 3, {1, tiny, 2, 3, 0, 4, 5, 0, 6});
            RealMat b;
            gaussj(a, 3, b, 0);
        };
        EXPECT_EXIT(run(), testing::ExitedWithCode(1), "gaussj: Singular Matrix");
    }
}

TEST(Svd, ReconstructsTallWideAndScaledMatrices)
{
    struct Case {
        const char* name;
        const RealMat* a;
        int m, n;
        double scale;
        std::vector<double> sv;  // numpy, descending
    };
    const std::vector<Case> cases = {
        {"4x3", &SvdA, 4, 3, 1.0, {4.6568885328035163, 3.9349747980618406, 2.5158224364333224}},
        {"2x4 (fewer rows)", &SvdWide, 2, 4, 1.0, {7.0710678118654746, 3.16227766016838, 0, 0}},
        // Elements of about 1e-170 and 1e170: without the exact power-of-two scaling the
        // QR sweeps divide by an underflowed product or overflow.
        {"4x3 times 1e-170", &SvdA, 4, 3, 1e-170,
         {4.6568885328035163, 3.9349747980618406, 2.5158224364333224}},
        {"4x3 times 1e170", &SvdA, 4, 3, 1e170,
         {4.6568885328035163, 3.9349747980618406, 2.5158224364333224}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RealMat a(1, c.m, 1, c.n), orig(1, c.m, 1, c.n);
        for (int i = 1; i <= c.m; i++)
            for (int j = 1; j <= c.n; j++) a[i][j] = orig[i][j] = (*c.a)[i][j] * c.scale;
        RealVec w(1, c.n);
        RealMat v(1, c.n, 1, c.n);
        svdcmp(a, c.m, c.n, w, v, "test");
        RealMat r = Reconstruct(a, w, v, c.m, c.n);
        EXPECT_LT(MaxDiff(r, orig, c.m, c.n), 1e-12 * 5 * c.scale);
        std::vector<double> s = SortedDesc(w, c.n);
        for (int k = 0; k < c.n; k++) {
            EXPECT_GE(s[k], 0.0);
            EXPECT_NEAR(s[k], c.sv[k] * c.scale, 1e-13 * 5 * c.scale) << k;
        }
        EXPECT_LT(OrthoDefect(v, c.n, c.n, w), 1e-13);
        EXPECT_LT(OrthoDefect(a, c.m, c.n, w), 1e-13);
    }
}

// A refinement's normal matrix whose third group barely acts (elements from 1e3 down
// to 4e-287): the QR sweeps meet rotations of subnormal length, whose reciprocal
// overflowed. The decomposition must stay finite and reproduce the matrix; numpy's
// largest singular value (the others are at rounding level of it).
TEST(Svd, MatrixWithElementsDownToTheSubnormalRange)
{
    const double h[9] = {0x1.33d8ad9a45be2p+0,  0x1.433693048acadp+5,  0x1.df7315ca9e076p-482,
                         0x1.433693048acadp+5,  0x1.5358d6c25b5e4p+10, 0x1.f761db768f72fp-477,
                         0x1.df7315ca9e076p-482, 0x1.f761db768f72fp-477, 0x1.8199e0299ac6bp-952};
    RealMat a(1, 3, 1, 3), orig(1, 3, 1, 3);
    for (int i = 1; i <= 3; i++)
        for (int j = 1; j <= 3; j++) a[i][j] = orig[i][j] = h[3 * (i - 1) + (j - 1)];
    RealVec w(1, 3);
    RealMat v(1, 3, 1, 3);
    svdcmp(a, 3, 3, w, v, "test");
    for (int k = 1; k <= 3; k++) EXPECT_TRUE(std::isfinite(w[k]) && w[k] >= 0.0) << k;
    EXPECT_NEAR(SortedDesc(w, 3)[0], 1358.5906328576957, 1e-12 * 1358.6);
    EXPECT_LT(MaxDiff(Reconstruct(a, w, v, 3, 3), orig, 3, 3), 1e-12 * 1358.6);
    EXPECT_LT(OrthoDefect(v, 3, 3, w), 1e-13);
}

TEST(Svd, RankDeficientMatrixUnderTheSvdTolRule)
{
    RealMat a = RankTwo;
    RealVec w(1, 3);
    RealMat v(1, 3, 1, 3);
    svdcmp(a, 4, 3, w, v, "test");
    // The refinement's rule: values below SVDTol times the largest are dropped.
    double wmax = *std::max_element(w.data(), w.data() + 3);
    int rank = 0;
    for (int j = 1; j <= 3; j++) {
        if (w[j] < Cfg.SVDTol * wmax)
            w[j] = 0.0;
        else
            rank++;
    }
    EXPECT_EQ(rank, 2);
    RealVec b = VecFrom({1.0, 2.0, 3.0, 5.0}), x(1, 3);
    svbksb(a, w, v, 4, 3, b, x);
    const double minNorm[] = {2.7482993197278871, -2.455782312925169, 0.29251700680272297};
    for (int j = 1; j <= 3; j++) EXPECT_NEAR(x[j], minNorm[j - 1], 1e-12) << j;
}

TEST(Svd, PseudoInverse)
{
    const RealMat numpyPinv = MatFrom(
        3, 4, {-0.41269841269841301, -0.13378684807256225, 0.14512471655328796, 0.59863945578231215,
               0.39682539682539753, 0.14512471655328801, -0.10657596371882094, -0.5646258503401359,
               -0.015873015873016202, 0.01133786848072553, 0.038548752834467237,
               0.034013605442177276});
    RealMat a = RankTwo, ainv(1, 3, 1, 4);
    svdinv(a, 4, 3, ainv);
    EXPECT_LT(MaxDiff(ainv, numpyPinv, 3, 4), 1e-12);

    RealMat h = Hilbert4(), hinv(1, 4, 1, 4);
    svdinv(h, 4, 4, hinv);
    EXPECT_LT(MaxDiff(hinv, HilbertInv4, 4, 4), 1e-9 * 6480);

    // Rows that are multiples of one row: one value survives the 1e-6 cut-off, and
    // the pseudo-inverse is x^T / |x|^2 / |r|^2 built from that one value.
    RealMat p = MatFrom(3, 3, {1, 2, 2, 2, 4, 4, -3, -6, -6}), pinv(1, 3, 1, 3);
    RealMat pc = p;
    RealVec w(1, 3);
    RealMat v(1, 3, 1, 3);
    svdcmp(pc, 3, 3, w, v, "test");
    std::vector<double> s = SortedDesc(w, 3);
    EXPECT_NEAR(s[0], std::sqrt(14.0) * 3.0, 1e-12);
    EXPECT_LT(s[1], 1e-14);
    svdinv(p, 3, 3, pinv);
    const double u[] = {1, 2, -3}, r[] = {1, 2, 2};  // p = u r^T, pinv = r u^T / (|u|^2 |r|^2)
    for (int i = 1; i <= 3; i++)
        for (int j = 1; j <= 3; j++) EXPECT_NEAR(pinv[i][j], r[i - 1] * u[j - 1] / (14.0 * 9.0), 1e-14);

    RealMat zero(1, 2, 1, 3), zinv(1, 3, 1, 2);
    zinv[1][1] = 7.0;
    svdinv(zero, 2, 3, zinv);
    EXPECT_EQ(MaxDiff(zinv, RealMat(1, 3, 1, 2), 3, 2), 0.0);
}

TEST_F(SvdSettings, IterationLimit)
{
    // No sweep at all: the diagonal of the bidiagonal form comes back, without error.
    Cfg.SVDMaxIter = 0;
    RealMat a = SvdA;
    RealVec w(1, 3);
    RealMat v(1, 3, 1, 3);
    svdcmp(a, 4, 3, w, v, "test");
    double frob2 = 0.0;  // the bidiagonal form keeps the Frobenius norm, not the values
    for (int j = 1; j <= 3; j++) frob2 += w[j] * w[j];
    EXPECT_LT(frob2, 4.6568885328035163 * 4.6568885328035163 + 3.9349747980618406 * 3.9349747980618406 +
                         2.5158224364333224 * 2.5158224364333224);

    EXPECT_EXIT(
        {
            Cfg.SVDMaxIter = 1;
            RealMat b = SvdA;
            svdcmp(b, 4, 3, w, v, "test");
        },
        testing::ExitedWithCode(1), "SVD: no convergence in 1 iterations!");
}

TEST(Svd, PythagAndBackSubstitutionGuards)
{
    EXPECT_EQ(pythag(3.0, 4.0), 5.0);
    EXPECT_EQ(pythag(0.0, 0.0), 0.0);
    EXPECT_EQ(pythag(-2.0, 0.0), 2.0);
    EXPECT_NEAR(pythag(1e308, 1e308) / 1e308, std::sqrt(2.0), 1e-15);

    // A tiny singular value that the caller left in place would make an overflowing
    // quotient: that ends the run instead of raising the trap.
    auto run = [] {
        RealMat u = MatFrom(1, 1, {1.0}), v = MatFrom(1, 1, {1.0});
        RealVec w = VecFrom({1e-320}), b = VecFrom({1.0}), x(1, 1);
        svbksb(u, w, v, 1, 1, b, x);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(1), "svbksb> Solution out of range \\(w\\[1\\]=");
}
