// Preparation of the molecules for a structure refinement.
#include "refine/mininit.h"

#include "core/fatal.h"
#include "core/log.h"
#include "core/parser.h"
#include "core/settings.h"
#include "molecule/gedterms.h"
#include "molecule/inertia.h"
#include "molecule/molecule.h"
#include "molecule/molprm.h"
#include "refine/gedsmsderiv.h"
#include "refine/lsqstate.h"
#include "refine/mcgroups.h"
#include "refine/mingroups.h"
#include "refine/prmvec.h"

namespace {
// Each static member of a molecule's pseudoconformer tree, depth first.
void AllocTree(Molecule& m, const LsqState* st)
{
    if (m.kind == MolKindStatic) {
        MinAllocRijDeriv(&m, st);
        return;
    }
    if (m.kind == MolKindDynamic)
        for (Molecule& c : m.children) AllocTree(c, st);
}

// The parameters of an isotopologue that carry a geometric group follow it.
void LinkIsotopologue(MinPrm& g, Molecule& iso)
{
    const double base = MolQueryPrm(g.Mp, g.type, static_cast<std::uint64_t>(g.Pn));
    const auto take = [&](const ZmFamily& fam, std::int64_t count, std::int32_t typ) {
        for (std::int64_t p = 0; p < count && p < static_cast<std::int64_t>(fam.groups.size()); p++) {
            if (fam.groups[static_cast<std::size_t>(p)] != g.group) continue;
            MinPrmLink l;
            l.Mn = -1;
            l.Mp = &iso;
            l.Pn = p;
            l.typ = typ;
            l.Delta = fam.values[static_cast<std::size_t>(p)] - base;
            g.links.push_back(l);
        }
    };
    const MolZmatrix& zm = iso.zm;
    switch (g.type) {
    case PrmCart: take(zm.cart, zm.nCart, PrmCart); break;
    case PrmBond: take(zm.bond, zm.nBond, PrmBond); break;
    case PrmAngle:
    case PrmDihedral:
        take(zm.angle, zm.nAngle, PrmAngle);
        take(zm.dihedral, zm.nDihedral, PrmDihedral);
        break;
    default: break;
    }
}

bool Geometric(int type)
{
    return type == PrmBond || type == PrmAngle || type == PrmDihedral || type == PrmCart;
}

// The groups that move each molecule's restraints: the geometric groups of the
// molecule itself or with a member in it.
void RestraintGroups(const LsqState& st)
{
    for (std::size_t i = 0; i < MolList.size(); i++) {
        Molecule& m = MolList[i];
        MolRefineStore& rs = m.refine;
        rs.restrGroups.clear();
        rs.restrDeriv.clear();
        const std::size_t count = m.lists.restrGeom.size();
        if (count == 0) continue;
        const auto idx = static_cast<std::int64_t>(i);
        for (int k = 0; k < st.groupCount(); k++) {
            const MinPrm& g = st.groups[static_cast<std::size_t>(k)];
            if (!Geometric(g.type)) continue;
            bool moves = g.Mn == idx;
            for (const MinPrmLink& l : g.links) moves = moves || l.Mn == idx;
            if (moves) rs.restrGroups.push_back(k);
        }
        if (!rs.restrGroups.empty())
            FatalOnAllocFail([&] { rs.restrDeriv.assign(count, std::vector<double>(rs.restrGroups.size(), 0.0)); });
    }
}

// The groups were collected before the set-up, which can move what they were taken
// from: the r_a of a molecule with coordinates become its distances. Start values
// and link offsets are taken again from the model as it now stands, so that the
// report's old values are where the refinement starts and every later absolute
// setting of the groups (a Monte-Carlo cycle's restore, a SEARCH point, OPTALPHA's
// return) lays the members out as this model does.
void StartFromModel(LsqState& st)
{
    McRefreshLinks(&st);
    for (MinPrm& p : st.groups) {
        p.startValue = MinPrmValue(p);
        for (MinPrmLink& l : p.links) l.startDelta = l.Delta;
    }
}
} // namespace

int MinInitModel(LsqState* st)
{
    const int n = st->groupCount();
    if (Cfg.MinOrthoParams != 0 && n > 0) st->orthoMatrix = dmatrix1(n, n);
    if ((st->funcs & FuncGedSms) && !MolList.empty()) {
        for (Molecule& m : MolList) MolUpdateTerms(&m);
        if (GedModelReady == 0 && GEDModRdy(nullptr, 1) == 0) {
            LogPrint("Min> GED model is not ready.\n");
            return 1;
        }
        for (Molecule& m : MolList) AllocTree(m, st);
    }
    if (st->funcs & FuncRotConst)
        for (Molecule& m : MolList) MolCalcRotConstAll(m, 0);
    for (Molecule& p : MolList) {
        if (p.isotopologueArray.empty()) continue;
        for (MinPrm& g : st->groups) {
            if (g.type != PrmBond && g.type != PrmAngle && g.type != PrmDihedral && g.type != PrmCart) continue;
            for (Molecule& iso : p.isotopologueArray) LinkIsotopologue(g, iso);
        }
    }
    if (st->funcs & FuncRestrGeom) RestraintGroups(*st);
    if (MinCheckRaConsistency(st) != 0) {
        LogPrint("Min> Parameter initialization failed.\n");
        return 1;
    }
    for (Molecule& m : MolList) MolTermZmGroups(&m, 1, -1);
    for (Molecule& m : MolList) MolTermZmGroups(&m, 0, 0);
    StartFromModel(*st);
    return 0;
}

int MinInitModelSearch(LsqState* st, const InpLine* command)
{
    const int mode = command && command->nint() > 0 ? 1 : command && command->nexcl() > 0 ? 2 : 0;
    const int r = MinCollectPrms(st, mode, command);
    if (r != 0) return r;
    return MinInitModel(st);
}
