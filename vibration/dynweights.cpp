// The large-amplitude coordinate, the readiness tests of the basic pseudoconformers
// and the Boltzmann weights of the pseudoconformers.
#include "vibration/dynweights.h"

#include <cmath>
#include <cstddef>
#include <vector>

#include "core/fatal.h"
#include "core/fpenv.h"
#include "core/log.h"
#include "core/settings.h"
#include "molecule/gedterms.h"
#include "molecule/molecule.h"
#include "molecule/zmatrix.h"
#include "numerics/machar.h"
#include "vibration/potential.h"

namespace {
// kJ per J: RT is taken in kJ/mol, as the potential is.
constexpr double KJPerJ = 0.001;

// Index of the first parameter of the family with a negative group, or -1.
long FirstNegative(const ZmFamily& f, std::int64_t count)
{
    const std::size_t n = std::min<std::size_t>(count > 0 ? static_cast<std::size_t>(count) : 0,
                                                 std::min(f.groups.size(), f.values.size()));
    for (std::size_t i = 0; i < n; i++)
        if (f.groups[i] < 0) return static_cast<long>(i);
    return -1;
}

void SetFamily(ZmFamily& f, std::int64_t count, double x)
{
    const std::size_t n = std::min<std::size_t>(count > 0 ? static_cast<std::size_t>(count) : 0,
                                                 std::min(f.groups.size(), f.values.size()));
    for (std::size_t i = 0; i < n; i++)
        if (f.groups[i] == -1) f.values[i] = x;
}

// The basic pseudoconformers of a dynamic molecule.
std::size_t BasicCount(const Molecule& dyn)
{
    const std::size_t nb = dyn.basicPsconfCount > 0 ? static_cast<std::size_t>(dyn.basicPsconfCount) : 0;
    return std::min(nb, dyn.children.size());
}

template <class Test>
int AllBasic(const Molecule* dyn, Test test)
{
    if (!dyn) return 0;
    for (std::size_t k = 0; k < BasicCount(*dyn); k++)
        if (!test(dyn->children[k])) return 0;
    return 1;
}
} // namespace

double DynCoordGet(const Molecule* psc)
{
    const MolZmatrix& zm = psc->zm;
    const ZmFamily* fams[] = {&zm.dihedral, &zm.angle, &zm.bond, &zm.cart};
    const std::int64_t counts[] = {zm.nDihedral, zm.nAngle, zm.nBond, zm.nCart};
    for (int f = 0; f < 4; f++) {
        const long i = FirstNegative(*fams[f], counts[f]);
        if (i >= 0) return fams[f]->values[static_cast<std::size_t>(i)];
    }
    return 0.0;
}

void DynCoordSet(Molecule* psc, double x)
{
    MolZmatrix& zm = psc->zm;
    SetFamily(zm.bond, zm.nBond, x);
    SetFamily(zm.angle, zm.nAngle, x);
    SetFamily(zm.dihedral, zm.nDihedral, x);
    SetFamily(zm.cart, zm.nCart, x);
}

int DynPrmReady(const Molecule* dyn)
{
    return AllBasic(dyn, [](const Molecule& p) { return (p.zm.zmFlags & ZmMade) != 0; });
}

int DynAmplReady(const Molecule* dyn)
{
    return AllBasic(dyn, [](const Molecule& p) { return (p.terms.termFlags & TermsAmplReady) != 0; });
}

int DynGfunReady(const Molecule* dyn)
{
    return AllBasic(dyn, [](const Molecule& p) { return p.scat.scatReady != 0; });
}

void DynCalcWeights(Molecule* dyn)
{
    const char* name = dyn->name.c_str();
    if (!Cfg.TemperatureGiven)
        Fatal(Msg("Cannot calculate weights of pseudoconformers for '%s', temperature has not been "
                  "defined.",
                  name));
    const double T = Cfg.Temperature;
    const double RT = GasConstant * T * KJPerJ;
    // BASE accepts a temperature of 0, which has no Boltzmann distribution.
    if (!(RT > 0.0))
        Fatal(Msg("Cannot calculate weights of pseudoconformers for '%s' at T=%g K.", name, T));

    MolPotential& pot = dyn->pot;
    std::vector<Molecule>& pscs = dyn->children;
    // The energy of pseudoconformer i; one that is not a number ends the run.
    auto energy = [&](std::size_t i) {
        const double x = DynCoordGet(&pscs[i]);
        const double v = PotValue(dyn, x);
        if (!std::isfinite(v))
            Fatal(Msg("Cannot calculate weights of pseudoconformers for '%s': the energy of '%s' "
                      "(x=%e) is %f.",
                      name, pscs[i].name.c_str(), x, v));
        return v;
    };

    // The types with an additive constant put the lowest pseudoconformer at 0, so
    // that no Boltzmann factor exceeds its degeneracy.
    const int type = pot.PotType;
    if ((type == PotCos1 || type == PotCos2 || type == PotPolynom) && !pot.potCoefs.empty()) {
        double vmin = MathInfo.xmax;
        for (std::size_t i = 0; i < pscs.size(); i++) vmin = std::fmin(vmin, energy(i));
        double c0;
        {
            FpTrapsHeld held;
            c0 = pot.potCoefs[0].value - vmin;
        }
        if (!std::isfinite(c0))
            Fatal(Msg("Cannot calculate weights of pseudoconformers for '%s': c0 leaves the range of "
                      "doubles.",
                      name));
        pot.potCoefs[0].value = c0;
    }

    std::vector<double> factor(pscs.size(), 0.0);
    double Z = 0.0;
    {
        // Types Spline and Gauss are not shifted: exp(-V/RT) may leave the double range,
        // both ways. Refused below.
        FpTrapsHeld held;
        for (std::size_t i = 0; i < pscs.size(); i++) {
            factor[i] = static_cast<double>(pscs[i].sing) * std::exp(-energy(i) / RT);
            Z += factor[i];
        }
    }
    if (!std::isfinite(Z))
        Fatal(Msg("Cannot calculate weights of pseudoconformers for '%s': the partition sum overflows "
                  "at T=%g K.",
                  name, T));
    if (!(Z > 0.0))
        Fatal(Msg("Cannot calculate weights of pseudoconformers for '%s': every Boltzmann factor "
                  "underflows at T=%g K.",
                  name, T));
    pot.DynPartSum = Z;
    for (std::size_t i = 0; i < pscs.size(); i++) pscs[i].molx = factor[i] / Z;
}

void DynUpdateWeights(Molecule* dyn)
{
    if (dyn && dyn->pot.potReady && dyn->pot.DynGeomDone) DynCalcWeights(dyn);
}
