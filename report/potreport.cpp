// The potential-function report.
#include "report/potreport.h"

#include <cstdio>

#include "molecule/molecule.h"
#include "report/reportfile.h"
#include "vibration/potential.h"

namespace {
// Width of the rules of the report.
constexpr int PotRuleWidth = 51;

// Writes a blank followed by PotRuleWidth dashes, so every rule of the report is 52 characters
// wide.
void Rule(std::FILE* out)
{
    std::fputc(' ', out);
    for (int i = 0; i < PotRuleWidth; i++) std::fputc('-', out);
    std::fputc('\n', out);
}

// Maps each known PotType to its fixed header line; any other value, including an unset type,
// falls to the default "unknown" line.
const char* TypeLine(int type)
{
    switch (type) {
    case PotCos1: return " Function type: [Cos1]\n";
    case PotCos2: return " Function type: [Cos2]\n";
    case PotSpline: return " Function type: [Spline]\n";
    case PotGauss: return " Function type: [Gauss]\n";
    case PotPolynom: return " Function type: [Polynom]\n";
    default: return " Function type: unknown\n";
    }
}

// Writes a header, the type line and, for the Cos1, Cos2, Polynom and Gauss types only, one line
// per coefficient; a Spline or unknown type gets just its type line between the two rules.
void FunctionPart(std::FILE* out, const Molecule& m)
{
    const MolPotential& p = m.pot;
    std::fprintf(out, " \n");
    std::fprintf(out, " %s> Potential function:\n", m.name.c_str());
    Rule(out);
    std::fputs(TypeLine(p.PotType), out);
    const bool energies = p.PotType == PotCos1 || p.PotType == PotCos2;
    if (energies || p.PotType == PotPolynom || p.PotType == PotGauss) {
        std::fputs(energies ? "  Parameter value (kJ/mol), group number:\n"
                            : "  Parameter value, group number:\n",
                   out);
        // Gauss coefficients are numbered from 1 (P1, P2, ...), the others from 0.
        const bool gauss = p.PotType == PotGauss;
        // Each coefficient is written with its value in exponent form to 14 decimals, followed by
        // its group number.
        for (std::size_t k = 0; k < p.potCoefs.size(); k++)
            std::fprintf(out, gauss ? "   P%d=% 1.14e %10ld \n" : "   V%d=% 1.14e %10ld \n",
                         static_cast<int>(k) + (gauss ? 1 : 0), p.potCoefs[k].value,
                         static_cast<long>(p.potCoefs[k].group));
    }
    Rule(out);
    std::fprintf(out, " \n");
    std::fflush(out);
}

// The x of each input point is stored in radians and shown in degrees; the model column is
// PotValue evaluated afresh at that same x.
void CurvePart(std::FILE* out, const Molecule& m)
{
    std::fprintf(out, " %s> Potential curve data (kJ/mol):\n", m.name.c_str());
    Rule(out);
    std::fprintf(out, "        X     |   Input values   |   Model values   \n");
    Rule(out);
    for (const PotPoint& pt : m.pot.PotCurve)
        std::fprintf(out, " % 12.6f    % 12.6e        % 12.6e\n", pt.x * DegPerRad, pt.V,
                     PotValue(&m, pt.x));
    Rule(out);
    std::fprintf(out, " \n");
    std::fflush(out);
}
} // namespace

void PrintMolPotential(const Molecule* mol)
{
    if (!mol) return;
    std::FILE* out = ReportFile();
    const MolPotential& p = mol->pot;
    // The function part needs a nonzero type, a nonzero PotCoefNum and stored coefficients; the
    // curve part is decided on its own, so either part may appear without the other.
    if (p.PotType != 0 && p.PotCoefNum != 0 && !p.potCoefs.empty()) FunctionPart(out, *mol);
    if (!p.PotCurve.empty()) CurvePart(out, *mol);
}
