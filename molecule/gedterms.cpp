// GED term records of a molecule and the readiness checks of its GED model.
#include "molecule/gedterms.h"

#include <cmath>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/log.h"
#include "molecule/atoms.h"
#include "molecule/geometry.h"
#include "molecule/molecule.h"
#include "molecule/zmatrix.h"
#include "molecule/zmxyz.h"

// Set at the end of every GEDModRdy call; nested calls for pseudoconformers write it too, but the
// outermost call writes it last.
std::int32_t GedModelReady = 0;

namespace {
// Largest real-atom count whose pair count n(n-1)/2 still fits an int64.
constexpr std::int64_t TermAtomMax = 3037000499;

// The distance of two atoms of a term; an index outside the atom arrays ends the run.
double PairDistance(const Molecule& m, const GedTerm& t, std::size_t k)
{
    // Term atom indices count dummy atoms, so they are checked against atomCount, not
    // realAtomCount; the message shows atoms and the term number counted from 1.
    if (t.atomI < 0 || t.atomJ < 0 || t.atomI >= m.atoms.atomCount || t.atomJ >= m.atoms.atomCount)
        Fatal(Msg("MolUpdateTerms> Invalid atoms (%ld,%ld) of term %lu of '%s'.",
                  static_cast<long>(t.atomI + 1), static_cast<long>(t.atomJ + 1),
                  static_cast<unsigned long>(k + 1), m.name.c_str()));
    return MolDist(static_cast<int>(t.atomI), static_cast<int>(t.atomJ), m);
}

// Refreshes every Cartesian geometry first, then works only when coordinates are valid, the term
// array exists and the geometry or correction has changed since the last update. TermsCorrChanged
// is left set; only TermsGeomChanged is cleared.
void UpdateStatic(Molecule& m)
{
    MolXyzRefreshAll(m);
    std::int32_t& f = m.terms.termFlags;
    if (!(m.atoms.geomFlags & GeomXyzValid) || !(f & TermsMade)) return;
    if (!(f & (TermsGeomChanged | TermsCorrChanged))) return;
    std::vector<GedTerm>& terms = m.terms.terms;
    // With amplitudes read, each record already names its atom pair, so only r_a is recomputed as
    // the geometric distance minus corr.
    if (f & TermsAmplReady) {
        for (std::size_t k = 0; k < terms.size(); k++)
            terms[k].ra = PairDistance(m, terms[k], k) - terms[k].corr;
    } else {
        // Without amplitudes, the pair list is built in order: for each real atom i, every earlier
        // real atom j. Example: atoms 0..3 with atom 2 a dummy give (1,0), (3,0), (3,1), filling
        // the 3 records that InitTerms made for 3 real atoms.
        std::size_t next = 0;
        for (std::int64_t i = 0; i < m.atoms.atomCount; i++) {
            if (MolIsDummyAtom(&m, i)) continue;
            for (std::int64_t j = 0; j < i; j++) {
                if (MolIsDummyAtom(&m, j)) continue;
                // The readers make the real atoms match the formula; a molecule whose
                // atoms outnumber its terms cannot be listed.
                if (next >= terms.size())
                    Fatal(Msg("MolUpdateTerms> '%s' has more atom pairs than GED terms (%lu).",
                              m.name.c_str(), static_cast<unsigned long>(terms.size())));
                GedTerm& t = terms[next++];
                t.atomI = i;
                t.atomJ = j;
                // On this path no correction is subtracted: r_a is the plain distance.
                t.ra = MolDist(static_cast<int>(i), static_cast<int>(j), m);
            }
        }
    }
    f |= TermsRaReady;
    f &= ~TermsGeomChanged;
}

void Why(int verbose, const char* fmt, const std::string& name)
{
    if (verbose) LogMsg(fmt, name.c_str());
}

// The checks of one static record.
bool StaticReady(Molecule& m, int verbose)
{
    // r_a is brought up to date before the flags are read, so a stale geometry cannot pass.
    MolUpdateTerms(&m);
    // A single real atom has no pairs, so only its scattering factors are required.
    if (m.atoms.realAtomCount != 1) {
        if (!(m.terms.termFlags & TermsRaReady)) {
            Why(verbose, "GEDModRdy?> r_a distances in '%s' are not ready!\n", m.name);
            return false;
        }
        if (!(m.terms.termFlags & TermsAmplReady)) {
            Why(verbose, "GEDModRdy?> Amplitudes in '%s' are not ready!\n", m.name);
            return false;
        }
    }
    if (m.scat.scatReady == 0) {
        Why(verbose, "GEDModRdy?> Scattering factors for '%s' are not ready!\n", m.name);
        return false;
    }
    return true;
}

// The checks of a dynamic record named by the caller.
bool DynamicReady(Molecule& m, int verbose)
{
    // Only direct static and dynamic children are checked; children of any other kind pass. A
    // failure logs the inner name first and then each enclosing one, so the log reads from the
    // innermost record outward.
    if (m.children.empty()) {
        Why(verbose, "GEDModRdy?> '%s' has no pseudoconformers!\n", m.name);
        return false;
    }
    for (Molecule& child : m.children) {
        if (child.kind == MolKindStatic) {
            if (!StaticReady(child, verbose)) {
                Why(verbose, "GEDModRdy?> Pseudoconformer '%s' is not ready!\n", child.name);
                return false;
            }
        } else if (child.kind == MolKindDynamic) {
            // Grandchildren go through GEDModRdy, which also writes GedModelReady on the way.
            for (Molecule& grand : child.children)
                if (!GEDModRdy(&grand, verbose)) {
                    Why(verbose, "GEDModRdy?> Pseudoconformer '%s' is not ready!\n", grand.name);
                    Why(verbose, "GEDModRdy?> Pseudoconformer '%s' is not ready!\n", child.name);
                    return false;
                }
            if (child.pot.potReady != 1) {
                Why(verbose, "GEDModRdy?> Potential for '%s' is not ready!\n", child.name);
                Why(verbose, "GEDModRdy?> Pseudoconformer '%s' is not ready!\n", child.name);
                return false;
            }
        }
    }
    // The molecule's own potential is checked last, after all of its children passed.
    if (m.pot.potReady != 1) {
        Why(verbose, "GEDModRdy?> Potential for '%s' is not ready!\n", m.name);
        return false;
    }
    return true;
}

// A molecule of the list, in the check of all molecules.
bool ListMoleculeReady(Molecule& m, int verbose)
{
    // Kinds other than static and dynamic count as ready. Unlike DynamicReady, every child goes
    // through GEDModRdy whatever its kind.
    if (m.kind == MolKindStatic) return StaticReady(m, verbose);
    if (m.kind != MolKindDynamic) return true;
    if (m.children.empty()) {
        Why(verbose, "GEDModRdy?> '%s' has no pseudoconformers!\n", m.name);
        return false;
    }
    for (Molecule& child : m.children)
        if (!GEDModRdy(&child, verbose)) {
            Why(verbose, "GEDModRdy?> Pseudoconformer '%s' is not ready!\n", child.name);
            return false;
        }
    if (m.pot.potReady != 1) {
        Why(verbose, "GEDModRdy?> Potential for '%s' is not ready!\n", m.name);
        return false;
    }
    return true;
}

// Nothing is reported when both flags are set. Amplitudes without r_a report r_a. Missing
// amplitudes report amplitudes, and in mode 1 also r_a when it is missing.
void CheckStatic(Molecule& m, int mode)
{
    if (m.atoms.realAtomCount == 1) return;
    const bool ampl = (m.terms.termFlags & TermsAmplReady) != 0;
    const bool ra = (m.terms.termFlags & TermsRaReady) != 0;
    const char* name = m.name.c_str();
    if (ampl && !ra) {
        if (mode == 1) LogMsg("TermChk> Warning: r_a for '%s' are not ready.\n", name);
        if (mode == 2) Fatal(Msg("TermChk> r_a for '%s' are not ready.", name));
    } else if (!ampl) {
        if (mode == 1) {
            LogMsg("TermChk> Warning: amplitudes for '%s' are not ready.\n", name);
            if (!ra) LogMsg("TermChk> Warning: r_a for '%s' are not ready.\n", name);
        }
        if (mode == 2) Fatal(Msg("TermChk> Amplitudes for '%s' are not ready.", name));
    }
}

// Quiet comparisons: an ordered comparison with a NaN would raise the invalid trap.
int KeyCmp(double a, double b)
{
    // isless and isgreater are false whenever either value is NaN, so KeyCmp(NaN, 1.0) returns 0.
    if (std::isless(a, b)) return -1;
    if (std::isgreater(a, b)) return 1;
    return 0;
}
} // namespace

