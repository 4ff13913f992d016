// Background lines and background jobs: known cubic backgrounds and known sM(s)
// recovered from intensities made by the closed forms of the three intensity models,
// the scale and t-factor refinements, the other approximations and anchors, the
// returned failures and the refusals; the reader of a measured background.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "intensity/bglcalc.h"
#include "intensity/bglline.h"
#include "tests/unit/intensity/bgl_fixture.h"

namespace {
struct ModelCase {
    const char* name;
    int model;
    double scale, t;
};
const ModelCase Models[] = {
    {"mbgl", ImodelMbgl, 1.7, 1.0},
    {"a1bgl", ImodelA1bgl, 1.0, 0.8},
    {"a2bgl", ImodelA2bgl, 1.0, 0.8},
};

double MaxAbs(const std::vector<double>& v)
{
    double m = 0.0;
    for (double x : v) m = std::max(m, std::fabs(x));
    return m;
}
} // namespace

// With the true scale or t-factor, a cubic fit of the raw background is the known
// cubic and the experimental sM(s) is the model's (times Scale under mbgl), to
// rounding; the deviations of sM(s) follow the model's formula.
TEST_F(BglTest, KnownBackgroundAndSmsRecovered)
{
    for (const ModelCase& m : Models) {
        SCOPED_TRACE(m.name);
        IntFreeAll();
        GedCurve& c = StdCurve(0, 57, ImodelNone);
        MakeIntensity(c, m.model, m.scale, m.t);
        c.Scale = m.scale;
        c.Tfac = m.t;
        BglJob job = PolyJob(0, 0, m.model, 3);
        job.CalcSigma = 1;
        ASSERT_EQ(BglCalc(job), 0);
        std::vector<double> B;
        for (double s : c.s) B.push_back(Known(m.model, s));
        const double bmax = MaxAbs(B), smax = MaxAbs(c.smsMod);
        for (int k = 0; k < c.npts; k++) {
            const std::size_t i = static_cast<std::size_t>(k);
            const double s = c.s[i];
            EXPECT_NEAR(c.bgl[i], B[i], 1e-11 * bmax) << "s=" << s;
            EXPECT_NEAR(c.smsExp[i], m.scale * c.smsMod[i], 1e-9 * smax) << "s=" << s;
            const double sig = m.model == ImodelMbgl ? s / B[i] : s / (m.t * c.sec[i] * c.iat[i]);
            EXPECT_NEAR(c.sigSM[i], sig, 1e-9 * std::fabs(sig)) << "s=" << s;
        }
        EXPECT_EQ(c.hasSigSM, 1);
        EXPECT_EQ(c.IModel & 7, m.model);
        EXPECT_LT(c.bglQres, 1e-20);
        EXPECT_GE(c.bglQres, 0.0);
        EXPECT_EQ(c.ninfl, -1);
        EXPECT_EQ(c.rbpsd[2], 0.0);
    }
}

