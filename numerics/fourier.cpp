// Danielson-Lanczos radix-2 FFT with bit reversal, the FFT of real data by packing
// into a half-length complex transform, and the sine transform by Fourier's odd
// extension (Cooley and Tukey, Math. Comp. 19 (1965) 297; Press et al., Numerical
// Recipes in C, 2nd ed., sections 12.2, 12.3 and 12.4). The twiddle factors come
// from the trigonometric recurrence, not from a sine and cosine per step.
#include "numerics/fourier.h"

#include <cmath>
#include <numbers>
#include <utility>

#include "core/fatal.h"
#include "core/fpenv.h"
#include "core/log.h"

namespace {
// The angle constants of the transforms, kept at the precision the transforms have
// always been computed with.
constexpr double Four1TwoPi = 6.28318530717959;
constexpr double SinftPi = 3.14159265358979;
// 2 pi of the direct transform.
constexpr double DftTwoPi = 6.283185307179586;

// The butterflies of data near the largest double overflow: they run with the traps
// held, and a transform that left the range of doubles (or met a NaN) ends the run.
void CheckTransform(const char* who, const RealVec& data, long lo, long hi)
{
    for (long i = lo; i <= hi; i++)
        if (!std::isfinite(data[i]))
            Fatal(Msg("%s> Value %ld of the transform is out of range (%e).", who, i, data[i]));
}

inline bool PowerOfTwo(unsigned long n)
{
    return n != 0 && (n & (n - 1)) == 0;
}

// One step of the recurrence w <- w exp(i theta), with wpr = -2 sin^2(theta/2) and
// wpi = sin(theta).
inline void Twiddle(double& wr, double& wi, double wpr, double wpi)
{
    double wtemp = wr;
    wr = wtemp * wpr - wi * wpi + wr;
    wi = wi * wpr + wtemp * wpi + wi;
}

// The bit reversal and the Danielson-Lanczos steps of four1.
void Butterflies(RealVec& data, unsigned long nn, int isign)
{
    long n = static_cast<long>(nn) << 1;
    long j = 1;
    for (long i = 1; i < n; i += 2) {
        if (j > i) {
            std::swap(data[j], data[i]);
            std::swap(data[j + 1], data[i + 1]);
        }
        long m = static_cast<long>(nn);
        while (m >= 2 && j > m) {
            j -= m;
            m >>= 1;
        }
        j += m;
    }
    long mmax = 2;
    while (n > mmax) {
        long istep = mmax << 1;
        double theta = (Four1TwoPi / static_cast<double>(mmax)) * isign;
        double wtemp = std::sin(0.5 * theta);
        double wpr = -2.0 * wtemp * wtemp;
        double wpi = std::sin(theta);
        double wr = 1.0, wi = 0.0;
        for (long m = 1; m < mmax; m += 2) {
            for (long i = m; i <= n; i += istep) {
                j = i + mmax;
                double tempr = wr * data[j] - wi * data[j + 1];
                double tempi = wr * data[j + 1] + wi * data[j];
                data[j] = data[i] - tempr;
                data[j + 1] = data[i + 1] - tempi;
                data[i] += tempr;
                data[i + 1] += tempi;
            }
            Twiddle(wr, wi, wpr, wpi);
        }
        mmax = istep;
    }
}
} // namespace

// Other lengths would take the bit reversal outside the array.
void four1(RealVec& data, unsigned long nn, int isign)
{
    if (!PowerOfTwo(nn)) Fatal(Msg("four1> Number of points (%lu) is not a power of 2.", nn));
    long n = static_cast<long>(nn) << 1;
    {
        FpTrapsHeld held;
        Butterflies(data, nn, isign);
    }
    CheckTransform("four1", data, 1, n);
}

