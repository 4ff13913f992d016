// Refinable parameters addressed by type code and index: their values, Monte-Carlo
// bounds and standard deviations, the groups in use, and the search for the
// z-matrix parameter that defines a distance, angle or dihedral.
#pragma once
#include <cstdint>

struct Molecule;

// Type codes of refinable quantities. Codes 1, 16 and 18 to 20 belong to the
// refinement itself and give 0 here; 11 to 14 and 17 are not used.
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

// Names of the codes 1 to 16 for messages (entry code - 1); null for 8, 11 to 14
// and 16.
extern const char* const PrmTypeNames[16];

// Every operation below ends the run for a null record and for an index outside
// its family, term array or coefficient array. The mole fraction (code 2) and the
// potential coefficients (code 9) belong to the record given, whatever its kind;
// for the other codes a dynamic molecule answers from its first static
// pseudoconformer and passes changes on to every pseudoconformer.

// The value of the parameter.
double MolQueryPrm(Molecule* mol, std::int32_t type, std::uint64_t index);
// Sets the parameter and returns the old value. A z-matrix parameter marks the
// coordinates for a rebuild, an amplitude or factor the amplitudes, a correction
// the corrections. A dynamic molecule shifts every pseudoconformer by the same
// amount.
double MolSetPrm(Molecule* mol, std::int32_t type, std::uint64_t index, double value);
// Adds delta; returns the new value of a static record (and of codes 2 and 9), the
// delta for a dynamic one and for codes it does not handle.
double MolAddPrm(Molecule* mol, std::int32_t type, std::uint64_t index, double delta);
// The Monte-Carlo lower and upper bound of the parameter.
double MolQueryPrmMin(Molecule* mol, std::int32_t type, std::uint64_t index);
double MolQueryPrmMax(Molecule* mol, std::int32_t type, std::uint64_t index);
// Sets the standard deviation and returns the old one; 0 for a dynamic record
// (which passes it on) and for codes without a standard deviation (the GED-term
// codes).
double MolSetSigma(Molecule* mol, std::int32_t type, std::uint64_t index, double sigma);
// Code 8 only: sets the correction of every term of the record and of every static
// record below it, and marks the corrections as changed. Other codes do nothing.
void MolSetAllPrm(Molecule* mol, std::int32_t type, double value);
// The largest refinement group number used by the molecules of the list; 0 none.
std::int64_t MolMaxGroup();
// 1 when some parameter of a molecule of the list belongs to the group, else 0.
int MolGroupUsed(std::int64_t group);
// Index in its family of the z-matrix parameter that defines the distance a-b
// (c = d = 0), the angle a-b-c at b (d = 0) or the dihedral a-b-c-d, atoms counted
// from 1; the first match in build order wins; -1 when there is none.
std::int64_t MolFindZmPrm(const Molecule* mol, long a, long b, long c, long d);
