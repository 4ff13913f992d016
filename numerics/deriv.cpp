// Numerical first derivatives by Ridders' extrapolation of central differences to
// zero step (Ridders, Adv. Eng. Software 4 (1982) 75; in the form of Press et al.,
// Numerical Recipes in C, 2nd ed., section 5.7).
#include "numerics/deriv.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/fatal.h"
#include "core/log.h"
#include "core/settings.h"
#include "numerics/machar.h"
#include "numerics/vector.h"

namespace {
// Size of the extrapolation table: at most this many step sizes.
constexpr int DfridrTab = 10;
// Step reduction from one column to the next.
constexpr double DfridrCon = 1.4;
// The search stops when the error grows by this factor over the best so far.
constexpr double DfridrSafe = 2.0;
// Codes of the quantities that are angles defined modulo 2 pi.
constexpr int QtypeTorsion = 3;
constexpr int QtypeOutOfPlane = 4;

// The central difference with step hh; an angle that jumps across +-pi is brought
// back to the short way round.
double CentralDiff(DfridrFn fn, int ptype, int group, int qtype, int i, int j, int k, int l,
                   Molecule* mol, double x, double hh)
{
    double d = fn(ptype, group, qtype, i, j, k, x + hh, l, mol) -
               fn(ptype, group, qtype, i, j, k, x - hh, l, mol);
    if (qtype == QtypeTorsion || qtype == QtypeOutOfPlane) {
        const double pi = std::numbers::pi;
        if (d < -pi)
            d += 2.0 * pi;
        else if (d > pi)
            d -= 2.0 * pi;
    }
    return d / (2.0 * hh);
}
} // namespace

double dfridr(DfridrFn fn, double* err, int ptype, int group, int qtype, int i, double x, double h,
              int j, int k, int l, Molecule* mol)
{
    if (h == 0.0) Fatal("h must be nonzero in dfridr.");
    RealMat a = dmatrix1(DfridrTab, DfridrTab);
    const double con2 = DfridrCon * DfridrCon;
    double target = *err;
    *err = MathInfo.xmax;
    double ans = 0.0;
    double hh = h;
    a[1][1] = CentralDiff(fn, ptype, group, qtype, i, j, k, l, mol, x, hh);
    for (int col = 2; col <= DfridrTab; col++) {
        hh /= DfridrCon;
        a[1][col] = CentralDiff(fn, ptype, group, qtype, i, j, k, l, mol, x, hh);
        double fac = con2;
        for (int row = 2; row <= col; row++) {
            a[row][col] = (a[row - 1][col] * fac - a[row - 1][col - 1]) / (fac - 1.0);
            fac = con2 * fac;
            double errt = std::max(std::fabs(a[row][col] - a[row - 1][col]),
                                   std::fabs(a[row][col] - a[row - 1][col - 1]));
            if (errt <= *err) {
                *err = errt;
                ans = a[row][col];
            }
        }
        if (target >= *err) break;
        if (std::fabs(a[col][col] - a[col - 1][col - 1]) >= DfridrSafe * (*err)) break;
    }
    if (*err > std::fabs(ans)) {
        if (Cfg.debug)
            LogPrint(Msg("Warning! dP%d(%d,%d,%d,%d)dg%d=%e err=%e\n", qtype, i + 1, j + 1, k + 1,
                         l + 1, group, ans, *err));
        ans = 0.0;
    }
    return ans;
}
