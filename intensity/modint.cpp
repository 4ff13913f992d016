// Model intensities of molecules and of the curves, and the scale factor and
// t-factor of a curve.
//
// The molecular intensity is evaluated at points of the molecule's own s grid, so
// the g-functions are read without interpolation. The term sum is the hot loop of
// every model and refinement: the terms are checked and prepared once, then each s
// costs one grid look-up and, per term, one exp and one sin. The range checks are
// plain comparisons, so the sum never raises a floating-point trap and can run in
// worker threads.
#include "intensity/modint.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "core/fatal.h"
#include "core/fpenv.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/threads.h"
#include "intensity/curves.h"
#include "intensity/modkernel.h"
#include "intensity/scatfac.h"
#include "intensity/sector.h"
#include "intensity/sgrid.h"
#include "intensity/standards.h"
#include "intensity/wavelength.h"
#include "molecule/gedterms.h"
#include "molecule/molecule.h"
#include "numerics/divcheck.h"
#include "vibration/dynweights.h"

namespace {
// 4 pi, as the s value s = 4 pi sin(theta/2) / lambda uses it.
constexpr double FourPi = 12.566370614359172;
// Codes of ImolAnhTermModel.
constexpr int AnhAsym = 1;
constexpr int AnhMorse = 2;
// Codes of DynImolModel.
constexpr int DynModelSum = 1;
constexpr int DynModelInteg = 2;

std::size_t Ix(std::int64_t i)
{
    return static_cast<std::size_t>(i);
}

int Fail(ModFault& f, int code, const Molecule& mol, double s, std::int64_t term, double g = 0.0)
{
    f.code = code;
    f.mol = &mol;
    f.s = s;
    f.term = term;
    f.g = g;
    return code;
}

// |x| within [lo, hi], quietly: a NaN is outside, and no comparison raises a trap.
bool Within(double x, double lo, double hi)
{
    const double a = std::fabs(x);
    return std::isgreaterequal(a, lo) && std::islessequal(a, hi);
}

// The curve cat-curve, or the end of the run naming the routine.
GedCurve& CurveOf(const char* routine, int cat, int curve)
{
    GedCurve* c = CurveFind(cat, curve);
    if (!c) Fatal(Msg("%s> Data set %d-%d does not exist.", routine, cat + 1, curve + 1));
    return *c;
}

// Points that every array of the curve holds.
std::size_t Points(const GedCurve& c)
{
    std::size_t n = c.npts > 0 ? static_cast<std::size_t>(c.npts) : 0;
    for (const std::vector<double>* a :
         {&c.s, &c.I, &c.Imod, &c.bgl, &c.smsMod, &c.smsExp, &c.iat, &c.sec})
        n = std::min(n, a->size());
    return n;
}

// Terms of every molecule up to date, with amplitudes and r_a ready (else the end).
void UpdateMolecules()
{
    for (Molecule& m : MolList) {
        MolUpdateTerms(&m);
        TermChk(&m, 2);
    }
}

// Only static and dynamic molecules have an atomic intensity; others end the run.
void CheckIatKind(const Molecule& m)
{
    if (m.kind != MolKindStatic && m.kind != MolKindDynamic)
        Fatal(Msg("GintMolIat> Invalid ED model for '%s'", m.name.c_str()));
}

// Iat of a molecule of the list for the mixture sums.
double ListMolIat(Molecule& m, double s)
{
    CheckIatKind(m);
    return MolGetIat(&m, s);
}

// s M / A, the reduced molecular intensity, when it is a finite number; s = 0 gives 0.
bool ReducedIntensity(double M, double s, double A, double& sm)
{
    sm = 0.0;
    if (s == 0.0) return true;
    const double num = M * s;
    if (QuotOverflows(num, A)) return false;
    sm = num / A;
    return true;
}

// The prepared terms of a molecule, or the end of the run with the fault.
ModTerms Prepared(const Molecule& m)
{
    ModTerms prep;
    ModFault fault;
    if (GintMolPrepare(m, prep, fault) != ModOk) ModFaultFatal(fault);
    return prep;
}

// The molecular intensity of prepared terms at s, found in the molecule's grid (the
// look-up index is a hint kept in the molecule; each pseudoconformer of a dynamic
// molecule has a grid of its own); a failure ends the run.
double PreparedInt(Molecule& m, const ModTerms& prep, double s)
{
    if (s == 0.0) return 0.0;
    if (m.kind == MolKindDynamic) {
        std::vector<double> I(prep.pscs.size(), 0.0);
        for (std::size_t p = 0; p < I.size(); p++) I[p] = PreparedInt(m.children[p], prep.pscs[p], s);
        double out = 0.0;
        ModFault fault;
        if (GintDynCombine(prep, I.data(), s, out, fault) != ModOk) ModFaultFatal(fault);
        return out;
    }
    if (prep.terms.empty()) return 0.0;
    double out = 0.0;
    ModFault fault;
    if (GintPreparedAt(prep, MolGfGridPoint(&m, s), s, out, fault) != ModOk) ModFaultFatal(fault);
    return out;
}

// The points of a curve go to the workers in chunks of a quarter block: a worker
// that is done takes the next chunk, so that a slower processor holds up the curve by
// one chunk at most (whole blocks left the 8 workers of a 1000-point curve two chunks
// each and half blocks four, too coarse for processors of unequal speed; a quarter
// costs one worker 1%). Every value is the sum of its own point's terms in term
// order, whichever worker takes its chunk.
constexpr std::size_t ModChunkPoints = ModBlockPoints / 4;
// The last points, a chunk's worth per worker, go in half chunks, so that the workers
// end closer together: the model was 3% faster on 8 workers.
constexpr std::size_t ModTailChunkPoints = ModChunkPoints / 2;

// The standard of a curve at the curve's wavelength: scattering factors at the
// voltage of Lam (an invalid Lam ends the run in LambdaToU).
Molecule& CurveStandard(const char* routine, int cat, int curve, const GedCurve& c)
{
    if (!StdName(c.Std))
        Fatal(Msg("%s> %d-%d: Invalid calibration standard (%d).", routine, cat + 1, curve + 1, c.Std));
    EnsureStd();
    Molecule& std = GedStdMols[static_cast<std::size_t>(c.Std)];
    ElScatCalc(std, Cfg.EDElScatFacMethod, Cfg.EDInelScatFacMethod, LambdaToU(c.Lam));
    return std;
}
} // namespace

