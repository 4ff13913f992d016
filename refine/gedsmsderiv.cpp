// The model sM(s) of the refinement with its analytic derivatives.
//
// A term of atoms i, j with multiplicity m, distance r (r_a), amplitude L = l f and
// phase shift kappa contributes, for a molecule of weight W,
//     E S1 with E = W (m g(s) / Iat) exp(-L^2 s^2 / 2), S1 = sin(s (r - kappa)) / r,
// kappa = a s^2 (Asym) or a L^4 s^2 / 6 (Morse); this is the form that the model
// curves of the intensity code sum, so the derivatives below are those of exactly
// the model that is compared with the data.
#include "refine/gedsmsderiv.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/settings.h"
#include "intensity/curves.h"
#include "intensity/sgrid.h"
#include "molecule/gedterms.h"
#include "molecule/molecule.h"
#include "molecule/molprm.h"
#include "refine/lsqengine.h"
#include "refine/lsqstate.h"

namespace {
// Codes of ImolAnhTermModel.
constexpr int AnhAsym = 1;
constexpr int AnhMorse = 2;

std::size_t Ix(std::int64_t i)
{
    return static_cast<std::size_t>(i);
}

// Iat of molecule m at s for the mole-fraction derivative, or a fault.
bool IatOf(Molecule* m, double s, double& iat, ThrTask& task)
{
    double best = 0.0;
    if (MolIatAt(m, s, iat, best) == 0) return true;
    ThrTaskFault(task, GedFaultIat, "%s> Not found valid Iat for s=%.10e (best ds=%e)\n", m->name.c_str(), s,
                 best);
    return false;
}

// The derivatives of one static molecule's terms at one point.
void StaticDeriv(Molecule* mol, LsqState* st, double* smOut, double* d, std::int64_t cat,
                 std::int64_t curve, double sv, double iat, std::int64_t molIndex, std::int64_t chunk,
                 ThrTask& task)
{
    const double W = (mol->role == MolRoleBasicPsc || mol->role == MolRoleAddedPsc) ? 1.0 : mol->molx;
    const std::vector<GedTerm>& terms = mol->terms.terms;
    if (terms.empty()) return;
    const int anh = Cfg.ImolAnhTermModel;
    if (anh != AnhAsym && anh != AnhMorse) {
        ThrTaskFault(task, GedFaultAnhModel, "Unknown SMSModel.");
        return;
    }
    const MolScattering& sc = mol->scat;
    const std::int64_t na = sc.ngfiAtoms;
    const LsqChunk& ch = st->chunks[Ix(chunk)];
    const std::int64_t gi = mol->refine.chunkMaps[Ix(chunk)].gridIndex[Ix(static_cast<std::int64_t>(ch.current))];
    const std::vector<MinPrm>& groups = st->groups;
    const std::vector<DerivEntry>& entries = mol->refine.entries;
    const std::int64_t lastMol = static_cast<std::int64_t>(MolList.size()) - 1;
    const double s = sv, s2 = sv * sv;

    for (const GedTerm& t : terms) {
        const std::int64_t hi = std::max(t.atomI, t.atomJ), lo = std::min(t.atomI, t.atomJ);
        const double g = sc.gfFuncs[Ix(sc.Ngfi[Ix(t.atomI * na + t.atomJ)])].f[Ix(gi)];
        const double l = t.ampl, f = t.amplFactor, L = l * f, r = t.ra;
        const double E0 = static_cast<double>(t.termWord0) * g / iat * std::exp(-L * L * s2 / 2.0);
        const double E = W * E0;
        const double kappa = anh == AnhAsym ? t.asym * s2 : t.asym * L * L * L * L * s2 / 6.0;
        const double phi = s * (r - kappa);
        const double sinp = std::sin(phi), cosp = std::cos(phi);
        const double S1 = sinp / r;
        const double D = (s * cosp - S1) / r;
        *smOut += E * S1;

        for (std::size_t k = 1; k <= groups.size(); k++) {
            const MinPrm& gr = groups[k - 1];
            switch (gr.type) {
            case PrmScale:
                if (gr.Mn == cat && gr.Pn == curve) d[k] += E * S1;
                break;
            case PrmMolx:
                if (gr.Mn == molIndex)
                    d[k] += E0 * S1;
                else if (molIndex == lastMol)
                    d[k] -= E0 * S1;
                break;
            case PrmBond: {
                if (k > entries.size() || entries[k - 1].pairDeriv.empty()) break;
                double dr;
                if (t.zmBondGroup < 0)
                    dr = entries[k - 1].pairDeriv[Ix(hi)][Ix(lo)];
                else if (t.zmBondGroup == gr.group)
                    dr = 1.0;
                else
                    break;
                d[k] += E * D * dr;
                break;
            }
            case PrmAngle:
            case PrmDihedral:
                if (k > entries.size() || entries[k - 1].pairDeriv.empty()) break;
                if (t.zmBondGroup == gr.group) {
                    ThrTaskFault(task, GedFaultConflict, "Groups conflict!");
                    return;
                }
                if (t.zmBondGroup < 0) d[k] += E * D * entries[k - 1].pairDeriv[Ix(hi)][Ix(lo)];
                break;
            case PrmCart:
                if (k > entries.size() || entries[k - 1].pairDeriv.empty()) break;
                if (const double dr = entries[k - 1].pairDeriv[Ix(hi)][Ix(lo)]; dr != 0.0) d[k] += E * D * dr;
                break;
            case PrmRa:
                if (t.raGroup == gr.group) d[k] += E * D;
                break;
            case PrmAmpl:
            case PrmAmplScale: {
                // L = l f: dL/dl = f, dL/df = l. The damping gives -E S1 L s^2 dL, the
                // Morse phase shift a L^4 s^2 / 6 -E cos(phi) 2 a s^3 L^3 dL / (3 r).
                if (t.amplGroup != gr.group) break;
                const double dL = gr.type == PrmAmpl ? f : l;
                d[k] -= E * L * s2 * dL * S1;
                if (anh == AnhMorse) d[k] -= E * 2.0 * t.asym * s2 * s * L * L * L * dL * cosp / (3.0 * r);
                break;
            }
            case PrmPotCoef:
                if (gr.Mn == molIndex) d[k] += E0 * S1;
                break;
            default: break;
            }
        }
    }
}
} // namespace

