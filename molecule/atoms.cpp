// The atom arrays of a molecule.
#include "molecule/atoms.h"

#include "molecule/molecule.h"
#include "run/log.h"

void MolInitAtoms(Molecule* mol, std::int64_t n)
{
    if (!mol) {
        LogPrint("Warning! Cannot init atoms info. Molecule not found.\n");
        return;
    }
    if (n <= 0) {
        LogMsg("Warning! Cannot init atoms info. Number of atoms (%ld) incorrect.\n",
               static_cast<long>(n));
        return;
    }
    MolAtoms& a = mol->atoms;
    const auto count = static_cast<std::size_t>(n);
    a.atomCount = n;
    a.atomSymbols.assign(count, {'\0', '\0'});
    a.atomicNumbers.assign(count, 0);
    a.x.assign(count, 0.0);
    a.y.assign(count, 0.0);
    a.z.assign(count, 0.0);
    a.masses.assign(count, 0.0);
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

int MolIsDummyAtom(const Molecule* mol, std::int64_t i)
{
    if (!mol || i < 0 || static_cast<std::size_t>(i) >= mol->atoms.atomicNumbers.size()) return 0;
    return mol->atoms.atomicNumbers[static_cast<std::size_t>(i)] == -1 ? 1 : 0;
}
