// Refinable parameters by type code: the mole fraction, the z-matrix families, the
// GED terms and the potential coefficients.
#include "molecule/molprm.h"

#include <cmath>
#include <vector>

#include "core/fatal.h"
#include "core/log.h"
#include "molecule/molecule.h"
#include "molecule/zmatrix.h"
#include "numerics/machar.h"

// Entry code - 1 holds the name of each type code 1 to 16, so PrmMolx (2) is at entry 1; the null
// entries are codes without a name.
const char* const PrmTypeNames[16] = {
    "Scale", "MolX",  "R",     "Angle",   "Torsion", "Ampl",    "AmplS",     nullptr,
    "PotPrm", "Ra",   nullptr, nullptr,   nullptr,   nullptr,   "Cartesian", nullptr,
};

namespace {
// The family of a z-matrix type code, or null for every other code.
ZmFamily* Family(Molecule& mol, std::int32_t type)
{
    // PrmCart shares the z-matrix handling of the internal coordinates through its own family;
    // every other code, term codes included, gives null, which callers use to move on to the GED
    // terms.
    switch (type) {
    case PrmBond: return &mol.zm.bond;
    case PrmAngle: return &mol.zm.angle;
    case PrmDihedral: return &mol.zm.dihedral;
    case PrmCart: return &mol.zm.cart;
    default: return nullptr;
    }
}

// The four codes whose values live in the GED-term array rather than in a z-matrix family.
bool IsTermCode(std::int32_t type)
{
    return type == PrmAmpl || type == PrmAmplScale || type == PrmCorr || type == PrmRa;
}

// Codes whose places lie in the z-matrix or the terms of a static record.
bool IsStaticCode(std::int32_t type)
{
    return type == PrmBond || type == PrmAngle || type == PrmDihedral || type == PrmCart ||
           IsTermCode(type);
}

// The message counts indexes from 1, so a bad index 0 prints as 1.
[[noreturn]] void BadIndex(const char* routine, const Molecule& mol, std::int32_t type,
                           std::uint64_t index)
{
    Fatal(Msg("%s> Invalid index %lu of parameter type %d for %s.", routine,
              static_cast<unsigned long>(index + 1), type, mol.name.c_str()));
}

// Index of a family entry; one outside the family ends the run.
std::size_t FamilyIndex(const ZmFamily& f, const Molecule& mol, std::int32_t type,
                        std::uint64_t index, const char* routine)
{
    // Bounds the index by the value array alone, so the mcMin, mcMax and sigma arrays read with it
    // are taken to be as long.
    if (index >= f.values.size()) BadIndex(routine, mol, type, index);
    return static_cast<std::size_t>(index);
}

GedTerm& Term(Molecule& mol, std::int32_t type, std::uint64_t index, const char* routine)
{
    // The same check as FamilyIndex, against the term array, for the four term codes.
    if (index >= mol.terms.terms.size()) BadIndex(routine, mol, type, index);
    return mol.terms.terms[static_cast<std::size_t>(index)];
}

// A potential coefficient of the record; noPot is the message for a record without any.
PotCoef& Pot(Molecule& mol, std::uint64_t index, const char* noPot, const char* routine)
{
    // An empty array ends the run with the caller's own message before the index is checked, so a
    // record without a potential never reports a bad index.
    if (mol.pot.potCoefs.empty()) Fatal(noPot);
    if (index >= mol.pot.potCoefs.size()) BadIndex(routine, mol, PrmPotCoef, index);
    return mol.pot.potCoefs[static_cast<std::size_t>(index)];
}

// The value of a static record for the codes of IsStaticCode.
double& ValueSlot(Molecule& mol, std::int32_t type, std::uint64_t index, const char* routine)
{
    // Family codes are served first; anything else reaching here is a term code, and the switch
    // default stands for PrmRa.
    if (ZmFamily* f = Family(mol, type)) return f->values[FamilyIndex(*f, mol, type, index, routine)];
    GedTerm& t = Term(mol, type, index, routine);
    switch (type) {
    case PrmAmpl: return t.ampl;
    case PrmAmplScale: return t.amplFactor;
    case PrmCorr: return t.corr;
    default: return t.ra;
    }
}

// What a change of the code marks on a static record.
void MarkChanged(Molecule& mol, std::int32_t type)
{
    // PrmRa falls through every branch and sets no flag, so an r_a change leaves the flags as they
    // were.
    if (Family(mol, type))
        mol.zm.zmFlags |= ZmChanged;
    else if (type == PrmAmpl || type == PrmAmplScale)
        mol.terms.termFlags |= TermsAmplChanged;
    else if (type == PrmCorr)
        mol.terms.termFlags |= TermsCorrChanged;
}

// The Monte-Carlo bound of a static record: lower when low, else upper.
double BoundOf(Molecule& mol, std::int32_t type, std::uint64_t index, bool low)
{
    // Every bound lookup reports errors under the query name, whether it came from the minimum or
    // the maximum query.
    const char* routine = "MolQueryPrm";
    if (ZmFamily* f = Family(mol, type)) {
        const std::size_t i = FamilyIndex(*f, mol, type, index, routine);
        return low ? f->mcMin[i] : f->mcMax[i];
    }
    const GedTerm& t = Term(mol, type, index, routine);
    switch (type) {
    case PrmAmpl:
    // An amplitude and its factor share one pair of bounds.
    case PrmAmplScale: return low ? t.amplMcMin : t.amplMcMax;
    case PrmCorr: return low ? t.corrMcMin : t.corrMcMax;
    default: return low ? t.raMcMin : t.raMcMax;
    }
}

// The record a dynamic molecule answers from: the first child that yields one.
Molecule* AnswerOf(Molecule& mol)
{
    // Children are tried in order; a child for which MolFirstStaticOrFirst yields null is skipped.
    for (Molecule& child : mol.children)
        if (Molecule* m = MolFirstStaticOrFirst(&child)) return m;
    return nullptr;
}

void CheckMolx(const Molecule& mol, const char* fmt, double v)
{
    // Bounds are inclusive: 0 and 1 are accepted.
    if (v > 1.0 || v < 0.0) Fatal(Msg(fmt, v, mol.name.c_str()));
}

double Bound(Molecule* mol, std::int32_t type, std::uint64_t index, bool low)
{
    if (!mol) Fatal("MolQueryPrm> Link to Mol not found.");
    // The mole fraction and potential coefficients are read from the record given, before its kind
    // is looked at, so a dynamic molecule uses its own bounds for these codes.
    if (type == PrmMolx) return low ? mol->MCxMin : mol->MCxMax;
    if (type == PrmPotCoef) {
        const PotCoef& c = Pot(*mol, index, "Mol have no ptl.", "MolQueryPrm");
        return low ? c.mcMin : c.mcMax;
    }
    // Codes outside the static set, such as the refinement's own codes, give 0 as both bounds.
    if (!IsStaticCode(type)) return 0.0;
    if (mol->kind == MolKindDynamic) {
        Molecule* m = AnswerOf(*mol);
        if (!m) Fatal("MolQueryPrm> Link to Mol not found.");
        // Recurses on the answering child, which is expected to be static; a child of another kind
        // gives 0.
        return Bound(m, type, index, low);
    }
    if (mol->kind != MolKindStatic) return 0.0;
    return BoundOf(*mol, type, index, low);
}

// Half the largest double: a difference of two values within it cannot overflow.
double HalfMax()
{
    // With both values at most xmax/2 in magnitude, their difference is at most xmax and stays
    // finite.
    return MathInfo.xmax * 0.5;
}
} // namespace

