// The normal equations of the structure problem (kind 1): the GED points by the
// workers, one per chunk, and their sums in point order, by the workers again, each
// for its rows of alpha; the rotational constants,
// the regularisation targets and the restraints in the main thread; the problem's
// entry in the engine's table of kinds.
#include "refine/minnormal.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "core/fatal.h"
#include "core/settings.h"
#include "core/threads.h"
#include "intensity/curves.h"
#include "molecule/geomprm.h"
#include "molecule/molecule.h"
#include "molecule/molprm.h"
#include "molecule/zmxyz.h"
#include "numerics/angles.h"
#include "refine/gedsmsderiv.h"
#include "refine/geomderiv.h"
#include "refine/lsqengine.h"
#include "refine/lsqstate.h"
#include "refine/normaltile.h"
#include "refine/prmvec.h"
#include "refine/regprm.h"

namespace {
// Every molecule's coordinates, pseudoconformers included, at the current values.
void RefreshCoordinates()
{
    for (Molecule& m : MolList) MolXyzRefreshAll(m);
}

// The normal equations' sums of the GED points: alpha and beta (and the functional's
// shares) from their diagonals, row k at a[k - 1].
struct NormalRows {
    const LsqState* st = nullptr;
    std::size_t n = 0;
    std::vector<double*> a, b, s, g;  // s and g empty without the shares
    std::vector<std::vector<double>> weight;  // [chunk][point]: 1 / sigma^2
};

// The rows k0 <= k < k1 (from 0) of one worker, and its tile of derivatives (made by
// the main thread: a worker does not allocate).
struct NormalPart {
    const NormalRows* rows = nullptr;
    std::size_t k0 = 0, k1 = 0;
    std::vector<double>* x = nullptr;
};

// The work arrays of the GED points' workers and of the normal equations' parts,
// kept in the state from step to step. Made anew for every step, the memory of a
// large problem's arrays went back to the system at the end of a step and came back
// page by page in the next (100 groups on eight workers: the normal equations took
// twice as long).
struct GedStepWork : LsqKindData {
    std::vector<GedDerivScratch> deriv;          // [chunk]
    std::vector<std::vector<double>> tiles;      // [part]
};

// The state's step work arrays; a state that holds another kind's data (none does
// that reaches here) gets arrays of its own for the step.
GedStepWork& StepWork(LsqState& st, std::unique_ptr<GedStepWork>& local)
{
    if (!st.kindData) st.kindData = std::make_unique<GedStepWork>();
    if (auto* w = dynamic_cast<GedStepWork*>(st.kindData.get())) return *w;
    local = std::make_unique<GedStepWork>();
    return *local;
}

// Every point of every chunk, in order, into the rows of the part: each tile of
// points with its derivatives side by side, point after point.
void NormalRowsOf(NormalPart& part)
{
    const NormalRows& rows = *part.rows;
    const LsqState& st = *rows.st;
    const std::size_t n = rows.n;
    const bool shares = !rows.s.empty();
    std::vector<double>& x = *part.x;
    for (std::size_t c = 0; c < st.chunks.size(); c++) {
        const LsqChunk& ch = st.chunks[c];
        for (std::size_t p0 = 0; p0 < ch.count; p0 += GedBlockPoints) {
            const std::size_t nb = std::min(GedBlockPoints, ch.count - p0);
            for (std::size_t l = part.k0; l < n; l++) {
                const double* d = ch.deriv[l + 1].data() + p0;
                for (std::size_t j = 0; j < nb; j++) x[j * n + l] = d[j];
            }
            NormalTile(n, part.k0, part.k1, nb, x.data(), rows.weight[c].data() + p0, ch.resid.data() + p0,
                       rows.a.data(), rows.b.data(), shares ? rows.s.data() : nullptr,
                       shares ? rows.g.data() : nullptr);
        }
    }
}

// The GED points: model derivatives and residuals by the workers, one per chunk,
// then their sums in point order, each worker for its rows of alpha, whatever the
// split, so that the thread count never changes a bit of the result.
void AlphaBetaGedSms(int n, RealMat& alpha, RealVec& beta, LsqState& st)
{
    MinDerivPrep(&st);
    RefreshCoordinates();
    const int parts = st.chunkCount();
    GedDerivPlan plan;
    GedSmsDerivPlan(st, plan);
    std::vector<ThrTask> tasks(static_cast<std::size_t>(parts));
    std::unique_ptr<GedStepWork> local;
    GedStepWork& keep = StepWork(st, local);
    std::vector<GedDerivScratch>& work = keep.deriv;
    work.resize(static_cast<std::size_t>(parts));
    for (int i = 0; i < parts; i++) {
        const auto u = static_cast<std::size_t>(i);
        GedSmsDerivScratch(st, plan, work[u]);
        tasks[u].st = &st;
        tasks[u].index = i;
        tasks[u].gedPlan = &plan;
        tasks[u].gedWork = &work[u];
    }
    ThrTasks = tasks.data();
    ThrTaskCount = parts;
    ThrRunPool(tasks.data(), parts, GedSmsDerivThread, "Min> Cannot start thread.");
    ThrTasks = nullptr;
    ThrTaskCount = 0;
    for (const ThrTask& t : tasks)
        if (t.fault) Fatal(t.faultMsg);

    const bool shares = Cfg.CalcFuncProportion != 0 && !st.alphaGed.empty() && !st.gradGed.empty();
    // The rows of alpha (and of the shares) from their diagonals.
    NormalRows rows;
    rows.st = &st;
    rows.n = static_cast<std::size_t>(n);
    rows.a.resize(rows.n);
    rows.b.resize(rows.n);
    if (shares) {
        rows.s.resize(rows.n);
        rows.g.resize(rows.n);
    }
    for (int k = 1; k <= n; k++) {
        const auto i = static_cast<std::size_t>(k - 1);
        rows.a[i] = &alpha[k][k];
        rows.b[i] = &beta[k];
        if (shares) {
            rows.s[i] = &st.alphaGed[k][k];
            rows.g[i] = &st.gradGed[k];
        }
    }
    // The points' weights, once for all the parts.
    std::size_t points = 0;
    rows.weight.resize(st.chunks.size());
    for (std::size_t c = 0; c < st.chunks.size(); c++) {
        const LsqChunk& ch = st.chunks[c];
        points += ch.count;
        rows.weight[c].resize(ch.count);
        for (std::size_t p = 0; p < ch.count; p++) {
            const GedCurve* curve = CurveFind(static_cast<int>(ch.set[p]), static_cast<int>(ch.curve[p]));
            const double sigma = curve->sigSM[ch.point[p]];
            rows.weight[c][p] = (1.0 / sigma) * (1.0 / sigma);
        }
    }
    const std::vector<std::size_t> cut = NormalSplit(rows.n, static_cast<std::size_t>(parts), points);
    const std::size_t split = cut.size() - 1;
    std::vector<NormalPart> nparts(split);
    if (keep.tiles.size() < split) keep.tiles.resize(split);
    for (std::size_t i = 0; i < split; i++) {
        nparts[i].rows = &rows;
        nparts[i].k0 = cut[i];
        nparts[i].k1 = cut[i + 1];
        keep.tiles[i].resize(rows.n * GedBlockPoints);
        nparts[i].x = &keep.tiles[i];
    }
    ThrRunPool(nparts.data(), static_cast<int>(split), NormalRowsOf, "Min> Cannot start thread.");
}

// One observation with derivative row d (1..n), weight w and residual r into the
// normal equations and, when kept, the functional's shares.
void AddObservation(int n, const std::vector<double>& d, double w, double r, RealMat& alpha, RealVec& beta,
                    RealMat* share, RealVec* grad)
{
    for (int k = 1; k <= n; k++) {
        const double wdk = w * d[static_cast<std::size_t>(k)];
        if (wdk == 0.0) continue;
        for (int l = k; l <= n; l++) alpha[k][l] += wdk * d[static_cast<std::size_t>(l)];
        beta[k] += wdk * r;
        if (share && grad) {
            for (int l = k; l <= n; l++) (*share)[k][l] += 2.0 * wdk * d[static_cast<std::size_t>(l)];
            (*grad)[k] -= 2.0 * wdk * r;
        }
    }
}

// In orthogonal steps a derivative row d becomes O^T d.
void Orthogonal(const LsqState& st, int n, std::vector<double>& d)
{
    if (st.stepMode != 2 || st.orthoMatrix.empty()) return;
    const std::vector<double> raw = d;
    for (int k = 1; k <= n; k++) {
        double sum = 0.0;
        for (int l = 1; l <= n; l++) sum += st.orthoMatrix[l][k] * raw[static_cast<std::size_t>(l)];
        d[static_cast<std::size_t>(k)] = sum;
    }
}

bool Geometric(int type)
{
    return type == PrmBond || type == PrmAngle || type == PrmDihedral || type == PrmCart;
}

// The shares of one functional when the refinement keeps them, else null.
RealMat* ShareOf(RealMat& m)
{
    return Cfg.CalcFuncProportion != 0 && !m.empty() ? &m : nullptr;
}
RealVec* GradOf(RealVec& v)
{
    return Cfg.CalcFuncProportion != 0 && !v.empty() ? &v : nullptr;
}

void AlphaBetaRotConst(int n, RealMat& alpha, RealVec& beta, LsqState& st)
{
    const int nc = st.rotCount();
    for (int k = 0; k < n && static_cast<std::size_t>(k) < st.rotDeriv.size(); k++) {
        std::vector<double>& row = st.rotDeriv[static_cast<std::size_t>(k)];
        std::fill(row.begin(), row.end(), 0.0);
        if (Geometric(st.groups[static_cast<std::size_t>(k)].type)) MinRotConstDeriv(&st, k);
    }
    if (nc == 0 || st.rotDeriv.size() < static_cast<std::size_t>(n)) return;
    std::vector<double> d(static_cast<std::size_t>(n) + 1);
    for (int j = 0; j < nc; j++) {
        const auto q = static_cast<std::size_t>(j);
        for (int k = 1; k <= n; k++) d[static_cast<std::size_t>(k)] = st.rotDeriv[static_cast<std::size_t>(k - 1)][q];
        Orthogonal(st, n, d);
        const double sigma = *st.rotSigma[q];
        const double w = Cfg.RotConstAlpha * ((1.0 / sigma) * (1.0 / sigma));
        AddObservation(n, d, w, *st.rotExp[q] - *st.rotModel[q], alpha, beta, ShareOf(st.alphaRot),
                       GradOf(st.gradRot));
    }
}

// The regularisation terms act on the groups themselves: they are not transformed
// in orthogonal steps.
void AlphaBetaRegPrm(int n, RealMat& alpha, RealVec& beta, LsqState& st)
{
    RealMat* share = ShareOf(st.alphaReg);
    RealVec* grad = GradOf(st.gradReg);
    for (int e = 0; e < RegPrms.count; e++) {
        const auto i = static_cast<std::size_t>(e);
        const int k0 = MinRegGroup(&st, RegPrms.group[i]);
        if (k0 < 0 || k0 >= n) continue;
        const MinPrm& p = st.groups[static_cast<std::size_t>(k0)];
        const double u = p.unitFactor;
        const double t = RegPrms.value[i] * u, s = RegPrms.sigma[i] * u;
        double r = t - MinPrmValue(p);
        if (p.type == PrmDihedral) r = MinWrapAngle(r);
        const double w = Cfg.RegAlpha / (s * s);
        const int k = k0 + 1;
        beta[k] += w * r;
        alpha[k][k] += w;
        if (share && grad) {
            (*grad)[k] -= 2.0 * w * r;
            (*share)[k][k] += 2.0 * w;
        }
    }
}

void AlphaBetaRestrGeom(int n, RealMat& alpha, RealVec& beta, LsqState& st)
{
    for (std::size_t m = 0; m < MolList.size(); m++)
        for (int k = 0; k < n; k++) MinRestrGeomDeriv(&st, static_cast<int>(m), k);
    std::vector<double> d(static_cast<std::size_t>(n) + 1);
    for (Molecule& mol : MolList) {
        std::vector<GeomPrm>& list = mol.lists.restrGeom;
        if (list.empty()) continue;
        GeomPrmCalc(&mol, static_cast<std::int64_t>(list.size()), list.data());
        const MolRefineStore& rs = mol.refine;
        const bool rows = rs.restrDeriv.size() == list.size();
        for (std::size_t r = 0; r < list.size(); r++) {
            const GeomPrm& g = list[r];
            std::fill(d.begin(), d.end(), 0.0);
            if (rows)
                for (std::size_t p = 0; p < rs.restrGroups.size(); p++)
                    d[static_cast<std::size_t>(rs.restrGroups[p]) + 1] = rs.restrDeriv[r][p];
            Orthogonal(st, n, d);
            const double w = g.inSigma != 0.0 ? Cfg.RestrGeomAlpha * ((1.0 / g.inSigma) * (1.0 / g.inSigma)) : Cfg.RestrGeomAlpha;
            double res = g.inValue - g.value;
            if (g.type == GeomPrmTorsion || g.type == GeomPrmOop) res = MinWrapAngle(res);
            AddObservation(n, d, w, res, alpha, beta, ShareOf(st.alphaRestr), GradOf(st.gradRestr));
        }
    }
}

void Mirror(RealMat& a, int n)
{
    if (a.empty()) return;
    for (int k = 1; k <= n; k++)
        for (int l = 1; l < k; l++) a[k][l] = a[l][k];
}

void AlphaBetaStructure(int n, RealMat& alpha, RealVec& beta, LsqState& st)
{
    for (int k = 1; k <= n; k++) {
        beta[k] = 0.0;
        for (int l = 1; l <= n; l++) alpha[k][l] = 0.0;
    }
    if (Cfg.CalcFuncProportion != 0) {
        for (RealMat* m : {&st.alphaGed, &st.alphaRot, &st.alphaReg, &st.alphaRestr})
            if (!m->empty())
                for (int k = 1; k <= n; k++)
                    for (int l = 1; l <= n; l++) (*m)[k][l] = 0.0;
        for (RealVec* v : {&st.gradGed, &st.gradRot, &st.gradReg, &st.gradRestr})
            if (!v->empty())
                for (int k = 1; k <= n; k++) (*v)[k] = 0.0;
    }
    if (st.funcs & FuncGedSms) AlphaBetaGedSms(n, alpha, beta, st);
    if (st.funcs & FuncRotConst) AlphaBetaRotConst(n, alpha, beta, st);
    if (st.funcs & FuncRegPrm) AlphaBetaRegPrm(n, alpha, beta, st);
    if (st.funcs & FuncRestrGeom) AlphaBetaRestrGeom(n, alpha, beta, st);
    Mirror(alpha, n);
    for (RealMat* m : {&st.alphaGed, &st.alphaRot, &st.alphaReg, &st.alphaRestr}) Mirror(*m, n);
}

} // namespace

void MinRegisterKind()
{
    LsqKindOps ops;
    ops.alphaBeta = AlphaBetaStructure;
    LsqRegisterKind(LsqStructure, ops);
}
