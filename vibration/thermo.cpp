// Ideal-gas thermodynamic functions of one molecule.
//
// Everything is computed per molecule in long double: temperatures, pressures,
// masses, frequencies and scale factors arrive from the input at any size a double
// holds, and their products (T^2.5, x^2 of a mode, the partition functions) stay
// inside the range of long double, where the same products in double could
// overflow. The values are printed from long double with the documented layouts.
#include "vibration/thermo.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/log.h"
#include "core/parser.h"
#include "core/settings.h"
#include "molecule/inertia.h"
#include "molecule/molecule.h"
#include "molecule/pointgroups.h"
#include "molecule/symmetry.h"
#include "molecule/vibdata.h"
#include "vibration/vibio.h"
#include "vibration/vmod.h"

namespace {
using Real = long double;

// Constants in SI units (CODATA 2018 exact values where they are exact).
constexpr Real Amu = 1.6605390666e-27L;          // kg
constexpr Real Kb = 1.380649e-23L;               // J/K
constexpr Real H = 6.62607015e-34L;              // J s
constexpr Real H2 = 4.390480563272102e-67L;      // h^2
constexpr Real C = 299792458.0L;                 // m/s
constexpr Real Eh = 4.3597447222071e-18L;        // J
constexpr Real Na = 6.02214076e23L;              // 1/mol
constexpr Real Cal = 4.184L;                     // J
constexpr Real Atm = 101325.0L;                  // Pa
constexpr Real CmToJmol = 11.9626565638697L;     // J/mol per cm^-1
constexpr Real InvMToEh = 4.5563352529120097e-8L;  // Hartree per m^-1
constexpr Real EightPi2 = 78.95683520871486L;
constexpr Real EightPi3 = 248.05021344239853L;
constexpr Real SqrtPi = 1.7724538509055159L;
constexpr Real TwoPi = 6.283185307179586L;
constexpr Real Pi = 3.141592653589793L;
// h / (10^6 Hz): the numerator of the mean rotational term of msRRHO.
constexpr Real HPerMHz = 6.626070149999999e-40L;
// Below this m^1.5 T^2.5 / P (1000 times the printed limit) the classical
// translational partition function is uncertain.
constexpr Real TransCondLimit = 2.6078948641244365e-44L;
constexpr Real TransCondWarn = 2.6078948641244367e-41L;
// Largest exponent whose exponential long double holds with room to spare.
constexpr Real ExpMax = 11000.0L;

constexpr const char* Rule89 =
    "-----------------------------------------------------------------------------------------\n";
constexpr const char* Rule63 = "---------------------------------------------------------------\n";

// One contribution: entropy, heat capacities and energies per molecule (J/K, J).
struct Part {
    Real S = 0.0L, Cv = 0.0L, Cp = 0.0L, H = 0.0L, U = 0.0L;
};

// Keys of the command line.
struct Options {
    Real T = 0.0L;   // K
    Real P = 0.0L;   // atm
    bool trans = true, rot = true, vib = true, el = true;
};

// A value per molecule in Hartree, J/mol and cal/mol (or per K).
void LogValue(const char* fmt, Real v)
{
    LogMsg(fmt, v / Eh, v * Na, v * Na / Cal);
}

void LogSection(const Part& p, Real T, bool all)
{
    LogValue("   S= %.8Le Hartree/K  %.8Le J/(mol*K)    %.8Le cal/(mol*K)\n", p.S);
    LogValue("   TS=%.8Le Hartree    %.8Le J/mol        %.8Le cal/mol\n", T * p.S);
    if (!all) return;
    LogValue("   Cv=%.8Le Hartree/K  %.8Le J/(mol*K)    %.8Le cal/(mol*K)\n", p.Cv);
    LogValue("   Cp=%.8Le Hartree/K  %.8Le J/(mol*K)    %.8Le cal/(mol*K)\n", p.Cp);
    LogValue("   H= %.8Le Hartree    %.8Le J/mol        %.8Le cal/mol\n", p.H);
    LogValue("   U= %.8Le Hartree    %.8Le J/mol        %.8Le cal/mol\n", p.U);
}

// exp(lnq) as "%.8Le" would print it, also where the value is beyond long double.
std::string ExpText(Real lnq)
{
    if (lnq <= ExpMax) return Msg("%.8Le", std::exp(lnq));
    const Real e10 = lnq / std::log(10.0L);
    long ex = static_cast<long>(std::floor(e10));
    Real mant = std::pow(10.0L, e10 - static_cast<Real>(ex));
    std::string m = Msg("%.8Lf", mant);
    if (m[0] == '1' && m[1] == '0') {  // the mantissa rounded up to 10
        ex++;
        m = Msg("%.8Lf", mant / 10.0L);
    }
    return m + Msg("e+%ld", ex);
}

// A positive finite real read whole by strtod.
bool PositiveReal(const std::string& text, Real& v)
{
    double d = 0.0;
    if (!TextToReal(text.c_str(), d) || !std::isfinite(d) || !(d > 0.0)) return false;
    v = d;
    return true;
}

// The keys of the command line, then the temperature and pressure in use; false
// after the message of an unknown key or a bad value.
bool ReadOptions(const InpLine* cmd, Options& o)
{
    std::string tText = Msg("%g", Cfg.Temperature), pText = Msg("%g", Cfg.Pressure);
    o.T = Cfg.Temperature;
    o.P = Cfg.Pressure;
    if (cmd) {
        for (int i = 0; i < cmd->nkv(); i++) {
            const std::string& key = cmd->keys[static_cast<std::size_t>(i)];
            const std::string& value = cmd->values[static_cast<std::size_t>(i)];
            bool* flag = key == "CalcTrans" ? &o.trans
                         : key == "CalcRot" ? &o.rot
                         : key == "CalcVib" ? &o.vib
                         : key == "CalcEl"  ? &o.el
                                            : nullptr;
            bool ok = true;
            if (key == "Temperature") {
                tText = value;
                // 0 K and 0 atm have no logarithm: they are refused with the others.
                ok = PositiveReal(value, o.T);
            } else if (key == "Pressure") {
                pText = value;
                ok = PositiveReal(value, o.P);
            } else if (flag) {
                ok = value == "true" || value == "false";
                *flag = value == "true";
            } else {
                LogMsg("Invalid keyword '%s'\n", key.c_str());
                return false;
            }
            if (!ok) {
                LogMsg("Invalid %s value '%s'\n", key.c_str(), value.c_str());
                return false;
            }
        }
    }
    // The settings pass the BASE checks at 0, where no logarithm exists.
    if (!(o.T > 0.0L)) {
        LogMsg("Invalid %s value '%s'\n", "Temperature", tText.c_str());
        return false;
    }
    if (!(o.P > 0.0L)) {
        LogMsg("Invalid %s value '%s'\n", "Pressure", pText.c_str());
        return false;
    }
    return true;
}

// Shape of a molecule by its point group.
RotorShape ShapeOfGroup(const char* group)
{
    static const char* const Linear[] = {"Cinfv", "Dinfh"};
    static const char* const Spherical[] = {"T", "Th", "Td", "O", "Oh", "I", "Ih", "Kh"};
    static const char* const Asymmetric[] = {"C1", "Cs", "Ci", "C2", "D2", "C2v", "C2h", "D2h"};
    for (const char* g : Linear)
        if (!std::strcmp(g, group)) return RotorShape::Linear;
    for (const char* g : Spherical)
        if (!std::strcmp(g, group)) return RotorShape::Spherical;
    for (const char* g : Asymmetric)
        if (!std::strcmp(g, group)) return RotorShape::Asymmetric;
    return RotorShape::Symmetric;
}

// A linear molecule that its point group does not know as one: an inversion
// through the centre of mass carries every atom onto an atom of the same mass
// within this fraction of the largest distance from the centre. It matches the
// linearity test, which allows atoms off the line by about the same fraction.
constexpr Real InversionRel = 1e-3L;

// Rotational symmetry number of a linear molecule from its atoms: 2 when it is
// centrosymmetric (Dinfh), else 1 (Cinfv).
int LinearSymmetryNumber(const Molecule& mol)
{
    const MolAtoms& at = mol.atoms;
    const std::size_t n = std::min({at.masses.size(), at.x.size(), at.y.size(), at.z.size(),
                                    static_cast<std::size_t>(at.atomCount)});
    Real M = 0.0L, c[3] = {0.0L, 0.0L, 0.0L};
    for (std::size_t a = 0; a < n; a++) {
        M += at.masses[a];
        c[0] += at.masses[a] * static_cast<Real>(at.x[a]);
        c[1] += at.masses[a] * static_cast<Real>(at.y[a]);
        c[2] += at.masses[a] * static_cast<Real>(at.z[a]);
    }
    if (!(M > 0.0L)) return 1;
    std::vector<std::array<Real, 3>> r(n);
    Real far = 0.0L;
    for (std::size_t a = 0; a < n; a++) {
        r[a] = {at.x[a] - c[0] / M, at.y[a] - c[1] / M, at.z[a] - c[2] / M};
        far = std::max(far, std::hypot(r[a][0], r[a][1], r[a][2]));
    }
    const Real tol = InversionRel * far;
    for (std::size_t a = 0; a < n; a++) {
        if (!(at.masses[a] > 0.0)) continue;  // dummy atoms carry no mass
        bool found = false;
        for (std::size_t b = 0; b < n && !found; b++)
            found = at.masses[b] == at.masses[a] &&
                    std::hypot(r[a][0] + r[b][0], r[a][1] + r[b][1], r[a][2] + r[b][2]) <= tol;
        if (!found) return 1;
    }
    return 2;
}

Part Translation(const Molecule& mol, Real M, const Options& o)
{
    LogPrint("\n");
    LogPrint("Translational motion.\n");
    Part p;
    if (!o.trans) {
        LogPrint("  Skipped by user request.\n");
        return p;
    }
    if (!(M > 0.0L))
        Fatal(Msg("ThermoCalc> Invalid molecular mass of %s: %Lf amu", mol.name.c_str(), M));
    LogPrint("  Do integration instead of summation.\n");
    const Real m = M * Amu, T = o.T, P = o.P * Atm, kT = Kb * T;
    const Real cond = std::pow(m, 1.5L) * std::pow(T, 2.5L) / P;
    if (cond < TransCondWarn) {
        LogPrint("\n");
        LogPrint("   Warning! Integration can result in large uncertainty!\n");
        LogMsg("   Condition  %.6Le >> %.6Le is not satisfied. \n", cond, TransCondLimit);
        LogPrint("\n");
    }
    LogMsg("   Q= %.8Le \n", kT / P * std::pow(TwoPi * m * kT / H2, 1.5L));
    p.S = Kb * (2.5L * std::log(kT) + 1.5L * std::log(TwoPi * m / H2) - std::log(P) + 2.5L);
    p.Cv = 1.5L * Kb;
    p.Cp = 2.5L * Kb;
    p.H = 2.5L * kT;
    p.U = 1.5L * kT;
    LogSection(p, T, true);
    return p;
}

// moments: the shape of the rotor by the principal moments of inertia.
Part Rotation(Molecule& mol, const Options& o, RotorShape moments)
{
    LogPrint("\n");
    LogPrint("Rotational motion.\n");
    Part p;
    if (!o.rot) {
        LogPrint("  Skipped by user request.\n");
        return p;
    }
    const char* name = mol.name.c_str();
    const Real A = mol.rot.rotA.rrpatm, B = mol.rot.rotB.rrpatm, Cc = mol.rot.rotC.rrpatm;
    LogPrint("  Do integration instead of summation.\n");
    LogPrint("   Rotational constants (RRPATM, MHz):\n");
    LogMsg("   %.8Lf   %.8Lf   %.8Lf\n", A, B, Cc);
    SymRefresh(mol);
    const PointGroup& g = PointGroupTable[mol.sym.pointGroupRow];
    LogMsg("   Point group: %s\n", g.name);
    RotorShape top = ShapeOfGroup(g.name);
    int sigmaNumber = g.symmetryNumber;
    // A point group found at a tight tolerance misses the shape of a molecule
    // whose coordinates are only rounded (carbon dioxide 2.4e-5 Angstrom off a
    // line is C1 at the default SymTol): the principal moments decide, and a
    // straight molecule takes the symmetry number of its linear group.
    if (moments != top) {
        LogMsg("   Warning! The principal moments of inertia are not those of point group %s:"
               " the top type follows from the moments.\n",
               g.name);
        if (moments == RotorShape::Linear) sigmaNumber = LinearSymmetryNumber(mol);
        top = moments;
    }
    LogMsg("   Rotational symmetry number: %d\n", sigmaNumber);
    switch (top) {
    case RotorShape::Linear: LogPrint("   Linear molecule.\n"); break;
    case RotorShape::Spherical: LogPrint("   Spherical top.\n"); break;
    case RotorShape::Asymmetric: LogPrint("   Asymmetric top.\n"); break;
    case RotorShape::Symmetric:
        // Kappa = (2B - A - C)/(A - B) is -1 for a prolate top; for an oblate top
        // (A = B) it has no value, and Ray's (2B - A - C)/(A - C), +1 there, is shown.
        if (std::fabs(B - Cc) > std::fabs(A - B))
            LogMsg("   Oblate symmetric top. Kappa=%Lf\n",
                   A != Cc ? (2.0L * B - A - Cc) / (A - Cc) : 0.0L);
        else
            LogMsg("   Prolate symmetric top. Kappa=%Lf\n",
                   A != B ? (2.0L * B - A - Cc) / (A - B) : -1.0L);
        break;
    }
    const Real sigma = sigmaNumber;
    if (!(sigma >= 1.0L))
        Fatal(Msg("ThermoCalc> Invalid rotational symmetry number of %s: %d", name,
                  sigmaNumber));
    const Real T = o.T, kT = Kb * T;
    Real Q = 0.0L;
    if (top == RotorShape::Linear) {
        if (!(B > 0.0L))
            Fatal(Msg("ThermoCalc> Invalid rotational constant of %s: B=%Lf MHz", name, B));
        Q = kT / (H * B * 1e6L * sigma);
        p.S = Kb * (std::log(Q) + 1.0L);
        p.Cv = Kb;
        p.U = kT;
    } else {
        const Real abc = A * B * Cc;
        if (!(abc > 0.0L))
            Fatal(Msg("ThermoCalc> Invalid rotational constants of %s: A*B*C=%Le MHz^3", name,
                      abc));
        Q = SqrtPi * std::pow(kT / H, 1.5L) / (sigma * std::sqrt(abc) * 1e9L);
        p.S = Kb * (1.5L * std::log(kT / H) - 0.5L * std::log(abc * 1e18L / Pi) -
                    std::log(sigma) + 1.5L);
        p.Cv = 1.5L * Kb;
        p.U = 1.5L * kT;
    }
    p.Cp = p.Cv;
    p.H = p.U;
    LogMsg("   Q= %1.8Le \n", Q);
    LogSection(p, T, true);
    return p;
}

// 1 / (1 + (w0/w)^a), the switching function of msRRHO; the power is formed only
// where long double holds it.
Real Switch(Real w0, Real w, Real a)
{
    const Real r = w0 / w;
    if (r == 0.0L) return a == 0.0L ? 0.5L : 1.0L;
    if (a * std::log(r) > ExpMax) return 0.0L;
    return 1.0L / (1.0L + std::pow(r, a));
}

// The vibrations among the 3N frequencies, largest first: all but the translations
// and rotations, the 6 (linear: 5) nearest zero. The imaginary ones among them are
// named in one warning line; they stay in the list, negative, for the caller to skip.
std::vector<double> Vibrations(const std::vector<double>& all, bool linear)
{
    const std::vector<bool> external = VmodExternalModes(all, linear);
    std::vector<double> nu;
    for (std::size_t i = 0; i < all.size(); i++)
        if (!external[i]) nu.push_back(all[i]);
    std::sort(nu.begin(), nu.end(), std::greater<double>());
    std::string imaginary;
    for (double v : nu)
        if (v < 0.0) imaginary += Msg(" %e", v);
    if (!imaginary.empty())
        LogMsg(" Warning! Imaginary frequencies are left out:%s cm^-1\n", imaginary.c_str());
    return nu;
}

Part Vibration(const Molecule& mol, const Options& o, bool linear, Real Bav)
{
    LogPrint("\n");
    LogPrint("Vibrational motion.\n");
    Part p;
    if (!o.vib) {
        LogPrint("  Skipped by user request.\n");
        return p;
    }
    const MolThermo& th = mol.thermo;
    LogMsg(" Scale factor for frequencies: %.8f\n", th.ThermoFreqScale);
    if (!VibReady(mol.vib.VmodFreq, mol)) {
        LogPrint("  No vibrational frequencies were found!\n");
        return p;
    }
    const std::vector<double> nu = Vibrations(mol.vib.VmodFreq.v, linear);
    const Real T = o.T, kT = Kb * T;
    Real zpe = 0.0L, lnQ = 0.0L, cv = 0.0L, s = 0.0L, e = 0.0L;
    for (std::size_t i = 0; i < nu.size(); i++) {
        if (nu[i] < 0.0) continue;  // imaginary: named in the warning of Vibrations
        const Real w = static_cast<Real>(nu[i]) * th.ThermoFreqScale;
        // A frequency that the scale factor takes to zero has no oscillator either.
        if (!(nu[i] > th.ThermoFreqCutoff) || !(w > 0.0L)) {
            LogMsg(" Warning, vibrational frequency %e is below cutoff value (%e) and will be "
                   "ignored!\n",
                   nu[i], th.ThermoFreqCutoff);
            continue;
        }
        const Real x = H * C * (100.0L * w) / kT;
        const Real q = std::exp(-x);
        // 1 - q without the cancellation that would make it 0 for a tiny x.
        const Real omq = -std::expm1(-x);
        zpe += w / 2.0L;
        lnQ -= std::log(omq);
        cv += Kb * x * (x * q) / (omq * omq);
        const Real sHO = x * q / omq - std::log(omq);
        const Real eHO = x / 2.0L * (1.0L + q) / omq;
        Real sm = sHO, em = eHO;
        if (th.ThermoModel >= 2) {
            if (!(Bav > 0.0L))
                Fatal(Msg("ThermoCalc> Mean rotational constant of %s is 0: the msRRHO "
                          "entropy has no value.",
                          mol.name.c_str()));
            const Real mu = H / (EightPi2 * w * C * 100.0L);
            const Real mup = mu * Bav / (mu + Bav);
            const Real sFR = std::log(std::sqrt(EightPi3 * mup * kT / H2)) + 0.5L;
            const Real f1 = Switch(th.ThermoMSRRHOWcutoff1, w, th.ThermoMSRRHOWalpha1);
            sm = f1 * sHO + (1.0L - f1) * sFR;
            if (th.ThermoModel == 3) {
                const Real f2 = Switch(th.ThermoMSRRHOWcutoff2, w, th.ThermoMSRRHOWalpha2);
                em = f2 * eHO + (1.0L - f2) * 0.5L;
            }
        }
        s += sm;
        e += em;
    }
    p.S = Kb * s;
    p.U = kT * e;
    p.H = p.U;
    p.Cv = cv;
    p.Cp = cv;
    const Real zpeJ = zpe * CmToJmol;
    LogMsg("   ZPVE=%.8Le Hartree/Particle    %.8Le J/mol    %.8Le  cal/mol\n",
           zpe * 100.0L * InvMToEh, zpeJ, zpeJ / Cal);
    LogMsg("   Q= %s \n", ExpText(lnQ).c_str());
    LogSection(p, T, true);
    return p;
}

Part Electronic(const Molecule& mol, const Options& o)
{
    LogPrint("\n");
    LogPrint("Electronic motion.\n");
    Part p;
    if (!o.el) {
        LogPrint("  Skipped by user request.\n");
        return p;
    }
    const Real q = mol.SpinMult;
    LogMsg("   Q= %.8Le \n", q);
    p.S = Kb * std::log(q);
    LogSection(p, o.T, false);
    return p;
}

void LogTotal(const char* label, Real v)
{
    LogMsg("%-14s% .8Le  % .8Le  % .8Le\n", label, v / Eh, v * Na, v * Na / Cal);
}
} // namespace

