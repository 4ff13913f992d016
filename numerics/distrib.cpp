// Statistical distributions (Press et al., Numerical Recipes in C, 2nd ed.,
// sections 6.1-6.4: gammln, betacf, betai, gser, gcf, gammp), with quantiles by
// bisection. The series and continued fractions run until two successive estimates
// are equal in magnitude, not to a tolerance.
#include "numerics/distrib.h"

#include <cmath>
#include <limits>

#include "core/fatal.h"
#include "core/log.h"
#include "numerics/machar.h"

namespace {

constexpr double LnSqrtTwoPi = 0.9189385332046728;
constexpr double StirlingShift = 7.0;  // the series is used from x >= 7 on
// c_k = B_2k / (2k (2k - 1)), B_2k the Bernoulli numbers (Abramowitz and Stegun 6.1.40).
constexpr double StirlingCoef[] = {
    0.08333333333333333,   -0.002777777777777778, 0.0007936507936507937,
    -0.0005952380952380953, 0.0008417508417508417, -0.0019175269175269176,
    0.00641025641025641,   -0.029550653594771242, 0.17964437236883057,
    -1.3924322169059011,   13.402864044168393,   -156.84828462600203,
    2193.1033333333335,    -36108.77125372499,   691472.268851313,
    -15238221.539407415,   382900751.39141417,   -10882266035.784391,
    347320283765.00226,    -12369602142269.275,
};
// Beyond this (x - 0.5) ln x overflows.
constexpr double GammlnMaxArg = 1e305;

// The iterations stop on equal magnitudes; should rounding make two estimates
// alternate for ever, they are accepted after this many steps when they agree to
// CapRelTol, and the run ends otherwise.
constexpr long MaxIter = 100000;
constexpr double CapRelTol = 1e-13;

// exp of an argument below this is 0 in double (the smallest subnormal is e^-744.4).
constexpr double ExpZeroBelow = -746.0;
// Student's t and F arguments beyond this are handled without squaring them.
constexpr double SquareLimit = 1e150;
// Shape parameters and degrees of freedom above this would overflow their sums; below
// the smallest normal double their reciprocals overflow.
constexpr double ShapeMax = 1e300;
constexpr double ShapeMin = std::numeric_limits<double>::min();

void CheckIter(long it, double cur, double prev, const char* who)
{
    if (it < MaxIter) return;
    double d = std::fabs(cur - prev);
    if (std::isfinite(d) && d <= CapRelTol * std::fabs(cur)) return;
    Fatal(Msg("%s> No convergence in %ld iterations.", who, MaxIter));
}

void CheckProbability(double p)
{
    if (std::isnan(p) || p < 0.0 || p > 1.0) Fatal("Probability incorrect!");
}

// Shape parameters and degrees of freedom: positive, large enough for their
// reciprocals and small enough for their sums.
void CheckPositive(const char* who, const char* what, double v)
{
    if (std::isnan(v) || !(v >= ShapeMin && v <= ShapeMax)) Fatal(Msg("%s> Invalid %s (%g)", who, what, v));
}

void CheckNumber(const char* who, const char* what, double v)
{
    if (std::isnan(v)) Fatal(Msg("%s> Invalid %s (%g)", who, what, v));
}

// ln B(a, b) with the Lanczos formula, as the continued fraction uses it.
double LnBeta(double a, double b)
{
    return gammln_lanczos(a) + gammln_lanczos(b) - gammln_lanczos(a + b);
}

double BetaCf(double a, double b, double x)
{
    double c = 0.0, d = 1.0;  // numerators
    double an = 1.0, h = 1.0; // denominators
    double w = 1.0, g = 1.0, gnew = 1.0;
    for (long m = 1;; m++) {
        double dm = static_cast<double>(m);
        double dodd = -(a + dm - 1.0) * (a + b + dm - 1.0) * x / ((a + 2.0 * dm - 2.0) * (a + 2.0 * dm - 1.0));
        double deven = dm * (b - dm) * x / ((a + 2.0 * dm - 1.0) * (a + 2.0 * dm));
        double k = w * deven;
        c = (c * dodd + d) * w;
        d = d * k + c;
        an = (an * dodd + h) * w;
        h = h * k + an;
        if (h == 0.0) Fatal(Msg("betacf> Continued fraction breaks down (a=%g, b=%g, x=%g)", a, b, x));
        w = 1.0 / h;
        gnew = d * w;
        if (std::fabs(gnew) == std::fabs(g)) break;
        CheckIter(m, gnew, g, "betacf");
        g = gnew;
    }
    return std::exp(a * std::log(x) + b * std::log(1.0 - x) - LnBeta(a, b)) * gnew / a;
}

// I_x(a, b) with the continued fraction on the side where it converges fast.
double BetaI(double a, double b, double x)
{
    if (x <= 0.0) return 0.0;
    if (x >= 1.0) return 1.0;
    if (x < (a + 1.0) / (a + b + 2.0)) return BetaCf(a, b, x);
    return 1.0 - BetaCf(b, a, 1.0 - x);
}

void CheckBeta(const char* who, double a, double b)
{
    CheckPositive(who, "a", a);
    CheckPositive(who, "b", b);
}

double BetaIInv(double a, double b, double p)
{
    double lo = 0.0, hi = 1.0, x = 0.5;
    const double eps = MathInfo.eps;
    for (;;) {
        double ix = BetaI(a, b, x);
        if (ix > p)
            hi = x;
        else if (ix < p)
            lo = x;
        else
            return x;
        x = (lo + hi) / 2.0;
        if (std::fabs(lo - x) <= eps * std::fabs(x) || std::fabs(hi - x) <= eps * std::fabs(x)) return x;
    }
}

// The series of P(a, x), x > 0 finite.
double GSer(double a, double x)
{
    double ap = a, term = 1.0 / a, sum = term;
    for (long it = 1;; it++) {
        ap += 1.0;
        term *= x / ap;
        double next = sum + term;
        if (std::fabs(next) == std::fabs(sum)) break;
        CheckIter(it, next, sum, "gser");
        sum = next;
    }
    return std::exp(a * std::log(x) - x - gammln(a)) * sum;
}

// The continued fraction of Q(a, x), x > 0 finite, times exp(a ln x - x - ln Gamma(a)).
// Where that factor is 0, as for the chi-square of a fit whose residuals are huge, Q
// is 0 without the fraction. The fraction's first step forms x^2, which overflows for x
// beyond SquareLimit: there its terms start scaled by 1/x, as every later step scales
// them by 1/a1 anyway.
double GCf(double a, double x)
{
    const double lnFactor = a * std::log(x) - x - gammln(a);
    if (lnFactor < ExpZeroBelow) return 0.0;
    double g = 1.0 / x, gold = 0.0, a0 = 1.0, a1 = x, b0 = 0.0, b1 = 1.0;
    double fac = x > SquareLimit ? 1.0 / x : 1.0;
    for (long n = 1;; n++) {
        double dn = static_cast<double>(n);
        double ana = dn - a;
        a0 = (a1 + a0 * ana) * fac;
        b0 = (b1 + b0 * ana) * fac;
        double anf = dn * fac;
        b1 = b1 * anf + x * b0;
        a1 = x * a0 + anf * a1;
        if (a1 != 0.0) {
            fac = 1.0 / a1;
            double gnew = b1 * fac;
            if (std::fabs(gnew) == std::fabs(g)) {
                g = gnew;
                break;
            }
            CheckIter(n, gnew, g, "gcf");
            gold = g;
            g = gnew;
        } else {
            if (std::fabs(g) == std::fabs(gold)) break;
            CheckIter(n, g, gold, "gcf");
        }
    }
    return std::exp(lnFactor) * g;
}

// P(a, x) by the rule of gammp, for a > 0 and x not NaN.
double GammP(double a, double x)
{
    if (x <= 0.0) return 0.0;
    if (std::isinf(x)) return 1.0;
    if (x < a + 1.0) return GSer(a, x);
    return 1.0 - GCf(a, x);
}

double GammPInv(double a, double p)
{
    if (p == 0.0) return 0.0;
    if (p == 1.0) return MathInfo.xmax;
    double lo = 0.0, x = 0.0;
    for (long it = 0; GammP(a, x) < p; it++) {
        if (it >= MaxIter) Fatal(Msg("gammp_inv> Cannot bracket p=%g (a=%g)", p, a));
        lo = x;
        x += 1.0;
    }
    double hi = x;
    double m = (lo + hi) / 2.0;
    while (m != lo && m != hi) {
        double pm = GammP(a, m);
        if (pm > p)
            hi = m;
        else if (pm < p)
            lo = m;
        else
            return m;
        m = (lo + hi) / 2.0;
    }
    return m;
}

// d / (d + c), c the product of two factors that may overflow when multiplied in
// double precision; long double holds every such product.
double RatioOfProduct(double d, double c1, double c2)
{
    if (c1 > SquareLimit || c2 > SquareLimit) {
        long double c = static_cast<long double>(c1) * c2;
        return static_cast<double>(d / (d + c));
    }
    return d / (d + c1 * c2);
}

}  // namespace

