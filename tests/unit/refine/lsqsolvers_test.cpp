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
const double Sparse[5][5] = {{4, 1, 0, 0, 0.5}, {1, 5, -1, 0, 0}, {0, -1, 6, 2, 0}, {0, 0, 2, 5, 0.5}, {0.5, 0, 0, 0.5, 4}};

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
            for (int j = 1; j <= n; j++) a[i][j] = Sparse[i - 1][j - 1];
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

struct Case {
    int solver;
    double lambda;
    double da[5];
};
} // namespace

TEST_F(LsqSolvers, AgreeWithDenseSolve)
{
    const Case cases[] = {
        {SolverTridiag, 0.0, {0.13674070109713676, 0.45303719561145295, 0.4019266791544018, 0.5207385603425209, 1.184907679957185}},
        {SolverTridiag, 0.25, {0.12977981468566305, 0.3511009265716848, 0.3241606057586929, 0.45994819169074425, 0.9540051808309254}},
        {SolverSparse, 0.0, {-0.01987746766507832, 0.4856364874063989, 0.40830496936691624, 0.5179033356024506, 1.1877467665078287}},
        {SolverSparse, 0.25, {0.03147055158428963, 0.3671941967910158, 0.3264342815281381, 0.4594685426649901, 0.950906090575072}},
    };
    for (const Case& c : cases) {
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