// Every power that BGL accepts (0 .. npts - 1) gives the weighted least-squares
// polynomial of the raw background, on the ordinary range s = 2..34 where raw powers
// of s from the fourth on could not be fitted: its values and chi-square are
// numpy's Polynomial.fit (tests/fixtures/polyfit_reference.py) to 1e-8, with an
// anchor of deviation 0.01 at s = 8 among unit weights.
TEST_F(BglTest, EveryAcceptedPowerIsTheLeastSquaresPolynomial)
{
    const std::vector<double> raw = {1440.524094, 1175.170109, 935.262648, 791.417770, 720.068946, 629.579663,
                                     501.948967, 414.352864, 404.347847, 402.176329, 342.286228, 268.722495,
                                     259.263685, 294.105684, 286.977216, 226.946024, 195.438260};
    struct Want {
        int power;
        double at[5];  // the line at s = 2, 10, 18, 26, 34
        double q;
    };
    const Want wants[] = {
        {0, {7.910018840913540e+02, 7.910018840913540e+02, 7.910018840913540e+02, 7.910018840913540e+02, 7.910018840913540e+02},
          3.079865206180058e+06},
        {1, {9.609824328862007e+02, 7.349810156055864e+02, 5.089795983249720e+02, 2.829781810443576e+02, 5.697676376374324e+01},
          4.229903494341644e+05},
        {2, {1.204957331482618e+03, 6.788833696958292e+02, 3.545720118029391e+02, 2.320232578039483e+02, 3.112371076988568e+02},
          1.144862073733553e+05},
        {3, {1.399884391765506e+03, 6.599361741407440e+02, 3.826679137798206e+02, 3.092434352370117e+02, 1.808265630665930e+02},
          2.050341425641072e+04},
        {4, {1.430203430795711e+03, 6.668737327637486e+02, 4.055901064547906e+02, 2.914931934085527e+02, 2.132923673534446e+02},
          1.477259571692396e+04},
        {5, {1.448602537212352e+03, 6.804717341368663e+02, 4.048014795542957e+02, 2.843210408542813e+02, 1.916803365273744e+02},
          1.071848305588645e+04},
        {6, {1.447065750692756e+03, 6.795387581022313e+02, 4.061596942725748e+02, 2.828149688957235e+02, 1.904202170055393e+02},
          1.069088079886251e+04},
        {7, {1.445823592118051e+03, 6.799644903947816e+02, 4.057752379783835e+02, 2.841091726561357e+02, 1.914600301622496e+02},
          1.065608857316301e+04},
        {8, {1.444850249725652e+03, 6.826112250594139e+02, 4.029704576968866e+02, 2.849280990749434e+02, 1.904340468923579e+02},
          1.057624007203728e+04},
        {9, {1.439292495452949e+03, 7.131538132103800e+02, 4.030321431929257e+02, 2.562997195707965e+02, 1.961504210120307e+02},
          2.687653643112511e+03},
        {10, {1.439471055373013e+03, 7.126203295439254e+02, 4.017623705442347e+02, 2.551608855389403e+02, 1.963001547242512e+02},
          2.668380522750590e+03},
        {11, {1.440556322491142e+03, 7.246722050945029e+02, 4.043315123964124e+02, 2.555855526673354e+02, 1.954166414359188e+02},
          8.727959908757013e+01},
        {12, {1.440551337925204e+03, 7.244082498305536e+02, 4.041332725903314e+02, 2.554132085000054e+02, 1.954121904553496e+02},
          8.693866889964441e+01},
        {13, {1.440524026442111e+03, 7.199700814800674e+02, 4.043138547554239e+02, 2.594229016321444e+02, 1.954384760474325e+02},
          3.959002890240603e-01},
        {14, {1.440523951741439e+03, 7.199393308652952e+02, 4.043455884986888e+02, 2.593926613666576e+02, 1.954384019076918e+02},
          3.889682209243797e-01},
        {15, {1.440524093871262e+03, 7.200687109729466e+02, 4.043461850229389e+02, 2.592634499729381e+02, 1.954382598709475e+02},
          1.001841217210853e-05},
        {16, {1.440524094000312e+03, 7.200689460000054e+02, 4.043478470000167e+02, 2.592636850000183e+02, 1.954382600002045e+02},
          2.353021016818808e-19},
    };
    std::vector<double> s;
    for (int k = 0; k < 17; k++) s.push_back(2.0 + 2.0 * k);
    AddCurve(0, s);
    GedCurve& c = C(0, 0);
    const double as[] = {8.0}, asig[] = {0.01};
    const double ab[] = {raw[3]};
    for (const Want& w : wants) {
        SCOPED_TRACE(w.power);
        c.bgl = raw;
        BglJob job = PolyJob(0, 0, ImodelMbgl, w.power);
        job.source = BglSourceStored;
        job.anchorS = as;
        job.anchorB = ab;
        job.anchorSigma = asig;
        job.anchorCount = 1;
        ASSERT_EQ(BglCalcOnce(job), 0);
        for (int j = 0; j < 5; j++)
            EXPECT_NEAR(c.bgl[static_cast<std::size_t>(4 * j)], w.at[j], 1e-8 * w.at[j]) << j;
        EXPECT_NEAR(job.qOut, w.q, 1e-8 * w.q + 1e-12);
    }
}

// Started from 1.0, the refinement finds scale 1.7 (mbgl) or t 0.8 (a1bgl, a2bgl)
// within its stop tolerance, and the final background is the known cubic.
TEST_F(BglTest, ScaleAndTFactorRefined)
{
    const double tol = 1e-8;
    for (const ModelCase& m : Models) {
        SCOPED_TRACE(m.name);
        IntFreeAll();
        GedCurve& c = StdCurve(0, 57, ImodelNone);
        MakeIntensity(c, m.model, m.scale, m.t);
        BglJob job = PolyJob(0, 0, m.model, 3);
        job.maxIter = 100;
        job.tol = tol;
        ASSERT_EQ(BglCalc(job), 0);
        if (m.model == ImodelMbgl) {
            EXPECT_NEAR(c.Scale, 1.7, 1.7 * tol);
            EXPECT_EQ(c.Tfac, 1.0);
        } else {
            EXPECT_NEAR(c.Tfac, 0.8, 0.8 * tol);
            EXPECT_EQ(c.Scale, 1.0);
        }
        for (int k = 0; k < c.npts; k++) {
            const std::size_t i = static_cast<std::size_t>(k);
            EXPECT_NEAR(c.bgl[i], Known(m.model, c.s[i]), 1e-6) << "s=" << c.s[i];
        }
        // The refinement ran silent and handed the job back unchanged.
        EXPECT_EQ(job.source, BglSourceModel);
        EXPECT_EQ(job.CalcSigma, -1);
    }
}

