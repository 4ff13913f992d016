// The atom arrays of a molecule.
#include "molecule/atoms.h"

#include <vector>

#include "core/log.h"
#include "molecule/molecule.h"
#include "molecule/periodic.h"
#include "molecule/zmatrix.h"
#include "molecule/zmxyz.h"

void MolInitAtoms(Molecule* mol, std::int64_t n)
{
    if (!mol) {
        LogPrint("Warning! Cannot init atoms info. Molecule not found.\n");
        return;
    }
    // On n <= 0 the molecule's arrays and flags stay as they were.
    if (n <= 0) {
        LogMsg("Warning! Cannot init atoms info. Number of atoms (%ld) incorrect.\n",
               static_cast<long>(n));
        return;
    }
    MolAtoms& a = mol->atoms;
    const auto count = static_cast<std::size_t>(n);
    a.atomCount = n;
    // assign replaces any earlier arrays; symbols start as two null characters and atomic numbers
    // as 0, which MolIsDummyAtom does not count as dummy.
    a.atomSymbols.assign(count, {'\0', '\0'});
    a.atomicNumbers.assign(count, 0);
    a.x.assign(count, 0.0);
    a.y.assign(count, 0.0);
    a.z.assign(count, 0.0);
    a.masses.assign(count, 0.0);
    // Only the made bit is set; GeomXyzValid is left for the caller that fills the coordinates.
    a.geomFlags |= GeomAtomsMade;
}

void MolFreeAtoms(Molecule* mol)
{
    if (!mol) return;
    MolAtoms& a = mol->atoms;
    a.atomSymbols = {};
    a.atomicNumbers = {};
    a.x = {};
    a.y = {};
    a.z = {};
    a.masses = {};
    a.geomFlags &= ~GeomAtomsMade;
}

int MolApplyXyz(Molecule* mol, int renumbered, std::int64_t n, const std::int32_t* map,
                const std::int32_t* Z, const char* sym1, const char* sym2, const double* x,
                const double* y, const double* z, const double* mass)
{
    if (!mol || n <= 0) return 1;
    MolAtoms& a = mol->atoms;
    // Card k goes to map[k] when renumbered, else to atom k; map is read only when renumbered.
    const auto target = [&](std::int64_t k) -> std::int64_t { return renumbered ? map[k] : k; };
    // Every card must reach a distinct atom; the readers check the map with their
    // own messages, so this only keeps a wrong map from writing outside the arrays.
    std::vector<char> seen(static_cast<std::size_t>(n), 0);
    for (std::int64_t k = 0; k < n; k++) {
        const std::int64_t t = target(k);
        // The whole map is checked before anything is written; with n = 3 and map {2,0,2}, card 3
        // reaches atom 3 a second time, so the call logs and returns 1 with the molecule
        // unchanged.
        if (t < 0 || t >= n || seen[static_cast<std::size_t>(t)]) {
            LogMsg(" Card %ld has no atom of its own (%ld).\n", static_cast<long>(k + 1),
                   static_cast<long>(t + 1));
            return 1;
        }
        seen[static_cast<std::size_t>(t)] = 1;
    }

    if (a.geomFlags & GeomAtomsMade) {
        if (n != a.atomCount) {
            LogMsg("  Incorrect number of atoms (%d) in XYZ field (%ld expected).\n",
                   static_cast<int>(n), static_cast<long>(a.atomCount));
            return 1;
        }
        for (std::int64_t k = 0; k < n; k++) {
            const auto t = static_cast<std::size_t>(target(k));
            // Both symbol characters must match the existing atom's; the first mismatch returns 1
            // before any coordinate is stored.
            if (sym1[k] == a.atomSymbols[t][0] && sym2[k] == a.atomSymbols[t][1]) continue;
            if (renumbered)
                LogMsg(" Atom %d (card %d) has incorrect name (%c%c).\n", static_cast<int>(t + 1),
                       static_cast<int>(k + 1), sym1[k], sym2[k]);
            else
                LogMsg(" Atom %d has incorrect name (%c%c).\n", static_cast<int>(k + 1), sym1[k],
                       sym2[k]);
            return 1;
        }
        // Taken before the coordinates are overwritten: the z-matrix is recomputed from the new
        // coordinates only when the old ones were already valid.
        const bool wasValid = (a.geomFlags & GeomXyzValid) != 0;
        for (std::int64_t k = 0; k < n; k++) {
            const auto t = static_cast<std::size_t>(target(k));
            // A differing atomic number is only logged; the stored one is kept.
            if (Z && Z[k] != a.atomicNumbers[t])
                LogMsg(" Atom %d: read atomic number %d is not equal to original %d\n",
                       static_cast<int>(t + 1), Z[k], a.atomicNumbers[t]);
            a.x[t] = x[k];
            a.y[t] = y[k];
            a.z[t] = z[k];
            // A negative mass keeps the atom's current mass.
            if (mass[k] >= 0.0) a.masses[t] = mass[k];
        }
        if ((mol->zm.zmFlags & ZmMade) && wasValid) XyzToZm(*mol);
        LogPrint(" Z-matrix parameters have been updated.\n");
        // Marks the terms as needing an update for the changed geometry.
        mol->terms.termFlags |= TermsGeomChanged;
        a.geomFlags |= GeomXyzValid;
        return 0;
    }

    // A molecule without atoms gets fresh arrays for n atoms; atomic numbers come from the symbols
    // when Z is null, and masses from the symbols when not given.
    MolInitAtoms(mol, n);
    for (std::int64_t k = 0; k < n; k++) {
        const auto t = static_cast<std::size_t>(target(k));
        a.x[t] = x[k];
        a.y[t] = y[k];
        a.z[t] = z[k];
        a.atomSymbols[t] = {sym1[k], sym2[k]};
        a.atomicNumbers[t] = Z ? Z[k] : ElementZ(sym1[k], sym2[k]);
        a.masses[t] = mass[k] >= 0.0 ? mass[k] : SymbolMass(sym1[k], sym2[k]);
    }
    a.geomFlags |= GeomXyzValid;
    return 0;
}

int MolIsDummyAtom(const Molecule* mol, std::int64_t i)
{
    // Indices outside atomicNumbers count as real atoms (0).
    if (!mol || i < 0 || static_cast<std::size_t>(i) >= mol->atoms.atomicNumbers.size()) return 0;
    return mol->atoms.atomicNumbers[static_cast<std::size_t>(i)] == -1 ? 1 : 0;
}
