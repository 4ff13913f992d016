// Contributions of the functionals to geometric parameters, and the parameters for
// statistics.
#include "report/contribreport.h"

#include <cstdio>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/settings.h"
#include "molecule/bondgraph.h"
#include "molecule/geomprm.h"
#include "molecule/molecule.h"
#include "molecule/symmetry.h"
#include "numerics/angles.h"
#include "refine/contrib.h"
#include "refine/depesd.h"
#include "refine/lsqstate.h"
#include "report/graphterms.h"
#include "report/reportfile.h"

namespace {

// The molecule's PRTGEOM list, or the bonds of its bond graph (kept in bonds);
// null when there are none. Values and deviations are brought up to date.
std::vector<GeomPrm>* ParameterList(Molecule* mol, std::vector<GeomPrm>& bonds)
{
    // The PRTGEOM list is used in place, so the values and deviations computed below are written
    // into the molecule's own list.
    std::vector<GeomPrm>* list = &mol->lists.prtGeom;
    if (list->empty()) {
        // Bonds are built only when PRTGEOM is empty; a nonzero status from MolBonds gives null,
        // and otherwise the returned pointer refers to the caller's vector, which must outlive its
        // use.
        if (MolBonds(mol, bonds) != 0) return nullptr;
        list = &bonds;
    }
    // GeomPrmCalc runs only on a nonempty list, so an empty bond list also gives null, and so does
    // a failure of the calculation.
    if (list->empty() || GeomPrmCalc(mol, static_cast<std::int64_t>(list->size()), list->data()) != 0)
        return nullptr;
    // The deviation routine's status is not checked, so a list is returned once its values are
    // computed.
    GeomPrmEsd(mol, static_cast<long>(list->size()), list->data());
    return list;
}

// Angles, torsions and out-of-plane angles are held in radians and printed in degrees; distances
// are printed as stored.
bool Angular(std::int32_t type)
{
    return type == GeomPrmAngle || type == GeomPrmTorsion || type == GeomPrmOop;
}
} // namespace