void InitTerms(Molecule* mol)
{
    if (!mol) return;
    // Only real atoms get pairs; dummy atoms are left out of the count.
    const std::int64_t n = mol->atoms.realAtomCount;
    if (n <= 0) Fatal("InitTerms> Invalid number of atoms.");
    if (n > TermAtomMax) Fatal("Memory allocation error.");
    // Example: 4 real atoms give 4*3/2 = 6 records.
    const std::int64_t count = n * (n - 1) / 2;
    MolTermBlock& tb = mol->terms;
    // The old array is dropped before any size check, so a failure leaves no terms behind.
    tb.terms = {};
    tb.amplIndex = {};  // its positions named records of the old array
    tb.termCount = count;
    // One atom leaves termCount 0 and TermsMade unset, so UpdateStatic skips the molecule.
    if (n == 1) {
        tb.termCount = 0;
        return;
    }
    if (static_cast<std::uint64_t>(count) > tb.terms.max_size()) Fatal("Memory allocation error.");
    tb.terms.assign(static_cast<std::size_t>(count), GedTerm{});
    // Other bits of termFlags keep the values they had before.
    tb.termFlags |= TermsMade;
}

void MolUpdateTerms(Molecule* mol)
{
    if (!mol) return;
    // Dynamic molecules hold no terms of their own; only their static descendants are updated.
    // Other kinds are ignored.
    if (mol->kind == MolKindDynamic) {
        for (Molecule& child : mol->children) MolUpdateTerms(&child);
        return;
    }
    if (mol->kind == MolKindStatic) UpdateStatic(*mol);
}

