// The image problem's normal equations from per-block sums: the blocks add up in
// block order, and the dense, sparse and image-block solvers built from the total
// give the same additions for the same system.
#include <gtest/gtest.h>

#include <cmath>

#include "refine/lsqengine.h"
#include "refine/lsqimage.h"
#include "refine/lsqstate.h"
#include "tests/unit/inputfile.h"

namespace {
constexpr int Nd = 4, Nt = 5, Nb = Nd + Nt, Blocks = 3;

// Block b's share of a positive definite system: a fixed pattern scaled by (b + 1),
// so that the total is 6 times the pattern.
double Entry(int i, int j)
{
    if (i == j) return 10.0 + i;
    if (i > Nd && j > Nd && std::abs(i - j) > 1) return 0.0;  // the curve block is tridiagonal
    return 0.3 * std::sin(i + 2.0 * j) + 0.1 * std::cos(i * j);
}
double Sym(int i, int j)
{
    return i <= j ? Entry(i, j) : Entry(j, i);
}

void FillBlocks(int n, RealMat& alpha, RealVec& beta, LsqState& st)
{
    LsqImageClearSums(st);
    for (int b = 0; b < Blocks; b++) {
        LsqBlockSums& s = st.blockSums[static_cast<std::size_t>(b)];
        const double f = b + 1.0;
        for (int k = 1; k <= Nb; k++) s.beta[k] = f * std::cos(0.5 * k);
        for (int i = 1; i <= Nd; i++)
            for (int j = i; j <= Nb; j++) s.dense[i][j] = f * Sym(i, j);
        for (int k = 1; k <= Nt; k++) {
            s.diag[k] = f * Sym(Nd + k, Nd + k);
            s.sup[k] = k < Nt ? f * Sym(Nd + k, Nd + k + 1) : 0.0;
        }
    }
    LsqImageSums(n, alpha, beta, st);
}

class ImageSums : public ::testing::Test {
protected:
    void SetUp() override
    {
        FreshRun();
        LsqKindOps ops;
        ops.alphaBeta = FillBlocks;
        LsqRegisterKind(LsqImage, ops);
        st.kind = LsqImage;
        st.curvePoints = Nt;
        st.blockSums.resize(Blocks);
        st.sparseSize = Nb * Nb;
    }
    void TearDown() override
    {
        LsqFree(st);
        LsqRegisterKind(LsqImage, LsqKindOps{});
    }
    RealVec Solve(int solver, unsigned flags, int n)
    {
        st.solver = solver;
        st.stageFlags = flags;
        RealVec da = dvector(1, Nb), grad = dvector(1, Nb);
        RealMat alpha = dmatrix1(Nb, Nb);
        double lambda = 0.0;
        mrqmin(da, n, alpha, grad, &lambda, &st);
        return da;
    }
    LsqState st;
};
} // namespace

TEST_F(ImageSums, SolversAgreeOnTheSummedSystem)
{
    // The total is 6 times the pattern: check one entry of each kind through solver 1.
    st.solver = SolverDense;
    RealMat alpha = dmatrix1(Nb, Nb);
    RealVec beta = dvector(1, Nb);
    FillBlocks(Nb, alpha, beta, st);
    EXPECT_DOUBLE_EQ(alpha[2][1], 6.0 * Sym(1, 2));
    EXPECT_DOUBLE_EQ(alpha[Nd + 3][1], 6.0 * Sym(1, Nd + 3));
    EXPECT_DOUBLE_EQ(alpha[Nd + 3][Nd + 2], 6.0 * Sym(Nd + 2, Nd + 3));
    EXPECT_EQ(alpha[Nd + 1][Nd + 3], 0.0);
    EXPECT_DOUBLE_EQ(beta[Nb], 6.0 * std::cos(0.5 * Nb));

    // The dense solution, checked by its residual, against the sparse (all four image
    // parameters, flags 7) and the image-block solvers.
    const RealVec dense = Solve(SolverDense, 15, Nb);
    for (int i = 1; i <= Nb; i++) {
        double sum = 0.0;
        for (int j = 1; j <= Nb; j++) sum += 6.0 * Sym(i, j) * dense[j];
        EXPECT_NEAR(sum, 6.0 * std::cos(0.5 * i), 1e-10) << i;
    }
    const RealVec sparse = Solve(SolverSparse, 7, Nb);
    const RealVec block = Solve(SolverImageBlock, 7, Nb);
    for (int k = 1; k <= Nb; k++) {
        EXPECT_NEAR(sparse[k], dense[k], 2e-6) << k;  // the gradients stop at |r|^2 < 1e-8
        EXPECT_NEAR(block[k], dense[k], 1e-10) << k;
    }

    // The curve values alone (solver 3): the tridiagonal system of the curve block.
    const RealVec tri = Solve(SolverTridiag, 1, Nt);
    for (int i = 1; i <= Nt; i++) {
        double sum = 0.0;
        for (int j = 1; j <= Nt; j++) sum += 6.0 * Sym(Nd + i, Nd + j) * tri[j];
        EXPECT_NEAR(sum, 6.0 * std::cos(0.5 * (Nd + i)), 1e-10) << i;
    }
    // A size that is not the solver's parameter set is refused, not read past.
    EXPECT_EXIT(Solve(SolverTridiag, 1, Nt + 1), testing::ExitedWithCode(1), "");
}