namespace {
// The checks of a static molecule that come before its terms, in the order of a
// single pass: prep.terms sized to the terms but not filled, npts the grid's size.
int PrepareHead(const Molecule& mol, ModTerms& prep, ModFault& fault)
{
    if (mol.kind != MolKindStatic) return Fail(fault, ModBadKind, mol, 0.0, -1);
    const std::vector<GedTerm>& terms = mol.terms.terms;
    if (terms.empty()) return ModOk;
    const int anh = Cfg.ImolAnhTermModel;
    if (anh != AnhAsym && anh != AnhMorse) return Fail(fault, ModBadAnhModel, mol, 0.0, -1);
    const MolScattering& sc = mol.scat;
    const std::int64_t na = sc.ngfiAtoms;
    if (sc.Ngfi.empty() || na <= 0 ||
        static_cast<std::size_t>(na) * static_cast<std::size_t>(na) > sc.Ngfi.size())
        return Fail(fault, ModNoPairTable, mol, 0.0, -1);
    try {
        prep.terms.resize(terms.size());
    } catch (const std::bad_alloc&) {
        return Fail(fault, ModNoMemory, mol, 0.0, -1);
    } catch (const std::length_error&) {
        return Fail(fault, ModNoMemory, mol, 0.0, -1);
    }
    prep.npts = static_cast<std::int64_t>(sc.sGrid.size());
    prep.ngf = sc.gfFuncs.size();
    return ModOk;
}

// Terms t0 .. t1-1 of a molecule that passed PrepareHead checked and prepared into
// prep.terms; npts lowered to the shortest g-function they use. Reads the molecule
// and the settings only: the workers of a curve prepare a piece each.
int PrepareTerms(const Molecule& mol, ModTerms& prep, std::size_t t0, std::size_t t1, std::int64_t& npts,
                 ModFault& fault)
{
    const std::vector<GedTerm>& terms = mol.terms.terms;
    const int anh = Cfg.ImolAnhTermModel;
    const MolScattering& sc = mol.scat;
    const std::int64_t na = sc.ngfiAtoms;
    const auto nrec = static_cast<std::int64_t>(sc.gfFuncs.size());
    for (std::size_t t = t0; t < t1; t++) {
        const GedTerm& T = terms[t];
        const auto ti = static_cast<std::int64_t>(t);
        if (T.atomI < 0 || T.atomJ < 0 || T.atomI >= na || T.atomJ >= na)
            return Fail(fault, ModNoPair, mol, 0.0, ti);
        const std::int32_t r = sc.Ngfi[Ix(T.atomI * na + T.atomJ)];
        if (r < 0 || r >= nrec) return Fail(fault, ModNoPair, mol, 0.0, ti);
        const std::vector<double>& f = sc.gfFuncs[static_cast<std::size_t>(r)].f;
        const double m = static_cast<double>(T.termWord0);
        if (!Within(T.ra, ModMinRa, ModMaxTermValue) || !Within(m, 0.0, ModMaxTermValue) ||
            !Within(T.ampl, 0.0, ModMaxTermValue) || !Within(T.amplFactor, 0.0, ModMaxTermValue) ||
            !Within(T.asym, 0.0, ModMaxTermValue))
            return Fail(fault, ModBadTerm, mol, 0.0, ti);
        npts = std::min(npts, static_cast<std::int64_t>(f.size()));
        const double u = T.ampl * T.amplFactor;
        ModTerm& p = prep.terms[t];
        p.c = m / T.ra;
        p.u2 = u * u;
        p.ra = T.ra;
        p.q = anh == AnhAsym ? T.asym : T.asym * p.u2 * p.u2 / 6.0;
        p.g = f.data();
        p.term = ti;
        p.gi = r;
    }
    return ModOk;
}
// Terms of one piece of the preparation: the parts of the pool of a curve's model
// take pieces as they take chunks, so that a part that starts late leaves its share
// to the others.
constexpr std::size_t ModPrepTerms = 64;

// A piece of the preparation: terms t0 .. t1-1 of a static molecule (or
// pseudoconformer) into prep, the shortest g-function they use, and the first fault
// among them.
struct ModPrepPiece {
    const Molecule* mol = nullptr;
    ModTerms* prep = nullptr;
    std::size_t t0 = 0, t1 = 0;
    std::int64_t npts = 0;
    int code = ModOk;
    ModFault fault;
};

// The checks of a molecule that come before its terms, in the order of a single
// pass (a dynamic one's potential, then its pseudoconformers in order, each with its
// coordinate), appending the pieces of the static ones' terms, in that order, to
// pieces, whose terms are checked when they are run.
int PrepareHeads(const Molecule& mol, ModTerms& prep, ModFault& fault, std::vector<ModPrepPiece>& pieces)
{
    prep.mol = &mol;
    prep.terms.clear();
    prep.npts = 0;
    prep.ngf = 0;
    prep.pscs.clear();
    prep.coord.clear();
    if (mol.kind == MolKindDynamic) {
        if (mol.pot.potReady != 1) return Fail(fault, ModNoPotential, mol, 0.0, -1);
        const std::size_t n = mol.children.size();
        try {
            prep.pscs.resize(n);
            prep.coord.resize(n);
        } catch (const std::bad_alloc&) {
            return Fail(fault, ModNoMemory, mol, 0.0, -1);
        }
        for (std::size_t p = 0; p < n; p++) {
            if (int rc = PrepareHeads(mol.children[p], prep.pscs[p], fault, pieces); rc != ModOk) return rc;
            prep.coord[p] = DynCoordGet(&mol.children[p]);
        }
        return ModOk;
    }
    if (int rc = PrepareHead(mol, prep, fault); rc != ModOk) return rc;
    const std::size_t nt = prep.terms.size();
    try {
        for (std::size_t t0 = 0; t0 < nt; t0 += ModPrepTerms)
            pieces.push_back({&mol, &prep, t0, std::min(nt, t0 + ModPrepTerms), prep.npts, ModOk, {}});
    } catch (const std::bad_alloc&) {
        return Fail(fault, ModNoMemory, mol, 0.0, -1);
    }
    return ModOk;
}

// Runs the pieces in order, each preparation's npts the shortest of its pieces': 0,
// or the first fault.
int RunPieces(const std::vector<ModPrepPiece>& pieces, ModFault& fault)
{
    for (const ModPrepPiece& p : pieces) {
        std::int64_t npts = p.npts;
        if (int rc = PrepareTerms(*p.mol, *p.prep, p.t0, p.t1, npts, fault); rc != ModOk) return rc;
        p.prep->npts = std::min(p.prep->npts, npts);
    }
    return ModOk;
}
} // namespace

