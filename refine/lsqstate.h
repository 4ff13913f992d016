// The record of one least-squares problem: its kind and solver, the covariance
// results of the last solve, the stop tests and damping of its loop, and for the
// structure refinement the functionals, the refined and Monte-Carlo groups with
// their members, the selected curves and the points in chunks for the workers; the
// state of the last refinement and its release.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "numerics/solvers.h"
#include "numerics/vector.h"

struct Molecule;

// Kinds of problem.
enum LsqKind : std::int32_t {
    LsqStructure = 1,
    LsqImage = 2,
    LsqStandards = 3,
};

// Linear solvers of a damped step.
enum LsqSolver : std::int32_t {
    SolverDense = 1,      // normal equations by singular value decomposition
    SolverSparse = 2,     // row-indexed sparse matrix by conjugate gradients
    SolverTridiag = 3,    // tridiagonal matrix
    SolverImageBlock = 4, // image block system (kind 2 only)
};

// Flag bits of the selected functionals of a structure refinement.
enum LsqFunc : std::uint32_t {
    FuncGedSms = 1,
    FuncRotConst = 2,
    FuncRegPrm = 4,
    FuncRestrGeom = 8,
};

// Why the last loop stopped.
enum LsqStop : std::int32_t {
    StopNone = 0,
    StopFunctional = 1,
    StopIterations = 2,
    StopLambda = 3,
    StopAdditions = 4,
    StopGradients = 5,
};

// Damping schedules of the additions.
enum LsqDampType : std::int32_t {
    DampConstant = 0,
    DampSigma = 1,
    DampLinear = 2,
};

// A further member of a group: always set to the group's value plus Delta.
struct MinPrmLink {
    std::int64_t Mn = 0;             // index of the member's molecule in MolList; -1 isotopologue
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
    double bias = 0.0;               // Monte-Carlo mean minus the refined value
    double unitFactor = 1.0;         // pi/180 for angles and dihedrals

    int linkCount() const { return static_cast<int>(links.size()); }
};

// One selected sM(s) curve with its agreement figures of the last evaluation;
// r = y - Scale * model is the residual of a point, y the experimental sM(s).
struct LsqCurve {
    std::int32_t set = 0;            // category, from 0
    std::int32_t curve = 0;          // curve in its category, from 0
    double Rf = 0.0;                 // 100 sqrt(sum r^2 / sum y^2)
    double wRd = 0.0;                // the same weighted by 1/sigma^2
    double RfM = 0.0;                // the Rf of M(s) = sM(s)/s
    double meanRes = 0.0;
    double maxRes = 0.0;
    double meanExp = 0.0;
    double maxExp = 0.0;
    double ESD = 0.0;
    double chi2 = 0.0;               // sum (r/sigma)^2
};

// Allocates on cache lines: the derivative rows are stored past the caches, which
// takes whole vectors on their own alignment.
template <class T>
struct LineAligned {
    using value_type = T;
    static constexpr std::align_val_t Align{64};
    LineAligned() = default;
    template <class U>
    LineAligned(const LineAligned<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), Align)); }
    // Unsized: clang leaves sized deallocation off by default.
    void deallocate(T* p, std::size_t) noexcept { ::operator delete(p, Align); }
    friend bool operator==(const LineAligned&, const LineAligned&) { return true; }
};

// One share of the sM(s) points of all selected curves, computed by one worker.
// The worker writes only current, deriv and resid.
struct LsqChunk {
    std::uint64_t count = 0;
    std::uint64_t current = 0;       // the point the worker is computing
    std::vector<std::uint32_t> set;  // per point: its curve's category
    std::vector<std::uint32_t> curve;  // its curve
    std::vector<std::uint64_t> point;  // its index in the curve's arrays
    // Rows 1..groupCount (row 0 unused), each count long: d model / d group.
    std::vector<std::vector<double, LineAligned<double>>> deriv;
    std::vector<double> resid;       // y - Scale * model
};

// Data of a problem kind, owned by that kind (the image and standards problems'
// data, the structure problem's work arrays); the engine reaches it through the
// operations the owner registers (lsqengine.h).
struct LsqKindData {
    virtual ~LsqKindData() = default;
};

// The partial sums of one row block of the image problem, with nd image parameters
// and nt curve values: beta 1..nd+nt; dense rows 1..nd over 1..nd+nt (the image
// parameters among themselves and with the curve values); diag 1..nt the curve
// block's diagonal and sup 1..nt the coupling of curve value k with k+1.
struct LsqBlockSums {
    RealVec beta;
    RealMat dense;
    RealVec diag;
    RealVec sup;
};

// Number of restraint categories: all, distances, angles, torsions, out-of-plane
// angles, all angular ones.
inline constexpr int RestrCategories = 6;

struct LsqState {
    // Header, every kind.
    std::int32_t solver = 0;         // LsqSolver
    std::uint32_t funcs = 0;         // LsqFunc bits (kind 1)
    std::int32_t kind = 0;           // LsqKind
    std::uint64_t dataCount = 0;     // observations

    // The last covariance solve, every kind. svdV and svdInvW are 0-based and made
    // by the statistics of the owner; the step fills them only when present.
    std::vector<std::vector<double>> svdV;
    RealMat covar;                   // 1-based covariance kept for later estimates
    std::vector<double> svdInvW;     // 1/w, the largest double for w = 0
    double condition = 0.0;
    std::int32_t svdRank = 0;
    std::int32_t svdNullity = 0;