double MolQueryPrm(Molecule* mol, std::int32_t type, std::uint64_t index)
{
    if (!mol) Fatal("MolQueryPrm> NULL pointer to molecule.");
    // The index is ignored for the mole fraction.
    if (type == PrmMolx) return mol->molx;
    if (type == PrmPotCoef)
        return Pot(*mol, index, "The molecules has no potential function parameters.",
                   "MolQueryPrm")
            .value;
    if (!IsStaticCode(type)) return 0.0;
    // A dynamic molecule reads from the first child yielding a record; a further dynamic level
    // recurses again.
    if (mol->kind == MolKindDynamic) {
        Molecule* m = AnswerOf(*mol);
        if (!m) Fatal("MolQueryPrm> NULL pointer to molecule.");
        return MolQueryPrm(m, type, index);
    }
    // Records that are neither static nor dynamic give 0 for z-matrix and term codes.
    if (mol->kind != MolKindStatic) return 0.0;
    return ValueSlot(*mol, type, index, "MolQueryPrm");
}

double MolSetPrm(Molecule* mol, std::int32_t type, std::uint64_t index, double value)
{
    if (!mol) Fatal("MolSetPrm> NULL pointer to molecule.");
    if (type == PrmMolx) {
        const double old = mol->molx;
        mol->molx = value;
        // The value is stored before the check; one outside [0, 1] ends the run, so the old value
        // is never returned in that case.
        CheckMolx(*mol, "Set> Wrong mole fraction X=%e for molecule '%s'!", value);
        return old;
    }
    if (type == PrmPotCoef) {
        PotCoef& c = Pot(*mol, index, "The molecules has no potential function parameters.",
                         "MolSetPrm");
        const double old = c.value;
        c.value = value;
        return old;
    }
    if (!IsStaticCode(type)) return 0.0;
    if (mol->kind == MolKindDynamic) {
        // The old value comes from the record MolFirstStaticOrFirst picks for the molecule, and
        // the children are then shifted rather than set, keeping their differences from each
        // other. Example: old 1.50, value 1.52, so every pseudoconformer gains 0.02.
        const double old = MolQueryPrm(MolFirstStaticOrFirst(mol), type, index);
        // With no pseudoconformers nothing is changed; the old value is still returned.
        if (mol->pcnum == 0) return old;
        // The shift is a difference of two values, each finite and within range.
        if (!std::isfinite(value) || !std::isfinite(old) || std::fabs(value) > HalfMax() ||
            std::fabs(old) > HalfMax())
            Fatal(Msg("MolSetPrm> Parameter %lu of type %d for %s cannot be shifted from %e to %e.",
                      static_cast<unsigned long>(index + 1), type, mol->name.c_str(), old, value));
        // Each child applies the shift through MolAddPrm, which sets its own change flags or
        // passes the shift further down.
        for (Molecule& child : mol->children) MolAddPrm(&child, type, index, value - old);
        return old;
    }
    if (mol->kind != MolKindStatic) return 0.0;
    double& slot = ValueSlot(*mol, type, index, "MolSetPrm");
    const double old = slot;
    slot = value;
    // Flags the record so the coordinates, amplitudes or corrections are rebuilt from the new
    // value.
    MarkChanged(*mol, type);
    return old;
}