int GintMolPrepare(const Molecule& mol, ModTerms& prep, ModFault& fault)
{
    std::vector<ModPrepPiece> pieces;
    int rc = PrepareHeads(mol, prep, fault, pieces);
    if (rc == ModOk) rc = RunPieces(pieces, fault);
    if (rc != ModOk && mol.kind != MolKindDynamic) {
        prep.terms.clear();
        prep.npts = 0;
    }
    return rc;
}

int GintDynCombine(const ModTerms& prep, const double* I, double s, double& out, ModFault& fault)
{
    out = 0.0;
    const Molecule& mol = *prep.mol;
    const std::size_t n = std::min(prep.pscs.size(), mol.children.size());
    auto w = [&](std::size_t p) { return mol.children[p].molx; };
    if (mol.pot.DynImolModel == DynModelSum) {
        for (std::size_t p = 0; p < n; p++) out += w(p) * I[p];
        return ModOk;
    }
    if (mol.pot.DynImolModel != DynModelInteg || n < 2) return ModOk;
    double N = 0.0, W = 0.0;
    for (std::size_t p = 1; p < n; p++) {
        const double dx = prep.coord[p] - prep.coord[p - 1];
        N += (w(p - 1) * I[p - 1] + w(p) * I[p]) * dx / 2.0;
        W += (w(p - 1) + w(p)) * dx / 2.0;
    }
    if (W == 0.0) {
        out = N;
        return ModOk;
    }
    // Coordinates that go back and forth can leave W near 0.
    if (QuotOverflows(N, W)) return Fail(fault, ModBadDynSum, mol, s, -1);
    out = N / W;
    return ModOk;
}

namespace {
// Terms scanned together for a bad g-function value: of several bad values in one
// block, the scan names the first point of the first bunch of terms that has one,
// and its first term there, the same value whatever the vector kernel does.
constexpr std::size_t ModScanValues = 2048;

// The bad g-function value of the block of nb points from point j0 (grid points k, -1
// for none), which the kernel found: badG the point, badTerm and badValue its term
// and value.
void FirstBadGf(const ModTerms& prep, const std::int64_t* k, std::size_t j0, std::size_t nb, std::size_t& badG,
                const ModTerm*& badTerm, double& badValue)
{
    const std::size_t nt = prep.terms.size();
    const std::size_t bunch = std::max<std::size_t>(1, ModScanValues / nb);
    const std::size_t none = badG;
    for (std::size_t t0 = 0; t0 < nt && badG == none; t0 += bunch)
        for (std::size_t t = t0; t < std::min(nt, t0 + bunch); t++)
            for (std::size_t j = 0; j < nb; j++) {
                const double g = k[j] < 0 ? 0.0 : prep.terms[t].g[k[j]];
                if (!std::islessequal(std::fabs(g), ModMaxTermValue) && j0 + j < badG) {
                    badG = j0 + j;
                    badTerm = &prep.terms[t];
                    badValue = g;
                }
            }
}
} // namespace

int GintPreparedBlock(const ModTerms& prep, const std::int64_t* k, const double* s, std::size_t n,
                      double* out, ModFault& fault, ModBlockWork& work)
{
    for (std::size_t j = 0; j < n; j++) out[j] = 0.0;
    if (prep.terms.empty() || n == 0) return ModOk;
    const Molecule& mol = *prep.mol;
    // The first point whose s or grid index is refused: the sums stop before it.
    std::size_t stop = n;
    int stopCode = ModOk;
    for (std::size_t j = 0; j < n && stop == n; j++) {
        if (s[j] == 0.0) continue;
        if (!Within(s[j], ModMinS, ModMaxS))
            stop = j, stopCode = ModBadS;
        else if (k[j] < 0 || k[j] >= prep.npts)
            stop = j, stopCode = ModNoGridPoint;
    }
    // The first point with a g-function value out of range, and its first term.
    std::size_t badG = stop;
    const ModTerm* badTerm = nullptr;
    double badValue = 0.0;
    bool finite = true;
    const std::size_t nt = prep.terms.size();
    if (stop > 0 && !ModGfCacheFit(work.gf, prep.ngf)) {
        Fail(fault, ModNoMemory, mol, s[0], -1);
        fault.point = 0;
        return ModNoMemory;
    }
    for (std::size_t j0 = 0; j0 < stop; j0 += ModBlockPoints) {
        const std::size_t nb = std::min(ModBlockPoints, stop - j0);
        const double* sb = s + j0;
        for (std::size_t j = 0; j < nb; j++) work.k[j] = sb[j] == 0.0 ? -1 : k[j0 + j];
        if (ModKernelSum(prep.terms.data(), nt, work.k, sb, nb, work.acc, work.gf)) {
            FirstBadGf(prep, work.k, j0, nb, badG, badTerm, badValue);
            break;
        }
        // With the ranges checked, |c g| <= 1e26 and the sum and the division by s stay
        // far inside the double range.
        for (std::size_t j = 0; j < nb; j++) {
            out[j0 + j] = sb[j] == 0.0 ? 0.0 : work.acc[j] / sb[j];
            finite = finite && std::isfinite(out[j0 + j]);
        }
    }
    if (badG < stop) {
        // The points before the block of the fault keep their values; the block's own
        // are not set.
        for (std::size_t j = badG - badG % ModBlockPoints; j < n; j++) out[j] = 0.0;
        Fail(fault, ModBadGf, mol, s[badG], badTerm->term, badValue);
        fault.point = static_cast<std::int64_t>(badG);
        return ModBadGf;
    }
    if (stop < n) {
        Fail(fault, stopCode, mol, s[stop], stopCode == ModNoGridPoint ? prep.terms[0].term : -1);
        fault.point = static_cast<std::int64_t>(stop);
        return stopCode;
    }
    if (!finite)
        for (std::size_t j = 0; j < n; j++)
            if (!std::isfinite(out[j])) {
                Fail(fault, ModNotFinite, mol, s[j], -1);
                fault.point = static_cast<std::int64_t>(j);
                return ModNotFinite;
            }
    return ModOk;
}

