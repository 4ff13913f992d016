// The shared least-squares engine: the normal equations of one step of any problem
// kind (with the worker threads of the structure problem), the damped
// Levenberg-Marquardt step, the damping schedules and the convergence report.
// The engine knows the kinds only through a table of operations that each problem
// fills at its set-up: the structure problem (minnormal.h), the image and the
// standards problems.
#pragma once
#include <cstddef>
#include <cstdint>

#include "numerics/vector.h"

struct LsqState;
struct GedDerivPlan;
struct GedDerivScratch;

// Length of the message a worker keeps for the main thread.
inline constexpr std::size_t ThrFaultMax = 256;
// Largest SVDTol: singular values below SVDTol times the largest one are dropped, so
// a larger fraction drops them all and its threshold can overflow.
inline constexpr double SVDTolMax = 1.0;
// Largest LsqAddTol: the stop tests compare the relative additions |da| / (|p| +
// LsqAddTol) with it, and the golden-section search narrows its section to it relative
// to the abscissae. At 1 an addition as large as the parameter itself passes already;
// far beyond it the width of the section, LsqAddTol (|x1| + |x2|), overflows.
inline constexpr double LsqAddTolMax = 1.0;

// The argument of one worker: the problem and the chunk (or row block) it computes.
// A worker never ends the run: it records a fault with its message and returns,
// and the main thread reports the first fault in index order after the join.
struct ThrTask {
    LsqState* st = nullptr;
    std::int64_t index = 0;
    const GedDerivPlan* gedPlan = nullptr;  // the structure problem's sums (gedsmsderiv.h)
    GedDerivScratch* gedWork = nullptr;
    int fault = 0;                   // 0 none
    char faultMsg[ThrFaultMax] = {};
};

// The tasks of the workers now running, for the signal handler; null and 0
// between steps.
extern ThrTask* ThrTasks;
extern int ThrTaskCount;

// Records a fault in the task (the first one stays).
void ThrTaskFault(ThrTask& task, int code, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));

// Operations a problem kind brings to the engine.
struct LsqKindOps {
    // Fills beta[1..n] and, by the record's solver, alpha or the solver storage.
    void (*alphaBeta)(int n, RealMat& alpha, RealVec& beta, LsqState& st) = nullptr;
    // Releases the kind's own data (called by LsqFree).
    void (*release)(LsqState& st) = nullptr;
};
// A linear solver other than the dense one: da from the normal equations that
// alphaBeta left, grad = -2 beta, damped by 1 + lambda when lambda >= 0.
using LsqSolveFn = void (*)(RealVec& da, int n, RealMat& alpha, RealVec& grad, double lambda,
                            LsqState& st);

// Registers the operations of a kind (1 to 3) and a solver (2 to 4); safe to repeat.
void LsqRegisterKind(int kind, const LsqKindOps& ops);
void LsqRegisterSolver(int solver, LsqSolveFn fn);
// The operations of a kind, or null when none are registered.
const LsqKindOps* LsqKindOpsOf(int kind);

// The normal equations alpha = J^T W J and beta = J^T W r of the record's problem at
// its current parameters. An unknown kind ends the run.
void LsqAlphaBeta(int n, RealMat& alpha, RealVec& beta, LsqState* st);

// One damped step: builds the normal equations, grad = -2 beta, damps the diagonal
// by 1 + lambda (lambda >= 0; da starts at 0) and solves for the additions da with
// the record's solver. With lambda < 0 the dense solver leaves the pseudo-inverse of
// the undamped normal matrix in alpha (and fills svdV and svdInvW when the record
// has them); with lambda >= 0 alpha holds U of the decomposition.
void mrqmin(RealVec& da, int n, RealMat& alpha, RealVec& grad, double* lambda, LsqState* st);

// Largest constant damping (BASE damp with a value): every step takes this fraction of
// the additions, as the sigma and linear schedules do from 0.1 to 1. A factor beyond 1
// lengthens the steps it should shorten, and near the largest double it overflows them.
inline constexpr double DampMax = 1.0;

// Sets the damping schedule of the record for its maxIter: the kind (LsqDampType),
// the start factor 0.1 and the constants of the kind; value is the constant factor.
// A single iteration has no schedule to rise along: sigma then keeps 0.1.
void LsqInitDamp(LsqState& st, int dampType, double value);
// Damping factor of iteration k (from 0) by the record's dampType.
double LsqDamp(int k, const LsqState& st);

// The step's debug output of a matrix and a vector (n entries, " % 1.8e" each) under a
// title line, straight into the log (standard output before it is open).
void LsqDebugMatrix(const char* title, const RealMat& a, int n);
void LsqDebugVector(const char* title, const RealVec& v, int n);

// The relative addition |delta| / (|value| + LsqAddTol) of the stop tests. No addition
// is 0; one to a value 0 with LsqAddTol 0, or one whose quotient would overflow (beside
// a subnormal LsqAddTol), is unbounded: the largest double.
double LsqRelAddition(double delta, double value);

// The stop reason and the table of the three stop tests, into the log.
void LsqPrintConv(const LsqState& st);
