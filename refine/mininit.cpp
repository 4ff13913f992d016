// Preparation of the molecules for a structure refinement.
#include "refine/mininit.h"

#include "core/log.h"
#include "core/settings.h"
#include "molecule/gedterms.h"
#include "molecule/molecule.h"
#include "molecule/molprm.h"
#include "refine/gedsmsderiv.h"
#include "refine/lsqstate.h"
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
            l.startDelta = l.Delta;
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
    for (Molecule& p : MolList) {
        if (p.isotopologueArray.empty()) continue;
        for (MinPrm& g : st->groups) {
            if (g.type != PrmBond && g.type != PrmAngle && g.type != PrmDihedral && g.type != PrmCart) continue;
            for (Molecule& iso : p.isotopologueArray) LinkIsotopologue(g, iso);
        }
    }
    if (MinCheckRaConsistency(st) != 0) {
        LogPrint("Min> Parameter initialization failed.\n");
        return 1;
    }
    for (Molecule& m : MolList) MolTermZmGroups(&m, 1, -1);
    for (Molecule& m : MolList) MolTermZmGroups(&m, 0, 0);
    return 0;
}
