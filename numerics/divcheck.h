// A test, made before a division, of whether its quotient would leave the range of
// finite doubles: the floating-point traps are on, so the check must come first.
#pragma once
#include <cmath>

#include "numerics/machar.h"

// True when num/den would divide by zero or overflow. |den| * xmax cannot itself
// overflow because it is only formed for |den| < 1.
inline bool QuotOverflows(double num, double den)
{
    if (den == 0.0) return true;
    double aden = std::fabs(den);
    return aden < 1.0 && std::fabs(num) > aden * MathInfo.xmax;
}
