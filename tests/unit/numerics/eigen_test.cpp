// Jacobi and tridiagonal-QL eigenvalues and eigenvectors against hand cases, numpy
// (tests/fixtures/numerics_reference.py) and matrices built from chosen eigenvalues.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "num_test_util.h"
#include "numerics/eigen.h"

namespace {
const RealMat EigA = MatFrom(4, 4, {4.0, 1.0, -2.0, 2.0,  //
                                    1.0, 2.0, 0.0, 1.0,   //
                                    -2.0, 0.0, 3.0, -2.0, //
                                    2.0, 1.0, -2.0, -1.0});

// |A v_k - d_k v_k| and |V^T V - I|, largest over all k.
double EigenResidual(const RealMat& a, const RealVec& d, const RealMat& v, int n)
{
    double r = 0.0;
    for (int k = 1; k <= n; k++)
        for (int i = 1; i <= n; i++) {
            double s = 0.0;
            for (int j = 1; j <= n; j++) s += a[i][j] * v[j][k];
            r = std::fmax(r, std::fabs(s - d[k] * v[i][k]));
        }
    for (int p = 1; p <= n; p++)
        for (int q = 1; q <= n; q++) {
            double s = 0.0;
            for (int i = 1; i <= n; i++) s += v[i][p] * v[i][q];
            r = std::fmax(r, std::fabs(s - (p == q ? 1.0 : 0.0)));
        }
    return r;
}

// Q diag(lambda) Q^T with Q the Householder reflection I - 2 u u^T / u^T u.
RealMat FromEigenvalues(const double* lambda, const double* u, int n)
{
    double uu = 0.0;
    for (int i = 0; i < n; i++) uu += u[i] * u[i];
    RealMat q(1, n, 1, n), a(1, n, 1, n);
    for (int i = 1; i <= n; i++)
        for (int j = 1; j <= n; j++) q[i][j] = (i == j ? 1.0 : 0.0) - 2.0 * u[i - 1] * u[j - 1] / uu;
    for (int i = 1; i <= n; i++)
        for (int j = 1; j <= n; j++)
            for (int k = 1; k <= n; k++) a[i][j] += q[i][k] * lambda[k - 1] * q[j][k];
    return a;
}
} // namespace

TEST(Jacobi, DiagonalAndTwoByTwo)
{
    RealMat a = MatFrom(3, 3, {3.0, 0.0, 0.0, 0.0, -1.0, 0.0, 0.0, 0.0, 2.0});
    RealVec d(1, 3);
    RealMat v(1, 3, 1, 3);
    int nrot = -1;
    jacobi(a, 3, d, v, &nrot);
    EXPECT_EQ(nrot, 0);
    EXPECT_EQ(d[1], 3.0);
    EXPECT_EQ(d[2], -1.0);
    EXPECT_EQ(d[3], 2.0);
    EXPECT_EQ(MaxDiff(v, MatFrom(3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1}), 3, 3), 0.0);

    RealMat b = MatFrom(2, 2, {2.0, 1.0, 1.0, 2.0});
    RealVec e(1, 2);
    RealMat w(1, 2, 1, 2);
    jacobi(b, 2, e, w, &nrot);
    EXPECT_EQ(nrot, 1);
    EXPECT_NEAR(e[1], 1.0, 1e-15);
    EXPECT_NEAR(e[2], 3.0, 1e-15);
    eigsrt(e, w, 2);
    EXPECT_NEAR(e[1], 3.0, 1e-15);
    EXPECT_NEAR(e[2], 1.0, 1e-15);
    const double r = 1.0 / std::sqrt(2.0);
    EXPECT_NEAR(std::fabs(w[1][1]), r, 1e-15);  // (1, 1)/sqrt 2 belongs to 3
    EXPECT_NEAR(w[1][1], w[2][1], 1e-15);
    EXPECT_NEAR(w[1][2], -w[2][2], 1e-15);
}

