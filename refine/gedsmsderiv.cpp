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
#include <cstdint>
#include <cstdio>
#include <vector>

#include "core/fpenv.h"
#include "core/settings.h"
#include "intensity/curves.h"
#include "intensity/sgrid.h"
#include "molecule/gedterms.h"
#include "molecule/molecule.h"
#include "molecule/molprm.h"
#include "refine/gedkernel.h"
#include "refine/grouplinks.h"
#include "refine/lsqengine.h"
#include "refine/lsqstate.h"
#include "vibration/dynweights.h"

namespace {
// Codes of ImolAnhTermModel.
constexpr int AnhAsym = 1;
constexpr int AnhMorse = 2;
// Codes of DynImolModel.
constexpr int DynModelSum = 1;
constexpr int DynModelInteg = 2;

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

// A fault found while planning a molecule, reported by a worker that reaches it.
void PlanFault(GedMolPlan& mp, int code, const char* msg)
{
    mp.fault = code;
    std::snprintf(mp.faultMsg, sizeof mp.faultMsg, "%s", msg);
}

// The plan of one static molecule: what each term adds to which group.
void PlanStatic(Molecule& mol, const LsqState& st, std::int64_t molIndex, GedMolPlan& mp)
{
    mp.mol = &mol;
    mp.W = (mol.role == MolRoleBasicPsc || mol.role == MolRoleAddedPsc) ? 1.0 : mol.molx;
    const std::vector<GedTerm>& terms = mol.terms.terms;
    if (terms.empty()) return;
    const int anh = Cfg.ImolAnhTermModel;
    if (anh != AnhAsym && anh != AnhMorse) return PlanFault(mp, GedFaultAnhModel, "Unknown SMSModel.");
    mp.morse = anh == AnhMorse;
    const MolScattering& sc = mol.scat;
    const std::int64_t na = sc.ngfiAtoms;
    const std::vector<MinPrm>& groups = st.groups;
    const std::vector<DerivEntry>& entries = mol.refine.entries;
    const std::int64_t lastMol = static_cast<std::int64_t>(MolList.size()) - 1;
    mp.terms.resize(terms.size());
    // Where each g-function that a term reads went in mp.gfuncs.
    std::vector<std::size_t> slot(sc.gfFuncs.size(), SIZE_MAX);
    for (std::size_t ti = 0; ti < terms.size(); ti++) {
        const GedTerm& t = terms[ti];
        GedTermPlan& tp = mp.terms[ti];
        const std::int64_t hi = std::max(t.atomI, t.atomJ), lo = std::min(t.atomI, t.atomJ);
        const std::size_t r = Ix(sc.Ngfi[Ix(t.atomI * na + t.atomJ)]);
        if (slot[r] == SIZE_MAX) {
            slot[r] = mp.gfuncs.size();
            mp.gfuncs.push_back(sc.gfFuncs[r].f.data());
        }
        tp.gi = slot[r];
        tp.m = static_cast<double>(t.termWord0);
        tp.l = t.ampl;
        tp.f = t.amplFactor;
        tp.r = t.ra;
        tp.a = t.asym;
        const double L = tp.l * tp.f;
        tp.first = mp.adds.size();
        auto add = [&](std::size_t k, int kind, double factor) { mp.adds.push_back({k, kind, factor}); };
        for (std::size_t k = 1; k <= groups.size(); k++) {
            const MinPrm& gr = groups[k - 1];
            const bool pairs = k <= entries.size() && !entries[k - 1].pairDeriv.empty();
            switch (gr.type) {
            case PrmMolx:
                if (gr.Mn == molIndex)
                    add(k, GedAddE0S1, 1.0);
                else if (molIndex == lastMol)
                    add(k, GedAddE0S1, -1.0);
                break;
            case PrmBond:
                if (!pairs) break;
                if (t.zmBondGroup < 0)
                    add(k, GedAddED, entries[k - 1].pairDeriv[Ix(hi)][Ix(lo)]);
                else if (t.zmBondGroup == gr.group)
                    add(k, GedAddED, 1.0);
                break;
            case PrmAngle:
            case PrmDihedral:
                if (!pairs) break;
                if (t.zmBondGroup == gr.group) {
                    // The first term evaluated meets it, after the groups before.
                    if (!mp.fault) PlanFault(mp, GedFaultConflict, "Groups conflict!");
                    break;
                }
                if (t.zmBondGroup < 0) add(k, GedAddED, entries[k - 1].pairDeriv[Ix(hi)][Ix(lo)]);
                break;
            case PrmCart:
                if (!pairs) break;
                if (const double dr = entries[k - 1].pairDeriv[Ix(hi)][Ix(lo)]; dr != 0.0) add(k, GedAddED, dr);
                break;
            case PrmRa:
                if (t.raGroup == gr.group) add(k, GedAddED, 1.0);
                break;
            case PrmAmpl:
            case PrmAmplScale: {
                // L = l f: dL/dl = f, dL/df = l. The damping gives -E S1 L s^2 dL, the
                // Morse phase shift a L^4 s^2 / 6 -E cos(phi) 2 a s^3 L^3 dL / (3 r).
                if (t.amplGroup != gr.group) break;
                const double dL = gr.type == PrmAmpl ? tp.f : tp.l;
                add(k, GedAddDamp, -L * dL);
                if (mp.morse) add(k, GedAddMorse, -2.0 * t.asym * L * L * L * dL / (3.0 * tp.r));
                break;
            }
            case PrmPotCoef:
                if (GroupHasMemberIn(gr, molIndex)) add(k, GedAddE0S1, 1.0);
                break;
            default: break;
            }
        }
        tp.last = mp.adds.size();
    }
}

// The plan of a dynamic molecule of mole fraction X: its model is X sum_i c_i C_i over
// the pseudoconformers' models C_i, with c_i = w_i (sum) or the trapezoid share
// t_i w_i / Z over the coordinate x, t_i = (x_{i+1} - x_{i-1}) / 2 (one of the two
// differences at the ends), Z = sum_i t_i w_i (integral; Z = 0 leaves the sum
// undivided, as the model curves do). A group of the pseudoconformers moves C_i:
// each is planned as a static molecule of weight X c_i, a mole fraction without X.
// A potential coefficient k moves the weights: its addition, E0 S1 of every term,
// takes X dc_i/dk, with dc_i/dk = w'_i (sum) or t_i (w'_i - c_i dZ/dk) / Z,
// dZ/dk = sum_i t_i w'_i (integral; w'_i from the weight-derivative step).
void PlanDynamic(Molecule& mol, const LsqState& st, std::int64_t molIndex, GedMolPlan& mp)
{
    mp.mol = &mol;
    const int model = mol.pot.DynImolModel;
    const std::size_t n = mol.children.size(), ng = st.groups.size();
    if (model != DynModelSum && model != DynModelInteg) return;
    if (model == DynModelInteg && n < 2) return;
    // Pseudoconformers are static; a dynamic one has no weight derivatives here.
    for (const Molecule& c : mol.children)
        if (c.kind != MolKindStatic) {
            char msg[ThrFaultMax];
            std::snprintf(msg, sizeof msg,
                          "GintMolInt> The model of the dynamic molecule '%s' is not supported by this build.",
                          c.name.c_str());
            return PlanFault(mp, GedFaultModel, msg);
        }
    const double X = mol.molx;
    const auto wd = [&](std::size_t i, std::size_t k) {
        const std::vector<DerivEntry>& e = mol.children[i].refine.entries;
        return k <= e.size() ? e[k - 1].weightDeriv : 0.0;
    };
    const auto potOf = [&](std::size_t k) {
        const MinPrm& gr = st.groups[k - 1];
        return gr.type == PrmPotCoef && GroupHasMemberIn(gr, molIndex);
    };
    // c[i], and e[i][k] = dc_i/dk for the potential coefficients k.
    std::vector<double> c(n, 0.0);
    std::vector<std::vector<double>> e(n, std::vector<double>(ng + 1, 0.0));
    bool finite = true;
    {
        // Coordinates that go back and forth can leave Z near 0: the shares are
        // checked below instead of each product and quotient.
        FpTrapsHeld held;
        if (model == DynModelSum) {
            for (std::size_t i = 0; i < n; i++) {
                c[i] = mol.children[i].molx;
                for (std::size_t k = 1; k <= ng; k++)
                    if (potOf(k)) e[i][k] = wd(i, k);
            }
        } else {
            std::vector<double> t(n, 0.0);
            for (std::size_t i = 1; i < n; i++) {
                const double h = (DynCoordGet(&mol.children[i]) - DynCoordGet(&mol.children[i - 1])) / 2.0;
                t[i - 1] += h;
                t[i] += h;
            }
            double Z = 0.0;
            for (std::size_t i = 0; i < n; i++) Z += t[i] * mol.children[i].molx;
            const double D = Z != 0.0 ? Z : 1.0;
            for (std::size_t i = 0; i < n; i++) c[i] = t[i] * mol.children[i].molx / D;
            for (std::size_t k = 1; k <= ng; k++) {
                if (!potOf(k)) continue;
                double dZ = 0.0;
                for (std::size_t i = 0; i < n; i++) dZ += t[i] * wd(i, k);
                for (std::size_t i = 0; i < n; i++)
                    e[i][k] = Z != 0.0 ? t[i] * wd(i, k) / Z - c[i] * (dZ / Z) : t[i] * wd(i, k);
            }
        }
        for (std::size_t i = 0; i < n; i++) {
            finite = finite && std::isfinite(X * c[i]);
            for (std::size_t k = 1; k <= ng; k++) finite = finite && std::isfinite(X * e[i][k]);
        }
    }
    if (!finite) {
        char msg[ThrFaultMax];
        std::snprintf(msg, sizeof msg, "GintMolInt> Invalid sum of pseudoconformer weights of '%s'.",
                      mol.name.c_str());
        return PlanFault(mp, GedFaultModel, msg);
    }
    mp.pscs.assign(n, GedMolPlan{});
    for (std::size_t i = 0; i < n; i++) {
        GedMolPlan& pp = mp.pscs[i];
        PlanStatic(mol.children[i], st, molIndex, pp);
        if (pp.fault) {
            if (!mp.fault) PlanFault(mp, pp.fault, pp.faultMsg);
            return;
        }
        pp.W = X * c[i];
        for (GedAdd& ad : pp.adds) {
            if (ad.kind != GedAddE0S1) continue;
            const int type = st.groups[ad.k - 1].type;
            if (type == PrmMolx)
                ad.factor *= c[i];
            else if (type == PrmPotCoef)
                ad.factor = X * e[i][ad.k];
        }
    }
}
} // namespace

