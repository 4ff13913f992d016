// Fourier and sine transforms against numpy (tests/fixtures/numerics_reference.py):
// the forward transform here is sum h_k exp(+2 pi i j k / n), that is n times
// numpy.fft.ifft; the direct transform with inverse = 0 is numpy.fft.fft.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "num_test_util.h"
#include "numerics/fourier.h"
#include "numerics/realdft.h"

namespace {
const std::vector<double> FourZ = {1.0, 0.5, -2.0, 1.0, 0.25, -1.0, 3.0, 0.0,
                                   -1.0, -2.0, 0.5, 0.5, 2.0, -0.75, -0.5, 1.5};
const std::vector<double> RealH = {0.3, -1.2, 2.5, 0.7, -0.4, 1.1, 0.0, -2.2,
                                   1.5, 0.9, -0.6, 0.2, 1.8, -1.0, 0.4, 0.6};
const std::vector<double> SinY = {0.0, 1.0, -0.5, 2.0, 0.25, -1.5, 3.0, 0.75,
                                  -2.0, 1.25, 0.5, -0.25, 1.75, -1.0, 0.125, 2.5};

void ExpectClose(const RealVec& got, const std::vector<double>& want, double tol)
{
    ASSERT_EQ(got.size(), static_cast<long>(want.size()));
    for (long i = 1; i <= got.size(); i++) EXPECT_NEAR(got[i], want[i - 1], tol) << i;
}
} // namespace

TEST(Four1, AgainstNumpyAndRoundTrip)
{
    RealVec d = VecFrom(FourZ);
    four1(d, 8, 1);
    ExpectClose(d,
                {3.25, -0.25, -1.2855339059327378, 2.8713203435596428, -2.25, -3.75,
                 6.6997474683058327, 3.5428932188134521, 1.25, -6.25, 5.7855339059327378,
                 -1.3713203435596428, -2.25, 4.25, -3.1997474683058327, 4.9571067811865479},
                1e-13);
    four1(d, 8, -1);
    for (long i = 1; i <= 16; i++) d[i] /= 8.0;
    ExpectClose(d, FourZ, 1e-12);

    // A unit impulse at the first point, and a constant.
    RealVec imp(1, 16), cst(1, 16);
    imp[1] = 1.0;
    for (long k = 1; k <= 8; k++) cst[2 * k - 1] = 1.0;
    four1(imp, 8, 1);
    four1(cst, 8, -1);
    for (long k = 1; k <= 8; k++) {
        EXPECT_NEAR(imp[2 * k - 1], 1.0, 1e-15);
        EXPECT_NEAR(imp[2 * k], 0.0, 1e-15);
        EXPECT_NEAR(cst[2 * k - 1], k == 1 ? 8.0 : 0.0, 1e-14);
        EXPECT_NEAR(cst[2 * k], 0.0, 1e-14);
    }
}

TEST(Realft, AgainstNumpyAndRoundTrip)
{
    RealVec d = VecFrom(RealH);
    realft(d, 16, 1);
    ExpectClose(d,
                {4.5999999999999996, 6.4000000000000004, 1.3092959151266734, 0.23612627514408335,
                 -1.6506096654409876, 2.9849242404917495, -1.9287880794792942, -1.4127983242508604,
                 0.90000000000000036, 0.50000000000000033, -5.4209593888265379, -9.6311749426582161,
                 2.4506096654409877, -0.015075759508250242, 1.2404515531791593, 0.81774965673672706},
                1e-13);
    realft(d, 16, -1);
    for (long i = 1; i <= 16; i++) d[i] *= 2.0 / 16.0;
    ExpectClose(d, RealH, 1e-12);
}

