// Robust refinement by Tukey's bisquare weights.
#include "refine/minrobust.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/fatal.h"
#include "core/log.h"
#include "core/settings.h"
#include "intensity/curves.h"
#include "intensity/modint.h"
#include "molecule/inertia.h"
#include "molecule/molecule.h"
#include "numerics/machar.h"
#include "numerics/runstat.h"
#include "refine/lsqstate.h"
#include "refine/minfunc.h"
#include "refine/minloop.h"

// d is a residual divided by the scale. The factor becomes the sigma, so the point's weight
// 1/sigma^2 equals q^2, the bisquare weight. For example, d^2/RobustTuning2 = 0.25 gives q = 0.75,
// a factor of about 1.333 and a weight of 0.5625.
double MinRobustFactor(double d)
{
    if (d > RobustTuning) return MathInfo.xmax;
    const double q = 1.0 - d * d / RobustTuning2;
    // d = c itself leaves a rounding rest; should it ever be 0 the point weighs 0.
    return q > 0.0 ? 1.0 / q : MathInfo.xmax;
}

double MinRobustFactors(const std::vector<double>& resid, std::vector<double>& factor)
{
    std::vector<double> a;
    FatalOnAllocFail([&] { a.resize(resid.size()); });
    for (std::size_t i = 0; i < resid.size(); i++) a[i] = std::fabs(resid[i]);
    // The median is taken over the non-zero absolute residuals only.
    const double m = median_nonzero(a.data(), a.size());
    if (Cfg.debug >= 1) LogMsg("Residuals median=%f \n", m);
    // A zero or NaN median returns 0 and leaves every factor as the caller set it.
    if (!(m > 0.0)) return 0.0;
    const double scale = RobustMadScale * m;
    // factor must already hold at least as many entries as resid.
    for (std::size_t i = 0; i < resid.size(); i++) factor[i] = MinRobustFactor(std::fabs(resid[i]) / scale);
    return m;
}

namespace {
// All model curves are recomputed first. The residuals of all curves are pooled in curve order
// under one median, and the factors go back in that same order, replacing the previous sigmas
// rather than multiplying them.
void ReweightCurves(LsqState* st)
{
    std::vector<double> resid, factor;
    for (const LsqCurve& lc : st->curves) IntCalcModSms(lc.set, lc.curve);
    for (const LsqCurve& lc : st->curves) {
        const GedCurve& c = *CurveFind(lc.set, lc.curve);
        for (std::size_t i = 0; i < static_cast<std::size_t>(c.npts); i++)
            FatalOnAllocFail([&] { resid.push_back(c.smsExp[i] - c.Scale * c.smsMod[i]); });
    }
    FatalOnAllocFail([&] { factor.assign(resid.size(), 1.0); });
    if (MinRobustFactors(resid, factor) == 0.0) Fatal("Median of residuals is zero.");
    std::size_t k = 0;
    for (const LsqCurve& lc : st->curves) {
        GedCurve& c = *CurveFind(lc.set, lc.curve);
        for (std::size_t i = 0; i < static_cast<std::size_t>(c.npts); i++) c.sigSM[i] = factor[k++];
    }
}

void ReweightRotConsts(LsqState* st)
{
    // The rotational constants get a median of their own, apart from the GED points.
    const auto n = static_cast<std::size_t>(st->rotCount());
    std::vector<double> resid, factor;
    FatalOnAllocFail([&] {
        resid.resize(n);
        factor.assign(n, 1.0);
    });
    for (Molecule& m : MolList) MolCalcRotConstAll(m, 0);
    for (std::size_t q = 0; q < n; q++) resid[q] = *st->rotExp[q] - *st->rotModel[q];
    if (MinRobustFactors(resid, factor) == 0.0) Fatal("Median of residuals is zero.");
    for (std::size_t q = 0; q < n; q++) *st->rotSigma[q] = factor[q];
}
} // namespace

void MinRobust(LsqState* st)
{
    LogPrint("\n");
    LogAndStdout("Robust minimization (Tukey's bisquare weights)...\n");
    // A count of 0 or below runs no rounds.
    long rounds = Cfg.MinRobMaxIter;
#ifdef VORN_HARNESS
    // As the iterations of each round (MinInitDeriv): the default number of rounds.
    rounds = std::min(rounds, HarnessMaxRobustRounds);
#endif
    // Each round minimises with the current weights and then reweights. The printed X^2 is from
    // before the reweighting, and the last round's weights are not used in any further
    // minimisation here.
    for (long i = 1; i <= rounds; i++) {
        const double x2 = MinLoopQuiet(st);
        MinInitDeriv(st);
        if (st->funcs & FuncGedSms) ReweightCurves(st);
        if (st->funcs & FuncRotConst) ReweightRotConsts(st);
        LogAndStdout(Msg("%5ld  X^2: %1.6e \n", i, x2));
    }
    LogAndStdout("Robust minimization done.\n\n");
}
