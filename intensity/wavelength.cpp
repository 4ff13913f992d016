// The relativistic relation between the electron wavelength and the accelerating
// voltage: e V (1 + e V / (2 m_e c^2)) = h^2 / (2 m_e lambda^2), the de Broglie
// relation with the relativistic momentum (e.g. Reimer & Kohl, Transmission
// Electron Microscopy, 5th ed., Springer 2008, eq. 2.5). Constants: CODATA 2018
// (h and e exact since the 2019 SI).
#include "intensity/wavelength.h"

#include <cmath>

#include "core/fatal.h"
#include "core/fpenv.h"
#include "core/log.h"

namespace {
constexpr double PlanckH = 6.62607015e-34;            // J s
constexpr double ElemCharge = 1.602176634e-19;        // C
constexpr double TwoMeE = 2.9189683433367463e-49;     // 2 m_e e
constexpr double MeC2 = 8.187105776823886e-14;        // m_e c^2, J
constexpr double TwoMeC2 = 1.6374211553647772e-13;    // 2 m_e c^2, J
constexpr double EOverMeC2 = 1.9569511835738734e-6;   // e / (m_e c^2), 1/V
constexpr double TwoEOverMeC2 = 3.913902367147747e-6; // 2 e / (m_e c^2), 1/V
constexpr double NegPlanckH2 = -4.390480563272102e-67; // -h^2
constexpr double AngstromM = 1e-10;
constexpr double VoltsPerKV = 1000.0;
} // namespace

double LambdaToU(double lambda)
{
    double U = 0.0;
    if (std::isfinite(lambda) && lambda > 0.0) {
        // Far-out wavelengths under- or overflow; they are refused below, not trapped.
        FpTrapsHeld held;
        double lm = AngstromM * lambda;
        double q = 1.0 - NegPlanckH2 / (lm * (TwoMeE * lm)) * TwoEOverMeC2;
        U = (std::sqrt(q) - 1.0) / EOverMeC2 * 0.001;
    }
    if (!(std::isfinite(U) && U > 0.0)) Fatal(Msg("Invalid Lambda=%.8f\n", lambda));
    return U;
}

double UToLambda(double U)
{
    double lambda = 0.0;
    if (std::isfinite(U) && U > 0.0) {
        FpTrapsHeld held;
        double p2 = (ElemCharge * U * VoltsPerKV / TwoMeC2 + 1.0) * (U * TwoMeE * VoltsPerKV);
        lambda = PlanckH / std::sqrt(p2) * 1e10;
    }
    if (!(std::isfinite(lambda) && lambda > 0.0)) Fatal(Msg("Invalid U=%e\n", U));
    return lambda;
}

double RelGamma(double U)
{
    return 1.0 + VoltsPerKV * U * ElemCharge / MeC2;
}

double RelBeta(double U)
{
    if (!(U > 0.0)) return 0.0;
    double g = RelGamma(U);
    return std::sqrt(1.0 - 1.0 / (g * g));
}
