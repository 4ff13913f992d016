// Speed of the model sM(s): a molecule of 30 atoms (435 GED terms) on a curve of
// 1000 points. The cost is set by one exp and one sin per term and point; the
// counter term_point gives the (wall-clock) time per term and point. Beside the
// value alone, the refinement's sums of the value and the derivatives by an r_a and
// an amplitude group of every term (870 groups), Asym and Morse.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "bench/benchmol.h"
#include "core/fpenv.h"
#include "core/parser.h"
#include "core/settings.h"
#include "core/threads.h"
#include "intensity/curves.h"
#include "intensity/gfcmd.h"
#include "intensity/modint.h"
#include "intensity/scatblock.h"
#include "intensity/scattab.h"
#include "molecule/formula.h"
#include "molecule/molecule.h"
#include "numerics/vecmath.h"
#include "refine/gedsmsderiv.h"
#include "refine/lsqengine.h"
#include "refine/lsqstate.h"
#include "refine/minexpdata.h"
#include "refine/minfunc.h"
#include "refine/mingroups.h"

namespace {
constexpr int CurvePoints = 1000;

// C10H14N2O2S2 with one term per pair of its 30 atoms, distances 1 to 7 A and
// amplitudes 0.04 to 0.2 A; a curve from s = 2 to 32.5 between the base grid points.
Molecule& Setup()
{
    Molecule& m = BenchMolecule("C10H14N2O2S2");
    BenchCurve(CurvePoints);
    MolCalcScatFac(&m, GfUnitLambda, 0, 0.05);
    return m;
}

void Counters(benchmark::State& state, const Molecule& m)
{
    const double work = static_cast<double>(m.terms.terms.size()) * CurvePoints;
    state.SetItemsProcessed(state.iterations() * static_cast<long>(work));
    state.counters["term_point"] = benchmark::Counter(
        work, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The whole curve operation: term update checks, Iat and grid look-ups, the division;
// the term sums on range(0) workers (0: one per processor).
void BM_ModSmsCurve(benchmark::State& state)
{
    const int workers = state.range(0) > 0 ? static_cast<int>(state.range(0))
                                           : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    Molecule& m = Setup();
    CpuNum = workers;
    for (auto _ : state) {
        IntCalcModSms(0, 0);
        benchmark::DoNotOptimize(GedCurveSets[0].curves[0].smsMod.data());
    }
    CpuNum = 1;
    state.counters["workers"] = workers;
    Counters(state, m);
    BenchTeardown();
}
BENCHMARK(BM_ModSmsCurve)->Arg(1)->Arg(2)->Arg(4)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);

// The grid point of each curve point in the molecule's grid.
std::vector<std::int64_t> GridPoints(const Molecule& m, const std::vector<double>& s)
{
    std::vector<std::int64_t> k(s.size());
    for (std::size_t p = 0; p < s.size(); p++)
        for (long g = 0; g < m.scat.sGridCount; g++)
            if (m.scat.sGrid[g] == s[p]) k[p] = g;
    return k;
}

// The term sum alone on one thread at grid points fixed in advance, with the terms
// prepared once, as the workers of a curve evaluate it.
void BM_TermSumAtGridPoints(benchmark::State& state)
{
    Molecule& m = Setup();
    const std::vector<double>& s = GedCurveSets[0].curves[0].s;
    const std::vector<std::int64_t> k = GridPoints(m, s);
    ModTerms prep;
    ModFault f;
    GintMolPrepare(m, prep, f);
    auto work = std::make_unique<ModBlockWork>();
    std::vector<double> out(s.size());
    for (auto _ : state) {
        GintPreparedBlock(prep, k.data(), s.data(), s.size(), out.data(), f, *work);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel(VecMathTarget());
    Counters(state, m);
    BenchTeardown();
}
BENCHMARK(BM_TermSumAtGridPoints)->Unit(benchmark::kMillisecond);

// The refinement's sums on one thread of the molecule: the value and the derivatives
// by the r_a group and the amplitude group of every term (shared: one r_a and one
// amplitude group for all terms), anharmonicity 1 Asym, 2 Morse; Run() is one pass
// over the curve's points, as a worker does it for its chunk.
class DerivSums {
public:
    DerivSums(Molecule& m, int anh, bool shared)
    {
        const long nt = static_cast<long>(m.terms.terms.size());
        for (long t = 0; t < nt; t++) {
            m.terms.terms[t].raGroup = shared ? 1 : 1 + t;
            m.terms.terms[t].amplGroup = shared ? 2 : 1 + nt + t;
            m.terms.terms[t].asym = anh == 2 ? 1.5 : 1e-6;
        }
        Cfg.ImolAnhTermModel = anh;
        GedCurve& c = GedCurveSets[0].curves[0];
        GedDataReady = 1;
        IntCalcModSms(0, 0);
        IntCalcIat(0, 0);
        for (int i = 0; i < CurvePoints; i++) c.smsExp[i] = 1.01 * c.smsMod[i];
        InpLine line;
        ParseLine("MINIMIZE GEDSMS 1-1", line);
        st_.funcs = FuncGedSms;
        CpuNum = 1;
        MinInitDeriv(&st_);
        MinCollectPrms(&st_, 0, &line);
        MinAllocRijDeriv(&m, &st_);
        MinInitExpData(&st_, &line);
        GedSmsDerivPlan(st_, plan_);
        GedSmsDerivScratch(st_, plan_, work_);
        task_.st = &st_;
        task_.gedPlan = &plan_;
        task_.gedWork = &work_;
    }
    ~DerivSums()
    {
        LsqFree(st_);
        MinReleaseModel();
        Cfg.ImolAnhTermModel = 1;
    }
    DerivSums(const DerivSums&) = delete;
    DerivSums& operator=(const DerivSums&) = delete;

    void Run()
    {
        GedSmsDerivThread(task_);
        benchmark::DoNotOptimize(st_.chunks[0].resid.data());
    }
    const char* Fault() const { return task_.fault ? task_.faultMsg : nullptr; }
    long Groups() const { return st_.groupCount(); }

private:
    LsqState st_;
    GedDerivPlan plan_;
    GedDerivScratch work_;
    ThrTask task_;
};

// The refinement's sums alone: range(0) the anharmonicity, range(1) 1 for shared groups.
void BM_TermSumWithDerivatives(benchmark::State& state)
{
    Molecule& m = Setup();
    {
        DerivSums sums(m, static_cast<int>(state.range(0)), state.range(1) != 0);
        for (auto _ : state) sums.Run();
        if (sums.Fault()) state.SkipWithError(sums.Fault());
        state.counters["groups"] = sums.Groups();
    }
    Counters(state, m);
    BenchTeardown();
}
BENCHMARK(BM_TermSumWithDerivatives)->ArgsProduct({{1, 2}, {0, 1}})->Unit(benchmark::kMillisecond);

// The cost of the refinement's sums (every term its own groups; range(0) the
// anharmonicity) over that of the value alone, as the counter ratio: each iteration
// times one pass of each, so that both meet the processor alike however its speed
// changes during the run (on a shared machine it does, from run to run and within one).
void BM_DerivativeCostRatio(benchmark::State& state)
{
    Molecule& m = Setup();
    const std::vector<double>& s = GedCurveSets[0].curves[0].s;
    const std::vector<std::int64_t> k = GridPoints(m, s);
    std::vector<double> out(s.size());
    auto work = std::make_unique<ModBlockWork>();
    double value = 0.0, deriv = 0.0;
    {
        DerivSums sums(m, static_cast<int>(state.range(0)), false);
        // Prepared after the groups are set: the value of the same terms.
        ModTerms prep;
        ModFault f;
        GintMolPrepare(m, prep, f);
        using Clock = std::chrono::steady_clock;
        for (auto _ : state) {
            const auto t0 = Clock::now();
            GintPreparedBlock(prep, k.data(), s.data(), s.size(), out.data(), f, *work);
            benchmark::DoNotOptimize(out.data());
            const auto t1 = Clock::now();
            sums.Run();
            const auto t2 = Clock::now();
            value += std::chrono::duration<double>(t1 - t0).count();
            deriv += std::chrono::duration<double>(t2 - t1).count();
        }
        if (sums.Fault()) state.SkipWithError(sums.Fault());
    }
    const double termPoints =
        static_cast<double>(m.terms.terms.size()) * CurvePoints * static_cast<double>(state.iterations());
    state.counters["ratio"] = deriv / value;
    state.counters["value_ns"] = 1e9 * value / termPoints;
    state.counters["deriv_ns"] = 1e9 * deriv / termPoints;
    BenchTeardown();
}
BENCHMARK(BM_DerivativeCostRatio)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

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
    BenchTeardown();
}
BENCHMARK(BM_ExpSinFloor)->Unit(benchmark::kMillisecond);

// The floor of the vector sums: the vector exponential and sine (range(0) 1: and
// cosine, as the derivatives need) of the same arguments per term and point, in
// arrays of a few thousand values, nothing else.
void BM_VecExpSinFloor(benchmark::State& state)
{
    Molecule& m = Setup();
    const std::vector<double>& s = GedCurveSets[0].curves[0].s;
    const bool withCos = state.range(0) != 0;
    constexpr std::size_t Bunch = 2048;
    std::vector<double> ea, sa;
    for (double sp : s)
        for (const GedTerm& t : m.terms.terms) {
            ea.push_back(-0.5 * sp * sp * t.ampl * t.ampl);
            sa.push_back(sp * t.ra);
        }
    std::vector<double> e(Bunch), sn(Bunch), cs(Bunch);
    for (auto _ : state) {
        FpTrapsHeld held;
        for (std::size_t i = 0; i < ea.size(); i += Bunch) {
            const std::size_t n = std::min(Bunch, ea.size() - i);
            VecExpInHold(ea.data() + i, e.data(), n);
            VecSinInHold(sa.data() + i, sn.data(), n);
            if (withCos) VecCosInHold(sa.data() + i, cs.data(), n);
            benchmark::DoNotOptimize(e.data());
            benchmark::DoNotOptimize(sn.data());
            benchmark::DoNotOptimize(cs.data());
        }
    }
    state.SetLabel(VecMathTarget());
    Counters(state, m);
    BenchTeardown();
}
BENCHMARK(BM_VecExpSinFloor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
} // namespace