// The refinement logs its start, each new scale and the convergence.
TEST_F(BglTest, RefinementLog)
{
    GedCurve& c = StdCurve(0, 20, ImodelNone);
    MakeIntensity(c, ImodelMbgl, 1.7, 1.0);
    BglJob job = PolyJob(0, 0, ImodelMbgl, 3);
    job.maxIter = 100;
    job.tol = 1e-6;
    job.verbose = 1;
    TakeLog();
    ASSERT_EQ(BglCalc(job), 0);
    const std::string log = TakeLog();
    EXPECT_NE(log.find("  Refining scale factor, initial value 1.000000e+00\n   1."), std::string::npos)
        << log;
    EXPECT_NE(log.find("  Converged.\n  Polynomial approximation.\n"), std::string::npos) << log;

    IntFreeAll();
    GedCurve& d = StdCurve(0, 20, ImodelNone);
    MakeIntensity(d, ImodelA2bgl, 1.0, 0.8);
    job = PolyJob(0, 0, ImodelA2bgl, 3);
    job.maxIter = 1;
    job.tol = 1e-6;
    job.verbose = 1;
    TakeLog();
    ASSERT_EQ(BglCalc(job), 0);
    EXPECT_NE(TakeLog().find("  Refining t-factor, initial value 1.000000e+00\n   Converged: 8.0000"),
              std::string::npos);
}

// A Chebyshev series samples the natural spline of the raw background, which is
// exact for a straight line: the line is recovered and the spline is released.
TEST_F(BglTest, ChebyshevSeriesOfAStraightLine)
{
    GedCurve& c = StdCurve(0, 40, ImodelNone);
    for (int k = 0; k < c.npts; k++) {
        const std::size_t i = static_cast<std::size_t>(k);
        c.I[i] = 0.8 * c.sec[i] * c.iat[i] * (1.0 + c.smsMod[i] / c.s[i]) + 0.4 - 0.005 * c.s[i];
    }
    c.Tfac = 0.8;
    BglJob job = PolyJob(0, 0, ImodelA2bgl, 3);
    job.approx = BglApproxCheb;
    ASSERT_EQ(BglCalc(job), 0);
    for (int k = 0; k < c.npts; k++) {
        const std::size_t i = static_cast<std::size_t>(k);
        EXPECT_NEAR(c.bgl[i], 0.4 - 0.005 * c.s[i], 1e-12);
    }
    EXPECT_LT(c.bglQres, 1e-22);
    EXPECT_EQ(job.splineN, 0);
    EXPECT_EQ(job.splineY2.data(), nullptr);
}

// The spline criteria: a given Q of 0 interpolates the raw background; an
// inflection limit is logged with the request; the spectral criterion of mbgl
// stores the curve's relative powers over the standard's structural range.
TEST_F(BglTest, SplineCriteria)
{
    GedCurve& c = StdCurve(0, 57, ImodelNone);
    MakeIntensity(c, ImodelA2bgl, 1.0, 0.8);
    c.Tfac = 0.8;
    BglJob job = PolyJob(0, 0, ImodelA2bgl, -1);
    job.approx = BglApproxSpline;
    job.CubSplQ = 0.0;
    job.verbose = 1;
    TakeLog();
    ASSERT_EQ(BglCalc(job), 0);
    for (int k = 0; k < c.npts; k++)
        EXPECT_NEAR(c.bgl[static_cast<std::size_t>(k)], Cubic(c.s[static_cast<std::size_t>(k)]), 1e-12);
    EXPECT_EQ(c.bglQres, 0.0);
    EXPECT_NE(TakeLog().find("  Cubic spline approximation.\n  Using defined Q=0.000000e+00\n "
                             " Number of inflection points 0 \n"),
              std::string::npos);

    job.ninflIn = 2;
    ASSERT_EQ(BglCalc(job), 0);
    EXPECT_LE(c.ninfl, 2);
    EXPECT_NE(TakeLog().find(", requested 2\n"), std::string::npos);

    // mbgl with the spectral criterion: the structural range of the CCl4 standard
    // (1.767 - 0.2 to 2.883 + 1.0) aligned to the frequency grid of 2 pi / 28.
    IntFreeAll();
    GedCurve& d = StdCurve(0, 57, ImodelNone);
    MakeIntensity(d, ImodelMbgl, 1.0, 1.0);
    job = PolyJob(0, 0, ImodelMbgl, -1);
    job.approx = BglApproxSpline;
    job.rbpsdThr = -30.0;
    job.calcRbpsd = 1;
    ASSERT_EQ(BglCalc(job), 0);
    const double v = 2.0 * 3.141592653589793 / 28.0;
    EXPECT_NEAR(d.rbpsd[0], 6 * v, 1e-12);
    EXPECT_NEAR(d.rbpsd[1], 18 * v, 1e-12);
    EXPECT_LE(d.rbpsd[3], -30.0);
    EXPECT_GE(d.bglQres, 0.0);
}

