// Benchmark entry: the floating-point traps on and the machine constants measured,
// as in a run.
#include <benchmark/benchmark.h>

#include "numerics/machar.h"
#include "run/fpenv.h"

int main(int argc, char** argv)
{
    FpTrapsOn();
    MathInfoInit();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