TEST(Jacobi, AgainstNumpyAndLeavesTheLowerTriangle)
{
    const double values[] = {6.844621107234965, 2.2685314064312423, 1.0843644637732166,
                             -2.1975169774394243};
    const RealMat vectors = MatFrom(
        4, 4, {0.71804595945067962, 0.20171109662094225, 0.64226000676603279, 0.17670517062447652,
               0.2211529881551807, 0.78944991248743979, -0.54418784819468657, 0.17810046990630077,
               -0.5573513771375096, 0.57963416931678768, 0.52022185093861495, -0.28766803431970117,
               0.35335647489399291, 0.010280998686330478, -0.14398227457619128,
               -0.92428491674611324});
    RealMat a = EigA;
    RealVec d(1, 4);
    RealMat v(1, 4, 1, 4);
    int nrot = 0;
    jacobi(a, 4, d, v, &nrot);
    EXPECT_GT(nrot, 0);
    EXPECT_LT(EigenResidual(EigA, d, v, 4), 1e-13);
    for (int i = 1; i <= 4; i++)
        for (int j = 1; j <= 4; j++) {
            if (j > i)
                EXPECT_EQ(a[i][j], 0.0) << i << j;
            else
                EXPECT_EQ(a[i][j], EigA[i][j]) << i << j;
        }
    eigsrt(d, v, 4);
    for (int k = 1; k <= 4; k++) {
        EXPECT_NEAR(d[k], values[k - 1], 1e-13) << k;
        double sign = v[1][k] < 0 ? -1.0 : 1.0;
        for (int i = 1; i <= 4; i++) EXPECT_NEAR(sign * v[i][k], vectors[i][k], 1e-13) << i << k;
    }
}

TEST(Jacobi, MatricesBuiltFromChosenEigenvalues)
{
    // Distinct values, a double one, and values of very different size.
    const double u[] = {1.0, -2.0, 0.5, 3.0, 1.5};
    const double cases[][5] = {{5.0, -3.0, 1.0, 0.25, 2.0},
                               {2.0, 2.0, -1.0, 4.0, 0.5},
                               {1e6, 1.0, 1e-3, -7.0, 30.0}};
    for (const auto& lambda : cases) {
        RealMat a = FromEigenvalues(lambda, u, 5), work = a;
        RealVec d(1, 5);
        RealMat v(1, 5, 1, 5);
        int nrot = 0;
        jacobi(work, 5, d, v, &nrot);
        double scale = 0.0;
        for (double l : lambda) scale = std::fmax(scale, std::fabs(l));
        EXPECT_LT(EigenResidual(a, d, v, 5), 1e-13 * scale);
        eigsrt(d, v, 5);
        double sorted[5];
        std::copy(lambda, lambda + 5, sorted);
        std::sort(sorted, sorted + 5, [](double x, double y) { return x > y; });
        for (int k = 1; k <= 5; k++) EXPECT_NEAR(d[k], sorted[k - 1], 1e-13 * scale) << k;
    }
}

