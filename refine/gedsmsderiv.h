// The model sM(s) of the mixture at the points of a refinement with its analytic
// derivatives by every refined group: the one place where the term sums of the
// refinement are made, and the body of the workers that compute them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "refine/lsqengine.h"

struct LsqState;
struct Molecule;

// Faults a worker records (the main thread reports them after the join).
enum GedDerivFault : int {
    GedFaultNone = 0,
    GedFaultAnhModel = 1,    // "Unknown SMSModel."
    GedFaultConflict = 2,    // "Groups conflict!"
    GedFaultIat = 3,         // no atomic intensity at a point
    GedFaultModel = 4,       // a molecule whose model this build cannot differentiate
};

// Points of one block of the sums: the model sums and derivative rows of a block stay
// in the cache while the terms pass over them.
inline constexpr std::size_t GedBlockPoints = 64;
// Values of one term that the kernel keeps for the block while it adds to the rows:
// one for each kind of addition.
inline constexpr std::size_t GedTermValues = 4;

// What one term adds to one group, with a factor fixed for the step: d[k] += factor
// times E D (distances), E0 S1 (mole fraction, potential coefficient), E S1 s^2 (the
// damping of an amplitude) or E s^3 cos(phi) (the Morse shift of an amplitude).
enum GedAddKind : int { GedAddED = 0, GedAddE0S1 = 1, GedAddDamp = 2, GedAddMorse = 3 };
// scaled: the last addition of a group that one term's additions alone make; the
// kernel stores the row's sum already multiplied by the point's Scale (w.scale), as
// the rows' scaling would have done to it.
struct GedAdd {
    std::size_t k = 0;
    int kind = GedAddED;
    double factor = 0.0;
    bool scaled = false;
};

// One term: its g-function, multiplicity, amplitude, amplitude factor, r_a and
// asymmetry parameter, and its additions adds[first..last-1], in group order.
struct GedTermPlan {
    std::size_t gi = 0;              // its g-function: the molecule's gfuncs[gi]
    double m = 0.0, l = 0.0, f = 0.0, r = 0.0, a = 0.0;
    std::size_t first = 0, last = 0;
};

// One molecule of MolList: its weight, anharmonic model, terms and additions, or the
// fault that a worker reports when it reaches the molecule. A dynamic molecule has no
// terms of its own: each pseudoconformer is planned as a static molecule whose weight
// W and addition factors carry its share of the average (and, for a potential
// coefficient, the derivative of that share), so that the average and its
// derivatives are plain sums over the pseudoconformers' terms.
struct GedMolPlan {
    const Molecule* mol = nullptr;   // whose chunk maps give the grid points
    double W = 0.0;
    bool morse = false;

    std::vector<GedTermPlan> terms;
    std::vector<GedAdd> adds;
    // The g-functions that its terms read, each once: a block reads them at its
    // points before the terms, which then load them instead of gathering them.
    std::vector<const double*> gfuncs;
    std::vector<GedMolPlan> pscs;    // a dynamic molecule's pseudoconformers, in order
    int fault = GedFaultNone;
    char faultMsg[ThrFaultMax] = {};
};

// Which term adds what to which group, the same for every point of a step: made by
// the main thread before the workers start, only read by them.
struct GedDerivPlan {
    std::vector<GedMolPlan> mols;
    std::vector<std::size_t> molx;   // the mole-fraction groups (from 1)
    // 1 for a row that the rows' scaling passes by: a Scale group's (the curve's Scale
    // does not multiply it) and a row that ends in a scaled addition (index from 1).
    std::vector<unsigned char> passBy;
};

// The work arrays of one worker, made by the main thread (a worker does not
// allocate): the block's points, model sums and scales, and the derivative rows of
// the block (rows[k] for group k: the chunk's columns, or v[k * GedBlockPoints] when
// the orthogonal transform follows). scale holds each point's curve Scale before the
// molecules' sums begin.
struct GedDerivScratch {
    std::vector<double> s, s2, iat, riat, sm, scale;
    // The block's values of the molecule's g-functions, and the GedTermValues values
    // of the term in hand that its additions read, each GedBlockPoints apart.
    std::vector<double> g, term;
    std::vector<double> v;
    std::vector<double*> rows;
    std::vector<unsigned char> fresh;     // 1 while rows[k] holds nothing of the block
    // The rows are the chunk's columns, which only the normal equations read after
    // the block: a row's final store may bypass the caches. Work rows that the
    // orthogonal transform reads at once may not.
    bool stream = false;
};

// The plan of the state's groups for every molecule of MolList, at the current
// pair derivatives. Main thread.
void GedSmsDerivPlan(const LsqState& st, GedDerivPlan& plan);
// Work arrays for a worker of the state and its plan. Main thread.
void GedSmsDerivScratch(const LsqState& st, const GedDerivPlan& plan, GedDerivScratch& w);

// Worker body of one chunk of points (task.gedPlan, task.gedWork set): for every
// point of chunk task.index, the derivatives of Scale times the model sM(s) by every
// group (in orthogonal parameters when stepMode is 2) and the residual y - Scale *
// model. The points go in blocks; every value of a point is summed over the
// molecules and terms in their order, whatever the block and the chunk, so the
// thread count changes no bit. Reads only shared data and writes only its chunk and
// its work arrays; a fault is recorded in the task.
void GedSmsDerivThread(ThrTask& task);

// Adds molecule molIndex's contribution at the nb points of the block in w (s, s^2,
// Iat: points first.. of chunk chunk, whose grid points the chunk maps of the molecule
// or of its pseudoconformers give) to the model sums w.sm and the derivative rows
// w.rows. false with the fault recorded in the task.
bool GedSmsDeriv(const GedDerivPlan& plan, std::size_t molIndex, std::size_t chunk, std::size_t first,
                 std::size_t nb, GedDerivScratch& w, ThrTask& task);

// Gives the molecule one derivative entry per refined group, with a zeroed pair
// matrix for each group of the geometry that moves a z-matrix parameter of the
// molecule.
void MinAllocRijDeriv(Molecule* mol, const LsqState* st);
// Releases the molecule's refinement storage and that of its pseudoconformers.
void MinFreeDerivStore(Molecule* mol);