void realft(RealVec& data, unsigned long n, int isign)
{
    if (n < 2 || !PowerOfTwo(n))
        Fatal(Msg("realft> Number of points (%lu) is not a power of 2 of at least 2.", n));
    const double c1 = 0.5;
    double c2;
    double theta = std::numbers::pi / static_cast<double>(n >> 1);
    if (isign == 1) {
        c2 = -0.5;
        four1(data, n >> 1, 1);
    } else {
        c2 = 0.5;
        theta = -theta;
    }
    FpTrapsHeld held;
    double wtemp = std::sin(0.5 * theta);
    double wpr = -2.0 * wtemp * wtemp;
    double wpi = std::sin(theta);
    double wr = 1.0 + wpr;
    double wi = wpi;
    long np3 = static_cast<long>(n) + 3;
    for (long i = 2; i <= static_cast<long>(n >> 2); i++) {
        long i1 = i + i - 1, i2 = i1 + 1, i3 = np3 - i2, i4 = i3 + 1;
        double h1r = c1 * (data[i1] + data[i3]);
        double h1i = c1 * (data[i2] - data[i4]);
        double h2r = -c2 * (data[i2] + data[i4]);
        double h2i = c2 * (data[i1] - data[i3]);
        data[i1] = h1r + wr * h2r - wi * h2i;
        data[i2] = h1i + wr * h2i + wi * h2r;
        data[i3] = h1r - wr * h2r + wi * h2i;
        data[i4] = -h1i + wr * h2i + wi * h2r;
        Twiddle(wr, wi, wpr, wpi);
    }
    double h1r = data[1];
    if (isign == 1) {
        data[1] = h1r + data[2];
        data[2] = h1r - data[2];
    } else {
        data[1] = c1 * (h1r + data[2]);
        data[2] = c1 * (h1r - data[2]);
        four1(data, n >> 1, -1);
    }
    CheckTransform("realft", data, 1, static_cast<long>(n));
}

// A single point has the transform F_0 = 0 and needs no real transform (which would
// divide by n/2 = 0 and write past the point).
void sinft(RealVec& y, int n)
{
    if (n < 1) return;
    if (!PowerOfTwo(static_cast<unsigned long>(n)))
        Fatal(Msg("sinft> Number of points (%d) is not a power of 2.", n));
    y[1] = 0.0;
    if (n == 1) return;
    FpTrapsHeld held;
    double theta = SinftPi / static_cast<double>(n);
    double wtemp = std::sin(0.5 * theta);
    double wpr = -2.0 * wtemp * wtemp;
    double wpi = std::sin(theta);
    double wr = 1.0, wi = 0.0;
    for (int j = 2; j <= (n >> 1) + 1; j++) {
        Twiddle(wr, wi, wpr, wpi);
        double y1 = wi * (y[j] + y[n - j + 2]);
        double y2 = 0.5 * (y[j] - y[n - j + 2]);
        y[j] = y1 + y2;
        y[n - j + 2] = y1 - y2;
    }
    realft(y, static_cast<unsigned long>(n), 1);
    y[1] *= 0.5;
    y[2] = 0.0;
    double sum = 0.0;
    for (int j = 1; j <= n - 1; j += 2) {
        sum += y[j];
        y[j] = y[j + 1];
        y[j + 1] = sum;
    }
    CheckTransform("sinft", y, 1, n);
}

void dft(const double* re, const double* im, double* Re, double* Im, int n, int inverse)
{
    if (n < 1) return;
    const double w = inverse ? DftTwoPi : -DftTwoPi;
    for (long j = 0; j < n; j++) {
        double sr = 0.0, si = 0.0;
        long jk = 0;  // (j k) mod n, accumulated exactly
        for (long k = 0; k < n; k++) {
            double angle = w * static_cast<double>(jk) / n;
            double c = std::cos(angle), s = std::sin(angle);
            sr += re[k] * c - im[k] * s;
            si += re[k] * s + im[k] * c;
            jk += j;
            if (jk >= n) jk -= n;
        }
        Re[j] = sr;
        Im[j] = si;
    }
}
