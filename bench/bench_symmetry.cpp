// Speed of the point-group determination: C60 (Ih, 60 atoms, 120 operations),
// molecules of 100 and 1000 atoms without symmetry, whose element search rejects
// every candidate, and a cluster of 1000 like atoms of symmetry Oh; at SymTol 200,
// C60, a cube of 64 like atoms and a ring of 120.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "core/settings.h"
#include "molecule/molecule.h"
#include "molecule/periodic.h"
#include "molecule/pointgroups.h"
#include "molecule/symmetry.h"

namespace {

struct Atom {
    int z;
    double x, y, z3;
};

void Fill(Molecule& m, const std::vector<Atom>& atoms)
{
    MolInit(m);
    m.name = "bench";
    MolAtoms& a = m.atoms;
    a.atomCount = a.realAtomCount = static_cast<std::int64_t>(atoms.size());
    for (const Atom& at : atoms) {
        char c1, c2;
        ElementSymbol(at.z, c1, c2);
        a.atomSymbols.push_back({c1, c2});
        a.atomicNumbers.push_back(at.z);
        a.masses.push_back(IsotopeMass(at.z));
        a.x.push_back(at.x);
        a.y.push_back(at.y);
        a.z.push_back(at.z3);
    }
    a.geomFlags = 3;
}

// The truncated icosahedron: cyclic permutations of (0, +-1, +-3p), (+-1, +-(2+p),
// +-2p) and (+-p, +-2, +-(2p+1)), p the golden ratio, scaled to 1.4 Angstrom edges.
std::vector<Atom> C60()
{
    const double p = (1.0 + std::sqrt(5.0)) / 2.0;
    const double bases[3][3] = {{0.0, 1.0, 3.0 * p}, {1.0, 2.0 + p, 2.0 * p}, {p, 2.0, 2.0 * p + 1.0}};
    std::vector<Atom> atoms;
    for (const auto& b : bases)
        for (int shift = 0; shift < 3; shift++)
            for (int signs = 0; signs < 8; signs++) {
                double v[3];
                bool skip = false;
                for (int k = 0; k < 3; k++) {
                    double c = b[k];
                    if (signs & (1 << k)) {
                        skip |= c == 0.0;
                        c = -c;
                    }
                    v[(k + shift) % 3] = 0.7 * c;
                }
                if (!skip) atoms.push_back({6, v[0], v[1], v[2]});
            }
    return atoms;
}

// 100 atoms of C, N, O and H on a jittered 5 x 5 x 4 grid of 1.5 Angstrom.
std::vector<Atom> Asymmetric()
{
    std::mt19937 gen(20240601);
    auto jitter = [&]() { return 0.4 * (static_cast<double>(gen()) / 4294967296.0 - 0.5); };
    const int elements[4] = {6, 7, 8, 1};
    std::vector<Atom> atoms;
    for (int i = 0; i < 5; i++)
        for (int j = 0; j < 5; j++)
            for (int k = 0; k < 4; k++)
                atoms.push_back({elements[(i + 2 * j + 3 * k) % 4], 1.5 * i + jitter(),
                                 1.5 * j + jitter(), 1.5 * k + jitter()});
    return atoms;
}

// n atoms of C, N, O and H placed at random in a cube of 1.1 n^(1/3) Angstrom edge
// (about the density of an organic molecule), none closer than 0.7 Angstrom to
// another.
std::vector<Atom> Random(int n)
{
    std::mt19937 gen(20250127);
    const double edge = 1.1 * std::cbrt(static_cast<double>(n));
    auto coord = [&]() { return edge * (static_cast<double>(gen()) / 4294967296.0); };
    const int elements[4] = {6, 7, 8, 1};
    std::vector<Atom> atoms;
    while (static_cast<int>(atoms.size()) < n) {
        Atom a{elements[gen() % 4], coord(), coord(), coord()};
        bool near = false;
        for (const Atom& b : atoms) {
            double dx = a.x - b.x, dy = a.y - b.y, dz = a.z3 - b.z3;
            near = near || dx * dx + dy * dy + dz * dz < 0.49;
        }
        if (!near) atoms.push_back(a);
    }
    return atoms;
}
std::vector<Atom> Random1000()
{
    return Random(1000);
}

// A 10 x 10 x 10 block of a simple cubic lattice of copper, 2.5 Angstrom apart,
// centred at the origin: 1000 atoms of symmetry Oh in shells of up to 48 atoms.
std::vector<Atom> CubeOh1000()
{
    std::vector<Atom> atoms;
    for (int i = 0; i < 10; i++)
        for (int j = 0; j < 10; j++)
            for (int k = 0; k < 10; k++)
                atoms.push_back({29, 2.5 * (i - 4.5), 2.5 * (j - 4.5), 2.5 * (k - 4.5)});
    return atoms;
}

// A 4 x 4 x 4 block of a simple cubic lattice of carbon, 1.5 Angstrom apart (Oh).
std::vector<Atom> Cube64()
{
    std::vector<Atom> atoms;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            for (int k = 0; k < 4; k++) atoms.push_back({6, 1.5 * (i - 1.5), 1.5 * (j - 1.5), 1.5 * (k - 1.5)});
    return atoms;
}

// A regular planar ring of 120 carbon atoms 1.4 Angstrom apart; its 120-fold axis is
// in no group of the table (C1).
std::vector<Atom> Ring120()
{
    const double r = 1.4 / (2.0 * std::sin(std::acos(-1.0) / 120.0));
    std::vector<Atom> atoms;
    for (int k = 0; k < 120; k++) {
        const double t = 2.0 * std::acos(-1.0) * k / 120.0;
        atoms.push_back({6, r * std::cos(t), r * std::sin(t), 0.0});
    }
    return atoms;
}

void BM_SymDetermine(benchmark::State& state, std::vector<Atom> (*build)(), std::int64_t row, double symTol)
{
    InitPointGroupTables();
    const double keep = Cfg.SymTol;
    Cfg.SymTol = symTol;
    Molecule mol;
    Fill(mol, build());
    for (auto _ : state) {
        SymDetermine(&mol);
        benchmark::DoNotOptimize(mol.sym.primary.data());
    }
    if (mol.sym.pointGroupRow != row) state.SkipWithError("unexpected point group");
    MolFree(&mol);
    Cfg.SymTol = keep;
}

BENCHMARK_CAPTURE(BM_SymDetermine, C60_Ih, C60, 73, 2.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SymDetermine, Asymmetric100_C1, Asymmetric, 0, 2.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SymDetermine, Random1000_C1, Random1000, 0, 2.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SymDetermine, Cube1000_Oh, CubeOh1000, 69, 2.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SymDetermine, C60_Ih_SymTol200, C60, 73, 200.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SymDetermine, Cube64_Oh_SymTol200, Cube64, 69, 200.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SymDetermine, Ring120_C1_SymTol200, Ring120, 0, 200.0)->Unit(benchmark::kMillisecond);

} // namespace
