// Speed and memory of TRJXYZ EDTERMS: the GED terms of a 20-atom molecule (190
// pairs) from a trajectory of 10 000 and 100 000 frames, read twice as the command
// does. Frames per second count the frames of the file; the peak resident size is
// taken before and after each run, and it must not grow with the number of frames,
// since every frame is reduced at once into moment accumulators.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "core/log.h"
#include "core/parser.h"
#include "molecule/molecule.h"
#include "molecule/periodic.h"
#include "vibration/trjterms.h"

namespace {
constexpr int Atoms = 20;

// Ten carbons and ten hydrogens on a 5 x 4 grid, 1.4 Angstrom apart.
void Molecule20()
{
    MolFreeAll();
    MolAllocAll(1);
    Molecule& m = MolList[0];
    m.name = "m20";
    MolAtoms& a = m.atoms;
    a.atomCount = a.realAtomCount = Atoms;
    for (int k = 0; k < Atoms; k++) {
        bool c = k < Atoms / 2;
        a.atomSymbols.push_back({c ? 'C' : 'H', ' '});
        a.atomicNumbers.push_back(c ? 6 : 1);
        a.masses.push_back(IsotopeMass(c ? 6 : 1));
        a.x.push_back(1.4 * (k % 5));
        a.y.push_back(1.4 * (k / 5));
        a.z.push_back(0.0);
    }
    a.geomFlags = 3;
}

// The trajectory: every atom moved by a normal deviate of 0.05 Angstrom per axis.
std::string Trajectory(int frames)
{
    std::string path = (std::filesystem::temp_directory_path() /
                        ("vorn_bench_trj_" + std::to_string(getpid()) + "_" + std::to_string(frames) + ".xyz"))
                           .string();
    if (std::filesystem::exists(path)) return path;
    std::FILE* f = std::fopen(path.c_str(), "w");
    std::mt19937 rng(12345);
    std::normal_distribution<double> d(0.0, 0.05);
    const MolAtoms& a = MolList[0].atoms;
    for (int n = 0; n < frames; n++) {
        std::fprintf(f, "%d\nframe %d\n", Atoms, n);
        for (int k = 0; k < Atoms; k++)
            std::fprintf(f, "%c %.6f %.6f %.6f\n", a.atomSymbols[k][0], a.x[k] + d(rng), a.y[k] + d(rng),
                         a.z[k] + d(rng));
    }
    std::fclose(f);
    return path;
}

long PeakRssKb()
{
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

void BM_EdTerms(benchmark::State& state)
{
    const int frames = static_cast<int>(state.range(0));
    Molecule20();
    const std::string path = Trajectory(frames);
    std::FILE* saved = LogFile;
    LogFile = std::tmpfile();
    InpLine line;
    ParseLine("TRJXYZ EDTERMS x Mols=m20", line);
    long before = PeakRssKb();
    for (auto _ : state) {
        if (TrjEdTerms(path.c_str(), &line) != 0) state.SkipWithError("EDTERMS failed");
        std::rewind(LogFile);
    }
    long after = PeakRssKb();
    std::fclose(LogFile);
    LogFile = saved;
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(frames) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    state.counters["peakRSS_kB_before"] = static_cast<double>(before);
    state.counters["peakRSS_kB_after"] = static_cast<double>(after);
    std::filesystem::remove(path);
    MolFreeAll();
}
}  // namespace

BENCHMARK(BM_EdTerms)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
