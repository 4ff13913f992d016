// Vectors of group values and the model.
#include "refine/prmvec.h"

#include <cmath>
#include <limits>

#include "core/fatal.h"
#include "core/log.h"
#include "core/settings.h"
#include "intensity/curves.h"
#include "molecule/molecule.h"
#include "molecule/molprm.h"
#include "refine/lsqstate.h"

namespace {
// Mn and Pn name the data set, 0-based; the message shows them 1-based. Every group that touches a
// curve goes through here, so a missing curve ends the run.
GedCurve& ScaleCurve(const MinPrm& p)
{
    GedCurve* c = CurveFind(static_cast<int>(p.Mn), static_cast<int>(p.Pn));
    if (!c) Fatal(Msg("Min> Data set %d-%d does not exist.", static_cast<int>(p.Mn) + 1, static_cast<int>(p.Pn) + 1));
    return *c;
}
} // namespace

// v is 1-based: group i (from 0) takes v[i + 1]. A scale group sets only its curve's Scale and
// none of its links. For other groups, a member with Delta 0.1 under x = 1.5 gets 1.6.
void MinSetPrms(const RealVec& v, LsqState* st)
{
    if (!st) return;
    for (std::size_t i = 0; i < st->groups.size(); i++) {
        const MinPrm& p = st->groups[i];
        const double x = v[static_cast<long>(i) + 1];
        if (p.type == PrmScale) {
            ScaleCurve(p).Scale = x;
            continue;
        }
        MolSetPrm(p.Mp, p.type, static_cast<std::uint64_t>(p.Pn), x);
        for (const MinPrmLink& l : p.links) MolSetPrm(l.Mp, l.typ, static_cast<std::uint64_t>(l.Pn), x + l.Delta);
    }
}

// Stops at the shorter of mcGroups and v, so a short vector leaves the remaining groups unchanged.
void McSetPrms(const std::vector<double>& v, LsqState* st)
{
    if (!st) return;
    for (std::size_t i = 0; i < st->mcGroups.size() && i < v.size(); i++) {
        const MinPrm& p = st->mcGroups[i];
        const double x = v[i];
        switch (p.type) {
        case PrmScale: ScaleCurve(p).Scale = x; break;
        case PrmLambda: {
            GedCurve& c = ScaleCurve(p);
            // The grid is rescaled by the ratio of the wavelengths: a wavelength that
            // is not positive has no grid.
            if (!(x > 0.0) || (x < 1.0 && std::fabs(c.Lam) > x * std::numeric_limits<double>::max()))
                Fatal(Msg("McSetPrms> %d-%d: Invalid wavelength (%f)", static_cast<int>(p.Mn) + 1,
                          static_cast<int>(p.Pn) + 1, x));
            // Lam is read before it is overwritten: Lam 0.05 set to 0.04 gives a ratio of 1.25, so
            // s = 10 becomes 12.5.
            const double ratio = c.Lam / x;
            c.Lam = x;
            for (double& s : c.s) s *= ratio;
            break;
        }
        // These two types set run-wide weights in Cfg, not a molecule or a curve.
        case PrmRegAlpha: Cfg.RegAlpha = x; break;
        case PrmRotAlpha: Cfg.RotConstAlpha = x; break;
        case PrmBglQ: ScaleCurve(p).bglQ = x; break;
        default:
            MolSetPrm(p.Mp, p.type, static_cast<std::uint64_t>(p.Pn), x);
            for (const MinPrmLink& l : p.links)
                MolSetPrm(l.Mp, l.typ, static_cast<std::uint64_t>(l.Pn), x + l.Delta);
        }
    }
}

// Members receive the same step as their group, so each member's offset (its Delta) is kept.
// Entries of exactly 0 are skipped, leaving their quantities untouched.
void MinAddPrms(const RealVec& dv, LsqState* st)
{
    if (!st) return;
    for (std::size_t i = 0; i < st->groups.size(); i++) {
        const MinPrm& p = st->groups[i];
        const double x = dv[static_cast<long>(i) + 1];
        if (x == 0.0) continue;
        if (p.type == PrmScale) {
            ScaleCurve(p).Scale += x;
            continue;
        }
        MolAddPrm(p.Mp, p.type, static_cast<std::uint64_t>(p.Pn), x);
        for (const MinPrmLink& l : p.links) MolAddPrm(l.Mp, l.typ, static_cast<std::uint64_t>(l.Pn), x);
    }
}

void MinApplyPrms(const RealVec& v, int add, LsqState* st)
{
    if (add)
        MinAddPrms(v, st);
    else
        MinSetPrms(v, st);
}

// Relies on the order of the type numbers: types from PrmMolx to PrmRa, and PrmCart, are read from
// the molecule. Every other type except scale gives 0.
double MinPrmValue(const MinPrm& p)
{
    if (p.type == PrmScale) return ScaleCurve(p).Scale;
    if ((p.type >= PrmMolx && p.type <= PrmRa) || p.type == PrmCart)
        return MolQueryPrm(p.Mp, p.type, static_cast<std::uint64_t>(p.Pn));
    return 0.0;
}