void PrintGeomContrib(Molecule* mol, int w1)
{
    // A molecule and a stored least-squares state are both required; without either nothing is
    // printed.
    if (!mol || !LastLsq) return;
    std::vector<GeomPrm> bonds;
    std::vector<GeomPrm>* list = ParameterList(mol, bonds);
    if (!list) return;
    const LsqState& st = *LastLsq;
    const int n = static_cast<int>(list->size());
    // One column for each functional kind, sized only for kinds whose bit is set in st.funcs; the
    // others stay empty.
    std::vector<std::vector<double>> w(FuncKinds);
    std::vector<double> expErr;
    // The allocations run inside FatalOnAllocFail, so a failed allocation ends the run instead of
    // leaving short arrays.
    FatalOnAllocFail([&] {
        for (int f = 0; f < FuncKinds; f++)
            if (st.funcs & FuncBits[f]) w[static_cast<std::size_t>(f)].assign(static_cast<std::size_t>(n), 0.0);
        expErr.assign(static_cast<std::size_t>(n), 0.0);
    });
    // An empty column is passed as null, which tells the contribution routine that the functional
    // is not active.
    const auto arr = [&](int f) { return w[static_cast<std::size_t>(f)].empty() ? nullptr : w[static_cast<std::size_t>(f)].data(); };
    (w1 ? MinGeomContribW1 : MinGeomContribW2)(LastLsq.get(), mol, n, list->data(), arr(0), arr(1), arr(2), arr(3),
                                              expErr.data());

    // Both tables are indexed by the functional kind f, in the same order as FuncBits.
    static const char* const Names[FuncKinds] = {" GEDSMS", " ROTCONST", " REGPRM", " RESTRGEOM"};
    static const char* const Titles[FuncKinds] = {"   GEDSMS  ", "  ROTCONST ", "   REGPRM  ", " RESTRGEOM "};
    std::FILE* out = ReportFile();
    const double factor = Cfg.PrintEsdFactor;
    std::fprintf(out, " \n");
    std::fprintf(out,
                 w1 ? " %s> Contributions (W1) of LSQ functionals to internal geometrical parameters.\n"
                    : " %s> Contributions (W2) of LSQ functionals to internal geometrical parameters.\n",
                 mol->name.c_str());
    // Each error column is the deviation times this factor; with factor 2 and esd 0.01 rad an
    // angle prints 2 * 0.01 * 57.2958 = 1.1e+00.
    std::fprintf(out, " Errors are %f times standard deviations.\n", factor);
    std::fputs(" ExpErrors are calculated by excluding functionals:", out);
    // Only functionals that are both active and set in MinSigmaExcludeFunc are named as excluded.
    for (int f = 0; f < FuncKinds; f++)
        if ((st.funcs & FuncBits[f]) && (static_cast<std::uint32_t>(Cfg.MinSigmaExcludeFunc) & FuncBits[f]))
            std::fputs(Names[f], out);
    std::fputs("\n", out);
    const std::string rule = " " + std::string(110, '-') + "\n";
    std::fputs(rule.c_str(), out);
    std::fputs("  No.  Type      i    j    k    l      Value    ", out);
    // The header loop and the row loop test the same bits, so the titles and values line up column
    // by column.
    for (int f = 0; f < FuncKinds; f++)
        if (st.funcs & FuncBits[f]) std::fputs(Titles[f], out);
    std::fputs("    Error  ExpError\n", out);
    std::fputs(rule.c_str(), out);
    for (int p = 0; p < n; p++) {
        const GeomPrm& g = (*list)[static_cast<std::size_t>(p)];
        // Atom indices are stored from 0 and printed from 1.
        const std::int32_t* a = g.atoms;
        const double u = Angular(g.type) ? DegPerRad : 1.0;
        // Parameters are numbered from 1 in list order.
        const int k = p + 1;
        switch (g.type) {
        case GeomPrmDistance:
            std::fprintf(out, " %4d dist    %4d %4d              %9.6f  ", k, a[0] + 1, a[1] + 1, g.value);
            break;
        case GeomPrmAngle:
            std::fprintf(out, " %4d angle   %4d %4d %4d        %10.6f  ", k, a[0] + 1, a[1] + 1, a[2] + 1, g.value * u);
            break;
        case GeomPrmTorsion:
            std::fprintf(out, " %4d torsion %4d %4d %4d %4d  % 11.6f  ", k, a[0] + 1, a[1] + 1, a[2] + 1, a[3] + 1,
                         g.value * u);
            break;
        // Any type other than distance, angle or torsion prints as o-o-p with four atoms.
        default:
            std::fprintf(out, " %4d o-o-p   %4d %4d %4d %4d  % 11.6f  ", k, a[0] + 1, a[1] + 1, a[2] + 1, a[3] + 1,
                         g.value * u);
            break;
        }
        for (int f = 0; f < FuncKinds; f++)
            if (st.funcs & FuncBits[f]) std::fprintf(out, "   %6.4f  ", w[static_cast<std::size_t>(f)][static_cast<std::size_t>(p)]);
        // The value column is already scaled by u, so both error columns are in the same unit as
        // the value.
        std::fprintf(out, "   %.1e  %.1e\n", g.esd * u * factor, expErr[static_cast<std::size_t>(p)] * u * factor);
    }
    std::fputs(rule.c_str(), out);
    std::fprintf(out, " \n");
    std::fflush(out);
}

namespace {
// The molecule atom that the symmetry element takes atom a to, or -1.
int ImageAtom(const SymState& sym, const SymElement& el, int a)
{
    // Searches the symmetry atom table for the entry of atom a; only its first occurrence is used.
    for (std::size_t i = 0; i < sym.atoms.size(); i++) {
        if (sym.atoms[i].atom != a) continue;
        if (i >= el.perm.size()) return -1;
        // el.perm is indexed by position in the table, not by atom number, and gives another table
        // position.
        const std::int64_t j = el.perm[i];
        // A negative or too large image index counts as no image.
        if (j < 0 || static_cast<std::size_t>(j) >= sym.atoms.size()) return -1;
        return sym.atoms[static_cast<std::size_t>(j)].atom;
    }
    return -1;
}

// Group numbers for the statistics: symmetry-equivalent distances share one, every
// other parameter has its own.
void SymmetryGroups(const Molecule& mol, std::vector<GeomPrm>& list)
{
    // Clearing first lets 0 mean "not yet grouped" during the distance pass.
    for (GeomPrm& g : list) g.group = 0;
    const SymState& sym = mol.sym;
    // Without symmetry elements, every parameter gets group p+1, so no two parameters share one.
    if (sym.primary.empty()) {
        for (std::size_t p = 0; p < list.size(); p++) list[p].group = static_cast<std::int32_t>(p) + 1;
        return;
    }
    std::int32_t G = 0;
    for (std::size_t p = 0; p < list.size(); p++) {
        GeomPrm& d = list[p];
        // A distance already stamped by an earlier one is skipped, so each distance opens at most
        // one group.
        if (d.type != GeomPrmDistance || d.group != 0) continue;
        d.group = ++G;
        // Maps both atoms through one element and stamps the first later ungrouped distance
        // between the two images, in either order; if an element takes atoms 0 and 1 to 2 and 3, a
        // later distance 3-2 joins the group of 0-1.
        const auto join = [&](const SymElement& el) {
            const int i = ImageAtom(sym, el, d.atoms[0]), j = ImageAtom(sym, el, d.atoms[1]);
            if (i < 0 || j < 0) return;
            for (std::size_t q = p + 1; q < list.size(); q++) {
                GeomPrm& e = list[q];
                if (e.type != GeomPrmDistance || e.group != 0) continue;
                if ((e.atoms[0] == i && e.atoms[1] == j) || (e.atoms[0] == j && e.atoms[1] == i)) {
                    e.group = G;
                    return;
                }
            }
        };
        // Elements of primary are applied from the second one on; all secondary elements are
        // applied.
        for (std::size_t e = 1; e < sym.primary.size(); e++) join(sym.primary[e]);
        for (const SymElement& el : sym.secondary) join(el);
    }
    // After the distances, angles, torsions and out-of-plane parameters each get a fresh number,
    // by type in that order, so no group number exceeds the list size.
    for (std::int32_t type : {GeomPrmAngle, GeomPrmTorsion, GeomPrmOop})
        for (GeomPrm& g : list)
            if (g.type == type) g.group = ++G;
}
} // namespace

