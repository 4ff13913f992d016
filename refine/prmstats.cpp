// Running ranges of refined quantities and the GED term statistics.
#include "refine/prmstats.h"

#include <cmath>

#include "core/fatal.h"
#include "core/log.h"
#include "core/settings.h"
#include "molecule/molecule.h"
#include "molecule/molprm.h"
#include "molecule/zmatrix.h"
#include "numerics/machar.h"
#include "refine/lsqstate.h"
#include "refine/mingroups.h"

// Filled only by UpdPrmStats, with one entry per collected group in the order of state.groups.
// PrmStatGroupBase holds that group's reference value at the same index, so the two vectors are
// always changed together.
std::vector<std::int64_t> PrmStatGroups;
std::vector<double> PrmStatGroupBase;

int PrmStatGroupNum()
{
    return static_cast<int>(PrmStatGroups.size());
}

// Scans in table order and takes the first entry equal to g. On false, base is left as the caller
// passed it.
bool PrmStatGroupFind(std::int64_t g, double& base)
{
    for (std::size_t k = 0; k < PrmStatGroups.size(); k++)
        if (PrmStatGroups[k] == g) {
            base = PrmStatGroupBase[k];
            return true;
        }
    return false;
}

// Both vectors are emptied together, which keeps their indices parallel for the next fill.
void PrmStatsFree()
{
    PrmStatGroups = {};
    PrmStatGroupBase = {};
}

namespace {
// Quiet comparisons: a value that is not a number never widens a range and never
// raises the invalid trap.
void Widen(double v, double& lo, double& hi)
{
    // With the empty range that ResTermStats sets (lo at the largest double, hi at its negative),
    // the first value replaces both ends: lo = xmax, hi = -xmax and v = 2 give lo = hi = 2.
    if (std::isless(v, lo)) lo = v;
    if (std::isgreater(v, hi)) hi = v;
}

// An ungrouped quantity (g <= 0) widens its range by its own value. A grouped one is looked up
// among the refined groups and skipped when its group is not refined. The group's own quantity has
// its range set to first rather than widened. A linked member widens by its Delta from the group,
// and any other member is left as it is.
void Update(const Molecule* molecule, const LsqState& state, std::int32_t type, std::size_t n,
            const std::int64_t* groups, const double* values, double* minimum, double* maximum,
            double first)
{
    for (std::size_t k = 0; k < n; k++) {
        const std::int64_t g = groups[k];
        if (g <= 0) {
            Widen(values[k], minimum[k], maximum[k]);
            continue;
        }
        const MinPrm* p = nullptr;
        for (const MinPrm& q : state.groups)
            if (q.group == g) {
                p = &q;
                break;
            }
        if (!p) continue;
        const auto index = static_cast<std::int64_t>(k);
        if (p->Mp == molecule && p->Pn == index && p->type == type) {
            minimum[k] = maximum[k] = first;
            continue;
        }
        for (const MinPrmLink& l : p->links)
            if (l.Mp == molecule && l.Pn == index && l.typ == type) {
                // For amplitude-scale groups, AmplitudeRatios has already replaced Delta by the
                // member's ratio to the group's first amplitude.
                Widen(l.Delta, minimum[k], maximum[k]);
                break;
            }
    }
}

// l times the amplitude factor of a term; a product beyond the double range ends the run.
double AmplOf(const GedTerm& t, const Molecule& m, std::size_t k)
{
    const double a = std::fabs(t.ampl), f = std::fabs(t.amplFactor);
    // The product can leave the double range only when both magnitudes exceed 1. In that case a >
    // xmax / f detects it without forming the product: a = f = 1e200 ends the run.
    if (a > 1.0 && f > 1.0 && a > MathInfo.xmax / f)
        Fatal(Msg("UpdPrmStats> Amplitude of term %lu of '%s' is out of range (%e x %e).",
                  static_cast<unsigned long>(k + 1), m.name.c_str(), t.ampl, t.amplFactor));
    return t.ampl * t.amplFactor;
}

// The amplitude of term Pn of a group member's molecule (its first static member).
double MemberAmpl(Molecule* mol, std::int64_t Pn)
{
    // Pn is 0-based; no molecule, or a negative or past-the-end index, ends the run.
    Molecule* f = MolFirstStaticOrFirst(mol);
    if (!f || Pn < 0 || static_cast<std::size_t>(Pn) >= f->terms.terms.size())
        Fatal(Msg("UpdPrmStats> Term %ld of a group member does not exist.", static_cast<long>(Pn + 1)));
    return AmplOf(f->terms.terms[static_cast<std::size_t>(Pn)], *f, static_cast<std::size_t>(Pn));
}

// Under GedVarAmplScale an amplitude group acts as a scale: its members are recorded
// as ratios to its first member's amplitude.
void AmplitudeRatios(LsqState& state)
{
    // Only the local state is rewritten. Each amplitude-scale group's startValue becomes its first
    // member's amplitude, and each link's Delta becomes a / base: base 2 and a 3 give 1.5. These
    // ratios replace the offsets that Update would otherwise record.
    for (MinPrm& p : state.groups) {
        if (p.type != PrmAmplScale) continue;
        const double base = MemberAmpl(p.Mp, p.Pn);
        p.startValue = base;
        for (MinPrmLink& l : p.links) {
            const double a = MemberAmpl(l.Mp, l.Pn);
            // The quotient must be a number: no zero divisor, no overflow.
            if (base == 0.0 ||
                (std::fabs(base) < 1.0 && std::fabs(a) > std::fabs(base) * MathInfo.xmax))
                Fatal(Msg("UpdPrmStats> Amplitude %e of group %ld cannot scale %e.", base,
                          static_cast<long>(p.group), a));
            l.Delta = a / base;
        }
    }
}

void UpdateFamily(const Molecule& list, const LsqState& state, std::int32_t type, ZmFamily& f)
{
    // f.groups, f.runMin and f.runMax are read with the length of f.values, so all four must have
    // that length.
    UpdPrmStatsMinMax(&list, state, type, f.values.size(), f.groups.data(), f.values.data(),
                      f.runMin.data(), f.runMax.data());
}

// The amplitudes (ampl times amplFactor) and their stored ranges are copied into temporary arrays,
// passed through UpdPrmStatsSet and written back. The corrections then take the same path with
// every group zeroed, so each correction widens by its own value.
void UpdateTerms(const Molecule& list, const LsqState& state, Molecule& s)
{
    std::vector<GedTerm>& terms = s.terms.terms;
    const std::size_t n = terms.size();
    std::vector<std::int64_t> groups(n, 0);
    std::vector<double> values(n), lo(n), hi(n);
    for (std::size_t k = 0; k < n; k++) {
        groups[k] = terms[k].amplGroup;
        values[k] = AmplOf(terms[k], s, k);
        lo[k] = terms[k].amplStatMin;
        hi[k] = terms[k].amplStatMax;
    }
    const int scale = Cfg.GedVarAmplScale != 0;
    // With scale set, a group's first amplitude records 1.0, its ratio to itself; otherwise it
    // records 0.0, its offset from itself.
    UpdPrmStatsSet(&list, state, scale ? PrmAmplScale : PrmAmpl, n, groups.data(), values.data(),
                   lo.data(), hi.data(), scale);
    for (std::size_t k = 0; k < n; k++) {
        terms[k].amplStatMin = lo[k];
        terms[k].amplStatMax = hi[k];
        groups[k] = 0;  // corrections are never grouped here
        values[k] = terms[k].corr;
        lo[k] = terms[k].corrStatMin;
        hi[k] = terms[k].corrStatMax;
    }
    UpdPrmStatsMinMax(&list, state, PrmCorr, n, groups.data(), values.data(), lo.data(), hi.data());
    for (std::size_t k = 0; k < n; k++) {
        terms[k].corrStatMin = lo[k];
        terms[k].corrStatMax = hi[k];
    }
}
} // namespace

