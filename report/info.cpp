// The INFO report: input and log names, the molecules of the run and the main settings.
#include "report/info.h"

#include <cstdio>

#include "core/runstate.h"
#include "core/settings.h"
#include "molecule/molecule.h"
#include "report/reportfile.h"
#include "vibration/dynweights.h"

namespace {
// Width of the rule that frames the report.
constexpr int RuleWidth = 66;

// One blank and 66 dashes; the same rule opens and closes the report.
void Rule(std::FILE* out)
{
    std::fputc(' ', out);
    for (int i = 0; i < RuleWidth; i++) std::fputc('-', out);
    std::fputc('\n', out);
}

// Any nonzero value counts as Yes.
const char* YesNo(int v)
{
    return v ? "Yes" : "No";
}

// A blank second symbol character marks a one-letter element and a count of 1 is left out, so
// items C 2, H 6 and O 1 print as C2H6O.
void Formula(std::FILE* out, const Molecule& m)
{
    std::fprintf(out, "     Formula: ");
    for (const FormulaItem& it : m.formulaItems) {
        std::fputc(it.symbol[0], out);
        if (it.symbol[1] != ' ') std::fputc(it.symbol[1], out);
        if (it.count != 1) std::fprintf(out, "%d", it.count);
    }
    std::fputc('\n', out);
}

// Each name ends in its own newline, so the caller's format has none; MinMethodName, PotEUnitsName
// and BglApproxName keep the same rule.
const char* PotTypeName(int type)
{
    switch (type) {
    case 1: return "Cos1\n";
    case 2: return "Cos2\n";
    case 3: return "Spline\n";
    case 4: return "Gauss\n";
    case 5: return "Polynom\n";
    default: return "unknown\n";
    }
}

// Prints one molecule; only the dynamic model lists pseudoconformers. The molecule is non-const
// because DynUpdateWeights receives it before the children are printed.
void MoleculeInfo(std::FILE* out, Molecule& m)
{
    std::fprintf(out, "   %s\n", m.name.c_str());
    Formula(out, m);
    std::fprintf(out, "     Mole fraction: %e (group in refinement: %d)\n", m.molx, m.varx);
    if (m.kind == MolKindStatic) {
        std::fprintf(out, "     GED model: static\n");
    } else if (m.kind == MolKindDynamic) {
        std::fprintf(out, "     GED model: pseudoconformer-dynamic\n");
        std::fprintf(out, "       Basic pseudoconformers: %s\n", m.psconfs.c_str());
        std::fprintf(out, "       Total pseudoconformers: %lu \n",
                     static_cast<unsigned long>(m.pcnum));
        // DynRelaxPln counts coefficients and the power is one less: 4 prints as power 3 (4
        // coeffs).
        std::fprintf(out, "       Relax. polynom power: %d (%d coeffs)\n", m.pot.DynRelaxPln - 1,
                     m.pot.DynRelaxPln);
        std::fprintf(out, "       Type of potential function: %s", PotTypeName(m.pot.PotType));
        if (!m.children.empty()) {
            std::fprintf(out, "       Pseudoconformers:\n");
            // The Boltzmann weights need the potential and the pseudoconformer
            // geometry; until both are built the mole fractions stand as read.
            DynUpdateWeights(&m);
            // The relative mole fractions printed are those left by the update above.
            for (const Molecule& c : m.children) {
                std::fprintf(out, "       %s\n", c.name.c_str());
                std::fprintf(out, "         Degeneracy: %d\n", c.sing);
                std::fprintf(out, "         Relative mole fraction: %f\n", c.molx);
            }
        }
    } else {
        std::fprintf(out, "     GED model: unknown\n");
    }
    // Isotopologues are listed by name for every model kind, unknown included.
    if (!m.isotopologueArray.empty()) {
        std::fprintf(out, "     Isotopologues:\n");
        for (const Molecule& iso : m.isotopologueArray)
            std::fprintf(out, "       %s\n", iso.name.c_str());
    }
}

const char* MinMethodName(int method)
{
    switch (method) {
    case 1: return "combined LSQ + golden section minimization\n";
    case 2: return "LSQ only\n";
    case 3: return "golden section minimization only\n";
    // An unknown method leaves the Method line empty but still ends it.
    default: return "\n";
    }
}

const char* PotEUnitsName(int units)
{
    switch (units) {
    case 0: return "kcal/mol\n";
    case 1: return "a.u.\n";
    case 2: return "kJ/mol\n";
    // Units other than 0, 1 and 2 are printed as unknown.
    default: return "unknown\n";
    }
}

const char* BglApproxName(int type)
{
    switch (type) {
    case 1: return "cubic spline\n";
    case 2: return "polynomial\n";
    case 3: return "Chebyshev polynomial\n";
    default: return "unknown\n";
    }
}
} // namespace

