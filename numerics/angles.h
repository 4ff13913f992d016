// Degrees and radians: input and reports give angles in degrees, the geometry works
// in radians.
#pragma once

inline constexpr double DegPerRad = 57.29577951308232;
inline constexpr double RadPerDeg = 0.017453292519943295;