double MinQueryPrm(const LsqState* st, std::int64_t index)
{
    // index is checked against groupCount, so an index out of range gives 0 rather than an element
    // access.
    if (!st || index < 0 || index >= st->groupCount()) return 0.0;
    return MinPrmValue(st->groups[static_cast<std::size_t>(index)]);
}

// Scale groups have no molecule quantity and are skipped. Each linked member gets the group's own
// ESD.
void MinStorePrmSigmas(LsqState* st)
{
    if (!st) return;
    for (const MinPrm& p : st->groups) {
        if (p.type == PrmScale) continue;
        MolSetSigma(p.Mp, p.type, static_cast<std::uint64_t>(p.Pn), p.esd);
        for (const MinPrmLink& l : p.links) MolSetSigma(l.Mp, l.typ, static_cast<std::uint64_t>(l.Pn), p.esd);
    }
}

const char* MinPrmTypeLabel(int type)
{
    switch (type) {
    case PrmScale: return "Scale";
    case PrmMolx: return "Xmol";
    case PrmBond: return "R";
    case PrmAngle: return "Ang";
    case PrmDihedral: return "F";
    case PrmAmpl: return "l";
    case PrmAmplScale: return "sl";
    case PrmCorr: return "Corr";
    case PrmPotCoef: return "PotCoeff";
    case PrmRa: return "R_a";
    case PrmCart: return "Cart";
    case PrmLambda: return "Lambda";
    case PrmRegAlpha: return "RegAlpha";
    case PrmRotAlpha: return "RotAlpha";
    case PrmBglQ: return "BglQ";
    default: return nullptr;
    }
}

void MinPrintPrms(const MinPrm* groups, int count)
{
    LogPrint("--------------------------------------\n");
    LogPrint("   N      Definition          Group   \n");
    LogPrint("--------------------------------------\n");
    for (int k = 0; k < count; k++) {
        const MinPrm& p = groups[k];
        const char* label = MinPrmTypeLabel(p.type);
        char text[32];
        // A "+" after the label marks a group with linked members; the 32-byte buffer cuts longer
        // text.
        std::snprintf(text, sizeof text, "%s%s", label ? label : "Unknown", p.links.empty() ? " " : "+");
        LogMsg(" %4d    %9s            %4ld\n", k + 1, text, static_cast<long>(p.group));
        if (Cfg.debug != 0)
            for (std::size_t j = 0; j < p.links.size(); j++) {
                const MinPrmLink& l = p.links[j];
                LogMsg("  %3d  typ=%d  Mn=%ld Pn=%ld Mp=%p Delta=% e \n", static_cast<int>(j), l.typ,
                       static_cast<long>(l.Mn), static_cast<long>(l.Pn), static_cast<void*>(l.Mp), l.Delta);
            }
    }
    LogPrint("--------------------------------------\n");
    LogPrint("\n");
}

// The state keeps addresses into mol->rot, so mol must outlive every use of them. The five vectors
// grow together, one entry per registered axis at the same index.
void MinAddRotConsts(Molecule* mol, LsqState* st)
{
    if (!mol || !st) return;
    for (RotConstAxis* ax : {&mol->rot.rotA, &mol->rot.rotB, &mol->rot.rotC}) {
        if (ax->expValue == 0.0) continue;
        FatalOnAllocFail([&] {
            st->rotExp.push_back(&ax->expValue);
            st->rotSigma.push_back(&ax->expStdev);
            st->rotModel.push_back(&ax->model);
            st->rotPdfType.push_back(ax->pdfType);
            st->rotPdfPrm.push_back(&ax->pdfP1);
        });
    }
}

int MinRegGroup(const LsqState* st, std::int64_t group)
{
    if (!st) return -1;
    for (int k = 0; k < st->groupCount(); k++)
        if (st->groups[static_cast<std::size_t>(k)].group == group) return k;
    return -1;
}

// Stops at the first r_a group that shares its molecule with a bond, angle or dihedral group, so
// only one conflict is reported.
int MinCheckRaConsistency(const LsqState* st)
{
    if (!st) return 0;
    for (const MinPrm& ra : st->groups) {
        if (ra.type != PrmRa) continue;
        for (const MinPrm& zm : st->groups) {
            if (zm.type != PrmBond && zm.type != PrmAngle && zm.type != PrmDihedral) continue;
            if (zm.Mp != ra.Mp) continue;
            LogMsg("Warning! Molecule (%s) has inconsistent parameters: \n", ra.Mp ? ra.Mp->name.c_str() : "");
            LogMsg("         r_a (group=%ld) and z-matrix parameter (group=%ld)\n", static_cast<long>(ra.group),
                   static_cast<long>(zm.group));
            return 1;
        }
    }
    return 0;
}

const char* PrmTypeLabel(unsigned type)
{
    // Types are numbered from 1 while PrmTypeNames starts at 0, hence type - 1.
    if (type < 1 || type > 15) return nullptr;
    return PrmTypeNames[type - 1];
}
