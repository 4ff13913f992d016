// Optimisation of the weight of a functional.
#include "refine/minoptalpha.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "core/fatal.h"
#include "core/log.h"
#include "core/settings.h"
#include "numerics/machar.h"
#include "numerics/minim1d.h"
#include "numerics/runstat.h"
#include "numerics/vector.h"
#include "refine/lsqstate.h"
#include "refine/minfunc.h"
#include "refine/minloop.h"
#include "refine/prmvec.h"

namespace {
// The weight a trial value of 0 or below is replaced by.
constexpr double AlphaFloor = 1e-30;
// Relative tolerance of the golden-section search of the weight.
constexpr double AlphaTol = 0.001;

// Each row pairs two functionals (funcs bits) with the setting whose weight is tuned. q1 and q2
// point to the state's two X^2 parts, and title and line are the log texts for the run and for
// each trial.
struct AlphaRow {
    std::uint32_t funcs;
    double* weight;
    const char* name;
    double LsqState::*q1;
    double LsqState::*q2;
    const char* title;
    const char* line;
};

// The first row whose bits are all set in funcs wins. For example, GED, rotational constants and
// regularisation together match the first row.
const AlphaRow* FindRow(std::uint32_t funcs)
{
    static const AlphaRow Rows[] = {
        {FuncGedSms | FuncRegPrm, &Cfg.RegAlpha, "RegAlpha", &LsqState::x2Ged, &LsqState::x2Reg,
         "  Optimizing RegAlpha with respect to GEDSMS functional.\n",
         "   RegAlpha=%10.5e GedQQ=%10.5e  RegQQ=%10.5e Func=%10.5e\n"},
        {FuncRotConst | FuncRegPrm, &Cfg.RegAlpha, "RegAlpha", &LsqState::x2Rot, &LsqState::x2Reg,
         "  Optimizing RegAlpha with respect to ROTCONST functional.\n",
         "   RegAlpha=%10.5e MwQQ=%10.5e  RegQQ=%10.5e Func=%10.5e\n"},
        {FuncGedSms | FuncRotConst, &Cfg.RotConstAlpha, "RotConstAlpha", &LsqState::x2Ged, &LsqState::x2Rot,
         "  Optimizing RotConstAlpha with respect to GEDSMS functional.\n",
         "   RotConstAlpha=%10.5e GedQQ=%10.5e  MwQQ=%10.5e Func=%10.5e\n"},
        {FuncGedSms | FuncRestrGeom, &Cfg.RestrGeomAlpha, "RestrGeomAlpha", &LsqState::x2Ged, &LsqState::x2Restr,
         "  Optimizing RestrGeomAlpha with respect to GEDSMS functional.\n",
         "   RestrGeomAlpha=%10.5e GedQQ=%10.5e  MwQQ=%10.5e Func=%10.5e\n"},
    };
    for (const AlphaRow& r : Rows)
        if ((funcs & r.funcs) == r.funcs) return &r;
    return nullptr;
}
} // namespace

int MinFuncCount(std::uint32_t funcs)
{
    // Only the four functional bits are counted, so other bits in funcs do not change the count.
    return popcount32(funcs & (FuncGedSms | FuncRotConst | FuncRegPrm | FuncRestrGeom));
}

// For example, q1 = e^2 and q2 = 1 give d = 2 and a balance of 4. A NaN part fails the positive
// test and also gives the largest double.
double MinAlphaBalance(double q1, double q2)
{
    // Logarithms of each part, never of their quotient: a quotient of parts far
    // apart would leave the double range.
    if (!(q1 > 0.0) || !(q2 > 0.0)) return MathInfo.xmax;
    const double d = std::log(q1) - std::log(q2);
    return d * d;
}

double MinAlphaFunc(void*, double alpha)
{
    // The state comes from LastLsq, not from ctx. The weight is changed only for an exact pair of
    // functionals.
    LsqState* st = LastLsq.get();
    const AlphaRow* row = MinFuncCount(st->funcs) == 2 ? FindRow(st->funcs) : nullptr;
    if (row) *row->weight = alpha > 0.0 ? alpha : AlphaFloor;
    const int n = st->groupCount();
    RealVec start;
    FatalOnAllocFail([&] { start = dvector(1, n > 0 ? n : 1); });
    // The start values are saved and put back by MinSetPrms, so every trial weight is minimised
    // from the same point and the trials compare fairly.
    for (int k = 1; k <= n; k++) start[k] = st->groups[static_cast<std::size_t>(k - 1)].startValue;
    MinInitDeriv(st);
    MinLoopQuiet(st);
    double func = 0.0;
    if (row) {
        const double q1 = st->*(row->q1), q2 = st->*(row->q2);
        func = MinAlphaBalance(q1, q2);
        LogMsg(row->line, *row->weight, q1, q2, func);
    }
    MinSetPrms(start, st);
    return func;
}

void MinOptAlpha(LsqState* st)
{
    const AlphaRow* row = FindRow(st->funcs);
    if (!row) Fatal("Unsupported combination of functionals.");
    double& w = *row->weight;
    // A zero weight would make both bracket points 0, so it starts from 1.
    if (w == 0.0) w = 1.0;
    LogPrint(row->title);
    if (row->weight == &Cfg.RegAlpha && (row->funcs & FuncRotConst))
        LogMsg("  RotConstAlpha=%.6e\n", Cfg.RotConstAlpha);
    LogMsg("  Initial %s=%.6e\n", row->name, w);
    // The bracket starts at 10 and 100 times the weight, e.g. 5 and 50 for a weight of 0.5. mnbrak
    // widens it, and golden leaves the minimum in w, the setting itself.
    double a = 10.0 * w, b = 100.0 * w, c = 0.0, fa = 0.0, fb = 0.0, fc = 0.0;
    mnbrak(&a, &b, &c, &fa, &fb, &fc, MinAlphaFunc, nullptr);
    golden(MinAlphaFunc, &w, nullptr, a, b, c, AlphaTol);
    // The minimum may lie at or below 0, where every trial used the floor: later
    // refinements get that weight, never a weight of 0 or below.
    if (!(w > 0.0)) w = AlphaFloor;
    LogMsg("  Optimized %s=%.6e\n", row->name, w);
    LogPrint("Optimization of Alpha done.\n");
    // "Ok" goes to standard output without a newline and is flushed at once.
    std::printf("Ok");
    std::fflush(stdout);
}
