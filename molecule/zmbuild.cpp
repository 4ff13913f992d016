// Z-matrix construction: numbering, reference atoms, parameters and shared
// variables, value ranges, and the coordinates of the new z-matrix.
#include "molecule/zmbuild.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/settings.h"
#include "molecule/atoms.h"
#include "molecule/molecule.h"
#include "molecule/periodic.h"
#include "molecule/zmatrix.h"
#include "molecule/zmcard.h"
#include "molecule/zmxyz.h"

namespace {
// The values are array indices: CheckValues uses them to index Kinds, so their order must stay
// Bond, Angle, Dihedral, Cartesian.
enum Fam { FamBond = 0, FamAngle = 1, FamDihedral = 2, FamCart = 3 };

// What the parameter positions of a card hold, by its position and variant.
struct CardPlan {
    // Entry p describes value p+1 and name p+1 of the card; RFZM stores its index in slotPrm3,
    // slotPrm2, slotPrm1 in that order.
    int fam[3];      // family of parameter 1, 2, 3; -1 not used
    int msg[3];      // number of the not-found message of each parameter
};

ZmFamily& FamOf(Molecule& m, int fam)
{
    switch (fam) {
    case FamBond: return m.zm.bond;
    case FamAngle: return m.zm.angle;
    case FamDihedral: return m.zm.dihedral;
    default: return m.zm.cart;
    }
}

std::int64_t& CountOf(Molecule& m, int fam)
{
    switch (fam) {
    case FamBond: return m.zm.nBond;
    case FamAngle: return m.zm.nAngle;
    case FamDihedral: return m.zm.nDihedral;
    default: return m.zm.nCart;
    }
}

// The plan of an internal card at position k >= 1 with a valid variant (the third
// card only with 0 or +-3).
CardPlan PlanOf(int k, int variant)
{
    // Only the size of the variant selects the families; the sign changes nothing here.
    const int v = variant < 0 ? -variant : variant;
    // The second card (k 1) gives one distance; the msg numbers pick which not-found message Param
    // logs.
    if (k == 1) return {{FamBond, -1, -1}, {1, 0, 0}};
    // The third card takes a bond and an angle with variant 0, otherwise two bonds; RFZM has
    // already refused any variant other than 0 and ±3 at this position.
    if (k == 2)
        return v == 0 ? CardPlan{{FamBond, FamAngle, -1}, {2, 3, 0}}
                      : CardPlan{{FamBond, FamBond, -1}, {4, 5, 0}};
    // From the fourth card on, for example variant 2 gives bond, bond, angle. Default serves 4,
    // because RFZM refuses magnitudes above 4 before this is called.
    switch (v) {
    case 0: return {{FamBond, FamAngle, FamDihedral}, {6, 7, 8}};
    case 1: return {{FamBond, FamAngle, FamAngle}, {9, 10, 11}};
    case 2: return {{FamBond, FamBond, FamAngle}, {12, 13, 14}};
    case 3: return {{FamBond, FamBond, FamBond}, {15, 16, 17}};
    default: return {{FamBond, FamBond, FamDihedral}, {18, 19, 20}};
    }
}

// Slot types 1, 2, 3 of an internal line by its variant.
void SlotTypes(ZmLine& L)
{
    // The order is reversed against PlanOf, because slotType1 describes the parameter held in
    // slotPrm1, which is parameter 3. Example: variant 1 plans Bond, Angle, Angle, so the types
    // are 2, 2, 1.
    switch (L.variant < 0 ? -L.variant : L.variant) {
    case 0: L.slotType1 = 3, L.slotType2 = 2, L.slotType3 = 1; break;
    case 1: L.slotType1 = 2, L.slotType2 = 2, L.slotType3 = 1; break;
    case 2: L.slotType1 = 2, L.slotType2 = 1, L.slotType3 = 1; break;
    case 3: L.slotType1 = 1, L.slotType2 = 1, L.slotType3 = 1; break;
    default: L.slotType1 = 3, L.slotType2 = 1, L.slotType3 = 1; break;
    }
}

// The state of one construction: the scratch record and the binding of variables.
struct Builder {
    // The scratch molecule whose families and counts Param fills.
    Molecule& scr;
    ZmVar* vars;
    int nvar;
    // There is one entry per variable, and it stays -1 until the variable is first bound. After
    // that, the variable can fill only parameters of the same family.
    std::vector<int> varFam;  // family each variable is bound to, -1 none

