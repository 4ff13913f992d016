// Speed of the numerical workhorses: the SVD of a 200 x 200 matrix (the refinement's
// damped steps) and the evaluation of a spline at 10^6 points (scattering factors,
// backgrounds and image rows).
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "numerics/spline.h"
#include "numerics/svd.h"

namespace {
RealMat RandomMatrix(int n)
{
    std::mt19937_64 gen(20240113);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    RealMat a(1, n, 1, n);
    for (int i = 1; i <= n; i++)
        for (int j = 1; j <= n; j++) a[i][j] = u(gen);
    return a;
}

void BM_Svd200(benchmark::State& state)
{
    const int n = 200;
    const RealMat a0 = RandomMatrix(n);
    RealVec w(1, n);
    RealMat v(1, n, 1, n);
    for (auto _ : state) {
        RealMat a = a0;
        svdcmp(a, n, n, w, v, "bench");
        benchmark::DoNotOptimize(w.data());
    }
}
BENCHMARK(BM_Svd200)->Unit(benchmark::kMillisecond);

// A natural spline of 1000 knots of a smooth curve, evaluated at 10^6 increasing
// points: with the remembered bracket (the long runs of the callers) and with the
// full search.
struct SplineTable {
    static constexpr long Knots = 1000;
    static constexpr long Points = 1000000;
    RealVec xa{1, Knots}, ya{1, Knots}, y2a{1, Knots};
    SplineTable()
    {
        for (long i = 1; i <= Knots; i++) {
            xa[i] = 0.03 * i + 1e-5 * i * i;
            ya[i] = std::sin(xa[i]) * std::exp(-0.01 * xa[i]);
        }
        spline_y2(xa, ya, static_cast<int>(Knots), 1e30, 1e30, y2a);
    }
    double X(long k) const { return xa[1] + (xa[Knots] - xa[1]) * k / Points; }
};

void BM_SplintSec1e6(benchmark::State& state)
{
    const SplineTable t;
    for (auto _ : state) {
        long klo = 1, khi = 2;
        double sum = 0.0, y;
        for (long k = 0; k < SplineTable::Points; k++) {
            splint_sec(t.xa, t.ya, t.y2a, SplineTable::Knots, &y, &klo, t.X(k), &khi);
            sum += y;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * SplineTable::Points);
}
BENCHMARK(BM_SplintSec1e6)->Unit(benchmark::kMillisecond);

void BM_SplintRan1e6(benchmark::State& state)
{
    const SplineTable t;
    for (auto _ : state) {
        double sum = 0.0, y;
        for (long k = 0; k < SplineTable::Points; k++) {
            splint_ran(t.xa, t.ya, t.y2a, SplineTable::Knots, &y, t.X(k));
            sum += y;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * SplineTable::Points);
}
BENCHMARK(BM_SplintRan1e6)->Unit(benchmark::kMillisecond);
} // namespace