int GEDModRdy(Molecule* mol, int verbose)
{
    // A non-null molecule of any kind other than static or dynamic counts as ready.
    bool ready = true;
    if (mol) {
        if (mol->kind == MolKindStatic)
            ready = StaticReady(*mol, verbose);
        else if (mol->kind == MolKindDynamic)
            ready = DynamicReady(*mol, verbose);
    } else if (MolList.empty()) {
        if (verbose) LogPrint("GEDModRdy?> No molecules found!\n");
        ready = false;
    } else {
        // The check stops at the first molecule that is not ready, so later ones are neither
        // checked nor logged.
        for (Molecule& m : MolList)
            if (!ListMoleculeReady(m, verbose)) {
                Why(verbose, "GEDModRdy?> '%s' is not ready!\n", m.name);
                ready = false;
                break;
            }
    }
    GedModelReady = ready ? 1 : 0;
    return GedModelReady;
}

void TermChk(Molecule* mol, int mode)
{
    if (!mol) return;
    if (mol->kind == MolKindStatic) {
        CheckStatic(*mol, mode);
    } else if (mol->kind == MolKindDynamic) {
        for (Molecule& child : mol->children) TermChk(&child, mode);
    }
}

double MolMinTermR(Molecule* mol)
{
    if (!mol) return -1.0;
    if (mol->kind == MolKindDynamic) {
        double best = -1.0;
        for (Molecule& child : mol->children) {
            const double r = MolMinTermR(&child);
            // Children that return -1 have no r_a and are skipped; the result is the smallest
            // non-negative child value, or -1.
            if (r >= 0.0 && (best < 0.0 || r < best)) best = r;
        }
        return best;
    }
    if (mol->kind != MolKindStatic || !(mol->terms.termFlags & TermsRaReady) ||
        mol->terms.terms.empty())
        return -1.0;
    // The scan starts from the first record, so the minimum is taken over the actual r_a values,
    // whatever their sign.
    double best = mol->terms.terms[0].ra;
    for (const GedTerm& t : mol->terms.terms)
        if (t.ra < best) best = t.ra;
    return best;
}

