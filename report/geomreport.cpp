// Geometry reports: coordinates, z-matrix parameters and internal parameters.
#include "report/geomreport.h"

#include <cstdio>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/log.h"
#include "core/settings.h"
#include "molecule/amplindex.h"
#include "molecule/atoms.h"
#include "molecule/bondgraph.h"
#include "molecule/gedterms.h"
#include "molecule/geomprm.h"
#include "molecule/inertia.h"
#include "molecule/molecule.h"
#include "molecule/zmatrix.h"
#include "molecule/zmxyz.h"
#include "numerics/digest.h"
#include "numerics/machar.h"
#include "refine/depesd.h"
#include "report/reportfile.h"

// Returns the digit count of n by comparing it with 9, 99, 999 and so on up to 999999; for
// example, n=250 fails 9 and 99 and passes 999, giving 3. Zero and negative n give 1, and so does
// anything above 999999, because the loop ends without a match.
int AtomNumberWidth(std::int64_t n)
{
    int w = 1;
    for (std::int64_t limit = 9; w <= 6; w++, limit = limit * 10 + 9)
        if (n <= limit) return w;
    return 1;
}

void InertColumns(const double stored[3], double out[3])
{
    // The stored axes in the reverse order of the letters of the orientation word
    // (xyz, xzy, yxz, yzx, zxy, zyx); an unknown code prints as zyx.
    static const int order[7][3] = {{0, 1, 2}, {2, 1, 0}, {1, 2, 0}, {2, 0, 1},
                                    {0, 2, 1}, {1, 0, 2}, {0, 1, 2}};
    // Codes outside 1..6 select row 6, so row 0 of the table is never used. For example, code 1
    // yields out = stored[2], stored[1], stored[0].
    const int o = Cfg.MainInertOrient >= 1 && Cfg.MainInertOrient <= 6 ? Cfg.MainInertOrient : 6;
    for (int i = 0; i < 3; i++) out[i] = stored[order[o][i]];
}

void PrintRrpatmLine(std::FILE* out, const Molecule& m)
{
    const double rc[3] = {m.rot.rotA.rrpatm, m.rot.rotB.rrpatm, m.rot.rotC.rrpatm};
    std::fprintf(out, " Rot. const. (RRPATM, MHz):%21.12f %21.12f %21.12f\n", rc[0], rc[1], rc[2]);
    // The digest is written only when the setting asks for it, and it rounds the three constants
    // by HashEpsRotC. That step is printed with it so that two runs can be compared on the same
    // terms.
    if (Cfg.PrintRotCHash) {
        char sha[Sha1TextSize];
        sha1_doubles_eps(rc, 3, sha, Cfg.HashEpsRotC);
        std::fprintf(out, " Rot. const. sha1=%s (eps=%e)\n", sha, Cfg.HashEpsRotC);
    }
}

void PrintMolXyz(Molecule* mol)
{
    // Without built atoms there is nothing to place, so nothing at all is written.
    if (!mol || !(mol->atoms.geomFlags & GeomAtomsMade)) return;
    Molecule& m = *mol;
    MolXyzRefreshAll(m);
    const bool inert = Cfg.PrintMainInertXYZ != 0;
    // Rotational constants are computed only in principal-axes mode, because only that mode prints
    // the RRPATM line below the table.
    if (inert) MolCalcRotConst(m, 1);

    std::FILE* out = ReportFile();
    const int w = AtomNumberWidth(m.atoms.atomCount);
    const std::string rule = " " + std::string(82, '-') + "\n";
    std::fprintf(out, "\n");
    if (inert)
        std::fprintf(out,
                     " %s> Cartesian coordinates of all atoms (Angstroms) in principal axes:\n",
                     m.name.c_str());
    else
        std::fprintf(
            out, " %s> Cartesian coordinates of all atoms (Angstroms) in z-matrix orientation:\n",
            m.name.c_str());
    std::fputs(rule.c_str(), out);
    // Pads by w-2 so that the '|' stays over the end of the number column. For example, w=4 gives
    // two spaces; widths 1 and 2 fit " N " without padding.
    std::fprintf(out, " N %*s|", w > 2 ? w - 2 : 0, "");
    std::fputs(" At | An |    Mass    |        X        |        Y        |         Z      \n",
               out);
    std::fputs(rule.c_str(), out);
    for (std::size_t k = 0; k < static_cast<std::size_t>(m.atoms.atomCount); k++) {
        const auto& s = m.atoms.atomSymbols[k];
        std::fprintf(out, " %*d", w, static_cast<int>(k) + 1);
        // The symbol is printed as exactly two characters, so every symbol needs at least two
        // stored characters.
        std::fprintf(out, "  %c%c  %3d %13.8f", s[0], s[1], m.atoms.atomicNumbers[k],
                     m.atoms.masses[k]);
        const double stored[3] = {m.atoms.x[k], m.atoms.y[k], m.atoms.z[k]};
        double c[3] = {stored[0], stored[1], stored[2]};
        // Coordinates are reordered only in principal-axes mode; otherwise they print in stored x,
        // y, z order.
        if (inert) InertColumns(stored, c);
        std::fprintf(out, " % 17.12f % 17.12f % 17.12f\n", c[0], c[1], c[2]);
    }
    std::fputs(rule.c_str(), out);
    if (inert) PrintRrpatmLine(out, m);
    std::fprintf(out, "\n");
    std::fflush(out);
}