double MolAddPrm(Molecule* mol, std::int32_t type, std::uint64_t index, double delta)
{
    if (!mol) Fatal("MolAddPrm> Link to Mol not found.");
    if (type == PrmMolx) {
        mol->molx += delta;
        // The sum is checked after it is stored, so a step that leaves [0, 1] ends the run.
        CheckMolx(*mol, "Add> Wrong mole fraction X=%.15e for molecule [%s]!", mol->molx);
        return mol->molx;
    }
    if (type == PrmPotCoef) {
        PotCoef& c = Pot(*mol, index, "Mol has no potential function.", "MolAddPrm");
        c.value += delta;
        return c.value;
    }
    // Codes this function does not handle return the delta unchanged, as do dynamic and other-kind
    // records below.
    if (!IsStaticCode(type)) return delta;
    if (mol->kind == MolKindDynamic) {
        for (Molecule& child : mol->children) MolAddPrm(&child, type, index, delta);
        return delta;
    }
    if (mol->kind != MolKindStatic) return delta;
    double& slot = ValueSlot(*mol, type, index, "MolAddPrm");
    slot += delta;
    MarkChanged(*mol, type);
    return slot;
}

double MolQueryPrmMin(Molecule* mol, std::int32_t type, std::uint64_t index)
{
    return Bound(mol, type, index, true);
}