    // Parts of the functional, kind 1 (the last evaluation).
    double smsRf = 0.0, smsWRd = 0.0, msRf = 0.0;
    double x2Ged = 0.0, x2Rot = 0.0, x2Reg = 0.0, x2Restr = 0.0;
    double rotRmsd = 0.0, rotWrmsd = 0.0, rotMaxD = 0.0, rotEsd = 0.0;
    std::array<double, RestrCategories> restrRmsd{}, restrWrmsd{}, restrMaxD{}, restrEsd{};
    std::array<std::int32_t, RestrCategories> restrCount{};

    // Shares of the normal equations of the four functionals (twice J^T W J, 1-based,
    // groupCount square) and their gradients -2 J^T W r, kept only when the
    // refinement is asked for them; empty when absent.
    RealMat alphaGed, alphaRot, alphaReg, alphaRestr;
    RealVec gradGed, gradRot, gradReg, gradRestr;

    std::int32_t cpuCount = 0;       // processors at set-up: the number of chunks

    // Kinds 2 and 3: the parameter blocks the current stage refines (kind 3: 1 reduced
    // sector points, 2 background coefficients, 4 wavelengths, 8 t-factors, 16 the
    // detector response, which adds no parameter).
    std::uint32_t stageFlags = 0;

    // Stop tests and damping, every kind.
    double maxRelAdd = 0.0;
    double maxRelGrad = 0.0;
    double relFunChange = 0.0;
    std::int32_t maxIter = 0;
    double dampFactor = 0.0;
    std::int32_t dampType = 0;       // LsqDampType
    double dampSigmaBase = 0.0;
    double dampSigmaScale = 0.0;
    double dampStart = 0.0;
    double dampSlope = 0.0;
    double dampOffset = 0.0;
    RealMat orthoMatrix;             // kind 1: transform of the orthogonalised parameters
    std::int32_t stepMode = 0;       // 0 plain; 1 the next solve keeps U; 2 orthogonal steps
    std::int32_t failCount = 0;
    std::int32_t successCount = 0;
    std::int32_t stop = 0;           // LsqStop

    // Groups, kind 1.
    std::vector<MinPrm> mcGroups;    // Monte-Carlo groups
    std::vector<MinPrm> groups;      // refined groups, in the order of the parameter vector

    // Data, kind 1.
    std::vector<LsqChunk> chunks;
    std::vector<LsqCurve> curves;
    std::int32_t goldGroup = 0;      // the group the golden-section search moves
    std::int32_t goldKeep = 0;       // 1 while its final value is evaluated
    std::int32_t regPrmCount = 0;
    std::int32_t restrTotal = 0;
    std::int32_t mcDataCount = 0;    // data randomised by a Monte-Carlo run
    std::int32_t mcDof = 0;          // its degrees of freedom, at least 1

    // The registered experimental rotational constants: pointers into the axis
    // records of the molecules and their isotopologues, so that the values are
    // always current; rotDeriv[group][constant] (0-based) their derivatives.
    std::vector<double*> rotExp, rotSigma, rotModel, rotPdfPrm;
    std::vector<std::int32_t> rotPdfType;
    std::vector<std::vector<double>> rotDeriv;

    // Solver storage, kinds 2 and 3, filled by the problem's normal equations: the
    // tridiagonal system (solver 3; solver 4 keeps its curve block here), 1..n, and
    // the row-indexed sparse matrix of solver 2 (sparseSize usable entries).
    RealVec triSub, triDiag, triSup;
    std::uint64_t sparseSize = 0;
    SparseRowMat sparse;

    // Image problem, kind 2: the per-block sums (block 0 holds their total once the
    // normal equations are built) and the sizes nd = bglGridX bglGridY + 4, nt.
    std::vector<LsqBlockSums> blockSums;
    std::int32_t bglGridX = 0, bglGridY = 0;
    std::int32_t curvePoints = 0;
    // Kind 2: one entry per background node (node jx, jy at jy bglGridX + jx), 1 for
    // a node that the used pixels hardly hold: the step leaves it where it is. Set
    // with the normal equations; empty holds no node.
    std::vector<std::uint8_t> bglHeld;
    // Kind 2: per background node, as bglHeld, the spread by which LsqImageBglShapes
    // holds shapes: the node's value per unit logit times the noise's standard
    // deviation, over the most that a shape the pixels hold may move the value at one
    // standard deviation. Empty holds no shape for its spread.
    std::vector<double> bglSpread;
    // Kind 2: per background node, as bglHeld, +1 for a node whose value is at the top
    // end of its range, -1 at the bottom, 0 else: the step holds such a node while its
    // addition leads further out (LsqSolveImageBlock marks it 2 in bglHeld). Empty
    // holds no node for it.
    std::vector<std::int8_t> bglBound;

    // Data of the kind: kinds 2 and 3 their problem's, kind 1 its work arrays.
    std::unique_ptr<LsqKindData> kindData;

    int groupCount() const { return static_cast<int>(groups.size()); }
    int mcGroupCount() const { return static_cast<int>(mcGroups.size()); }
    int chunkCount() const { return static_cast<int>(chunks.size()); }
    int curveCount() const { return static_cast<int>(curves.size()); }
    int rotCount() const { return static_cast<int>(rotExp.size()); }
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
// Kind 2: whether background node q (from 0, as bglHeld counts) is held out of the
// step.
bool LsqBglNodeHeld(const LsqState& state, int q);
