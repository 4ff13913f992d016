// The symmetry report.
#include "report/symreport.h"

#include <cstdio>

#include "molecule/atoms.h"
#include "molecule/molecule.h"
#include "molecule/pointgroups.h"
#include "molecule/symclasses.h"
#include "molecule/symelem.h"
#include "molecule/symmetry.h"
#include "molecule/symsearch.h"
#include "report/reportfile.h"
#include "vibration/irreps.h"

namespace {
// Size of the buffers of element names, class lists and labels.
constexpr long SymTextSize = 120;
constexpr const char* SymRule = " ----------------------------------------------------\n";
} // namespace

void PrintSymmetryTable(Molecule& mol)
{
    std::FILE* out = ReportFile();
    const SymState& st = mol.sym;
    // An empty primary list is taken as a sign that the geometry has not been set up. The table is
    // replaced by two lines saying so.
    if (st.primary.empty()) {
        std::fprintf(out, " Symmetry information for molecule '%s' is inaccessible\n", mol.name.c_str());
        std::fprintf(out, "          since geometry was not initialized.\n");
        std::fprintf(out, " \n");
        std::fflush(out);
        return;
    }
    std::fprintf(out, " %s> Molecular symmetry:\n", mol.name.c_str());
    std::fprintf(out, "%s", SymRule);
    std::fprintf(out, "    N   |   Element   |   Error   | Class | Prim/Sec \n");
    std::fprintf(out, "%s", SymRule);
    char name[SymTextSize];
    int k = 0;
    // k keeps counting across the primary and the secondary lists, so the secondary elements
    // continue the numbering.
    for (const SymElement& el : st.primary)
        std::fprintf(out, " %5d   %12s    %1.2e  %4ld       P\n", ++k, SymElementName(el, name, SymTextSize),
                     el.deviation, static_cast<long>(el.classIndex));
    for (const SymElement& el : st.secondary)
        std::fprintf(out, " %5d   %12s    %1.2e  %4ld       S\n", ++k, SymElementName(el, name, SymTextSize),
                     el.deviation, static_cast<long>(el.classIndex));
    std::fprintf(out, "%s", SymRule);
    std::fprintf(out, " Total %d primary and %d secondary symmetry elements.\n", st.primaryCount(),
                 st.secondaryCount());
    // An out-of-range row prints an empty group name and hands a null row to SymClassLabel.
    const PointGroup* row = st.pointGroupRow >= 0 && st.pointGroupRow < PointGroupCount
                                ? &PointGroupTable[st.pointGroupRow]
                                : nullptr;
    // The buffer starts as an empty string, so it is a valid string before SymClassLabel runs.
    char classes[SymTextSize] = "";
    SymClassLabel(row, classes, SymTextSize);
    std::fprintf(out, " Point group: %s [%s]\n", row ? row->name : "", classes);

    // SymGvib fills mol.vib, which is read right after; the order of these steps is needed.
    SymGvib(mol);
    const MolVibration& vib = mol.vib;
    if (vib.gvibMult[0] > 0) {
        std::fprintf(out, " Gvib=");
        char label[SymTextSize];
        // The terms stop at GvibMax or at the first zero multiplicity and are joined by "+".
        // Example: multiplicities 2 and 1 print as 2*[x]+1*[y], where x and y are the irrep
        // labels.
        for (int i = 0; i < GvibMax && vib.gvibMult[static_cast<std::size_t>(i)] != 0; i++)
            std::fprintf(out, "%s%d*[%s]", i ? "+" : "", vib.gvibMult[static_cast<std::size_t>(i)],
                         SymIrrepLabelNew(vib.gvibIrreps[static_cast<std::size_t>(i)], label, SymTextSize));
        std::fprintf(out, "\n");
    }
    std::fprintf(out, " \n");
    std::fflush(out);
}

void PrintSymmetry(Molecule& mol)
{
    // The search needs coordinates; without them the table says that the symmetry
    // is inaccessible and the run goes on.
    if (SymHasCoordinates(mol))
        SymDetermine(&mol);
    else
        SymFree(&mol);
    PrintSymmetryTable(mol);
}

void PrintSymCoords(const Molecule& mol)
{
    const MolVibration& v = mol.vib;
    const std::int64_t n = v.symCoordCount;
    const auto un = static_cast<std::size_t>(n);
    // The function returns without output when the count is not positive or when any array is too
    // short for n rows of n coefficients.
    if (n <= 0 || v.symCoefs.size() < un * un || v.symIrreps.size() < un || v.symNorm.size() < un) return;
    int w = 1;
    // w is the digit count of n, capped at 6. Example: n=9 gives 1, n=10 gives 2 and n=250 gives
    // 3.
    for (std::int64_t lim = 10; w < 6 && n >= lim; lim *= 10) w++;
    // Above six digits the width falls back to 1, and printf widens the field as needed.
    if (n > 999999) w = 1;
    std::FILE* out = ReportFile();
    const char* rule = " -----------------------------------------------------------------\n";
    std::fprintf(out, " %s> Symmetry coordinates:\n", mol.name.c_str());
    std::fputs(rule, out);
    char label[SymTextSize];
    for (std::size_t i = 0; i < un; i++) {
        std::fprintf(out, " %*ld %4s %1.8e", w, static_cast<long>(i) + 1,
                     SymIrrepLabelNew(v.symIrreps[i], label, SymTextSize), v.symNorm[i]);
        bool open = false;
        for (std::size_t c = 0; c < un; c++) {
            // Whole numbers as read; 9223372036854775807, stored as the double 2^63,
            // has no long to be converted to, so the double is printed itself.
            std::fprintf(out, " % .0f", v.symCoefs[i * un + c]);
            open = true;
            // Ten coefficients go on one line, and continuation lines are indented past the
            // number, label and norm.
            if ((c + 1) % 10 == 0) {
                std::fputc('\n', out);
                open = false;
                if (c + 1 < un) std::fprintf(out, "%*s", w + 1 + 19, "");
            }
        }
        // open is true only while a line is unfinished. A row whose count is a multiple of ten
        // ends on a break, so it gets no extra blank line. Example: n=20 breaks after c=9 and
        // c=19, so open is false at the end.
        if (open) std::fputc('\n', out);
    }
    std::fputs(rule, out);
    std::fputs(" \n", out);
    std::fflush(out);
}
