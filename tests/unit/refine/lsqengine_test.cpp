// The least-squares engine on a problem of its own kind: a straight line fitted to
// four points through the operations table, the damped and the covariance step, a
// singular system, an unknown kind, the convergence report and the release.
#include <gtest/gtest.h>

#include <string>

#include "core/settings.h"
#include "numerics/machar.h"
#include "refine/lsqengine.h"
#include "refine/lsqstate.h"
#include "tests/unit/inputfile.h"

namespace {
// y = a + b x at x = 0..3; the model at the parameters a = b = 0 gives r = y.
const double LsqengineXs[] = {0.0, 1.0, 2.0, 3.0};
const double Ys[] = {1.0, 3.0, 5.0, 7.5};
bool ZeroSystem = false;
// When not 0: the system diag(1000, TinyValue) instead of the line.
double TinyValue = 0.0;
int Released = 0;

void LineAlphaBeta(int n, RealMat& alpha, RealVec& beta, LsqState&)
{
    for (int k = 1; k <= n; k++) {
        beta[k] = 0.0;
        for (int l = 1; l <= n; l++) alpha[k][l] = 0.0;
    }
    if (ZeroSystem) return;
    if (TinyValue != 0.0) {
        alpha[1][1] = 1000.0;
        alpha[2][2] = TinyValue;
        return;
    }
    for (int i = 0; i < 4; i++) {
        const double d[3] = {0.0, 1.0, LsqengineXs[i]};
        for (int k = 1; k <= 2; k++) {
            beta[k] += d[k] * Ys[i];
            for (int l = 1; l <= 2; l++) alpha[k][l] += d[k] * d[l];
        }
    }
}

void LineRelease(LsqState&)
{
    Released++;
}

class LsqEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        FreshRun();
        LsqKindOps ops;
        ops.alphaBeta = LineAlphaBeta;
        ops.release = LineRelease;
        LsqRegisterKind(LsqStandards, ops);
        st.kind = LsqStandards;
        st.solver = SolverDense;
        ZeroSystem = false;
        TinyValue = 0.0;
        Released = 0;
    }
    void TearDown() override
    {
        LsqRegisterKind(LsqStandards, LsqKindOps{});
        Cfg.SVDTol = savedTol;
    }
    double savedTol = Cfg.SVDTol;
    LsqState st;
};
} // namespace

// Normal equations [[4, 6], [6, 14]] a = [16.5, 35.5]: a = 0.9, b = 2.15 (hand
// computation); the inverse is [[14, -6], [-6, 4]] / 20.
TEST_F(LsqEngine, DampedAndCovarianceSteps)
{
    RealVec da = dvector(1, 2), grad = dvector(1, 2);
    RealMat alpha = dmatrix1(2, 2);
    double lambda = 0.0;
    mrqmin(da, 2, alpha, grad, &lambda, &st);
    EXPECT_NEAR(da[1], 0.9, 1e-13);
    EXPECT_NEAR(da[2], 2.15, 1e-13);
    EXPECT_EQ(grad[1], -33.0);
    EXPECT_EQ(grad[2], -71.0);
    EXPECT_EQ(st.svdRank, 2);
    EXPECT_EQ(st.svdNullity, 0);
    EXPECT_GT(st.condition, 1.0);

    // Damping by 1 + lambda shortens the step.
    lambda = 1.0;
    mrqmin(da, 2, alpha, grad, &lambda, &st);
    EXPECT_LT(da[2], 2.15);

    st.svdV.assign(2, std::vector<double>(2, 0.0));
    st.svdInvW.assign(2, 0.0);
    lambda = -0.1;
    mrqmin(da, 2, alpha, grad, &lambda, &st);
    EXPECT_NEAR(alpha[1][1], 0.7, 1e-13);
    EXPECT_NEAR(alpha[1][2], -0.3, 1e-13);
    EXPECT_NEAR(alpha[2][1], -0.3, 1e-13);
    EXPECT_NEAR(alpha[2][2], 0.2, 1e-13);
    // The eigenvalues of the normal matrix are 9 +- sqrt(61).
    const double w1 = 1.0 / st.svdInvW[0], w2 = 1.0 / st.svdInvW[1];
    EXPECT_NEAR(w1 + w2, 18.0, 1e-12);
    EXPECT_NEAR(w1 * w2, 20.0, 1e-11);
}

TEST_F(LsqEngine, SingularSystemDropsEveryValue)
{
    ZeroSystem = true;
    RealVec da = dvector(1, 2), grad = dvector(1, 2);
    RealMat alpha = dmatrix1(2, 2);
    da[1] = da[2] = 5.0;
    double lambda = 0.01;
    mrqmin(da, 2, alpha, grad, &lambda, &st);
    EXPECT_EQ(st.svdRank, 0);
    EXPECT_EQ(st.svdNullity, 2);
    EXPECT_EQ(st.condition, MathInfo.xmax);
    EXPECT_EQ(da[1], 0.0);
    EXPECT_EQ(da[2], 0.0);
}

