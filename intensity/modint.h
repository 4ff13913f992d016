// Model intensities: the molecular intensity of a molecule from its GED terms, the
// reduced molecular intensity sM(s) of the mixture, and the model arrays of a curve
// (model sM(s), atomic intensity, sector values, model total intensity) with its
// scale factor and t-factor.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "intensity/modkernel.h"

struct Molecule;

// Why an evaluation failed. The term sum may run in worker threads, which never end
// the run: they keep the fault and return, and the main thread reports it through
// ModFaultFatal after the join.
enum ModCode : int {
    ModOk = 0,
    ModNoGridPoint = 1,   // s is not a point of the molecule's s grid
    ModNoPairTable = 2,   // the molecule has no atom-pair table of g-functions
    ModNoPair = 3,        // a term's atom pair has no g-function
    ModBadAnhModel = 4,   // ImolAnhTermModel is neither Asym nor Morse
    ModBadTerm = 5,       // a term value lies outside the range the formula takes
    ModBadS = 6,          // s lies outside the range the formula takes
    ModDynamic = 7,       // a dynamic molecule where one grid point is asked for
    ModBadKind = 8,       // a molecule that is neither static nor dynamic
    ModBadGf = 9,         // a g-function value lies outside the range the formula takes
    ModNoMemory = 10,     // the prepared terms or the sums' work arrays could not be allocated
    ModNoPotential = 11,  // a dynamic molecule whose potential function is not read
    ModBadDynSum = 12,    // the average over the pseudoconformers leaves the double range
    ModNotFinite = 13,    // a sum came out beyond the range of doubles
};

// A failed evaluation: the code, the molecule, s, and the term (from 0, -1 none)
// with the g-function value it read.
struct ModFault {
    int code = ModOk;
    const Molecule* mol = nullptr;
    double s = 0.0;
    std::int64_t term = -1;
    double g = 0.0;
    std::int64_t point = -1;     // the point of a block evaluation (from 0)
};

// Largest magnitude of a term's multiplicity, r_a, amplitude, amplitude factor,
// asymmetry constant and g-function value. Far beyond any molecule, it keeps every
// product of the term formula inside the range of doubles.
inline constexpr double ModMaxTermValue = 1e10;
// Smallest |r_a| (Angstrom): the term divides by r_a, and a zero distance (from a
// term line of a standard without numbers, for one) has no molecular intensity.
inline constexpr double ModMinRa = 1e-6;
// Range of |s| (1/Angstrom) at which the term formula is evaluated; s = 0 gives 0.
inline constexpr double ModMinS = 1e-100;
inline constexpr double ModMaxS = 1e10;

// One GED term prepared for the evaluation at many s: the contribution at s is
// c g(s) exp(-s^2 u2 / 2) sin(s (ra - q s^2)) / s, with c = m / r_a, u2 the squared
// amplitude (l times the amplitude factor) and q s^2 the phase shift delta: q = kappa
// (ImolAnhTermModel Asym) or q = a u^4 / 6 (Morse: kappa = a l^4 / 6 for a Morse
// pair). This is the usual cumulant form of the molecular intensity of gas electron
// diffraction (e.g. I. Hargittai, M. Hargittai (eds.), Stereochemical Applications
// of Gas-Phase Electron Diffraction, Part A, VCH 1988).
//
// The members have no initialisers: the workers of a curve fill storage that nobody
// cleared before them (see ModArray).
struct ModTerm {
    double c;
    double u2;
    double ra;
    double q;
    const double* g;             // the pair's g-function on the molecule's grid
    std::int64_t term;           // index in the molecule's terms
    std::int64_t gi;             // g's index among the molecule's g-functions (< ngf)
};

// The allocator of ModArray: a new element is default-initialised, which leaves a
// double, an integer or a ModTerm as the memory holds it. The model of a curve sizes
// its arrays on the main thread and lets the workers write them; clearing them first
// would make the main thread take every cache line back from the processors that
// read it in the call before, which cost more than the preparation itself.
template <class T>
struct ModNoClear : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = ModNoClear<U>;
    };
    ModNoClear() = default;
    template <class U>
    ModNoClear(const ModNoClear<U>&) noexcept {}
    template <class U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>)
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
// An array whose resize leaves the new elements unset: each is written before it is
// read.
template <class T>
using ModArray = std::vector<T, ModNoClear<T>>;

// The terms of one molecule, checked and prepared once for many s values. A dynamic
// molecule holds one preparation per pseudoconformer (each with its own grid) and
// their coordinates. Valid while the molecules' terms, weights, settings and
// scattering data stay unchanged.
struct ModTerms {
    const Molecule* mol = nullptr;
    ModArray<ModTerm> terms;
    std::int64_t npts = 0;       // grid points that every g-function used holds
    std::size_t ngf = 0;         // g-functions of the molecule: each term's gi is less
    std::vector<ModTerms> pscs;  // dynamic: the pseudoconformers in order
    std::vector<double> coord;   // dynamic: their large-amplitude coordinates
};

