// Speed of the radial distribution function: CS2 with a 300-point sM(s) curve from
// s = 2.0 to 31.9 in the classic variant (the model grid 0..31.9 step 0.1). The first
// benchmark is one preparation plus the transform of both curves on 400 r values
// (counter rs_product: time per r and s point); the second is a whole RDF with error
// propagation, whose counter ratio_per_point is its time over that of one RDF
// without deviations, divided by the number of data points (the work is two
// preparations and transforms per point).
#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <vector>

#include "bench/benchmol.h"
#include "core/log.h"
#include "core/parser.h"
#include "core/settings.h"
#include "intensity/curves.h"
#include "intensity/gfcmd.h"
#include "intensity/rdf.h"
#include "intensity/rdfcurves.h"
#include "intensity/scattab.h"
#include "molecule/formula.h"
#include "molecule/molecule.h"

namespace {
constexpr int CurvePoints = 300;
constexpr int RPoints = 400;

void Setup(InpLine& line)
{
    BenchStartSettings();
    Cfg.EDElScatFacMethod = 3;  // Born1Pot1
    Cfg.EDInelScatFacMethod = 0;
    Cfg.RdfRto = 4.0;
    Cfg.RdfPruneRlen = 0.0;
    MolAllocAll(1);
    Molecule& m = MolList[0];
    m.name = "cs2";
    MolParseFormula(m, "CS2");
    const char* sym[] = {"C ", "S ", "S "};
    const int Z[] = {6, 16, 16};
    for (int i = 0; i < 3; i++) {
        m.atoms.atomSymbols.push_back({sym[i][0], sym[i][1]});
        m.atoms.atomicNumbers.push_back(Z[i]);
    }
    m.atoms.atomCount = m.atoms.realAtomCount = 3;
    const struct {
        long i, j;
        double ra, l;
    } terms[] = {{1, 0, 1.559, 0.0385}, {2, 0, 1.559, 0.0385}, {2, 1, 3.114, 0.043}};
    for (const auto& d : terms) {
        GedTerm t;
        t.termWord0 = 1;
        t.atomI = d.i;
        t.atomJ = d.j;
        t.ra = d.ra;
        t.ampl = d.l;
        t.amplFactor = 1.0;
        m.terms.terms.push_back(t);
    }
    m.terms.termCount = 3;
    m.terms.termFlags = TermsMade | TermsRaReady | TermsAmplReady;
    IntFreeAll();
    GedCurveSets.resize(1);
    GedCurveSets[0].curves.emplace_back();
    IntAllocPoints(0, 0, CurvePoints);
    GedCurve& c = GedCurveSets[0].curves[0];
    for (int i = 0; i < CurvePoints; i++) {
        c.s[i] = (20 + i) / 10.0;
        c.smsExp[i] = 2.0 * std::sin(1.559 * c.s[i]) * std::exp(-0.001 * c.s[i] * c.s[i]);
        c.sigSM[i] = 0.01;
    }
    c.hasSigSM = 1;
    MolCalcScatFac(&m, GfUnitLambda, 0, 0.05);
    line = InpLine{};
    line.name = "RDF";
    line.ranges.push_back(CurveRef{0, 0});
}

void Teardown()
{
    MolFreeAll();
    IntFreeAll();
    ScatTabFree();
    BenchStartSettings();
}

void BM_RdfPrepareAndTransform(benchmark::State& state)
{
    InpLine line;
    Setup(line);
    std::vector<double> r(RPoints), fm(RPoints), fe(RPoints);
    for (int k = 0; k < RPoints; k++) r[k] = 0.01 * (k + 1);
    long products = 0;
    for (auto _ : state) {
        SmsCurve model, exp;
        RdfPrepSms(line, 0, model, exp);
        RdfSineTransform(model, exp, RPoints, r.data(), fm.data(), fe.data());
        products = static_cast<long>(RPoints) * (model.n() + exp.n());
        benchmark::DoNotOptimize(fe.data());
    }
    state.counters["rs_product"] =
        benchmark::Counter(static_cast<double>(products),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    Teardown();
}
BENCHMARK(BM_RdfPrepareAndTransform)->Unit(benchmark::kMicrosecond);

void BM_RdfWithErrorPropagation(benchmark::State& state)
{
    InpLine line;
    Setup(line);
    // Processor time of this thread: the ratio does not depend on the machine's load.
    auto cpu = [] {
        timespec ts;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
    };
    double one = 0.0, prop = 0.0;
    long runs = 0;
    for (auto _ : state) {
        Cfg.RdfCalcStdevs = 0;
        const double t0 = cpu();
        RdfRun(line, 0);
        const double t1 = cpu();
        Cfg.RdfCalcStdevs = 1;
        RdfRun(line, 0);
        const double t2 = cpu();
        one += t1 - t0;
        prop += t2 - t1;
        runs++;
    }
    state.counters["ratio_per_point"] = prop / one / CurvePoints;
    state.counters["one_rdf_ms"] = 1000.0 * one / static_cast<double>(runs);
    Teardown();
}
BENCHMARK(BM_RdfWithErrorPropagation)->Unit(benchmark::kMillisecond)->Iterations(2);
} // namespace
