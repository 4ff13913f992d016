// Atomic scattering factors of a molecule on its s grid.
//
// The atomic intensity is Iat(s) = sum_e n_e (f_e(s)^2 + 4 S_e(s) / (a0^2 s^4)) and
// the g-function of the element kinds a and b is 2 f_a f_b, or 2 |F_a| |F_b|
// cos(eta_a - eta_b) with complex partial-wave amplitudes (Hargittai & Hargittai,
// Stereochemical Applications of Gas-Phase Electron Diffraction, VCH 1988, ch. 1).
// The elastic amplitudes: the first Born approximation for a screened Coulomb
// (Wentzel) potential, f = 2 gamma Z / (a0 (s^2 + Z^(2/3)/a0^2)), and for the
// five-Gaussian fit of Peng et al., Acta Cryst. A52 (1996) 257, each optionally with
// the correction term Z^2 alpha^2 atan(s/(4 pi k))/s; or the partial-wave tables.
// The inelastic term uses the incoherent scattering function S (Morse's form,
// e.g. International Tables for Crystallography, Vol. C, 4.3.1).
#include "intensity/scatfac.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/fatal.h"
#include "core/fpenv.h"
#include "core/log.h"
#include "intensity/scatblock.h"
#include "intensity/scattab.h"
#include "intensity/wavelength.h"
#include "molecule/molecule.h"
#include "numerics/machar.h"
#include "numerics/spline.h"

