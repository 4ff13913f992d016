// Speed of SEARCH SCAN over a 200 x 200 grid of the two regularised groups of water
// (bond and angle), every point kept: the counter points gives points per second;
// bytes_per_point is the estimate the log prints ("Extra memory needed", 8 n + 24
// bytes for n groups) and kept_bytes_per_point what a stored point holds here (its
// record and its values, without the allocator's overhead).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "bench/benchmol.h"
#include "core/log.h"
#include "core/runstate.h"
#include "core/settings.h"
#include "core/fields.h"
#include "intensity/sector.h"
#include "molecule/molecule.h"
#include "refine/regprm.h"
#include "refine/search.h"
#include "run/interp.h"

namespace {
constexpr int Steps = 200;
constexpr int Groups = 2;

const char* const Input =
    "BASE READ <base> </base>\nZMATRIX water FREEZM <zw> </zw>\nREGPRM INPVORN <reg> </reg>\n"
    "SEARCH SCAN REGPRM <sc> </sc>\nGOTO fields\n"
    "<base>\nmolecules water\nShowSearchInfo 0\nPrintSearchResults 0\n</base>\n<water>\nformula H2O\n</water>\n"
    "<zw>\nO\nH 1 roh\nH 1 roh 2 ahoh\nroh 0.96 0.0 1\nahoh 104.0 0.0 2\n</zw>\n"
    "<reg>\n1 0.958 0.005\n2 104.5 0.5\n</reg>\n<sc>\n1 0.94 200 0.98\n2 102.0 200 107.0\n</sc>\n";

void BM_SearchScan200x200(benchmark::State& state)
{
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("vorn_bench_search_" + std::to_string(getpid()) + ".inp");
    std::ofstream(path, std::ios::binary) << Input;
    StrLCpy(InpPath, path.c_str(), sizeof InpPath);
    std::FILE* saved = LogFile;
    for (auto _ : state) {
        MolFreeAll();
        BenchStartSettings();
        SecInitAll();
        LogFile = std::tmpfile();
        RunCommands(InpPath);
        std::fclose(LogFile);
        RegPrmFree(RegPrms);
        RegPrms = RegPrmSet{};
    }
    LogFile = saved;
    MolFreeAll();
    BenchStartSettings();
    std::filesystem::remove(path);
    const double points = static_cast<double>(Steps) * Steps;
    state.counters["points"] = benchmark::Counter(points, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["bytes_per_point"] = 8.0 * Groups + 24.0;
    state.counters["kept_bytes_per_point"] = static_cast<double>(sizeof(SearchPoint) + Groups * sizeof(double));
}
BENCHMARK(BM_SearchScan200x200)->Unit(benchmark::kMillisecond);
} // namespace