void PrintMolZmParams(Molecule* mol)
{
    // Both the z-matrix and the atoms must have been built; otherwise nothing is written.
    if (!mol || !(mol->zm.zmFlags & ZmMade) || !(mol->atoms.geomFlags & GeomAtomsMade)) return;
    const MolZmatrix& zm = mol->zm;
    const ZmFamily* fams[4] = {&zm.cart, &zm.bond, &zm.angle, &zm.dihedral};
    const std::int64_t counts[4] = {zm.nCart, zm.nBond, zm.nAngle, zm.nDihedral};
    // w is the longest name over all four families, so every name is right-aligned in one column
    // of that width.
    std::size_t w = 0;
    for (int f = 0; f < 4; f++)
        for (std::size_t i = 0; i < static_cast<std::size_t>(counts[f]); i++)
            if (fams[f]->names[i].size() > w) w = fams[f]->names[i].size();

    std::FILE* out = ReportFile();
    const std::string rule = " " + std::string(55, '-') + "\n";
    std::fprintf(out, " \n");
    std::fprintf(out, " %s> Z-matrix parameters (Angstroms, degrees):\n", mol->name.c_str());
    std::fputs(rule.c_str(), out);
    // Names longer than the five letters of "Name" push the header right by the excess, keeping "
    // Name |" aligned with the name column.
    if (w > 5) std::fprintf(out, "%*s", static_cast<int>(w - 5), "");
    std::fputs(" Name |       Value     |      St.Dev     |    Group    \n", out);
    std::fputs(rule.c_str(), out);
    for (int f = 0; f < 4; f++) {
        // Families 2 and 3 (angles and dihedrals) are converted from radians to degrees, and their
        // standard deviations get the same factor. Cartesian and bond values stay in Angstroms.
        const double scale = f >= 2 ? DegPerRad : 1.0;
        const ZmFamily& F = *fams[f];
        for (std::size_t i = 0; i < static_cast<std::size_t>(counts[f]); i++) {
            // Parameters without a name are not listed.
            if (F.names[i].empty()) continue;
            std::fprintf(out, " %*s", static_cast<int>(w), F.names[i].c_str());
            std::fprintf(out, "    % 14.8f", F.values[i] * scale);
            std::fprintf(out, "    % 14.8f", F.sigma[i] * scale);
            // The group column is written only for nonzero groups, so ungrouped rows end after the
            // standard deviation.
            if (F.groups[i] != 0) std::fprintf(out, "% 10ld", static_cast<long>(F.groups[i]));
            std::fputc('\n', out);
        }
    }
    std::fputs(rule.c_str(), out);
    std::fprintf(out, " \n");
    std::fflush(out);
}

