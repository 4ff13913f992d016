// The detector response function: its reader, its calibration from curves of one
// pattern at several exposures, its application to curves and the RESPFUNC command.
#include "intensity/respfunc.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "core/fatal.h"
#include "core/fields.h"
#include "core/fpenv.h"
#include "core/log.h"
#include "core/parser.h"
#include "core/runstate.h"
#include "core/settings.h"
#include "intensity/curves.h"
#include "intensity/datasets.h"
#include "intensity/intread.h"
#include "numerics/chebyshev.h"
#include "numerics/quad.h"
#include "numerics/spline.h"
#include "numerics/svd.h"
#include "numerics/vector.h"

RespFunction GedRespFunc;

namespace {
// End slope that asks spline_y2 for a natural end.
constexpr double NaturalEnd = 1.0e30;
// Largest difference of the s values of one point on two calibration curves.
constexpr double CalcIdsMaxDs = 1e-7;
// Singular values below this fraction of the largest are dropped in the calibration.
constexpr double CalcIdsSvdTol = 1e-6;
// Rows of the table of the refined function.
constexpr int CalcIdsTableRows = 100;
// The rules of the calibration log.
constexpr const char* OuterRule = "====================================================================";
constexpr const char* CurveRule = "------------------------------------------";
// Where the method is described. The article is not known to this build; the line
// keeps its place in the log.
constexpr const char* CalcIdsReference =
    "For details see the description of the calibration on curves of several exposures.\n";

void Say(const char* text)
{
    std::printf("%s", text);
    std::fflush(stdout);
}

int Err()
{
    Say("Err\n");
    return 1;
}

std::string Chomp(const char* line)
{
    std::string t(line);
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
    return t;
}

GedCurve& CurveOf(const char* who, int cat, int curve)
{
    GedCurve* c = CurveFind(cat, curve);
    if (!c) Fatal(Msg("%s> Data set %d-%d does not exist.", who, cat + 1, curve + 1));
    return *c;
}

// The table must make a spline: two points at least, the signal increasing.
void CheckTable(const RespFunction& f)
{
    if (f.n < 2)
        Fatal(Msg("RespCorr> The response function table has %d point; at least two are required.", f.n));
    for (int k = 2; k <= f.n; k++)
        if (!(f.x[static_cast<std::size_t>(k)] > f.x[static_cast<std::size_t>(k - 1)]))
            Fatal(Msg("RespCorr> Signal of the response function table does not increase at point %d "
                      "(%f after %f).",
                      k, f.x[static_cast<std::size_t>(k)], f.x[static_cast<std::size_t>(k - 1)]));
}

// Stores the corrected value of point i (and its deviation), refusing values
// beyond the double range.
void Store(GedCurve& c, int cat, int curve, std::size_t i, double v, double d, bool withSigma)
{
    double sg = 0.0;
    bool ok;
    {
        FpTrapsHeld held;
        if (withSigma) sg = std::fabs(d * c.sigI[i]);
        ok = std::isfinite(v) && std::isfinite(sg);
    }
    if (!ok)
        Fatal(Msg("RespCorr> %d-%d: No finite corrected intensity for point %d (I=%e).", cat + 1, curve + 1,
                  static_cast<int>(i) + 1, c.I[i]));
    if (withSigma) c.sigI[i] = sg;
    c.I[i] = v;
}
} // namespace

void RespFree()
{
    GedRespFunc.x = {};
    GedRespFunc.y = {};
    GedRespFunc.y2 = {};
    GedRespFunc.coef = {};
    GedRespFunc.n = 0;
    GedRespFunc.ncoef = 0;
}

void RespInit(int kind, int count)
{
    RespFunction& f = GedRespFunc;
    f.kind = RespNone;
    if (kind == RespTable && count >= 0) {
        f.kind = RespTable;
        f.n = count;
        const std::size_t m = static_cast<std::size_t>(count) + 1;
        FatalOnAllocFail([&] {
            f.x.assign(m, 0.0);
            f.y.assign(m, 0.0);
            f.y2.assign(m, 0.0);
        });
    } else if (kind == RespCheb && count >= 0) {
        f.kind = RespCheb;
        f.ncoef = count;
        FatalOnAllocFail([&] { f.coef.assign(static_cast<std::size_t>(count), 0.0); });
    }
}