// Anchors replace the raw value and the weight of the point within MinDs of them:
// unchanged (approximation 4) they are the line; a small sigma pins a polynomial.
TEST_F(BglTest, AnchorsPinTheLine)
{
    GedCurve& c = StdCurve(0, 30, ImodelNone);
    MakeIntensity(c, ImodelMbgl, 1.0, 1.0);
    const double as[] = {3.0 + 5e-8, 10.0}, ab[] = {0.7, 0.9}, asig[] = {1e-4, 1.0};
    BglJob job = PolyJob(0, 0, ImodelMbgl, -1);
    job.approx = BglApproxNone;
    job.anchorS = as;
    job.anchorB = ab;
    job.anchorSigma = asig;
    job.anchorCount = 2;
    job.verbose = 1;
    TakeLog();
    ASSERT_EQ(BglCalc(job), 0);
    EXPECT_EQ(c.bgl[2], 0.7);
    EXPECT_EQ(c.bgl[16], 0.9);
    EXPECT_NEAR(c.bgl[3], Cubic(3.5), 1e-12);
    const std::string log = TakeLog();
    EXPECT_NE(log.find("  2 anchor data points will be used:\n"
                       "      3.000000e+00   7.000000e-01   1.000000e-04\n"),
              std::string::npos) << log;

    job.approx = BglApproxPolynom;
    job.polPow = 3;
    job.anchorCount = 1;
    ASSERT_EQ(BglCalc(job), 0);
    EXPECT_NEAR(c.bgl[2], 0.7, 1e-3);
    EXPECT_GT(c.bglQres, 0.1);  // the other points no longer lie on the fitted cubic
}

// Failures that the background computation returns, with their log lines; the job
// stores -1 as the curve's summary when its final computation fails.
TEST_F(BglTest, ReturnedFailures)
{
    GedCurve& c = StdCurve(0, 6, ImodelNone);
    MakeIntensity(c, ImodelMbgl, 1.0, 1.0);
    for (int k = 0; k < 6; k++) c.bgl[static_cast<std::size_t>(k)] = 1.0 + k;
    c.bgl[2] = 0.0;
    std::fill(c.smsExp.begin(), c.smsExp.end(), 99.0);
    BglJob job = PolyJob(0, 0, ImodelMbgl, -1);
    job.source = BglSourceStored;
    job.approx = BglApproxNone;
    TakeLog();
    EXPECT_EQ(BglCalc(job), 1);
    EXPECT_NE(TakeLog().find("  Zero multiplicative background at s=3.000000e+00\n"), std::string::npos);
    EXPECT_NE(c.smsExp[1], 99.0);  // written before the zero
    EXPECT_EQ(c.smsExp[2], 99.0);
    EXPECT_EQ(c.ninfl, -1);
    EXPECT_EQ(c.bglQres, -1.0);

    job.approx = 7;
    EXPECT_EQ(BglCalcOnce(job), 2);
    EXPECT_NE(TakeLog().find("  Invalid background line approximation, 7\n"), std::string::npos);

    job.approx = BglApproxSpline;  // no Q, no inflection limit, no spectral target
    EXPECT_EQ(BglCalcOnce(job), 1);
    EXPECT_EQ(TakeLog(), " Invalid criterion for spline smoothness!\n  Error in spline smoothing, ret=1\n");

    // A scale refinement whose background fails: the job's fields come back and the
    // curve's summary is -1, -1.
    std::fill(c.I.begin(), c.I.end(), 0.0);
    job = PolyJob(0, 0, ImodelMbgl, 2);
    job.maxIter = 5;
    job.CalcSigma = 1;
    job.calcRbpsd = 1;
    job.source = BglSourceStored;
    c.ninfl = 7;
    EXPECT_EQ(BglCalc(job), 1);
    EXPECT_EQ(job.CalcSigma, 1);
    EXPECT_EQ(job.calcRbpsd, 1);
    EXPECT_EQ(job.source, BglSourceStored);
    EXPECT_EQ(c.ninfl, -1);
    EXPECT_EQ(c.bglQres, -1.0);
}

