// The sparse and tridiagonal solvers of the damped step against a dense solve of the
// same damped normal equations (tests/fixtures/lsq_solvers_ref.py), and the image block
// solver against the plain algebra of its projected system, reached through mrqmin
// with a problem kind of the test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "numerics/solvers.h"
#include "numerics/svd.h"
#include "refine/lsqengine.h"
#include "refine/lsqsolvers.h"
#include "refine/lsqstate.h"
#include "tests/unit/inputfile.h"

namespace {
const double Beta[5] = {1.0, 2.0, 3.0, 4.0, 5.0};
const double TriDiag[5] = {4.0, 5.0, 6.0, 5.0, 4.0};
const double TriOff[4] = {1.0, -1.0, 2.0, 0.5};
const double LsqsolversSparse[5][5] = {{4, 1, 0, 0, 0.5}, {1, 5, -1, 0, 0}, {0, -1, 6, 2, 0}, {0, 0, 2, 5, 0.5}, {0.5, 0, 0, 0.5, 4}};

// Fills beta and, by solver, the tridiagonal or the sparse storage afresh, as an
// image problem rebuilds its normal equations at every step.
void FixedAlphaBeta(int n, RealMat&, RealVec& beta, LsqState& st)
{
    for (int k = 1; k <= n; k++) beta[k] = Beta[k - 1];
    if (st.solver == SolverTridiag) {
        st.triSub = RealVec(1, n);
        st.triDiag = RealVec(1, n);
        st.triSup = RealVec(1, n);
        for (int k = 1; k <= n; k++) st.triDiag[k] = TriDiag[k - 1];
        for (int k = 1; k < n; k++) st.triSup[k] = st.triSub[k + 1] = TriOff[k - 1];
    } else {
        RealMat a = dmatrix1(n, n);
        for (int i = 1; i <= n; i++)
            for (int j = 1; j <= n; j++) a[i][j] = LsqsolversSparse[i - 1][j - 1];
        st.sparseSize = static_cast<std::uint64_t>(n * n + 1);
        st.sparse = SparseRowMat(static_cast<long>(st.sparseSize));
        sprsin(a, n, st.sparseSize, st.sparse.sa, st.sparse.ija, 0.0);
    }
}

class LsqSolvers : public ::testing::Test {
protected:
    void SetUp() override
    {
        FreshRun();
        LsqKindOps ops;
        ops.alphaBeta = FixedAlphaBeta;
        LsqRegisterKind(LsqStandards, ops);
        st.kind = LsqStandards;
    }
    void TearDown() override
    {
        LsqFree(st);
        LsqRegisterKind(LsqStandards, LsqKindOps{});
    }
    LsqState st;
};

struct LsqsolversCase {
    int solver;
    double lambda;
    double da[5];
};
} // namespace

TEST_F(LsqSolvers, AgreeWithDenseSolve)
{
    const LsqsolversCase cases[] = {
        {SolverTridiag, 0.0, {0.13674070109713676, 0.45303719561145295, 0.4019266791544018, 0.5207385603425209, 1.184907679957185}},
        {SolverTridiag, 0.25, {0.12977981468566305, 0.3511009265716848, 0.3241606057586929, 0.45994819169074425, 0.9540051808309254}},
        {SolverSparse, 0.0, {-0.01987746766507832, 0.4856364874063989, 0.40830496936691624, 0.5179033356024506, 1.1877467665078287}},
        {SolverSparse, 0.25, {0.03147055158428963, 0.3671941967910158, 0.3264342815281381, 0.4594685426649901, 0.950906090575072}},
    };
    for (const LsqsolversCase& c : cases) {
        st.solver = c.solver;
        RealVec da = dvector(1, 5), grad = dvector(1, 5);
        for (int k = 1; k <= 5; k++) da[k] = 100.0;  // a damped step starts from 0
        RealMat alpha = dmatrix1(5, 5);
        double lambda = c.lambda;
        // Twice: the storage is rebuilt, so the damping does not add up.
        for (int rep = 0; rep < 2; rep++) mrqmin(da, 5, alpha, grad, &lambda, &st);
        for (int k = 1; k <= 5; k++) {
            EXPECT_NEAR(da[k], c.da[k - 1], 1e-10) << "solver " << c.solver << " lambda " << c.lambda << " k " << k;
            EXPECT_EQ(grad[k], -2.0 * Beta[k - 1]);
        }
        EXPECT_EQ(lambda, c.lambda);
    }
}