int GintPreparedAt(const ModTerms& prep, std::int64_t k, double s, double& out, ModFault& fault)
{
    if (prep.mol && prep.mol->kind == MolKindDynamic) {
        out = 0.0;
        return Fail(fault, ModDynamic, *prep.mol, s, -1);
    }
    ModBlockWork work;
    return GintPreparedBlock(prep, &k, &s, 1, &out, fault, work);
}

int GintMolIntGrid(const Molecule& mol, std::int64_t k, double s, double& out, ModFault& fault)
{
    out = 0.0;
    if (s == 0.0) return ModOk;
    ModTerms prep;
    if (int rc = GintMolPrepare(mol, prep, fault); rc != ModOk) {
        fault.s = s;
        return rc;
    }
    return GintPreparedAt(prep, k, s, out, fault);
}

void ModFaultFatal(const ModFault& f)
{
    const Molecule* mol = f.mol;
    const char* name = mol ? mol->name.c_str() : "";
    const GedTerm* t = nullptr;
    if (mol && f.term >= 0 && f.term < static_cast<std::int64_t>(mol->terms.terms.size()))
        t = &mol->terms.terms[Ix(f.term)];
    const long ai = t ? static_cast<long>(t->atomI + 1) : 0;
    const long aj = t ? static_cast<long>(t->atomJ + 1) : 0;
    switch (f.code) {
    case ModNoGridPoint:
        Fatal(Msg("GF>%s> Not found g-function (atomic pair %ld,%ld) for s=%e\n", name, ai, aj, f.s));
    case ModNoPairTable:
        Fatal(Msg("GF>%s> Ngfi is not initialized. Has a Z-matrix been introduced?\n", name));
    case ModNoPair: Fatal(Msg("GF>%s> No g-function for atomic pair %ld,%ld.\n", name, ai, aj));
    case ModBadAnhModel: Fatal("Unknown ImolAnhTermModel");
    case ModBadTerm:
        Fatal(Msg("GintMolInt> Invalid GED term %ld (atoms %ld,%ld) of '%s': m=%ld, r_a=%e, l=%e, "
                  "factor=%e, a=%e.",
                  static_cast<long>(f.term + 1), ai, aj, name, t ? static_cast<long>(t->termWord0) : 0L,
                  t ? t->ra : 0.0, t ? t->ampl : 0.0, t ? t->amplFactor : 0.0, t ? t->asym : 0.0));
    case ModBadGf:
        Fatal(Msg("GintMolInt> Invalid g-function value (%e) of term %ld (atoms %ld,%ld) of '%s' at "
                  "s=%e.",
                  f.g, static_cast<long>(f.term + 1), ai, aj, name, f.s));
    case ModBadS: Fatal(Msg("GintMolInt> Invalid s value (%e) for '%s'.", f.s, name));
    case ModDynamic:
        Fatal(Msg("GintMolInt> '%s' is dynamic: its pseudoconformers have grids of their own.", name));
    case ModNoPotential: Fatal(Msg("Potential function has not been defined for '%s'", name));
    case ModBadDynSum:
        Fatal(Msg("GintMolInt> No finite average over the pseudoconformers of '%s' at s=%e.", name, f.s));
    case ModBadKind: Fatal(Msg("GintMolInt> Invalid ED model for '%s'", name));
    case ModNoMemory: Fatal("Memory allocation error.");
    default: Fatal(Msg("GintMolInt> Model evaluation of '%s' failed (code %d).", name, f.code));
    }
}

double GintMolInt(Molecule* mol, double s)
{
    if (!mol) Fatal("GintMolInt> No molecule.");
    if (s == 0.0) return 0.0;
    return PreparedInt(*mol, Prepared(*mol), s);
}

double GintMolIat(Molecule* mol, double s)
{
    if (!mol) Fatal("GintMolIat> No molecule.");
    if (s == 0.0) return 0.0;
    if (mol->kind != MolKindStatic && mol->kind != MolKindDynamic)
        Fatal(Msg("GintMolIat> Invalid ED model for '%s'", mol->name.c_str()));
    return MolGetIat(mol, s);
}

double sMs(double s)
{
    double sm = 0.0;
    sMsPoints(&s, 1, &sm);
    return sm;
}

