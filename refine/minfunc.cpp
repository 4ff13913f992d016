// Functionals and run settings of a structure refinement.
#include "refine/minfunc.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/fatal.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/threads.h"
#include "molecule/gedterms.h"
#include "molecule/molecule.h"
#include "refine/gedsmsderiv.h"
#include "refine/lsqengine.h"
#include "refine/lsqstate.h"
#include "refine/minnormal.h"

namespace {
// Longest functional list and functional word kept (characters).
constexpr std::size_t FuncListMax = 299;
constexpr std::size_t FuncWordMax = 99;

struct FuncName {
    const char* word;
    std::uint32_t bit;
};
constexpr FuncName FuncNames[] = {
    {"GEDSMS", FuncGedSms},
    {"ROTCONST", FuncRotConst},
    {"REGPRM", FuncRegPrm},
    {"RESTRGEOM", FuncRestrGeom},
};
} // namespace

std::uint32_t MinInitFunc(const char* text)
{
    if (!text) return 0;
    const std::string list = std::string(text).substr(0, FuncListMax);
    std::uint32_t flags = 0;
    std::size_t pos = 0;
    while (pos < list.size()) {
        std::size_t end = list.find('+', pos);
        if (end == std::string::npos) end = list.size();
        if (end > pos) {
            const std::string word = list.substr(pos, std::min(end - pos, FuncWordMax));
            bool known = false;
            for (const FuncName& f : FuncNames)
                if (word == f.word) {
                    flags |= f.bit;
                    known = true;
                }
            if (!known) LogMsg("Unknown functional type: '%s'\n", word.c_str());
        }
        pos = end + 1;
    }
    return flags;
}

void MinInitDeriv(LsqState* st)
{
    // The engine counts iterations in 32 bits: a larger MaxIter would wrap to a
    // negative limit and end the refinement before its first step, as if converged.
    long n = std::min<long>(Cfg.MaxIter, INT32_MAX);
#ifdef VORN_HARNESS
    // The fuzzing harnesses try inputs by the million: there a refinement takes at
    // most the default number of iterations, which reach every path of its loop;
    // the hundreds that an input may ask for only repeat them, seconds an input
    // under the sanitizers.
    n = std::min(n, HarnessMaxIter);
#endif
    MinRegisterKind();
    st->kind = LsqStructure;
    st->solver = SolverDense;
    st->maxIter = static_cast<std::int32_t>(n);
    LsqInitDamp(*st, Cfg.dampKind, Cfg.dampValue);
    if (Cfg.MinDerTol > Cfg.MaxDerTol) {
        LogMsg("Error! Defined maximal error for numerical derivatives %e \n", Cfg.MaxDerTol);
        LogMsg("       is smaller than minimal error %e \n", Cfg.MinDerTol);
        Fatal("Derivatives error.");
    }
    // The points' chunks hold per-point values and the normal equations are summed in
    // point order whatever the cut, so the chunks only share the work: one for each
    // thread the pool will run.
    st->cpuCount = ThrPoolSize(CpuNum);
}

void MinReleaseModel()
{
    for (Molecule& m : MolList) MolTermZmGroups(&m, 1, -1);
    for (Molecule& m : MolList) MinFreeDerivStore(&m);
}
