// Speed of the Monte-Carlo confidence limits: the shortest runs of a histogram for
// the three probabilities (68.3, 95.4 and 99.73 %), as every cycle's statistics
// search them for each refined group, on 1000 bins (the default), 100000 and
// 1000000. The histogram holds 100000 samples of a normal distribution spread over
// the middle half of the bins, so that the runs are long and the empty tails wide.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "refine/mcstats.h"

namespace {
constexpr int Samples = 100000;

// Counts of the bins of a normal distribution of mean B/2 and deviation B/8.
std::vector<double> NormalHistogram(int B)
{
    std::vector<double> h(static_cast<std::size_t>(B), 0.0);
    const double mid = 0.5 * B, sd = B / 8.0;
    for (int k = 0; k < B; k++) {
        const double z0 = (k - mid) / sd, z1 = (k + 1 - mid) / sd;
        h[static_cast<std::size_t>(k)] =
            std::round(Samples * 0.5 * (std::erf(z1 / std::sqrt(2.0)) - std::erf(z0 / std::sqrt(2.0))));
    }
    return h;
}

void BM_McShortestRun(benchmark::State& state)
{
    const std::vector<double> h = NormalHistogram(static_cast<int>(state.range(0)));
    double W = 0.0;
    for (double v : h) W += v;
    for (auto _ : state) {
        for (double p : {0.683, 0.954, 0.9973}) {
            int lo = 0, hi = 0;
            McShortestRun(h, p, W, lo, hi);
            benchmark::DoNotOptimize(lo);
            benchmark::DoNotOptimize(hi);
        }
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_McShortestRun)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Complexity();
} // namespace
