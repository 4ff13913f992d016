// Collection of the refined groups of a structure refinement.
#include "refine/mingroups.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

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
    LsqState& s;
    int mode;
    const InpLine* command;

    // Mode 1 takes a number only when a command is given and the number is among its integers.
    // Mode 2 takes every number when there is no command, else every number the command allows.
    // Any other mode takes every number.
    bool Selected(std::int64_t g) const
    {
        if (mode == 1) return command && InpLineHasInt(static_cast<long>(g), *command) != 0;
        if (mode == 2) return !command || InpLineAllowsInt(static_cast<long>(g), *command) != 0;
        return true;
    }

    // Linear search that returns the first collected group with this number. It is how a number
    // met again joins its first holder instead of opening a second group.
    MinPrm* Find(std::int64_t g)
    {
        for (MinPrm& p : s.groups)
            if (p.group == g) return &p;
        return nullptr;
    }

    void Append(std::int32_t type, std::int64_t Mn, Molecule* Mp, std::int64_t Pn, std::int64_t g,
                double start)
    {
        s.groups.push_back(GroupNew(type, Mn, Mp, Pn, g, start));
    }

    // The second line of a conflict: the group that already holds the number.
    static void InUse(const MinPrm& p)
    {
        // A type outside 1..16 prints an empty label instead of indexing past the name table. A
        // group with no molecule, such as a curve scale, is named "data".
        const char* label = p.type >= 1 && p.type <= 16 ? PrmTypeNames[p.type - 1] : nullptr;
        LogMsg("     This group is already in use: '%s', type '%s', #%ld.\n",
               p.Mp ? p.Mp->name.c_str() : "data", label ? label : "", static_cast<long>(p.Pn));
    }
};

// The member pointer picks which z-matrix family of the molecule a pass reads, so one loop body
// serves all four families.
struct FamilyPass {
    std::int32_t type;
    ZmFamily MolZmatrix::*family;
    const char* label;  // the word of the conflict message
};

// The order of the passes is the order the groups are collected: bonds, then angles, dihedrals and
// Cartesians. The first family that meets a number fixes that group's type.
constexpr FamilyPass FamilyPasses[] = {
    {PrmBond, &MolZmatrix::bond, "R"},
    {PrmAngle, &MolZmatrix::angle, "Angle"},
    {PrmDihedral, &MolZmatrix::dihedral, "Torsion"},
    {PrmCart, &MolZmatrix::cart, "Cartesian"},
};

} // namespace