namespace {
// The image block system of tests/fixtures/lsq_solvers_ref.py: nd = 5 image
// parameters (a 1 x 1 background grid and the four leading ones), nt = 4 curve values.
constexpr int LsqsolversNd = 5, LsqsolversNt = 4, LsqsolversNb = LsqsolversNd + LsqsolversNt;
const double BlockD[LsqsolversNd][LsqsolversNd] = {
    {6.164281319350837, 0.36981094069195825, 0.9202901417089818, 2.0042556277982393, -0.03789894639163639},
    {0.36981094069195825, 8.410413405597534, 0.15312453095961545, 0.35227548310276235, -0.11721831990691065},
    {0.9202901417089818, 0.15312453095961545, 6.245052185955401, 1.6193651466694539, -1.3766552287191507},
    {2.0042556277982393, 0.35227548310276235, 1.6193651466694539, 12.777326954774729, -1.1024182600540064},
    {-0.03789894639163639, -0.11721831990691065, -1.3766552287191507, -1.1024182600540064, 10.151831628188535}};
const double BlockB[LsqsolversNd][LsqsolversNt] = {
    {-0.09346547231497719, -1.2583798554102565, -0.2693464479233183, -0.02425047270053599},
    {0.05665449300165378, -0.7650678827526968, -0.23887663801696532, -0.48925953902831976},
    {-0.40441861971279963, 0.5304493116930393, -0.40376733766594824, -0.0162608524727603},
    {0.44219493369158697, -0.291800216371651, -0.05585097479207982, 0.05523207162474029},
    {0.03189088712753098, -0.6125279132088467, 0.03807011518850405, 0.6794117108707688}};
const double BlockTDiag[LsqsolversNt] = {6.0, 7.0, 5.5, 6.5};
const double BlockTSup[LsqsolversNt - 1] = {1.0, -0.5, 0.8};

// The full matrix of the system, its diagonal damped by 1 + lambda.
double BlockEntry(int i, int j, double lambda)
{
    double a;
    if (i <= LsqsolversNd && j <= LsqsolversNd) a = BlockD[i - 1][j - 1];
    else if (i <= LsqsolversNd) a = BlockB[i - 1][j - LsqsolversNd - 1];
    else if (j <= LsqsolversNd) a = BlockB[j - 1][i - LsqsolversNd - 1];
    else if (i == j) a = BlockTDiag[i - LsqsolversNd - 1];
    else if (j == i + 1) a = BlockTSup[i - LsqsolversNd - 1];
    else if (i == j + 1) a = BlockTSup[j - LsqsolversNd - 1];
    else a = 0.0;
    return i == j ? a * (1.0 + lambda) : a;
}

void BlockAlphaBeta(int n, RealMat&, RealVec& beta, LsqState& st)
{
    for (int k = 1; k <= n; k++) beta[k] = k;
    st.blockSums.assign(1, LsqBlockSums{});
    st.blockSums[0].dense = dmatrix1(LsqsolversNd, LsqsolversNb);
    for (int i = 1; i <= LsqsolversNd; i++)
        for (int j = 1; j <= LsqsolversNb; j++) st.blockSums[0].dense[i][j] = BlockEntry(i, j, 0.0);
    st.triSub = dvector(1, LsqsolversNt);
    st.triDiag = dvector(1, LsqsolversNt);
    st.triSup = dvector(1, LsqsolversNt);
    for (int k = 1; k <= LsqsolversNt; k++) st.triDiag[k] = BlockTDiag[k - 1];
    for (int k = 1; k < LsqsolversNt; k++) st.triSup[k] = st.triSub[k + 1] = BlockTSup[k - 1];
}
} // namespace