void sMsPoints(const double* s, std::size_t n, double* out)
{
    if (MolList.empty()) Fatal("sMs> No molecules to calc sMs!");
    // The terms do not change from point to point: a molecule's update, check and
    // preparation at the first point stand for all, in a single point's order.
    std::vector<ModTerms> prep;
    FatalOnAllocFail([&] { prep.reserve(MolList.size()); });
    for (std::size_t j = 0; j < n; j++) {
        out[j] = 0.0;
        if (s[j] == 0.0) continue;
        double A = 0.0, M = 0.0;
        for (std::size_t i = 0; i < MolList.size(); i++) {
            Molecule& m = MolList[i];
            const bool first = prep.size() == i;
            if (first) {
                MolUpdateTerms(&m);
                TermChk(&m, 2);
            }
            A += m.molx * ListMolIat(m, s[j]);
            if (first) prep.push_back(Prepared(m));
            M += m.molx * PreparedInt(m, prep[i], s[j]);
        }
        if (!ReducedIntensity(M, s[j], A, out[j]))
            Fatal(Msg("sMs> No finite model sM(s) at s=%f (Iat=%e).", s[j], A));
    }
}

namespace {
// A static pseudoconformer of a dynamic molecule (depth first, in the order in which
// a single pass reaches them) with its grid point at each point of the curve: each
// has a grid of its own.
struct ModLeaf {
    Molecule* mol = nullptr;
    const ModTerms* prep = nullptr;
    ModArray<std::int64_t> k;                    // -1 where no term is summed
};

// What the parts of a curve's model share. Every part first prepares pieces of the
// terms; part 0, the main thread, waits for all of them and then makes the look-ups
// in point order (they keep a hint in the molecule, which a single pass leaves as it
// is), publishing in ready how many points are looked up; every part then sums the
// chunks whose points are ready, and stops when stop is set (a fault of the
// preparation or a look-up, which the main thread reports after the join in the
// order of a single pass). Each static pseudoconformer of a dynamic molecule has a
// grid and a hint of its own: a part looks one up over the whole curve as a task
// (leafTasks), and the sums wait for all of them. The main thread looks up, after
// its look-ups of Iat, the first one, whose hint those look-ups use as well, and in
// a debug run, whose look-ups may warn, all of them in the order of a single pass,
// publishing its progress in ready2.
struct ModSmsWork {
    std::vector<Molecule*> mols;
    std::vector<double> x;                       // their mole fractions
    std::vector<ModTerms> prep;
    std::vector<ModPrepPiece> pieces;
    std::atomic<std::size_t> nextPiece{0}, piecesDone{0};
    const double* s = nullptr;
    std::size_t n = 0;
    std::int64_t* k = nullptr;                   // [molecule * n + point], the curve's modGrid
    std::vector<ModArray<double>> M;             // [molecule][point]
    double* A = nullptr;                         // atomic intensity of the mixture, its modIat
    std::atomic<std::size_t> ready{0};
    std::vector<std::vector<ModLeaf>> leaves;    // [molecule]: a dynamic one's
    std::vector<ModLeaf*> mainLeaves;            // looked up by the main thread, in order
    std::vector<ModLeaf*> leafTasks;             // looked up by any part
    std::atomic<std::size_t> nextLeaf{0}, leavesDone{0}, ready2{0};
    std::atomic<bool> stop{false};
    bool prepFailed = false;
    std::size_t badIat = SIZE_MAX;               // molecule of a failed Iat look-up
    double badIatS = 0.0, badIatBest = 0.0;
    std::atomic<std::size_t> next{0};
    std::size_t fullChunks = 0;                  // chunks of ModChunkPoints, then of ModTailChunkPoints
    std::vector<std::size_t> faultPoint;         // [chunk], SIZE_MAX for none
    std::vector<ModFault> fault;                 // [chunk]
    // The parts also reduce their chunks into sms (the model sM(s)) up to the chunk's
    // fault, keeping the first point whose sM(s) is not finite.
    double* sms = nullptr;
    std::vector<std::size_t> reducedBad;         // [chunk], SIZE_MAX for none
};

struct ModSmsPart {
    ModSmsWork* w = nullptr;
    bool main = false;
    std::vector<double> dyn;                     // the pseudoconformers' values of a chunk
};

// Sets v to x, unless it holds x already, bit for bit (see GedCurve::modGrid).
template <class T>
void KeepOrSet(T& v, std::type_identity_t<T> x)
{
    if (std::memcmp(&v, &x, sizeof x) != 0) v = x;
}

// The grid point of a pseudoconformer at point j of the curve, as the single pass
// finds it (none at s = 0 or without terms).
void LeafLookUps(const ModSmsWork& w, ModLeaf& leaf, std::size_t j)
{
    const double s = w.s[j];
    leaf.k[j] = s != 0.0 && !leaf.prep->terms.empty() ? MolGfGridPoint(leaf.mol, s) : -1;
}

// The static pseudoconformers of a dynamic molecule and its prepared terms, depth
// first, into leaves.
void CollectLeaves(Molecule& m, const ModTerms& prep, std::vector<ModLeaf>& leaves)
{
    for (std::size_t p = 0; p < prep.pscs.size() && p < m.children.size(); p++) {
        if (m.children[p].kind == MolKindDynamic)
            CollectLeaves(m.children[p], prep.pscs[p], leaves);
        else
            leaves.push_back({&m.children[p], &prep.pscs[p], {}});
    }
}

// The work doubles that DynBlock needs for a prepared dynamic molecule and chunks of
// up to n points.
std::size_t DynNeed(const ModTerms& prep, std::size_t n)
{
    std::size_t deeper = 0;
    for (const ModTerms& c : prep.pscs)
        if (c.mol && c.mol->kind == MolKindDynamic) deeper = std::max(deeper, DynNeed(c, n));
    return prep.pscs.size() * (n + 1) + deeper;
}

// The intensities of a prepared dynamic molecule at the n points s of a chunk from
// point lo of the curve: its pseudoconformers' block sums, each at its own grid points
// (leaf, advanced past the static ones it reads), averaged point by point. The values
// and the first fault are those of a single pass, which at each point takes the
// pseudoconformers in order and then their average. Work: DynNeed doubles.
int DynBlock(const ModTerms& prep, const ModLeaf*& leaf, std::size_t lo, const double* s, std::size_t n,
             double* out, ModFault& fault, ModBlockWork& scratch, double* work)
{
    const std::size_t np = prep.pscs.size();
    double* I = work;
    double* at = work + np * n;
    std::size_t bad = n;
    for (std::size_t p = 0; p < np; p++) {
        const ModTerms& c = prep.pscs[p];
        ModFault f;
        int rc;
        if (c.mol && c.mol->kind == MolKindDynamic)
            rc = DynBlock(c, leaf, lo, s, n, I + p * n, f, scratch, at + np);
        else
            rc = GintPreparedBlock(c, (leaf++)->k.data() + lo, s, n, I + p * n, f, scratch);
        if (rc != ModOk && static_cast<std::size_t>(f.point) < bad) {
            bad = static_cast<std::size_t>(f.point);
            fault = f;
        }
    }
    for (std::size_t j = 0; j < bad; j++) {
        out[j] = 0.0;
        if (s[j] == 0.0) continue;
        for (std::size_t p = 0; p < np; p++) at[p] = I[p * n + j];
        if (const int rc = GintDynCombine(prep, at, s[j], out[j], fault); rc != ModOk) {
            fault.point = static_cast<std::int64_t>(j);
            return rc;
        }
    }
    return bad < n ? fault.code : ModOk;
}

// Part 0 between the preparation and the sums: the preparation checked, each
// molecule's npts taken from its pieces, then the look-ups. Whatever way it leaves,
// the others are not left waiting.
void ModSmsLookUps(ModSmsWork& w)
{
    struct Release {
        ModSmsWork& w;
        bool done = false;
        ~Release()
        {
            if (!done) w.stop.store(true, std::memory_order_release);
        }
    } release{w};
    for (int i = 0; w.piecesDone.load(std::memory_order_acquire) < w.pieces.size(); i++) ThrRelax(i);
    for (const ModPrepPiece& p : w.pieces) {
        if (p.code != ModOk) {
            w.prepFailed = true;
            return;
        }
        p.prep->npts = std::min(p.prep->npts, p.npts);
    }
    const bool warn = Cfg.debug != 0;
    for (std::size_t j = 0; j < w.n; j++) {
        const double s = w.s[j];
        double a = 0.0;
        for (std::size_t i = 0; i < w.mols.size(); i++) {
            double iat = 0.0, best = 0.0;
            if (MolIatAt(w.mols[i], s, iat, best, warn)) {
                w.badIat = i;
                w.badIatS = s;
                w.badIatBest = best;
                return;
            }
            a += w.x[i] * iat;
            const bool summed = s != 0.0 && !w.prep[i].terms.empty();
            KeepOrSet(w.k[i * w.n + j], summed ? MolGfGridPoint(w.mols[i], s) : -1);
        }
        KeepOrSet(w.A[j], a);
        if ((j + 1) % ModChunkPoints == 0 || j + 1 == w.n) w.ready.store(j + 1, std::memory_order_release);
    }
    if (!w.mainLeaves.empty())
        for (std::size_t j = 0; j < w.n; j++) {
            for (ModLeaf* leaf : w.mainLeaves) LeafLookUps(w, *leaf, j);
            if ((j + 1) % ModChunkPoints == 0 || j + 1 == w.n) w.ready2.store(j + 1, std::memory_order_release);
        }
    release.done = true;
}

// The look-up tasks of pseudoconformers, as long as any is left.
void LeafTasks(ModSmsWork& w)
{
    for (std::size_t t; (t = w.nextLeaf.fetch_add(1, std::memory_order_relaxed)) < w.leafTasks.size();) {
        for (std::size_t j = 0; j < w.n; j++) LeafLookUps(w, *w.leafTasks[t], j);
        w.leavesDone.fetch_add(1, std::memory_order_release);
    }
}

void ModSmsRun(ModSmsPart& part)
{
    ModSmsWork& w = *part.w;
    for (std::size_t p; (p = w.nextPiece.fetch_add(1, std::memory_order_relaxed)) < w.pieces.size();) {
        ModPrepPiece& piece = w.pieces[p];
        piece.code = PrepareTerms(*piece.mol, *piece.prep, piece.t0, piece.t1, piece.npts, piece.fault);
        w.piecesDone.fetch_add(1, std::memory_order_release);
    }
    if (part.main) ModSmsLookUps(w);
    LeafTasks(w);
    ModBlockWork scratch;
    // One hold for the chunks (the sums' own then change nothing): a chunk is a few
    // points, and a small molecule spent a third of a refinement switching the traps.
    // Every value of the loop is checked before it is used, as the sums check theirs.
    FpTrapsHeld held;
    const std::size_t chunks = w.faultPoint.size();
    for (std::size_t c; (c = w.next.fetch_add(1, std::memory_order_relaxed)) < chunks;) {
        const bool full = c < w.fullChunks;
        const std::size_t lo = full ? c * ModChunkPoints
                                    : w.fullChunks * ModChunkPoints + (c - w.fullChunks) * ModTailChunkPoints;
        const std::size_t n = std::min(full ? ModChunkPoints : ModTailChunkPoints, w.n - lo);
        for (int i = 0; w.ready.load(std::memory_order_acquire) < lo + n ||
                        w.ready2.load(std::memory_order_acquire) < lo + n ||
                        w.leavesDone.load(std::memory_order_acquire) < w.leafTasks.size();
             i++) {
            if (w.stop.load(std::memory_order_acquire)) return;
            ThrRelax(i);
        }
        for (std::size_t i = 0; i < w.prep.size(); i++) {
            ModFault f;
            const ModLeaf* leaf = w.leaves[i].data();
            const int rc = w.mols[i]->kind == MolKindDynamic
                               ? DynBlock(w.prep[i], leaf, lo, w.s + lo, n, w.M[i].data() + lo, f, scratch,
                                          part.dyn.data())
                               : GintPreparedBlock(w.prep[i], w.k + i * w.n + lo, w.s + lo, n,
                                                   w.M[i].data() + lo, f, scratch);
            if (rc == ModOk) continue;
            const std::size_t p = lo + static_cast<std::size_t>(f.point);
            if (p < w.faultPoint[c]) {
                w.faultPoint[c] = p;
                w.fault[c] = f;
            }
        }
        for (std::size_t j = lo; j < std::min(lo + n, w.faultPoint[c]); j++) {
            double M = 0.0;
            for (std::size_t i = 0; i < w.prep.size(); i++) M += w.x[i] * w.M[i][j];
            if (!ReducedIntensity(M, w.s[j], w.A[j], w.sms[j])) {
                w.reducedBad[c] = j;
                break;
            }
        }
    }
}

// The checks of the molecules before their terms, in order, on the main thread, and
// the pieces of the terms of the static molecules and pseudoconformers. A molecule
// that fails ends the run here, after the terms before it are checked as a single
// pass would check them.
void ModSmsPrepare(ModSmsWork& w)
{
    w.prep.resize(w.mols.size());
    for (std::size_t i = 0; i < w.mols.size(); i++) {
        const Molecule& m = *w.mols[i];
        ModFault fault;
        if (PrepareHeads(m, w.prep[i], fault, w.pieces) == ModOk) continue;
        ModFault first;
        if (RunPieces(w.pieces, first) != ModOk) ModFaultFatal(first);
        CheckIatKind(m);
        ModFaultFatal(fault);
    }
}
} // namespace

