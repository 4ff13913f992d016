// Z-matrix storage: the lines, the build order and the four parameter families of
// a molecule, and the routines that allocate, fit, reset and free them.
#pragma once
#include <cstdint>

#include "numerics/angles.h"

struct Molecule;
struct ZmFamily;
struct ZmVar;

// Bits of MolZmatrix::zmFlags.
enum ZmFlags : std::int32_t {
    ZmMade = 1,      // lines, build order and family arrays exist
    ZmChanged = 2,   // a parameter changed since the coordinates were built
};

// Kinds of quantity a slot of an internal line holds, and the family it indexes.
enum ZmSlotType : std::int32_t {
    ZmSlotDistance = 1,
    ZmSlotAngle = 2,
    ZmSlotDihedral = 3,
};

// The family that a slot of the given type indexes (distance: bonds, angle: angles,
// dihedral: dihedrals); the Cartesian family for any other type.
ZmFamily& ZmFamilyOf(Molecule& mol, std::int32_t slotType);
const ZmFamily& ZmFamilyOf(const Molecule& mol, std::int32_t slotType);

// Allocates the lines (references -1, factors 1.0), the build order and, for every
// family with a positive count, its arrays zero-filled; sets ZmMade. The counts
// are not stored: the caller writes them. The molecule must have its atom count
// and no z-matrix. An atom count <= 0 ends the run.
void ZmAlloc(Molecule& mol, std::int64_t nBond, std::int64_t nAngle, std::int64_t nDihedral,
             std::int64_t nCart);
// Fits the arrays of every family with a non-zero count to that count; new entries
// are zero. Lines and build order are not touched.
void ZmRealloc(Molecule& mol);
// ZmRealloc when the z-matrix exists, else nothing.
void ZmReallocIfSet(Molecule& mol);
// Releases the z-matrix; the counts become 0 and ZmMade is cleared (ZmChanged stays).
// Safe to call twice.
void ZmFree(Molecule& mol);
// Starts the running ranges: [value, value] for a fixed parameter, the empty range
// [xmax, -xmax] for a refined one.
void ZmResetPrmRange(Molecule& mol);
// Index of the first variable named exactly name, with its value, sigma and group;
// -1 when none matches (the outputs are then untouched).
int ZmVarFind(const ZmVar* vars, int count, const char* name, double& value, double& sigma,
              std::int64_t& group);