void GedSmsDerivPlan(const LsqState& st, GedDerivPlan& plan)
{
    plan.molx.clear();
    for (std::size_t k = 1; k <= st.groups.size(); k++)
        if (st.groups[k - 1].type == PrmMolx) plan.molx.push_back(k);
    plan.mols.assign(MolList.size(), GedMolPlan{});
    for (std::size_t m = 0; m < MolList.size(); m++) {
        Molecule& mol = MolList[m];
        GedMolPlan& mp = plan.mols[m];
        if (mol.kind == MolKindStatic)
            PlanStatic(mol, st, static_cast<std::int64_t>(m), mp);
        else if (mol.kind == MolKindDynamic)
            PlanDynamic(mol, st, static_cast<std::int64_t>(m), mp);
    }
    // A row that the additions of one term alone make (every term its own groups,
    // the usual case) holds their sum times Scale whether the kernel or the rows'
    // scaling multiplies it; the kernel does it at the term's last addition, while
    // the row is in its registers. Mole-fraction rows get more after the kernel.
    const std::size_t n = st.groups.size();
    std::vector<const GedTermPlan*> owner(n + 1, nullptr);
    std::vector<GedAdd*> lastAdd(n + 1, nullptr);
    std::vector<unsigned char> own(n + 1, 1);
    const auto eachTerm = [&](GedMolPlan& p) {
        for (const GedTermPlan& tp : p.terms)
            for (std::size_t a = tp.first; a < tp.last; a++) {
                const std::size_t k = p.adds[a].k;
                if (owner[k] != nullptr && owner[k] != &tp) own[k] = 0;
                owner[k] = &tp;
                lastAdd[k] = &p.adds[a];
            }
    };
    for (GedMolPlan& mp : plan.mols) {
        eachTerm(mp);
        for (GedMolPlan& p : mp.pscs) eachTerm(p);
    }
    for (std::size_t g : plan.molx) own[g] = 0;
    plan.passBy.assign(n + 1, 0);
    for (std::size_t g = 1; g <= n; g++) {
        const bool single = own[g] && lastAdd[g] != nullptr;
        plan.passBy[g] = st.groups[g - 1].type == PrmScale || single;
        if (single) lastAdd[g]->scaled = true;
    }
}

