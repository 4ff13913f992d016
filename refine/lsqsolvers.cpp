// Sparse, tridiagonal and image-block solvers of the damped step. The first two damp the stored diagonal
// itself: the normal equations are rebuilt at every step, so the damping never adds
// up over steps.
#include "refine/lsqsolvers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/fatal.h"
#include "core/log.h"
#include "core/settings.h"
#include "numerics/divcheck.h"
#include "numerics/eigen.h"
#include "numerics/machar.h"
#include "numerics/solvers.h"
#include "refine/lsqengine.h"
#include "refine/lsqstate.h"

namespace {
// Squared residual norm at which the conjugate gradients stop.
constexpr double SparseCgTol = 1e-8;

std::FILE* DebugFile()
{
    return LogFile ? LogFile : stdout;
}

void DebugValues(const char* title, const RealVec& v, int n)
{
    std::FILE* f = DebugFile();
    std::fputs(title, f);
    for (long k = 1; k <= n; k++) std::fprintf(f, "%3ld  % 1.8f \n", k, v[k]);
}
// The image problem's refinement switches in stageFlags (the image layer's
// IntVarFlags bits): centre, sector centre apart from it, asymmetric background.
constexpr unsigned ImgBitCentre = 2, ImgBitSector = 4, ImgBitBgl = 8;

// A background shape of the step must be at least this share not even about the
// centre (mu of S0 u = mu G u): the shapes below it are the curve's (the level has
// mu 0, a bowl about 5e-6), and a step that kept them would chase them with large
// additions along directions that hardly change the model.
constexpr double BglRadialMuMin = 1e-3;
// Background shapes whose weight in the pixels (eigenvalue of the node block scaled
// to a unit diagonal) is below this share of the largest are not determined by the
// pixels at all (nodes far outside the used radii).
constexpr double BglShapeTol = 1e-10;

// The eigenvalues d [1..n] (unsorted) and eigenvectors (columns of v) of the
// symmetric a: Householder and QL, which unlike the SVD's QR sweeps take clusters of
// equal values (the whitened background blocks have hundreds near 1) in their stride.
void SymEigen(const RealMat& a, int n, RealVec& d, RealMat& v)
{
    v = a;
    d = dvector(1, n);
    RealVec e = dvector(1, n);
    tred2(v, n, d, e);
    tqli(d, e, n, v);
}

// ainv = the pseudo-inverse of the symmetric positive semi-definite a [1..m][1..m]:
// eigenvalues below SVDTol of the largest (and negative ones, which are rounding)
// dropped as the singular values of the dense solver; returns the condition (the
// largest double when a value was dropped).
double SymPseudoInverse(const RealMat& a, int m, RealMat& ainv)
{
    RealVec w;
    RealMat v;
    SymEigen(a, m, w, v);
    double wmax = 0.0;
    for (int k = 1; k <= m; k++)
        if (w[k] > wmax) wmax = w[k];
    const double thresh = wmax * Cfg.SVDTol;
    double wmin = MathInfo.xmax;
    for (int k = 1; k <= m; k++) {
        if (w[k] < wmin) wmin = w[k];
        if (w[k] < thresh || !(w[k] > 0.0) || QuotOverflows(1.0, w[k])) {
            if (Cfg.debug >= 1)
                LogMsg("%ld singular value (%e) ignored, threshold=%e\n", static_cast<long>(k), w[k], thresh);
            w[k] = 0.0;
        }
    }
    for (int i = 1; i <= m; i++)
        for (int j = 1; j <= m; j++) {
            double sum = 0.0;
            for (int k = 1; k <= m; k++)
                if (w[k] != 0.0) sum += v[i][k] * v[j][k] / w[k];
            ainv[i][j] = sum;
        }
    return !(wmin > 0.0) || QuotOverflows(wmax, wmin) ? MathInfo.xmax : wmax / wmin;
}

// A problem whose normal equations left no storage of n parameters would make the
// solver read past it.
void CheckStorage(bool fits, int n, const LsqState& st)
{
    if (!fits) Fatal(Msg("mrqmin> The solver storage does not hold %d parameters (solver %d).", n, st.solver));
}
} // namespace