TEST(Sinft, AgainstTheDefiningSumAndRoundTrip)
{
    RealVec y = VecFrom(SinY);
    y[1] = 123.0;  // ignored
    sinft(y, 16);
    ExpectClose(y,
                {0, 4.2491707383787487, 0.67724753188934717, 2.6493005322420746,
                 -0.82690296114372197, 0.83268827147724989, 0.30837014306329324, 4.9147088315717014,
                 -5.2499999999999991, -2.4370081969872963, -5.3432802863862632, 11.032809072162534,
                 5.423097038856298, -0.80743291656503269, 1.0255971024398112, -0.75940053967263998},
                1e-13);
    sinft(y, 16);
    for (long i = 1; i <= 16; i++) y[i] *= 2.0 / 16.0;
    ExpectClose(y, SinY, 1e-12);

    // One point: F_0 = 0, without the real transform of n/2 = 0 points.
    RealVec one = VecFrom({5.0});
    sinft(one, 1);
    EXPECT_EQ(one[1], 0.0);
}

TEST(Dft, AgainstNumpyForALengthThatIsNoPowerOfTwo)
{
    const double re[] = {1.0, 2.0, -0.5, 0.0, 1.5, -1.0}, im[] = {-1.0, 0.0, 0.25, 3.0, -0.5, 1.0};
    const double want[] = {3, 2.75, 0.7834936490538903, -4.2410254037844384,
                           -1.5155444566227676, -2.7051270189221928, 1, -5.25,
                           1.5155444566227676, 5.9551270189221928, 1.2165063509461098,
                           -2.5089745962155616};
    double Re[6], Im[6], back[6], backIm[6];
    dft(re, im, Re, Im, 6, 0);
    for (int j = 0; j < 6; j++) {
        EXPECT_NEAR(Re[j], want[2 * j], 1e-14) << j;
        EXPECT_NEAR(Im[j], want[2 * j + 1], 1e-14) << j;
    }
    dft(Re, Im, back, backIm, 6, 1);
    for (int j = 0; j < 6; j++) {
        EXPECT_NEAR(back[j], 6.0 * re[j], 1e-13) << j;
        EXPECT_NEAR(backIm[j], 6.0 * im[j], 1e-13) << j;
    }

    const double one[] = {2.5}, oneIm[] = {-1.0}, imp[] = {1.0, 0.0, 0.0, 0.0}, zero[4] = {};
    dft(one, oneIm, Re, Im, 1, 0);
    EXPECT_EQ(Re[0], 2.5);
    EXPECT_EQ(Im[0], -1.0);
    dft(imp, zero, Re, Im, 4, 0);
    for (int j = 0; j < 4; j++) {
        EXPECT_EQ(Re[j], 1.0);
        EXPECT_EQ(Im[j], 0.0);
    }
}

TEST(Fourier, LengthsThatAreNoPowerOfTwoEndTheRun)
{
    struct Case {
        void (*run)();
        const char* msg;
    };
    const Case cases[] = {
        {[] { RealVec d(1, 12); four1(d, 6, 1); },
         "four1> Number of points \\(6\\) is not a power of 2\\."},
        {[] { RealVec d(1, 12); realft(d, 12, 1); },
         "realft> Number of points \\(12\\) is not a power of 2 of at least 2\\."},
        {[] { RealVec d(1, 1); realft(d, 1, -1); },
         "realft> Number of points \\(1\\) is not a power of 2 of at least 2\\."},
        {[] { RealVec d(1, 12); sinft(d, 12); },
         "sinft> Number of points \\(12\\) is not a power of 2\\."},
    };
    for (const Case& c : cases) EXPECT_EXIT(c.run(), testing::ExitedWithCode(1), c.msg);
}

TEST(Fourier, TransformsBeyondTheLargestDoubleEndTheRun)
{
    // Two values of 1e308 add up to more than any double in the first butterfly.
    struct Case {
        void (*run)();
        const char* msg;
    };
    const Case cases[] = {
        {[] { RealVec d = VecFrom({1e308, 0.0, 1e308, 0.0}); four1(d, 2, 1); },
         "four1> Value 1 of the transform is out of range \\(inf\\)\\."},
        // The half-length transform stays finite; the last step of realft does not.
        {[] { RealVec d = VecFrom({1e308, 1e308, 0.0, 0.0}); realft(d, 4, 1); },
         "realft> Value 1 of the transform is out of range \\(inf\\)\\."},
        // sinft overflows in the transforms it calls.
        {[] { RealVec d = VecFrom({0.0, 1e308, 1e308, 1e308}); sinft(d, 4); },
         "(four1|realft|sinft)> Value [0-9]+ of the transform is out of range"},
        {[] { RealVec d = VecFrom({std::nan(""), 0.0, 1.0, 0.0}); four1(d, 2, -1); },
         "four1> Value 1 of the transform is out of range \\(-?nan\\)\\."},
    };
    for (const Case& k : cases) EXPECT_EXIT(k.run(), testing::ExitedWithCode(1), k.msg);
}