void GedSmsDerivScratch(const LsqState& st, const GedDerivPlan& plan, GedDerivScratch& w)
{
    std::size_t gfuncs = 0;
    for (const GedMolPlan& mp : plan.mols) {
        gfuncs = std::max(gfuncs, mp.gfuncs.size());
        for (const GedMolPlan& p : mp.pscs) gfuncs = std::max(gfuncs, p.gfuncs.size());
    }
    w.g.assign(gfuncs * GedBlockPoints, 0.0);
    w.term.assign(GedTermValues * GedBlockPoints, 0.0);
    w.v.assign((st.groups.size() + 1) * GedBlockPoints, 0.0);
    for (std::vector<double>* a : {&w.s, &w.s2, &w.iat, &w.riat, &w.sm, &w.scale}) a->assign(GedBlockPoints, 0.0);
    w.rows.assign(st.groups.size() + 1, nullptr);
    w.fresh.assign(st.groups.size() + 1, 0);
}

bool GedSmsDeriv(const GedDerivPlan& plan, std::size_t molIndex, std::size_t chunk, std::size_t first,
                 std::size_t nb, GedDerivScratch& w, ThrTask& task)
{
    const GedMolPlan& mp = plan.mols[molIndex];
    if (mp.fault) {
        ThrTaskFault(task, mp.fault, "%s", mp.faultMsg);
        return false;
    }
    const auto block = [&](const GedMolPlan& p) {
        if (!p.terms.empty()) GedKernelBlock(p, p.mol->refine.chunkMaps[chunk].gridIndex.data() + first, nb, w);
    };
    block(mp);
    for (const GedMolPlan& p : mp.pscs) block(p);
    return true;
}