double gammln(double x)
{
    if (std::isnan(x)) Fatal(Msg("Gamma log error. Invalid argument (%g).", x));
    if (x < 0.0) Fatal("Gamma log error. Negative argument.");
    if (x == 0.0 || x > GammlnMaxArg) Fatal(Msg("Gamma log error. Invalid argument (%g).", x));
    if (x == 1.0 || x == 2.0) return 0.0;
    double s = 0.0;
    while (x < StirlingShift) {
        s += std::log(x);
        x += 1.0;
    }
    double g = (x - 0.5) * std::log(x) - x + LnSqrtTwoPi;
    // The powers are formed only while the terms still count: x^2 itself overflows
    // beyond 1e154, where the first term is already lost in g.
    double pw = x;
    for (double c : StirlingCoef) {
        double next = g + c / pw;
        if (next == g) break;
        g = next;
        pw *= x * x;
    }
    return g - s;
}

double gammln_lanczos(double x)
{
    CheckPositive("gammln_lanczos", "argument", x);
    double ser = 1.000000000190015 + 76.18009172947146 / (x + 1.0) - 86.50532032941678 / (x + 2.0) +
                 24.01409824083091 / (x + 3.0) - 1.231739572450155 / (x + 4.0) +
                 0.001208650973866179 / (x + 5.0) - 5.395239384953e-6 / (x + 6.0);
    return std::log(2.5066282746310007 * ser / x) - (x + 5.5 - (x + 0.5) * std::log(x + 5.5));
}

