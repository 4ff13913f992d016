// Speed of the vector exponential and sine on blocks of 1000 doubles, against the C
// library's scalar routines, on every instruction set the processor offers: the
// counter ns_per_value is the time per value.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include <hwy/targets.h>

#include "numerics/vecmath.h"

namespace {
constexpr std::size_t Block = 1000;

std::vector<double> Args(bool sine)
{
    std::vector<double> x(Block);
    for (std::size_t i = 0; i < Block; i++)
        x[i] = sine ? 1200.0 * std::fmod(0.618034 * static_cast<double>(i), 1.0)
                    : -200.0 * std::fmod(0.414214 * static_cast<double>(i), 1.0);
    return x;
}

void Counters(benchmark::State& state)
{
    state.counters["ns_per_value"] = benchmark::Counter(
        static_cast<double>(Block), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// range(0): 0 exp, 1 sin; range(1): 0 the C library, else a target mask of Highway.
void BM_VecMath(benchmark::State& state)
{
    const bool sine = state.range(0) != 0;
    const std::int64_t target = state.range(1);
    if (target != 0 && !(hwy::SupportedTargets() & target)) {
        state.SkipWithError("instruction set not available");
        return;
    }
    hwy::SetSupportedTargetsForTest(target);
    const std::vector<double> x = Args(sine);
    std::vector<double> y(Block);
    for (auto _ : state) {
        if (target == 0) {
            for (std::size_t i = 0; i < Block; i++) y[i] = sine ? std::sin(x[i]) : std::exp(x[i]);
        } else {
            benchmark::DoNotOptimize(sine ? VecSin(x.data(), y.data(), Block) : VecExp(x.data(), y.data(), Block));
        }
        benchmark::DoNotOptimize(y.data());
    }
    if (target != 0) state.SetLabel(VecMathTarget());
    hwy::SetSupportedTargetsForTest(0);
    Counters(state);
}
BENCHMARK(BM_VecMath)
    ->ArgsProduct({{0, 1}, {0, HWY_AVX3, HWY_AVX2, HWY_SSE4, HWY_EMU128}})
    ->Unit(benchmark::kMicrosecond);
} // namespace
