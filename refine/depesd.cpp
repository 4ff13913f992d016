// Standard deviations of dependent geometric quantities.
#include "refine/depesd.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/settings.h"
#include "molecule/atoms.h"
#include "molecule/geomprm.h"
#include "molecule/molecule.h"
#include "molecule/zmatrix.h"
#include "molecule/molprm.h"
#include "molecule/zmxyz.h"
#include "numerics/deriv.h"
#include "refine/geomderiv.h"
#include "refine/lsqstate.h"

namespace {
// Error target and first step of the derivatives by a group.
constexpr double FallbackDerErr = 1e-6;
constexpr double CovarDerErr = 1e-5;
constexpr double DerFirstStep = 1e-4;

// Without a refinement, the groups of the molecule's own z-matrix parameters with
// the sigma of the first parameter of each group. Prepared and released around the
// values of one report.
struct FallbackGroup {
    std::int32_t group;
    double sigma;
    std::int32_t type;
};
std::vector<FallbackGroup> Fallback;

void CollectFamily(const ZmFamily& fam, std::int64_t count, std::int32_t type)
{
    for (std::int64_t p = 0; p < count && p < static_cast<std::int64_t>(fam.groups.size()); p++) {
        const std::int64_t g = fam.groups[static_cast<std::size_t>(p)];
        if (g <= 0) continue;
        bool seen = false;
        for (const FallbackGroup& e : Fallback) seen = seen || e.group == g;
        if (!seen)
            Fallback.push_back({static_cast<std::int32_t>(g), fam.sigma[static_cast<std::size_t>(p)], type});
    }
}

// The last refinement can give the deviations when it kept the covariance of its
// groups; a refinement without one (the optimisation of weights) leaves the
// molecule's own sigmas in charge.
bool CovarianceUsable()
{
    if (!LastLsq || LastLsq->groupCount() <= 0) return false;
    const RealMat& c = LastLsq->covar;
    const long n = LastLsq->groupCount();
    return !c.empty() && c.rlo() == 1 && c.rhi() >= n && c[1].hi() >= n;
}
} // namespace

double MinDepPrmEsdCovar(int type, Molecule* mol, int i, int j, int k, int l)
{
    if (!mol || !CovarianceUsable()) return 0.0;
    const LsqState& st = *LastLsq;
    const int n = st.groupCount();
    // Each derivative once: the group is moved and put back for every evaluation, so
    // asking twice could only add rounding.
    std::vector<double> d(static_cast<std::size_t>(n) + 1, 0.0);
    for (int g = 1; g <= n; g++) {
        const MinPrm& p = st.groups[static_cast<std::size_t>(g - 1)];
        double err = CovarDerErr;
        d[static_cast<std::size_t>(g)] = dfridr(MinGeomFunc, &err, p.type, static_cast<int>(p.group), type, i, 0.0,
                                                DerFirstStep, j, k, l, mol);
    }
    double sum = 0.0;
    for (int g = 1; g <= n; g++) {
        const double dg = d[static_cast<std::size_t>(g)];
        sum += dg * dg * st.covar[g][g];
        if (Cfg.DepSigmaCovar > 0)
            for (int h = g + 1; h <= n; h++) sum += 2.0 * dg * d[static_cast<std::size_t>(h)] * st.covar[g][h];
    }
    // A variance of -1e-18 is rounding, not a fault.
    return sum > 0.0 ? std::sqrt(sum) : 0.0;
}

double MinDepPrmEsd(int mode, int type, Molecule* mol, int i, int j, int k, int l)
{
    if (!mol) return 0.0;
    if (mol->kind == MolKindDynamic) mol = MolFirstStaticOrFirst(mol);
    if (!mol || mol->kind != MolKindStatic) return 0.0;
    if (mode > 0) {
        Fallback.clear();
        if (CovarianceUsable()) return 0.0;
        const MolZmatrix& zm = mol->zm;
        CollectFamily(zm.cart, zm.nCart, PrmCart);
        CollectFamily(zm.bond, zm.nBond, PrmBond);
        CollectFamily(zm.angle, zm.nAngle, PrmAngle);
        CollectFamily(zm.dihedral, zm.nDihedral, PrmDihedral);
        return 0.0;
    }
    if (mode < 0) {
        Fallback.clear();
        Fallback.shrink_to_fit();
        return 0.0;
    }
    if (CovarianceUsable()) return MinDepPrmEsdCovar(type, mol, i, j, k, l);
    double sum = 0.0;
    for (const FallbackGroup& e : Fallback) {
        double err = FallbackDerErr;
        const double d = dfridr(MinGeomFunc, &err, e.type, e.group, type, i, 0.0, DerFirstStep, j, k, l, mol);
        sum += d * e.sigma * d * e.sigma;
    }
    return std::sqrt(sum);
}

int GeomPrmEsd(Molecule* mol, long n, GeomPrm* list)
{
    if (!mol) return 1;
    if (mol->zm.zmFlags & ZmChanged)
        MolXyzRefresh(*mol);
    else if (!(mol->atoms.geomFlags & GeomXyzValid))
        return 1;
    MinDepPrmEsd(1, DepDistance, mol, -1, -1, -1, -1);
    for (long p = 0; p < n; p++) {
        const std::int32_t* a = list[p].atoms;
        list[p].esd = MinDepPrmEsd(0, list[p].type, mol, a[0], a[1], a[2], a[3]);
    }
    MinDepPrmEsd(-1, DepDistance, mol, -1, -1, -1, -1);
    return 0;
}