    // Makes or reuses the parameter of one position; -1 after an error (logged).
    // msg: number of the not-found message (0 for a Cartesian parameter).
    std::int32_t Param(int fam, double value, const char* name, int msg, int card, double& mult)
    {
        mult = 1.0;
        ZmFamily& f = FamOf(scr, fam);
        std::int64_t& count = CountOf(scr, fam);
        // A literal value always appends a fixed entry (group 0), even when an earlier entry has
        // the same value. RFZM sizes each internal family to 3n-5 entries. Example: n 4 with every
        // card of variant 3 needs 1+2+3 = 6 bonds, and 3*4-5 = 7 are allocated.
        if (!name[0]) {
            const auto at = static_cast<std::size_t>(count++);
            f.values[at] = value;
            f.groups[at] = 0;
            f.sigma[at] = 0.0;
            f.names[at].clear();
            return static_cast<std::int32_t>(at);
        }
        // A leading minus sign is a sign only for dihedrals and Cartesian coordinates.
        const char* look = name;
        // Example: "-phi" for a dihedral looks up "phi" with mult -1. For a bond, "-r" is looked
        // up with its minus sign.
        if ((fam == FamDihedral || fam == FamCart) && name[0] == '-') {
            look = name + 1;
            mult = -1.0;
        }
        // RFZM has refused repeated names before this runs, so at most one variable can match.
        int v = 0;
        while (v < nvar && std::strcmp(vars[v].name, look) != 0) v++;
        if (v == nvar) {
            if (msg == 0)
                LogMsg("  Parameter [%s] in Z-matrix was not found.\n", look);
            else
                LogMsg("  Parameter (%s) in %d line of Zm not found(%d').\n",
                       msg == 8 ? look : name, card, msg);
            return -1;
        }
        ZmVar& var = vars[v];
        // The first use takes the next index of the family. Later uses return that same index, so
        // every position naming the variable shares one parameter.
        if (var.paramIndex < 0) {
            var.paramIndex = static_cast<std::int32_t>(count++);
            varFam[static_cast<std::size_t>(v)] = fam;
        } else if (varFam[static_cast<std::size_t>(v)] != fam) {
            LogMsg("  Variable '%s' is used for parameters of different types.\n", var.name);
            return -1;
        }
        const auto at = static_cast<std::size_t>(var.paramIndex);
        // A reuse writes the same value, sigma, group and name again.
        f.values[at] = var.value;
        f.sigma[at] = var.sigma;
        f.groups[at] = var.group;
        f.names[at] = var.name;
        return var.paramIndex;
    }
};

// The cards and variables are logged as given, before any check.
void DebugCards(const Molecule& mol, const ZmCard* cards, const ZmVar* vars, int ncard, int nvar)
{
    LogMsg("  %s> molecule Zm info: \n", mol.name.c_str());
    for (int k = 0; k < ncard; k++) {
        const ZmCard& c = cards[k];
        LogMsg("  %d  %c%c Mass=%f ", c.atomNumber, c.symbol[0], c.symbol[1], c.mass);
        LogMsg("RefAt=(%d,%d,%d) ", c.refAtom1, c.refAtom2, c.refAtom3);
        LogMsg("Par=(%f,%f,%f) ", c.value1, c.value2, c.value3);
        LogMsg("ParName=([%s],[%s],[%s]) Typ=%d Cart=%d \n", c.name1, c.name2, c.name3, c.variant,
               c.cartesian);
    }
    if (nvar > 0) {
        LogPrint("  Z-matrix parameters:\n");
        for (int v = 0; v < nvar; v++)
            LogMsg("  %s %f %f %d use=%d \n", vars[v].name, vars[v].value, vars[v].sigma,
                   vars[v].group, vars[v].paramIndex);
    }
}

void DebugBuilt(const Molecule& scr, const ZmCard* cards, const ZmVar* vars, int ncard, int nvar)
{
    const MolZmatrix& zm = scr.zm;
    // Level 3 and above lists the cards and variables; level 1 and above logs the family counts.
    if (Cfg.debug > 2) {
        LogMsg("  %s> molecule Zm info: \n", scr.name.c_str());
        for (int k = 0; k < ncard; k++) {
            const ZmCard& c = cards[k];
            LogMsg("  %d  %c%c ", c.atomNumber, c.symbol[0], c.symbol[1]);
            LogMsg("%d %d %d ", c.refAtom1, c.refAtom2, c.refAtom3);
            LogMsg("%f %f %f ", c.value1, c.value2, c.value3);
            LogMsg("%s %s %s %d \n", c.name1, c.name2, c.name3, c.variant);
        }
        for (int v = 0; v < nvar; v++)
            LogMsg("  %s %f (%f) %d use=%d \n", vars[v].name, vars[v].value, vars[v].sigma,
                   vars[v].group, vars[v].paramIndex);
    }
    if (Cfg.debug > 0) {
        LogMsg("  Number of bonds:                 %5ld\n", static_cast<long>(zm.nBond));
        LogMsg("  Number of bond angles:           %5ld\n", static_cast<long>(zm.nAngle));
        LogMsg("  Number of dihedral angles:       %5ld\n", static_cast<long>(zm.nDihedral));
        LogMsg("  Number of Cartesian coordinates: %5ld\n", static_cast<long>(zm.nCart));
    }
    if (Cfg.debug > 2) {
        LogPrint("  RFZM> Var/Num/Name/Value/Group: \n");
        // Only the three internal families are listed here; the Cartesian family is not.
        const char* what[3] = {"Bond", "Angle", "Dangle"};
        const ZmFamily* fams[3] = {&zm.bond, &zm.angle, &zm.dihedral};
        const std::int64_t counts[3] = {zm.nBond, zm.nAngle, zm.nDihedral};
        for (int f = 0; f < 3; f++)
            for (std::int64_t i = 0; i < counts[f]; i++) {
                const auto at = static_cast<std::size_t>(i);
                LogMsg("  RFZM> %s %ld(%s) = %f (%ld) \n", what[f], static_cast<long>(i + 1),
                       fams[f]->names[at].c_str(), fams[f]->values[at],
                       static_cast<long>(fams[f]->groups[at]));
            }
        LogPrint("  a1/a2/a3/agn/t1/t2/t3/par1/par2/par3 \n");
        for (const ZmLine& L : zm.zmLines)
            LogMsg("  %d/%d/%d %d %d/%d/%d %d/%d/%d \n", L.ref1, L.ref2, L.ref3, L.variant,
                   L.slotType1, L.slotType2, L.slotType3, L.slotPrm1, L.slotPrm2, L.slotPrm3);
    }
}

// Checks a family's values and turns degrees into radians; false after a bad value.
bool CheckValues(ZmFamily& f, std::int64_t n, int fam)
{
    // Kinds is indexed by Fam, so its order follows that enum.
    static constexpr ZmValueKind Kinds[] = {ZmValueKind::Distance, ZmValueKind::Angle,
                                            ZmValueKind::Dihedral, ZmValueKind::Cartesian};
    bool ok = true;
    std::string fault;
    for (std::size_t i = 0; i < static_cast<std::size_t>(n); i++) {
        double& v = f.values[i];
        // The loop goes on after a bad value, so every bad value of the family is logged in one
        // pass.
        if (ZmValueCheck(Kinds[fam], f.names[i], v, fault) != 0) {
            LogMsg("  %s\n", fault.c_str());
            ok = false;
        }
        // The range check runs on the degree value before the conversion, and sigma is converted
        // with the value.
        if (fam == FamAngle || fam == FamDihedral) {
            v /= DegPerRad;
            f.sigma[i] /= DegPerRad;
        }
    }
    return ok;
}

// Copies a scratch family of n entries into a freshly allocated one.
void CopyFamily(ZmFamily& to, const ZmFamily& from, std::int64_t n)
{
    // Only the first n entries are copied, so the target must already hold n entries. The running
    // and Monte Carlo arrays are not copied; ZmResetPrmRange sets the ranges afterwards.
    for (std::size_t i = 0; i < static_cast<std::size_t>(n); i++) {
        to.values[i] = from.values[i];
        to.groups[i] = from.groups[i];
        to.sigma[i] = from.sigma[i];
        to.names[i] = from.names[i];
    }
}

// Ruling on the reference atoms of an internal card at position k (atom placed by
// the card: atom; placedAt: build position of every atom, -1 not yet placed).
bool CheckRefs(const ZmCard& c, int k, int atom, std::int64_t n, const std::vector<long>& placedAt)
{
    // The second card needs one reference, the third needs two, and each later card needs three.
    const int need = k < 3 ? k : 3;
    const std::int32_t refs[3] = {c.refAtom1, c.refAtom2, c.refAtom3};
    for (int j = 0; j < need; j++) {
        const std::int32_t r = refs[j];
        // -1 marks an absent reference; any other negative value is reported as invalid below.
        if (r == -1) {
            LogMsg("  Atom in line %d has no reference atom %d.\n", k + 1, j + 1);
            return false;
        }
        if (r < 0 || r >= n) {
            LogMsg("  Atom in line %d has invalid reference atom %ld.\n", k + 1,
                   static_cast<long>(r) + 1);
            return false;
        }
        // A negative placedAt means the atom's card comes later. With explicit numbers, a card can
        // name a lower-numbered atom that is not placed yet, and that is refused here.
        if (r == atom || placedAt[static_cast<std::size_t>(r)] < 0) {
            LogMsg("  Atom in line %d refers to atom %d, which is not placed before it.\n", k + 1,
                   r + 1);
            return false;
        }
        // Each reference is compared only with the ones before it, so each pair is checked once.
        for (int i = 0; i < j; i++)
            if (refs[i] == r) {
                LogMsg("  Atom in line %d refers to atom %d more than once.\n", k + 1, r + 1);
                return false;
            }
    }
    return true;
}
} // namespace