namespace {
constexpr double FourPi = 12.566370614359172;
constexpr double FourPi2 = 39.47841760435743;    // 4 pi^2
constexpr double TwoPiA0 = 3.3249184764493798;   // 2 pi a0, Angstrom
constexpr double TwoPi2A0 = 10.44553945939834;   // 2 pi^2 a0, Angstrom
constexpr double A0Sq = 0.2800285205406577;      // a0^2, Angstrom^2
constexpr double FineStructure = 0.0072973525693;
constexpr double NaturalEnd = 1e30;

// Highest atomic number each elastic method has data for, and the limit that any
// inelastic method sets (the incoherent functions exist up to uranium).
constexpr int PwZmax = 92;
constexpr int Born1Pot1Zmax = 200;
constexpr int Born1Tab1Zmax = ScatBorn1Rows - 1;
constexpr int InelZmax = ScatPwDataZ;

// Voltage limits, kV: the partial-wave tables end at 90 kV and are extrapolated up
// to 100; the Born amplitudes grow with gamma, and this bound keeps their squares
// and the atomic intensity far from overflow.
constexpr double PwMaxU = 100.0;
constexpr double BornMaxU = 1.0e12;
// Largest grid value, 1/Angstrom: far beyond 4 pi / lambda of any electron beam
// used for diffraction, and small enough that s^2, s^4 and the extrapolated table
// splines stay finite.
constexpr double ScatMaxS = 1.0e4;

std::size_t Ix(long i)
{
    return static_cast<std::size_t>(i);
}

// Steps 1 to 3 common to all methods: the tables the codes need, then the voltage,
// the elements and the block. Nothing of the molecule changes before they pass.
void Frame(Molecule& mol, int elMethod, int inelMethod, double U, const char* name, int zmaxEl,
           double maxU)
{
    if (inelMethod < InelMethodNone || inelMethod > InelMethodMorseTab2)
        Fatal(Msg("Invalid method %d for calculation of inelastic scattering factors.", inelMethod));
    ScatTabInit(elMethod, inelMethod);
    const char* mname = mol.name.c_str();
    if (!(U > 0.0) || U > maxU)
        Fatal(Msg("Cannot calculate %s elastic scattering factors for '%s' for accelerating voltage "
                  "U=%f", name, mname, U));
    int zmax = inelMethod == InelMethodNone ? zmaxEl : std::min(zmaxEl, InelZmax);
    for (const FormulaItem& it : mol.formulaItems)
        if (it.atomicNumber < 1 || it.atomicNumber > zmax)
            Fatal(Msg("Cannot calculate %s elastic scattering factors for '%s', there are no data for "
                      "the element %c%c (Z=%d)", name, mname, it.symbol[0], it.symbol[1],
                      it.atomicNumber));
    const MolScattering& sc = mol.scat;
    long n = sc.sGridCount;
    bool shaped = n > 0 && static_cast<long>(sc.sGrid.size()) == n &&
                  static_cast<long>(sc.Iat.size()) == n &&
                  static_cast<int>(sc.gfFuncs.size()) == GfExpectedCount(mol);
    for (const GfFunc& g : sc.gfFuncs)
        shaped = shaped && static_cast<long>(g.f.size()) == n && static_cast<long>(g.y2.size()) == n;
    if (!shaped) Fatal(Msg("ElScatCalc> Scattering grid of '%s' is not initialized.", mname));
    double last = sc.sGrid[Ix(n - 1)];
    if (sc.sGrid[0] < 0.0 || last > ScatMaxS)
        Fatal(Msg("ElScatCalc> Invalid s value (%e) in the grid of '%s'.",
                  sc.sGrid[0] < 0.0 ? sc.sGrid[0] : last, mname));
}

// The loaded set that holds the incoherent functions of the inelastic method.
ScatSet& InelSet(int inelMethod)
{
    return inelMethod == InelMethodMorseTab1 ? ScatSet1 : ScatSet2;
}

// Iat from the elastic amplitudes amp[item][k] of every formula item (F for the
// partial-wave methods), with the inelastic term above s = eps.
void FillIat(Molecule& mol, int inelMethod, const std::vector<std::vector<double>>& amp)
{
    MolScattering& sc = mol.scat;
    long n = sc.sGridCount;
    const double* s = sc.sGrid.data();
    std::fill(sc.Iat.begin(), sc.Iat.end(), 0.0);
    std::vector<double> S;
    if (inelMethod != InelMethodNone) S.resize(Ix(n));
    for (std::size_t e = 0; e < mol.formulaItems.size(); e++) {
        const FormulaItem& it = mol.formulaItems[e];
        double ne = it.count;
        if (inelMethod != InelMethodNone)
            ScatSRead(InelSet(inelMethod), it.atomicNumber, s, n, S.data());
        for (long k = 0; k < n; k++) {
            double f = amp[e][Ix(k)];
            sc.Iat[Ix(k)] += ne * f * f;
            if (inelMethod != InelMethodNone && s[k] > MathInfo.eps) {
                double s2 = s[k] * s[k];
                sc.Iat[Ix(k)] += ne * 4.0 * S[Ix(k)] / (A0Sq * (s2 * s2));
            }
        }
    }
}

// The g-functions in pair order: for each item j, each item i from j on, the pair
// (j, j) only with more than one atom. pair(j, i, k) gives the undoubled value.
template <class PairValue>
void FillGf(Molecule& mol, PairValue pair)
{
    MolScattering& sc = mol.scat;
    long n = sc.sGridCount;
    const std::vector<FormulaItem>& items = mol.formulaItems;
    std::size_t r = 0;
    for (std::size_t j = 0; j < items.size(); j++) {
        for (std::size_t i = j; i < items.size(); i++) {
            if (i == j && items[j].count <= 1) continue;
            GfFunc& g = sc.gfFuncs[r++];
            g.sym1[0] = items[j].symbol[0];
            g.sym1[1] = items[j].symbol[1];
            g.sym2[0] = items[i].symbol[0];
            g.sym2[1] = items[i].symbol[1];
            for (long k = 0; k < n; k++) g.f[Ix(k)] = 2.0 * pair(j, i, k);
        }
    }
    if (n < 2) {
        // One point has no curvature.
        for (GfFunc& g : sc.gfFuncs) std::fill(g.y2.begin(), g.y2.end(), 0.0);
        return;
    }
    RealVec x(1, n), y(1, n), y2(1, n);
    for (long k = 0; k < n; k++) x[k + 1] = sc.sGrid[Ix(k)];
    for (GfFunc& g : sc.gfFuncs) {
        for (long k = 0; k < n; k++) y[k + 1] = g.f[Ix(k)];
        bool finite = true;
        {
            // Curve points that lie extremely close together make the spline's
            // divided differences overflow; that is refused below, not trapped.
            FpTrapsHeld held;
            spline_y2(x, y, static_cast<int>(n), NaturalEnd, NaturalEnd, y2);
            for (long k = 1; k <= n; k++) finite = finite && std::isfinite(y2[k]);
        }
        if (!finite)
            Fatal(Msg("ElScatCalc> Cannot make the spline of g-function %c%c-%c%c for '%s'.",
                      g.sym1[0], g.sym1[1], g.sym2[0], g.sym2[1], mol.name.c_str()));
        for (long k = 0; k < n; k++) g.y2[Ix(k)] = y2[k + 1];
    }
}

// The Born amplitudes of every item over the grid, with the correction term for the
// C1 methods. tab: the five-Gaussian table, else the screened Coulomb potential.
std::vector<std::vector<double>> BornAmplitudes(const Molecule& mol, double U, bool tab, bool c1)
{
    const MolScattering& sc = mol.scat;
    long n = sc.sGridCount;
    double gamma = RelGamma(U);
    double alpha2 = FineStructure * FineStructure;
    std::vector<std::vector<double>> amp;
    for (const FormulaItem& it : mol.formulaItems) {
        std::vector<double> f(Ix(n));
        double Z = it.atomicNumber;
        double ke = std::cbrt(Z) / TwoPiA0;
        const ScatBorn1Row* row = tab ? &ScatTabBorn1Tab1[it.atomicNumber] : nullptr;
        for (long k = 0; k < n; k++) {
            double s = sc.sGrid[Ix(k)];
            double v;
            if (tab) {
                double x = s / FourPi;
                double x2 = x * x;
                double sum = 0.0;
                for (int i = 0; i < 5; i++) sum += row->a[i] * std::exp(-row->b[i] * x2);
                v = gamma * sum;
            } else {
                v = gamma * Z / ((s * s / FourPi2 + ke * ke) * TwoPi2A0);
            }
            if (c1) {
                // atan(s/(4 pi k))/s tends to 1/(4 pi k) at s = 0.
                if (s > MathInfo.eps)
                    v += Z * Z * alpha2 * std::atan(s / (FourPi * ke)) / s;
                else
                    v += Z * Z * alpha2 / (FourPi * ke);
            }
            f[Ix(k)] = v;
        }
        amp.push_back(std::move(f));
    }
    return amp;
}

int ElScatBorn(Molecule& mol, int elMethod, int inelMethod, double U, bool tab)
{
    FatalOnAllocFail([&] {
        std::vector<std::vector<double>> f = BornAmplitudes(
            mol, U, tab, elMethod == ElMethodBorn1Pot1C1 || elMethod == ElMethodBorn1Tab1C1);
        FillIat(mol, inelMethod, f);
        FillGf(mol, [&](std::size_t j, std::size_t i, long k) { return f[j][Ix(k)] * f[i][Ix(k)]; });
    });
    return 0;
}
} // namespace