void IntCalcModSms(int cat, int curve)
{
    GedCurve& c = CurveOf("IntCalcModSms", cat, curve);
    const std::size_t n = Points(c);
    // The molecules of the model with the mole fractions they enter with.
    ModSmsWork w;
    if (c.Std >= 0) {
        w.mols.push_back(&CurveStandard("IntCalcModSms", cat, curve, c));
        w.x.push_back(1.0);
    } else {
        if (MolList.empty()) Fatal("sMs: No molecules to calc sMs!");
        UpdateMolecules();
        for (Molecule& m : MolList) {
            w.mols.push_back(&m);
            w.x.push_back(m.molx);
        }
    }
    if (n == 0) return;
    // The terms are checked and prepared once for all points; an unknown kind is
    // refused by the atomic intensity, as at the first point.
    ModSmsPrepare(w);
    w.s = c.s.data();
    w.n = n;
    const std::size_t nm = w.mols.size();
    w.M.resize(nm);
    for (std::size_t i = 0; i < nm; i++) w.M[i].resize(n);
    FatalOnAllocFail([&] {
        c.modGrid.resize(nm * n);
        c.modIat.resize(n);
    });
    w.k = c.modGrid.data();
    w.A = c.modIat.data();
    // The parts are the pool's threads, which take the chunks as they come: each
    // value is its own point's, whoever computes it.
    const std::size_t wanted = std::min<std::size_t>((n + ModChunkPoints - 1) / ModChunkPoints, INT32_MAX);
    const auto parts = static_cast<std::size_t>(std::max(1, ThrPoolSize(static_cast<int>(wanted))));
    w.fullChunks = (n - std::min(n, parts * ModChunkPoints)) / ModChunkPoints;
    const std::size_t rest = n - w.fullChunks * ModChunkPoints;
    const std::size_t chunks = w.fullChunks + (rest + ModTailChunkPoints - 1) / ModTailChunkPoints;
    w.faultPoint.assign(chunks, SIZE_MAX);
    w.fault.assign(chunks, ModFault{});
    w.sms = c.smsMod.data();
    w.reducedBad.assign(chunks, SIZE_MAX);
    // The pseudoconformers of the dynamic molecules: the first static one of each
    // shares its hint with the molecule's Iat, and a debug run keeps the order of the
    // single pass for the warnings of all of them.
    std::size_t dynNeed = 0;
    std::vector<ModSmsPart> tasks;
    FatalOnAllocFail([&] {
        w.leaves.resize(nm);
        for (std::size_t i = 0; i < nm; i++) {
            if (w.mols[i]->kind != MolKindDynamic) continue;
            CollectLeaves(*w.mols[i], w.prep[i], w.leaves[i]);
            dynNeed = std::max(dynNeed, DynNeed(w.prep[i], ModChunkPoints));
            const Molecule* shared = MolFirstStatic(w.mols[i]);
            for (ModLeaf& leaf : w.leaves[i]) {
                // The look-ups write every point of the others.
                if (leaf.prep->terms.empty()) {
                    leaf.k.assign(n, -1);
                    continue;
                }
                leaf.k.resize(n);
                if (leaf.mol == shared || Cfg.debug != 0)
                    w.mainLeaves.push_back(&leaf);
                else
                    w.leafTasks.push_back(&leaf);
            }
        }
        tasks.assign(parts, ModSmsPart{&w, false, {}});
        for (ModSmsPart& t : tasks) t.dyn.resize(dynNeed);
    });
    if (w.mainLeaves.empty()) w.ready2.store(n, std::memory_order_relaxed);
    tasks[0].main = true;
    ThrRunPool(tasks.data(), static_cast<int>(parts), +[](ModSmsPart& t) { ModSmsRun(t); },
               "IntCalcModSms> Cannot start thread.");
    // The faults in the order of a single pass: the preparation, the look-ups, then
    // the first point with a fault.
    if (w.prepFailed)
        for (const ModPrepPiece& p : w.pieces)
            if (p.code != ModOk) ModFaultFatal(p.fault);
    if (w.badIat < nm) MolIatFatal(w.mols[w.badIat], w.badIatS, w.badIatBest);
    auto reducedFatal = [&](std::size_t j) {
        Fatal(Msg("IntCalcModSms> %d-%d: No finite model sM(s) for point %d (s=%f, Iat=%e).", cat + 1,
                  curve + 1, static_cast<int>(j) + 1, c.s[j], w.A[j]));
    };
    // Within a chunk the reduction stopped at the chunk's fault.
    for (std::size_t ch = 0; ch < chunks; ch++) {
        if (w.reducedBad[ch] != SIZE_MAX) reducedFatal(w.reducedBad[ch]);
        if (w.faultPoint[ch] != SIZE_MAX) ModFaultFatal(w.fault[ch]);
    }
}