void GedSmsDerivThread(ThrTask& task)
{
    LsqState* st = task.st;
    LsqChunk& ch = st->chunks[Ix(task.index)];
    const GedDerivPlan& plan = *task.gedPlan;
    GedDerivScratch& w = *task.gedWork;
    const std::size_t n = st->groups.size();
    const bool ortho = st->stepMode == 2 && !st->orthoMatrix.empty();
    const std::size_t nmol = MolList.size();
    const GedCurve* curves[GedBlockPoints];
    w.stream = !ortho;

    for (std::size_t p0 = 0; p0 < ch.count; p0 += GedBlockPoints) {
        const std::size_t nb = std::min<std::size_t>(GedBlockPoints, ch.count - p0);
        ch.current = p0;
        for (std::size_t j = 0; j < nb; j++) {
            const std::size_t p = p0 + j;
            curves[j] = CurveFind(static_cast<int>(ch.set[p]), static_cast<int>(ch.curve[p]));
            const double sv = curves[j]->s[ch.point[p]];
            w.s[j] = sv;
            w.s2[j] = sv * sv;
            w.iat[j] = sv != 0.0 ? curves[j]->iat[ch.point[p]] : 0.0;
            // The set-up refuses points at s = 0 and the model a zero Iat.
            w.riat[j] = w.iat[j] != 0.0 ? 1.0 / w.iat[j] : 0.0;
            w.sm[j] = 0.0;
            w.scale[j] = curves[j]->Scale;
        }
        // The rows of the block: the chunk's own columns, or the work rows when the
        // orthogonal transform still has to mix them.
        for (std::size_t g = 1; g <= n; g++) {
            w.rows[g] = ortho ? w.v.data() + g * GedBlockPoints : ch.deriv[g].data() + p0;
            w.fresh[g] = 1;
        }
        for (std::size_t m = 0; m < nmol; m++)
            if (!GedSmsDeriv(plan, m, Ix(task.index), p0, nb, w, task)) return;
        for (std::size_t g = 1; g <= n; g++)
            if (w.fresh[g]) std::fill_n(w.rows[g], nb, 0.0);
        // The Scale derivative is the unscaled model of the point's own curve.
        for (std::size_t g = 1; g <= n; g++) {
            const MinPrm& gr = st->groups[g - 1];
            if (gr.type != PrmScale) continue;
            for (std::size_t j = 0; j < nb; j++)
                w.rows[g][j] = gr.Mn == static_cast<std::int64_t>(ch.set[p0 + j]) &&
                                       gr.Pn == static_cast<std::int64_t>(ch.curve[p0 + j])
                                   ? w.sm[j]
                                   : 0.0;
        }
        for (std::size_t j = 0; j < nb; j++) {
            const double sv = w.s[j];
            for (std::size_t g : plan.molx) {
                const MinPrm& gr = st->groups[g - 1];
                double iatLast = 0.0, iatOwn = 0.0;
                if (!IatOf(&MolList.back(), sv, iatLast, task) || !IatOf(gr.Mp, sv, iatOwn, task)) return;
                w.rows[g][j] += (iatLast - iatOwn) * curves[j]->smsMod[ch.point[p0 + j]] / w.iat[j];
            }
        }
        // The Scale rows are the unscaled model; the kernel scaled the rows of one term.
        GedKernelScale(w.rows.data(), plan.passBy.data(), n, w.scale.data(), nb);
        if (ortho)
            // d = O^T d' point by point.
            for (std::size_t j = 0; j < nb; j++) {
                for (std::size_t i = 1; i <= n; i++) {
                    double sum = 0.0;
                    for (std::size_t jj = 1; jj <= n; jj++)
                        sum += st->orthoMatrix[static_cast<long>(jj)][static_cast<long>(i)] * w.rows[jj][j];
                    ch.deriv[i][p0 + j] = sum;
                }
            }
        for (std::size_t j = 0; j < nb; j++)
            ch.resid[p0 + j] = curves[j]->smsExp[ch.point[p0 + j]] - w.sm[j] * w.scale[j];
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
