// Reports of the sector functions.
#include "report/secreport.h"

#include <cmath>
#include <cstdio>

#include "core/fatal.h"
#include "core/fpenv.h"
#include "core/settings.h"
#include "intensity/respfunc.h"
#include "intensity/sector.h"
#include "numerics/digest.h"
#include "report/reportfile.h"

namespace {
// Widths of the rules of the reports: sector functions, response table, response
// series.
constexpr int SecRuleWidth = 72;
constexpr int RespTableRuleWidth = 42;
constexpr int RespChebRuleWidth = 52;
// Coefficients of the response series on one line.
constexpr int RespCoefsPerLine = 5;
// Rounding step of the fingerprints of the radii and the reduced values.
constexpr double SecHashEps = 1e-6;

// A rule is one leading space followed by width dashes; the default width is that of the sector
// tables.
void Rule(std::FILE* out, int width = SecRuleWidth)
{
    std::fputc(' ', out);
    for (int i = 0; i < width; i++) std::fputc('-', out);
    std::fputc('\n', out);
}
} // namespace

void PrintSector(const SectorFunction& sec, int reg)
{
    std::FILE* out = ReportFile();
    // reg only changes the heading. Both sector functions go through the same body.
    std::fputs(reg ? " Sector regularization function:\n" : " Sector function:\n", out);
    Rule(out);
    switch (sec.model) {
    case SecModelRpn:
    case SecModelSinpn:
        // rpn and sinpn share the parameters A, rmax and n and differ only in the formula line.
        std::fputs(sec.model == SecModelRpn ? " Model: F=A*(r/rmax)^n\n" : " Model: F=A*sin(r/rmax)^n\n",
                   out);
        std::fprintf(out, " A=%f\n", sec.A);
        std::fprintf(out, " rmax=%f\n", sec.rmax);
        std::fprintf(out, " n=%f\n", sec.n);
        break;
    case SecModelConst:
        std::fputs(" Model: F=A\n", out);
        std::fprintf(out, " A=%f\n", sec.A);
        break;
    default: Fatal("Unknown sector model.");
    }
    // npts only decides whether the table is written. Its rows run over every entry of r, while
    // the fingerprints take the first npts values of r and red.
    if (sec.npts > 0) {
        std::fputs(" Numeric representation:\n", out);
        Rule(out);
        std::fputs("      R, mm    |   Reduced   |    St.dev    |    Total     |   St.dev    \n", out);
        Rule(out);
        for (std::size_t i = 0; i < sec.r.size(); i++) {
            const double r = sec.r[i];
            // The total standard deviation is the model factor at r times the point's relative
            // sigma.
            const double model = SecModel(sec, r);
            double totalSigma;
            {
                // Only printed: a product beyond the double range shows as inf.
                FpTrapsHeld held;
                totalSigma = model * sec.sigma[i];
            }
            std::fprintf(out, " %10.6f    % 13.6e  % 13.6e  % 13.6e  % 13.6e\n", r, RedSecValue(sec, r),
                         sec.sigma[i], SecValue(sec, r), totalSigma);
        }
        Rule(out);
        if (Cfg.PrintEDIntHash) {
            char digest[Sha1TextSize];
            // One buffer serves both digests. Each fprintf reads the text before the next call
            // overwrites it.
            std::fprintf(out, " SecR:sha1=%s\n", sha1_doubles_eps(sec.r.data(), sec.npts, digest, SecHashEps));
            std::fprintf(out, " SecReduced:sha1=%s\n",
                         sha1_doubles_eps(sec.red.data(), sec.npts, digest, SecHashEps));
        }
    }
    std::fflush(out);
}

void PrintRespFunc()
{
    std::FILE* out = ReportFile();
    const RespFunction& f = GedRespFunc;
    // Negative counts are clamped to 0, which sends that kind to the "not initialized" line.
    const std::size_t n = f.n > 0 ? static_cast<std::size_t>(f.n) : 0;
    const std::size_t m = f.ncoef > 0 ? static_cast<std::size_t>(f.ncoef) : 0;
    // The table is indexed from 1, so it needs more than n elements in both x and y; element 0 is
    // never printed.
    if (f.kind == RespTable && n > 0 && f.x.size() > n && f.y.size() > n) {
        std::fputs(" \n", out);
        std::fputs(" Response function in numerical form:\n", out);
        Rule(out, RespTableRuleWidth);
        std::fputs("         Signal       | Relative Intensity \n", out);
        Rule(out, RespTableRuleWidth);
        for (std::size_t k = 1; k <= n; k++) std::fprintf(out, "    % .8e     % .8e\n", f.x[k], f.y[k]);
        Rule(out, RespTableRuleWidth);
        std::fputs(" \n", out);
    } else if (f.kind == RespCheb && m > 0 && f.coef.size() >= m) {
        std::fputs(" \n", out);
        std::fputs(" Response function in form of Chebyshev polynomial:\n", out);
        Rule(out, RespChebRuleWidth);
        std::fputs(" Chebyshev polynomial coeffs:                        \n", out);
        Rule(out, RespChebRuleWidth);
        for (std::size_t j = 0; j < m; j++) {
            std::fprintf(out, " % f", f.coef[j]);
            // A line is broken after every fifth coefficient except the last one. Example: m=7
            // breaks after the 5th coefficient, then prints the 6th and 7th, then the final
            // newline. With m=5 there is only the final newline.
            if ((j + 1) % RespCoefsPerLine == 0 && j + 1 < m) std::fputc('\n', out);
        }
        std::fputc('\n', out);
        Rule(out, RespChebRuleWidth);
        std::fputs(" \n", out);
    } else {
        // Every other state ends here, including a table or series whose arrays are shorter than
        // their counts.
        std::fputs("\nPRINT=RESPFUNC: Response function is not initialized!\n\n", out);
    }
    std::fflush(out);
}
