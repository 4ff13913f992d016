// Running moments by one-pass updates of the central sums (Pebay, Sandia report
// SAND2008-6212, 2008; the weighted form after West, Comm. ACM 22, 532, 1979), and
// small statistics routines.
#include "numerics/runstat.h"

#include <algorithm>
#include <cmath>

#include "core/fatal.h"
#include "core/log.h"
#include "numerics/angles.h"
#include "numerics/machar.h"

namespace {
// Largest magnitude of a value or a distance from the mean whose fourth power, and
// the sums built from it, stay finite.
constexpr double StatValueMax = 1e60;
// Largest weight; its product with a fourth power stays finite.
constexpr double StatWeightMax = 1e60;

void CheckValue(const char* who, double x)
{
    if (std::isgreater(std::fabs(x), StatValueMax)) Fatal(Msg("%s> Value out of range (%g)", who, x));
}

void MinMax(RunStat& s, double x)
{
    if (std::isgreater(x, s.max)) s.max = x;
    if (std::isless(x, s.min)) s.min = x;
}
}  // namespace

void stat_init(RunStat& s)
{
    s = RunStat{};
    s.min = MathInfo.xmax;
    s.max = -MathInfo.xmax;
}

void stat_add(RunStat& s, double x)
{
    if (!std::isnan(x)) {
        CheckValue("stat_add", x);
        CheckValue("stat_add", x - s.mean);
    }
    double p = static_cast<double>(s.n);
    s.n++;
    double nn = static_cast<double>(s.n);
    double d = x - s.mean;
    double dn = d / nn;
    double t = d * dn * p;
    s.m4 = (nn * nn - 3.0 * nn + 3.0) * (dn * dn * t) + s.m4 + 6.0 * dn * dn * s.m2 - 4.0 * dn * s.m3;
    s.m3 = s.m3 + t * dn * (nn - 2.0) - 3.0 * dn * s.m2;
    s.m2 = s.m2 + t;
    s.mean = s.mean + dn;
    MinMax(s, x);
}

void stat_add_weighted(RunStat& s, double x, double w)
{
    if (std::isnan(w) || w < 0.0 || w > StatWeightMax)
        Fatal(Msg("stat_add_weighted> Invalid weight (%g)", w));
    if (w != 0.0) {
        if (!std::isnan(x)) {
            CheckValue("stat_add_weighted", x);
            CheckValue("stat_add_weighted", x - s.mean);
        }
        double ww = s.wsum;
        s.n++;
        double d = x - s.mean;
        double g = w / (w + ww);
        double h = d * g;
        double k = d * ww / (w + ww);
        s.wsum = w + ww;
        s.mean = s.mean + h;
        double m2 = s.m2, m3 = s.m3;
        s.m2 = ww * h * h + m2 + w * k * k;
        s.m3 = m3 - ww * h * h * h + w * k * k * k - 3.0 * d * m2 * g;
        s.m4 = ww * h * h * h * h + s.m4 + w * k * k * k * k - 4.0 * d * m3 * g + 6.0 * d * d * m2 * g * g;
    }
    MinMax(s, x);
}

void stat_finish(RunStat& s)
{
    if (s.n < 2 || s.m2 == 0.0) return;
    double c;
    if (s.wsum != 0.0) {
        s.var = s.m2 / s.wsum;
        c = s.wsum;
    } else {
        s.var = s.m2 / static_cast<double>(s.n - 1);
        c = static_cast<double>(s.n);
    }
    // Quiet comparison: a NaN variance (from a NaN value) is kept as it is.
    if (!std::isgreater(s.var, MathInfo.eps)) return;
    s.skew = std::sqrt(c / s.m2 / s.m2 / s.m2) * s.m3;
    s.kurt = c * s.m4 / s.m2 / s.m2;
}

void wrapstat_init(WrapStat& s)
{
    stat_init(s.sgn);
    stat_init(s.turn);
}