void PrintMolAllGeom(Molecule* mol)
{
    if (!mol) return;
    Molecule& m = *mol;
    std::vector<GeomPrm> bonds;
    std::vector<GeomPrm>* list = &m.lists.prtGeom;
    // When no parameters were requested for printing, the molecule's bonds are listed instead. If
    // the bonds cannot be formed, nothing is written.
    if (list->empty()) {
        if (MolBonds(mol, bonds) != 0) return;
        list = &bonds;
    }
    // A failed calculation also ends the report silently. On success GeomPrmEsd fills each esd,
    // which is then printed times PrintEsdFactor.
    if (GeomPrmCalc(mol, static_cast<std::int64_t>(list->size()), list->data()) != 0) return;
    GeomPrmEsd(mol, static_cast<long>(list->size()), list->data());

    std::FILE* out = ReportFile();
    const double f = Cfg.PrintEsdFactor;
    const bool ampl = (m.terms.termFlags & TermsAmplReady) != 0;
    const std::string rule = " " + std::string(73, '-') + "\n";
    std::fprintf(out, " \n");
    std::fprintf(out, " %s> Internal geometrical parameters.\n", m.name.c_str());
    if (!ampl)
        std::fprintf(out,
                     " Warning: amplitudes/corrections were not initialized so r_c = r_a = r_g\n");
    std::fprintf(out, " Errors are %f times standard deviations.\n", f);
    std::fputs(rule.c_str(), out);
    std::fputs("  No.  Type      i    j    k    l    a-Value   g-Value   c-Value    Error \n", out);
    std::fputs(rule.c_str(), out);
    int no = 0;
    for (const GeomPrm& g : *list) {
        no++;
        const std::int32_t* a = g.atoms;
        switch (g.type) {
        case GeomPrmDistance: {
            const double rc = g.value;
            double l = 0.0, corr = 0.0;
            // Without amplitudes, or for a pair that involves a dummy atom, l and corr stay 0, so
            // r_a = r_g = r_c.
            if (ampl && !MolIsDummyAtom(&m, a[0]) && !MolIsDummyAtom(&m, a[1])) {
                l = MolTermAmpl(&m, a[0], a[1]);
                corr = MolTermCorr(&m, a[0], a[1]);
            }
            // r_g divides by r_c: coinciding atoms have no mean distance.
            if (l != 0.0 && rc <= MathInfo.xmin)
                Fatal(Msg("%s> Atoms %d and %d coincide (r_c=%e).", m.name.c_str(), a[0] + 1,
                          a[1] + 1, rc));
            // r_a = r_c - corr and r_g = r_a + l^2/r_c. For example, r_c=1.5, corr=0.002 and
            // l=0.05 give r_a=1.498 and r_g=1.498+0.0025/1.5≈1.49967.
            const double ra = rc - corr;
            const double rg = l != 0.0 ? ra + l * l / rc : ra;
            std::fprintf(out, " %4d dist    %4d %4d              %.5f   %.5f   %.5f   %.5f\n", no,
                         a[0] + 1, a[1] + 1, ra, rg, rc, g.esd * f);
            break;
        }
        case GeomPrmAngle:
            // Angles, torsions and out-of-plane parameters print their value and error in degrees,
            // with the error scaled by f.
            std::fprintf(out, " %4d angle   %4d %4d %4d                           %9.5f %9.5f\n",
                         no, a[0] + 1, a[1] + 1, a[2] + 1, g.value * DegPerRad,
                         g.esd * DegPerRad * f);
            break;
        case GeomPrmTorsion:
            std::fprintf(out, " %4d torsion %4d %4d %4d %4d                     % 10.5f %9.5f\n",
                         no, a[0] + 1, a[1] + 1, a[2] + 1, a[3] + 1, g.value * DegPerRad,
                         g.esd * DegPerRad * f);
            break;
        case GeomPrmOop:
            std::fprintf(out, " %4d o-o-p   %4d %4d %4d %4d                     % 10.5f %9.5f\n",
                         no, a[0] + 1, a[1] + 1, a[2] + 1, a[3] + 1, g.value * DegPerRad,
                         g.esd * DegPerRad * f);
            break;
        // An unknown type prints a line of its own but still uses up a number, so the numbering
        // stays in step with the list.
        default: std::fprintf(out, "Unknown parameter type=%d\n", g.type); break;
        }
    }
    std::fputs(rule.c_str(), out);
    std::fprintf(out, " \n");
    std::fflush(out);
}
