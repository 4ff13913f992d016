// Speed of the transforms of real data of a curve's length (1000 points, no power of
// two): the direct sum with a sine and a cosine per term, and FFTW's plan.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "numerics/fourier.h"
#include "numerics/realdft.h"

namespace {
std::vector<double> Data(int n)
{
    std::vector<double> x(static_cast<std::size_t>(n));
    for (int k = 0; k < n; k++) x[static_cast<std::size_t>(k)] = std::exp(-0.01 * k) + std::sin(2.7 * k);
    return x;
}

void BM_DirectDft(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::vector<double> x = Data(n), zero(x.size(), 0.0), re(x.size()), im(x.size());
    for (auto _ : state) {
        dft(x.data(), zero.data(), re.data(), im.data(), n, 0);
        benchmark::DoNotOptimize(re.data());
    }
}
BENCHMARK(BM_DirectDft)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_RealDft(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const std::vector<double> x = Data(n);
    RealDft t;
    RealDftMake(t, n);
    for (auto _ : state) {
        for (std::size_t k = 0; k < x.size(); k++) t.in[k] = x[k];
        RealDftRun(t);
        benchmark::DoNotOptimize(t.out.data());
    }
}
BENCHMARK(BM_RealDft)->Arg(1000)->Arg(1009)->Unit(benchmark::kMicrosecond);

// The plan itself, made once per smoothing search.
void BM_RealDftMake(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        RealDft t;
        benchmark::DoNotOptimize(RealDftMake(t, n));
    }
}
BENCHMARK(BM_RealDftMake)->Arg(1000)->Unit(benchmark::kMicrosecond);
} // namespace
