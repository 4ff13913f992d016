// Benchmark entry: the run's floating-point traps, machine constants and settings are
// in place before any routine is timed, as in vorn itself.
#include <benchmark/benchmark.h>

#include "core/fpenv.h"
#include "core/settings.h"
#include "numerics/machar.h"

int main(int argc, char** argv)
{
    FpTrapsOn();
    MathInfoInit();
    SettingsStartup();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