TEST(Eigsrt, EqualValuesTakeTheLaterOneFirst)
{
    RealVec d = VecFrom({1.0, 2.0, 2.0});
    RealMat v = MatFrom(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    eigsrt(d, v, 3);
    EXPECT_EQ(d[1], 2.0);
    EXPECT_EQ(d[2], 2.0);
    EXPECT_EQ(d[3], 1.0);
    // Columns 1 and 3 exchanged, then nothing more moved.
    EXPECT_EQ(MaxDiff(v, MatFrom(3, 3, {3, 2, 1, 6, 5, 4, 9, 8, 7}), 3, 3), 0.0);
}

namespace {
// tred2 and tqli on a copy of a: eigenvalues into d, eigenvectors into v.
void TridiagQl(const RealMat& a, int n, RealVec& d, RealMat& v)
{
    v = a;
    RealVec e(1, n);
    tred2(v, n, d, e);
    tqli(d, e, n, v);
}
} // namespace

TEST(Tqli, MatricesBuiltFromChosenEigenvalues)
{
    const double u[] = {1.0, -2.0, 0.5, 3.0, 1.5};
    const double cases[][5] = {{5.0, -3.0, 1.0, 0.25, 2.0},
                               {2.0, 2.0, -1.0, 4.0, 0.5},
                               {1e6, 1.0, 1e-3, -7.0, 30.0},
                               {0.0, 0.0, 0.0, 0.0, 0.0}};
    for (const auto& lambda : cases) {
        const RealMat a = FromEigenvalues(lambda, u, 5);
        RealVec d(1, 5);
        RealMat v;
        TridiagQl(a, 5, d, v);
        double scale = 1e-300;
        for (double l : lambda) scale = std::fmax(scale, std::fabs(l));
        EXPECT_LT(EigenResidual(a, d, v, 5), 1e-13 * std::fmax(scale, 1.0));
        eigsrt(d, v, 5);
        double sorted[5];
        std::copy(lambda, lambda + 5, sorted);
        std::sort(sorted, sorted + 5, [](double x, double y) { return x > y; });
        for (int k = 1; k <= 5; k++) EXPECT_NEAR(d[k], sorted[k - 1], 1e-13 * scale) << k;
    }
    // One by one and the matrix from the hand case above (numpy's values).
    RealMat one = MatFrom(1, 1, {-2.5}), v1;
    RealVec d1(1, 1);
    TridiagQl(one, 1, d1, v1);
    EXPECT_EQ(d1[1], -2.5);
    EXPECT_EQ(v1[1][1], 1.0);
    RealVec d(1, 4);
    RealMat v;
    TridiagQl(EigA, 4, d, v);
    EXPECT_LT(EigenResidual(EigA, d, v, 4), 1e-13);
}

TEST(Tqli, IdentityButForAFewDirectionsOf300)
{
    // A = I - sum c_k u_k u_k^T with three orthonormal u_k: 297 eigenvalues 1 and
    // 1 - c_k. The shape of the whitened normal matrices of the image scan, on which
    // the SVD's QR sweeps can run out of iterations.
    const int n = 300;
    const double c[3] = {0.999999, 0.9995, 0.3};
    std::vector<RealVec> u;
    for (int k = 0; k < 3; k++) {
        RealVec x(1, n);
        for (int i = 1; i <= n; i++) x[i] = std::sin(0.37 * (k + 1) * i + k) + (k == 0 ? 0.5 : 0.0);
        for (const RealVec& p : u) {
            double dot = 0.0;
            for (int i = 1; i <= n; i++) dot += x[i] * p[i];
            for (int i = 1; i <= n; i++) x[i] -= dot * p[i];
        }
        double norm = 0.0;
        for (int i = 1; i <= n; i++) norm += x[i] * x[i];
        for (int i = 1; i <= n; i++) x[i] /= std::sqrt(norm);
        u.push_back(x);
    }
    RealMat a(1, n, 1, n);
    for (int i = 1; i <= n; i++)
        for (int j = 1; j <= n; j++) {
            double s = i == j ? 1.0 : 0.0;
            for (int k = 0; k < 3; k++) s -= c[k] * u[static_cast<std::size_t>(k)][i] * u[static_cast<std::size_t>(k)][j];
            a[i][j] = s;
        }
    RealVec d(1, n);
    RealMat v;
    TridiagQl(a, n, d, v);
    EXPECT_LT(EigenResidual(a, d, v, n), 1e-12);
    eigsrt(d, v, n);
    for (int k = 1; k <= n - 3; k++) EXPECT_NEAR(d[k], 1.0, 1e-13) << k;
    EXPECT_NEAR(d[n - 2], 0.7, 1e-13);
    EXPECT_NEAR(d[n - 1], 0.0005, 1e-13);
    EXPECT_NEAR(d[n], 0.000001, 1e-13);
}