// Checks and prepares the terms of the molecule, of a dynamic one for each of its
// pseudoconformers. 0, or the ModCode that fault describes (an unknown kind, a
// dynamic molecule without its potential, an unknown ImolAnhTermModel, no atom-pair
// table, a pair without a g-function, term values out of range, no memory). Reads
// only the molecules and the settings, writes no log: safe in worker threads.
int GintMolPrepare(const Molecule& mol, ModTerms& prep, ModFault& fault);
// The molecular intensity of a prepared dynamic molecule from those of its
// pseudoconformers, I[p] for pseudoconformer p in order, by its DynImolModel: sum,
// the sum of w_p I_p; integ, the trapezoid average over the coordinate x_p in
// pseudoconformer order, N/W with N = sum (w_(p-1) I_(p-1) + w_p I_p)(x_p - x_(p-1))/2
// and W the same without I (N when W = 0; 0 for fewer than two pseudoconformers);
// any other model 0. w_p is the pseudoconformer's weight (mole fraction). 0 with out
// set, or ModBadDynSum in fault. Safe in worker threads.
int GintDynCombine(const ModTerms& prep, const double* I, double s, double& out, ModFault& fault);
// Points of one block of the term sums: a fault stops the sums at the start of its
// block.
inline constexpr std::size_t ModBlockPoints = 64;

// Work arrays of GintPreparedBlock, 1 KB and the g-functions' cache: a local of the
// caller, which the first call of a molecule with more g-functions than it has room
// for enlarges.
struct ModBlockWork {
    double acc[ModBlockPoints];
    std::int64_t k[ModBlockPoints];
    ModGfCache gf;
};

// Molecular intensities of the prepared molecule at n points, the point i at grid
// point k[i] with s value s[i]: out[i] = the sum of the terms' contributions in term
// order, 0 for s = 0 and for a molecule without terms. Each value depends on its own
// point only, however the points are grouped, and lies within 1e-13 times the sum of
// the magnitudes of its terms of the plain scalar formula. 0, or ModNoGridPoint,
// ModBadS, ModBadGf or ModNotFinite in fault for the first point (fault.point) that
// has one. The traps are held only around the vector kernel; safe in worker threads.
int GintPreparedBlock(const ModTerms& prep, const std::int64_t* k, const double* s, std::size_t n,
                      double* out, ModFault& fault, ModBlockWork& work);
// GintPreparedBlock at a single point, with work arrays of its own;
// ModDynamic for a dynamic molecule, which has no one grid.
int GintPreparedAt(const ModTerms& prep, std::int64_t k, double s, double& out, ModFault& fault);
// Both steps for a single s.
int GintMolIntGrid(const Molecule& mol, std::int64_t k, double s, double& out, ModFault& fault);
// Ends the run with the message of the fault. Main thread only.
[[noreturn]] void ModFaultFatal(const ModFault& fault);

// Molecular intensity of the molecule at s, which must be a point of its grid; 0 at
// s = 0. Every failure ends the run.
double GintMolInt(Molecule* mol, double s);
// Atomic intensity of the molecule at s (a dynamic one through its first static
// pseudoconformer); 0 at s = 0. Other kinds and a missing grid point end the run.
double GintMolIat(Molecule* mol, double s);
// Model sM(s) of the mixture of all molecules: s M / Iat with M and Iat summed over
// the molecules weighted by their mole fractions. s must be a grid point of every
// molecule; every failure ends the run.
double sMs(double s);
// sMs at the n points s, out[j] for s[j]: the same values and the same first
// failure as sMs point by point, with each molecule's terms updated, checked and
// prepared once, at the first point that is not 0.
void sMsPoints(const double* s, std::size_t n, double* out);

// The four model arrays of curve cat-curve (both from 0), filled in this order
// before the model total intensity is read. A curve with a calibration standard
// (Std >= 0) is modelled by the standard at the curve's wavelength instead of the
// molecules. Every failure ends the run.
// smsMod: the model sM(s) without Scale.
void IntCalcModSms(int cat, int curve);
// iat: the atomic intensity of the model.
void IntCalcIat(int cat, int curve);
// sec: the sector function GedSector at each point's radius on the detector.
void IntCalcSec(int cat, int curve);
// Imod: the model total intensity of the curve's IModel from smsMod, iat, sec, bgl,
// Scale and Tfac as they are.
void IntCalcModInt(int cat, int curve);

// Least-squares scale of the model sM(s) to the experimental one:
// sum smsExp smsMod / sum smsMod^2. No points or a zero sum end the run.
double IntCalcScale(int cat, int curve);
// IntCalcScale stored into the curve's Scale.
void IntSetScale(int cat, int curve);
// Least-squares t-factor of the model total intensity: sum I Imod / sum Imod^2.
// No points or a zero sum end the run.
double IntCalcTfac(int cat, int curve);
// IntCalcTfac stored into the curve's Tfac.
void IntSetTfac(int cat, int curve);
