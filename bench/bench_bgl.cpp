// Speed of a whole background job on a 1000-point curve of the CCl4 standard: the
// model sM(s), the raw background and its smoothing spline with the smoothing value
// found automatically, by the inflection criterion (a few dozen splines) or by the
// spectral criterion (each trial line also costs two direct Fourier transforms), and
// the experimental sM(s).
#include <benchmark/benchmark.h>

#include <cmath>

#include "bench/benchmol.h"
#include "core/settings.h"
#include "intensity/bglcalc.h"
#include "intensity/bgljob.h"
#include "intensity/curves.h"
#include "intensity/modint.h"
#include "intensity/scatblock.h"
#include "intensity/scattab.h"
#include "intensity/sector.h"
#include "intensity/standards.h"
#include "molecule/molecule.h"

namespace {
constexpr int Points = 1000;

// A CCl4 standard curve from s = 2 to 35 under mbgl: a falling background times
// (1 + sM/s), with a small ripple standing for noise.
void Setup()
{
    SecInitAll();
    SetMolScatHooks(MolFreeScat, GfMatrix);
    Cfg.EDElScatFacMethod = 3;  // Born1Pot1
    Cfg.EDInelScatFacMethod = 0;
    IntFreeAll();
    GedCurveSets.resize(1);
    GedCurveSets[0].curves.emplace_back();
    IntAllocPoints(0, 0, Points);
    GedCurve& c = GedCurveSets[0].curves[0];
    c.Std = StdCCl4;
    c.Lam = 0.05;
    c.NtoP = 500.0;
    c.IModel = ImodelMbgl;
    for (int i = 0; i < Points; i++) c.s[static_cast<std::size_t>(i)] = 2.0 + 33.0 * i / (Points - 1);
    GedDataReady = 1;
    IntCalcModSms(0, 0);
    for (int i = 0; i < Points; i++) {
        const std::size_t k = static_cast<std::size_t>(i);
        const double s = c.s[k];
        c.I[k] = 1000.0 * std::exp(-0.12 * s) * (1.0 + c.smsMod[k] / s) + 0.5 * std::sin(41.0 * s);
    }
}

void Teardown()
{
    FreeStd();
    IntFreeAll();
    ScatTabFree();
    GedDataReady = 0;
    // The start's settings again: the benchmarks after these (the refinement's
    // digests of alpha among them) must not meet this file's scattering methods.
    BenchStartSettings();
}

BglJob SplineJob()
{
    BglJob job;
    job.ref = CurveRef{0, 0};
    job.model = ImodelMbgl;
    job.approx = BglApproxSpline;
    job.tol = 1e-3;
    return job;
}

void BM_BglInflections(benchmark::State& state)
{
    Setup();
    BglJob job = SplineJob();
    job.ninflIn = static_cast<int>(state.range(0));
    for (auto _ : state) {
        if (BglCalc(job) != 0) state.SkipWithError("background failed");
        benchmark::DoNotOptimize(GedCurveSets[0].curves[0].smsExp.data());
    }
    Teardown();
}
BENCHMARK(BM_BglInflections)->Arg(3)->Arg(10)->Unit(benchmark::kMillisecond);

void BM_BglSpectralTarget(benchmark::State& state)
{
    Setup();
    Cfg.BglPSDStrRmin = 1.0;
    Cfg.BglPSDStrRmax = 5.0;
    BglJob job = SplineJob();
    job.rbpsdThr = -15.0;
    for (auto _ : state) {
        if (BglCalc(job) != 0) state.SkipWithError("background failed");
        benchmark::DoNotOptimize(GedCurveSets[0].curves[0].smsExp.data());
    }
    Teardown();
}
BENCHMARK(BM_BglSpectralTarget)->Unit(benchmark::kMillisecond);
} // namespace