int ElScatBorn1Pot1(Molecule& mol, int elMethod, int inelMethod, double U)
{
    Frame(mol, elMethod, inelMethod, U, "Born1Pot1", Born1Pot1Zmax, BornMaxU);
    return ElScatBorn(mol, elMethod, inelMethod, U, false);
}

int ElScatBorn1Tab1(Molecule& mol, int elMethod, int inelMethod, double U)
{
    Frame(mol, elMethod, inelMethod, U, "Born1Tab1", Born1Tab1Zmax, BornMaxU);
    return ElScatBorn(mol, elMethod, inelMethod, U, true);
}

int ElScatPw(Molecule& mol, int elMethod, int inelMethod, double U)
{
    Frame(mol, elMethod, inelMethod, U, "Pw", PwZmax, PwMaxU);
    ScatSet& set = elMethod == ElMethodPwTab1 ? ScatSet1 : ScatSet2;
    MolScattering& sc = mol.scat;
    long n = sc.sGridCount;
    FatalOnAllocFail([&] {
        std::vector<std::vector<double>> F, eta;
        for (const FormulaItem& it : mol.formulaItems) {
            std::vector<double> f(Ix(n)), e(Ix(n));
            ScatPwRead(set, it.atomicNumber, ScatPwModulus, U, sc.sGrid.data(), n, f.data());
            ScatPwRead(set, it.atomicNumber, ScatPwPhase, U, sc.sGrid.data(), n, e.data());
            F.push_back(std::move(f));
            eta.push_back(std::move(e));
        }
        FillIat(mol, inelMethod, F);
        FillGf(mol, [&](std::size_t j, std::size_t i, long k) {
            return F[j][Ix(k)] * F[i][Ix(k)] * std::cos(eta[j][Ix(k)] - eta[i][Ix(k)]);
        });
    });
    return 0;
}

int ElScatCalc(Molecule& mol, int elMethod, int inelMethod, double U)
{
    MolScattering& sc = mol.scat;
    // A cached voltage of 0 means nothing is cached.
    if (elMethod == sc.scatElMethod && inelMethod == sc.scatInelMethod && sc.scatVoltage > 0.0 &&
        std::fabs(U - sc.scatVoltage) <= MathInfo.eps)
        return 0;
    switch (elMethod) {
    case ElMethodPwTab1:
    case ElMethodPwTab2: ElScatPw(mol, elMethod, inelMethod, U); break;
    case ElMethodBorn1Pot1:
    case ElMethodBorn1Pot1C1: ElScatBorn1Pot1(mol, elMethod, inelMethod, U); break;
    case ElMethodBorn1Tab1:
    case ElMethodBorn1Tab1C1: ElScatBorn1Tab1(mol, elMethod, inelMethod, U); break;
    default: Fatal(Msg("Invalid method %d for calculation of elastic scattering factors.", elMethod));
    }
    sc.scatReady = 1;
    sc.scatElMethod = elMethod;
    sc.scatInelMethod = inelMethod;
    sc.scatVoltage = U;
    return 0;
}
