// Speed of the scattering factors: GF AUTO for a molecule of 30 atoms of 5 elements
// on the default grid of 601 points (partial-wave tables with the inelastic term,
// the defaults), and the look-ups of the g-functions of every atom pair at every
// point of a curve, point after point as the model intensities read them.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "intensity/curves.h"
#include "intensity/gfcmd.h"
#include "intensity/scatblock.h"
#include "intensity/scattab.h"
#include "intensity/sgrid.h"
#include "molecule/formula.h"
#include "molecule/molecule.h"

namespace {
// C10H14N2O2S2: 30 atoms, 5 element kinds, 15 g-functions.
Molecule& Setup(const std::vector<double>& curve)
{
    MolAllocAll(1);
    Molecule& m = MolList[0];
    m.name = "bench";
    MolParseFormula(m, "C10H14N2O2S2");
    for (const FormulaItem& it : m.formulaItems)
        for (int k = 0; k < it.count; k++) {
            m.atoms.atomSymbols.push_back({it.symbol[0], it.symbol[1]});
            m.atoms.atomicNumbers.push_back(it.atomicNumber);
        }
    m.atoms.atomCount = static_cast<long>(m.atoms.atomSymbols.size());
    IntFreeAll();
    if (!curve.empty()) {
        GedCurveSets.resize(1);
        GedCurveSets[0].curves.emplace_back();
        IntAllocPoints(0, 0, static_cast<int>(curve.size()));
        GedCurveSets[0].curves[0].s = curve;
    }
    return m;
}

void Teardown()
{
    MolFreeAll();
    IntFreeAll();
    ScatTabFree();
}

void BM_GfAuto(benchmark::State& state)
{
    Molecule& m = Setup({});
    for (auto _ : state) {
        MolCalcScatFac(&m, GfUnitLambda, 0, 0.05);
        benchmark::DoNotOptimize(m.scat.Iat.data());
    }
    Teardown();
}
BENCHMARK(BM_GfAuto)->Unit(benchmark::kMicrosecond);

// A curve of 1000 points between the base grid points; each point reads the
// g-functions of all 435 atom pairs.
void BM_GetGfOverCurve(benchmark::State& state)
{
    std::vector<double> curve;
    for (int i = 0; i < 1000; i++) curve.push_back(2.0 + 0.0305 * i + 0.0007);
    Molecule& m = Setup(curve);
    MolCalcScatFac(&m, GfUnitLambda, 0, 0.05);
    const long n = m.atoms.atomCount;
    for (auto _ : state) {
        double sum = 0.0;
        for (double s : curve)
            for (long i = 0; i < n; i++)
                for (long j = i + 1; j < n; j++) sum += MolGetGf(&m, i, j, s);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(curve.size()) * n * (n - 1) / 2);
    Teardown();
}
BENCHMARK(BM_GetGfOverCurve)->Unit(benchmark::kMillisecond);
} // namespace
