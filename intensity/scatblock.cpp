// The scattering block of a molecule: its g-function records and the atom-pair
// table that maps every pair of atoms to the record of their elements.
#include "intensity/scatblock.h"

#include "core/fatal.h"
#include "core/log.h"
#include "molecule/molecule.h"

namespace {
// Limits of a record: grid values in 1/Angstrom, g-function values in Angstrom^2.
constexpr double GfSMax = 100.0;
constexpr double GfValueMin = -1.0;
constexpr double GfValueMax = 100000.0;

bool SameSymbol(const char* a, const std::array<char, 2>& b)
{
    return a[0] == b[0] && a[1] == b[1];
}

// Checks one of Smin, Smax, Step of a record.
void CheckLimit(double v, const char* name)
{
    if (v < 0.0) Fatal(Msg("%s<0.0 (%f)", name, v));
    if (v > GfSMax) Fatal(Msg("%s>100.0 (%f)", name, v));
}
} // namespace

int GfExpectedCount(const Molecule& mol)
{
    long m = mol.formulaItemCount();
    long n = m * (m - 1) / 2;
    for (const FormulaItem& it : mol.formulaItems)
        if (it.count > 1) n++;
    return static_cast<int>(n);
}

void MolAllocGf(int count, int npts, Molecule& mol)
{
    MolScattering& sc = mol.scat;
    if (count == sc.gfFuncCount && (count == 0 || (!sc.gfFuncs.empty() && sc.gfFuncs[0].npts == npts)))
        return;
    sc.gfFuncs.clear();
    sc.gfFuncs.shrink_to_fit();
    sc.gfFuncCount = 0;
    FatalOnAllocFail([&] {
        sc.gfFuncs.resize(static_cast<std::size_t>(count));
        for (GfFunc& g : sc.gfFuncs) {
            g.f.assign(static_cast<std::size_t>(npts), 0.0);
            g.y2.assign(static_cast<std::size_t>(npts), 0.0);
            g.npts = npts;
        }
    });
    sc.gfFuncCount = count;
}

void GfMatrix(Molecule* mol)
{
    if (!mol) return;
    const MolAtoms& at = mol->atoms;
    long n = static_cast<long>(at.atomCount);
    // A record whose atom arrays are shorter than its count is half-built.
    if (n <= 0 || static_cast<long>(at.atomSymbols.size()) < n ||
        static_cast<long>(at.atomicNumbers.size()) < n)
        Fatal("GfMatrix> Invalid number of atoms.");
    MolScattering& sc = mol->scat;
    if (!sc.Ngfi.empty()) {
        LogPrint("Warning, Ngfi has been already initialized!\n");
        sc.Ngfi.clear();
    }
    FatalOnAllocFail([&] { sc.Ngfi.assign(static_cast<std::size_t>(n * n), -1); });
    sc.ngfiAtoms = n;
    for (long j = 1; j < n; j++) {
        for (long k = 0; k < j; k++) {
            // Dummy atoms (atomic number -1) scatter nothing.
            if (at.atomicNumbers[static_cast<std::size_t>(j)] == -1 ||
                at.atomicNumbers[static_cast<std::size_t>(k)] == -1)
                continue;
            const auto& sj = at.atomSymbols[static_cast<std::size_t>(j)];
            const auto& sk = at.atomSymbols[static_cast<std::size_t>(k)];
            for (int r = 0; r < sc.gfFuncCount; r++) {
                const GfFunc& g = sc.gfFuncs[static_cast<std::size_t>(r)];
                if ((SameSymbol(g.sym1, sj) && SameSymbol(g.sym2, sk)) ||
                    (SameSymbol(g.sym1, sk) && SameSymbol(g.sym2, sj))) {
                    sc.Ngfi[static_cast<std::size_t>(j * n + k)] = r;
                    sc.Ngfi[static_cast<std::size_t>(k * n + j)] = r;
                    break;
                }
            }
        }
    }
}

int MolCheckGf(Molecule& mol)
{
    MolScattering& sc = mol.scat;
    if (sc.gfFuncCount != GfExpectedCount(mol) ||
        static_cast<int>(sc.gfFuncs.size()) != sc.gfFuncCount)
        Fatal(Msg("Insufficient number of f-functions for '%s'", mol.name.c_str()));
    for (const GfFunc& g : sc.gfFuncs) {
        CheckLimit(g.Smin, "Smin");
        CheckLimit(g.Smax, "Smax");
        CheckLimit(g.Step, "Step");
        long npts = static_cast<long>(g.f.size());
        for (long j = 0; j < npts; j++) {
            double f = g.f[static_cast<std::size_t>(j)];
            if (f >= GfValueMin && f <= GfValueMax) continue;
            // The grid need not be even; the position shown is that of an even one.
            // A one-point grid has its only point at Smin.
            double s = g.Smin;
            if (npts > 1) s += j * (g.Smax - g.Smin) / static_cast<double>(npts - 1);
            Fatal(Msg("Invalid f=%e at s=%e (Term %c%c-%c%c)", f, s, g.sym1[0], g.sym1[1], g.sym2[0],
                      g.sym2[1]));
        }
    }
    if (mol.atoms.atomCount > 0) {
        GfMatrix(&mol);
    } else {
        sc.Ngfi.clear();
        sc.ngfiAtoms = 0;
    }
    return 0;
}

void MolFreeScat(Molecule* mol)
{
    if (!mol) return;
    MolScattering& sc = mol->scat;
    sc.sGrid.clear();
    sc.sGrid.shrink_to_fit();
    sc.Iat.clear();
    sc.Iat.shrink_to_fit();
    sc.gfFuncs.clear();
    sc.gfFuncs.shrink_to_fit();
    sc.Ngfi.clear();
    sc.Ngfi.shrink_to_fit();
    sc.ngfiAtoms = 0;
    sc.sGridCount = 0;
    sc.gfFuncCount = 0;
    sc.scatVoltage = 0.0;
    sc.scatReady = 0;
}
