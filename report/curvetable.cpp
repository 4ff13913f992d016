// The curve table: settings, digests and point rows of the experimental curves.
#include "report/curvetable.h"

#include <cmath>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/fields.h"
#include "core/fpenv.h"
#include "core/log.h"
#include "core/parser.h"
#include "core/settings.h"
#include "intensity/curves.h"
#include "intensity/datasets.h"
#include "intensity/modint.h"
#include "intensity/smoothspl.h"
#include "intensity/standards.h"
#include "numerics/digest.h"
#include "numerics/lsq.h"
#include "numerics/vector.h"
#include "report/printcodes.h"
#include "report/reportfile.h"

namespace {
constexpr double FourPi = 12.566370614359172;
// Rounding step of the digests of the plain arrays.
constexpr double HashEpsPlain = 1e-6;
// Width of one column in the rules: the header texts are this wide, S one less.
constexpr int ColumnWidth = 16;
// The bits that PrintTypeFlags can set.
constexpr unsigned AllColumns = 0xffff;
// Columns that need the level curve.
constexpr unsigned LevelColumns = ColLint | ColLbgl;

// The columns besides S in the order of the table, with their words and header texts.
struct ColumnDef {
    unsigned bit;
    const char* word;
    const char* header;
};
constexpr ColumnDef Columns[] = {
    {ColIr, "IR", "      R      |"},
    {ColInt, "INT", "   Total Int.  |"},
    {ColTint, "TINT", " Thr. Tot. Int |"},
    {ColDint, "DINT", "   Delta Int.  |"},
    {ColRint, "RINT", "    Red. Int.  |"},
    {ColLint, "LINT", "    Lvl. Int.  |"},
    {ColBgl, "BGL", "   Background  |"},
    {ColRbgl, "RBGL", "    Red. Bgl   |"},
    {ColLbgl, "LBGL", "    Lvl. Bgl   |"},
    {ColSms, "SMS", "   Exp. sM(s)  |"},
    {ColTsms, "TSMS", "   Thr. sM(s)  |"},
    {ColDsms, "DSMS", "  Delta sM(s)  |"},
    {ColSec, "SEC", "   Sec. Func.  |"},
    {ColIat, "IAT", "   At. Scat.   |"},
    {ColInts, "INTS", "  Int. St.dev  |"},
    {ColSmss, "SMSS", "  sM(s) St.dev |"},
};
const char* const SHeader = "       S      |";

// Digest lines: tag, the columns that ask for them, and the array digested.
enum HashArray {
    HashS, HashI, HashImod, HashDI, HashBgl, HashSms, HashSmsMod, HashDsMs, HashSec, HashIat, HashSigI,
    HashSigSM
};
struct HashDef {
    const char* tag;
    unsigned mask;  // 0: always
    HashArray array;
};
constexpr HashDef Hashes[] = {
    {"S", 0, HashS},
    {"I", ColInt | ColRint | ColLint | ColDint, HashI},
    {"TI", ColTint | ColDint, HashImod},
    {"DI", ColDint, HashDI},
    {"Bgl", ColBgl | ColRbgl | ColLbgl, HashBgl},
    {"sMs", ColSms | ColDsms, HashSms},
    {"TsMs", ColTsms | ColDsms, HashSmsMod},
    {"DsMs", ColDsms, HashDsMs},
    {"Sec", ColRint | ColSec | ColRbgl, HashSec},
    {"Iat", ColRint | ColIat | ColRbgl, HashIat},
    {"Isig", ColInts, HashSigI},
    {"sMsig", ColSmss, HashSigSM},
};

int CountColumns(unsigned columns)
{
    int n = 0;
    for (const ColumnDef& d : Columns)
        if (columns & d.bit) n++;
    return n;
}

void WriteRule(std::FILE* out, int n)
{
    std::fprintf(out, " %s\n", std::string(static_cast<std::size_t>(ColumnWidth * (n + 1)), '-').c_str());
}

// The level curve of the total intensity: a polynomial of power LvlPow fitted by
// least squares, or with LvlPow 0 a smoothing spline with at most LvlInfl inflection
// points; a curve that is not positive everywhere becomes 1.0 throughout.
std::vector<double> LevelCurve(const GedCurve& c, int cat, int curve)
{
    const int n = c.npts;
    std::vector<double> lvl = MakeVec(n, 1.0);
    if (n == 0) return lvl;
    if (c.LvlPow != 0) {
        // From n coefficients on the polynomial interpolates the n points (their s
        // values are distinct): more would change no value of the curve.
        const int ma = c.LvlPow < n ? c.LvlPow + 1 : n;
        RealVec x = dvector(1, n), y = dvector(1, n), sig = dvector(1, n);
        for (int k = 1; k <= n; k++) {
            x[k] = c.s[static_cast<std::size_t>(k - 1)];
            y[k] = c.I[static_cast<std::size_t>(k - 1)];
            sig[k] = 1.0;
        }
        // In s scaled onto [-1, 1]: raw powers of s from 2 to 34 are too ill-conditioned
        // from the fourth power on to be fitted.
        PolyLsq fit;
        double chisq = 0.0;
        if (polyfit(x, y, sig, n, ma, fit, &chisq) != 0)
            Fatal(Msg("CurveTable> %d-%d: Level polynomial of power %d out of range.", cat + 1, curve + 1,
                      c.LvlPow));
        for (int k = 0; k < n; k++) lvl[static_cast<std::size_t>(k)] = fit.fit[k + 1];
    } else {
        if (spline_smooth(c.s.data(), c.I.data(), nullptr, lvl.data(), n, c.LvlInfl, nullptr, nullptr, 0,
                          nullptr) < 0)
            Fatal("Error in spline.");
    }
    for (double v : lvl) {
        if (v <= 0.0) {
            lvl.assign(lvl.size(), 1.0);
            break;
        }
    }
    return lvl;
}

// v divided by the t-factor, the sector value and the atomic intensity of point i,
// each skipped when it is 0.
double Reduced(const GedCurve& c, std::size_t i, double v)
{
    if (c.Tfac != 0.0) v /= c.Tfac;
    if (c.sec[i] != 0.0) v /= c.sec[i];
    if (c.iat[i] != 0.0) v /= c.iat[i];
    return v;
}

// The values of one column over the points. They are formed with the traps held: a
// value beyond the double range (or a radius for a point without a scattering angle)
// ends the run instead of raising a signal.
std::vector<double> ColumnValues(const GedCurve& c, const ColumnDef& d, const std::vector<double>& lvl,
                                 int cat, int curve)
{
    const int n = c.npts;
    std::vector<double> out = MakeVec(n, 0.0);
    int bad = -1;
    {
        FpTrapsHeld held;
        for (int k = 0; k < n && bad < 0; k++) {
            const std::size_t i = static_cast<std::size_t>(k);
            double v = 0.0;
            switch (d.bit) {
            case ColIr:
                v = (c.Lam == 0.0 || c.NtoP == 0.0)
                        ? 0.0
                        : c.NtoP * std::tan(2.0 * std::asin(c.Lam * c.s[i] / FourPi));
                break;
            case ColInt: v = c.I[i]; break;
            case ColTint: v = c.Imod[i]; break;
            case ColDint: v = c.I[i] - c.Imod[i]; break;
            case ColRint: v = Reduced(c, i, c.I[i]); break;
            case ColLint: v = c.I[i] / lvl[i]; break;
            case ColBgl: v = c.bgl[i]; break;
            case ColRbgl: v = Reduced(c, i, c.bgl[i]); break;
            case ColLbgl: v = c.bgl[i] / lvl[i]; break;
            case ColSms: v = c.smsExp[i]; break;
            case ColTsms: v = c.smsMod[i] * c.Scale; break;
            case ColDsms: v = c.smsExp[i] - c.smsMod[i] * c.Scale; break;
            case ColSec: v = c.sec[i]; break;
            case ColIat: v = c.iat[i]; break;
            case ColInts: v = c.sigI[i]; break;
            default: v = c.sigSM[i]; break;
            }
            out[i] = v;
            if (!std::isfinite(v)) bad = k;
        }
    }
    if (bad >= 0)
        Fatal(Msg("CurveTable> %d-%d: Value of column %s out of range at point %d (s=%f).", cat + 1,
                  curve + 1, d.word, bad + 1, c.s[static_cast<std::size_t>(bad)]));
    return out;
}

const ColumnDef& Column(unsigned bit)
{
    for (const ColumnDef& d : Columns)
        if (d.bit == bit) return d;
    return Columns[0];
}

void WriteDigests(std::FILE* out, const GedCurve& c, unsigned columns, const std::vector<double>& lvl,
                  int cat, int curve)
{
    for (const HashDef& h : Hashes) {
        if (h.mask != 0 && !(columns & h.mask)) continue;
        double eps = HashEpsPlain;
        std::vector<double> diff;
        const std::vector<double>* a = nullptr;
        switch (h.array) {
        case HashS: a = &c.s; break;
        case HashI: a = &c.I; break;
        case HashImod: a = &c.Imod; break;
        case HashDI:
            diff = ColumnValues(c, Column(ColDint), lvl, cat, curve);
            a = &diff;
            eps = Cfg.HashEpsDInt;
            break;
        case HashBgl: a = &c.bgl; break;
        case HashSms: a = &c.smsExp; break;
        case HashSmsMod: a = &c.smsMod; break;
        case HashDsMs:
            diff = ColumnValues(c, Column(ColDsms), lvl, cat, curve);
            a = &diff;
            eps = Cfg.HashEpsDsMs;
            break;
        case HashSec: a = &c.sec; break;
        case HashIat: a = &c.iat; break;
        case HashSigI: a = &c.sigI; break;
        case HashSigSM: a = &c.sigSM; break;
        }
        char text[Sha1TextSize];
        sha1_doubles_eps(a->data(), c.npts, text, eps);
        std::fprintf(out, "  %s:sha1=%s\n", h.tag, text);
    }
}

// The model quantities that the requested columns show are recomputed first, so the
// table always holds the model of the current parameters.
void RecomputeModel(unsigned columns, int cat, int curve)
{
    if (columns & (ColTsms | ColDsms | ColTint | ColDint)) IntCalcModSms(cat, curve);
    if (columns & (ColRint | ColIat | ColRbgl | ColTint | ColDint)) IntCalcIat(cat, curve);
    if (columns & (ColRint | ColSec | ColRbgl | ColTint | ColDint)) IntCalcSec(cat, curve);
    if (columns & (ColTint | ColDint)) IntCalcModInt(cat, curve);
}

void WriteCurve(std::FILE* out, const GedCurve& c, unsigned columns, int n, int cat, int curve)
{
    std::vector<double> lvl;
    if (columns & LevelColumns) lvl = LevelCurve(c, cat, curve);

    const int np = c.npts;
    std::fprintf(out, " Set: %d-%d\n", cat + 1, curve + 1);
    std::fprintf(out, "  Npts=%d Smin=%.8f Smax=%.8f\n", np, np > 0 ? c.s.front() : 0.0,
                 np > 0 ? c.s.back() : 0.0);
    std::fprintf(out, "  Scale=%e VarSc=%d Tfac=%e\n", c.Scale, c.VarSc, c.Tfac);
    std::fprintf(out, "  NtoP=%f StoP=%f Lam=%.8f\n", c.NtoP, c.StoP, c.Lam);
    // The table names a standard by its formula: its record name without "Std".
    const char* stdName = StdName(c.Std);
    std::fprintf(out, "  Std=%s\n", stdName ? stdName + 3 : "undefined");
    std::fprintf(out, "  sMesd=%e sMdDW=%e\n", c.sMesd, c.sMdDW);
    std::fprintf(out, "  sMsigmaStatus=%s IsigmaStatus=%s NoiseSeed=%d\n",
                 c.hasSigSM == 1 ? "defined" : "undefined", c.hasSigI == 1 ? "defined" : "undefined",
                 c.NoiseSeed);
    // The names of the model bits, joined by '|', as a text of at most 19 characters.
    char model[20] = "";
    const struct {
        int bit;
        const char* name;
    } models[] = {{ImodelMbgl, "mbgl"}, {ImodelA1bgl, "a1bgl"}, {ImodelA2bgl, "a2bgl"}};
    for (const auto& m : models) {
        if (!(c.IModel & m.bit)) continue;
        if (model[0]) StrLCat(model, "|", sizeof model);
        StrLCat(model, m.name, sizeof model);
    }
    std::fprintf(out, "  Int: Model=%s\n", model);
    std::fprintf(out, "  Bgl: Q=%e Ninfl=%d NinflThr=%d RBPSDThr=%e PolPow=%d StdModBglPow=%d\n", c.bglQres,
                 c.ninfl, c.BglNinflThr, c.RBPSDThr, c.BglPolPow, c.StdModBglPow);
    std::fprintf(out, "  RBPSD: StrRmin=%f StrRmax=%f A, Bgl=%f Str=%f Noise=%f dB\n", c.rbpsd[0], c.rbpsd[1],
                 c.rbpsd[2], c.rbpsd[3], c.rbpsd[4]);
    if (Cfg.PrintEDIntHash) WriteDigests(out, c, columns, lvl, cat, curve);

    std::vector<std::vector<double>> values;
    std::string header = SHeader;
    for (const ColumnDef& d : Columns) {
        if (!(columns & d.bit)) continue;
        values.push_back(ColumnValues(c, d, lvl, cat, curve));
        header += d.header;
    }
    WriteRule(out, n);
    std::fprintf(out, "%s\n", header.c_str());
    WriteRule(out, n);
    const bool radius = (columns & ColIr) != 0;
    for (int k = 0; k < np; k++) {
        const std::size_t i = static_cast<std::size_t>(k);
        std::fprintf(out, "%13.8f ", c.s[i]);
        for (std::size_t j = 0; j < values.size(); j++) {
            if (j == 0 && radius)
                std::fprintf(out, "%13.8f ", values[j][i]);
            else
                std::fprintf(out, " % .8e", values[j][i]);
        }
        std::fprintf(out, "\n");
    }
    WriteRule(out, n);
}
} // namespace

void CurveTable(unsigned columns, const InpLine* line, bool recompute)
{
    columns &= AllColumns;
    const int n = CountColumns(columns);
    if (n == 0) return;
    std::FILE* out = ReportFile();
    std::fprintf(out, " \n");
    std::fprintf(out, " GED curves.\n");
    WriteRule(out, n);
    for (int cat = 0; cat < GedCurveSetCount(); cat++) {
        const GedCurveSet& set = GedCurveSets[static_cast<std::size_t>(cat)];
        for (int curve = 0; curve < set.n(); curve++)
            if (CurveListed(line, cat, curve)) {
                if (recompute) RecomputeModel(columns, cat, curve);
                WriteCurve(out, set.curves[static_cast<std::size_t>(curve)], columns, n, cat, curve);
            }
    }
    std::fprintf(out, " \n");
    std::fflush(out);
}
