// Assembly of the image problem's normal equations from its per-block sums.
#include "refine/lsqimage.h"

#include "core/fatal.h"
#include "core/log.h"
#include "numerics/solvers.h"
#include "refine/lsqstate.h"

namespace {
// The dense parameter count nd is the grid's nodes plus four; a 3 by 3 grid gives 13.
int ImageParams(const LsqState& st)
{
    return st.bglGridX * st.bglGridY + 4;
}

void CheckSize(bool fits, int n, const LsqState& st)
{
    if (!fits) Fatal(Msg("LsqAlphaBeta> %d parameters do not fit the image problem (solver %d).", n, st.solver));
}
} // namespace

int LsqImageSparseHead(const LsqState& st)
{
    // Only the low four bits of stageFlags choose the sparse head. For example, stageFlags 0x13
    // masks to 3 and gives 2 head parameters.
    switch (st.stageFlags & 15u) {
    case 3: return 2;
    case 7: return 4;
    default: return ImageParams(st);
    }
}

void LsqImageClearSums(LsqState& st)
{
    const int nd = ImageParams(st), nt = st.curvePoints;
    for (LsqBlockSums& b : st.blockSums) {
        b.beta = dvector(1, nd + nt);
        b.dense = dmatrix(1, nd, 1, nd + nt);
        b.diag = dvector(1, nt);
        b.sup = dvector(1, nt);
    }
}

void LsqImageSums(int n, RealMat& alpha, RealVec& beta, LsqState& st)
{
    const int nd = ImageParams(st), nt = st.curvePoints, m = nd + nt;
    // Block 0 is indexed and nt sets every curve length below, so either being missing ends the
    // run.
    if (st.blockSums.empty() || nt < 1) Fatal("LsqAlphaBeta> The image problem has no sums.");
    LsqBlockSums& t = st.blockSums[0];
    // Blocks are added into block 0 in place. Calling again without LsqImageClearSums would add
    // blocks 1 and up a second time.
    for (std::size_t b = 1; b < st.blockSums.size(); b++) {
        const LsqBlockSums& s = st.blockSums[b];
        for (int k = 1; k <= m; k++) t.beta[k] += s.beta[k];
        // Only the upper triangle (j >= i) of each block is summed.
        for (int i = 1; i <= nd; i++)
            for (int j = i; j <= m; j++) t.dense[i][j] += s.dense[i][j];
        for (int k = 1; k <= nt; k++) {
            t.diag[k] += s.diag[k];
            t.sup[k] += s.sup[k];
        }
    }
    // The image-by-image part is mirrored because the sparse case reads t.dense[i][j] with j < i.
    for (int i = 1; i <= nd; i++)
        for (int j = i + 1; j <= nd; j++) t.dense[j][i] = t.dense[i][j];

    switch (st.solver) {
    case SolverDense:
    case SolverImageBlock: {
        // Solver 1 builds the full alpha and breaks. The image-block solver skips alpha and falls
        // through to fill only the three diagonals.
        CheckSize(n == m && beta.hi() >= m, n, st);
        for (int k = 1; k <= m; k++) beta[k] = t.beta[k];
        if (st.solver == SolverDense) {
            CheckSize(alpha.rhi() >= m, n, st);
            for (int i = 1; i <= m; i++)
                for (int j = 1; j <= m; j++) alpha[i][j] = 0.0;
            for (int i = 1; i <= nd; i++)
                for (int j = 1; j <= m; j++) alpha[i][j] = j >= i ? t.dense[i][j] : t.dense[j][i];
            // The curve block is tridiagonal. With nt = 3, sup[1] and sup[2] fill both
            // off-diagonals, and sup[3] is unused.
            for (int k = 1; k <= nt; k++) {
                alpha[nd + k][nd + k] = t.diag[k];
                if (k < nt) alpha[nd + k][nd + k + 1] = alpha[nd + k + 1][nd + k] = t.sup[k];
            }
            for (int i = 1; i <= nd; i++)
                for (int j = nd + 1; j <= m; j++) alpha[j][i] = alpha[i][j];
            break;
        }
        [[fallthrough]];
    }
    case SolverTridiag: {
        if (st.solver == SolverTridiag) {
            CheckSize(n == nt && beta.hi() >= nt, n, st);
            // For the tridiagonal solver, n is nt and beta takes only the curve entries
            // nd+1..nd+nt.
            for (int k = 1; k <= nt; k++) beta[k] = t.beta[nd + k];
        }
        // The diagonals are reallocated only when too short. Their contents are overwritten below
        // either way.
        if (st.triDiag.hi() < nt || st.triSub.hi() < nt || st.triSup.hi() < nt) {
            st.triSub = dvector(1, nt + 2);
            st.triDiag = dvector(1, nt + 2);
            st.triSup = dvector(1, nt + 2);
        }
        for (int k = 1; k <= nt; k++) {
            st.triDiag[k] = t.diag[k];
            // The last superdiagonal and first subdiagonal entries lie outside the matrix and are
            // set to 0.
            st.triSup[k] = k < nt ? t.sup[k] : 0.0;
            st.triSub[k] = k > 1 ? t.sup[k - 1] : 0.0;
        }
        break;
    }
    case SolverSparse: {
        const int nc = LsqImageSparseHead(st);
        // The sparse system is ordered head first, then curve. With head 2 and nt = 50, n must be
        // 52.
        CheckSize(n == nc + nt && beta.hi() >= n, n, st);
        RealMat a = dmatrix1(n, n);
        for (int i = 1; i <= nc; i++) {
            beta[i] = t.beta[i];
            for (int j = 1; j <= nc; j++) a[i][j] = t.dense[i][j];
            for (int k = 1; k <= nt; k++) a[i][nc + k] = a[nc + k][i] = t.dense[i][nd + k];
        }
        for (int k = 1; k <= nt; k++) {
            beta[nc + k] = t.beta[nd + k];
            a[nc + k][nc + k] = t.diag[k];
            if (k < nt) a[nc + k][nc + k + 1] = a[nc + k + 1][nc + k] = t.sup[k];
        }
        const long cap = static_cast<long>(st.sparseSize) + n + 2;
        if (st.sparse.sa.hi() < cap) st.sparse = SparseRowMat(cap);
        sprsin(a, n, static_cast<unsigned long>(cap), st.sparse.sa, st.sparse.ija, 0.0);
        break;
    }
    default: Fatal(Msg("LsqAlphaBeta> Unknown solver (%d).", st.solver));
    }
}
