// The atom arrays of a molecule: symbols, atomic numbers, coordinates and masses.
#pragma once
#include <cstdint>

struct Molecule;

// Bits of MolAtoms::geomFlags.
enum MolGeomFlags : std::int32_t {
    GeomAtomsMade = 1,   // the six atom arrays exist
    GeomXyzValid = 2,    // the Cartesian coordinates are valid
};

// Makes the six atom arrays, zero-filled, for n atoms (dummy atoms included) and
// marks them made. A null molecule or n <= 0 only writes a warning into the log.
void MolInitAtoms(Molecule* mol, std::int64_t n);
// Frees the atom arrays and clears their bit; nothing for a null molecule.
void MolFreeAtoms(Molecule* mol);
// 1 when atom i (from 0) has the atomic number -1 (a dummy atom, symbol X), else 0;
// 0 also for an atom outside the arrays.
int MolIsDummyAtom(const Molecule* mol, std::int64_t i);
