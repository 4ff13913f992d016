// The report of the built-in calibration standards.
#include "report/stdreport.h"

#include <cstdio>

#include "intensity/standards.h"
#include "report/reportfile.h"

namespace {
// Widths of the rule around the whole report and of the rule of each table.
constexpr int StdRuleWidth = 51;
constexpr int TermRuleWidth = 39;

// This is the same rule layout as in the other reports, with no default width.
void Rule(std::FILE* out, int width)
{
    std::fputc(' ', out);
    for (int i = 0; i < width; i++) std::fputc('-', out);
    std::fputc('\n', out);
}

// Title and row formats of each standard, one row format per term in term order.
struct StdLayout {
    const char* title;
    // Standards with fewer than ten terms leave the rest of rows null by aggregate initialisation,
    // and the null marks where printing stops.
    const char* rows[10];
};

// The entries follow the standard codes 0 to StdCount-1, the same order as GedStdMols and the
// numbered list printed above.
const StdLayout Layouts[StdCount] = {
    {" CCl4 standard parameters: \n",
     {"    C-Cl   %.6f  %.6f  %.3e\n", "  Cl..Cl   %.6f  %.6f  %.3e\n"}},
    {" C6H6 standard parameters: \n",
     {"    C-C    %.6f  %.6f  %.3e\n", "   C..C    %.6f  %.6f  %.3e\n", "   C..C    %.6f  %.6f  %.3e\n",
      "    C-H    %.6f  %.6f  %.3e\n", "   C..H    %.6f  %.6f  %.3e\n", "   C..H    %.6f  %.6f  %.3e\n",
      "   C..H    %.6f  %.6f  %.3e\n", "   H..H    %.6f  %.6f  %.3e\n", "   H..H    %.6f  %.6f  %.3e\n",
      "   H..H    %.6f  %.6f  %.3e\n"}},
    {" CS2 standard parameters: \n",
     {"    C-S    %.6f  %.6f  %.3e\n", "   S..S    %.6f  %.6f  %.3e\n"}},
    {" CO2 standard parameters: \n",
     {"    C-O    %.6f  %.6f  %.3e\n", "   O..O    %.6f  %.6f  %.3e\n"}},
};
} // namespace

void PrintStdParams()
{
    // The standard molecules must exist before GedStdMols is read below.
    EnsureStd();
    std::FILE* out = ReportFile();
    std::fputs(" \n", out);
    std::fputs(" GED standards info: \n", out);
    Rule(out, StdRuleWidth);
    std::fputs("  Available standard structures: \n", out);
    std::fputs("    1. CCl4 (default) \n", out);
    std::fputs("    2. C6H6           \n", out);
    std::fputs("    3. CS2            \n", out);
    std::fputs("    4. CO2            \n", out);
    std::fputs("\n", out);
    for (int code = 0; code < StdCount; code++) {
        const StdLayout& lay = Layouts[code];
        const Molecule& m = GedStdMols[static_cast<std::size_t>(code)];
        std::fputs(lay.title, out);
        Rule(out, TermRuleWidth);
        std::fputs("   Term  |   r_a   |    l    |    a     \n", out);
        Rule(out, TermRuleWidth);
        // Printing stops at whichever comes first: the molecule's term count, ten terms, or a null
        // row format. Example: CCl4 has two formats, so a third term would not be printed.
        for (std::size_t t = 0; t < m.terms.terms.size() && t < 10 && lay.rows[t]; t++) {
            const GedTerm& g = m.terms.terms[t];
            // Each row format takes r_a, l and the asymmetry constant in that order.
            std::fprintf(out, lay.rows[t], g.ra, g.ampl, g.asym);
        }
        Rule(out, TermRuleWidth);
        // A blank line separates the standards; none is written after the last one.
        if (code + 1 < StdCount) std::fputs("\n", out);
    }
    Rule(out, StdRuleWidth);
    std::fputs("\n", out);
    std::fflush(out);
}