// Writes the file names, then the molecules, then the settings grouped as refinement, data
// reduction, g-functions, search, thermodynamics and general values, all framed by the rule.
void PrintInfo()
{
    std::FILE* out = ReportFile();
    std::fprintf(out, " \n");
    std::fprintf(out, " Basic information:\n");
    Rule(out);
    std::fprintf(out, " Input  file: %s\n", InpPath);
    std::fprintf(out, " Output file: %s\n", LogPath);
    std::fprintf(out, " Job name: %s\n", Cfg.jobname.c_str());

    // The Molecules heading appears only when MolListCount is nonzero.
    if (MolListCount() != 0) {
        std::fprintf(out, "\n Molecules:\n");
        for (Molecule& m : MolList) MoleculeInfo(out, m);
    }

    std::fprintf(out, "\n");
    std::fprintf(out, " Refinement:\n");
    std::fprintf(out, "   Method: %s", MinMethodName(Cfg.MinMethod));
    std::fprintf(out, "   Maximal number of iterations: %ld\n", Cfg.MaxIter);
    std::fprintf(out, "   SVDTol: %.3e\n", Cfg.SVDTol);
    std::fprintf(out, "   MaxDerTol: %.2e\n", Cfg.MaxDerTol);
    std::fprintf(out, "   MinDerTol: %.2e\n", Cfg.MinDerTol);
    // Damp type 0 prints the constant dampValue; values other than 0, 1 and 2 leave the line out.
    switch (Cfg.dampKind) {
    case 1: std::fprintf(out, "   Damp type: sigma\n"); break;
    case 2: std::fprintf(out, "   Damp type: linear\n"); break;
    case 0: std::fprintf(out, "   Damp type: const %f\n", Cfg.dampValue); break;
    default: break;
    }

    std::fprintf(out, "\n");
    std::fprintf(out, " Data reduction:\n");
    std::fprintf(out, "   Max. number of LSQ iterations: %d\n", Cfg.IntScanIter);

    std::fprintf(out, "\n");
    std::fprintf(out, " G-functions:\n");
    // These grid values come from Cfg, not from any molecule's g-functions.
    std::fprintf(out, "   Smin: %f\n", Cfg.GFsmin);
    std::fprintf(out, "   Smax: %f\n", Cfg.GFsmax);
    std::fprintf(out, "   Step: %f\n", Cfg.GFstep);

    std::fprintf(out, " \n");
    std::fprintf(out, " Search:\n");
    std::fprintf(out, "   Maximal time: %.2f seconds\n", Cfg.SearchTime);
    std::fprintf(out, "   ShowSearchInfo: %s\n", YesNo(Cfg.ShowSearchInfo));
    std::fprintf(out, "   PrintSearchResults: %s\n", YesNo(Cfg.PrintSearchResults));

    std::fprintf(out, " \n");
    std::fprintf(out, " Thermodynamics:\n");
    std::fprintf(out, "   Temperature: %f K\n", Cfg.Temperature);
    std::fprintf(out, "   Pressure: %f atm\n", Cfg.Pressure);

    std::fprintf(out, " \n");
    std::fprintf(out, " General information:\n");
    std::fprintf(out, "   Potential energy units: %s", PotEUnitsName(Cfg.PotEUnits));
    std::fprintf(out, "   Default type of BGL approximation: %s", BglApproxName(Cfg.BglApproxType));
    std::fprintf(out, "   PrintEsdFactor: %f\n", Cfg.PrintEsdFactor);
    std::fprintf(out, "   Pseudograph width (Wplot): %d\n", Cfg.Wplot);
    std::fprintf(out, "   Pseudograph hight (Hplot): %d\n", Cfg.Hplot);

    Rule(out);
    std::fprintf(out, "\n");
    // Flushes so that the whole report reaches the file before the call returns.
    std::fflush(out);
}