double MolMaxTermR(Molecule* mol)
{
    // Starting at -1, an empty or unready tree returns -1, and only values above -1 can replace
    // it.
    double best = -1.0;
    if (!mol) return best;
    if (mol->kind == MolKindDynamic) {
        for (Molecule& child : mol->children) {
            const double r = MolMaxTermR(&child);
            if (r > best) best = r;
        }
        return best;
    }
    if (mol->kind != MolKindStatic || !(mol->terms.termFlags & TermsRaReady)) return best;
    for (const GedTerm& t : mol->terms.terms)
        if (t.ra > best) best = t.ra;
    return best;
}

void MolTermZmGroups(Molecule* mol, int mode, std::int64_t group)
{
    if (!mol) return;
    if (mol->kind == MolKindDynamic) {
        for (Molecule& child : mol->children) MolTermZmGroups(&child, mode, group);
        return;
    }
    if (mol->kind != MolKindStatic || !(mol->terms.termFlags & TermsRaReady)) return;
    std::vector<GedTerm>& terms = mol->terms.terms;
    if (mode != 0) {
        // Any nonzero mode overwrites every term's group, whatever the z-matrix holds.
        for (GedTerm& t : terms) t.zmBondGroup = group;
        return;
    }
    const MolZmatrix& zm = mol->zm;
    if (!(zm.zmFlags & ZmMade)) return;
    // Every term is reset to -1 first, so a term that matches no z-matrix distance ends as -1.
    for (GedTerm& t : terms) t.zmBondGroup = -1;
    if (mol->atoms.atomCount <= 1) return;
    // The bond group of a slot that holds a distance to the given reference atom.
    auto slotGroup = [&](std::int32_t type, std::int32_t prm) -> std::int64_t {
        // -2 marks a slot that does not hold a distance, or a parameter index outside the bond
        // groups, so the search goes on to later lines.
        if (type != ZmSlotDistance || prm < 0 ||
            static_cast<std::size_t>(prm) >= zm.bond.groups.size())
            return -2;
        return zm.bond.groups[static_cast<std::size_t>(prm)];
    };
    for (GedTerm& t : terms) {
        // The search starts at the second entry of zmOrder; a z-matrix line index is compared
        // directly with atom numbers.
        for (std::size_t k = 1; k < zm.zmOrder.size(); k++) {
            const std::int32_t X = zm.zmOrder[k];
            if (X < 0 || static_cast<std::size_t>(X) >= zm.zmLines.size()) continue;
            const ZmLine& L = zm.zmLines[static_cast<std::size_t>(X)];
            if (L.kind != ZmLineInternal) continue;
            const auto joins = [&](std::int32_t ref) {
                return (t.atomI == X && t.atomJ == ref) || (t.atomI == ref && t.atomJ == X);
            };
            // The sign of the variant is ignored. ref3 is always tried; ref2 only for variants 2
            // to 4; ref1 only for variant 3.
            const int v = L.variant < 0 ? -L.variant : L.variant;
            std::int64_t g = -2;
            if (joins(L.ref3))
                g = slotGroup(L.slotType3, L.slotPrm3);
            else if (v >= 2 && v <= 4 && joins(L.ref2))
                g = slotGroup(L.slotType2, L.slotPrm2);
            else if (v == 3 && joins(L.ref1))
                g = slotGroup(L.slotType1, L.slotPrm1);
            // The first line whose distance joins the pair decides the group.
            if (g != -2) {
                t.zmBondGroup = g;
                break;
            }
        }
    }
}

// Same rule as PairSortCmp: both forward to KeyCmp, so a NaN key compares equal to everything.
int TermSortCmp(double keyA, double keyB)
{
    return KeyCmp(keyA, keyB);
}

int PairSortCmp(double keyA, double keyB)
{
    return KeyCmp(keyA, keyB);
}

GedTerm* MolFindTerm(Molecule* mol, std::int64_t i, std::int64_t j)
{
    if (!mol) return nullptr;
    // This is a linear search, and the first record with the pair in either order is returned.
    for (GedTerm& t : mol->terms.terms)
        if ((t.atomI == i && t.atomJ == j) || (t.atomI == j && t.atomJ == i)) return &t;
    return nullptr;
}
