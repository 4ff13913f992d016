// Speed of the automatic choice of the smoothing value of a background line on a
// 1000-point curve: the inflection criterion (a few dozen smoothing splines) and the
// spectral criterion (each trial line also costs one Fourier transform of the line;
// the intensity's spectrum is computed once per search).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "core/settings.h"
#include "intensity/bgljob.h"
#include "intensity/curves.h"
#include "intensity/smoothspl.h"

namespace {
constexpr int Points = 1000;

// s from 2 to 35: a falling background, a molecular signal and a fast ripple.
struct Curve1000 {
    std::vector<double> s, I, sig;
    Curve1000()
    {
        for (int i = 0; i < Points; i++) {
            double x = 2.0 + 33.0 * i / (Points - 1);
            s.push_back(x);
            I.push_back(1000.0 * std::exp(-0.12 * x) + 60.0 * std::sin(2.0 * x) / x +
                        25.0 * std::sin(3.1 * x) / x + 0.8 * std::sin(41.0 * x));
            sig.push_back(0.01 * std::sqrt(I.back()));
        }
    }
};

void BM_SmoothInflections(benchmark::State& state)
{
    Curve1000 c;
    std::vector<double> out(Points);
    const int ninfl = static_cast<int>(state.range(0));
    for (auto _ : state) {
        double q = -1.0;
        benchmark::DoNotOptimize(spline_smooth(c.s.data(), c.I.data(), c.sig.data(), out.data(), Points,
                                               ninfl, &q, nullptr, 0, nullptr));
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_SmoothInflections)->Arg(3)->Arg(10)->Unit(benchmark::kMillisecond);

void BM_SmoothSpectralTarget(benchmark::State& state)
{
    Curve1000 c;
    GedCurveSets.assign(1, GedCurveSet{});
    GedCurveSets[0].curves.resize(1);
    IntAllocPoints(0, 0, Points);
    GedCurve& g = *CurveFind(0, 0);
    g.s = c.s;
    g.I = c.I;
    const GlobalSettings saved = Cfg;
    Cfg.BglPSDStrRmin = 1.0;
    Cfg.BglPSDStrRmax = 5.0;
    BglJob job;
    job.ref = CurveRef{0, 0};
    std::vector<double> out(Points);
    const double target = -15.0;
    for (auto _ : state) {
        double q = -1.0;
        benchmark::DoNotOptimize(spline_smooth(c.s.data(), c.I.data(), c.sig.data(), out.data(), Points,
                                               -1, &q, &target, 0, &job));
        benchmark::DoNotOptimize(out.data());
    }
    Cfg = saved;
    IntFreeAll();
}
BENCHMARK(BM_SmoothSpectralTarget)->Unit(benchmark::kMillisecond);
} // namespace
