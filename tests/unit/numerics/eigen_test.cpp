// Jacobi and tridiagonal-QL eigenvalues and eigenvectors against hand cases, numpy
// (tests/fixtures/numerics_reference.py) and matrices built from chosen eigenvalues.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "num_test_util.h"
#include "numerics/eigen.h"

namespace {
// Shared by the Jacobi comparison with numpy and by the last tqli check. Its trace is 4 + 2 + 3 -
// 1 = 8, and the four numpy eigenvalues below also add up to 8.0.
const RealMat EigA = MatFrom(4, 4, {4.0, 1.0, -2.0, 2.0,  //
                                    1.0, 2.0, 0.0, 1.0,   //
                                    -2.0, 0.0, 3.0, -2.0, //
                                    2.0, 1.0, -2.0, -1.0});

// |A v_k - d_k v_k| and |V^T V - I|, largest over all k.
double EigenResidual(const RealMat& a, const RealVec& d, const RealMat& v, int n)
{
    // One running maximum holds both the eigen-equation error and the orthonormality error, so a
    // single bound covers both. Column k of v is taken as the eigenvector that belongs to d[k].
    double r = 0.0;
    for (int k = 1; k <= n; k++)
        for (int i = 1; i <= n; i++) {
            // s becomes component i of A v_k.
            double s = 0.0;
            for (int j = 1; j <= n; j++) s += a[i][j] * v[j][k];
            r = std::fmax(r, std::fabs(s - d[k] * v[i][k]));
        }
    // The Gram matrix of the columns must be the identity: unit length on the diagonal and
    // orthogonality off it.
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
    // Dividing by u^T u means u need not be a unit vector. The reflection is symmetric and
    // orthogonal, so Q^T = Q and the columns of Q are the eigenvectors of the result. For example,
    // u = (1, 0, ...) gives Q = diag(-1, 1, ...).
    double uu = 0.0;
    for (int i = 0; i < n; i++) uu += u[i] * u[i];
    RealMat q(1, n, 1, n), a(1, n, 1, n);
    for (int i = 1; i <= n; i++)
        for (int j = 1; j <= n; j++) q[i][j] = (i == j ? 1.0 : 0.0) - 2.0 * u[i - 1] * u[j - 1] / uu;
    // Each element is sum_k q[i][k] lambda_k q[j][k], which makes a symmetric with exactly the
    // given eigenvalues.
    for (int i = 1; i <= n; i++)
        for (int j = 1; j <= n; j++)
            for (int k = 1; k <= n; k++) a[i][j] += q[i][k] * lambda[k - 1] * q[j][k];
    return a;
}
} // namespace

// With zero off-diagonals no rotation is needed. The eigenvalues then come back in diagonal order,
// unsorted, and v is the identity.
TEST(Jacobi, DiagonalAndTwoByTwo)
{
    RealMat a = MatFrom(3, 3, {3.0, 0.0, 0.0, 0.0, -1.0, 0.0, 0.0, 0.0, 2.0});
    RealVec d(1, 3);
    RealMat v(1, 3, 1, 3);
    // Starting at -1 makes sure that jacobi actually wrote the count.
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
    // The single off-diagonal element is removed by one rotation. This leaves 1 and 3, in that
    // order, before sorting.
    jacobi(b, 2, e, w, &nrot);
    EXPECT_EQ(nrot, 1);
    EXPECT_NEAR(e[1], 1.0, 1e-15);
    EXPECT_NEAR(e[2], 3.0, 1e-15);
    // eigsrt sorts the values in descending order and moves each column of w along with its value.
    eigsrt(e, w, 2);
    EXPECT_NEAR(e[1], 3.0, 1e-15);
    EXPECT_NEAR(e[2], 1.0, 1e-15);
    const double r = 1.0 / std::sqrt(2.0);
    // An eigenvector's sign is arbitrary, so only its size and the signs of its components
    // relative to each other are checked. Equal components give (1, 1) for 3, and opposite
    // components give (1, -1) for 1.
    EXPECT_NEAR(std::fabs(w[1][1]), r, 1e-15);  // (1, 1)/sqrt 2 belongs to 3
    EXPECT_NEAR(w[1][1], w[2][1], 1e-15);
    EXPECT_NEAR(w[1][2], -w[2][2], 1e-15);
}

