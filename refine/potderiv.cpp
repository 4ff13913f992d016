// Weight derivatives of pseudoconformers by potential coefficients.
//
// w_i = g_i e_i / Z with e_i = exp(-V(x_i)/RT) and Z = sum g_i e_i, so with
// B_i = dV/dc(x_i) and S = sum g_i e_i B_i:
//     d w_i / d c = g_i e_i (S - Z B_i) / (RT Z^2) = (g_i e_i / Z) (S/Z - B_i) / RT,
// the second form never squaring Z.
#include "refine/potderiv.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/fatal.h"
#include "core/fpenv.h"
#include "core/log.h"
#include "core/settings.h"
#include "molecule/molecule.h"
#include "molecule/molprm.h"
#include "refine/lsqstate.h"
#include "vibration/dynweights.h"
#include "vibration/potential.h"

namespace {
constexpr double KJPerJ = 0.001;

// Each static pseudoconformer of a molecule's tree, depth first.
void StaticMembers(Molecule& m, std::vector<Molecule*>& out)
{
    for (Molecule& c : m.children) {
        if (c.kind == MolKindStatic) out.push_back(&c);
        if (c.kind == MolKindDynamic) StaticMembers(c, out);
    }
}

double Coef(const Molecule* M, int i)
{
    const auto& c = M->pot.potCoefs;
    return i >= 0 && static_cast<std::size_t>(i) < c.size() ? c[static_cast<std::size_t>(i)].value : 0.0;
}
} // namespace

double PotBasis(const Molecule* M, int k, double x)
{
    if (!M || k < 0) return 0.0;
    double v = 0.0;
    {
        FpTrapsHeld held;
        switch (M->pot.PotType) {
        case PotCos1: v = k == 0 ? 1.0 : (1.0 - std::cos(k * x)) / 2.0; break;
        case PotCos2: v = k == 0 ? 1.0 : std::cos(k * x); break;
        case PotPolynom: v = k == 0 ? 1.0 : std::pow(x, k); break;
        case PotGauss: {
            const int t = k / 3;
            const double A = Coef(M, 3 * t), x0 = Coef(M, 3 * t + 1);
            double w = Coef(M, 3 * t + 2);
            if (w == 0.0) w = 1.0;  // as the potential itself reads a width of 0
            const double u = (x - x0) / w, g = std::exp(-u * u);
            v = k % 3 == 0 ? g : (k % 3 == 1 ? 2.0 * A * g * u / w : 2.0 * A * g * u * u / w);
            break;
        }
        default: v = 0.0; break;
        }
    }
    if (!std::isfinite(v))
        Fatal(Msg("Min> Basis function %d of the potential of '%s' at x=%e is out of range.", k, M->name.c_str(), x));
    return v;
}

namespace {
// d w_i / d g of the pseudoconformers of molecule M for a group g whose members in M
// are the coefficients idx: the basis of each pseudoconformer is the sum of the
// members' basis functions, as one addition moves them all. Returns S / Z.
double WeightDerivOf(Molecule* M, const std::vector<int>& idx, std::size_t k)
{
    const double RT = GasConstant * Cfg.Temperature * KJPerJ;
    const double Z = M->pot.DynPartSum;
    std::vector<Molecule*> pscs;
    StaticMembers(*M, pscs);
    if (pscs.empty()) return 0.0;
    if (!(Z > 0.0) || !(RT > 0.0))
        Fatal(Msg("Min> The pseudoconformers of '%s' have no weights (partition sum %e at T=%g K).",
                  M->name.c_str(), Z, Cfg.Temperature));
    std::vector<double> share(pscs.size()), basis(pscs.size(), 0.0);
    double sz = 0.0;
    for (std::size_t i = 0; i < pscs.size(); i++) {
        const double x = DynCoordGet(pscs[i]);
        double f;
        {
            FpTrapsHeld held;
            f = static_cast<double>(pscs[i]->sing) * std::exp(-PotValue(M, x) / RT) / Z;
        }
        if (!std::isfinite(f))
            Fatal(Msg("Min> The Boltzmann factor of '%s' (x=%e) is out of range.", pscs[i]->name.c_str(), x));
        share[i] = f;
        {
            // Each basis value is finite; their sum and its share are checked whole.
            FpTrapsHeld held;
            for (int c : idx) basis[i] += PotBasis(M, c, x);
            sz += f * basis[i];  // S / Z
        }
        if (!std::isfinite(sz))
            Fatal(Msg("Min> The basis functions of the potential of '%s' at x=%e add up beyond range.",
                      M->name.c_str(), x));
    }
    for (std::size_t i = 0; i < pscs.size(); i++) {
        std::vector<DerivEntry>& e = pscs[i]->refine.entries;
        if (k < e.size()) e[k].weightDeriv = share[i] * (sz - basis[i]) / RT;
    }
    return sz;
}
} // namespace

void MinWeightDeriv(LsqState* st, int k)
{
    if (!st || k < 0 || k >= st->groupCount()) return;
    MinPrm& gr = st->groups[static_cast<std::size_t>(k)];
    if (gr.type != PrmPotCoef || !gr.Mp) return;
    // The molecules the group's members lie in, the group's own first, each with
    // the indices of its members.
    std::vector<Molecule*> mols{gr.Mp};
    std::vector<std::vector<int>> idx{{static_cast<int>(gr.Pn)}};
    for (const MinPrmLink& l : gr.links) {
        if (l.typ != PrmPotCoef || !l.Mp) continue;
        std::size_t j = 0;
        while (j < mols.size() && mols[j] != l.Mp) j++;
        if (j == mols.size()) {
            mols.push_back(l.Mp);
            idx.emplace_back();
        }
        idx[j].push_back(static_cast<int>(l.Pn));
    }
    for (std::size_t j = 0; j < mols.size(); j++) {
        const double sz = WeightDerivOf(mols[j], idx[j], static_cast<std::size_t>(k));
        if (j == 0) gr.work = sz;
    }
}