void PrintMyGeomStat(Molecule* mol)
{
    if (!mol) return;
    std::vector<GeomPrm> bonds;
    std::vector<GeomPrm>* list = ParameterList(mol, bonds);
    if (!list) return;
    const std::size_t n = list->size();
    std::vector<int> seen;
    // Group numbers run from 1 to at most n, so n+1 counters cover every group.
    FatalOnAllocFail([&] { seen.assign(n + 1, 0); });
    // Elements determined before, for coordinates changed since, are found again.
    if (!mol->sym.primary.empty()) SymRefreshIfSearchable(*mol);
    // Groups are computed from the refreshed symmetry and overwrite any group values already in
    // the list.
    SymmetryGroups(*mol, *list);

    std::FILE* out = ReportFile();
    const double factor = Cfg.PrintEsdFactor;
    const std::string rule = " " + std::string(70, '-') + "\n";
    std::fprintf(out, " \n");
    std::fprintf(out, " %s> Geometrical parameters for statistics.\n", mol->name.c_str());
    std::fprintf(out, " Errors are %f times standard deviations.\n", factor);
    std::fputs(rule.c_str(), out);
    std::fputs(" Type Atoms Value Uncertainty Weight                                   \n", out);
    std::fputs(rule.c_str(), out);
    for (const GeomPrm& g : *list) {
        const auto slot = static_cast<std::size_t>(g.group);
        const char* note = " ";
        // The first parameter of a group gets a blank note and every later one is marked symmetry;
        // the test on slot keeps the counter index in range.
        if (slot <= n && ++seen[slot] > 1) note = "symmetry";
        char l[4][AtomLabelSize] = {};
        // A distance labels two atoms, an angle three, and every other type four.
        const int atoms = g.type == GeomPrmDistance ? 2 : g.type == GeomPrmAngle ? 3 : 4;
        for (int a = 0; a < atoms; a++) AtomLabel(l[a], *mol, g.atoms[a]);
        const double u = Angular(g.type) ? DegPerRad : 1.0;
        const double v = g.value * u, e = g.esd * u * factor;
        switch (g.type) {
        case GeomPrmDistance:
            // The weight column is always 1.0.
            std::fprintf(out, " dist    %6s %6s                 %10.6f   %.2e   %f %s\n", l[0], l[1], v, e, 1.0, note);
            break;
        case GeomPrmAngle:
            std::fprintf(out, " angle   %6s %6s %6s          %10.6f   %.2e   %f %s\n", l[0], l[1], l[2], v, e, 1.0,
                         note);
            break;
        case GeomPrmTorsion:
            std::fprintf(out, " torsion %6s %6s %6s %6s  % 11.6f   %.2e   %f %s\n", l[0], l[1], l[2], l[3], v, e, 1.0,
                         note);
            break;
        default:
            std::fprintf(out, " o-o-p   %6s %6s %6s %6s  % 11.6f   %.2e   %f %s\n", l[0], l[1], l[2], l[3], v, e, 1.0,
                         note);
            break;
        }
    }
    std::fputs(rule.c_str(), out);
    std::fflush(out);
}