void wrapstat_add(WrapStat& s, double x)
{
    stat_add(s.sgn, x);
    stat_add(s.turn, TurnAngle(x));
}

void wrapstat_add_weighted(WrapStat& s, double x, double w)
{
    stat_add_weighted(s.sgn, x, w);
    stat_add_weighted(s.turn, TurnAngle(x), w);
}

const RunStat& wrapstat_finish(WrapStat& s)
{
    stat_finish(s.sgn);
    stat_finish(s.turn);
    // Values that are all negative differ on the two branches by 2 pi alone: their
    // variances agree but for rounding, which must not pick the branch.
    const bool tie = s.sgn.n > 0 && s.sgn.max < 0.0;
    return !tie && s.sgn.var < s.turn.var ? s.sgn : s.turn;
}

int cmp_double(const double* a, const double* b)
{
    if (std::isless(*a, *b)) return -1;
    if (std::isgreater(*a, *b)) return 1;
    return 0;
}

double median_nonzero(double a[], std::size_t n)
{
    if (n <= 1) return 0.0;
    // NaNs compare equal to everything, which no sort may be given: they go last
    // and are left out.
    double* end = std::partition(a, a + n, [](double v) { return !std::isnan(v); });
    std::sort(a, end, [](double u, double v) { return cmp_double(&u, &v) < 0; });
    std::size_t count = static_cast<std::size_t>(end - a);
    std::size_t i = 0;
    while (i < count && a[i] == 0.0) i++;
    std::size_t m = count - i;
    if (m < 2) return 0.0;
    if (m % 2 == 1) return a[i + m / 2];
    return (a[i + m / 2] + a[i + m / 2 - 1]) * 0.5;
}

int popcount32(unsigned w)
{
    w &= 0xffffffffu;
    w = w - ((w >> 1) & 0x55555555u);
    w = (w & 0x33333333u) + ((w >> 2) & 0x33333333u);
    w = (w + (w >> 4)) & 0x0f0f0f0fu;
    return static_cast<int>((w * 0x01010101u & 0xffffffffu) >> 24);
}

namespace {
constexpr int NewtonStepsMantissa = 3;
constexpr int NewtonStepsScaled = 4;
constexpr double SubnormalScale = 0x1p104;  // brings a subnormal x into the normal range
constexpr double SubnormalRoot = 0x1p52;
}  // namespace

double sqrt_newton(int variant, double x)
{
    if (variant < 0 || variant > 2) return 0.0;
    if (std::isnan(x)) return x;
    if (x <= 0.0) return 0.0;
    if (std::isinf(x)) return x;
    if (variant == 2) return std::sqrt(x);
    if (variant == 0) {
        int e;
        double f = std::frexp(x, &e);
        if (e % 2 != 0) {
            f *= 2.0;
            e -= 1;
        }
        double y = (1.0 + f) / 2.0;
        for (int i = 0; i < NewtonStepsMantissa; i++) y = (f / y + y) / 2.0;
        return std::ldexp(y, e / 2);
    }
    // 1 / x of a subnormal x would overflow.
    if (x < MathInfo.xmin) return sqrt_newton(1, x * SubnormalScale) / SubnormalRoot;
    double a = x < 1.0 ? 1.0 / x : x;
    int scale = 0;
    while (a > 16.0) {
        a /= 16.0;
        scale++;
    }
    double y = (a / 2.0 + 2.0) / 2.0;
    for (int i = 0; i < NewtonStepsScaled; i++) y = (a / y + y) / 2.0;
    for (int i = 0; i < scale; i++) y *= 4.0;
    return x < 1.0 ? 1.0 / y : y;
}

double kahan_sum(const double v[], int n)
{
    double s = 0.0, c = 0.0;
    for (int i = 0; i < n; i++) {
        double y = v[i] - c;
        double t = s + y;
        c = (t - s) - y;
        s = t;
    }
    return s;
}