// A subnormal singular value, which SVDTol 0 does not drop: its reciprocal (the
// step, the covariance) and the condition wmax / wmin would overflow, so it is
// dropped as a value of 0 is, and the condition is the largest double.
TEST_F(LsqEngine, SingularValueNearTheBottomOfTheRange)
{
    Cfg.SVDTol = 0.0;
    TinyValue = 1e-309;
    RealVec da = dvector(1, 2), grad = dvector(1, 2);
    RealMat alpha = dmatrix1(2, 2);
    st.svdV.assign(2, std::vector<double>(2, 0.0));
    st.svdInvW.assign(2, 0.0);
    double lambda = -0.1;
    mrqmin(da, 2, alpha, grad, &lambda, &st);
    EXPECT_EQ(st.svdRank, 1);
    EXPECT_EQ(st.svdNullity, 1);
    EXPECT_EQ(st.condition, MathInfo.xmax);
    EXPECT_EQ(st.svdInvW[0], 1e-3);
    EXPECT_EQ(st.svdInvW[1], MathInfo.xmax);
}

TEST_F(LsqEngine, UnknownKindOrSolverEndsTheRun)
{
    RealVec beta = dvector(1, 2), da = dvector(1, 2), grad = dvector(1, 2);
    RealMat alpha = dmatrix1(2, 2);
    st.kind = LsqImage;
    EXPECT_EXIT(LsqAlphaBeta(2, alpha, beta, &st), testing::ExitedWithCode(1),
                Literal("LsqAlphaBeta> Unknown problem kind (2)."));
    st.kind = LsqStandards;
    st.solver = 5;
    double lambda = 0.0;
    EXPECT_EXIT(mrqmin(da, 2, alpha, grad, &lambda, &st), testing::ExitedWithCode(1),
                Literal("mrqmin> Unknown solver (5)."));
    // The line problem fills no tridiagonal or sparse storage.
    st.solver = SolverTridiag;
    EXPECT_EXIT(mrqmin(da, 2, alpha, grad, &lambda, &st), testing::ExitedWithCode(1),
                Literal("mrqmin> The solver storage does not hold 2 parameters (solver 3)."));
    st.solver = SolverSparse;
    EXPECT_EXIT(mrqmin(da, 2, alpha, grad, &lambda, &st), testing::ExitedWithCode(1),
                Literal("mrqmin> The solver storage does not hold 2 parameters (solver 2)."));
    st.solver = SolverImageBlock;
    EXPECT_EXIT(mrqmin(da, 2, alpha, grad, &lambda, &st), testing::ExitedWithCode(1),
                Literal("mrqmin> The solver storage does not hold 2 parameters (solver 4)."));
}

TEST_F(LsqEngine, ConvergenceReport)
{
    st.stop = StopAdditions;
    st.relFunChange = 1.0;
    st.maxRelAdd = Cfg.LsqAddTol;  // equal to its threshold: converged
    st.maxRelGrad = 2.0 * Cfg.LsqGrdTol;
    TakeLog();
    LsqPrintConv(st);
    char expected[512];
    std::snprintf(expected, sizeof expected,
                  " Additions converged.\n \n                                    Value       Threshold\n"
                  " Relative change in functional    1.000e+00     %.3e \n"
                  " Maximal relative addition        %.3e     %.3e     Converged!\n"
                  " Maximal relative gradient        %.3e     %.3e \n",
                  Cfg.LsqFunTol, Cfg.LsqAddTol, Cfg.LsqAddTol, 2.0 * Cfg.LsqGrdTol, Cfg.LsqGrdTol);
    EXPECT_EQ(TakeLog(), expected);
    st.stop = StopNone;
    LsqPrintConv(st);
    EXPECT_EQ(TakeLog().rfind(" \n", 0), 0u);  // no reason line
}

// The release reaches the kind's own operation, empties the record and is safe twice.
TEST_F(LsqEngine, ReleaseIsSafeTwice)
{
    st.svdInvW.assign(2, 1.0);
    st.groups.resize(3);
    st.kindData = std::make_unique<LsqKindData>();
    LsqFree(st);
    EXPECT_EQ(Released, 1);
    EXPECT_TRUE(st.svdInvW.empty());
    EXPECT_TRUE(st.groups.empty());
    EXPECT_EQ(st.kindData, nullptr);
    LsqFree(st);
    LsqState fresh;
    LsqFree(fresh);
    EXPECT_EQ(fresh.groupCount(), 0);
}
