// Speed of the bond graph (every TRJXYZ ALLGEOM frame builds one): a simple cubic
// lattice of carbons 1.5 Angstrom apart (6 bonds an atom, up to 12 angles and many
// torsions an atom), and a pile of atoms closer than any bond, where every pair is a
// bond and the angles and torsions are as many as atoms allow.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "molecule/bondgraph.h"

namespace {
struct Atoms {
    std::vector<std::int32_t> Z;
    std::vector<double> x, y, z;
};

Atoms Lattice(int side)
{
    Atoms a;
    for (int i = 0; i < side; i++)
        for (int j = 0; j < side; j++)
            for (int k = 0; k < side; k++) {
                a.Z.push_back(6);
                a.x.push_back(1.5 * i);
                a.y.push_back(1.5 * j);
                a.z.push_back(1.5 * k);
            }
    return a;
}

Atoms Pile(int n)
{
    Atoms a;
    std::mt19937 rng(4711);
    std::uniform_real_distribution<double> u(0.0, 0.5);
    for (int k = 0; k < n; k++) {
        a.Z.push_back(1);
        a.x.push_back(u(rng));
        a.y.push_back(u(rng));
        a.z.push_back(u(rng));
    }
    return a;
}

void Run(benchmark::State& state, const Atoms& a)
{
    std::vector<GeomPrm> list;
    for (auto _ : state) {
        MolBondGraph(static_cast<std::int64_t>(a.Z.size()), a.Z.data(), a.x.data(), a.y.data(),
                     a.z.data(), 0, nullptr, nullptr, list);
        benchmark::DoNotOptimize(list.data());
    }
    state.counters["parameters"] = static_cast<double>(list.size());
}

void BM_BondGraphLattice(benchmark::State& state)
{
    Run(state, Lattice(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_BondGraphLattice)->Arg(5)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_BondGraphPile(benchmark::State& state)
{
    Run(state, Pile(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_BondGraphPile)->Arg(12)->Arg(24)->Unit(benchmark::kMillisecond);
}  // namespace