// Accepted ranges: a distance in (0, ZmDistanceMax], an angle in [0, 180], a dihedral in (-360,
// 360), and a Cartesian value up to ZmDistanceMax in size. Example: a dihedral of 360 is refused
// and 359.9 passes.
int ZmValueCheck(ZmValueKind kind, const std::string& name, double v, std::string& fault)
{
    // Not finite (inf from 1.0e999) is out of every range; NaN is never compared.
    const bool bad = !std::isfinite(v);
    const char* what = nullptr;
    switch (kind) {
    case ZmValueKind::Distance:
        if (bad || v <= 0.0 || v > ZmDistanceMax) what = "distance";
        break;
    case ZmValueKind::Angle:
        if (bad || v < 0.0 || v > 180.0) what = "angle";
        break;
    case ZmValueKind::Dihedral:
        if (bad || v <= -360.0 || v >= 360.0) what = "dihedral angle";
        break;
    case ZmValueKind::Cartesian:
        if (bad || std::fabs(v) > ZmDistanceMax) what = "Cartesian coordinate";
        break;
    }
    // fault is changed only when the value is refused.
    if (!what) return 0;
    char number[64];
    std::snprintf(number, sizeof number, "%.15e", v);
    // Example fault text: "Invalid angle A1=1.900000000000000e+02".
    fault = std::string("Invalid ") + what + " " + name + "=" + number;
    return 1;
}

