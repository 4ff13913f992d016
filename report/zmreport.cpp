// The z-matrix report: one line per card in build order, then the named parameters.
#include "report/zmreport.h"

#include <cstdio>
#include <string>

#include "core/settings.h"
#include "molecule/atoms.h"
#include "molecule/molecule.h"
#include "molecule/periodic.h"
#include "molecule/zmatrix.h"
#include "report/geomreport.h"
#include "report/reportfile.h"

namespace {
// An unnamed parameter is written as a number of this many characters.
constexpr int UnnamedWidth = 13;

// Column widths shared by every card line, fixed once per report.
struct Layout {
    std::FILE* out;
    int w;  // width of atom numbers
    int L;  // width of names in card lines, less one
};

void Atom(const Layout& o, int a)
{
    // Atom numbers are one-based and right-aligned in width w.
    std::fprintf(o.out, " %*d", o.w, a + 1);
}

// A quantity of a card: the parameter's name, or its value (angles in degrees).
void Quantity(const Layout& o, const Molecule& mol, std::int32_t slotType, std::int32_t index,
              bool minus)
{
    const ZmFamily& f = ZmFamilyOf(mol, slotType);
    const auto at = static_cast<std::size_t>(index);
    // A named parameter is printed right-aligned in L+1 columns, with a leading minus when asked.
    // An unnamed one is printed as a number in 13 characters (" %12.8f"), which is what
    // UnnamedWidth counts.
    if (!f.names[at].empty()) {
        const std::string name = minus ? "-" + f.names[at] : f.names[at];
        std::fprintf(o.out, " %*s", o.L + 1, name.c_str());
    } else if (slotType == ZmSlotDistance) {
        std::fprintf(o.out, " %12.8f", f.values[at]);
    } else if (slotType == ZmSlotAngle) {
        std::fprintf(o.out, " %12.8f", f.values[at] * DegPerRad);
    } else {
        // Dihedrals get a sign column since they may be negative; both angles and dihedrals are
        // converted from radians to degrees.
        std::fprintf(o.out, " % 12.8f", f.values[at] * DegPerRad);
    }
}

void CartQuantity(const Layout& o, const Molecule& mol, std::int32_t index, double mult)
{
    const ZmFamily& f = mol.zm.cart;
    const auto at = static_cast<std::size_t>(index);
    // Blank space stands in place of an atom number, so Cartesian values line up with the
    // quantities of internal cards.
    std::fprintf(o.out, "%*s", o.w + 1, "");
    if (!f.names[at].empty()) {
        // A negative multiplier only adds a minus to a name; an unnamed value is printed as
        // stored.
        const std::string name = mult < 0.0 ? "-" + f.names[at] : f.names[at];
        std::fprintf(o.out, " %*s", o.L + 1, name.c_str());
    } else {
        std::fprintf(o.out, " % 12.8f", f.values[at]);
    }
}

void InternalCard(const Layout& o, const Molecule& mol, const ZmLine& L, std::size_t q)
{
    // q is the card's place in build order: the first atom has no partners, the second has one (a
    // distance), the third has two, and later atoms have three.
    if (q == 0) return;
    Atom(o, L.ref3);
    Quantity(o, mol, L.slotType3, L.slotPrm3, false);
    if (q == 1) return;
    Atom(o, L.ref2);
    if (q == 2) {
        // Variant 0 prints the second quantity by its own slot type. Any other variant prints it
        // as a distance and writes the variant where the third partner's type would go.
        if (L.variant == 0) {
            Quantity(o, mol, L.slotType2, L.slotPrm2, false);
        } else {
            Quantity(o, mol, ZmSlotDistance, L.slotPrm2, false);
            // Room of the third partner and its quantity, so that the type lines up.
            std::fprintf(o.out, "%*s", o.w + 1 + o.L + 2, "");
            std::fprintf(o.out, " % d", L.variant);
        }
        return;
    }
    // A card whose variant lies outside -4..4 ends after its second partner.
    if (L.variant < -4 || L.variant > 4) return;
    Quantity(o, mol, L.slotType2, L.slotPrm2, false);
    Atom(o, L.ref1);
    // A dihedral with a negative multiplier is shown as its name with a minus.
    Quantity(o, mol, L.slotType1, L.slotPrm1, L.slotType1 == ZmSlotDihedral && L.mult1 < 0.0);
    if (L.variant != 0) std::fprintf(o.out, " % d", L.variant);
}

// Returns the longest name over the four families, counting an unnamed parameter as the given
// number of characters. With 0 for unnamed, the result is 0 exactly when nothing is named.
std::size_t LongestName(const Molecule& mol, std::size_t unnamed)
{
    std::size_t len = 0;
    const ZmFamily* fams[4] = {&mol.zm.cart, &mol.zm.bond, &mol.zm.angle, &mol.zm.dihedral};
    const std::int64_t counts[4] = {mol.zm.nCart, mol.zm.nBond, mol.zm.nAngle, mol.zm.nDihedral};
    for (int f = 0; f < 4; f++)
        for (std::size_t i = 0; i < static_cast<std::size_t>(counts[f]); i++) {
            const std::size_t n = fams[f]->names[i].empty() ? unnamed : fams[f]->names[i].size();
            if (n > len) len = n;
        }
    return len;
}
} // namespace

