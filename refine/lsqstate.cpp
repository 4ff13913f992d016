// The least-squares problem record and the last refinement.
#include "refine/lsqstate.h"

#include "refine/lsqengine.h"

std::unique_ptr<LsqState> LastLsq;
double DerTol = DerTolStart;

namespace {
template <class T>
void Release(T& v)
{
    v = T{};
}
} // namespace

bool LsqBglNodeHeld(const LsqState& state, int q)
{
    return q >= 0 && static_cast<std::size_t>(q) < state.bglHeld.size() && state.bglHeld[static_cast<std::size_t>(q)] != 0;
}

void LsqFree(LsqState& state)
{
    if (state.kind == LsqStructure) {
        // Groups with their members, the work matrices and the functional shares.
        Release(state.groups);
        Release(state.orthoMatrix);
        Release(state.covar);
        Release(state.alphaGed);
        Release(state.alphaRot);
        Release(state.alphaReg);
        Release(state.alphaRestr);
        Release(state.gradGed);
        Release(state.gradRot);
        Release(state.gradReg);
        Release(state.gradRestr);
        // The points in their chunks and the curve list.
        Release(state.chunks);
        Release(state.curves);
        // The registered rotational constants and their derivatives.
        Release(state.rotExp);
        Release(state.rotSigma);
        Release(state.rotModel);
        Release(state.rotPdfPrm);
        Release(state.rotPdfType);
        Release(state.rotDeriv);
    }
    // Every kind: the Monte-Carlo groups.
    Release(state.mcGroups);
    // The image and standards problems release their own data.
    if (state.kind == LsqImage || state.kind == LsqStandards)
        if (const LsqKindOps* ops = LsqKindOpsOf(state.kind); ops && ops->release) ops->release(state);
    state.kindData.reset();
    // Kind 2: the row blocks' sums, the held nodes and shapes and the sizes.
    Release(state.blockSums);
    Release(state.bglHeld);
    Release(state.bglSpread);
    Release(state.bglBound);
    if (state.kind == LsqImage) state.bglGridX = state.bglGridY = state.curvePoints = 0;
    // Every kind: the solver storage.
    state.triSub = RealVec();
    state.triDiag = RealVec();
    state.triSup = RealVec();
    state.sparse = SparseRowMat();
    state.sparseSize = 0;
    // Every kind: the last decomposition.
    Release(state.svdV);
    Release(state.svdInvW);
    Release(state.groups);
    state.dataCount = 0;
}

void LsqFreeLast()
{
    if (LastLsq) LsqFree(*LastLsq);
    LastLsq.reset();
}