int RFZM(Molecule& mol, ZmCard* cards, ZmVar* vars, int ncard, int nvar)
{
    if (Cfg.debug > 2) DebugCards(mol, cards, vars, ncard, nvar);
    if (ncard <= 0) {
        LogPrint("  No atoms found in Zm.\n");
        return 1;
    }
    // Names are compared pairwise; Param's lookup depends on this uniqueness.
    for (int i = 0; i < nvar; i++)
        for (int j = i + 1; j < nvar; j++)
            if (!std::strcmp(vars[i].name, vars[j].name)) {
                LogMsg("  Name '%s' is not unique. (%d,%d lines in the second part of Zm)\n",
                       vars[i].name, i + 1, j + 1);
                return 1;
            }

    // Cards against the formula; an element written several times in the formula
    // counts once with the sum of its items.
    {
        struct Elem {
            char s0, s1;
            int expected = 0, found = 0;
        };
        std::vector<Elem> elems;
        for (const FormulaItem& it : mol.formulaItems) {
            std::size_t e = 0;
            while (e < elems.size() &&
                   !(elems[e].s0 == it.symbol[0] && elems[e].s1 == it.symbol[1]))
                e++;
            // A new element starts with expected and found at 0, from the member defaults.
            if (e == elems.size()) elems.push_back({it.symbol[0], it.symbol[1]});
            elems[e].expected += it.count;
        }
        for (int k = 0; k < ncard; k++) {
            const ZmCard& c = cards[k];
            // Dummy X cards are skipped. A card whose symbol is not in the formula is counted for
            // no element.
            if (c.symbol[0] == 'X' && c.symbol[1] == ' ') continue;
            for (Elem& e : elems)
                if (e.s0 == c.symbol[0] && e.s1 == c.symbol[1]) {
                    e.found++;
                    break;
                }
        }
        bool bad = false;
        for (const Elem& e : elems) bad = bad || e.expected != e.found;
        if (bad) {
            LogPrint("\n");
            LogPrint("  Invalid number of atoms in Z-matrix.\n");
            LogPrint("  AtSymb/Expected/Found \n");
            for (const Elem& e : elems)
                LogMsg("   %c%c      %d       %d \n", e.s0, e.s1, e.expected, e.found);
            return 1;
        }
    }

    const std::int64_t n = ncard;
    // When the atoms already exist, the card count must equal their count.
    if ((mol.atoms.geomFlags & GeomAtomsMade) && n != mol.atoms.atomCount) {
        LogMsg("  Number of atoms %ld in Z-matrix does not correspond to the initialized earlier "
               "number %ld\n",
               static_cast<long>(n), static_cast<long>(mol.atoms.atomCount));
        return 1;
    }
    // All construction happens in a scratch molecule, so mol is left as it was on every failure up
    // to the atom-type comparison.
    Molecule scr;
    scr.name = mol.name;
    MolInitAtoms(&scr, n);
    // 3n-5 bounds what the cards can append to each internal family. Example: n 2 gives 1, the
    // single bond of the second card; for n 1 it is negative, and those families stay empty.
    const std::int64_t nMax = 3 * n - 5;
    ZmAlloc(scr, nMax, nMax, nMax, 3 * n);

    // The first card decides the mode: a number of 1 or more there requires every card to carry a
    // number in 1..n; otherwise atoms follow card order. Example: with 3 cards, a card numbered 4
    // is refused.
    const bool explicitNumbers = cards[0].atomNumber >= 1;
    if (explicitNumbers)
        for (int k = 0; k < ncard; k++)
            if (cards[k].atomNumber < 1 || cards[k].atomNumber > n) {
                LogMsg("  Atom in line %d has invalid number %d\n", k + 1, cards[k].atomNumber);
                return 1;
            }

    // These counts feed only the debug log below and are never compared with the families built.
    long expect[4] = {0, 0, 0, 0};
    for (int k = 0; k < ncard; k++) {
        const ZmCard& c = cards[k];
        if (c.cartesian) {
            expect[FamCart] += 3;
            continue;
        }
        // The range is checked first because PlanOf and SlotTypes treat any magnitude other than 0
        // to 3 as 4.
        if (c.variant < -4 || c.variant > 4) {
            LogMsg("  String %d in Z-matrix has invalid type %d\n", k + 1, c.variant);
            return 1;
        }
        const int v = c.variant < 0 ? -c.variant : c.variant;
        if (v == 0) {
            // Example: a variant-0 fourth card adds one bond, one angle and one dihedral.
            if (k >= 1) expect[FamBond]++;
            if (k >= 2) expect[FamAngle]++;
            if (k >= 3) expect[FamDihedral]++;
        } else if (v == 3) {
            if (k == 2) expect[FamBond] += 2;
            if (k >= 3) expect[FamBond] += 3;
        } else if (k >= 3) {
            expect[FamBond] += v == 1 ? 1 : 2;
            expect[FamAngle] += v == 1 ? 2 : (v == 2 ? 1 : 0);
            expect[FamDihedral] += v == 4 ? 1 : 0;
        }
    }
    if (Cfg.debug > 0) {
        LogMsg("  Expected number of bonds:            %5ld\n", expect[FamBond]);
        LogMsg("  Expected number of bond angles:      %5ld\n", expect[FamAngle]);
        LogMsg("  Expected number of dihedral angles:  %5ld\n", expect[FamDihedral]);
        LogMsg("  Expected number of Cartesian coords: %5ld\n", expect[FamCart]);
    }

    Builder bld{scr, vars, nvar,
                std::vector<int>(static_cast<std::size_t>(nvar > 0 ? nvar : 0), -1)};
    // Holds the card position that placed each atom, or -1 before it is placed.
    std::vector<long> placedAt(static_cast<std::size_t>(n), -1);
    bool anyInternal = false, anyCart = false;
    for (int k = 0; k < ncard; k++) {
        const ZmCard& c = cards[k];
        // The atom index is the explicit number minus one, or otherwise the card position.
        const int atom = explicitNumbers ? c.atomNumber - 1 : k;
        const auto a = static_cast<std::size_t>(atom);
        scr.atoms.masses[a] = c.mass;
        // zmOrder maps build position to atom, so the coordinates are built in card order even
        // when numbers are explicit.
        scr.zm.zmOrder[static_cast<std::size_t>(k)] = atom;
        scr.atoms.atomSymbols[a] = {c.symbol[0], c.symbol[1]};
        ZmLine& L = scr.zm.zmLines[a];
        // The line is reset so that nothing of an earlier card for the same atom remains.
        L = ZmLine{};
        if (c.cartesian) {
            anyCart = true;
            L.kind = ZmLineCartesian;
            const double values[3] = {c.value1, c.value2, c.value3};
            const char* names[3] = {c.name1, c.name2, c.name3};
            // Parameter 1 of a Cartesian card is indexed in slotPrm3 but its sign goes to mult1;
            // the slot order is reversed, the mult order is not.
            std::int32_t* prm[3] = {&L.slotPrm3, &L.slotPrm2, &L.slotPrm1};
            double* mult[3] = {&L.mult1, &L.mult2, &L.mult3};
            for (int p = 0; p < 3; p++) {
                *prm[p] = bld.Param(FamCart, values[p], names[p], 0, k + 1, *mult[p]);
                if (*prm[p] < 0) return 1;
            }
        } else if (c.lineKind == ZmLineCentroid) {
            L.kind = ZmLineCentroid;
            // Centroid atoms become 0-based here; they are checked only after every card is
            // placed.
            for (std::int32_t ca : c.centroidAtoms) L.centroidAtoms.push_back(ca - 1);
        } else {
            anyInternal = true;
            L.kind = ZmLineInternal;
            L.variant = c.variant;
            SlotTypes(L);
            // The first internal card takes no references and no parameters.
            if (k >= 1) {
                if (!CheckRefs(c, k, atom, n, placedAt)) return 1;
                // References that the card's position does not use are not kept.
                L.ref3 = c.refAtom1;
                L.ref2 = k >= 2 ? c.refAtom2 : -1;
                L.ref1 = k >= 3 ? c.refAtom3 : -1;
                // The third card can use only variant 0 or ±3.
                if (k == 2 && c.variant != 0 && c.variant != 3 && c.variant != -3) {
                    LogMsg("  Invalid definition type %d for the third atom.\n", c.variant);
                    return 1;
                }
                const CardPlan plan = PlanOf(k, c.variant);
                const double values[3] = {c.value1, c.value2, c.value3};
                const char* names[3] = {c.name1, c.name2, c.name3};
                std::int32_t* slot[3] = {&L.slotPrm3, &L.slotPrm2, &L.slotPrm1};
                for (int p = 0; p < 3; p++) {
                    if (plan.fam[p] < 0) continue;
                    double mult = 1.0;
                    *slot[p] =
                        bld.Param(plan.fam[p], values[p], names[p], plan.msg[p], k + 1, mult);
                    if (*slot[p] < 0) return 1;
                    // Only the sign of a dihedral in position 3 (variants 0 and ±4) is kept. Param
                    // gives -1 only to dihedral and Cartesian names, so the other positions always
                    // carry 1.
                    if (p == 2 && plan.fam[p] == FamDihedral) L.mult1 = mult;
                }
            }
        }
        // placedAt is set after the card is handled, so a card can never count its own atom as
        // already placed.
        placedAt[a] = k;
    }

    if (anyInternal && !anyCart)
        LogPrint("  Z-matrix with only internal coordinates has been detected.\n");
    else if (anyInternal && anyCart)
        LogPrint("  Z-matrix with mixed internal and Cartesian coordinates has been detected.\n");
    else if (anyCart)
        LogPrint("  Only cartesian coordinates are used.\n");
    DebugBuilt(scr, cards, vars, ncard, nvar);

    // A variable that no card named still has paramIndex -1.
    for (int v = 0; v < nvar; v++)
        if (vars[v].paramIndex < 0)
            LogMsg("  Warning! Variable %c%s%c not used in Zm. (Ignored) \n", '"', vars[v].name,
                   '"');

    for (std::size_t a = 0; a < static_cast<std::size_t>(n); a++) {
        const auto& s = scr.atoms.atomSymbols[a];
        // A symbol for which ElementZ gives 0 is refused; only positive numbers count as real
        // atoms below.
        const int z = ElementZ(s[0], s[1]);
        if (z == 0) {
            LogMsg("  Unknown Z-matrix atom %c%c ", s[0], s[1]);
            return 1;
        }
        scr.atoms.atomicNumbers[a] = z;
    }
    // A mass of 0 on the card means the mass is taken from the symbol.
    for (std::size_t a = 0; a < static_cast<std::size_t>(n); a++)
        if (scr.atoms.masses[a] == 0.0)
            scr.atoms.masses[a] =
                SymbolMass(scr.atoms.atomSymbols[a][0], scr.atoms.atomSymbols[a][1]);

    // Each call is written before the &&, so short-circuit evaluation never skips a family; every
    // bad value of every family is logged.
    bool valuesOk = CheckValues(scr.zm.bond, scr.zm.nBond, FamBond);
    valuesOk = CheckValues(scr.zm.angle, scr.zm.nAngle, FamAngle) && valuesOk;
    valuesOk = CheckValues(scr.zm.dihedral, scr.zm.nDihedral, FamDihedral) && valuesOk;
    valuesOk = CheckValues(scr.zm.cart, scr.zm.nCart, FamCart) && valuesOk;
    if (!valuesOk) return 1;

    std::int64_t real = 0;
    for (std::int32_t z : scr.atoms.atomicNumbers) real += z > 0 ? 1 : 0;
    // The number of real atoms must match what the molecule already holds.
    if (real != mol.atoms.realAtomCount) {
        LogPrint("  Incorrect number of real atoms.\n");
        return 1;
    }
    if (Cfg.debug > 0) {
        LogMsg("  Total number of atoms: %ld\n", static_cast<long>(n));
        LogMsg("  Number of real atoms: %ld\n", static_cast<long>(real));
    }

    // A centroid averages atoms with a lower number that are placed before it.
    {
        int badCentroid = 0, badAtom = 0;
        for (std::size_t a = 0; a < static_cast<std::size_t>(n); a++) {
            const ZmLine& L = scr.zm.zmLines[a];
            if (L.kind != ZmLineCentroid) continue;
            for (std::int32_t c : L.centroidAtoms) {
                // A centroid atom must have a lower number and an earlier card. Example: centroid
                // 5 may average atoms 1 and 2 placed by cards 1 and 2, but not atom 6.
                const bool usable = c >= 0 && c < static_cast<std::int32_t>(a) &&
                                    placedAt[static_cast<std::size_t>(c)] >= 0 &&
                                    placedAt[static_cast<std::size_t>(c)] < placedAt[a];
                if (!usable) {
                    badCentroid = static_cast<int>(a) + 1;
                    badAtom = c + 1;
                    // The break leaves only the inner loop, so the last bad centroid found is the
                    // one reported.
                    break;
                }
            }
        }
        if (badCentroid) {
            LogMsg("  Invalid definition of centroid %d, reference atom %d cannot be used.\n",
                   badCentroid, badAtom);
            return 1;
        }
    }

    // Every atom must be placed: explicit numbers that repeat leave an atom out,
    // which the symbol check above has already refused.
    ZmRealloc(scr);
    if (Cfg.debug > 0) LogPrint("  RFZM> TMP Mol Spesr starting...\n");
    // ZmChanged is raised only around Spesr, so the scratch molecule leaves with the bit cleared
    // and GeomXyzValid set.
    scr.zm.zmFlags |= ZmChanged;
    Spesr(scr);
    scr.terms.termFlags |= TermsGeomChanged;
    scr.atoms.geomFlags |= GeomXyzValid;
    scr.zm.zmFlags &= ~ZmChanged;
    if (Cfg.debug > 0) LogPrint("  RFZM> TMP Mol Spesr done.\n");

    // Every atom whose atomic number differs is logged before the single return.
    if (mol.atoms.geomFlags & GeomAtomsMade) {
        bool differ = false;
        for (std::size_t a = 0; a < static_cast<std::size_t>(n); a++) {
            if (mol.atoms.atomicNumbers[a] == scr.atoms.atomicNumbers[a]) continue;
            const auto& s = scr.atoms.atomSymbols[a];
            const auto& o = mol.atoms.atomSymbols[a];
            LogMsg("  Atom %d type in Z-matrix (%c%c) is not the same as initialized before "
                   "(%c%c).\n",
                   static_cast<int>(a) + 1, s[0], s[1], o[0], o[1]);
            differ = true;
        }
        if (differ) return 1;
    } else {
        // Without existing atoms, the molecule takes its atoms, symbols and numbers from the
        // z-matrix.
        MolInitAtoms(&mol, n);
        mol.atoms.atomSymbols = scr.atoms.atomSymbols;
        mol.atoms.atomicNumbers = scr.atoms.atomicNumbers;
    }
    // The masses are always replaced, including those defaulted from the symbols.
    mol.atoms.masses = scr.atoms.masses;

    // ZmFree zeroes the counts, so they are written after it. ZmAlloc does not store them, and it
    // expects a molecule with no z-matrix.
    ZmFree(mol);
    MolZmatrix& zm = mol.zm;
    zm.nBond = scr.zm.nBond;
    zm.nAngle = scr.zm.nAngle;
    zm.nDihedral = scr.zm.nDihedral;
    zm.nCart = scr.zm.nCart;
    // This allocation uses the exact counts, not the 3n-5 maxima of the scratch molecule.
    ZmAlloc(mol, zm.nBond, zm.nAngle, zm.nDihedral, zm.nCart);
    zm.zmOrder = scr.zm.zmOrder;
    zm.zmLines = scr.zm.zmLines;
    CopyFamily(zm.bond, scr.zm.bond, zm.nBond);
    CopyFamily(zm.angle, scr.zm.angle, zm.nAngle);
    CopyFamily(zm.dihedral, scr.zm.dihedral, zm.nDihedral);
    CopyFamily(zm.cart, scr.zm.cart, zm.nCart);
    // This runs after the copies because the ranges depend on the copied groups and values.
    ZmResetPrmRange(mol);

    if (Cfg.debug > 0) LogPrint("  RFZM> Spesr starting...\n");
    zm.zmFlags |= ZmChanged;
    // Same flag sequence as for the scratch molecule, now on mol itself.
    Spesr(mol);
    mol.terms.termFlags |= TermsGeomChanged;
    mol.atoms.geomFlags |= GeomXyzValid;
    zm.zmFlags &= ~ZmChanged;
    if (Cfg.debug > 0) LogPrint("  RFZM> Spesr done.\n");
    // Scattering factors computed before the atoms existed get their atom-pair table.
    if (mol.scat.Ngfi.empty() && mol.scat.scatReady) MolGfMatrix(&mol);
    return 0;
}
