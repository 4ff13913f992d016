// Internal geometric parameters of a molecule (distance, angle, torsion,
// out-of-plane angle over given atoms) and the computation of their current values.
#pragma once
#include <cstdint>
#include <vector>

struct Molecule;

enum GeomPrmType : std::int32_t {
    GeomPrmDistance = 1,
    GeomPrmAngle = 2,
    GeomPrmTorsion = 3,
    GeomPrmOop = 4,
};

struct GeomPrm {
    std::int32_t type = 0;            // GeomPrmType
    std::int32_t group = 0;
    double value = 0.0;               // current value, Angstrom or radians
    double inValue = 0.0;             // first value of the input
    double esd = 0.0;                 // standard deviation of the current value
    double inSigma = 0.0;             // second value of the input
    std::int32_t atoms[4] = {0, 0, 0, 0};  // 0-based; slots the type does not use hold 0
};

// Computes the value of every record from the current coordinates (rebuilt first
// when a z-matrix parameter changed). 1 when mol is null or has no coordinates.
// A type outside 1..4 ends the run.
int GeomPrmCalc(Molecule* mol, std::int64_t n, GeomPrm* list);
// "distance", "angle", "torsion", "o-o-p", or "unknown".
const char* GeomPrmTypeName(std::int32_t type);
// Appends a copy of prm; returns the new last record.
GeomPrm* GeomPrmAppend(const GeomPrm& prm, std::vector<GeomPrm>& list);
