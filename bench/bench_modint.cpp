// Speed of the model sM(s): a molecule of 30 atoms (435 GED terms) on a curve of
// 1000 points. The cost is set by one exp and one sin per term and point; the
// counter term_point gives the time per term and point.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/benchmol.h"
#include "intensity/curves.h"
#include "intensity/gfcmd.h"
#include "intensity/modint.h"
#include "intensity/scatblock.h"
#include "intensity/scattab.h"
#include "molecule/formula.h"
#include "molecule/molecule.h"

namespace {
constexpr int CurvePoints = 1000;

// C10H14N2O2S2 with one term per pair of its 30 atoms, distances 1 to 7 A and
// amplitudes 0.04 to 0.2 A; a curve from s = 2 to 32.5 between the base grid points.
Molecule& Setup()
{
    Molecule& m = BenchMolecule("C10H14N2O2S2");
    IntFreeAll();
    GedCurveSets.resize(1);
    GedCurveSets[0].curves.emplace_back();
    IntAllocPoints(0, 0, CurvePoints);
    for (int i = 0; i < CurvePoints; i++) GedCurveSets[0].curves[0].s[i] = 2.0 + 0.0305 * i + 0.0007;
    MolCalcScatFac(&m, GfUnitLambda, 0, 0.05);
    return m;
}

void Teardown()
{
    MolFreeAll();
    IntFreeAll();
    ScatTabFree();
}

void Counters(benchmark::State& state, const Molecule& m)
{
    const double work = static_cast<double>(m.terms.terms.size()) * CurvePoints;
    state.SetItemsProcessed(state.iterations() * static_cast<long>(work));
    state.counters["term_point"] = benchmark::Counter(
        work, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The whole curve operation: term update checks, Iat and grid look-ups, the division.
void BM_ModSmsCurve(benchmark::State& state)
{
    Molecule& m = Setup();
    for (auto _ : state) {
        IntCalcModSms(0, 0);
        benchmark::DoNotOptimize(GedCurveSets[0].curves[0].smsMod.data());
    }
    Counters(state, m);
    Teardown();
}
BENCHMARK(BM_ModSmsCurve)->Unit(benchmark::kMillisecond);

// The term sum alone at grid points fixed in advance, with the terms prepared once,
// as the refinement's workers evaluate it.
void BM_TermSumAtGridPoints(benchmark::State& state)
{
    Molecule& m = Setup();
    const std::vector<double>& s = GedCurveSets[0].curves[0].s;
    std::vector<long> k(s.size());
    for (std::size_t p = 0; p < s.size(); p++)
        for (long g = 0; g < m.scat.sGridCount; g++)
            if (m.scat.sGrid[g] == s[p]) k[p] = g;
    ModTerms prep;
    ModFault f;
    GintMolPrepare(m, prep, f);
    for (auto _ : state) {
        double sum = 0.0;
        for (std::size_t p = 0; p < s.size(); p++) {
            double v = 0.0;
            GintPreparedAt(prep, k[p], s[p], v, f);
            sum += v;
        }
        benchmark::DoNotOptimize(sum);
    }
    Counters(state, m);
    Teardown();
}
BENCHMARK(BM_TermSumAtGridPoints)->Unit(benchmark::kMillisecond);

// The floor: one exp and one sin of the same arguments per term and point, nothing else.
void BM_ExpSinFloor(benchmark::State& state)
{
    Molecule& m = Setup();
    const std::vector<double>& s = GedCurveSets[0].curves[0].s;
    for (auto _ : state) {
        double sum = 0.0;
        for (double sp : s)
            for (const GedTerm& t : m.terms.terms)
                sum += std::exp(-0.5 * sp * sp * t.ampl * t.ampl) * std::sin(sp * t.ra);
        benchmark::DoNotOptimize(sum);
    }
    Counters(state, m);
    Teardown();
}
BENCHMARK(BM_ExpSinFloor)->Unit(benchmark::kMillisecond);
} // namespace