int ThermoCalc(Molecule* mol, const InpLine* cmd)
{
    if (!mol) return 1;
    const char* name = mol->name.c_str();
    StdoutText(Msg("Calculation of thermodynamic functions for %s....", name));
    LogPrint("\n");
    LogPrint(Rule89);
    Options o;
    if (!ReadOptions(cmd, o)) return VibErr();
    LogMsg("Thermodynamic functions for %s\n", name);
    LogMsg("Temperature:    %.8Le K\n", o.T);
    LogMsg("Pressure:       %.8Le Atm (%.8Le Pascal)\n", o.P, o.P * Atm);

    const MolAtoms& at = mol->atoms;
    if (at.atomCount <= 0) Fatal("No atoms have been defined!");
    Real M = 0.0L;
    for (std::int64_t a = 0; a < at.atomCount && a < static_cast<std::int64_t>(at.masses.size());
         a++)
        M += at.masses[static_cast<std::size_t>(a)];
    LogMsg("Molecular mass: %.8Lf amu\n", M);

    const MolThermo& th = mol->thermo;
    switch (th.ThermoModel) {
    case 1: LogPrint("Using model: sRRHO\n"); break;
    case 2:
    case 3:
        LogMsg("Using model: msRRHO-%d\n", th.ThermoModel - 1);
        LogMsg(" ThermoMSRRHOWcutoff1=%.8f cm^-1\n", th.ThermoMSRRHOWcutoff1);
        LogMsg(" ThermoMSRRHOWalpha1=%.8f\n", th.ThermoMSRRHOWalpha1);
        if (th.ThermoModel == 3) {
            LogMsg(" ThermoMSRRHOWcutoff2=%.8f cm^-1\n", th.ThermoMSRRHOWcutoff2);
            LogMsg(" ThermoMSRRHOWalpha2=%.8f\n", th.ThermoMSRRHOWalpha2);
        }
        break;
    default: Fatal(Msg("Unknown thermodynamic model %d", th.ThermoModel));
    }

    const bool many = at.realAtomCount >= 2;
    Real Bav = 0.0L;
    RotorShape moments = RotorShape::Asymmetric;
    bool linear = false;
    if (many) {
        // The principal moments tell a linear molecule (5 external modes) also when
        // the rotational section is skipped.
        MolCalcRotConst(*mol, 0);
        const MolRotation& r = mol->rot;
        moments = RotorShapeOf(r.rotA.rrpatm, r.rotB.rrpatm, r.rotC.rrpatm);
        linear = moments == RotorShape::Linear;
        // The mean rotational constant of msRRHO; the A of a linear molecule is
        // that of no rotation, however large the rounding of its coordinates makes it.
        Real sum = 0.0L;
        int used = 0;
        for (const RotConstAxis* axis : {&mol->rot.rotA, &mol->rot.rotB, &mol->rot.rotC})
            if (axis->rrpatm > 0.0 && !(linear && axis == &mol->rot.rotA)) {
                sum += axis->rrpatm;
                used++;
            }
        if (used) Bav = HPerMHz / (sum / used);
    }

    const Part tr = Translation(*mol, M, o);
    Part rot, vib;
    if (many) {
        rot = Rotation(*mol, o, moments);
        vib = Vibration(*mol, o, linear, Bav);
    }
    const Part el = Electronic(*mol, o);

    const Real U = tr.U + rot.U + vib.U;
    const Real Hh = tr.H + rot.U + vib.U;
    const Real S = tr.S + rot.S + vib.S + el.S;
    const Real TS = o.T * S;
    const Real G = Hh - TS;
    LogPrint("\n");
    LogPrint("Total values:\n");
    LogPrint(Rule63);
    LogPrint("   Function  |  Hartree(/K)  |    J/mol(*K)   |   cal/mol(*K)\n");
    LogPrint(Rule63);
    LogTotal("U", U);
    LogTotal("[H(T)-H(0)]", Hh);
    LogTotal("S", S);
    LogTotal("TS", TS);
    LogTotal("G", G);
    LogTotal("Cv", tr.Cv + rot.Cv + vib.Cv);
    LogTotal("Cp", tr.Cp + rot.Cv + vib.Cv);
    LogPrint(Rule63);
    if (mol->ElEnergy != 0.0) {
        const Real el0 = mol->ElEnergy;
        LogPrint("\n");
        LogMsg("Taking into account electronic energy: % .12f Hartree\n", mol->ElEnergy);
        LogMsg(" Total thermal energy:                 % .12Lf Hartree\n", U / Eh + el0);
        LogMsg(" Total enthalpy:                       % .12Lf Hartree\n", Hh / Eh + el0);
        LogMsg(" Total Gibbs free energy:              % .12Lf Hartree\n", G / Eh + el0);
    }
    LogPrint(Rule89);
    LogPrint("\n");
    StdoutText("Ok\n");
    return 0;
}