void IntCalcIat(int cat, int curve)
{
    GedCurve& c = CurveOf("IntCalcIat", cat, curve);
    const std::size_t n = Points(c);
    if (c.Std >= 0) {
        Molecule& std = CurveStandard("IntCalcIat", cat, curve, c);
        for (std::size_t j = 0; j < n; j++) c.iat[j] = MolGetIat(&std, c.s[j]);
        return;
    }
    for (Molecule& m : MolList)
        if (m.kind == MolKindDynamic && m.pot.potReady != 1)
            Fatal(Msg("Potential function has not been defined for '%s'", m.name.c_str()));
    for (std::size_t j = 0; j < n; j++) {
        double A = 0.0;
        for (Molecule& m : MolList)
            if (m.kind == MolKindStatic || m.kind == MolKindDynamic) A += m.molx * MolGetIat(&m, c.s[j]);
        c.iat[j] = A;
    }
}

void IntCalcSec(int cat, int curve)
{
    GedCurve& c = CurveOf("IntCalcSec", cat, curve);
    const int ci = cat + 1, ki = curve + 1;
    if (!std::isgreater(c.NtoP, 0.0))
        Fatal(Msg("%d-%d: Cannot calculate sector function, nozzle-to-detector distance is not defined.",
                  ci, ki));
    if (!std::isgreater(c.Lam, 0.0))
        Fatal(Msg("%d-%d: Cannot calculate sector function, electron wavelength is not defined.", ci, ki));
    const std::size_t n = Points(c);
    // Products beyond the double range (a huge NtoP, a scattering angle at 90
    // degrees) are refused below instead of trapped; the sector's own values are
    // held and checked as well, so one hold serves the whole loop.
    FpTrapsHeld held;
    for (std::size_t j = 0; j < n; j++) {
        const double s = c.s[j];
        const int pj = static_cast<int>(j) + 1;
        // sin(theta/2) = s Lam / 4 pi: beyond 1 the point has no scattering angle.
        const double half = s * c.Lam / FourPi;
        if (!Within(half, 0.0, 1.0))
            Fatal(Msg("IntCalcSec> %d-%d: No scattering angle for point %d (s=%f, s*Lam/4pi=%f).", ci, ki,
                      pj, s, half));
        double r = c.NtoP * std::tan(2.0 * std::asin(half));
        if (c.StoP != 0.0) r = r * (c.NtoP - c.StoP) / c.NtoP;
        if (!std::isfinite(r))
            Fatal(Msg("IntCalcSec> %d-%d: No finite detector radius for point %d (s=%f).", ci, ki, pj, s));
        c.sec[j] = SecValue(GedSector, r);
    }
}

