// Speed of the normal-mode calculation (DIAGF2MC) of 60 atoms, a 180 x 180 Jacobi
// diagonalisation, and of the conversion of a cubic force field to normal
// coordinates for 20 atoms (60 coordinates), against the direct sum over all index
// triples that the conversion replaces, on 6 atoms. The direct sum grows as (3N)^6:
// its time on 6 atoms times (60/18)^6 is its time on 20.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "molecule/molecule.h"
#include "molecule/periodic.h"
#include "molecule/vibdata.h"
#include "numerics/symcube.h"
#include "vibration/f3n.h"
#include "vibration/vmod.h"

namespace {
// n carbon atoms at random places, a random positive definite force field, its
// modes, and a random cubic field.
void Build(Molecule& m, int n, std::uint32_t seed)
{
    MolInit(m);
    m.name = "bench";
    MolAtoms& a = m.atoms;
    a.atomCount = a.realAtomCount = n;
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int k = 0; k < n; k++) {
        a.atomSymbols.push_back({'C', ' '});
        a.atomicNumbers.push_back(6);
        a.masses.push_back(IsotopeMass(6));
        a.x.push_back(3.0 * u(gen));
        a.y.push_back(3.0 * u(gen));
        a.z.push_back(3.0 * u(gen));
    }
    a.geomFlags = 3;
    const std::int64_t dim = 3 * n;
    std::vector<double> b(static_cast<std::size_t>(dim * dim));
    for (double& x : b) x = u(gen);
    VibMake(m.vib.F2C, dim);
    for (std::int64_t p = 0; p < dim; p++)
        for (std::int64_t q = 0; q < dim; q++) {
            double s = p == q ? 1.0 : 0.0;
            for (std::int64_t k = 0; k < dim; k++)
                s += b[static_cast<std::size_t>(p * dim + k)] * b[static_cast<std::size_t>(q * dim + k)] / dim;
            m.vib.F2C(p, q) = 0.1 * s;
        }
    CalcVmod(&m, 0);
    VibMake(m.vib.F3C, dim);
    for (double& x : m.vib.F3C.v) x = 0.01 * u(gen);
}

void BM_CalcVmod60Atoms(benchmark::State& state)
{
    Molecule m;
    Build(m, 60, 7);
    for (auto _ : state) {
        CalcVmod(&m, 0);
        benchmark::DoNotOptimize(m.vib.VmodFreq.v.data());
    }
    MolFree(&m);
}
BENCHMARK(BM_CalcVmod60Atoms)->Unit(benchmark::kMillisecond);

void BM_F3CToF3n(benchmark::State& state)
{
    Molecule m;
    Build(m, static_cast<int>(state.range(0)), 11);
    for (auto _ : state) {
        F3CToF3n(&m);
        benchmark::DoNotOptimize(m.vib.F3N.v.data());
    }
    MolFree(&m);
}
BENCHMARK(BM_F3CToF3n)->Arg(6)->Arg(20)->Unit(benchmark::kMillisecond);

// The direct sum: for every a >= b >= c, all (3N)^3 terms F3C(x, y, z) L[x][a]
// L[y][b] L[z][c] with the stored element of the sorted triple.
void BM_F3cDirectSum6Atoms(benchmark::State& state)
{
    Molecule m;
    Build(m, 6, 11);
    const std::int64_t n = MolVibDim(m);
    std::vector<double> L(static_cast<std::size_t>(n * n));
    for (std::int64_t p = 0; p < n; p++)
        for (std::int64_t j = 0; j < n; j++) L[static_cast<std::size_t>(p * n + j)] = m.vib.Lmc(p, j);
    std::vector<double> out(static_cast<std::size_t>(symcube_count(n)));
    for (auto _ : state) {
        for (std::int64_t a = 0; a < n; a++)
            for (std::int64_t b = 0; b <= a; b++)
                for (std::int64_t c = 0; c <= b; c++) {
                    double s = 0.0;
                    for (std::int64_t x = 0; x < n; x++)
                        for (std::int64_t y = 0; y < n; y++)
                            for (std::int64_t z = 0; z < n; z++)
                                s += m.vib.F3C.get(x, y, z) * L[static_cast<std::size_t>(x * n + a)] *
                                     L[static_cast<std::size_t>(y * n + b)] *
                                     L[static_cast<std::size_t>(z * n + c)];
                    out[static_cast<std::size_t>(symcube_index(a, b, c))] = s;
                }
        benchmark::DoNotOptimize(out.data());
    }
    MolFree(&m);
}
BENCHMARK(BM_F3cDirectSum6Atoms)->Unit(benchmark::kMillisecond);
} // namespace