int MinCollectPrms(LsqState* state, int mode, const InpLine* command)
{
    // A null state fails with 1 and nothing is logged.
    if (!state) return 1;
    Collector c{*state, mode, command};
    state->groups.clear();

    // Scale factors of the curves named on the command.
    if ((state->funcs & FuncGedSms) && command)
        for (const CurveRef& r : command->ranges) {
            const GedCurve* curve = CurveFind(r.cat, r.curve);
            // A curve that is not found, has no scale group or is not selected is skipped. These
            // groups are appended without a search by number.
            if (!curve || curve->VarSc == 0 || !c.Selected(curve->VarSc)) continue;
            c.Append(PrmScale, r.cat, nullptr, r.curve, curve->VarSc, curve->Scale);
        }

    // Mole fractions, only in a mixture.
    if (MolList.size() > 1)
        for (std::size_t mi = 0; mi < MolList.size(); mi++) {
            Molecule& m = MolList[mi];
            if (m.varx != 0 && c.Selected(m.varx))
                c.Append(PrmMolx, static_cast<std::int64_t>(mi), &m, 0, m.varx, m.molx);
        }

    // The z-matrix families, one pass over all molecules per family.
    for (const FamilyPass& fp : FamilyPasses)
        for (std::size_t mi = 0; mi < MolList.size(); mi++) {
            Molecule& m = MolList[mi];
            Molecule* f = MolFirstStaticOrFirst(&m);
            // The z-matrix read is that of the molecule's first static member, or of the molecule
            // itself. A molecule whose z-matrix is not made is skipped.
            if (!f || !(f->zm.zmFlags & ZmMade)) continue;
            const ZmFamily& fam = f->zm.*fp.family;
            for (std::size_t j = 0; j < fam.groups.size(); j++) {
                const std::int64_t g = fam.groups[j];
                // Zero and negative numbers are never collected from the z-matrix. The term loop
                // below skips only zero.
                if (g <= 0 || !c.Selected(g)) continue;
                const MinPrm* p = c.Find(g);
                if (!p) {
                    c.Append(fp.type, static_cast<std::int64_t>(mi), &m,
                             static_cast<std::int64_t>(j), g, fam.values[j]);
                    continue;
                }
                // A repeat of a compatible kind joins the existing group; its members are added
                // through the links at the end. A clash returns 1 and leaves the groups collected
                // so far in the state.
                if (GroupSameKind(p->type, fp.type)) continue;
                LogMsg("Min> Groups conflict: '%s', %s %lu '%s' (Group=%ld).\n", f->name.c_str(),
                       fp.label, static_cast<unsigned long>(j + 1), fam.names[j].c_str(),
                       static_cast<long>(g));
                Collector::InUse(*p);
                return 1;
            }
        }

    // r_a and amplitudes of the GED terms.
    const bool amplScale = Cfg.GedVarAmplScale != 0;
    // Pass 0 collects the r_a groups of every molecule before pass 1 collects any amplitude. So
    // where a number holds both, the r_a defines the group. The amplitude type depends on
    // GedVarAmplScale.
    for (int pass = 0; pass < 2; pass++)
        for (std::size_t mi = 0; mi < MolList.size(); mi++) {
            Molecule& m = MolList[mi];
            Molecule* f = MolFirstStaticOrFirst(&m);
            if (!f) continue;
            for (std::size_t i = 0; i < f->terms.terms.size(); i++) {
                const GedTerm& t = f->terms.terms[i];
                const std::int64_t g = pass == 0 ? t.raGroup : t.amplGroup;
                if (g == 0 || !c.Selected(g)) continue;
                const std::int32_t type =
                    pass == 0 ? PrmRa : (amplScale ? PrmAmplScale : PrmAmpl);
                const MinPrm* p = c.Find(g);
                if (!p) {
                    c.Append(type, static_cast<std::int64_t>(mi), &m, static_cast<std::int64_t>(i),
                             g, GroupTermValue(t, type));
                    continue;
                }
                if (GroupSameKind(p->type, type)) continue;
                LogMsg(pass == 0 ? "Min> Groups conflict: '%s', r_a %lu (Group=%ld)\n"
                                 : "Min> Groups conflict: '%s', (s)l %lu (Group=%ld)\n",
                       f->name.c_str(), static_cast<unsigned long>(i + 1), static_cast<long>(g));
                Collector::InUse(*p);
                return 1;
            }
        }

    // Potential coefficients of the dynamic molecules.
    for (std::size_t mi = 0; mi < MolList.size(); mi++) {
        Molecule& m = MolList[mi];
        if (m.kind != MolKindDynamic) continue;
        for (std::size_t k = 0; k < m.pot.potCoefs.size(); k++) {
            const std::int64_t g = m.pot.potCoefs[k].group;
            if (g == 0 || !c.Selected(g)) continue;
            const MinPrm* p = c.Find(g);
            if (!p) {
                c.Append(PrmPotCoef, static_cast<std::int64_t>(mi), &m, static_cast<std::int64_t>(k),
                         g, m.pot.potCoefs[k].value);
                continue;
            }
            // Potential coefficients join only exact PrmPotCoef groups, not merely ones of the
            // same kind.
            if (p->type == PrmPotCoef) continue;
            LogMsg("Min> Groups conflict: '%s', Pot Coef %lu (Group=%ld)\n", m.name.c_str(),
                   static_cast<unsigned long>(k), static_cast<long>(g));
            Collector::InUse(*p);
            return 1;
        }
    }

    // The further members of the groups of the families, the terms and the
    // potentials.
    for (MinPrm& p : state->groups) {
        // Scale and mole-fraction groups get no links. Each other group gathers its further
        // members with the same number. Each link's offset is kept as startDelta, so a later
        // absolute setting lays the members out again.
        if (p.type == PrmScale || p.type == PrmMolx) continue;
        GroupAddLinks(p, GroupNumbers::Refinement);
        for (MinPrmLink& l : p.links) l.startDelta = l.Delta;
    }
    // No groups is only a warning; the collection still returns 0.
    if (state->groups.empty()) LogPrint("Warning! No variables have been found.\n");
    return 0;
}

void MinWarnUncarriedGroups(const LsqState& s, const InpLine& command)
{
    std::vector<long> named;
    for (long g : command.ints) {
        // Excluded numbers are skipped, and a repeated number is warned about once. Example:
        // integers 4, 4, 7 with only group 4 collected give one warning, for 7.
        if (!InpLineAllowsInt(g, command) || std::find(named.begin(), named.end(), g) != named.end()) continue;
        named.push_back(g);
        const bool carried = std::any_of(s.groups.begin(), s.groups.end(),
                                         [g](const MinPrm& p) { return p.group == g; });
        if (!carried) LogAndStdout(Msg("Warning! Group %ld is carried by no parameter: it is not refined.\n", g));
    }
}