void IntCalcModInt(int cat, int curve)
{
    GedCurve& c = CurveOf("IntCalcModInt", cat, curve);
    int model;
    if (c.IModel & ImodelMbgl)
        model = ImodelMbgl;
    else if (c.IModel & ImodelA1bgl)
        model = ImodelA1bgl;
    else if (c.IModel & ImodelA2bgl)
        model = ImodelA2bgl;
    else
        Fatal(Msg("Invalid model for the total intensity %d-%d", cat + 1, curve + 1));
    const std::size_t n = Points(c);
    // Products of settings and data far out of range are refused, not trapped.
    FpTrapsHeld held;
    for (std::size_t j = 0; j < n; j++) {
        const double q = c.smsMod[j] / c.s[j];
        double v;
        if (model == ImodelMbgl)
            v = c.bgl[j] * (1.0 + c.Scale * q);
        else if (model == ImodelA1bgl)
            v = c.Tfac * c.sec[j] * c.iat[j] * (1.0 + q + c.bgl[j]);
        else
            v = c.Tfac * c.sec[j] * c.iat[j] * (1.0 + q) + c.bgl[j];
        if (!std::isfinite(v))
            Fatal(Msg("IntCalcModInt> %d-%d: No finite model intensity for point %d (s=%f).", cat + 1,
                      curve + 1, static_cast<int>(j) + 1, c.s[j]));
        c.Imod[j] = v;
    }
}

double IntCalcScale(int cat, int curve)
{
    GedCurve& c = CurveOf("IntCalcScale", cat, curve);
    const std::size_t n = Points(c);
    double num = 0.0, den = 0.0, k = 0.0;
    {
        FpTrapsHeld held;
        for (std::size_t j = 0; j < n; j++) {
            num += c.smsExp[j] * c.smsMod[j];
            den += c.smsMod[j] * c.smsMod[j];
        }
        if (den != 0.0) k = num / den;
    }
    if (n == 0 || den == 0.0 || !std::isfinite(k))
        Fatal(Msg("Cannot calculate scale factor for %ld-%ld sM(s)", static_cast<long>(cat) + 1,
                  static_cast<long>(curve) + 1));
    return k;
}

void IntSetScale(int cat, int curve)
{
    const double k = IntCalcScale(cat, curve);
    CurveOf("IntSetScale", cat, curve).Scale = k;
}

double IntCalcTfac(int cat, int curve)
{
    GedCurve& c = CurveOf("IntCalcTfac", cat, curve);
    const std::size_t n = Points(c);
    double num = 0.0, den = 0.0, t = 0.0;
    {
        FpTrapsHeld held;
        for (std::size_t j = 0; j < n; j++) {
            num += c.I[j] * c.Imod[j];
            den += c.Imod[j] * c.Imod[j];
        }
        if (den != 0.0) t = num / den;
    }
    if (n == 0 || den == 0.0 || !std::isfinite(t))
        Fatal(Msg("Cannot calculate t-factor for %ld-%ld intensity.", static_cast<long>(cat) + 1,
                  static_cast<long>(curve) + 1));
    return t;
}

void IntSetTfac(int cat, int curve)
{
    const double t = IntCalcTfac(cat, curve);
    CurveOf("IntSetTfac", cat, curve).Tfac = t;
}