void GedSmsDeriv(Molecule* mol, LsqState* st, double* smOut, double* d, std::int64_t cat,
                 std::int64_t curve, double sv, double iat, std::int64_t molIndex, std::int64_t chunk,
                 ThrTask& task)
{
    if (mol->kind == MolKindStatic) {
        StaticDeriv(mol, st, smOut, d, cat, curve, sv, iat, molIndex, chunk, task);
        return;
    }
    // The model of a dynamic molecule with its weight derivatives is not part of this
    // build; the model curves refuse it before any derivative is asked for.
    ThrTaskFault(task, GedFaultModel,
                 "GintMolInt> The model of the dynamic molecule '%s' is not supported by this build.",
                 mol->name.c_str());
}

void GedSmsDerivThread(ThrTask& task)
{
    LsqState* st = task.st;
    LsqChunk& ch = st->chunks[Ix(task.index)];
    const std::size_t n = st->groups.size();
    const bool ortho = st->stepMode == 2 && !st->orthoMatrix.empty();
    std::vector<double> d(n + 1), dp(ortho ? n + 1 : 0);
    std::vector<double>& v = ortho ? dp : d;
    const auto nmol = static_cast<std::int64_t>(MolList.size());

    for (std::size_t p = 0; p < ch.count; p++) {
        ch.current = p;
        const GedCurve* c = CurveFind(static_cast<int>(ch.set[p]), static_cast<int>(ch.curve[p]));
        const std::size_t k = ch.point[p];
        const double sv = c->s[k];
        const double iat = sv != 0.0 ? c->iat[k] : 0.0;
        const double M = c->smsMod[k];
        std::fill(v.begin(), v.end(), 0.0);
        double sm = 0.0;
        for (std::int64_t m = 0; m < nmol; m++)
            GedSmsDeriv(&MolList[Ix(m)], st, &sm, v.data(), ch.set[p], ch.curve[p], sv, iat, m, task.index, task);
        if (task.fault) return;
        for (std::size_t g = 1; g <= n; g++) {
            const MinPrm& gr = st->groups[g - 1];
            if (gr.type != PrmMolx) continue;
            double iatLast = 0.0, iatOwn = 0.0;
            if (!IatOf(&MolList.back(), sv, iatLast, task) || !IatOf(gr.Mp, sv, iatOwn, task)) return;
            v[g] += (iatLast - iatOwn) * M / iat;
        }
        for (std::size_t g = 1; g <= n; g++)
            if (st->groups[g - 1].type != PrmScale) v[g] *= c->Scale;
        sm *= c->Scale;
        if (ortho)
            for (std::size_t i = 1; i <= n; i++) {
                double sum = 0.0;
                for (std::size_t j = 1; j <= n; j++)
                    sum += st->orthoMatrix[static_cast<long>(j)][static_cast<long>(i)] * dp[j];
                d[i] = sum;
            }
        for (std::size_t g = 1; g <= n; g++) ch.deriv[g][p] = d[g];
        ch.resid[p] = c->smsExp[k] - sm;
    }
}

void MinAllocRijDeriv(Molecule* mol, const LsqState* st)
{
    if (!mol || !st) return;
    MolRefineStore& rs = mol->refine;
    rs.groupCount = st->groupCount();
    rs.entries.assign(st->groups.size(), DerivEntry{});
    const MolZmatrix& zm = mol->zm;
    const auto uses = [&](const ZmFamily& fam, std::int64_t count, std::int64_t g) {
        for (std::int64_t p = 0; p < count && p < static_cast<std::int64_t>(fam.groups.size()); p++)
            if (fam.groups[Ix(p)] == g) return true;
        return false;
    };
    const std::int64_t atoms = mol->atoms.atomCount;
    for (std::size_t i = 0; i < st->groups.size(); i++) {
        const MinPrm& gr = st->groups[i];
        switch (gr.type) {
        case PrmScale:
        case PrmMolx:
        case PrmAmpl:
        case PrmAmplScale:
        case PrmPotCoef:
        case PrmRa: continue;
        default: break;
        }
        if (!uses(zm.cart, zm.nCart, gr.group) && !uses(zm.bond, zm.nBond, gr.group) &&
            !uses(zm.angle, zm.nAngle, gr.group) && !uses(zm.dihedral, zm.nDihedral, gr.group))
            continue;
        std::vector<std::vector<double>>& pd = rs.entries[i].pairDeriv;
        pd.assign(Ix(std::max<std::int64_t>(atoms, 1)), {});
        for (std::int64_t k = 1; k < atoms; k++) pd[Ix(k)].assign(Ix(k), 0.0);
    }
}

void MinFreeDerivStore(Molecule* mol)
{
    if (!mol) return;
    MolRefineStore& rs = mol->refine;
    rs.entries.clear();
    rs.entries.shrink_to_fit();
    rs.chunkMaps.clear();
    rs.chunkMaps.shrink_to_fit();
    rs.restrDeriv.clear();
    rs.restrDeriv.shrink_to_fit();
    rs.restrGroups.clear();
    rs.restrGroups.shrink_to_fit();
    for (Molecule& c : mol->children) MinFreeDerivStore(&c);
}
