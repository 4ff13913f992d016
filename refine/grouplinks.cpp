// Links of the refined and Monte-Carlo groups to the quantities that follow them.
#include "refine/grouplinks.h"

#include "core/fatal.h"
#include "core/log.h"
#include "molecule/molecule.h"
#include "molecule/molprm.h"
#include "molecule/zmatrix.h"
#include "numerics/angles.h"
#include "refine/lsqstate.h"

namespace {
struct FamilyPass {
    // Member pointers let one loop walk the bond, angle, dihedral and Cartesian families of any
    // z-matrix.
    std::int32_t type;
    ZmFamily MolZmatrix::*family;
    std::int64_t MolZmatrix::*count;
};

constexpr FamilyPass FamilyPasses[] = {
    {PrmBond, &MolZmatrix::bond, &MolZmatrix::nBond},
    {PrmAngle, &MolZmatrix::angle, &MolZmatrix::nAngle},
    {PrmDihedral, &MolZmatrix::dihedral, &MolZmatrix::nDihedral},
    {PrmCart, &MolZmatrix::cart, &MolZmatrix::nCart},
};

// The refinement numbers cover the whole family; the Monte-Carlo flags only the
// parameters the z-matrix defines.
std::int64_t FamilySize(const MolZmatrix& zm, const FamilyPass& fp, GroupNumbers numbers)
{
    const ZmFamily& fam = zm.*fp.family;
    // For refinement, the length of the groups array; for Monte Carlo, the smaller of the z-matrix
    // count and the flags array length.
    if (numbers == GroupNumbers::Refinement) return static_cast<std::int64_t>(fam.groups.size());
    const auto n = static_cast<std::int64_t>(fam.mcFlags.size());
    const std::int64_t c = zm.*fp.count;
    return c < n ? c : n;
}

std::int64_t FamilyNumber(const ZmFamily& fam, std::size_t j, GroupNumbers numbers)
{
    // j must be below FamilySize for the same numbers, or the array read goes out of range.
    return numbers == GroupNumbers::Refinement ? fam.groups[j] : fam.mcFlags[j];
}

} // namespace

std::int64_t GroupTermNumber(const GedTerm& t, std::int32_t type, GroupNumbers numbers)
{
    // In refinement, r_a uses raGroup and every other type, PrmCorr included, uses amplGroup.
    if (numbers == GroupNumbers::Refinement) return type == PrmRa ? t.raGroup : t.amplGroup;
    switch (type) {
    case PrmRa: return t.raMcFlag;
    case PrmCorr: return t.corrMcFlag;
    default: return t.amplMcFlag;
    }
}

bool GroupHasMemberIn(const MinPrm& p, std::int64_t molIndex)
{
    if (p.Mn == molIndex) return true;
    for (const MinPrmLink& l : p.links)
        if (l.Mn == molIndex) return true;
    return false;
}

bool GroupSameKind(std::int32_t a, std::int32_t b)
{
    const auto angular = [](std::int32_t t) { return t == PrmAngle || t == PrmDihedral; };
    const auto amplitude = [](std::int32_t t) { return t == PrmAmpl || t == PrmAmplScale; };
    // For example, PrmAngle with PrmDihedral matches, PrmAmpl with PrmAmplScale matches, and
    // PrmBond with PrmAngle does not.
    return a == b || (angular(a) && angular(b)) || (amplitude(a) && amplitude(b));
}

double GroupTermValue(const GedTerm& t, std::int32_t type)
{
    switch (type) {
    case PrmAmpl: return t.ampl;
    case PrmAmplScale: return t.amplFactor;
    case PrmCorr: return t.corr;
    default: return t.ra;
    }
}

void GroupAddLinks(MinPrm& p, GroupNumbers numbers)
{
    // Each link records its distance from this first-member value as Delta.
    const double base = MolQueryPrm(p.Mp, p.type, static_cast<std::uint64_t>(p.Pn));
    for (std::size_t mi = 0; mi < MolList.size(); mi++) {
        Molecule& m = MolList[mi];
        auto add = [&](std::int64_t index, std::int32_t typ, double value) {
            // The group's own member: the molecule it was taken from holds the
            // group at p.Mn, so the index and the address name the same one.
            if (static_cast<std::int64_t>(mi) == p.Mn && index == p.Pn && typ == p.type) return;
            MinPrmLink l;
            l.Mn = static_cast<std::int64_t>(mi);
            l.Mp = &m;
            l.Pn = index;
            l.typ = typ;
            l.Delta = value - base;
            // The append goes through FatalOnAllocFail, so a failed allocation ends the run
            // instead of leaving a partial link list.
            FatalOnAllocFail([&] { p.links.push_back(l); });
        };
        if (p.type == PrmPotCoef) {
            // The coefficients of the list molecule's own potential.
            if (m.kind != MolKindDynamic) continue;
            for (std::size_t k = 0; k < m.pot.potCoefs.size(); k++) {
                const PotCoef& c = m.pot.potCoefs[k];
                if ((numbers == GroupNumbers::Refinement ? c.group : c.mcGroup) == p.group)
                    add(static_cast<std::int64_t>(k), PrmPotCoef, c.value);
            }
            continue;
        }
        // Parameters and terms are read from the molecule MolFirstStaticOrFirst gives, and a null
        // result skips the list entry.
        const Molecule* f = MolFirstStaticOrFirst(&m);
        if (!f) continue;
        if (p.type == PrmBond || p.type == PrmAngle || p.type == PrmDihedral || p.type == PrmCart) {
            // A molecule whose z-matrix lacks the ZmMade flag has no family values to link.
            if (!(f->zm.zmFlags & ZmMade)) continue;
            for (const FamilyPass& fp : FamilyPasses) {
                // An angle or dihedral group scans both angular families, so links may change code
                // from the group's own.
                if (!GroupSameKind(fp.type, p.type)) continue;
                const ZmFamily& fam = f->zm.*fp.family;
                const std::int64_t n = FamilySize(f->zm, fp, numbers);
                for (std::int64_t j = 0; j < n; j++) {
                    const auto k = static_cast<std::size_t>(j);
                    if (FamilyNumber(fam, k, numbers) == p.group) add(j, fp.type, fam.values[k]);
                }
            }
            continue;
        }
        // The remaining codes are GED term quantities, indexed by the term's position in the list.
        for (std::size_t i = 0; i < f->terms.terms.size(); i++) {
            const GedTerm& t = f->terms.terms[i];
            if (GroupTermNumber(t, p.type, numbers) == p.group)
                add(static_cast<std::int64_t>(i), p.type, GroupTermValue(t, p.type));
        }
    }
}

MinPrm GroupNew(std::int32_t type, std::int64_t Mn, Molecule* Mp, std::int64_t Pn, std::int64_t g, double start)
{
    MinPrm p;
    p.type = type;
    p.Mn = Mn;
    p.Mp = Mp;
    p.Pn = Pn;
    p.group = g;
    p.startValue = start;
    // Angles and dihedrals get RadPerDeg as their unit factor; every other code gets 1.
    p.unitFactor = (type == PrmAngle || type == PrmDihedral) ? RadPerDeg : 1.0;
    return p;
}