int RespRead(const char* path, const char* tag1, const char* tag2)
{
    LogPrint("Reading response function for ED detector.\n");
    Say("Reading response function for ED detector....");
    RespFunction& f = GedRespFunc;
    RespFree();
    FatalOnAllocFail([&] {
        f.x.assign(1, 0.0);
        f.y.assign(1, 0.0);
        f.y2.assign(1, 0.0);
    });
    const bool tagged = tag1 && tag2;
    char line[CurveLineBuf];
    if (ReadBlock(line, sizeof line, tagged ? tag1 : nullptr, tagged ? tag2 : nullptr, path, tagged ? 1 : 2,
                  1) != 0)
        return Err();
    while (CurveFieldLine(line)) {
        if (line[0] == '#') continue;
        double x = 0.0, y = 0.0;
        int got;
        {
            // A number beyond the double range is an invalid line, not a signal.
            FpTrapsHeld held;
            got = std::sscanf(line, "%lf %lf \n", &x, &y);
        }
        if (got < 2 || !std::isfinite(x) || !std::isfinite(y)) {
            LogMsg("Invalid format of string `%s`\n", Chomp(line).c_str());
            ReadBlock(line, sizeof line, nullptr, nullptr, nullptr, 1, -1);
            return Err();
        }
        f.n++;
        FatalOnAllocFail([&] {
            f.x.push_back(x);
            f.y.push_back(y);
            f.y2.push_back(0.0);
        });
    }
    ReadBlock(line, sizeof line, nullptr, nullptr, nullptr, 1, -1);
    f.kind = RespTable;
    LogPrint("...Ok\n");
    Say("Ok\n");
    return 0;
}

int RespCorr(int cat, int curve)
{
    GedCurve& c = CurveOf("RespCorr", cat, curve);
    std::printf("Applying response correction to experimental intensity %d-%d....", cat + 1, curve + 1);
    std::fflush(stdout);
    LogMsg("Applying response correction to experimental intensity %d-%d\n", cat + 1, curve + 1);
    RespFunction& f = GedRespFunc;
    const std::size_t n = c.npts > 0 ? static_cast<std::size_t>(c.npts) : 0;
    const bool withSigma = c.hasSigI != 0;
    if (f.kind == RespTable) {
        if (f.n == 0) return 1;
        CheckTable(f);
        RealVec xv(1, f.n), yv(1, f.n), y2v(1, f.n);
        for (int k = 1; k <= f.n; k++) {
            xv[k] = f.x[static_cast<std::size_t>(k)];
            yv[k] = f.y[static_cast<std::size_t>(k)];
        }
        bool finite = true;
        {
            // Signals extremely close together make the divided differences overflow.
            FpTrapsHeld held;
            spline_y2(xv, yv, f.n, NaturalEnd, NaturalEnd, y2v);
            for (int k = 1; k <= f.n; k++) finite = finite && std::isfinite(y2v[k]);
        }
        if (!finite) Fatal("RespCorr> Cannot make the spline of the response function table.");
        for (int k = 1; k <= f.n; k++) f.y2[static_cast<std::size_t>(k)] = y2v[k];
        long klo = 1, khi = 2;
        for (std::size_t i = 0; i < n; i++) {
            double v = 0.0, d = 0.0;
            {
                // Far outside the table the end cubic leaves the double range; refused
                // when stored.
                FpTrapsHeld held;
                splint_sec(xv, yv, y2v, f.n, &v, &klo, c.I[i], &khi);
                if (withSigma) spld1y_sec(xv, yv, y2v, f.n, &d, &klo, c.I[i], &khi);
            }
            Store(c, cat, curve, i, v, d, withSigma);
        }
    } else if (f.kind == RespCheb) {
        if (f.ncoef == 0) return 1;
        std::vector<double> der;
        if (withSigma) {
            der = MakeVec(f.ncoef);
            chder(f.coef.data(), der.data(), f.ncoef, f.min, f.max);
        }
        for (std::size_t i = 0; i < n; i++) {
            const double v = chebev(f.coef.data(), f.ncoef, f.min, f.max, c.I[i]);
            const double d = withSigma ? chebev(der.data(), f.ncoef, f.min, f.max, c.I[i]) : 0.0;
            Store(c, cat, curve, i, v, d, withSigma);
        }
    } else {
        LogPrint(" Response function is not defined.\n");
        return Err();
    }
    Say("Ok\n");
    return 0;
}

