// The normal equations of the structure problem (kind 1): the GED points by the
// workers, one per chunk, and their sums in point order; the problem's entry in the
// engine's table of kinds.
#include "refine/minnormal.h"

#include <vector>

#include "core/fatal.h"
#include "core/settings.h"
#include "core/threads.h"
#include "intensity/curves.h"
#include "molecule/molecule.h"
#include "molecule/zmxyz.h"
#include "refine/gedsmsderiv.h"
#include "refine/geomderiv.h"
#include "refine/lsqengine.h"
#include "refine/lsqstate.h"

namespace {
// Every molecule's coordinates, pseudoconformers included, at the current values.
void RefreshCoordinates()
{
    for (Molecule& m : MolList) MolXyzRefreshAll(m);
}

// The GED points: model derivatives and residuals by the workers, one per chunk,
// then their sums in point order, whatever the split, so that the thread count
// never changes a bit of the result.
void AlphaBetaGedSms(int n, RealMat& alpha, RealVec& beta, LsqState& st)
{
    MinDerivPrep(&st);
    RefreshCoordinates();
    const int parts = st.chunkCount();
    GedDerivPlan plan;
    GedSmsDerivPlan(st, plan);
    std::vector<ThrTask> tasks(static_cast<std::size_t>(parts));
    std::vector<GedDerivScratch> work(static_cast<std::size_t>(parts));
    for (int i = 0; i < parts; i++) {
        const auto u = static_cast<std::size_t>(i);
        GedSmsDerivScratch(st, work[u]);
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
    for (const LsqChunk& ch : st.chunks)
        for (std::size_t p = 0; p < ch.count; p++) {
            const GedCurve* c = CurveFind(static_cast<int>(ch.set[p]), static_cast<int>(ch.curve[p]));
            const double sigma = c->sigSM[ch.point[p]];
            const double w = 1.0 / (sigma * sigma);
            const double r = ch.resid[p];
            for (int k = 1; k <= n; k++) {
                const double dk = ch.deriv[static_cast<std::size_t>(k)][p];
                const double wdk = w * dk;
                RealVec& row = alpha[k];
                for (int l = k; l <= n; l++) row[l] += wdk * ch.deriv[static_cast<std::size_t>(l)][p];
                beta[k] += wdk * r;
                if (shares) {
                    RealVec& srow = st.alphaGed[k];
                    for (int l = k; l <= n; l++)
                        srow[l] += 2.0 * wdk * ch.deriv[static_cast<std::size_t>(l)][p];
                    st.gradGed[k] -= 2.0 * wdk * r;
                }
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
    // The rotational-constant, regularisation and restraint functionals add their
    // shares here; the set-up refuses them until they are built.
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