double betacf(double a, double b, double x)
{
    CheckBeta("betacf", a, b);
    if (std::isnan(x) || !(x > 0.0 && x < 1.0)) Fatal(Msg("betacf> Invalid x (%g)", x));
    return BetaCf(a, b, x);
}

double betai(double a, double b, double x)
{
    CheckBeta("betai", a, b);
    CheckNumber("betai", "x", x);
    return BetaI(a, b, x);
}

double betai_inv(double a, double b, double p)
{
    CheckBeta("betai_inv", a, b);
    if (std::isnan(p)) Fatal("Probability incorrect!");
    return BetaIInv(a, b, p);
}

double beta_quantile(double a, double b, double p)
{
    CheckProbability(p);
    CheckBeta("beta_quantile", a, b);
    if (p == 0.0 || p == 1.0) return p;
    return BetaIInv(a, b, p);
}

double fdist_q(double df1, double df2, double f)
{
    if (std::isnan(f) || f < 0.0) Fatal("Probability incorrect!");
    CheckPositive("fdist_q", "degrees of freedom", df1);
    CheckPositive("fdist_q", "degrees of freedom", df2);
    double y = RatioOfProduct(df2, df1, f);
    if (y <= 0.0) return 1.0;
    if (y >= 1.0) return 0.0;
    return 1.0 - BetaI(df2 / 2.0, df1 / 2.0, y);
}