int CalcIds(int n, const CurveRef* refs)
{
    Say("Calculation of responce function for ED detector....");
    LogPrint("\n");
    LogMsg("%s\n", OuterRule);
    LogPrint("Calculation of responce function for ED detector.\n\n");
    LogPrint(CalcIdsReference);
    LogPrint("\n");
    if (n < 2) {
        LogPrint("Error: at least two experimental intensity data sets are required.\n");
        return Err();
    }
    std::vector<GedCurve*> cs;
    for (int k = 0; k < n; k++) cs.push_back(&CurveOf("CalcIds", refs[k].cat, refs[k].curve));
    const GedCurve& first = *cs[0];
    const int np = first.npts;
    for (int k = 1; k < n; k++) {
        const GedCurve& c = *cs[static_cast<std::size_t>(k)];
        if (c.npts != np) {
            LogMsg(" Different number of points: %d in (%d-%d) vs. %d in (%d-%d)\n", np, refs[0].cat + 1,
                   refs[0].curve + 1, c.npts, refs[k].cat + 1, refs[k].curve + 1);
            return Err();
        }
        for (int i = 0; i < np; i++) {
            const std::size_t p = static_cast<std::size_t>(i);
            if (!(std::fabs(c.s[p] - first.s[p]) <= CalcIdsMaxDs)) {
                LogMsg(" Different s-values in point %d: %f in (%d-%d) vs. %f in (%d-%d)\n", i + 1, first.s[p],
                       refs[0].cat + 1, refs[0].curve + 1, c.s[p], refs[k].cat + 1, refs[k].curve + 1);
                return Err();
            }
        }
    }
    LogPrint("Using intensity curves:\n");
    LogMsg("%s\n", CurveRule);
    LogPrint(" Data set | Number of points |  t-factor  \n");
    LogMsg("%s\n", CurveRule);
    for (int k = 0; k < n; k++) {
        char set[32];
        std::snprintf(set, sizeof set, "(%d-%d)", refs[k].cat + 1, refs[k].curve + 1);
        LogMsg(" %8s         %d         %10.6f \n", set, cs[static_cast<std::size_t>(k)]->npts,
               cs[static_cast<std::size_t>(k)]->Tfac);
    }
    LogMsg("%s\n", CurveRule);
    LogPrint("\n");
    for (int k = 0; k < n; k++)
        if (!(cs[static_cast<std::size_t>(k)]->Tfac > 0.0)) {
            LogMsg(" (%d-%d): Invalid t-factor %e\n", refs[k].cat + 1, refs[k].curve + 1,
                   cs[static_cast<std::size_t>(k)]->Tfac);
            return Err();
        }

    double lo = 0.0, hi = 0.0;
    for (int k = 0; k < n; k++)
        for (int i = 0; i < np; i++) {
            const double v = cs[static_cast<std::size_t>(k)]->I[static_cast<std::size_t>(i)];
            if ((k == 0 && i == 0) || v < lo) lo = v;
            if ((k == 0 && i == 0) || v > hi) hi = v;
        }
    const int P = Cfg.RespFuncPolPower;
    LogMsg(" Signal: min=%f max=%f\n\n", lo, hi);
    // Equal intensities leave no interval to map the polynomials onto.
    if (!(hi > lo)) {
        LogPrint("Error: all intensities are equal, the signal range is empty.\n");
        return Err();
    }
    LogMsg(" Using Chebyshev polynomial of power %d.\n\n", P);
    // The largest power leaves the coefficients without a count in an int, and their
    // normal matrix (2^62 values) is far beyond any memory.
    if (P == std::numeric_limits<int>::max()) Fatal("Memory allocation error.");
    const int D = P + 1;
    // The normal matrix first: a power whose matrix cannot be held is refused before
    // the polynomials' values of every point are made.
    RealMat M = dmatrix(0, P, 0, P);

    // T_j(I_k(s_i)) of every curve, point and degree, with T_0 = 1.
    const std::size_t npt = static_cast<std::size_t>(np), nd = static_cast<std::size_t>(D);
    std::vector<double> T = MakeVec(static_cast<long>(n) * np * D);
    auto at = [&](int k, std::size_t i, std::size_t j) -> double& {
        return T[(static_cast<std::size_t>(k) * npt + i) * nd + j];
    };
    // Only the ratios of the t-factors enter the residual basis: taken relative to the
    // largest, their squares stay within the double range for every t-factor a header
    // accepts, from subnormal to 1e308.
    double tmax = 0.0;
    for (int k = 0; k < n; k++) tmax = std::max(tmax, cs[static_cast<std::size_t>(k)]->Tfac);
    std::vector<double> ratio = MakeVec(n);
    for (int k = 0; k < n; k++) ratio[static_cast<std::size_t>(k)] = cs[static_cast<std::size_t>(k)]->Tfac / tmax;
    double tt = 0.0;
    for (int k = 0; k < n; k++) tt += ratio[static_cast<std::size_t>(k)] * ratio[static_cast<std::size_t>(k)];
    for (int k = 0; k < n; k++)
        for (std::size_t i = 0; i < npt; i++) {
            chebbasis(&at(k, i, 0), D, lo, hi, cs[static_cast<std::size_t>(k)]->I[i]);
            at(k, i, 0) = 1.0;
        }
    // The residual basis r_j(k, i) = T_j(I_k) - t_k sum_h t_h T_j(I_h) / sum_h t_h^2:
    // what remains of each polynomial after the common curve scaled by t_k.
    for (std::size_t i = 0; i < npt; i++)
        for (std::size_t j = 0; j < nd; j++) {
            double common = 0.0;
            for (int h = 0; h < n; h++) common += ratio[static_cast<std::size_t>(h)] * at(h, i, j);
            common /= tt;
            for (int k = 0; k < n; k++) at(k, i, j) -= ratio[static_cast<std::size_t>(k)] * common;
        }
    std::vector<double> prod = MakeVec(np);
    for (int l = 0; l <= P; l++)
        for (int cidx = 0; cidx <= l; cidx++) {
            double sum = 0.0;
            for (int k = 0; k < n; k++) {
                for (std::size_t i = 0; i < npt; i++)
                    prod[i] = at(k, i, static_cast<std::size_t>(l)) * at(k, i, static_cast<std::size_t>(cidx));
                sum += trapz(prod.data(), first.s.data(), np);
            }
            M[l][cidx] = M[cidx][l] = sum;
        }
    // The constant term is fixed at the middle of the signal range; the others solve
    // the D x P least-squares system by singular value decomposition.
    const double a0 = (lo + hi) / 2.0;
    RealMat A = dmatrix(1, D, 1, P), V = dmatrix(1, P, 1, P);
    RealVec b = dvector(1, D), w = dvector(1, P), x = dvector(1, P);
    for (int i = 0; i < D; i++) {
        for (int j = 1; j <= P; j++) A[i + 1][j] = M[i][j];
        b[i + 1] = -M[i][0] * a0;
    }
    svdcmp(A, D, P, w, V, "GintRespcalib");
    double wmax = 0.0;
    for (int j = 1; j <= P; j++) wmax = std::max(wmax, w[j]);
    for (int j = 1; j <= P; j++)
        if (w[j] < CalcIdsSvdTol * wmax) w[j] = 0.0;
    svbksb(A, w, V, D, P, b, x);

    LogPrint(" Chebyshev polynomial coeffs:");
    LogMsg(" %f\n", a0);
    for (int j = 1; j <= P; j++) {
        LogMsg(" % f", x[j]);
        if (j % 5 == 0) LogPrint("\n");
    }
    LogPrint("\n\n");

    RespFree();
    RespInit(RespCheb, D);
    RespFunction& f = GedRespFunc;
    f.min = lo;
    f.max = hi;
    f.coef[0] = lo + hi;
    for (int j = 1; j <= P; j++) f.coef[static_cast<std::size_t>(j)] = x[j];

    LogPrint("Refined response function:\n");
    LogMsg("%s\n", CurveRule);
    LogPrint("      Signal     |   Relative Intensity   \n");
    LogMsg("%s\n", CurveRule);
    const double step = (hi - lo) / (CalcIdsTableRows - 1);
    for (int k = 0; k < CalcIdsTableRows; k++) {
        const double xv = std::min(lo + k * step, hi);
        LogMsg(" %12.8f         %12.8f \n", xv, chebev(f.coef.data(), f.ncoef, lo, hi, xv));
    }
    LogMsg("%s\n", CurveRule);
    LogMsg("%s\n", OuterRule);
    Say("Ok\n");
    return 0;
}

int RespCommand(const InpLine& line)
{
    const char* cmd = line.name.c_str();
    if (line.nword() == 0) Fatal(Msg("%s: incorrect syntax, job type not defined.", cmd));
    const char* mode = line.word(0);
    if (!std::strcmp(mode, "READ")) {
        if (line.nword() < 3) Fatal(Msg("%s=%s: incorrect syntax, tags not defined.", cmd, mode));
        return RespRead(InpPath, line.word(1), line.word(2));
    }
    if (!std::strcmp(mode, "CALCIDS")) {
        CheckDataSets(line.nrange(), line.ranges.data(), 1, 1, line);
        return CalcIds(line.nrange(), line.ranges.data());
    }
    Fatal(Msg("%s: invalid job type '%s'", cmd, mode));
}
