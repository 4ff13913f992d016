// The restraining geometrical parameters of a molecule and their agreement.
#include "report/restrgeom.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "core/settings.h"
#include "molecule/geomprm.h"
#include "molecule/molecule.h"
#include "molecule/zmatrix.h"
#include "numerics/angles.h"
#include "numerics/digest.h"
#include "report/reportfile.h"

namespace {
// Agreement of one kind of restraint: count, sums of d^2, u d^2 and u, the largest
// |d| and the number of the first restraint that reached it.
struct Agreement {
    int n = 0;
    double d2 = 0.0, ud2 = 0.0, u = 0.0;
    double maxD = 0.0;
    // imax is the 1-based restraint number k. Because the test is strict, ties keep the first
    // restraint. If every d is 0, maxD and imax stay 0.
    int imax = 0;

    // w is the weight 1/sigma^2 worked out by the caller. Example: d=0.01 with sigma=0.005 gives
    // w=40000, so ud2 grows by 4 and u grows by 40000.
    void Add(double d, double w, int k)
    {
        n++;
        d2 += d * d;
        ud2 += w * d * d;
        u += w;
        if (std::fabs(d) > maxD) {
            maxD = std::fabs(d);
            imax = k;
        }
    }
    // An empty category reports 0 rather than dividing by a zero count.
    double Rmsd() const { return n > 0 ? std::sqrt(d2 / n) : 0.0; }
    // The weighted RMSD is sqrt(sum w d^2 / sum w). Example: w=1, d=0.1 and w=4, d=0.05 give
    // ud2=0.02 and u=5, so the result is sqrt(0.004)=0.063.
    double Wrmsd() const { return u != 0.0 ? std::sqrt(ud2 / u) : 0.0; }
};
} // namespace

void PrintRestrGeom(Molecule* mol)
{
    if (!mol || mol->lists.restrGeom.empty()) return;
    std::vector<GeomPrm>& list = mol->lists.restrGeom;
    // GeomPrmCalc fills each entry's model value g.value from the molecule. If it returns nonzero,
    // nothing at all is written, not even the header.
    if (GeomPrmCalc(mol, static_cast<std::int64_t>(list.size()), list.data()) != 0) return;

    std::FILE* out = ReportFile();
    const std::string rule = " " + std::string(80, '-') + "\n";
    std::fprintf(out, " \n");
    std::fprintf(out, " %s> Restraining geometrical parameters.\n", mol->name.c_str());
    std::fputs(rule.c_str(), out);
    std::fputs("  No.  Type      i    j    k    l      Value      Stdev      Model        Delta  \n",
               out);
    std::fputs(rule.c_str(), out);

    // Categories: all, distances, angles, torsions, out-of-plane angles, all angular.
    Agreement cat[6];
    int k = 0;
    for (const GeomPrm& g : list) {
        k++;
        // The input's standard deviations are bounded away from 0, so 1/sigma^2 is finite.
        const double sigma = g.inSigma;
        // A zero sigma gets weight 1, so that restraint still counts in the WRMSD.
        const double w = sigma != 0.0 ? (1.0 / sigma) * (1.0 / sigma) : 1.0;
        double d = g.value - g.inValue;
        // Only the two periodic kinds go through MinWrapAngle. Distance and bond-angle differences
        // stay raw.
        if (g.type == GeomPrmTorsion || g.type == GeomPrmOop) d = MinWrapAngle(d);
        // Atom indices are stored from 0 and printed from 1.
        const std::int32_t* a = g.atoms;
        // Angular targets, their sigmas, model values and deltas are printed in degrees. Distances
        // are printed as stored.
        const double f = DegPerRad;
        switch (g.type) {
        case GeomPrmDistance:
            std::fprintf(out, " %4d dist    %4d %4d               %9.6f  %.2e   %9.6f   % 9.6f\n",
                         k, a[0] + 1, a[1] + 1, g.inValue, sigma, g.value, d);
            break;
        case GeomPrmAngle:
            std::fprintf(out, " %4d angle   %4d %4d %4d         %10.6f  %.2e  %10.6f   % 9.6f\n",
                         k, a[0] + 1, a[1] + 1, a[2] + 1, g.inValue * f, sigma * f, g.value * f,
                         d * f);
            break;
        case GeomPrmTorsion:
            std::fprintf(out, " %4d torsion %4d %4d %4d %4d   % 11.6f  %.2e % 11.6f % 11.6f\n", k,
                         a[0] + 1, a[1] + 1, a[2] + 1, a[3] + 1, g.inValue * f, sigma * f,
                         g.value * f, d * f);
            break;
        default:
            std::fprintf(out, " %4d o-o-p   %4d %4d %4d %4d   % 11.6f  %.2e % 11.6f % 11.6f\n", k,
                         a[0] + 1, a[1] + 1, a[2] + 1, a[3] + 1, g.inValue * f, sigma * f,
                         g.value * f, d * f);
            break;
        }
        // Each restraint is counted up to three times: in the total, under its own kind (indexed
        // by the type value, matching Titles), and, for every non-distance kind, in the all-angles
        // row 5.
        cat[0].Add(d, w, k);
        cat[g.type].Add(d, w, k);  // GeomPrmCalc has refused every other type
        if (g.type != GeomPrmDistance) cat[5].Add(d, w, k);
    }

    std::fputs(rule.c_str(), out);
    std::fputs("                               MaxD       RMSD      WRMSD       Nprm   ImaxD\n", out);
    static const char* const Titles[6] = {
        " Total (Angstroms/radians):  ", " Distances (Angstroms):      ",
        " Angles (degrees):           ", " Torsions (degrees):         ",
        " Out-of-plane (degrees):     ", " All angles (degrees):       ",
    };
    // The WRMSD values are kept unscaled (radians for the angular rows) for the fingerprint. Only
    // the printed copy is converted.
    double wrmsd[6];
    for (int c = 0; c < 6; c++) {
        wrmsd[c] = cat[c].Wrmsd();
        // Rows 0 and 1 stay in their stored units; the total mixes Angstroms and radians. Rows 2
        // to 5 are angular only and are printed in degrees.
        const double f = c >= 2 ? DegPerRad : 1.0;
        std::fprintf(out, "%s%.2e   %.2e   %.2e   %6d  %6d\n", Titles[c], cat[c].maxD * f,
                     cat[c].Rmsd() * f, wrmsd[c] * f, cat[c].n, cat[c].imax);
    }
    if (Cfg.PrintRestrGHash) {
        char sha[Sha1TextSize];
        // The six WRMSD values are rounded to HashEpsRestrGWRMSD before hashing, so differences
        // below that step give the same digest.
        sha1_doubles_eps(wrmsd, 6, sha, Cfg.HashEpsRestrGWRMSD);
        std::fprintf(out, " RestrG WRMSD sha1=%s (eps=%e)\n", sha, Cfg.HashEpsRestrGWRMSD);
    }
    std::fprintf(out, "\n");
    std::fflush(out);
}
