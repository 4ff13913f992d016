// The sparse and tridiagonal solvers of the damped step against a dense solve of the
// same damped normal equations (tests/fixtures/lsq_solvers_ref.py), reached through
// mrqmin with a problem kind of the test's own.
#include <gtest/gtest.h>

#include "numerics/solvers.h"
#include "refine/lsqengine.h"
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

TEST_F(LsqSolvers, ImageBlockSystemGivesAdditionsAndInverse)
{
    LsqKindOps ops;
    ops.alphaBeta = BlockAlphaBeta;
    LsqRegisterKind(LsqImage, ops);
    st.kind = LsqImage;
    st.solver = SolverImageBlock;
    st.bglGridX = st.bglGridY = 1;
    st.curvePoints = LsqsolversNt;
    st.stageFlags = 1;
    RealVec da = dvector(1, LsqsolversNb), grad = dvector(1, LsqsolversNb);
    RealMat alpha = dmatrix1(LsqsolversNb, LsqsolversNb);
    double lambda = 0.1;
    mrqmin(da, LsqsolversNb, alpha, grad, &lambda, &st);
    const double expect[LsqsolversNb] = {0.24782790122771117, 0.36455494110363074, 0.4962841431161041,
                               0.2205687094503702,  0.5166044616411153,  0.7731814777273437,
                               0.9862091311998782,  1.3173556092998477,  1.0874668327410226};
    for (int k = 1; k <= LsqsolversNb; k++) {
        EXPECT_NEAR(da[k], expect[k - 1], 1e-12) << k;
        EXPECT_EQ(grad[k], -2.0 * k);
    }
    // alpha is the inverse of the damped matrix: a few entries of the dense inverse,
    // and the product with the matrix is the unit matrix.
    EXPECT_NEAR(alpha[1][1], 1.6154092429276451e-01, 1e-13);
    EXPECT_NEAR(alpha[1][7], 2.7179307556073170e-02, 1e-13);
    EXPECT_NEAR(alpha[9][9], 1.4331548984563433e-01, 1e-13);
    for (int i = 1; i <= LsqsolversNb; i++)
        for (int j = 1; j <= LsqsolversNb; j++) {
            double sum = 0.0;
            for (int k = 1; k <= LsqsolversNb; k++) sum += alpha[i][k] * BlockEntry(k, j, 0.1);
            EXPECT_NEAR(sum, i == j ? 1.0 : 0.0, 1e-12) << i << "," << j;
        }
    EXPECT_GT(st.condition, 1.0);

    // Without stage bit 1 nothing is solved.
    st.stageFlags = 2;
    mrqmin(da, LsqsolversNb, alpha, grad, &lambda, &st);
    for (int k = 1; k <= LsqsolversNb; k++) EXPECT_EQ(da[k], 0.0);
    LsqFree(st);
    EXPECT_TRUE(st.blockSums.empty());
    EXPECT_TRUE(st.triDiag.empty());
    LsqRegisterKind(LsqImage, LsqKindOps{});
}
