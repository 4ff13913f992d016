// The rotational-constant report.
#include "report/rotreport.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "core/fatal.h"
#include "core/log.h"
#include "core/settings.h"
#include "molecule/inertia.h"
#include "molecule/molecule.h"
#include "numerics/digest.h"
#include "numerics/machar.h"
#include "refine/depesd.h"
#include "report/reportfile.h"

namespace {
// Each name carries its own newline, because the caller prints it with a bare "%s".
const char* ModelName(std::int32_t model)
{
    switch (model) {
    case 1: return "rrpatm\n";
    case 2: return "rrpatm-vibc\n";
    case 3: return "rrpatm-elc1-vibc\n";
    default: return "unknown\n";
    }
}

// A printed value that is computed from input values of any size: formed in long
// double, whose range holds every product and difference of two doubles, and
// refused when it does not fit a double.
double Checked(long double v, const char* what, const Molecule& m)
{
    // The test is written negated so that a NaN, which fails every comparison, is refused along
    // with values beyond MathInfo.xmax.
    if (!(std::fabs(v) <= static_cast<long double>(MathInfo.xmax)))
        Fatal(Msg("ROTCONST> %s of %s is out of range.", what, m.name.c_str()));
    return static_cast<double>(v);
}
} // namespace

void PrintRotConst(Molecule* mol)
{
    if (!mol) return;
    Molecule& m = *mol;
    const MolRotation& rot = m.rot;
    std::FILE* out = ReportFile();
    std::fprintf(out, " \n");
    std::fprintf(out, " %s> Rotational constants (MHz):\n", m.name.c_str());
    std::fprintf(out, " Model: %s", ModelName(rot.RotConstModel));

    // The first argument of MinDepPrmEsd runs 1, then 0 for each of A, B and C, then -1. The three
    // standard deviations are taken only between the two outer calls, and that order has to be
    // kept.
    MinDepPrmEsd(1, DepRotA, mol, -1, -1, -1, -1);
    const double sigma[3] = {MinDepPrmEsd(0, DepRotA, mol, -1, -1, -1, -1),
                             MinDepPrmEsd(0, DepRotB, mol, -1, -1, -1, -1),
                             MinDepPrmEsd(0, DepRotC, mol, -1, -1, -1, -1)};
    MinDepPrmEsd(-1, DepRotA, mol, -1, -1, -1, -1);
    // The model constants are recomputed here, after the standard deviations, so the tables below
    // print values for the current geometry.
    MolCalcRotConst(m, 0);

    const RotConstAxis* axes[3] = {&rot.rotA, &rot.rotB, &rot.rotC};
    const char names[3] = {'A', 'B', 'C'};
    // Only models 2 and 3 have component tables. Model 1 and unknown models go straight to the
    // comparison table.
    if (rot.RotConstModel == 2) {
        const std::string rule = " " + std::string(64, '-') + "\n";
        std::fprintf(out, " Model components:\n");
        std::fputs(rule.c_str(), out);
        std::fputs("         RRPATM       |      Vib. corr.    |       Model         \n", out);
        std::fputs(rule.c_str(), out);
        for (int k = 0; k < 3; k++)
            std::fprintf(out, " %c  %.12e  % .12e   %.12e\n", names[k], axes[k]->rrpatm,
                         axes[k]->vibCorr, axes[k]->model);
        std::fputs(rule.c_str(), out);
        std::fprintf(out, " \n");
    } else if (rot.RotConstModel == 3) {
        const std::string rule = " " + std::string(85, '-') + "\n";
        std::fprintf(out, " Model components:\n");
        std::fputs(rule.c_str(), out);
        std::fputs("         RRPATM       |     El. corr.      |      Vib. corr.    |       Model  "
                   "       \n",
                   out);
        std::fputs(rule.c_str(), out);
        for (int k = 0; k < 3; k++)
            std::fprintf(out, " %c  %.12e  % .12e  % .12e   %.12e\n", names[k], axes[k]->rrpatm,
                         axes[k]->elCorr, axes[k]->vibCorr, axes[k]->model);
        std::fputs(rule.c_str(), out);
        std::fprintf(out, " \n");
    }

    // One factor scales both the experimental and the model standard deviations before they are
    // printed.
    const double f = Cfg.PrintEsdFactor;
    const std::string rule = " " + std::string(78, '-') + "\n";
    std::fprintf(out, " Experimental and model rotational constants.\n");
    std::fprintf(out, " Errors are %f times standard deviations.\n", f);
    std::fputs(rule.c_str(), out);
    std::fputs("      Experimental    |   Error   |        Model       |   Error   |   Delta   \n",
               out);
    std::fputs(rule.c_str(), out);
    // Sums over the measured constants, in long double: squares of differences and
    // weights 1/sigma^2 of any double stay inside its range. A measured constant
    // without a standard deviation gets the weight 1.
    long double sumD2 = 0.0L, sumUD2 = 0.0L, sumU = 0.0L;
    int measured = 0;
    for (int k = 0; k < 3; k++) {
        const RotConstAxis& a = *axes[k];
        // The delta is formed in long double so that a difference of two huge doubles cannot
        // overflow before Checked tests it.
        const long double d = static_cast<long double>(a.expValue) - a.model;
        const double delta = Checked(d, "Experimental minus model constant", m);
        const double expErr =
            Checked(static_cast<long double>(a.expStdev) * f, "Scaled experimental error", m);
        const double modErr =
            Checked(static_cast<long double>(sigma[k]) * f, "Scaled model error", m);
        std::fprintf(out, " %c %.12e   %.2e    %.12e   %.2e    % .2e\n", names[k], a.expValue,
                     expErr, a.model, modErr, delta);
        // A zero experimental constant marks an unmeasured axis. Its row is still printed, but it
        // is left out of every sum and of the count.
        if (a.expValue == 0.0) continue;
        measured++;
        const long double s2 = static_cast<long double>(a.expStdev) * a.expStdev;
        // Example: expStdev=0.01 gives s2=1e-4 and the weight u=10000.
        const long double u = s2 != 0.0L ? 1.0L / s2 : 1.0L;
        sumD2 += d * d;
        sumUD2 += u * d * d;
        sumU += u;
    }
    std::fputs(rule.c_str(), out);
    if (measured > 0) {
        // Example: measured deltas 0.3 and 0.4 MHz give RMSD=sqrt(0.25/2)=0.354. Every weight is
        // positive, so sumU is above 0 whenever measured is.
        const double rmsd = static_cast<double>(std::sqrt(sumD2 / measured));
        const double wrmsd = static_cast<double>(std::sqrt(sumUD2 / sumU));
        std::fprintf(out, " For non-zero: RMSD=%.2e   WRMSD=%.2e Mhz\n", rmsd, wrmsd);
    }
    // The fingerprint takes all six raw values, including experimental zeros of unmeasured axes.
    if (Cfg.PrintRotCHash) {
        const double v[6] = {rot.rotA.expValue, rot.rotB.expValue, rot.rotC.expValue,
                             rot.rotA.model,    rot.rotB.model,    rot.rotC.model};
        char sha[Sha1TextSize];
        sha1_doubles_eps(v, 6, sha, Cfg.HashEpsRotC);
        std::fprintf(out, " Combined rot. const. sha1=%s (eps=%e)\n", sha, Cfg.HashEpsRotC);
    }
    std::fflush(out);
}