namespace {
// The plain algebra of the image block system with the background taken off the curve
// (its node column minus its ring means): T^-1, S0 = D - C T^-1 C^T over the five
// dense parameters, and r = beta_d - C T^-1 beta_c, by Gauss-Jordan.
struct ProjectedBlock {
    RealMat tinv = dmatrix1(LsqsolversNt, LsqsolversNt), s0 = dmatrix1(LsqsolversNd, LsqsolversNd);
    RealVec r = dvector(1, LsqsolversNd);
    ProjectedBlock()
    {
        RealMat none;
        for (int k = 1; k <= LsqsolversNt; k++)
            for (int l = 1; l <= LsqsolversNt; l++) tinv[k][l] = BlockEntry(LsqsolversNd + k, LsqsolversNd + l, 0.0);
        gaussj(tinv, LsqsolversNt, none, 0);
        for (int i = 1; i <= LsqsolversNd; i++) {
            r[i] = i;
            for (int k = 1; k <= LsqsolversNt; k++)
                for (int l = 1; l <= LsqsolversNt; l++) r[i] -= C(i, k) * tinv[k][l] * (LsqsolversNd + l);
            for (int j = 1; j <= LsqsolversNd; j++) {
                s0[i][j] = BlockEntry(i, j, 0.0);
                for (int k = 1; k <= LsqsolversNt; k++)
                    for (int l = 1; l <= LsqsolversNt; l++) s0[i][j] -= C(i, k) * tinv[k][l] * C(j, l);
            }
        }
    }
    static double C(int i, int k) { return BlockEntry(i, LsqsolversNd + k, 0.0); }
    // The normal matrix of the projected model: the node's couplings are S0's and it
    // has none with the curve.
    double Normal(int i, int j) const
    {
        const int nd = LsqsolversNd;
        if ((i == nd && j <= nd) || (j == nd && i <= nd)) return s0[i][j];
        if ((i == nd && j > nd) || (j == nd && i > nd)) return 0.0;
        return BlockEntry(i, j, 0.0);
    }
};
} // namespace

TEST_F(LsqSolvers, ImageBlockSystemTakesTheBackgroundOffTheCurve)
{
    LsqKindOps ops;
    ops.alphaBeta = BlockAlphaBeta;
    LsqRegisterKind(LsqImage, ops);
    st.kind = LsqImage;
    st.solver = SolverImageBlock;
    st.bglGridX = st.bglGridY = 1;
    st.curvePoints = LsqsolversNt;
    constexpr int nd = LsqsolversNd, nt = LsqsolversNt, nb = LsqsolversNb;
    const ProjectedBlock pb;
    RealVec da = dvector(1, nb), grad = dvector(1, nb);
    RealMat alpha = dmatrix1(nb, nb);
    const auto step = [&](unsigned flags, double lambda) {
        st.stageFlags = flags;
        mrqmin(da, nb, alpha, grad, &lambda, &st);
    };

    // Undamped, every parameter refined (curve, centre, sector centre, background):
    // the centre and node additions are those of the whole system; the curve's differ
    // by T^-1 C_node^T u_node, the ring means of the node's step, which the curve no
    // longer holds.
    RealMat full = dmatrix1(nb, nb), rhs = dmatrix1(nb, 1);
    for (int i = 1; i <= nb; i++) {
        for (int j = 1; j <= nb; j++) full[i][j] = BlockEntry(i, j, 0.0);
        rhs[i][1] = i;
    }
    gaussj(full, nb, rhs, 1);
    step(15, 0.0);
    for (int i = 1; i <= nd; i++) EXPECT_NEAR(da[i], rhs[i][1], 1e-12) << i;
    for (int k = 1; k <= nt; k++) {
        double ring = 0.0;
        for (int l = 1; l <= nt; l++) ring += pb.tinv[k][l] * ProjectedBlock::C(nd, l) * da[nd];
        EXPECT_NEAR(da[nd + k], rhs[nd + k][1] + ring, 1e-12) << k;
    }
    // The gradient: the node's is the projected one, -2 r.
    for (int k = 1; k <= nb; k++) EXPECT_EQ(grad[k], k == nd ? -2.0 * pb.r[nd] : -2.0 * k) << k;
    EXPECT_NEAR(grad[nd], -2.0 * pb.r[nd], 1e-13);

    // Damped: the node is the one background shape, so (S0 + lambda diag S0) u = r, and
    // the curve solves (1 + lambda) T v = beta_c - C_centre^T u_centre.
    step(15, 0.1);
    for (int i = 1; i <= nd; i++) {
        double sum = 0.1 * pb.s0[i][i] * da[i];
        for (int j = 1; j <= nd; j++) sum += pb.s0[i][j] * da[j];
        EXPECT_NEAR(sum, pb.r[i], 1e-12) << i;
    }
    for (int k = 1; k <= nt; k++) {
        double sum = 0.1 * BlockEntry(nd + k, nd + k, 0.0) * da[nd + k];
        for (int l = 1; l <= nt; l++) sum += BlockEntry(nd + k, nd + l, 0.0) * da[nd + l];
        for (int i = 1; i < nd; i++) sum += ProjectedBlock::C(i, k) * da[i];
        EXPECT_NEAR(sum, nd + k, 1e-12) << k;
    }

    // The error estimates: alpha is the inverse of the projected model's undamped
    // normal matrix.
    step(15, -0.1);
    for (int i = 1; i <= nb; i++)
        for (int j = 1; j <= nb; j++) {
            double sum = 0.0;
            for (int k = 1; k <= nb; k++) sum += alpha[i][k] * pb.Normal(k, j);
            EXPECT_NEAR(sum, i == j ? 1.0 : 0.0, 1e-12) << i << "," << j;
        }
    EXPECT_GT(st.condition, 1.0);

    // Stage bits: the centre with the sector centre tied to it (flags 3) solves rows 1
    // and 2 with the curve, the sector centre and the node stay; the curve alone
    // (flags 1) is the tridiagonal system; without bit 1 nothing is solved.
    step(3, 0.0);
    EXPECT_NE(da[1], 0.0);
    EXPECT_EQ(da[3], 0.0);
    EXPECT_EQ(da[nd], 0.0);
    step(1, 0.0);
    for (int k = 1; k <= nt; k++) {
        double sum = 0.0;
        for (int l = 1; l <= nt; l++) sum += BlockEntry(nd + k, nd + l, 0.0) * da[nd + l];
        EXPECT_NEAR(sum, nd + k, 1e-12) << k;
    }
    step(2, 0.1);
    for (int k = 1; k <= nb; k++) EXPECT_EQ(da[k], 0.0);
    LsqFree(st);
    EXPECT_TRUE(st.blockSums.empty());
    EXPECT_TRUE(st.triDiag.empty());
    LsqRegisterKind(LsqImage, LsqKindOps{});
}

