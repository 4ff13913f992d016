// The least-squares problem record and the last refinement.
#include "refine/lsqstate.h"

std::unique_ptr<LsqState> LastLsq;
double DerTol = DerTolStart;

void LsqFree(LsqState& state)
{
    // Groups first, each with its members.
    state.groups.clear();
    state.groups.shrink_to_fit();
    state.mcGroups.clear();
    state.mcGroups.shrink_to_fit();
    state.alphaGed = {};
    state.alphaRot = {};
    state.alphaReg = {};
    state.alphaRestr = {};
    state.dataCount = 0;
}

void LsqFreeLast()
{
    if (LastLsq) LsqFree(*LastLsq);
    LastLsq.reset();
}