// The library transform of real data against the direct transform, for lengths with
// small factors, primes and the lengths of real curves, on data of mixed scales.
TEST(RealDft, MatchesTheDirectTransformForAnyLength)
{
    for (int n : {1, 2, 3, 7, 64, 97, 300, 1000, 1009}) {
        std::vector<double> x(static_cast<std::size_t>(n)), zero(x.size(), 0.0), re(x.size()), im(x.size());
        double norm = 0.0;
        for (int k = 0; k < n; k++) {
            // A falling curve, a fast oscillation and a deterministic scramble.
            x[static_cast<std::size_t>(k)] = 50.0 * std::exp(-0.01 * k) + std::sin(2.7 * k) +
                                             0.3 * std::fmod(0.6180339887 * k * k, 1.0);
            norm += std::fabs(x[static_cast<std::size_t>(k)]);
        }
        dft(x.data(), zero.data(), re.data(), im.data(), n, 0);
        RealDft t;
        ASSERT_EQ(RealDftMake(t, n), 0) << n;
        for (int k = 0; k < n; k++) t.in[static_cast<std::size_t>(k)] = x[static_cast<std::size_t>(k)];
        RealDftRun(t);
        ASSERT_EQ(t.out.size(), 2 * (static_cast<std::size_t>(n) / 2 + 1));
        for (int j = 0; j <= n / 2; j++) {
            const std::size_t u = static_cast<std::size_t>(j);
            EXPECT_NEAR(t.out[2 * u], re[u], 1e-13 * norm) << n << " " << j;
            EXPECT_NEAR(t.out[2 * u + 1], im[u], 1e-13 * norm) << n << " " << j;
            const double pd = re[u] * re[u] + im[u] * im[u];
            const double pf = t.out[2 * u] * t.out[2 * u] + t.out[2 * u + 1] * t.out[2 * u + 1];
            EXPECT_LE(std::fabs(pf - pd), 1e-12 * pd) << n << " " << j;
        }
    }
    RealDft none;
    EXPECT_EQ(RealDftMake(none, 0), 1);
    EXPECT_EQ(none.n, 0);
}

// The sine transform of points from s0 = 2.0 in steps of 0.3 is the direct sum
// sum_j y_j sin(r_k (s0 + j ds)) at r_k = k pi / ((n - 1) ds), at an odd and an even
// length; fewer than two points or no step give no transform.
TEST(SinftOffset, IsTheDirectSumOverTheShiftedPoints)
{
    for (int n : {9, 16}) {
        std::vector<double> y(static_cast<std::size_t>(n)), F(static_cast<std::size_t>(n));
        for (int j = 0; j < n; j++) y[static_cast<std::size_t>(j)] = std::cos(0.7 * j) + 0.1 * j;
        ASSERT_EQ(sinft_offset(y.data(), n, 2.0, 0.3, F.data()), 0);
        for (int k = 0; k < n; k++) {
            const double r = k * M_PI / ((n - 1) * 0.3);
            double sum = 0.0;
            for (int j = 0; j < n; j++) sum += y[static_cast<std::size_t>(j)] * std::sin(r * (2.0 + 0.3 * j));
            EXPECT_NEAR(F[static_cast<std::size_t>(k)], sum, 1e-13 * n) << n << " " << k;
        }
    }
    double one = 1.0, out = 0.0;
    EXPECT_EQ(sinft_offset(&one, 1, 2.0, 0.3, &out), 1);
    EXPECT_EQ(sinft_offset(&one, 2, 2.0, 0.0, &out), 1);
}