TEST(LsqImageShapes, DropTheShapesTheCurveOrNoPixelHolds)
{
    // G = L L^T, and S0 built from chosen generalized eigenpairs S0 u = mu G u: with
    // U = L^-T Q (Q orthogonal) the columns u_k are G-orthonormal and S0 = G U diag(mu)
    // U^T G. Shapes with mu below 1e-3 are (almost) radial and dropped.
    constexpr int n = 6;
    const double mu[n] = {0.0, 5e-6, 4e-4, 1.2e-3, 0.3, 1.0};
    RealMat L = dmatrix1(n, n), Q = dmatrix1(n, n), U = dmatrix1(n, n), G = dmatrix1(n, n), S0 = dmatrix1(n, n);
    for (int i = 1; i <= n; i++)
        for (int j = 1; j <= i; j++) L[i][j] = i == j ? 2.0 + 0.5 * i : 0.3 * std::sin(i + 3.0 * j);
    // Q: the Householder reflection of (1, -2, 0.5, 3, 1.5, -1).
    const double h[n] = {1.0, -2.0, 0.5, 3.0, 1.5, -1.0};
    double hh = 0.0;
    for (double x : h) hh += x * x;
    for (int i = 1; i <= n; i++)
        for (int j = 1; j <= n; j++) Q[i][j] = (i == j ? 1.0 : 0.0) - 2.0 * h[i - 1] * h[j - 1] / hh;
    // U = L^-T Q by back-substitution, column by column.
    for (int k = 1; k <= n; k++)
        for (int i = n; i >= 1; i--) {
            double sum = Q[i][k];
            for (int j = i + 1; j <= n; j++) sum -= L[j][i] * U[j][k];
            U[i][k] = sum / L[i][i];
        }
    for (int i = 1; i <= n; i++)
        for (int j = 1; j <= n; j++)
            for (int k = 1; k <= n; k++) G[i][j] += L[i][k] * L[j][k];
    RealMat GU = dmatrix1(n, n);
    for (int i = 1; i <= n; i++)
        for (int k = 1; k <= n; k++)
            for (int j = 1; j <= n; j++) GU[i][k] += G[i][j] * U[j][k];
    for (int i = 1; i <= n; i++)
        for (int j = 1; j <= n; j++)
            for (int k = 1; k <= n; k++) S0[i][j] += GU[i][k] * mu[k - 1] * GU[j][k];

    RealMat V;
    RealVec m;
    const RealVec none = dvector(1, n);
    ASSERT_EQ(LsqImageBglShapes(G, S0, n, none, V, m), 3);
    std::vector<double> kept = {m[1], m[2], m[3]};
    std::sort(kept.begin(), kept.end());
    EXPECT_NEAR(kept[0], 1.2e-3, 1e-12);
    EXPECT_NEAR(kept[1], 0.3, 1e-12);
    EXPECT_NEAR(kept[2], 1.0, 1e-12);
    // V^T G V = 1, V^T S0 V = diag(mu), and every kept shape lies in the span of the
    // chosen u_4..u_6: its G-products with the dropped u_1..u_3 vanish.
    for (int a = 1; a <= 3; a++) {
        for (int b = 1; b <= 3; b++) {
            double g = 0.0, s = 0.0;
            for (int i = 1; i <= n; i++)
                for (int j = 1; j <= n; j++) {
                    g += V[i][a] * G[i][j] * V[j][b];
                    s += V[i][a] * S0[i][j] * V[j][b];
                }
            EXPECT_NEAR(g, a == b ? 1.0 : 0.0, 1e-12) << a << b;
            EXPECT_NEAR(s, a == b ? m[a] : 0.0, 1e-12) << a << b;
        }
        for (int k = 1; k <= 3; k++) {
            double p = 0.0;
            for (int i = 1; i <= n; i++) p += V[i][a] * GU[i][k];
            EXPECT_NEAR(p, 0.0, 1e-12) << a << k;
        }
    }

    // A spread holds the shapes the pixels fix too loosely: shape k's weight has the
    // standard deviation s / sqrt(mu_k) and moves node i by u_ik times it, so with the
    // same spread sigma on every node a shape goes when sigma max_i |u_ik| exceeds
    // sqrt(mu_k). Twice the bound of u_4 holds it and, as the chosen shapes stand,
    // keeps u_5 and u_6.
    const auto top = [&](int k) {
        double t = 0.0;
        for (int i = 1; i <= n; i++) t = std::max(t, std::fabs(U[i][k]));
        return t;
    };
    const double sigma = 2.0 * std::sqrt(mu[3]) / top(4);
    ASSERT_LT(sigma * top(5), std::sqrt(mu[4]));
    ASSERT_LT(sigma * top(6), std::sqrt(mu[5]));
    RealVec spread = dvector(1, n);
    for (int i = 1; i <= n; i++) spread[i] = sigma;
    ASSERT_EQ(LsqImageBglShapes(G, S0, n, spread, V, m), 2);
    kept = {m[1], m[2]};
    std::sort(kept.begin(), kept.end());
    EXPECT_NEAR(kept[0], 0.3, 1e-12);
    EXPECT_NEAR(kept[1], 1.0, 1e-12);
    // Half the bound keeps it.
    for (int i = 1; i <= n; i++) spread[i] = 0.25 * sigma;
    EXPECT_EQ(LsqImageBglShapes(G, S0, n, spread, V, m), 3);

    // A node that no pixel reaches (a zero row and column of G and S0) is no shape.
    for (int i = 1; i <= n; i++) G[i][2] = G[2][i] = S0[i][2] = S0[2][i] = 0.0;
    const int kv = LsqImageBglShapes(G, S0, n, none, V, m);
    EXPECT_LE(kv, 5);
    for (int a = 1; a <= kv; a++) EXPECT_EQ(V[2][a], 0.0);
}