TEST(Jacobi, AgainstNumpyAndLeavesTheLowerTriangle)
{
    // These are in descending order. Each numpy column has a positive first component, which is
    // what the sign choice below relies on.
    const double values[] = {6.844621107234965, 2.2685314064312423, 1.0843644637732166,
                             -2.1975169774394243};
    const RealMat vectors = MatFrom(
        4, 4, {0.71804595945067962, 0.20171109662094225, 0.64226000676603279, 0.17670517062447652,
               0.2211529881551807, 0.78944991248743979, -0.54418784819468657, 0.17810046990630077,
               -0.5573513771375096, 0.57963416931678768, 0.52022185093861495, -0.28766803431970117,
               0.35335647489399291, 0.010280998686330478, -0.14398227457619128,
               -0.92428491674611324});
    // jacobi writes into its matrix argument, so it works on a copy. EigA stays intact for the
    // residual and for comparing the triangle.
    RealMat a = EigA;
    RealVec d(1, 4);
    RealMat v(1, 4, 1, 4);
    int nrot = 0;
    jacobi(a, 4, d, v, &nrot);
    // EigA has nonzero off-diagonal elements, so at least one rotation must happen.
    EXPECT_GT(nrot, 0);
    EXPECT_LT(EigenResidual(EigA, d, v, 4), 1e-13);
    for (int i = 1; i <= 4; i++)
        for (int j = 1; j <= 4; j++) {
            // The strict upper triangle must come out zero, and the diagonal and lower triangle
            // must still hold the input.
            if (j > i)
                EXPECT_EQ(a[i][j], 0.0) << i << j;
            else
                EXPECT_EQ(a[i][j], EigA[i][j]) << i << j;
        }
    eigsrt(d, v, 4);
    for (int k = 1; k <= 4; k++) {
        EXPECT_NEAR(d[k], values[k - 1], 1e-13) << k;
        // Flip each column so that its first component is non-negative, matching the numpy
        // columns.
        double sign = v[1][k] < 0 ? -1.0 : 1.0;
        for (int i = 1; i <= 4; i++) EXPECT_NEAR(sign * v[i][k], vectors[i][k], 1e-13) << i << k;
    }
}

TEST(Jacobi, MatricesBuiltFromChosenEigenvalues)
{
    // Distinct values, a double one, and values of very different size.
    const double u[] = {1.0, -2.0, 0.5, 3.0, 1.5};
    // The tolerance scales with the largest |lambda|, so the third case allows 1e-13 * 1e6 = 1e-7.
    // The double value 2 in the second case has no unique eigenvectors, but the residual and the
    // sorted values are still defined.
    const double cases[][5] = {{5.0, -3.0, 1.0, 0.25, 2.0},
                               {2.0, 2.0, -1.0, 4.0, 0.5},
                               {1e6, 1.0, 1e-3, -7.0, 30.0}};
    for (const auto& lambda : cases) {
        // work is destroyed by jacobi, while a stays as the matrix the residual is measured
        // against.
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
        // The descending order matches what eigsrt produces.
        std::sort(sorted, sorted + 5, [](double x, double y) { return x > y; });
        for (int k = 1; k <= 5; k++) EXPECT_NEAR(d[k], sorted[k - 1], 1e-13 * scale) << k;
    }
}

TEST(Eigsrt, EqualValuesTakeTheLaterOneFirst)
{
    // If eigsrt had chosen the earlier of the two equal 2s, columns 1 and 2 would have been
    // exchanged instead, and the first row would read 2, 1, 3.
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
    // tred2 turns v into the tridiagonal form, with its diagonal in d and its off-diagonal in e.
    // tqli continues from those same d, e and v and leaves eigenvalues in d and eigenvectors in
    // the columns of v, so the two calls must run in this order on shared arrays.
    v = a;
    RealVec e(1, n);
    tred2(v, n, d, e);
    tqli(d, e, n, v);
}
} // namespace

