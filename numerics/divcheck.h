// Tests, made before a division, a product or a sum, of whether the result would
// leave the range of finite doubles: the floating-point traps are on, so the check
// must come first.
#pragma once
#include <cmath>
#include <limits>

#include "numerics/machar.h"

// True when num/den would divide by zero or overflow. |den| * xmax cannot itself
// overflow because it is only formed for |den| < 1.
inline bool QuotOverflows(double num, double den)
{
    if (den == 0.0) return true;
    double aden = std::fabs(den);
    return aden < 1.0 && std::fabs(num) > aden * MathInfo.xmax;
}

// True when a*b would overflow. xmax/|a| is only formed for |a| > 1.
inline bool ProdOverflows(double a, double b)
{
    const double aa = std::fabs(a);
    return aa > 1.0 && std::fabs(b) > MathInfo.xmax / aa;
}

// True when a+b would overflow: only two values of one sign can.
inline bool SumOverflows(double a, double b)
{
    if (a > 0.0 && b > 0.0) return a > MathInfo.xmax - b;
    if (a < 0.0 && b < 0.0) return a < -MathInfo.xmax - b;
    return false;
}

// sqrt(a * b) of two variances, the denominator of a correlation: the roots are
// taken apart where the product would overflow (huge variances of a refinement whose
// residuals are huge) or fall below the normal range (tiny ones, whose product
// would lose its bits or become 0 and leave a correlation dividing by zero), the
// joint root with its own bits otherwise; 0 when a or b is not positive. Positive a
// and b give a positive result.
inline double SqrtProduct(double a, double b)
{
    if (!(a > 0.0) || !(b > 0.0)) return 0.0;
    if (ProdOverflows(a, b)) return std::sqrt(a) * std::sqrt(b);
    const double p = a * b;
    return p < std::numeric_limits<double>::min() ? std::sqrt(a) * std::sqrt(b) : std::sqrt(p);
}