// Input that the background computation refuses: the run ends with a message, never
// with a signal.
TEST_F(BglTest, Refusals)
{
    struct Bad {
        const char* name;
        int npts;
        int model;
        double tfac;
        void (*change)(BglJob&, GedCurve&);
        const char* message;
    };
    static const double farS[] = {2.1}, atS[] = {2.5}, oneB[] = {1.0}, tinySig[] = {1e-300};
    const Bad cases[] = {
        {"two points", 2, ImodelMbgl, 1.0, [](BglJob&, GedCurve&) {},
         "1-1: too small number of data points, 2"},
        {"anchor off the data", 10, ImodelMbgl, 1.0,
         [](BglJob& j, GedCurve&) {
             j.anchorS = farS;
             j.anchorB = oneB;
             j.anchorSigma = oneB;
             j.anchorCount = 1;
         },
         "Cannot find point in original data for anchor with s=2.100000e+00"},
        {"zero t-factor a1bgl", 10, ImodelA1bgl, 0.0, [](BglJob&, GedCurve&) {},
         "BglCalcOnce> 1-1: Invalid t-factor (0.000000e+00)."},
        {"zero t-factor a2bgl", 10, ImodelA2bgl, 0.0, [](BglJob&, GedCurve&) {},
         "BglCalcOnce> 1-1: Invalid t-factor (0.000000e+00)."},
        {"zero t-factor refined", 10, ImodelA2bgl, 0.0, [](BglJob& j, GedCurve&) { j.maxIter = 1; },
         "BglCalcOnce> 1-1: Invalid t-factor (0.000000e+00)."},
        {"t-factor too large to refine", 10, ImodelA2bgl, 1e60, [](BglJob& j, GedCurve&) { j.maxIter = 1; },
         "BglCalc> 1-1: t-factor out of range for its refinement (1.000000e+60)."},
        {"chi-square too large to refine", 10, ImodelA2bgl, 1.0,
         [](BglJob& j, GedCurve& c) {
             j.maxIter = 1;
             c.sigSM[4] = 1e-200;
         },
         "BglTFactorChi2> 1-1: Chi-square out of range (inf) at t=1.000000e+00."},
        {"sector at the nozzle", 10, ImodelA2bgl, 1.0, [](BglJob&, GedCurve& c) { c.StoP = c.NtoP; },
         "BglCalcOnce> 1-1: cannot reduce point 1 (sector 0.000000e+00, t-factor 1.000000e+00, atomic "
         "scattering"},
        {"no model", 10, ImodelNone, 1.0, [](BglJob&, GedCurve&) {}, "Invalid type of background!"},
        {"no model, verbose", 10, ImodelNone, 1.0, [](BglJob& j, GedCurve&) { j.verbose = 1; },
         "Invalid background type!"},
        {"power too large", 5, ImodelMbgl, 1.0, [](BglJob& j, GedCurve&) { j.polPow = 5; },
         "BglCalcOnce> 1-1: Polynomial power 5 is too large for 5 data points."},
        {"power not given", 5, ImodelMbgl, 1.0, [](BglJob& j, GedCurve&) { j.polPow = -1; },
         "BglCalcOnce> 1-1: Polynomial power has not been defined."},
        {"tiny anchor sigma", 10, ImodelMbgl, 1.0,
         [](BglJob& j, GedCurve&) {
             j.anchorS = atS;
             j.anchorB = oneB;
             j.anchorSigma = tinySig;
             j.anchorCount = 1;
         },
         "BglCalcOnce> 1-1: Polynomial of power 3 out of range for point 2 (s=2.500000, "
         "sigma=1.000000e-300)."},
        {"raw background out of range", 10, ImodelMbgl, 1.0,
         [](BglJob& j, GedCurve& c) {
             j.source = BglSourceStored;
             c.bgl[6] = 1e300;
         },
         "BglCalcOnce> 1-1: Invalid raw background (1.000000e+300) for point 7 (s=5.000000)."},
        {"no data", 10, ImodelMbgl, 1.0, [](BglJob&, GedCurve&) { GedDataReady = 0; },
         "Experimental ED data are not ready."},
        {"no model ready", 10, ImodelMbgl, 1.0, [](BglJob&, GedCurve& c) { c.Std = StdNone; },
         "GED model is not ready."},
    };
    for (const Bad& b : cases) {
        SCOPED_TRACE(b.name);
        IntFreeAll();
        GedCurve& c = StdCurve(0, b.npts, ImodelNone);
        MakeIntensity(c, b.model == ImodelNone ? ImodelMbgl : b.model, 1.0, 1.0);
        c.Tfac = b.tfac;
        BglJob job = PolyJob(0, 0, b.model, 3);
        b.change(job, c);
        EXPECT_EXIT(BglCalc(job), testing::ExitedWithCode(1), Literal(b.message));
    }
}