double fdist_quantile(double df1, double df2, double p)
{
    CheckProbability(p);
    CheckPositive("fdist_quantile", "degrees of freedom", df1);
    CheckPositive("fdist_quantile", "degrees of freedom", df2);
    double y = (p == 0.0 || p == 1.0) ? p : BetaIInv(df1 / 2.0, df2 / 2.0, p);
    if (y >= 1.0) return MathInfo.xmax;
    // df2 y / df1 / (1 - y), evaluated in that order, unless a step would overflow.
    double q = df2 * y;
    if (df1 < 1.0 && q > df1 * MathInfo.xmax) return MathInfo.xmax;
    q /= df1;
    double r = 1.0 - y;
    if (r < 1.0 && q > r * MathInfo.xmax) return MathInfo.xmax;
    return q / r;
}

double tdist_p(double df, double t)
{
    if (std::isnan(df) || df < 0.0) Fatal("Probability incorrect!");
    CheckNumber("tdist_p", "t", t);
    if (t == 0.0) return 0.5;
    double at = std::fabs(t);
    double y;
    if (df == 0.0)
        y = 0.0;
    else
        y = RatioOfProduct(df, at, at);
    double h;
    if (y <= 0.0)
        h = 0.0;
    else if (y >= 1.0)
        h = 0.5;
    else
        h = 0.5 * BetaI(df / 2.0, 0.5, y);
    return t > 0.0 ? 1.0 - h : h;
}

double tdist_quantile(double df, double p)
{
    if (std::isnan(p) || std::fabs(p) > 1.0) Fatal("Probability incorrect!");
    CheckPositive("tdist_quantile", "degrees of freedom", df);
    if (p == 0.5) return 0.0;
    double ap = std::fabs(p);
    double y = (p == 0.0 || ap == 1.0) ? ap : BetaIInv(0.5, df / 2.0, ap);
    double t;
    if (y >= 1.0) {
        t = MathInfo.xmax;
    } else {
        double q = df * y;
        double r = 1.0 - y;
        t = (r < 1.0 && q > r * MathInfo.xmax) ? MathInfo.xmax : std::sqrt(q / r);
    }
    return p < 0.5 ? -t : t;
}

double gser(double a, double x)
{
    CheckPositive("gser", "a", a);
    if (std::isnan(x) || x < 0.0) Fatal(Msg("gser> Invalid x (%g)", x));
    if (x == 0.0) return 0.0;
    if (std::isinf(x)) return 1.0;
    return GSer(a, x);
}

double gcf(double a, double x)
{
    CheckPositive("gcf", "a", a);
    if (std::isnan(x) || x <= 0.0) Fatal(Msg("gcf> Invalid x (%g)", x));
    if (std::isinf(x)) return 0.0;
    return GCf(a, x);
}

double gammp(double a, double x)
{
    CheckPositive("gammp", "a", a);
    CheckNumber("gammp", "x", x);
    return GammP(a, x);
}

double gammp_inv(double a, double p)
{
    CheckProbability(p);
    CheckPositive("gammp_inv", "a", a);
    return GammPInv(a, p);
}

double chi2_p(double df, double x)
{
    CheckPositive("chi2_p", "degrees of freedom", df);
    CheckNumber("chi2_p", "x", x);
    return GammP(df / 2.0, x / 2.0);
}

double chi2_quantile(double df, double p)
{
    CheckProbability(p);
    CheckPositive("chi2_quantile", "degrees of freedom", df);
    if (p == 1.0) return MathInfo.xmax;
    return 2.0 * GammPInv(df / 2.0, p);
}
