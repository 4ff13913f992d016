// Speed of the random generators (10^7 deviates) and of the smoothing spline with
// generalized cross-validation on 2000 points.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "numerics/gcvspline.h"
#include "numerics/random.h"

namespace {

constexpr int Deviates = 10000000;

void BM_RanUniform(benchmark::State& state)
{
    const int type = static_cast<int>(state.range(0));
    // A new state seeded the same way each iteration makes every pass draw the same sequence, and
    // the timing includes the seeding.
    for (auto _ : state) {
        RanState st;
        ran_init(st, type, 12345);
        double sum = 0.0;
        for (int i = 0; i < Deviates; i++) sum += ran_uniform(st);
        benchmark::DoNotOptimize(sum);
    }
    // Each iteration draws Deviates values, so the rate counter reports deviates per second for
    // the generator picked by range(0).
    state.SetItemsProcessed(state.iterations() * Deviates);
}
BENCHMARK(BM_RanUniform)->Arg(RanCombined)->Arg(RanMinStd)->Unit(benchmark::kMillisecond);

void BM_Gasdev2(benchmark::State& state)
{
    for (auto _ : state) {
        RanState st;
        ran_init(st, RanMinStd, 3333);
        double sum = 0.0, g1, g2;
        // Each gasdev2 call yields two deviates, so Deviates / 2 calls give Deviates values,
        // matching the items counted below.
        for (int i = 0; i < Deviates / 2; i++) {
            gasdev2(st, g1, g2);
            sum += g1 + g2;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * Deviates);
}
BENCHMARK(BM_Gasdev2)->Unit(benchmark::kMillisecond);

void BM_GcvSpline(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::vector<double> x(n), y(n), w(n, 1.0), c(n), wk(static_cast<std::size_t>(GcvWorkSize(2, n))), q(4);
    RanState st;
    ran_init(st, RanMinStd, 7);
    for (int i = 0; i < n; i++) {
        double g1, g2;
        gasdev2(st, g1, g2);
        // Abscissae rise by 35 / n from 0.02 (0.0175 for n = 2000) and never reach zero, so
        // sin(x)/x stays finite.
        x[i] = 0.02 + 35.0 * i / n;
        y[i] = std::sin(x[i]) / x[i] + 0.01 * g1;
    }
    for (auto _ : state) {
        int ret = gcvspl(x.data(), y.data(), w.data(), 2, n, c.data(), -1.0, wk.data());
        double sum = 0.0;
        int l = 1;
        // The spline is evaluated back at every abscissa, so each iteration times both the fit and
        // n evaluations.
        for (int i = 0; i < n; i++) sum += splder(0, 2, n, x.data(), c.data(), &l, x[i], q.data());
        benchmark::DoNotOptimize(ret);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_GcvSpline)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace
