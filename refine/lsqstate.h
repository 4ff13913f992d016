// The record of one least-squares problem as far as the refinement groups go: the
// kind, the selected functionals and the refined and Monte-Carlo groups with their
// members; the state of the last refinement and its release.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "numerics/vector.h"

struct Molecule;

// Kinds of problem.
enum LsqKind : std::int32_t {
    LsqStructure = 1,
    LsqImage = 2,
    LsqStandards = 3,
};

// Flag bits of the selected functionals of a structure refinement.
enum LsqFunc : std::uint32_t {
    FuncGedSms = 1,
    FuncRotConst = 2,
    FuncRegPrm = 4,
    FuncRestrGeom = 8,
};

// A further member of a group: always set to the group's value plus Delta.
struct MinPrmLink {
    std::int64_t Mn = 0;             // index of the member's molecule in MolList
    Molecule* Mp = nullptr;          // the member's molecule
    std::int64_t Pn = 0;             // index in its family or term array
    std::int32_t typ = 0;            // PrmType of the member
    double Delta = 0.0;              // member value minus group value
    double startDelta = 0.0;         // Delta when the collection ended
};

// One refined group: its defining quantity and its further members.
struct MinPrm {
    std::int32_t type = 0;           // PrmType of the defining quantity
    std::int64_t Mn = 0;             // molecule index in MolList; for Scale the category
    Molecule* Mp = nullptr;          // the list molecule; null for Scale
    std::int64_t Pn = 0;             // index in the family, term or coefficient array;
                                     // for Scale the curve; 0 for the mole fraction
    std::vector<MinPrmLink> links;
    std::int64_t group = 0;
    double work = 0.0;
    double startValue = 0.0;         // value of the defining quantity at collection
    double esd = 0.0;
    double unitFactor = 1.0;         // pi/180 for angles and dihedrals

    int linkCount() const { return static_cast<int>(links.size()); }
};

struct LsqState {
    std::int32_t solver = 0;
    std::uint32_t funcs = 0;         // LsqFunc bits
    std::int32_t kind = 0;           // LsqKind
    std::uint64_t dataCount = 0;
    std::vector<MinPrm> mcGroups;    // Monte-Carlo groups
    std::vector<MinPrm> groups;      // refined groups, in the order of the parameter vector
    // Shares of the normal equations of the four functionals (twice J^T W J, 1-based,
    // groupCount square), kept only when the refinement is asked for them; empty
    // when absent.
    RealMat alphaGed, alphaRot, alphaReg, alphaRestr;

    int groupCount() const { return static_cast<int>(groups.size()); }
    int mcGroupCount() const { return static_cast<int>(mcGroups.size()); }
};

// The record of the last MINIMIZE, ROBUSTM, MCMIN or OPTALPHA run, or null.
extern std::unique_ptr<LsqState> LastLsq;

// Start value of the working derivative tolerance.
inline constexpr double DerTolStart = 1e-5;
// The working tolerance of the numerical derivatives of the refinement; the
// minimisation keeps it between MinDerTol and MaxDerTol.
extern double DerTol;

// Releases everything the record owns and zeroes its counts; the record itself
// stays. Safe on a fresh record and twice.
void LsqFree(LsqState& state);
// Releases the last refinement's record and clears LastLsq; safe to call twice.
void LsqFreeLast();
