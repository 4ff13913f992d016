// Coordinate reports: XYZ blocks, the Cartesian z-matrix template and the
// standard deviations of the coordinates.
#include "report/xyzreport.h"

#include <cstdio>
#include <string>

#include "core/settings.h"
#include "molecule/atoms.h"
#include "molecule/inertia.h"
#include "molecule/molecule.h"
#include "molecule/zmxyz.h"
#include "numerics/digest.h"
#include "refine/depesd.h"
#include "report/geomreport.h"
#include "report/reportfile.h"

namespace {
// Each rule is a blank plus dashes: 83 and 64 visible characters before the newline.
const std::string Rule84 = " " + std::string(82, '-') + "\n";
const std::string Rule65 = " " + std::string(63, '-') + "\n";

bool HasAtoms(const Molecule* mol)
{
    // Atoms exist only once GeomAtomsMade is set; every report here returns silently otherwise.
    return mol && (mol->atoms.geomFlags & GeomAtomsMade);
}

// Brings the coordinates up to date and, when the setting asks for it, into the
// principal-axes frame (which also computes the rigid-rotor constants). True when
// the coordinates are printed in that frame.
bool PrepareCoords(Molecule& m)
{
    // The coordinates are refreshed first, so every coordinate printed afterwards is current.
    MolXyzRefreshAll(m);
    if (!Cfg.PrintMainInertXYZ) return false;
    MolCalcRotConst(m, 1);
    return true;
}

// The three printed columns of atom k.
void Columns(const Molecule& m, std::size_t k, bool inert, double out[3])
{
    const double stored[3] = {m.atoms.x[k], m.atoms.y[k], m.atoms.z[k]};
    // With inert set, InertColumns fills the three columns from the stored x, y and z; otherwise
    // they are copied as stored.
    if (inert) {
        InertColumns(stored, out);
        return;
    }
    for (int i = 0; i < 3; i++) out[i] = stored[i];
}
} // namespace

void PrintMolXyzBlock(Molecule* mol, int allAtoms)
{
    if (!HasAtoms(mol)) return;
    Molecule& m = *mol;
    const bool inert = PrepareCoords(m);
    const char* which = allAtoms ? "all" : "real";
    std::FILE* out = ReportFile();
    if (inert)
        std::fprintf(out,
                     " Cartesian coordinates (Angstroms, system of principal axes of rotation) of "
                     "%s atoms:\n",
                     which);
    else
        std::fprintf(out, " Cartesian coordinates (Angstroms, Z-matrix orientation) of %s atoms:\n",
                     which);
    // atomCount covers dummies too. An atom with atomic number 0 or less is a dummy and is left
    // out unless allAtoms is set.
    const std::size_t n = static_cast<std::size_t>(m.atoms.atomCount);
    long count = 0;
    // The count is made first because the XYZ layout puts it on the line before the name and the
    // atom lines.
    for (std::size_t k = 0; k < n; k++)
        if (allAtoms || m.atoms.atomicNumbers[k] > 0) count++;
    std::fputs(Rule84.c_str(), out);
    std::fprintf(out, " %ld\n", count);
    std::fprintf(out, " %s\n", m.name.c_str());
    for (std::size_t k = 0; k < n; k++) {
        if (!allAtoms && m.atoms.atomicNumbers[k] <= 0) continue;
        const auto& s = m.atoms.atomSymbols[k];
        double c[3];
        Columns(m, k, inert, c);
        std::fprintf(out, " %c%c  ", s[0], s[1]);
        std::fprintf(out, "% 16.10f % 16.10f % 16.10f \n", c[0], c[1], c[2]);
    }
    std::fputs(Rule84.c_str(), out);
    // The extra line follows only when the principal-axes frame was computed.
    if (inert) PrintRrpatmLine(out, m);
    std::fputs(allAtoms ? "\n" : " \n", out);
    std::fflush(out);
}

void PrintCzmTemplate(Molecule* mol)
{
    if (!HasAtoms(mol)) return;
    Molecule& m = *mol;
    const bool inert = PrepareCoords(m);
    const std::size_t n = static_cast<std::size_t>(m.atoms.atomCount);
    std::FILE* out = ReportFile();
    std::fprintf(out, " %s> Template for Cartesian Z-matrix:\n", m.name.c_str());
    std::fputs(Rule65.c_str(), out);
    for (std::size_t k = 0; k < n; k++) {
        const auto& s = m.atoms.atomSymbols[k];
        const int no = static_cast<int>(k + 1);
        // Each atom line names its coordinates xN, yN and zN, with N one-based; the second part of
        // the template assigns them values and groups.
        std::fprintf(out, " %c%c %.14e    x%-6d y%-6d z%-6d\n", s[0], s[1], m.atoms.masses[k], no,
                     no, no);
    }
    std::fprintf(out, " \n");
    // Group numbers are formed wide: a start group near the top of an int would
    // overflow over the atoms.
    const long long g = Cfg.CzmTmplStartGroup;
    for (std::size_t k = 0; k < n; k++) {
        double c[3];
        Columns(m, k, inert, c);
        const int no = static_cast<int>(k + 1);
        // Atom k gets groups g+3k to g+3k+2. With the default start 1, atom 1 has groups 1, 2, 3
        // and atom 2 has 4, 5, 6.
        const long long first = g + 3LL * static_cast<long long>(k);
        std::fprintf(out, " x%-6d = % .14e %7lld\n", no, c[0], first);
        std::fprintf(out, " y%-6d = % .14e %7lld\n", no, c[1], first + 1);
        std::fprintf(out, " z%-6d = % .14e %7lld\n", no, c[2], first + 2);
    }
    std::fputs(Rule65.c_str(), out);
    std::fprintf(out, " \n");
    std::fflush(out);
}

void PrintXyzErrors(Molecule* mol)
{
    if (!HasAtoms(mol)) return;
    Molecule& m = *mol;
    std::FILE* out = ReportFile();
    std::fprintf(out, " \n");
    std::fprintf(out, " %s> 1 sigma errors of cartesian coordinates of all atoms (Angstroms): \n",
                 m.name.c_str());
    std::fputs(Rule84.c_str(), out);
    std::fputs(
        " |   N   | Atom | AtNum |    Mass     |    Err X    |     Err Y    |     Err Z    |\n",
        out);
    std::fputs(Rule84.c_str(), out);
    // MinDepPrmEsd is called with 1 before the per-atom calls with 0, and with -1 after them; the
    // per-atom values are read only inside that bracket.
    MinDepPrmEsd(1, DepX, mol, -1, -1, -1, -1);
    for (std::size_t k = 0; k < static_cast<std::size_t>(m.atoms.atomCount); k++) {
        const int a = static_cast<int>(k);
        const double ex = MinDepPrmEsd(0, DepX, mol, a, -1, -1, -1);
        const double ey = MinDepPrmEsd(0, DepY, mol, a, -1, -1, -1);
        const double ez = MinDepPrmEsd(0, DepZ, mol, a, -1, -1, -1);
        const auto& s = m.atoms.atomSymbols[k];
        // Atom numbers are one-based; the mass and the three errors follow the atomic number.
        std::fprintf(out, " %6d     %c%c    %3d  %13.8f % 14.8f % 14.8f % 14.8f\n", a + 1, s[0],
                     s[1], m.atoms.atomicNumbers[k], m.atoms.masses[k], ex, ey, ez);
    }
    MinDepPrmEsd(-1, DepX, mol, -1, -1, -1, -1);
    std::fputs(Rule84.c_str(), out);
    std::fflush(out);
}
