// The refinement commands.
#include "refine/minimize.h"

#include <cstdio>

#include "core/fatal.h"
#include "core/log.h"
#include "core/parser.h"
#include "intensity/datasets.h"
#include "refine/lsqengine.h"
#include "refine/lsqstate.h"
#include "refine/mcgroups.h"
#include "refine/mcmin.h"
#include "refine/minexpdata.h"
#include "refine/minfunc.h"
#include "refine/mingroups.h"
#include "refine/mininit.h"
#include "refine/minloop.h"
#include "refine/minoptalpha.h"
#include "refine/minrobust.h"
#include "refine/minstats.h"
#include "refine/prmvec.h"

namespace {
// Framing line logged before and after each refinement.
constexpr const char* Banner =
    "MinimizeMinimizeMinimizeMinimizeMinimizeMinimizeMinimizeMinimizeMinimizeMinimi\n";

// Releases what the set-up has already left in the molecules before the run ends.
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
    // The previous refinement's state is freed. The new one stays in LastLsq after this call
    // returns, because the end releases only the molecules' storage.
    LsqFreeLast();
    FatalOnAllocFail([] { LastLsq = std::make_unique<LsqState>(); });
    LsqState* st = LastLsq.get();
    st->funcs = MinInitFunc(line.word(0));
    if (st->funcs == 0) SetupFailed("Init of LS functional failed.");
    MinInitDeriv(st);
    // Any integers on the line select mode 1; otherwise any exclusions select mode 2; otherwise
    // every group is taken.
    const int mode = line.nint() > 0 ? 1 : line.nexcl() > 0 ? 2 : 0;
    int r = MinCollectPrms(st, mode, &line);
    // The uncarried-group warning runs only after a collection without conflict. MinInitModel
    // needs the collected groups.
    if (r == 0) MinWarnUncarriedGroups(*st, line);
    if (r == 0) r = MinInitModel(st);
    if (r != 0) SetupFailed(Msg("Init of model failed (ret=%d)", r));
    if (type == MinTypeMonteCarlo && (r = McCollectPrms(st, &line)) != 0)
        SetupFailed(Msg("Monte-Carlo init failed (ret=%d)", r));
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
    case MinTypeRobust:
        // ROBUST runs its rounds and then one ordinary refinement, whose convergence and
        // statistics are reported.
        MinRobust(st);
        MinLoop(st, 1);
        LsqPrintConv(*st);
        MinStatistics(st);
        break;
    case MinTypeOptAlpha: {
        LogPrint("\n Optimization of Alpha....\n");
        std::printf(" Optimization of Alpha...");
        std::fflush(stdout);
        // Needs exactly two functionals, e.g. "GEDSMS+ROTCONST". Otherwise it logs the refusal and
        // prints "Err", yet Minimize still returns 0.
        if (MinFuncCount(st->funcs) == 2) {
            MinOptAlpha(st);
        } else {
            LogPrint("Cannot optimize Alpha if number of functionals != 2.\n\n");
            std::printf("Err");
            std::fflush(stdout);
        }
        break;
    }
    case MinTypeMonteCarlo:
        MinLoop(st, 1);
        LsqPrintConv(*st);
        MinStatistics(st);
        // The Monte-Carlo search starts from the result of the ordinary refinement just reported.
        McMinimize(st);
        break;
    }
    MinReleaseModel();
    LogPrint(Banner);
    LogPrint("\n");
    LogFlush();
    std::printf("Done.\n");
    std::fflush(stdout);
    return 0;
}

int MinimizeAs(const InpLine& line, int type)
{
    // The functional word and the curves are checked before any state is built.
    if (line.nword() < 1) Fatal(Msg("%s: functional type not defined.", line.name.c_str()));
    CheckDataSets(line.nrange(), line.ranges.data(), 1, 1, line);
    return Minimize(line, type);
}

int MinimizeCommand(const InpLine& line) { return MinimizeAs(line, MinTypeMinimize); }
int RobustCommand(const InpLine& line) { return MinimizeAs(line, MinTypeRobust); }
int OptAlphaCommand(const InpLine& line) { return MinimizeAs(line, MinTypeOptAlpha); }
