// Degrees and radians: input and reports give angles in degrees, the geometry works
// in radians.
#pragma once

#include <numbers>

inline constexpr double DegPerRad = 57.29577951308232;
inline constexpr double RadPerDeg = 0.017453292519943295;
inline constexpr double TwoPi = 2.0 * std::numbers::pi;

// An angle difference brought back into [-pi, pi]: the differences of torsions and
// out-of-plane angles lie within one turn, so one step of 2 pi suffices.
inline double MinWrapAngle(double d)
{
    if (d > std::numbers::pi) return d - TwoPi;
    if (d < -std::numbers::pi) return d + TwoPi;
    return d;
}

// An angle of -pi .. pi taken into 0 .. 2 pi.
inline double TurnAngle(double x)
{
    return x < 0.0 ? x + TwoPi : x;
}