namespace {
// An image block system made from a Jacobian of its own: 60 pixels, the four centre
// parameters, three background nodes (a 3 x 1 grid) and five curve values, each pixel
// on two neighbouring curve values, so that T = J_c^T J_c is tridiagonal; beta = J^T e.
constexpr int ShapeNd = 7, ShapeNt = 5, ShapeM = ShapeNd + ShapeNt, ShapePixels = 60;
double ShapeJ(int pixel, int k)
{
    if (k <= ShapeNd) return std::sin(1.3 * pixel * k + 0.7 * k * k) + (k == 5 + pixel % 3 ? 1.5 : 0.0);
    const int p = k - ShapeNd - 1, at = pixel % (ShapeNt - 1);
    if (p == at) return 0.8 + 0.2 * std::cos(pixel);
    if (p == at + 1) return 0.3 + 0.1 * std::sin(2.0 * pixel);
    return 0.0;
}
double ShapeE(int pixel)
{
    return std::cos(0.37 * pixel * pixel);
}

void ShapeAlphaBeta(int n, RealMat&, RealVec& beta, LsqState& st)
{
    st.blockSums.assign(1, LsqBlockSums{});
    LsqBlockSums& b = st.blockSums[0];
    b.dense = dmatrix1(ShapeNd, ShapeM);
    st.triSub = dvector(1, ShapeNt);
    st.triDiag = dvector(1, ShapeNt);
    st.triSup = dvector(1, ShapeNt);
    for (int k = 1; k <= n; k++) beta[k] = 0.0;
    for (int px = 0; px < ShapePixels; px++)
        for (int i = 1; i <= ShapeM; i++) {
            beta[i] += ShapeJ(px, i) * ShapeE(px);
            for (int j = 1; j <= ShapeM; j++) {
                const double a = ShapeJ(px, i) * ShapeJ(px, j);
                if (i <= ShapeNd) b.dense[i][j] += a;
                else if (j == i) st.triDiag[i - ShapeNd] += a;
                else if (j == i + 1) st.triSup[i - ShapeNd] += a;
            }
        }
    for (int k = 2; k <= ShapeNt; k++) st.triSub[k] = st.triSup[k - 1];
}

// S0 and r of the nodes kept (1-based node numbers), by Gauss-Jordan: the node
// columns of J against the curve's.
void ShapeReduced(const std::vector<int>& nodes, RealMat& s0, RealVec& r)
{
    RealMat tinv = dmatrix1(ShapeNt, ShapeNt), none;
    std::vector<double> jc(ShapeM + 1);
    RealMat jtj = dmatrix1(ShapeM, ShapeM);
    RealVec jte = dvector(1, ShapeM);
    for (int px = 0; px < ShapePixels; px++)
        for (int i = 1; i <= ShapeM; i++) {
            jte[i] += ShapeJ(px, i) * ShapeE(px);
            for (int j = 1; j <= ShapeM; j++) jtj[i][j] += ShapeJ(px, i) * ShapeJ(px, j);
        }
    for (int k = 1; k <= ShapeNt; k++)
        for (int l = 1; l <= ShapeNt; l++) tinv[k][l] = jtj[ShapeNd + k][ShapeNd + l];
    gaussj(tinv, ShapeNt, none, 0);
    const int nb = static_cast<int>(nodes.size());
    s0 = dmatrix1(nb, nb);
    r = dvector(1, nb);
    for (int a = 1; a <= nb; a++) {
        const int i = 4 + nodes[static_cast<std::size_t>(a - 1)];
        r[a] = jte[i];
        for (int k = 1; k <= ShapeNt; k++)
            for (int l = 1; l <= ShapeNt; l++) r[a] -= jtj[i][ShapeNd + k] * tinv[k][l] * jte[ShapeNd + l];
        for (int b = 1; b <= nb; b++) {
            const int j = 4 + nodes[static_cast<std::size_t>(b - 1)];
            s0[a][b] = jtj[i][j];
            for (int k = 1; k <= ShapeNt; k++)
                for (int l = 1; l <= ShapeNt; l++) s0[a][b] -= jtj[i][ShapeNd + k] * tinv[k][l] * jtj[ShapeNd + l][j];
        }
    }
}

// st set up for the image block solver on the problem of ShapeAlphaBeta.
void UseShapeProblem(LsqState& st)
{
    LsqKindOps ops;
    ops.alphaBeta = ShapeAlphaBeta;
    LsqRegisterKind(LsqImage, ops);
    st.kind = LsqImage;
    st.solver = SolverImageBlock;
    st.bglGridX = 3;
    st.bglGridY = 1;
    st.curvePoints = ShapeNt;
}

// The three nodes' additions of one step of the curve and the background at lambda.
std::vector<double> ShapeNodeStep(LsqState& st, double lambda)
{
    RealVec da = dvector(1, ShapeM), grad = dvector(1, ShapeM);
    RealMat alpha = dmatrix1(ShapeM, ShapeM);
    st.stageFlags = 9;  // the curve and the background
    mrqmin(da, ShapeM, alpha, grad, &lambda, &st);
    return {da[5], da[6], da[7]};
}
} // namespace

