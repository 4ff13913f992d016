// Collection of the Monte-Carlo groups of a structure refinement.
#include "refine/mcgroups.h"

#include <cstdint>

#include "core/log.h"
#include "core/parser.h"
#include "core/settings.h"
#include "intensity/curves.h"
#include "molecule/molecule.h"
#include "molecule/molprm.h"
#include "molecule/zmatrix.h"
#include "refine/grouplinks.h"
#include "refine/lsqstate.h"

namespace {
// Radians per degree: the unit factor of angle and dihedral groups.

struct Collector {
    // The record whose mcGroups the collector searches and extends; every new group goes to the
    // end, so the order of the passes in McCollectPrms decides which quantity defines a group.
    LsqState& s;

    // Linear search for the first group carrying Monte-Carlo number g; null when none has it,
    // which Take reads as a number not yet used.
    MinPrm* Find(std::int64_t g)
    {
        for (MinPrm& p : s.mcGroups)
            if (p.group == g) return &p;
        return nullptr;
    }

    // Appends without searching, so a caller that must reject a used number calls Find first, as
    // the RegAlpha pass does.
    void Append(std::int32_t type, std::int64_t Mn, Molecule* Mp, std::int64_t Pn, std::int64_t g,
                double start)
    {
        s.mcGroups.push_back(GroupNew(type, Mn, Mp, Pn, g, start));
    }

    // A quantity of a molecule: a new group, nothing (its number is held by a group
    // of the same kind), or false after the conflict message.
    bool Take(std::int32_t type, std::size_t mi, std::int64_t index, std::int64_t g, const char* message)
    {
        Molecule& m = MolList[mi];
        const MinPrm* p = Find(g);
        // A new number: the quantity defines the group, with its current value from MolQueryPrm as
        // the start value.
        if (!p) {
            Append(type, static_cast<std::int64_t>(mi), &m, index, g,
                   MolQueryPrm(&m, type, static_cast<std::uint64_t>(index)));
            return true;
        }
        // A quantity of the same kind under a used number adds nothing here; the first one met
        // stays the group's definition.
        if (GroupSameKind(p->type, type)) return true;
        // The message shows the index counted from 1 and the type of the group that already holds
        // the number.
        LogMsg(message, m.name.c_str(), static_cast<unsigned long>(index + 1), static_cast<int>(p->type));
        return false;
    }
};

// One z-matrix family: its PrmType, the member pointers to the family and to its parameter count
// in MolZmatrix, and the format of its conflict message.
struct FamilyPass {
    std::int32_t type;
    ZmFamily MolZmatrix::*family;
    std::int64_t MolZmatrix::*count;
    const char* conflict;
};

// Bonds, angles, dihedrals and Cartesians, in that order; McCollectPrms and AddIsotopologueLinks
// both walk this table.
constexpr FamilyPass FamilyPasses[] = {
    {PrmBond, &MolZmatrix::bond, &MolZmatrix::nBond, "Min> Groups conflict: Mol %s, Ra %lu (Ptype=%d)\n"},
    {PrmAngle, &MolZmatrix::angle, &MolZmatrix::nAngle, "Min> Groups conflict: Mol %s, Ang %lu (Ptype=%d)\n"},
    {PrmDihedral, &MolZmatrix::dihedral, &MolZmatrix::nDihedral, "Min> Groups conflict: Mol %s, F %lu (Ptype=%d)\n"},
    {PrmCart, &MolZmatrix::cart, &MolZmatrix::nCart, "Min> Groups conflict: Mol %s, Crt %lu (Ptype=%d)\n"},
};

// The Monte-Carlo numbers of the parameters of a family that the z-matrix defines.
std::int64_t FamilySize(const MolZmatrix& zm, const FamilyPass& fp)
{
    // The smaller of the count and the mcFlags length, so indexing mcFlags with any j below the
    // result stays in range even when the two disagree.
    const auto n = static_cast<std::int64_t>((zm.*fp.family).mcFlags.size());
    const std::int64_t c = zm.*fp.count;
    return c < n ? c : n;
}

// The parameters of an isotopologue that carry a geometric group's number follow it.
void AddIsotopologueLinks(MinPrm& p, Molecule& iso)
{
    // The group's value in its own molecule, from which each link's Delta is measured; e.g. a
    // group bond of 1.40 and an isotopologue bond of 1.41 give Delta 0.01.
    const double base = MolQueryPrm(p.Mp, p.type, static_cast<std::uint64_t>(p.Pn));
    for (const FamilyPass& fp : FamilyPasses) {
        // Only the families of the group's kind are searched.
        if (!GroupSameKind(fp.type, p.type)) continue;
        const ZmFamily& fam = iso.zm.*fp.family;
        const std::int64_t n = FamilySize(iso.zm, fp);
        for (std::int64_t j = 0; j < n; j++) {
            // Only parameters carrying this group's number join; Mn of -1 marks the member as an
            // isotopologue, reached through Mp.
            if (fam.mcFlags[static_cast<std::size_t>(j)] != p.group) continue;
            MinPrmLink l;
            l.Mn = -1;
            l.Mp = &iso;
            l.Pn = j;
            l.typ = fp.type;
            l.Delta = MolQueryPrm(&iso, fp.type, static_cast<std::uint64_t>(j)) - base;
            FatalOnAllocFail([&] { p.links.push_back(l); });
        }
    }
}

// True when any of the three experimental rotational constants is nonzero; it picks the
// isotopologues whose parameters are linked below.
bool HasRotConst(const Molecule& m)
{
    return m.rot.rotA.expValue != 0.0 || m.rot.rotB.expValue != 0.0 || m.rot.rotC.expValue != 0.0;
}
} // namespace