void LsqSolveSparse(RealVec& da, int n, RealMat& alpha, RealVec& grad, double lambda, LsqState& st)
{
    RealVec beta = dvector(1, n);
    LsqAlphaBeta(n, alpha, beta, &st);
    CheckStorage(st.sparse.sa.lo() == 1 && st.sparse.sa.hi() >= n + 1 && st.sparse.ija.lo() == 1 &&
                     st.sparse.ija.hi() >= n + 1 && da.lo() <= 1 && da.hi() >= n,
                 n, st);
    for (int k = 1; k <= n; k++) grad[k] = -2.0 * beta[k];
    if (lambda >= 0.0) {
        for (int k = 1; k <= n; k++) {
            st.sparse.sa[k] *= 1.0 + lambda;
            da[k] = 0.0;
        }
    }
    double tol = SparseCgTol;
    conjgrad(st.sparse.sa, st.sparse.ija, da, beta, static_cast<unsigned long>(n), &tol);
    if (Cfg.debug >= 3) {
        DebugValues("Beta values: \n", beta, n);
        DebugValues("Add values: \n", da, n);
    }
}

void LsqSolveTridiag(RealVec& da, int n, RealMat& alpha, RealVec& grad, double lambda, LsqState& st)
{
    RealVec beta = dvector(1, n);
    LsqAlphaBeta(n, alpha, beta, &st);
    auto fits = [n](const RealVec& v) { return v.lo() == 1 && v.hi() >= n; };
    CheckStorage(fits(st.triSub) && fits(st.triDiag) && fits(st.triSup) && fits(da), n, st);
    for (int k = 1; k <= n; k++) grad[k] = -2.0 * beta[k];
    if (lambda >= 0.0) {
        for (int k = 1; k <= n; k++) {
            st.triDiag[k] *= 1.0 + lambda;
            da[k] = 0.0;
        }
    }
    tridag(st.triSub, st.triDiag, st.triSup, beta, da, static_cast<unsigned long>(n));
    if (Cfg.debug >= 3) {
        std::FILE* f = DebugFile();
        std::fputs("Matrix diagonals (B,C): \n", f);
        for (long k = 1; k <= n; k++) std::fprintf(f, "%3ld  % 1.8f  % 1.8f\n", k, st.triDiag[k], st.triSup[k]);
        DebugValues("Beta values: \n", beta, n);
        DebugValues("Add values: \n", da, n);
    }
}

int LsqImageBglShapes(const RealMat& G, const RealMat& S0, int nb, const RealVec& spread, RealMat& V, RealVec& mu)
{
    // G scaled to a unit diagonal, G' = D G D = Q L Q^T; W = D Q L^-1/2 over the
    // determined shapes makes W^T G W = 1.
    RealVec sc = dvector(1, nb), w;
    for (int k = 1; k <= nb; k++) sc[k] = G[k][k] > 0.0 ? 1.0 / std::sqrt(G[k][k]) : 0.0;
    RealMat a = dmatrix1(nb, nb), q;
    for (int i = 1; i <= nb; i++)
        for (int j = 1; j <= nb; j++) a[i][j] = sc[i] * G[i][j] * sc[j];
    SymEigen(a, nb, w, q);
    double wmax = 0.0;
    for (int k = 1; k <= nb; k++) wmax = std::max(wmax, w[k]);
    std::vector<int> kept;
    for (int k = 1; k <= nb; k++)
        if (w[k] > wmax * BglShapeTol && w[k] > 0.0) kept.push_back(k);
    const int k1 = static_cast<int>(kept.size());
    if (k1 == 0) return 0;
    RealMat W = dmatrix1(nb, k1), SW = dmatrix1(nb, k1);
    for (int l = 1; l <= k1; l++) {
        const int k = kept[static_cast<std::size_t>(l - 1)];
        const double f = 1.0 / std::sqrt(w[k]);
        for (int i = 1; i <= nb; i++) W[i][l] = sc[i] * q[i][k] * f;
    }
    for (int i = 1; i <= nb; i++)
        for (int l = 1; l <= k1; l++) {
            double sum = 0.0;
            for (int j = 1; j <= nb; j++) sum += S0[i][j] * W[j][l];
            SW[i][l] = sum;
        }
    // M = W^T S0 W = P diag(mu) P^T.
    RealMat M = dmatrix1(k1, k1), P;
    RealVec e;
    for (int l = 1; l <= k1; l++)
        for (int l2 = l; l2 <= k1; l2++) {
            double sum = 0.0;
            for (int i = 1; i <= nb; i++) sum += W[i][l] * SW[i][l2];
            M[l][l2] = M[l2][l] = sum;
        }
    SymEigen(M, k1, e, P);
    // The shapes that are not almost radial, u_l = W p_l; of them those whose nodes
    // the pixels hold: the shape's weight has the standard deviation s / sqrt(mu_l)
    // in the step's own equations (V^T G V = 1), which moves node i by spread_i u_il
    // in units of its largest allowed spread.
    RealMat U = dmatrix1(nb, std::max(k1, 1));
    std::vector<int> shapes;
    for (int l = 1; l <= k1; l++) {
        if (!(e[l] >= BglRadialMuMin)) continue;
        double most = 0.0;
        for (int i = 1; i <= nb; i++) {
            double sum = 0.0;
            for (int j = 1; j <= k1; j++) sum += W[i][j] * P[j][l];
            U[i][l] = sum;
            most = std::max(most, std::fabs(spread[i] * sum));
        }
        if (most <= std::sqrt(e[l])) shapes.push_back(l);
    }
    const int kv = static_cast<int>(shapes.size());
    V = dmatrix1(nb, std::max(kv, 1));
    mu = dvector(1, std::max(kv, 1));
    for (int s = 1; s <= kv; s++) {
        const int l = shapes[static_cast<std::size_t>(s - 1)];
        mu[s] = e[l];
        for (int i = 1; i <= nb; i++) V[i][s] = U[i][l];
    }
    return kv;
}