// The relative t-factor step of the search's first bracket: 0.01 to 20 bits.
TEST_F(BglTest, TFactorObjective)
{
    GedCurve& c = StdCurve(0, 20, ImodelNone);
    MakeIntensity(c, ImodelA1bgl, 1.0, 0.8);
    BglJob job = PolyJob(0, 0, ImodelA1bgl, 3);
    EXPECT_LT(BglTFactorChi2(&job, 0.8), 1e-20);
    EXPECT_EQ(c.Tfac, 0.8);
    const double off = BglTFactorChi2(&job, 0.9);
    EXPECT_GT(off, 1e-6);
    // Twice the deviations: a quarter of the chi-square.
    std::fill(c.sigSM.begin(), c.sigSM.end(), 2.0);
    EXPECT_NEAR(BglTFactorChi2(&job, 0.9), off / 4.0, 1e-12 * off);
}

// A measured background: "s B" and "B" lines, comment lines skipped; the curve's
// summary becomes -1, -1.
TEST_F(BglTest, ReadMeasuredBackground)
{
    GedCurve& c = StdCurve(0, 4, ImodelMbgl);
    c.ninfl = 3;
    UseInput("STOP\n<B>\n# s  B\n2.0 1.5\n2.50000005 1.25\n# B alone\n1.0\n0.75 trailing words\n</B>\n");
    ASSERT_EQ(BglReadExp(InpPath, 0, 0, "<B>", "</B>"), 0);
    EXPECT_EQ(c.bgl, (std::vector<double>{1.5, 1.25, 1.0, 0.75}));
    EXPECT_EQ(c.ninfl, -1);
    EXPECT_EQ(c.bglQres, -1.0);
    EXPECT_EQ(TakeLog(), " Reading experimental background (1-1)....\n");
    // A field that is not there.
    EXPECT_EQ(BglReadExp(InpPath, 0, 0, "<C>", "</C>"), 1);
}

TEST_F(BglTest, ReadRefusals)
{
    struct Bad {
        const char* field;
        const char* message;
    };
    const std::string longLine(500, '1');
    const Bad cases[] = {
        {"2.0 1\n2.5 1\n3.0 1\n3.5 1\n4.0 1\n",
         "The input data set has more points (at least 5) than the original data (N=4)."},
        {"2.0 1\n2.5 1\n3.0 1\n",
         "The input data set has fewer points (3) than the original data (N=4)."},
        {"2.0 1\n2.5000002 1\n", "Point 2 has s-value (2.500000) incompatible with original s=2.500000"},
        {"2.0 1\n\n", "Invalid format of string: `\n`"},
        {"abc\n", "Invalid format of string: `abc\n`"},
        {"2.0 1e999\n", "Invalid format of string: `2.0 1e999\n`"},
    };
    for (const Bad& b : cases) {
        SCOPED_TRACE(b.field);
        IntFreeAll();
        StdCurve(0, 4, ImodelMbgl);
        UseInput(std::string("STOP\n<B>\n") + b.field + "</B>\n");
        EXPECT_EXIT(BglReadExp(InpPath, 0, 0, "<B>", "</B>"), testing::ExitedWithCode(1), Literal(b.message));
    }
    UseInput("STOP\n<B>\n" + longLine + "\n</B>\n");
    EXPECT_EXIT(BglReadExp(InpPath, 0, 0, "<B>", "</B>"), testing::ExitedWithCode(1),
                "is too long! Max allowed length is 500");
}
