// The refinement commands.
#include "refine/minimize.h"

#include <cstdio>

#include "core/fatal.h"
#include "core/log.h"
#include "core/parser.h"
#include "intensity/datasets.h"
#include "refine/lsqengine.h"
#include "refine/lsqstate.h"
#include "refine/minexpdata.h"
#include "refine/minfunc.h"
#include "refine/mingroups.h"
#include "refine/mininit.h"
#include "refine/minloop.h"
#include "refine/minstats.h"
#include "refine/prmvec.h"

namespace {
constexpr const char* Banner =
    "MinimizeMinimizeMinimizeMinimizeMinimizeMinimizeMinimizeMinimizeMinimizeMinimi\n";

// Functionals whose parts of the normal equations this build makes.
constexpr std::uint32_t FuncsBuilt = FuncGedSms;

[[noreturn]] void SetupFailed(const char* message)
{
    MinReleaseModel();
    Fatal(message);
}
} // namespace

int Minimize(const InpLine& line, int type)
{
    std::printf("Functional minimization....\n");
    std::fflush(stdout);
    LogPrint("\n");
    LogPrint(Banner);
    LsqFreeLast();
    FatalOnAllocFail([] { LastLsq = std::make_unique<LsqState>(); });
    LsqState* st = LastLsq.get();
    st->funcs = MinInitFunc(line.word(0));
    if (st->funcs == 0) SetupFailed("Init of LS functional failed.");
    if (st->funcs & ~FuncsBuilt) {
        const char* names[] = {"GEDSMS", "ROTCONST", "REGPRM", "RESTRGEOM"};
        for (int b = 0; b < 4; b++)
            if ((st->funcs & ~FuncsBuilt) & (1u << b))
                SetupFailed(Msg("Min> Functional %s is not supported by this build.", names[b]));
    }
    MinInitDeriv(st);
    const int mode = line.nint() > 0 ? 1 : line.nexcl() > 0 ? 2 : 0;
    int r = MinCollectPrms(st, mode, &line);
    if (r == 0) r = MinInitModel(st);
    if (r != 0) SetupFailed(Msg("Init of model failed (ret=%d)", r));
    r = MinInitExpData(st, &line);
    if (r != 0) SetupFailed(Msg("Init of experimental data failed (ret=%d)", r));
    MinPrintExpData(st);
    LogPrint("\n Parameters to be refined:\n");
    MinPrintPrms(st->groups.data(), st->groupCount());
    switch (type) {
    case MinTypeMinimize:
        MinLoop(st, 1);
        LsqPrintConv(*st);
        MinStatistics(st);
        break;
    default:
        // Robust rounds, Monte-Carlo and the optimisation of weights come with their
        // commands.
        SetupFailed(Msg("Min> Refinement type %d is not supported by this build.", type));
    }
    MinReleaseModel();
    LogPrint(Banner);
    LogPrint("\n");
    LogFlush();
    std::printf("Done.\n");
    std::fflush(stdout);
    return 0;
}

int MinimizeCommand(const InpLine& line)
{
    if (line.nword() < 1) Fatal(Msg("%s: functional type not defined.", line.name.c_str()));
    CheckDataSets(line.nrange(), line.ranges.data(), 1, 1, line);
    return Minimize(line, MinTypeMinimize);
}