void LsqSolveImageBlock(RealVec& da, int n, RealMat& alpha, RealVec& grad, double lambda, LsqState& st)
{
    RealVec beta = dvector(1, n);
    LsqAlphaBeta(n, alpha, beta, &st);
    const int nd = st.bglGridX * st.bglGridY + 4;
    const int nt = st.curvePoints;
    auto fits = [](const RealVec& v, int m) { return v.lo() == 1 && v.hi() >= m; };
    CheckStorage(nd + nt == n && nt >= 1 && !st.blockSums.empty() && st.blockSums[0].dense.rlo() == 1 &&
                     st.blockSums[0].dense.rhi() >= nd && fits(st.blockSums[0].dense[1], n) && fits(st.triSub, nt) && fits(st.triDiag, nt) &&
                     fits(st.triSup, nt) && fits(da, n),
                 n, st);
    for (int k = 1; k <= n; k++) grad[k] = -2.0 * beta[k];
    if (Cfg.debug >= 3) {
        LsqDebugMatrix(" Alpha matrix initial:", alpha, n);
        LsqDebugVector(" Beta vector initial: ", beta, n);
    }
    for (int k = 1; k <= n; k++) da[k] = 0.0;
    if (!(st.stageFlags & 1u)) return;
    const RealMat& dense = st.blockSums[0].dense;
    const bool covar = lambda < 0.0;

    // The dense parameters of the stage: the centre's (bit 2; with bit 4 the sector
    // centre's apart) and the background's nodes (bit 8).
    std::vector<int> act;
    if (st.stageFlags & ImgBitCentre) act = {1, 2};
    if ((st.stageFlags & ImgBitCentre) && (st.stageFlags & ImgBitSector)) act.insert(act.end(), {3, 4});
    const int nc = static_cast<int>(act.size());
    // A held node takes no part in the step: it keeps its value and, in the error
    // estimates, has no variance.
    if (st.stageFlags & ImgBitBgl)
        for (int k = 5; k <= nd; k++)
            if (!LsqBglNodeHeld(st, k - 5)) act.push_back(k);
    const int na0 = static_cast<int>(act.size());

    // Z = T^-1 C^T for the dense rows C and tb = T^-1 beta_c, with T undamped.
    const RealVec t0 = st.triDiag;
    RealMat Z = dmatrix1(std::max(na0, 1), nt);
    RealVec rhs = dvector(1, nt), tb = dvector(1, nt);
    for (int i = 1; i <= na0; i++) {
        for (int k = 1; k <= nt; k++) rhs[k] = dense[act[i - 1]][nd + k];
        tridag(st.triSub, t0, st.triSup, rhs, Z[i], static_cast<unsigned long>(nt));
    }
    for (int k = 1; k <= nt; k++) rhs[k] = beta[nd + k];
    tridag(st.triSub, t0, st.triSup, rhs, tb, static_cast<unsigned long>(nt));
    // S0 = D - C T^-1 C^T and its right side beta_d - C T^-1 beta_c: the normal
    // equations of the dense parameters once the curve has taken what it can.
    RealMat S0 = dmatrix1(std::max(na0, 1), std::max(na0, 1));
    RealVec r = dvector(1, std::max(na0, 1));
    for (int i = 1; i <= na0; i++) {
        const RealVec& ci = dense[act[i - 1]];
        for (int j = i; j <= na0; j++) {
            const int a = act[i - 1], b = act[j - 1];
            double sum = 0.0;
            for (int k = 1; k <= nt; k++) sum += ci[nd + k] * Z[j][k];
            S0[i][j] = S0[j][i] = (a <= b ? dense[a][b] : dense[b][a]) - sum;
        }
        double sum = 0.0;
        for (int k = 1; k <= nt; k++) sum += ci[nd + k] * tb[k];
        r[i] = beta[act[i - 1]] - sum;
    }
    // The model's background is the surface minus its ring means: its derivatives
    // are the nodes' minus their ring means, and so is its gradient.
    for (int i = nc + 1; i <= na0; i++) grad[act[i - 1]] = -2.0 * r[i];

    // The step of the dense parameters at positions pos (1-based into act, S0, r; the
    // centre's first): the background within the shapes that are not (almost) radial,
    // V (nb x kv), and the reduced system in (centre, shape weights y), u_bgl = V y.
    // Each row is damped in its own scale: a centre row by lambda times S0's diagonal,
    // a shape by lambda mu_l (its diagonal), so that every shape's addition is its
    // undamped one over 1 + lambda. S0's node diagonal carried into the shapes can
    // exceed mu_l many times (a shape that is nearly radial where its nodes are not),
    // and would take such a shape only part of its way at every step.
    std::vector<int> pos(static_cast<std::size_t>(na0));
    for (int i = 1; i <= na0; i++) pos[static_cast<std::size_t>(i - 1)] = i;
    int na = 0, nb = 0, kv = 0, m = 0;
    RealMat V, ainv;
    RealVec mu, z;
    const auto solve = [&] {
        na = static_cast<int>(pos.size());
        nb = na - nc;
        const auto P = [&](int i) { return pos[static_cast<std::size_t>(i - 1)]; };
        kv = 0;
        if (nb > 0) {
            RealMat G = dmatrix1(nb, nb), Sb = dmatrix1(nb, nb);
            RealVec spread = dvector(1, nb);
            const bool spreads = st.bglSpread.size() == static_cast<std::size_t>(nd - 4);
            for (int i = 1; i <= nb; i++) {
                const int a = act[P(nc + i) - 1];
                spread[i] = spreads ? st.bglSpread[static_cast<std::size_t>(a - 5)] : 0.0;
                for (int j = 1; j <= nb; j++) {
                    const int b = act[P(nc + j) - 1];
                    G[i][j] = a <= b ? dense[a][b] : dense[b][a];
                    Sb[i][j] = S0[P(nc + i)][P(nc + j)];
                }
            }
            kv = LsqImageBglShapes(G, Sb, nb, spread, V, mu);
        }
        m = nc + kv;
        z = dvector(1, std::max(m, 1));
        if (m == 0) return;
        RealMat A = dmatrix1(m, m);
        RealVec y = dvector(1, m);
        for (int i = 1; i <= nc; i++) {
            for (int j = 1; j <= nc; j++) A[i][j] = S0[i][j];
            for (int l = 1; l <= kv; l++) {
                double sum = 0.0;
                for (int b = 1; b <= nb; b++) sum += S0[i][P(nc + b)] * V[b][l];
                A[i][nc + l] = A[nc + l][i] = sum;
            }
            y[i] = r[i];
        }
        for (int l = 1; l <= kv; l++) {
            A[nc + l][nc + l] = mu[l];
            double sum = 0.0;
            for (int b = 1; b <= nb; b++) sum += V[b][l] * r[P(nc + b)];
            y[nc + l] = sum;
        }
        if (!covar) {
            for (int i = 1; i <= nc; i++) A[i][i] += lambda * S0[i][i];
            for (int l = 1; l <= kv; l++) A[nc + l][nc + l] += lambda * mu[l];
        }
        ainv = dmatrix1(m, m);
        st.condition = SymPseudoInverse(A, m, ainv);
        for (int i = 1; i <= m; i++) {
            double sum = 0.0;
            for (int j = 1; j <= m; j++) sum += ainv[i][j] * y[j];
            z[i] = sum;
        }
    };
    // The nodes' additions of the step in hand, at act positions.
    const auto nodeStep = [&](int b) {
        double sum = 0.0;
        for (int l = 1; l <= kv; l++) sum += V[b][l] * z[nc + l];
        return sum;
    };
    // A node at an end of its range (bglBound) whose addition leads further out is
    // held there and the step taken again without it: the optimum lies beyond the
    // range, which the node's value only reaches at an infinite logit, and the others
    // take theirs with it at its end. Each round holds at least one node more.
    const bool bounds = st.bglBound.size() == static_cast<std::size_t>(nd - 4) && st.bglHeld.size() == st.bglBound.size();
    for (;;) {
        solve();
        if (!bounds) break;
        std::vector<int> keep(pos.begin(), pos.begin() + nc);
        for (int b = 1; b <= nb; b++) {
            const int i = pos[static_cast<std::size_t>(nc + b - 1)];
            const std::size_t q = static_cast<std::size_t>(act[i - 1] - 5);
            if (st.bglBound[q] * nodeStep(b) > 0.0) st.bglHeld[q] = 2;
            else keep.push_back(i);
        }
        if (keep.size() == pos.size()) break;
        pos = keep;
    }
    // From here on act holds the parameters of the step (the centre's first still).
    std::vector<int> used;
    for (int i : pos) used.push_back(act[static_cast<std::size_t>(i - 1)]);
    act = used;
    for (int i = 1; i <= nc; i++) da[act[i - 1]] = z[i];
    for (int b = 1; b <= nb; b++) da[act[nc + b - 1]] = nodeStep(b);
    // The curve: T v = beta_c - C_centre^T u_centre, T damped (the background no
    // longer couples to it).
    for (int k = 1; k <= nt; k++) {
        double sum = beta[nd + k];
        for (int i = 1; i <= nc; i++) sum -= dense[act[i - 1]][nd + k] * z[i];
        rhs[k] = sum;
    }
    RealVec td = st.triDiag;
    if (!covar)
        for (int k = 1; k <= nt; k++) td[k] *= 1.0 + lambda;
    RealVec v = dvector(1, nt);
    tridag(st.triSub, td, st.triSup, rhs, v, static_cast<unsigned long>(nt));
    for (int k = 1; k <= nt; k++) da[nd + k] = v[k];

    if (covar) {
        // The inverse of the undamped normal matrix of the same blocks, within the
        // shapes kept: centre and shapes from the reduced inverse, the curve through
        // v = T^-1 (beta_c - C_centre^T u_centre).
        for (int i = 1; i <= n; i++)
            for (int j = 1; j <= n; j++) alpha[i][j] = 0.0;
        RealMat cd = dmatrix1(std::max(na, 1), std::max(na, 1));  // covariance of the dense parameters
        RealMat VA = dmatrix1(std::max(nb, 1), std::max(m, 1));   // V times the shape rows of ainv
        for (int b = 1; b <= nb; b++)
            for (int j = 1; j <= m; j++) {
                double sum = 0.0;
                for (int l = 1; l <= kv; l++) sum += V[b][l] * ainv[nc + l][j];
                VA[b][j] = sum;
            }
        for (int i = 1; i <= nc; i++) {
            for (int j = 1; j <= nc; j++) cd[i][j] = ainv[i][j];
            for (int b = 1; b <= nb; b++) cd[i][nc + b] = cd[nc + b][i] = VA[b][i];
        }
        for (int b = 1; b <= nb; b++)
            for (int b2 = b; b2 <= nb; b2++) {
                double sum = 0.0;
                for (int l = 1; l <= kv; l++) sum += VA[b][nc + l] * V[b2][l];
                cd[nc + b][nc + b2] = cd[nc + b2][nc + b] = sum;
            }
        for (int i = 1; i <= na; i++)
            for (int j = 1; j <= na; j++) alpha[act[i - 1]][act[j - 1]] = cd[i][j];
        // Curve rows: -Z_centre^T times the centre rows of cd; the curve block
        // T^-1 + Z_centre^T cd_cc Z_centre.
        RealMat tinv = dmatrix1(nt, nt);
        tridaginv(st.triSub, t0, st.triSup, tinv, static_cast<unsigned long>(nt));
        for (int k = 1; k <= nt; k++)
            for (int j = 1; j <= na; j++) {
                double sum = 0.0;
                for (int i = 1; i <= nc; i++) sum += Z[i][k] * cd[i][j];
                alpha[nd + k][act[j - 1]] = alpha[act[j - 1]][nd + k] = -sum;
            }
        for (int k = 1; k <= nt; k++)
            for (int k2 = k; k2 <= nt; k2++) {
                double sum = tinv[k][k2];
                for (int i = 1; i <= nc; i++) sum -= Z[i][k] * alpha[act[i - 1]][nd + k2];
                alpha[nd + k][nd + k2] = alpha[nd + k2][nd + k] = sum;
            }
    }
    if (Cfg.debug >= 3) {
        LsqDebugMatrix(" Alpha matrix final:", alpha, n);
        LsqDebugVector(" Beta vector final: ", beta, n);
    }
    if (Cfg.debug >= 1) {
        LogPrint("Add values: \n");
        for (int k = 1; k <= n; k++) LogMsg("%3ld  % 1.8f \n", static_cast<long>(k), da[k]);
    }
}