void PrintMolZmatrix(Molecule* mol)
{
    if (!mol || !(mol->zm.zmFlags & ZmMade) || !(mol->atoms.geomFlags & GeomAtomsMade)) return;
    std::FILE* out = ReportFile();
    const Molecule& m = *mol;
    // Unnamed parameters count as UnnamedWidth characters toward L.
    const Layout o{out, AtomNumberWidth(m.atoms.atomCount),
                   static_cast<int>(LongestName(m, UnnamedWidth))};
    const std::string rule = " " + std::string(58, '-') + "\n";

    std::fprintf(out, " \n");
    std::fprintf(out, " %s> VORN Z-Matrix\n", m.name.c_str());
    std::fputs(rule.c_str(), out);
    // zmOrder lists atom indices in build order, while zmLines is indexed by atom.
    for (std::size_t q = 0; q < m.zm.zmOrder.size(); q++) {
        const int a = m.zm.zmOrder[q];
        const auto at = static_cast<std::size_t>(a);
        const ZmLine& L = m.zm.zmLines[at];
        Atom(o, a);
        std::fprintf(out, " %c%c", m.atoms.atomSymbols[at][0], m.atoms.atomSymbols[at][1]);
        const auto& sym = m.atoms.atomSymbols[at];
        // The mass is printed only when it differs from the symbol's standard mass.
        if (m.atoms.masses[at] != SymbolMass(sym[0], sym[1]))
            std::fprintf(out, " %.10f", m.atoms.masses[at]);
        if (L.kind == ZmLineInternal) {
            InternalCard(o, m, L, q);
        } else if (L.kind == ZmLineCartesian) {
            for (int axis = 0; axis < 3; axis++) CartQuantity(o, m, L.cartPrm(axis), L.cartMult(axis));
        } else if (L.kind == ZmLineCentroid) {
            std::fprintf(out, "%*s", o.w, "");
            std::fputs("centroid", out);
            for (std::int32_t c : L.centroidAtoms) std::fprintf(out, " %d", c + 1);
        }
        std::fputc('\n', out);
    }

    const std::size_t L2 = LongestName(m, 0);
    // The parameter list follows only when some parameter has a name; unnamed ones already
    // appeared as numbers in the cards.
    if (L2 > 0) {
        std::fprintf(out, " \n");
        const ZmFamily* fams[4] = {&m.zm.cart, &m.zm.bond, &m.zm.angle, &m.zm.dihedral};
        const std::int64_t counts[4] = {m.zm.nCart, m.zm.nBond, m.zm.nAngle, m.zm.nDihedral};
        for (int f = 0; f < 4; f++) {
            // Families 2 and 3 (angles and dihedrals) are printed in degrees, and so are their
            // sigmas.
            const double scale = f >= 2 ? DegPerRad : 1.0;
            for (std::size_t i = 0; i < static_cast<std::size_t>(counts[f]); i++) {
                const ZmFamily& F = *fams[f];
                if (F.names[i].empty()) continue;
                std::fprintf(out, " %*s", static_cast<int>(L2), F.names[i].c_str());
                std::fprintf(out, "    % 18.12f", F.values[i] * scale);
                // A sigma is printed only when PrintEsdZMatrix is on and the sigma is non-zero; a
                // group is printed only when it is non-zero.
                if (Cfg.PrintEsdZMatrix && F.sigma[i] != 0.0)
                    std::fprintf(out, "   %10.8f", F.sigma[i] * scale);
                if (F.groups[i] != 0) std::fprintf(out, "% 10ld", static_cast<long>(F.groups[i]));
                std::fputc('\n', out);
            }
        }
    }
    std::fputs(rule.c_str(), out);
    std::fprintf(out, " \n");
    std::fflush(out);
}