int McCollectPrms(LsqState* st, const InpLine* command)
{
    // A null state builds nothing and reports 1, like a conflict.
    if (!st) return 1;
    Collector c{*st};
    // The groups are rebuilt from scratch on each call.
    st->mcGroups.clear();

    // The weights of the functionals.
    if ((st->funcs & FuncRotConst) && Cfg.RotAlphaMCgroup != 0)
        c.Append(PrmRotAlpha, 0, nullptr, 0, Cfg.RotAlphaMCgroup, Cfg.RotConstAlpha);
    // RegAlpha may come second, so its number is checked against the RotAlpha group and a clash
    // ends collection with 1; RotAlpha, first in an empty list, needs no check.
    if ((st->funcs & FuncRegPrm) && Cfg.RegAlphaMCgroup != 0) {
        if (const MinPrm* p = c.Find(Cfg.RegAlphaMCgroup)) {
            LogMsg("Min> Groups conflict: RegAlpha (Ptype=%d)\n", static_cast<int>(p->type));
            return 1;
        }
        c.Append(PrmRegAlpha, 0, nullptr, 0, Cfg.RegAlphaMCgroup, Cfg.RegAlpha);
    }

    // Scale, wavelength and background Q of the curves named on the command, each
    // quantity a group of its own.
    if ((st->funcs & FuncGedSms) && command) {
        // The three loops append Scale, wavelength and background-Q groups in that order, Mn
        // holding the category and Pn the curve; a named curve that CurveFind cannot find, or
        // whose number is 0, is skipped.
        for (const CurveRef& r : command->ranges)
            if (const GedCurve* k = CurveFind(r.cat, r.curve); k && k->scaleMcGroup != 0)
                c.Append(PrmScale, r.cat, nullptr, r.curve, k->scaleMcGroup, k->Scale);
        for (const CurveRef& r : command->ranges)
            if (const GedCurve* k = CurveFind(r.cat, r.curve); k && k->MCLam != 0)
                c.Append(PrmLambda, r.cat, nullptr, r.curve, k->MCLam, k->Lam);
        for (const CurveRef& r : command->ranges)
            if (const GedCurve* k = CurveFind(r.cat, r.curve); k && k->MCBglQG != 0)
                c.Append(PrmBglQ, r.cat, nullptr, r.curve, k->MCBglQG, k->bglQ);
    }

    // Mole fractions, only in a mixture.
    if (MolList.size() > 1)
        for (std::size_t mi = 0; mi < MolList.size(); mi++) {
            Molecule& m = MolList[mi];
            if (m.MCvarx != 0) c.Append(PrmMolx, static_cast<std::int64_t>(mi), &m, 0, m.MCvarx, m.molx);
        }

    // The z-matrix families, one pass over all molecules per family.
    for (const FamilyPass& fp : FamilyPasses)
        for (std::size_t mi = 0; mi < MolList.size(); mi++) {
            // Each molecule's z-matrix is read from MolFirstStaticOrFirst; a molecule without one,
            // or whose z-matrix lacks the ZmMade flag, adds nothing.
            Molecule* f = MolFirstStaticOrFirst(&MolList[mi]);
            if (!f || !(f->zm.zmFlags & ZmMade)) continue;
            const ZmFamily& fam = f->zm.*fp.family;
            const std::int64_t n = FamilySize(f->zm, fp);
            for (std::int64_t j = 0; j < n; j++) {
                const std::int64_t g = fam.mcFlags[static_cast<std::size_t>(j)];
                // Group number 0 means not sampled; a conflict ends the whole collection with 1,
                // leaving the groups gathered so far in mcGroups.
                if (g != 0 && !c.Take(fp.type, mi, j, g, fp.conflict)) return 1;
            }
        }

    // r_a, amplitudes and corrections of the GED terms.
    const std::int32_t amplType = Cfg.GedVarAmplScale != 0 ? PrmAmplScale : PrmAmpl;
    // The amplitude pass uses the scaled-amplitude type when GedVarAmplScale is set, so only one
    // of the two amplitude kinds is collected in a run.
    const struct {
        std::int32_t type;
        const char* conflict;
    } termPasses[] = {
        {PrmRa, "Min> Groups conflict: Mol %s, Term r_a %lu (Ptype=%d)\n"},
        {amplType, "Min> Groups conflict: Mol %s, U %lu (Ptype=%d)\n"},
        {PrmCorr, "Min> Groups conflict: Mol %s, Cor %lu (Ptype=%d)\n"},
    };
    for (const auto& tp : termPasses)
        for (std::size_t mi = 0; mi < MolList.size(); mi++) {
            Molecule* f = MolFirstStaticOrFirst(&MolList[mi]);
            if (!f) continue;
            for (std::size_t i = 0; i < f->terms.terms.size(); i++) {
                // The term's number for this pass's type under the Monte-Carlo numbering; 0 skips
                // the term.
                const std::int64_t g = GroupTermNumber(f->terms.terms[i], tp.type, GroupNumbers::MonteCarlo);
                if (g != 0 && !c.Take(tp.type, mi, static_cast<std::int64_t>(i), g, tp.conflict)) return 1;
            }
        }

    // Potential coefficients of the dynamic molecules; one whose number is held by
    // another coefficient follows it as a link.
    for (std::size_t mi = 0; mi < MolList.size(); mi++) {
        Molecule& m = MolList[mi];
        // Only dynamic molecules contribute potential coefficients; k is the coefficient's place
        // in potCoefs.
        if (m.kind != MolKindDynamic) continue;
        for (std::size_t k = 0; k < m.pot.potCoefs.size(); k++) {
            const std::int64_t g = m.pot.potCoefs[k].mcGroup;
            if (g != 0 && !c.Take(PrmPotCoef, mi, static_cast<std::int64_t>(k), g,
                                  "Min> Groups conflict: Mol %s, Ptl %lu (Ptype=%d)\n"))
                return 1;
        }
    }

    // The further members of the groups of the families, the terms and the
    // potentials.
    for (MinPrm& p : st->mcGroups) {
        // The types whose members GroupAddLinks gathers under the Monte-Carlo numbering; weights,
        // mole fractions and curve quantities get no links.
        switch (p.type) {
        case PrmBond: case PrmAngle: case PrmDihedral: case PrmCart:
        case PrmAmpl: case PrmAmplScale: case PrmRa: case PrmCorr:
        case PrmPotCoef: GroupAddLinks(p, GroupNumbers::MonteCarlo); break;
        default: break;
        }
    }
    // With rotational constants refined, every geometric group also takes the matching parameters
    // of each isotopologue that has experimental constants.
    if (st->funcs & FuncRotConst)
        for (Molecule& m : MolList)
            for (MinPrm& p : st->mcGroups) {
                if (p.type != PrmBond && p.type != PrmAngle && p.type != PrmDihedral && p.type != PrmCart) continue;
                for (Molecule& iso : m.isotopologueArray)
                    if (HasRotConst(iso)) AddIsotopologueLinks(p, iso);
            }
    // Each link's Delta at the end of collection is saved as startDelta, the distance a group's
    // members have before any sampling.
    for (MinPrm& p : st->mcGroups)
        for (MinPrmLink& l : p.links) l.startDelta = l.Delta;

    // An empty list is only a warning; the return is still 0.
    if (st->mcGroups.empty()) LogPrint("Warning! No variables for Monte-Carlo simulation have been found.\n");
    return 0;
}

void McRefreshLinks(LsqState* st)
{
    if (!st) return;
    // It walks the refined groups (groups), not mcGroups.
    for (MinPrm& p : st->groups) {
        // Groups without links are passed over, which also skips querying their own value.
        if (p.links.empty()) continue;
        // Delta is member value minus group value; e.g. a group at 109.5 and a member at 110.0
        // give 0.5.
        const double base = MolQueryPrm(p.Mp, p.type, static_cast<std::uint64_t>(p.Pn));
        for (MinPrmLink& l : p.links) l.Delta = MolQueryPrm(l.Mp, l.typ, static_cast<std::uint64_t>(l.Pn)) - base;
    }
}
