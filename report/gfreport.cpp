// Reports of a molecule's scattering data on its own s grid.
#include "report/gfreport.h"

#include <algorithm>
#include <cstdio>

#include "core/settings.h"
#include "molecule/molecule.h"
#include "numerics/digest.h"
#include "numerics/divcheck.h"
#include "report/printcodes.h"
#include "report/reportfile.h"

namespace {
// Widths of the rules around the g-function table and the Iat table.
constexpr int GfRuleWidth = 96;
constexpr int IatRuleWidth = 59;
// Rounding step of the Iat fingerprint.
constexpr double IatHashEps = 1e-6;
// Functions side by side in one block of the g-function table.
constexpr int GfBlockColumns = 5;

// Writes one blank and then width dashes, so the line is width+1 characters long before the
// newline.
void Rule(std::FILE* out, int width)
{
    std::fputc(' ', out);
    for (int i = 0; i < width; i++) std::fputc('-', out);
    std::fputc('\n', out);
}

// Rule of one column block: a 12-character lead over the S column, then 17 dashes per function,
// the width of a "Term" header cell and of a " % 14.8e " value cell with a two-digit exponent.
void BlockRule(std::FILE* out, int m)
{
    std::fputs(" -----------", out);
    for (int i = 0; i < m; i++) std::fputs("-----------------", out);
    std::fputc('\n', out);
}

// Converts a loop index to a vector subscript; every caller here passes an index counted up from
// 0.
std::size_t Ix(long i)
{
    return static_cast<std::size_t>(i);
}
} // namespace

// Prints every g-function as a column over the s grid, five to a block. With code PrintAtPsFac
// each value is first divided by Iat at the same row; any other code prints the values as stored.
void PrintGfTable(int code, const Molecule* mol)
{
    if (!mol) return;
    std::FILE* out = ReportFile();
    const MolScattering& sc = mol->scat;
    // An empty function list or scattering not marked ready gives one message line and no table;
    // this check also makes gfFuncs[0] below exist.
    if (sc.gfFuncs.empty() || !sc.scatReady) {
        std::fputs("Cannot print scattering factors or g-functions, they have not been initialized!\n",
                   out);
        return;
    }
    bool divide = code == PrintAtPsFac;
    std::fputs(" \n", out);
    if (divide)
        std::fprintf(out, " %s> Scattering factors [A^2] for atom pairs:\n", mol->name.c_str());
    else
        std::fprintf(out, " %s> g-functions:\n", mol->name.c_str());
    Rule(out, GfRuleWidth);
    // The header's Smin, Smax and Step come from the first function only.
    const GfFunc& g0 = sc.gfFuncs[0];
    int ngf = static_cast<int>(sc.gfFuncs.size());
    std::fprintf(out, " Smin=%f Smax=%f Step=%f Ngf=%d U=%.6f kV\n", g0.Smin, g0.Smax, g0.Step, ngf,
                 sc.scatVoltage);
    // The rows of the first function; a shorter array anywhere ends them.
    long n = std::min(static_cast<long>(g0.npts), static_cast<long>(sc.sGrid.size()));
    // Division also needs one Iat value per row: npts 200, sGrid 200 and Iat 150 give 150 rows.
    if (divide) n = std::min(n, static_cast<long>(sc.Iat.size()));
    // An empty f array in any function makes n zero, so every block then shows only its header and
    // rules.
    for (const GfFunc& g : sc.gfFuncs) n = std::min(n, static_cast<long>(g.f.size()));
    for (int b = 0; b < ngf; b += GfBlockColumns) {
        // The last block may be narrower: ngf 12 gives blocks at b 0, 5 and 10 with m 5, 5 and 2.
        int m = std::min(GfBlockColumns, ngf - b);
        BlockRule(out, m);
        std::fputs("       S    ", out);
        for (int i = b; i < b + m; i++) {
            const GfFunc& g = sc.gfFuncs[Ix(i)];
            std::fprintf(out, "     Term %c%c%c%c   ", g.sym1[0], g.sym1[1], g.sym2[0], g.sym2[1]);
        }
        std::fputc('\n', out);
        BlockRule(out, m);
        for (long k = 0; k < n; k++) {
            std::fprintf(out, "  %10.6f ", sc.sGrid[Ix(k)]);
            for (int i = b; i < b + m; i++) {
                double v = sc.gfFuncs[Ix(i)].f[Ix(k)];
                if (divide) {
                    double iat = sc.Iat[Ix(k)];
                    // A quotient that QuotOverflows flags is printed as 0.0 instead of the
                    // division's result.
                    v = QuotOverflows(v, iat) ? 0.0 : v / iat;
                }
                std::fprintf(out, " % 14.8e ", v);
            }
            std::fputc('\n', out);
        }
    }
    Rule(out, GfRuleWidth);
    std::fputs(" \n", out);
    std::fflush(out);
}

void PrintFullIat(const Molecule* mol)
{
    if (!mol) return;
    std::FILE* out = ReportFile();
    const MolScattering& sc = mol->scat;
    // Empty Iat or scattering not ready gives one line, without the leading blank of the other
    // lines, and no table.
    if (sc.Iat.empty() || !sc.scatReady) {
        std::fprintf(out, "%s> Atomic scattering is not initialized.\n", mol->name.c_str());
        return;
    }
    std::fputs("\n", out);
    std::fprintf(out, " %s> Atomic scattering (U=%.8f kV)\n", mol->name.c_str(), sc.scatVoltage);
    Rule(out, IatRuleWidth);
    std::fputs("        S      |           Iat         |        Iat*s^4     \n", out);
    Rule(out, IatRuleWidth);
    // Rows stop at the shorter of Iat and the s grid.
    long n = std::min(static_cast<long>(sc.Iat.size()), static_cast<long>(sc.sGrid.size()));
    for (long k = 0; k < n; k++) {
        double s = sc.sGrid[Ix(k)], iat = sc.Iat[Ix(k)];
        // The third column multiplies s in four times: s 2 and Iat 3 give 48.
        std::fprintf(out, " %13.8f  %20.8e  %20.8e\n", s, iat, iat * s * s * s * s);
    }
    Rule(out, IatRuleWidth);
    if (Cfg.PrintEDIntHash) {
        char digest[Sha1TextSize];
        // The fingerprint covers only the n values the table printed, rounded on the IatHashEps
        // step, so a shorter s grid gives a different digest.
        sha1_doubles_eps(sc.Iat.data(), static_cast<int>(n), digest, IatHashEps);
        std::fprintf(out, "  Iat:sha1=%s\n", digest);
    }
    std::fputs("\n", out);
    std::fflush(out);
}