TEST_F(LsqSolvers, ImageBlockShapesStepInTheirOwnScale)
{
    UseShapeProblem(st);
    const auto step = [&](double lambda) { return ShapeNodeStep(st, lambda); };
    // Undamped, the nodes' step solves S0 u = r: no shape of this system is radial.
    RealMat s0;
    RealVec r;
    ShapeReduced({1, 2, 3}, s0, r);
    const std::vector<double> u0 = step(0.0);
    for (int a = 1; a <= 3; a++) {
        double sum = 0.0;
        for (int b = 1; b <= 3; b++) sum += s0[a][b] * u0[static_cast<std::size_t>(b - 1)];
        EXPECT_NEAR(sum, r[a], 1e-10) << a;
    }
    // Damped, each shape keeps its direction and takes 1/(1 + lambda) of its way, so
    // the whole step of the nodes is the undamped one over 1 + lambda; a damping of S0's
    // diagonal would turn it.
    for (double lambda : {0.1, 1.0, 30.0}) {
        const std::vector<double> u = step(lambda);
        for (int a = 0; a < 3; a++) EXPECT_NEAR(u[static_cast<std::size_t>(a)], u0[static_cast<std::size_t>(a)] / (1.0 + lambda), 1e-12) << lambda << " " << a;
    }
    // A held node takes no step, and the others solve their own S0 u = r without it.
    st.bglHeld = {0, 1, 0};
    ShapeReduced({1, 3}, s0, r);
    const std::vector<double> u = step(0.0);
    EXPECT_EQ(u[1], 0.0);
    for (int a = 1; a <= 2; a++) {
        const double v1 = u[0], v3 = u[2];
        EXPECT_NEAR(s0[a][1] * v1 + s0[a][2] * v3, r[a], 1e-10) << a;
    }
    LsqFree(st);
    EXPECT_TRUE(st.bglHeld.empty());
    LsqRegisterKind(LsqImage, LsqKindOps{});
}