double MolQueryPrmMax(Molecule* mol, std::int32_t type, std::uint64_t index)
{
    return Bound(mol, type, index, false);
}

double MolSetSigma(Molecule* mol, std::int32_t type, std::uint64_t index, double sigma)
{
    if (!mol) Fatal("MolSetSigma> NULL pointer to mol");
    if (type == PrmMolx) {
        const double old = mol->molxSigma;
        mol->molxSigma = sigma;
        return old;
    }
    if (type == PrmPotCoef) {
        PotCoef& c = Pot(*mol, index, "Mol have no ptl.", "MolSetSigma");
        const double old = c.sigma;
        c.sigma = sigma;
        return old;
    }
    // No static-code check here: a dynamic record passes any code on to its children and returns 0
    // itself.
    if (mol->kind == MolKindDynamic) {
        for (Molecule& child : mol->children) MolSetSigma(&child, type, index, sigma);
        return 0.0;
    }
    if (mol->kind != MolKindStatic) return 0.0;
    ZmFamily* f = Family(*mol, type);
    // Only z-matrix families carry a standard deviation; the term codes and unknown codes return 0
    // without change.
    if (!f) return 0.0;
    const std::size_t i = FamilyIndex(*f, *mol, type, index, "MolSetSigma");
    const double old = f->sigma[i];
    f->sigma[i] = sigma;
    return old;
}

void MolSetAllPrm(Molecule* mol, std::int32_t type, double value)
{
    if (!mol) Fatal("MolSetAllPrm> NULL pointer to molecule.");
    // Only PrmCorr is handled; every other code returns without touching the record.
    if (type != PrmCorr) return;
    if (mol->kind == MolKindDynamic) {
        for (Molecule& child : mol->children) MolSetAllPrm(&child, type, value);
        return;
    }
    // A static record whose terms are not made is left alone, and its flags stay unset.
    if (mol->kind != MolKindStatic || !(mol->terms.termFlags & TermsMade)) return;
    for (GedTerm& t : mol->terms.terms) t.corr = value;
    mol->terms.termFlags |= TermsCorrChanged;
}

namespace {
// The record whose z-matrix and terms stand for a molecule of the list in the
// group queries: itself when static, else the first child with a static record.
Molecule* GroupRecord(Molecule& m)
{
    // Unlike AnswerOf, this uses MolFirstStatic, so a child yielding no static record is skipped.
    if (m.kind == MolKindStatic) return &m;
    if (m.kind != MolKindDynamic) return nullptr;
    for (Molecule& child : m.children)
        if (Molecule* s = MolFirstStatic(&child)) return s;
    return nullptr;
}

// Calls fn with every group number of a molecule of the list, in the order of the
// group queries; stops when fn returns true.
template <typename Fn>
bool ForEachGroup(Molecule& m, Fn fn)
{
    // The mole-fraction group comes first, so it is visited even when the molecule has no group
    // record.
    if (fn(static_cast<std::int64_t>(m.varx))) return true;
    // Potential-coefficient groups are visited only for a dynamic molecule.
    if (m.kind == MolKindDynamic)
        for (const PotCoef& c : m.pot.potCoefs)
            if (fn(c.group)) return true;
    Molecule* s = GroupRecord(m);
    if (!s) return false;
    // Families are visited only once the z-matrix is made, in the order Cartesian, bond, angle,
    // dihedral.
    if (s->zm.zmFlags & ZmMade)
        for (const ZmFamily* f : {&s->zm.cart, &s->zm.bond, &s->zm.angle, &s->zm.dihedral})
            for (std::int64_t g : f->groups)
                if (fn(g)) return true;
    // Per term, the r_a group is tried before the amplitude group.
    if (s->terms.termFlags & TermsMade)
        for (const GedTerm& t : s->terms.terms)
            if (fn(t.raGroup) || fn(t.amplGroup)) return true;
    return false;
}
} // namespace

