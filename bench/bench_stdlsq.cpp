// Speed of the normal equations of the standards least squares against the model
// they are made of: four CCl4 curves of 300 points at slightly different
// wavelengths, every variable refined (t-factors, wavelengths, 4 background
// coefficients per curve, 30 reduced sector points). BM_StdModel is one evaluation
// of the four model arrays of every curve; BM_StdAlphaBeta one LsqAlphaBeta, whose
// counter model_evals gives its time in units of that evaluation. The wavelength
// derivatives cost three model evaluations; a sector derivative is one spline value
// per point, not a model.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

#include "bench/benchmol.h"
#include "core/parser.h"
#include "core/settings.h"
#include "intensity/curves.h"
#include "intensity/modint.h"
#include "intensity/sector.h"
#include "intensity/standards.h"
#include "numerics/machar.h"
#include "refine/lsqengine.h"
#include "refine/lsqstate.h"
#include "refine/stdlsq.h"

namespace {
constexpr int Curves = 4;
constexpr int CurvePoints = 300;
constexpr int SectorPoints = 30;

void Setup(LsqState& st, StdLsqCtx& ctx, InpLine& line)
{
    Cfg.EDElScatFacMethod = 3;  // Born1Pot1
    Cfg.EDInelScatFacMethod = 0;
    Cfg.StdVarFlags = StdVarSec | StdVarBgl | StdVarLam | StdVarScale;
    Cfg.StdInitRefBgl = 0;
    IntFreeAll();
    FreeStd();
    GedCurveSets.resize(1);
    for (int k = 0; k < Curves; k++) {
        GedCurveSets[0].curves.emplace_back();
        IntAllocPoints(0, k, CurvePoints);
        GedCurve& c = GedCurveSets[0].curves[static_cast<std::size_t>(k)];
        for (int i = 0; i < CurvePoints; i++) c.s[static_cast<std::size_t>(i)] = 2.0 + 0.1 * i + 0.003 * k;
        c.Std = StdCCl4;
        c.IModel = ImodelA2bgl;
        c.Lam = 0.05 + 0.0001 * k;
        c.NtoP = 500.0;
        c.hasSigI = 1;
    }
    GedDataReady = 1;
    EnsureStd();
    for (int k = 0; k < Curves; k++) {
        IntCalcModSms(0, k);
        IntCalcIat(0, k);
        IntCalcSec(0, k);
        IntCalcModInt(0, k);
        GedCurve& c = GedCurveSets[0].curves[static_cast<std::size_t>(k)];
        for (int i = 0; i < CurvePoints; i++)
            c.I[static_cast<std::size_t>(i)] = 1.01 * c.Imod[static_cast<std::size_t>(i)] + 0.2;
    }
    SecAlloc(GedSector, SectorPoints);
    for (int j = 0; j < SectorPoints; j++) SetRedSec(GedSector, j, SecSetR | SecSetRed, 8.0 + 4.0 * j, 1.0, 1.0);
    SetRedSec(GedSector, 0, SecSplineRed | SecSplineSigma, 0, 0, 0);
    ParseLine("STANDARD LSQ 1-1 1-2 1-3 1-4", line);
    ctx.line = &line;
    StdRegisterKind();
    StdLsqInit(st, ctx, 0);
    StdLsqLayout(st);
    RealVec zero = dvector(1, StdData(st).npar), g = dvector(1, StdData(st).npar);
    StdLsqModel(zero, g, st, MathInfo.xmax);
}

void Teardown(LsqState& st)
{
    LsqFree(st);
    SecFree(GedSector);
    FreeStd();
    IntFreeAll();
    BenchStartSettings();
}

void Models(LsqState& st)
{
    for (int k = 0; k < Curves; k++) StdCurveModels(st, k);
}

void BM_StdModel(benchmark::State& state)
{
    LsqState st;
    StdLsqCtx ctx;
    InpLine line;
    Setup(st, ctx, line);
    for (auto _ : state) {
        Models(st);
        benchmark::DoNotOptimize(GedCurveSets[0].curves[0].Imod[0]);
    }
    Teardown(st);
}
BENCHMARK(BM_StdModel)->Unit(benchmark::kMillisecond);

void BM_StdAlphaBeta(benchmark::State& state)
{
    LsqState st;
    StdLsqCtx ctx;
    InpLine line;
    Setup(st, ctx, line);
    const int n = StdData(st).npar;
    RealMat alpha = dmatrix1(n, n);
    RealVec beta = dvector(1, n);
    // The model evaluation of the same curves, timed here once, as the unit.
    constexpr int Reps = 50;
    const auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < Reps; r++) Models(st);
    const double model = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / Reps;
    double total = 0.0;
    for (auto _ : state) {
        const auto a = std::chrono::steady_clock::now();
        LsqAlphaBeta(n, alpha, beta, &st);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
        benchmark::DoNotOptimize(alpha[1][1]);
    }
    state.counters["npar"] = n;
    state.counters["model_evals"] = total / static_cast<double>(state.iterations()) / model;
    Teardown(st);
}
BENCHMARK(BM_StdAlphaBeta)->Unit(benchmark::kMillisecond);
} // namespace
