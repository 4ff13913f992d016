// Running moments of a stream of values (count, mean, variance, skewness, kurtosis,
// extremes), plain or weighted, and a few small statistics routines.
#pragma once
#include <cstddef>
#include <cstdint>

// One accumulator, owned by its caller and filled with one kind of add only.
// var, skew and kurt are valid after stat_finish; kurt is the plain kurtosis (3 for
// a normal distribution).
struct RunStat {
    std::uint64_t n = 0;  // values added (weighted add: values of non-zero weight)
    double wsum = 0.0;    // sum of the weights; 0 selects the unweighted finish
    double mean = 0.0;
    double var = 0.0;
    double skew = 0.0;
    double kurt = 0.0;
    double m2 = 0.0;      // running central sums
    double m3 = 0.0;
    double m4 = 0.0;
    double min = 0.0;
    double max = 0.0;
};

// Clears the sums; min = +MathInfo.xmax, max = -MathInfo.xmax.
void stat_init(RunStat& s);
// Adds one value. A NaN leaves min and max alone and makes the moments NaN; a value
// whose fourth power would overflow ends the run.
void stat_add(RunStat& s, double x);
// Adds one value with weight w >= 0; w = 0 only moves min and max.
void stat_add_weighted(RunStat& s, double x, double w);
// Variance (m2/wsum weighted, m2/(n-1) plain), skewness and kurtosis from the sums;
// nothing for n < 2 or m2 = 0; skewness and kurtosis kept when var <= MathInfo.eps.
void stat_finish(RunStat& s);

// Moments of an angle that wraps around (a torsion, radians), kept on both branches
// so that a report can take the one in which the values do not straddle the cut: a
// torsion around 180 degrees from its values in 0 .. 2 pi, one around 0 from its
// values in -pi .. pi.
struct WrapStat {
    RunStat sgn;   // the values as given, in -pi .. pi
    RunStat turn;  // the same values in 0 .. 2 pi (a negative one plus 2 pi)
};

void wrapstat_init(WrapStat& s);
// Adds an angle in -pi .. pi to both branches, plain or with weight w >= 0.
void wrapstat_add(WrapStat& s, double x);
void wrapstat_add_weighted(WrapStat& s, double x, double w);
// Finishes both branches and returns the one whose values have the smaller
// variance: the signed one only when its variance is strictly smaller, the
// 0 .. 2 pi one on a tie (values all on one side of 0 spread alike on both).
const RunStat& wrapstat_finish(WrapStat& s);

// Ascending order of doubles: -1, +1, or 0 when equal or either is a NaN.
int cmp_double(const double* a, const double* b);
// Median of the values behind the leading exact zeros of a (sorted in place, NaNs
// moved to the end and left out); 0 for n <= 1 or fewer than two such values.
double median_nonzero(double a[], std::size_t n);
// Number of set bits of a 32-bit word.
int popcount32(unsigned w);
// Square root by Newton's iteration: variant 0 on the binary mantissa, 1 by
// scaling with 16, 2 the library root; 0 for x <= 0 and for other variants.
double sqrt_newton(int variant, double x);
// Compensated (Kahan) sum of v[0..n-1]; 0 for n <= 0.
double kahan_sum(const double v[], int n);