void UpdPrmStatsMinMax(const Molecule* molecule, const LsqState& state, std::int32_t type,
                       std::size_t n, const std::int64_t* groups, const double* values,
                       double* minimum, double* maximum)
{
    Update(molecule, state, type, n, groups, values, minimum, maximum, 0.0);
}

void UpdPrmStatsSet(const Molecule* molecule, const LsqState& state, std::int32_t type,
                    std::size_t n, const std::int64_t* groups, const double* values,
                    double* minimum, double* maximum, int flag)
{
    Update(molecule, state, type, n, groups, values, minimum, maximum, flag ? 1.0 : 0.0);
}

// The groups are collected into a local state that is freed before returning, and the table is
// rebuilt from it. Then, for each molecule, the z-matrix families and GED terms are updated
// through its first static member, each only once it has been made.
int UpdPrmStats()
{
    LsqState state;
    state.kind = LsqStructure;
    if (MinCollectPrms(&state, 0, nullptr) != 0) {
        LogPrint("Cannot initialize parameter groups!\n");
        LsqFree(state);
        return 1;
    }
    // This must run before the table is filled, so that PrmStatGroupBase holds the amplitude bases
    // of the scale groups.
    if (Cfg.GedVarAmplScale != 0) AmplitudeRatios(state);

    PrmStatsFree();
    for (const MinPrm& p : state.groups) {
        PrmStatGroups.push_back(p.group);
        PrmStatGroupBase.push_back(p.startValue);
    }

    for (Molecule& m : MolList) {
        Molecule* s = MolFirstStaticOrFirst(&m);
        // A molecule with no such member is skipped without a log line.
        if (!s) continue;
        if (s->zm.zmFlags & ZmMade) {
            UpdateFamily(m, state, PrmCart, s->zm.cart);
            UpdateFamily(m, state, PrmBond, s->zm.bond);
            UpdateFamily(m, state, PrmAngle, s->zm.angle);
            UpdateFamily(m, state, PrmDihedral, s->zm.dihedral);
        }
        if (s->terms.termFlags & TermsMade) UpdateTerms(m, state, *s);
        LogMsg("Statistics for parameters of '%s' have been updated.\n", m.name.c_str());
    }
    LsqFree(state);
    return 0;
}

int ResTermStats()
{
    // A minimum at the largest double and a maximum at its negative form an empty range, which the
    // first later value fills as in Widen.
    const double big = MathInfo.xmax;
    for (Molecule& m : MolList) {
        Molecule* s = MolFirstStaticOrFirst(&m);
        if (!s || !(s->terms.termFlags & TermsMade) || s->terms.terms.empty()) continue;
        for (GedTerm& t : s->terms.terms) {
            t.amplStatMin = t.corrStatMin = big;
            t.amplStatMax = t.corrStatMax = -big;
        }
        LogMsg("Statistics for the GED terms of '%s' have been reset.\n", m.name.c_str());
    }
    return 0;
}

int UpdPrmStatsCommand(const InpLine&)
{
    return UpdPrmStats();
}

int ResTermStatsCommand(const InpLine&)
{
    return ResTermStats();
}
