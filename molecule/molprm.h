// Refinable parameters addressed by type code and index: reading and changing
// them, and the search for the z-matrix parameter that defines a distance, angle
// or dihedral.
#pragma once
#include <cstdint>

struct Molecule;

// Type codes of refinable quantities. Codes 1, 16 and 18 to 20 belong to the
// refinement itself and give 0 here.
enum PrmType : std::int32_t {
    PrmScale = 1,
    PrmMolx = 2,        // mole fraction (index ignored)
    PrmBond = 3,        // z-matrix distance
    PrmAngle = 4,       // z-matrix bond angle, radians
    PrmDihedral = 5,    // z-matrix dihedral, radians
    PrmAmpl = 6,        // amplitude of a GED term
    PrmAmplScale = 7,   // amplitude factor of a GED term
    PrmCorr = 8,        // correction of a GED term
    PrmPotCoef = 9,     // coefficient of the potential function
    PrmRa = 10,         // r_a of a GED term
    PrmCart = 15,       // Cartesian z-matrix parameter
    PrmLambda = 16,
    PrmRegAlpha = 18,
    PrmRotAlpha = 19,
    PrmBglQ = 20,
};

// The value of the parameter. A dynamic molecule answers from its first static
// pseudoconformer.
double MolQueryPrm(Molecule* mol, std::int32_t type, std::uint64_t index);
// Sets the parameter and returns the old value; a z-matrix parameter marks the
// coordinates for a rebuild. A dynamic molecule shifts every pseudoconformer by the
// same amount.
double MolSetPrm(Molecule* mol, std::int32_t type, std::uint64_t index, double value);
// Adds delta; returns the new value of a static record (and of codes 2 and 9), the
// delta for a dynamic one and for codes it does not handle.
double MolAddPrm(Molecule* mol, std::int32_t type, std::uint64_t index, double delta);
// Index in its family of the z-matrix parameter that defines the distance a-b
// (c = d = 0), the angle a-b-c at b (d = 0) or the dihedral a-b-c-d, atoms counted
// from 1; the first match in build order wins; -1 when there is none.
std::int64_t MolFindZmPrm(const Molecule* mol, long a, long b, long c, long d);
