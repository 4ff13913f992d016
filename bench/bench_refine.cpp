// Speed of the normal equations of a structure refinement: one LsqAlphaBeta for a
// molecule of 20 atoms (190 GED terms) with 20 refined groups (ten amplitude and ten
// r_a groups, each shared by 19 terms), or 100 (fifty of each), against three curves
// of 500 points, on 1, 2, 4 and 8 chunks. The counter point_term_group gives the time
// per point, term and group; the digest of alpha must not depend on the split (the
// benchmark stops with an error when it does).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <string>

#include "bench/benchmol.h"
#include "core/parser.h"
#include "core/threads.h"
#include "intensity/curves.h"
#include "intensity/gfcmd.h"
#include "intensity/modint.h"
#include "intensity/scattab.h"
#include "molecule/formula.h"
#include "molecule/molecule.h"
#include "numerics/digest.h"
#include "refine/gedsmsderiv.h"
#include "refine/lsqengine.h"
#include "refine/lsqstate.h"
#include "refine/minexpdata.h"
#include "refine/minfunc.h"
#include "refine/mingroups.h"

namespace {
constexpr int Curves = 3;
constexpr int CurvePoints = 500;

// C6H8O2S2N2 with one term per pair of its 20 atoms; the three curves lie between
// the base grid points, each shifted a little.
void Setup(int amplGroups)
{
    Molecule& m = BenchMolecule("C6H8O2S2N2");
    for (std::size_t t = 0; t < m.terms.terms.size(); t++) {
        m.terms.terms[t].amplGroup = 1 + static_cast<long>(t) % amplGroups;
        m.terms.terms[t].raGroup = 1 + amplGroups + static_cast<long>(t) % amplGroups;
    }
    IntFreeAll();
    GedCurveSets.resize(1);
    for (int c = 0; c < Curves; c++) {
        GedCurveSets[0].curves.emplace_back();
        IntAllocPoints(0, c, CurvePoints);
        for (int i = 0; i < CurvePoints; i++) GedCurveSets[0].curves[c].s[i] = 2.0 + 0.06 * i + 0.0007 * (c + 1);
    }
    GedDataReady = 1;
    MolCalcScatFac(&m, GfUnitLambda, 0, 0.05);
    for (int c = 0; c < Curves; c++) {
        IntCalcModSms(0, c);
        GedCurve& k = GedCurveSets[0].curves[c];
        for (int i = 0; i < CurvePoints; i++) k.smsExp[i] = 1.01 * k.smsMod[i] + 1e-3 * ((i % 2) ? 1 : -1);
    }
}

void Teardown()
{
    MinReleaseModel();
    MolFreeAll();
    IntFreeAll();
    ScatTabFree();
}

// The problem on `parts` chunks.
void Problem(LsqState& st, int parts)
{
    InpLine line;
    ParseLine("MINIMIZE GEDSMS 1-1 1-2 1-3", line);
    st.funcs = FuncGedSms;
    CpuNum = parts;
    MinInitDeriv(&st);
    MinCollectPrms(&st, 0, &line);
    MinAllocRijDeriv(&MolList[0], &st);
    MinInitExpData(&st, &line);
}

std::string AlphaDigest(LsqState& st)
{
    const int n = st.groupCount();
    RealMat alpha = dmatrix1(n, n);
    RealVec beta = dvector(1, n);
    LsqAlphaBeta(n, alpha, beta, &st);
    std::vector<double> all;
    for (int i = 1; i <= n; i++)
        for (int j = 1; j <= n; j++) all.push_back(alpha[i][j]);
    char out[Sha1TextSize];
    return sha1_doubles_eps(all.data(), static_cast<int>(all.size()), out, 0.0);
}

void BM_LsqAlphaBeta(benchmark::State& state)
{
    const int parts = static_cast<int>(state.range(0));
    Setup(static_cast<int>(state.range(1)));
    LsqState ref;
    Problem(ref, 1);
    const std::string refDigest = AlphaDigest(ref);
    LsqFree(ref);
    LsqState st;
    Problem(st, parts);
    const int n = st.groupCount();
    RealMat alpha = dmatrix1(n, n);
    RealVec beta = dvector(1, n);
    for (auto _ : state) {
        LsqAlphaBeta(n, alpha, beta, &st);
        benchmark::DoNotOptimize(alpha[1][1]);
    }
    if (AlphaDigest(st) != refDigest) state.SkipWithError("alpha differs from the one-chunk result");
    const double work = static_cast<double>(Curves) * CurvePoints * MolList[0].terms.terms.size() * n;
    state.counters["groups"] = n;
    state.counters["point_term_group"] =
        benchmark::Counter(work, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetLabel("digest " + refDigest.substr(0, 12));
    LsqFree(st);
    CpuNum = 1;
    Teardown();
}
BENCHMARK(BM_LsqAlphaBeta)
    ->ArgsProduct({{1, 2, 4, 8}, {10, 50}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
} // namespace
