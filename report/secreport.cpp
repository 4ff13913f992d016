// Reports of the sector functions.
#include "report/secreport.h"

#include <cmath>
#include <cstdio>

#include "core/fatal.h"
#include "core/fpenv.h"
#include "core/settings.h"
#include "intensity/sector.h"
#include "numerics/digest.h"
#include "report/reportfile.h"

namespace {
// Width of the rules of the report.
constexpr int SecRuleWidth = 72;
// Rounding step of the fingerprints of the radii and the reduced values.
constexpr double SecHashEps = 1e-6;

void Rule(std::FILE* out)
{
    std::fputc(' ', out);
    for (int i = 0; i < SecRuleWidth; i++) std::fputc('-', out);
    std::fputc('\n', out);
}
} // namespace

void PrintSector(const SectorFunction& sec, int reg)
{
    std::FILE* out = ReportFile();
    std::fputs(reg ? " Sector regularization function:\n" : " Sector function:\n", out);
    Rule(out);
    switch (sec.model) {
    case SecModelRpn:
    case SecModelSinpn:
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
    if (sec.npts > 0) {
        std::fputs(" Numeric representation:\n", out);
        Rule(out);
        std::fputs("      R, mm    |   Reduced   |    St.dev    |    Total     |   St.dev    \n", out);
        Rule(out);
        for (std::size_t i = 0; i < sec.r.size(); i++) {
            const double r = sec.r[i];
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
            std::fprintf(out, " SecR:sha1=%s\n", sha1_doubles_eps(sec.r.data(), sec.npts, digest, SecHashEps));
            std::fprintf(out, " SecReduced:sha1=%s\n",
                         sha1_doubles_eps(sec.red.data(), sec.npts, digest, SecHashEps));
        }
    }
    std::fflush(out);
}