TEST_F(LsqSolvers, ImageBlockHoldsANodeAtAnEndWhileItsStepLeadsOut)
{
    UseShapeProblem(st);
    // The nodes' undamped step, with bglBound saying which node is at which end.
    const auto step = [&](std::vector<std::int8_t> bound) {
        st.bglHeld = {0, 0, 0};
        st.bglBound = bound;
        return ShapeNodeStep(st, 0.0);
    };
    const auto sign = [](double v) { return static_cast<std::int8_t>(v > 0.0 ? 1 : -1); };
    const std::vector<double> free = step({0, 0, 0});
    // With node 2 held, nodes 1 and 3 solve their own 2 x 2 system S0 u = r.
    RealMat s0;
    RealVec r;
    ShapeReduced({1, 3}, s0, r);
    const double det = s0[1][1] * s0[2][2] - s0[1][2] * s0[2][1];
    const double u1 = (r[1] * s0[2][2] - s0[1][2] * r[2]) / det, u3 = (s0[1][1] * r[2] - s0[2][1] * r[1]) / det;

    // Node 2 at the end its step leads to: held there (marked 2), its addition 0, and
    // the others take the step they take without it.
    std::vector<double> u = step({0, sign(free[1]), 0});
    EXPECT_EQ(u[1], 0.0);
    EXPECT_EQ(st.bglHeld, (std::vector<std::uint8_t>{0, 2, 0}));
    EXPECT_NEAR(u[0], u1, 1e-10);
    EXPECT_NEAR(u[2], u3, 1e-10);
    // At the other end its step leads inward: the step is the free one.
    u = step({0, static_cast<std::int8_t>(-sign(free[1])), 0});
    EXPECT_EQ(st.bglHeld, (std::vector<std::uint8_t>{0, 0, 0}));
    for (int a = 0; a < 3; a++) EXPECT_NEAR(u[static_cast<std::size_t>(a)], free[static_cast<std::size_t>(a)], 1e-12) << a;
    // Node 3 at the end that its step leads to once node 2 is held, though its free
    // step leads it inward: a second round holds it, and node 1 alone solves
    // s0_11 u = r_1.
    ASSERT_NE(sign(free[2]), sign(u3));
    ShapeReduced({1}, s0, r);
    u = step({0, sign(free[1]), sign(u3)});
    EXPECT_EQ(st.bglHeld, (std::vector<std::uint8_t>{0, 2, 2}));
    EXPECT_EQ(u[1], 0.0);
    EXPECT_EQ(u[2], 0.0);
    EXPECT_NEAR(u[0], r[1] / s0[1][1], 1e-10);
    LsqFree(st);
    EXPECT_TRUE(st.bglBound.empty());
    LsqRegisterKind(LsqImage, LsqKindOps{});
}