std::int64_t MolMaxGroup()
{
    // Starting at 0 keeps negative group numbers from being reported; with no groups the result is
    // 0.
    std::int64_t top = 0;
    for (Molecule& m : MolList)
        ForEachGroup(m, [&](std::int64_t g) {
            if (g > top) top = g;
            return false;
        });
    return top;
}

int MolGroupUsed(std::int64_t group)
{
    for (Molecule& m : MolList)
        if (ForEachGroup(m, [&](std::int64_t g) { return g == group; })) return 1;
    return 0;
}

namespace {
// Atoms counted from 1; a line's references are 0-based, -1 where none.
bool Same2(long a, long b, long p, long q)
{
    // Distance match: the pair in either order.
    return (a == p && b == q) || (a == q && b == p);
}
bool Same3(long a, long b, long c, long p, long q, long r)
{
    // Angle match: the middle atom must agree; the ends may be swapped.
    return b == q && ((a == p && c == r) || (a == r && c == p));
}
bool Same4(long a, long b, long c, long d, long p, long q, long r, long s)
{
    // Dihedral match: the four atoms forward or fully reversed.
    return (a == p && b == q && c == r && d == s) || (a == s && b == r && c == q && d == p);
}
} // namespace

std::int64_t MolFindZmPrm(const Molecule* mol, long a, long b, long c, long d)
{
    // Atom numbers start at 1, so 0 in a or b, or a missing z-matrix, means no query.
    if (!mol || !(mol->zm.zmFlags & ZmMade) || a == 0 || b == 0) return -1;
    if (c == 0 && d != 0) return -1;
    const MolZmatrix& zm = mol->zm;
    // Angle and dihedral queries need at least two atoms in the record.
    if (c != 0 && mol->atoms.atomCount < 2) return -1;
    // The first line in build order is skipped.
    for (std::size_t k = 1; k < zm.zmOrder.size(); k++) {
        const long X = zm.zmOrder[k] + 1;
        const ZmLine& L = zm.zmLines[static_cast<std::size_t>(zm.zmOrder[k])];
        if (L.kind != ZmLineInternal) continue;
        // Adding 1 turns 0-based references into atom numbers; a missing reference (-1) becomes 0,
        // which no atom number matches.
        const long r1 = L.ref1 + 1, r2 = L.ref2 + 1, r3 = L.ref3 + 1;
        const int v = L.variant;
        if (c == 0) {
            if (a == b) return -1;
            // The variant decides which references define parameters. Example: line atom 4 with r3
            // = 2, r2 = 1, variant 0 answers the distance 2-4 with slotPrm3 and the angle 4-2-1
            // (or 1-2-4) with slotPrm2.
            if (v >= -3 && v <= 3 && Same2(a, b, X, r3)) return L.slotPrm3;
            if ((v == 2 || v == -2 || v == 3 || v == -3) && Same2(a, b, X, r2)) return L.slotPrm2;
            if ((v == 3 || v == -3) && Same2(a, b, X, r1)) return L.slotPrm1;
        } else if (d == 0) {
            if (v >= -1 && v <= 1 && Same3(a, b, c, X, r3, r2)) return L.slotPrm2;
            if ((v == 1 || v == -1) && Same3(a, b, c, X, r3, r1)) return L.slotPrm1;
            if ((v == 2 || v == -2) && Same3(a, b, c, X, r2, r1)) return L.slotPrm1;
        } else {
            // Only variant 0 lines define a dihedral, along X-r3-r2-r1.
            if (v == 0 && Same4(a, b, c, d, X, r3, r2, r1)) return L.slotPrm1;
        }
    }
    return -1;
}
