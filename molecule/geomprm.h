// Internal geometric parameters of a molecule (distance, angle, torsion,
// out-of-plane angle over given atoms): the INPVORN lists that name them, and the
// computation of their current values.
#pragma once
#include <cstdint>
#include <vector>

struct InpLine;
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

// Largest magnitude of a value or standard deviation in an INPVORN line (Angstrom
// or degrees), and smallest magnitude of a standard deviation that is not 0: the
// weight 1/sigma^2 of a restraint and its products with squared deviations stay
// far from overflow.
inline constexpr double GeomPrmValueMax = 1e10;
inline constexpr double GeomPrmSigmaMin = 1e-100;

// Fills prm (cleared first) from one INPVORN line: the type word, the atoms (from 1),
// optionally the value, then the standard deviation and the group or the group
// alone; angles in degrees. 0 parsed; 1 empty line; 2 no token; 3 unknown type word;
// 4 an atom that is no integer; 5 a value that is no real; 6 neither a standard
// deviation nor a group after the value; 7 no integer group after the standard
// deviation (each logged). Numbers out of range count as invalid. A null prm ends
// the run.
int GeomPrmParse(const char* line, GeomPrm* prm);
// Reads an INPVORN field (both tags: between them in path; else the whole file
// path) into list, which is emptied first. 0 read; 1 any failure (logged, "Err"),
// the list then empty. A line that is too long ends the run.
int GeomPrmRead(Molecule* mol, const char* path, const char* openTag, const char* closeTag,
                std::vector<GeomPrm>& list);
// VIBINTC, RESTRGEOM, PRTGEOM and CONFGEOM mol INPVORN file|tag1 tag2: the molecule's
// list of the command's name.
int GeomListCommand(const InpLine& line);

// Computes the value of every record from the current coordinates (rebuilt first
// when a z-matrix parameter changed). 1 when mol is null or has no coordinates.
// A type outside 1..4 ends the run.
int GeomPrmCalc(Molecule* mol, std::int64_t n, GeomPrm* list);
// "distance", "angle", "torsion", "o-o-p", or "unknown".
const char* GeomPrmTypeName(std::int32_t type);
// Appends a copy of prm; returns the new last record.
GeomPrm* GeomPrmAppend(const GeomPrm& prm, std::vector<GeomPrm>& list);
