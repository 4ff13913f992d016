// Golden-section refinement by group.
#include "refine/goldsec.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/fatal.h"
#include "core/log.h"
#include "core/settings.h"
#include "molecule/molprm.h"
#include "numerics/machar.h"
#include "numerics/minim1d.h"
#include "refine/lsqengine.h"
#include "refine/lsqstate.h"
#include "refine/mincalc.h"
#include "refine/prmvec.h"

namespace {
// The problem of the running sweep: mnbrak and golden pass no context of ours.
LsqState* GoldState = nullptr;
// Relative half-width of the starting bracket around a group's value.
constexpr double GoldStartWidth = 1e-4;
// Length of one line of the sweep's report.
constexpr std::size_t GoldLineMax = 256;

double Sweep(LsqState* st, bool report, double x2)
{
    // MinGroupFunc reads the problem through GoldState; it is cleared on both exits so no stale
    // pointer outlives the sweep.
    GoldState = st;
    // Reset here, then raised to the largest relative addition of any group in the sweep.
    st->maxRelAdd = 0.0;
    const int n = st->groupCount();
    if (n == 0) {
        GoldState = nullptr;
        return x2;
    }
    // Golden-section search cannot resolve better than about sqrt(eps), so a smaller configured
    // tolerance is raised to that.
    const double tol = std::max(Cfg.LsqAddTol, std::sqrt(MathInfo.eps));
    double result = x2;
    char line[GoldLineMax];
    // Groups are minimised one at a time, last to first; each one sees the values already kept for
    // the groups before it in the sweep.
    for (int g = n - 1; g >= 0; g--) {
        st->goldGroup = g;
        const MinPrm& p = st->groups[static_cast<std::size_t>(g)];
        const double cur = MinPrmValue(p);
        // The bracket starts at ±0.01 % of the current value. For example, cur = 2 gives a =
        // 1.9998 and b = 2.0002.
        double a = cur - GoldStartWidth * cur, b = cur + GoldStartWidth * cur, cc = 0.0;
        double fa = 0.0, fb = 0.0, fc = 0.0;
        mnbrak(&a, &b, &cc, &fa, &fb, &fc, MinGroupFunc, nullptr);
        if (report) {
            std::snprintf(line, sizeof line, "     Group=%ld mnbrak:[%e->%e;%e->%e;%e->%e]\n",
                          static_cast<long>(p.group), a, fa, b, fb, cc, fc);
            LogPrint(line);
        }
        switch (p.type) {
        case PrmScale:
        case PrmMolx:
        case PrmBond:
        case PrmAngle:
        case PrmAmpl:
        case PrmAmplScale:
        case PrmRa:
            // For these codes the third bracket point is not allowed below 0; a and b are left as
            // mnbrak returned them.
            if (cc < 0.0) cc = 0.0;
            break;
        case PrmDihedral:
        case PrmPotCoef:
        case PrmCart: break;
        default: Fatal(Msg("Unknown parameter type [%d]", p.type));
        }
        double xmin = cur;
        golden(MinGroupFunc, &xmin, nullptr, a, b, cc, tol);
        // With goldKeep set, the evaluation at xmin keeps the shift in the parameters, and its X^2
        // becomes the sweep's result.
        st->goldKeep = 1;
        result = MinGroupFunc(nullptr, xmin);
        st->goldKeep = 0;
        // The move is measured relative to the value before this group's search.
        st->maxRelAdd = std::max(st->maxRelAdd, LsqRelAddition(cur - xmin, cur));
        if (report) {
            std::snprintf(line, sizeof line, "     Group=%ld [%.8e -> %.8e] X^2=%.15e\n", static_cast<long>(p.group),
                          cur, xmin, result);
            LogPrint(line);
        }
    }
    GoldState = nullptr;
    return result;
}
} // namespace

double MinGroupFunc(void*, double x)
{
    LsqState* st = GoldState;
    if (Cfg.debug > 1) LogMsg("      p=% .10e", x);
    const int n = st->groupCount();
    RealVec add = dvector(1, n);
    const MinPrm& p = st->groups[static_cast<std::size_t>(st->goldGroup)];
    // Only the current group's entry is nonzero; it is the distance from the group's present value
    // to x, so the group lands on x.
    add[st->goldGroup + 1] = x - MinPrmValue(p);
    double x2;
    // The mode, limit pair 0 with the largest double applies when goldKeep is set, and 1 with -1
    // otherwise; the header documents this as kept or undone.
    if (st->goldKeep != 0)
        x2 = MinCalcFunc(add, 0, st, MathInfo.xmax);
    else
        x2 = MinCalcFunc(add, 1, st, -1.0);
    if (Cfg.debug > 1) std::fprintf(LogFile ? LogFile : stdout, " X^2=%.15e\n", x2);
    return x2;
}

double MinGoldSec(LsqState* st, int verbose, double x2)
{
    return Sweep(st, verbose != 0 && Cfg.debug > 0, x2);
}

double MinGoldSecQuiet(LsqState* st, double x2)
{
    return Sweep(st, false, x2);
}
