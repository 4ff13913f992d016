// Speed of the model of a dynamic molecule: the Boltzmann weights of 50
// pseudoconformers of a 10-atom molecule (45 GED terms each) and the model sM(s)
// summed over them on a curve of 1000 points, beside the model of one static
// molecule of the same size. The dynamic model costs about 50 static ones: each
// pseudoconformer has its own terms and grid look-ups, and the weights are cheap
// beside them. The pseudoconformers' sums divide over the workers as a static
// molecule's do.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "bench/benchmol.h"
#include "core/settings.h"
#include "core/threads.h"
#include "intensity/curves.h"
#include "intensity/gfcmd.h"
#include "intensity/modint.h"
#include "intensity/scatblock.h"
#include "intensity/scattab.h"
#include "molecule/molecule.h"
#include "vibration/dynweights.h"
#include "vibration/potential.h"

namespace {
constexpr int CurvePoints = 1000;
constexpr int Pseudoconformers = 50;
constexpr const char* Formula = "C4H4N2";

// The bench molecule of the formula, its distances shifted by t/10, with a torsion
// coordinate t (group -1) and scattering factors; moved out of the list.
Molecule Static(const std::string& name, double t)
{
    Molecule m = std::move(BenchMolecule(Formula));
    MolList.clear();
    m.name = name;
    for (GedTerm& g : m.terms.terms) g.ra += 0.1 * t;
    m.zm.nDihedral = 1;
    m.zm.dihedral.values = {t};
    m.zm.dihedral.groups = {-1};
    MolCalcScatFac(&m, GfUnitLambda, 0, 0.05);
    return m;
}

void Counters(benchmark::State& state, int molecules)
{
    state.counters["models"] = molecules;
}

// One static molecule: the reference cost.
void BM_StaticModel(benchmark::State& state)
{
    BenchCurve(CurvePoints);
    Molecule m = Static("static", 0.0);
    MolAllocAll(1);
    MolList[0] = std::move(m);
    for (auto _ : state) {
        IntCalcModSms(0, 0);
        benchmark::DoNotOptimize(GedCurveSets[0].curves[0].smsMod.data());
    }
    Counters(state, 1);
    BenchTeardown();
}
BENCHMARK(BM_StaticModel)->Unit(benchmark::kMillisecond);

// The weights and the sum model over 50 pseudoconformers with tau from 0 to pi, on
// range(0) workers (0: one per processor).
void BM_DynamicWeightsAndModel(benchmark::State& state)
{
    const int workers = state.range(0) > 0 ? static_cast<int>(state.range(0))
                                           : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    BenchCurve(CurvePoints);
    std::vector<Molecule> pscs;
    for (int p = 0; p < Pseudoconformers; p++)
        pscs.push_back(Static("psc" + std::to_string(p + 1), M_PI * p / (Pseudoconformers - 1)));
    MolAllocAll(1);
    Molecule& d = MolList[0];
    d.name = "dyn";
    d.kind = MolKindDynamic;
    MolParseFormula(d, Formula);
    d.basicPsconfCount = Pseudoconformers;
    d.pcnum = Pseudoconformers;
    d.children = std::move(pscs);
    for (Molecule& c : d.children) {
        c.parent = &d;
        c.sing = 1;
    }
    d.pot.PotType = PotCos1;
    d.pot.PotCoefNum = 3;
    d.pot.potCoefs = {PotCoef{0.0, 0, 0.0, 0, 0.0, 0.0}, PotCoef{5.0, 0, 0.0, 0, 0.0, 0.0},
                      PotCoef{2.0, 0, 0.0, 0, 0.0, 0.0}};
    d.pot.potReady = 1;
    d.pot.DynGeomDone = 1;
    d.pot.DynImolModel = 1;
    Cfg.TemperatureGiven = 1;
    CpuNum = workers;
    for (auto _ : state) {
        DynCalcWeights(&d);
        IntCalcModSms(0, 0);
        benchmark::DoNotOptimize(GedCurveSets[0].curves[0].smsMod.data());
    }
    CpuNum = 1;
    state.counters["workers"] = workers;
    Counters(state, Pseudoconformers);
    BenchTeardown();
}
BENCHMARK(BM_DynamicWeightsAndModel)->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);

// The weights alone.
void BM_DynamicWeights(benchmark::State& state)
{
    MolAllocAll(1);
    Molecule& d = MolList[0];
    d.name = "dyn";
    d.kind = MolKindDynamic;
    d.basicPsconfCount = Pseudoconformers;
    d.children = std::vector<Molecule>(Pseudoconformers);
    for (int p = 0; p < Pseudoconformers; p++) {
        Molecule& c = d.children[static_cast<std::size_t>(p)];
        c.sing = 1;
        c.zm.nDihedral = 1;
        c.zm.dihedral.values = {M_PI * p / (Pseudoconformers - 1)};
        c.zm.dihedral.groups = {-1};
    }
    d.pot.PotType = PotCos1;
    d.pot.potCoefs = {PotCoef{0.0, 0, 0.0, 0, 0.0, 0.0}, PotCoef{5.0, 0, 0.0, 0, 0.0, 0.0},
                      PotCoef{2.0, 0, 0.0, 0, 0.0, 0.0}};
    Cfg.TemperatureGiven = 1;
    for (auto _ : state) {
        DynCalcWeights(&d);
        benchmark::DoNotOptimize(d.pot.DynPartSum);
    }
    BenchTeardown();
}
BENCHMARK(BM_DynamicWeights)->Unit(benchmark::kMicrosecond);
} // namespace
