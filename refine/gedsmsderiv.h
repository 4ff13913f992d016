// The model sM(s) of the mixture at the points of a refinement with its analytic
// derivatives by every refined group: the one place where the term sums of the
// refinement are made, and the body of the workers that compute them.
#pragma once
#include <cstdint>

struct LsqState;
struct Molecule;
struct ThrTask;

// Faults a worker records (the main thread reports them after the join).
enum GedDerivFault : int {
    GedFaultNone = 0,
    GedFaultAnhModel = 1,    // "Unknown SMSModel."
    GedFaultConflict = 2,    // "Groups conflict!"
    GedFaultIat = 3,         // no atomic intensity at a point
    GedFaultModel = 4,       // a molecule whose model this build cannot differentiate
};

// Worker body of one chunk of points: for every point of chunk task.index, the
// derivatives of Scale times the model sM(s) by every group (in orthogonal
// parameters when stepMode is 2) and the residual y - Scale * model. Reads only
// shared data and writes only its chunk; a fault is recorded in the task.
void GedSmsDerivThread(ThrTask& task);

// Adds the molecule's contribution to the model sM(s) at s = sv (iat the mixture's
// atomic intensity there) to *smOut and its derivatives to d[1..groupCount]. molIndex
// is the molecule's index in MolList; cat and curve name the point's curve for the
// Scale groups; chunk selects the molecule's chunk map, whose entry for the chunk's
// current point gives the grid index of the g-functions.
void GedSmsDeriv(Molecule* mol, LsqState* st, double* smOut, double* d, std::int64_t cat,
                 std::int64_t curve, double sv, double iat, std::int64_t molIndex, std::int64_t chunk,
                 ThrTask& task);

// Gives the molecule one derivative entry per refined group, with a zeroed pair
// matrix for each group of the geometry that moves a z-matrix parameter of the
// molecule.
void MinAllocRijDeriv(Molecule* mol, const LsqState* st);
// Releases the molecule's refinement storage and that of its pseudoconformers.
void MinFreeDerivStore(Molecule* mol);