TEST(Tqli, MatricesBuiltFromChosenEigenvalues)
{
    const double u[] = {1.0, -2.0, 0.5, 3.0, 1.5};
    // The all-zero case is added here, beyond the Jacobi cases.
    const double cases[][5] = {{5.0, -3.0, 1.0, 0.25, 2.0},
                               {2.0, 2.0, -1.0, 4.0, 0.5},
                               {1e6, 1.0, 1e-3, -7.0, 30.0},
                               {0.0, 0.0, 0.0, 0.0, 0.0}};
    for (const auto& lambda : cases) {
        const RealMat a = FromEigenvalues(lambda, u, 5);
        RealVec d(1, 5);
        RealMat v;
        TridiagQl(a, 5, d, v);
        // The floor of 1e-300 keeps scale positive for the zero spectrum. There the value check
        // allows only 1e-13 * 1e-300, so the eigenvalues must be essentially exact zeros, while
        // the residual bound is held at an absolute 1e-13 by the fmax with 1.0.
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
    // A one-by-one matrix is already diagonal, so the value must come through unchanged with the
    // eigenvector 1.
    TridiagQl(one, 1, d1, v1);
    EXPECT_EQ(d1[1], -2.5);
    EXPECT_EQ(v1[1][1], 1.0);
    RealVec d(1, 4);
    RealMat v;
    // TridiagQl works on its own copy, so EigA is still the original when the residual is
    // measured.
    TridiagQl(EigA, 4, d, v);
    EXPECT_LT(EigenResidual(EigA, d, v, 4), 1e-13);
}

TEST(Tqli, IdentityButForAFewDirectionsOf300)
{
    // A = I - sum c_k u_k u_k^T with three orthonormal u_k: 297 eigenvalues 1 and
    // 1 - c_k. The shape of the whitened normal matrices of the image scan, on which
    // the SVD's QR sweeps can run out of iterations.
    const int n = 300;
    // The expected eigenvalues are 1 - c_k, that is 0.7, 0.0005 and 0.000001, below 297
    // eigenvalues of exactly 1.
    const double c[3] = {0.999999, 0.9995, 0.3};
    std::vector<RealVec> u;
    for (int k = 0; k < 3; k++) {
        RealVec x(1, n);
        // The 0.5 offset applies only to the first vector. The later vectors are made orthogonal
        // to the earlier ones before they are normalised.
        for (int i = 1; i <= n; i++) x[i] = std::sin(0.37 * (k + 1) * i + k) + (k == 0 ? 0.5 : 0.0);
        // Gram–Schmidt: subtract the projection onto each vector already accepted.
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
            // a_ij = delta_ij - sum_k c_k u_ki u_kj.
            for (int k = 0; k < 3; k++) s -= c[k] * u[static_cast<std::size_t>(k)][i] * u[static_cast<std::size_t>(k)][j];
            a[i][j] = s;
        }
    RealVec d(1, n);
    RealMat v;
    TridiagQl(a, n, d, v);
    // The bound is looser than in the five-by-five cases because each residual component sums over
    // 300 terms.
    EXPECT_LT(EigenResidual(a, d, v, n), 1e-12);
    eigsrt(d, v, n);
    // After the descending sort, the three small values sit in the last three places: 0.7 at n-2,
    // 0.0005 at n-1 and 1e-6 at n.
    for (int k = 1; k <= n - 3; k++) EXPECT_NEAR(d[k], 1.0, 1e-13) << k;
    EXPECT_NEAR(d[n - 2], 0.7, 1e-13);
    EXPECT_NEAR(d[n - 1], 0.0005, 1e-13);
    EXPECT_NEAR(d[n], 0.000001, 1e-13);
}

namespace {
// Matrices on which the QL iteration with only a relative split test stalls: two
// eigenvalues at rounding level next to each other at the top of a tridiagonal form
// that a gently graded rest keeps from splitting. They are built as
// tests/fixtures/eigen_graded_reference.py builds them, in the same order of
// operations, so numpy's eigenvalues below are those of these very numbers. The
// sizes are those at which the stall shows: the same kinds at ten by ten do not.

// Q diag(lambda) Q^T with Q the product of three Householder reflections
// I - 2 u u^T / u^T u, u_i = sin(0.37 (k + 1) i + k) + 0.5 (i, k from 0).
RealMat FromSpectrum(const std::vector<double>& lambda)
{
    const int n = static_cast<int>(lambda.size());
    RealMat q(1, n, 1, n);
    // q starts as the identity. Each pass replaces every row q_i with q_i - 2 (q_i . u) u / u^T u,
    // which multiplies q on the right by the reflection for that k.
    for (int i = 1; i <= n; i++) q[i][i] = 1.0;
    std::vector<double> u(static_cast<std::size_t>(n));
    for (int k = 0; k < 3; k++) {
        double uu = 0.0;
        for (int i = 0; i < n; i++) {
            // The index i starts at 0 here, as the comment above states, while the matrix rows are
            // numbered from 1.
            u[static_cast<std::size_t>(i)] = std::sin(0.37 * (k + 1) * i + k) + 0.5;
            uu += u[static_cast<std::size_t>(i)] * u[static_cast<std::size_t>(i)];
        }
        for (int i = 1; i <= n; i++) {
            double qu = 0.0;
            for (int j = 1; j <= n; j++) qu += q[i][j] * u[static_cast<std::size_t>(j - 1)];
            const double f = 2.0 * qu / uu;
            for (int j = 1; j <= n; j++) q[i][j] -= f * u[static_cast<std::size_t>(j - 1)];
        }
    }
    RealMat a(1, n, 1, n);
    for (int i = 1; i <= n; i++)
        for (int j = 1; j <= i; j++) {
            double s = 0.0;
            for (int k = 1; k <= n; k++) s += q[i][k] * lambda[static_cast<std::size_t>(k - 1)] * q[j][k];
            a[i][j] = a[j][i] = s;
        }
    return a;
}

// Eigenvalues 1 down to 1e-16 in equal ratios.
RealMat GradedSpectrum(int n)
{
    std::vector<double> lambda;
    // lambda_k = 10^(-16 k / (n - 1)). For n = 64 the ratio is 10^(-16/63), about 0.557, which
    // matches the second reference value.
    for (int k = 0; k < n; k++) lambda.push_back(std::pow(10.0, -16.0 * k / (n - 1)));
    return FromSpectrum(lambda);
}

// Half the eigenvalues 1 down to 1e-15 in equal ratios, half 0: rounding level once
// the matrix is stored.
RealMat HalfAtRoundingLevel(int n)
{
    // For n = 72, h = 36 and the ratio is 10^(-15/35), about 0.3728. The resize then pads the
    // remaining 36 eigenvalues with 0.
    const int h = n / 2;
    std::vector<double> lambda;
    for (int k = 0; k < h; k++) lambda.push_back(std::pow(10.0, -15.0 * k / (h - 1)));
    lambda.resize(static_cast<std::size_t>(n), 0.0);
    return FromSpectrum(lambda);
}

// Diagonal 1e-8 up to 1e8 in equal ratios, every off-diagonal element 1e-10.
RealMat GradedDiagonal(int n)
{
    RealMat a(1, n, 1, n);
    for (int i = 1; i <= n; i++)
        for (int j = 1; j <= n; j++)
            a[i][j] = i == j ? std::pow(10.0, -8.0 + 16.0 * (i - 1) / (n - 1)) : 1e-10;
    return a;
}

// numpy.linalg.eigh, descending (tests/fixtures/eigen_graded_reference.py).
const double GradedValues[64] = {0.99999999999999933, 0.55722647955071758, 0.31050134951248615,
    0.17301957388458966, 0.096411088049074847, 0.053722811183240335,
    0.029935772947204918, 0.016681005372000665, 0.0092950978988064949,
    0.0051794746792311963, 0.0028861404414300658, 0.0016082338776670286,
    0.00089615050194664469, 0.00049935878934729064, 0.00027825594022071496,
    0.00015505157798329877, 8.6398844948410835e-05, 4.8143724207826578e-05,
    2.6826957952768038e-05, 1.49486913370955e-05, 8.3298066476750771e-06,
    4.6415888336070137e-06, 2.586416205286875e-06, 1.4412195967216611e-06,
    8.030857221322415e-07, 4.4750062974650253e-07, 2.4935920050269469e-07,
    1.3894954943058503e-07, 7.7426368278877981e-08, 4.3144022587682377e-08,
    2.4040991843413549e-08, 1.3396277235853927e-08, 7.4647604003820506e-09,
    4.1595621536854552e-09, 2.3178181617356936e-09, 1.2915496762476438e-09,
    7.1968567494627626e-10, 4.0102791585007245e-10, 2.2346337490376688e-10,
    1.2451970951921624e-10, 6.9385682573069896e-11, 3.8663538971341403e-11,
    2.1544350833230128e-11, 1.2005076871322962e-11, 6.6895378064953579e-12,
    3.7275905830348776e-12, 2.0771122269596542e-12, 1.157425263036642e-12,
    6.4494770902358232e-13, 3.5938129445250567e-13, 2.0025531979054355e-13,
    1.115886374087917e-13, 6.218316919788265e-14, 3.4657966177208642e-14,
    1.9313240039795735e-14, 1.0757406149253234e-14, 5.9940175228017594e-15,
    3.0028473633599246e-15, 1.9671224260789009e-15, 1.1693762945333343e-15,
    4.956438536635439e-16, 4.6113748391063475e-16, 2.3246443947865033e-16,
    9.7830014328256837e-17};

// numpy.linalg.eigh, descending (tests/fixtures/eigen_graded_reference.py).
const double HalfRoundingValues[72] = {1, 0.37275937203149401, 0.13894954943731377,
    0.051794746792312142, 0.019306977288832461, 0.007196856730011557,
    0.002682695795279751, 0.00099999999999996533, 0.00037275937203148159,
    0.00013894954943729465, 5.1794746792296533e-05, 1.9306977288823904e-05,
    7.1968567300742399e-06, 2.6826957952726733e-06, 9.999999999628438e-07,
    3.7275937203370027e-07, 1.3894954942820836e-07, 5.179474679664657e-08,
    1.9306977291478332e-08, 7.1968567116433079e-09, 2.6826958005421943e-09,
    9.9999998394117211e-10, 3.7275937551098578e-10, 1.3894955022127589e-10,
    5.1794751980657337e-11, 1.9306967216294553e-11, 7.19685187688999e-12,
    2.6827120546412623e-12, 1.000006504492351e-12, 3.7276682588560698e-13,
    1.3895229154124411e-13, 5.1798181656132998e-14, 1.9300386388180144e-14,
    7.1907890354929935e-15, 2.0646074828840947e-15, 1.5157106809151358e-15,
    7.9806091289274905e-17, 3.0515380516568918e-17, 1.5364399128838366e-17,
    1.0717600629917089e-17, 7.27186340340881e-18, 5.4610742435819833e-18,
    4.5446814321820647e-18, 3.2595211862651278e-18, 2.6984148977388556e-18,
    2.1387459734041342e-18, 1.8034423935793894e-18, 1.2660207514948004e-18,
    9.9166520537751966e-19, 7.4030201383195722e-19, 7.0925902300832627e-19,
    5.6529434312955147e-19, 1.9548364719572743e-19, 1.1021011082195333e-19,
    4.0696643441387753e-20, -9.8377796875328321e-20, -1.9408992735955621e-19,
    -4.4209014057476699e-19, -5.7472676662985459e-19, -6.2435212006284729e-19,
    -1.0886655738655926e-18, -1.6642221668793818e-18, -2.4349893923932691e-18,
    -2.5564033874356309e-18, -3.1057711972981133e-18, -4.2282336376494327e-18,
    -4.9318850914514248e-18, -5.60810594971221e-18, -6.8860556754194702e-18,
    -1.4529053803631001e-17, -2.1486721142958937e-17, -2.4393702414522742e-17};

// numpy.linalg.eigh, descending (tests/fixtures/eigen_graded_reference.py).
const double GradedDiagonalValues[56] = {100000000, 51178895.502107382, 26192793.448156275,
    13405182.387914717, 6860624.2861777861, 3511191.7342151282,
    1796989.148532589, 919679.19851169176, 470681.65596091066,
    240889.6728518334, 123284.67394419167, 63095.734448016919,
    32291.699999438784, 16526.535398566961, 8458.0982817513996,
    4328.7612810830997, 2215.4122125811691, 1133.8235012177772,
    580.27834486650579, 296.98004774052674, 151.99110829515519,
    77.787370486795822, 39.81071705519556, 20.374685280273017,
    10.427538888396596, 5.3366992310789296, 2.7312637226700605,
    1.3978306064365891, 0.71539426529547112, 0.36613088335257127,
    0.18738174211669759, 0.095899905974683827, 0.049080512589070029,
    0.025118864157361316, 0.012855557185168119, 0.0065793321287338424,
    0.0033672294522321183, 0.0017233105012372006, 0.00088197233143386155,
    0.00045138215149113426, 0.00023101247684795522, 0.00011822984340277643,
    6.0508727551586635e-05, 3.0967787804536182e-05, 1.5848779489568132e-05,
    8.111033037894888e-06, 4.1513158879517433e-06, 2.1241453329857361e-06,
    1.0894262721415613e-06, 5.5416814568618476e-07, 2.6076435748878676e-07,
    1.3544845866057858e-07, 7.9390350642464628e-08, 4.5547615065806259e-08,
    9.9999999999657103e-09, 2.1145854705410019e-09};
} // namespace

TEST(Tqli, GradedSpectraAndValuesAtRoundingLevelAgainstNumpy)
{
    struct Case {
        const char* name;
        RealMat a;
        const double* values;
    };
    const Case cases[] = {{"graded spectrum", GradedSpectrum(64), GradedValues},
                          {"half at rounding level", HalfAtRoundingLevel(72), HalfRoundingValues},
                          {"graded diagonal", GradedDiagonal(56), GradedDiagonalValues}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The matrix's row count sets n, and it must match the length of the reference array: 64,
        // 72 and 56.
        const int n = static_cast<int>(c.a.rows());
        // The 2-norm of a symmetric matrix: its largest eigenvalue in modulus.
        const double norm = std::fmax(std::fabs(c.values[0]), std::fabs(c.values[n - 1]));
        RealVec d(1, n);
        RealMat v;
        TridiagQl(c.a, n, d, v);
        // |A v_k - d_k v_k| beside the norm, and V^T V = I.
        double res = 0.0, orth = 0.0;
        for (int k = 1; k <= n; k++) {
            double r2 = 0.0;
            for (int i = 1; i <= n; i++) {
                // Starting from -d_k v_ik and adding row i of A v_k gives the residual component
                // directly. Unlike EigenResidual, this takes the Euclidean length of the whole
                // residual vector.
                double s = -d[k] * v[i][k];
                for (int j = 1; j <= n; j++) s += c.a[i][j] * v[j][k];
                r2 += s * s;
            }
            res = std::fmax(res, std::sqrt(r2));
            for (int q = 1; q <= n; q++) {
                double s = 0.0;
                for (int i = 1; i <= n; i++) s += v[i][k] * v[i][q];
                orth = std::fmax(orth, std::fabs(s - (k == q ? 1.0 : 0.0)));
            }
        }
        // This is relative to the norm: about 1e-14 for the two spectra with top value 1, and 1e-6
        // for the graded diagonal whose top value is 1e8.
        EXPECT_LT(res, 1e-14 * norm);
        EXPECT_LT(orth, 1e-13);
        eigsrt(d, v, static_cast<unsigned long>(n));
        // The absolute tolerance 1e-14 * norm means eigenvalues near 1e-16, and the slightly
        // negative reference values that stand for exact zeros, are only required to agree to
        // within rounding of the largest value.
        for (int k = 1; k <= n; k++) EXPECT_NEAR(d[k], c.values[k - 1], 1e-14 * norm) << k;
    }
}
