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

// Stores n cards of a coordinate field into the molecule: card k goes to atom
// map[k] when renumbered, else to atom k. Z (atomic numbers) may be null; a mass
// below 0 counts as not given. A molecule with atoms keeps them and receives the
// coordinates (and given masses) after every card's symbol was compared with its
// atom's; a molecule with a z-matrix then gets its parameters from the new
// coordinates. A molecule without atoms gets its atoms from the cards. 0 success;
// 1 the cards do not fit the molecule (logged, nothing stored).
int MolApplyXyz(Molecule* mol, int renumbered, std::int64_t n, const std::int32_t* map,
                const std::int32_t* Z, const char* sym1, const char* sym2, const double* x,
                const double* y, const double* z, const double* mass);
// 1 when atom i (from 0) has the atomic number -1 (a dummy atom, symbol X), else 0;
// 0 also for an atom outside the arrays.
int MolIsDummyAtom(const Molecule* mol, std::int64_t i);
