// Speed of IMAGE INTSCAN on a 2000 x 2000 16-bit pattern at 10 px/mm: densities,
// centre search, set-up and five refinement iterations, on 1 and on 8 worker threads;
// and the set-up alone (no iteration) for the cost of one iteration by difference.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>

#include "core/log.h"
#include "core/settings.h"
#include "core/threads.h"
#include "image/imgrec.h"
#include "image/intscan.h"
#include "intensity/curves.h"

namespace {
constexpr long Side = 2000;

// A record with loaded pixels: a smooth radial density round (1003, 991) with rings.
void Pattern(ImgRec& img)
{
    img = ImgRec{};
    img.name = "bench.tif";
    ImgAlloc(img, Side, Side);
    img.BitsPerSample[0] = 16;
    img.loaded = 1;
    img.ResolutionUnit = 2;
    img.XResolution = img.YResolution = 254.0;
    img.NozToPlate = 250.0;
    img.IntRfr = 20.0;
    img.IntRto = 90.0;
    img.fog = 0.0;
    for (long i = 0; i < Side; i++)
        for (long j = 0; j < Side; j++) {
            const double r = std::hypot(i - 991.0, j - 1003.0) / 10.0;
            const double D = 0.4 + 0.3 * std::exp(-r / 40.0) * (1.0 + 0.3 * std::sin(r / 3.0));
            img.pixels[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] =
                static_cast<std::uint32_t>(std::lround(65535.0 * (1.0 - std::pow(10.0, -D))));
        }
}

void Run(benchmark::State& state, int iterations)
{
    if (!LogFile) LogFile = std::tmpfile();
    Cfg.WriteCurveImg = 0;
    Cfg.IntScanIter = iterations;
    const int saved = CpuNum;
    CpuNum = static_cast<int>(state.range(0));
    ImgRec img;
    for (auto _ : state) {
        state.PauseTiming();
        Pattern(img);
        // Without iterations the sector centre cannot move apart from the centre.
        if (iterations == 0) img.IntVarFlags &= ~ImgVarSecCentre;
        IntFreeAll();
        std::rewind(LogFile);
        state.ResumeTiming();
        IntScanRun(img);
    }
    CpuNum = saved;
    IntFreeAll();
}

void BM_IntScan5Iter(benchmark::State& state)
{
    Run(state, 5);
}
void BM_IntScanSetupOnly(benchmark::State& state)
{
    Run(state, 0);
}
} // namespace

BENCHMARK(BM_IntScan5Iter)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_IntScanSetupOnly)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
