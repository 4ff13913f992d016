// The potential function: the PTL1 and FUNC fields with their keyword lines, the
// fits of the five types against numpy and scipy, and the value of the function.
//
// Reference numbers: tests/fixtures/potential_reference.py.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/settings.h"
#include "molecule/molecule.h"
#include "tests/unit/inputfile.h"
#include "vibration/potential.h"

namespace {
class Potential : public testing::Test {
protected:
    void SetUp() override
    {
        FreshRun();
        MolAllocAll(1);
        mol().name = "rot";
    }
    void TearDown() override { MolFreeAll(); }

    static Molecule& mol() { return MolList[0]; }
    static MolPotential& pot() { return MolList[0].pot; }
    static double c(int k) { return pot().potCoefs[static_cast<std::size_t>(k)].value; }
    static long group(int k) { return static_cast<long>(pot().potCoefs[static_cast<std::size_t>(k)].group); }

    static void Use(int type, int ncoef)
    {
        pot().PotType = type;
        pot().PotCoefNum = ncoef;
    }
    static int Curve(const std::string& field)
    {
        UseInput("<p>\n" + field + "</p>\n");
        return PotReadCurve(&mol(), "<p>", "</p>");
    }
    static int Func(const std::string& field)
    {
        UseInput("<f>\n" + field + "</f>\n");
        return PotReadFunc(&mol(), "<f>", "</f>");
    }
    // The points "deg V" of a function of x in radians.
    template <class F>
    static std::string Points(const std::vector<double>& deg, F V)
    {
        std::string text;
        char buf[96];
        for (double d : deg) {
            std::snprintf(buf, sizeof buf, "%.17g %.17g\n", d, V(d / DegPerRad));
            text += buf;
        }
        return text;
    }
    // The number after " Maximal error of approximation: " in the log text.
    static double MaxError(const std::string& log)
    {
        const std::string key = " Maximal error of approximation: ";
        std::size_t at = log.find(key);
        if (at == std::string::npos) return -1.0;
        return std::strtod(log.c_str() + at + key.size(), nullptr);
    }
};

std::vector<double> Every(double step, double last)
{
    std::vector<double> v;
    for (double d = 0.0; d <= last + 1e-9; d += step) v.push_back(d);
    return v;
}

constexpr double KJPerKcal = 4.184;
} // namespace

// The acceptance case: a Cos1 curve in kcal/mol whose lowest value is 2.0.
TEST_F(Potential, Cos1CurveInKcal)
{
    Cfg.PotEUnits = 0;
    Use(PotCos1, 3);
    auto V = [](double x) {
        return (5.0 * (1.0 - std::cos(x)) / 2.0 + (1.0 - std::cos(2.0 * x))) / KJPerKcal + 2.0;
    };
    const std::vector<double> deg = Every(30.0, 330.0);
    ASSERT_EQ(Curve("# tau V\n" + Points(deg, V) + "POTCOEFG 1-2, 2-2\n"), 0);
    const std::string log = TakeLog();
    EXPECT_NEAR(c(0), 0.0, 1e-9);
    EXPECT_NEAR(c(1), 5.0, 1e-9);
    EXPECT_NEAR(c(2), 2.0, 1e-9);
    EXPECT_EQ(group(0), 0);
    EXPECT_EQ(group(1), 2);
    EXPECT_EQ(group(2), 2);
    EXPECT_EQ(pot().potReady, 1);
    const double err = MaxError(log);
    EXPECT_GE(err, 0.0) << log;
    EXPECT_LE(err, 1e-10) << log;
    // Stored in radians and kJ/mol, the lowest point (x = 0, 2.0 kcal) at 0.
    ASSERT_EQ(pot().PotCurve.size(), deg.size());
    EXPECT_EQ(pot().PotCurve[0].V, 0.0);
    for (std::size_t i = 0; i < deg.size(); i++) {
        EXPECT_NEAR(pot().PotCurve[i].x, deg[i] / DegPerRad, 1e-15);
        EXPECT_NEAR(pot().PotCurve[i].V, KJPerKcal * (V(deg[i] / DegPerRad) - 2.0), 1e-12);
    }
    EXPECT_NE(log.find(" Potential approximation:\n -------------------------------------------------------\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("(1-cos(1*F))/2+2.000000(1-cos(2*F))/2\n X^2 = "), std::string::npos) << log;
}

// Cos2 and Polynom: the linear least squares equal numpy.linalg.lstsq on the shifted
// curve; a Cos1 of one coefficient is the constant alone.
TEST_F(Potential, LinearFitsEqualLstsq)
{
    const std::string field = "0 0.3\n20 0.9\n45 2.1\n70 3.7\n100 5.2\n130 5.9\n150 5.6\n165 4.8\n180 4.4\n";
    struct Case {
        int type;
        double ref[4];
    } cases[] = {
        {PotCos2, {3.498754391887541e+00, -2.364323643839203e+00, -1.213830093528322e+00, 2.748440447426977e-01}},
        {PotPolynom, {-7.939694224092302e-02, 1.646729837080670e+00, 1.614070738389133e+00, -5.533604342974243e-01}},
    };
    for (const Case& k : cases) {
        Use(k.type, 4);
        ASSERT_EQ(Curve(field), 0);
        for (int j = 0; j < 4; j++) EXPECT_NEAR(c(j), k.ref[j], 1e-12) << k.type << " c" << j;
    }
    Use(PotCos1, 1);
    ASSERT_EQ(Curve(field), 0);
    EXPECT_NEAR(c(0), (0.0 + 0.6 + 1.8 + 3.4 + 4.9 + 5.6 + 5.3 + 4.5 + 4.1) / 9.0, 1e-12);
    const std::string log = TakeLog();
    char line[64];
    std::snprintf(line, sizeof line, "\n %f\n X^2 = ", c(0));
    EXPECT_NE(log.find(line), std::string::npos) << log;
}

// Polynom of power 8 over a whole turn (x up to 2 pi): raw powers of x have singular
// values down to 1e-8 of the largest, below the cut-off of the linear fit; fitted in x
// scaled onto [-1, 1] the curve of an exact polynomial gives its coefficients back
// (the constant less the lowest point, which the curve is shifted by).
TEST_F(Potential, PolynomOfPowerEightOverAWholeTurn)
{
    const double k[] = {3.0, -2.0, 1.5, 0.8, -0.6, 0.15, -0.01, -1.2e-3, 1.1e-4};
    auto V = [&](double x) {
        double v = 0.0;
        for (int j = 8; j >= 0; j--) v = v * x + k[j];
        return v;
    };
    const std::vector<double> deg = Every(20.0, 360.0);
    double low = V(0.0);
    for (double d : deg) low = std::min(low, V(d / DegPerRad));
    Use(PotPolynom, 9);
    ASSERT_EQ(Curve(Points(deg, V)), 0);
    EXPECT_NEAR(c(0), k[0] - low, 1e-9);
    for (int j = 1; j <= 8; j++) EXPECT_NEAR(c(j), k[j], 1e-8 * std::fabs(k[j])) << j;
    const double err = MaxError(TakeLog());
    EXPECT_GE(err, 0.0);
    EXPECT_LE(err, 1e-9);
}

// Spline: the natural cubic spline equals scipy's CubicSpline(bc_type='natural');
// the coefficients stay zero and no approximation is logged.
TEST_F(Potential, SplineEqualsScipy)
{
    Use(PotSpline, 3);
    ASSERT_EQ(Curve("0 0.3\n20 0.9\n45 2.1\n70 3.7\n100 5.2\n130 5.9\n150 5.6\n165 4.8\n180 4.4\n"), 0);
    const double deg[] = {10.0, 57.5, 140.0, 179.0};
    const double ref[] = {2.763205553529887e-01, 2.593658503842638e+00, 5.574918272794346e+00,
                          4.117741662932017e+00};
    for (int k = 0; k < 4; k++) EXPECT_NEAR(PotValue(&mol(), deg[k] / DegPerRad), ref[k], 1e-12) << deg[k];
    for (int k = 0; k < 3; k++) EXPECT_EQ(c(k), 0.0);
    EXPECT_EQ(TakeLog().find("Potential approximation"), std::string::npos);
}

// Gauss: Levenberg-Marquardt from POTCOEFV start values recovers the triple
// (a, b, w) of a exp(-((x - b)/w)^2) that made the curve, and the formula line
// shows it with the signs of the fitted values: x-b for a centre b above 0.
TEST_F(Potential, GaussRecoversItsTriple)
{
    struct Case {
        double a, b, w, first;  // the curve's triple (x in radians) and first degree
        const char* start;      // POTCOEFV line
        const char* initial;    // its echo in the log
        const char* line;       // formula line of the log
    };
    const Case cases[] = {
        {3.0, 1.0, 0.5, 0.0, "POTCOEFV 0-2.5, 1-0.8, 2-0.6\n",
         " Initial parameter values:\n  1 +2.500000 \n  2 +0.800000 \n  3 +0.600000 \n Iteration #  1      chi-squared:",
         "\n +3.000000*exp[-((x-1.000000)/0.500000)^2]\n"},
        {5.0, -1.6, 0.5, -180.0, "POTCOEFV 0-4.5, 1--1.4, 2-0.6\n", "  2 -1.400000 \n",
         "\n +5.000000*exp[-((x+1.600000)/0.500000)^2]\n"},
    };
    for (const Case& k : cases) {
        Use(PotGauss, 3);
        auto V = [&](double x) { return k.a * std::exp(-((x - k.b) / k.w) * ((x - k.b) / k.w)); };
        std::vector<double> deg = Every(5.0, 360.0);
        for (double& d : deg) d += k.first;
        ASSERT_EQ(Curve(k.start + Points(deg, V)), 0);
        EXPECT_NEAR(c(0), k.a, 1e-6);
        EXPECT_NEAR(c(1), k.b, 1e-6);
        EXPECT_NEAR(c(2), k.w, 1e-6);
        const std::string log = TakeLog();
        EXPECT_NE(log.find(k.initial), std::string::npos) << log;
        EXPECT_NE(log.find(k.line), std::string::npos) << log;
        EXPECT_EQ(log.find("uninitialized"), std::string::npos);
        EXPECT_NEAR(PotValue(&mol(), k.b + 0.3), V(k.b + 0.3), 1e-6);
    }
}

// A width of 0 becomes 1 before the fit, with the warning; PotValue reads a zero
// width from FUNC as 1 as well.
TEST_F(Potential, ZeroGaussWidth)
{
    Use(PotGauss, 3);
    auto V = [](double x) { return 2.0 * std::exp(-(x - 1.5) * (x - 1.5)); };
    ASSERT_EQ(Curve("POTCOEFV 0-1.5, 1-1.2\n" + Points(Every(5.0, 360.0), V)), 0);
    EXPECT_NEAR(c(2), 1.0, 1e-6);
    const std::string warn = " Warning! You have at least 1 uninitialized parameter(s) of potential function!\n"
                             "          Initialize it (them) using POTCOEFV command!\n";
    EXPECT_NE(TakeLog().find(warn), std::string::npos);

    ASSERT_EQ(Func("0 2.0\n1 1.5\n2 0.0\n"), 0);
    EXPECT_EQ(c(2), 0.0);
    EXPECT_NE(TakeLog().find(warn), std::string::npos);
    EXPECT_NEAR(PotValue(&mol(), 2.0), V(2.0), 1e-15);
}

// The keyword lines: results and what they store.
TEST_F(Potential, KeywordLines)
{
    Use(PotCos1, 3);
    pot().potCoefs.assign(3, PotCoef{});
    struct Case {
        const char* line;
        bool groups;
        int rc;
        int index;    // coefficient changed, -1 none
        double value; // its value or group
    } cases[] = {
        {"POTCOEFG 1-2, 2-2\n", true, 0, 2, 2},
        {"POTCOEFG=0x1-0x3\n", true, 0, 1, 3},
        {"POTCOEFV 0--1.5\n", false, 0, 0, -1.5},
        {"POTCOEFV\t2-7.25\r\n", false, 0, 2, 7.25},
        {"POTCOEFV 0-5\n", false, 9, -1, 0},
        {"POTCOEFV 0-1.0e999\n", false, 9, -1, 0},
        {"POTCOEFG 3\n", true, 9, -1, 0},
        {"POTCOEFG 1-2.0\n", true, 9, -1, 0},
        {"POTCOEFG x-1\n", true, 8, -1, 0},
        {"POTCOEFG -1-1\n", true, 8, -1, 0},
        {"POTCOEFG\n", true, 4, -1, 0},
        {"  POTCOEFV  \n", false, 4, -1, 0},
        {"", true, 1, -1, 0},
        {"# POTCOEFG 1-1\n", true, 3, -1, 0},
    };
    for (const Case& k : cases) {
        const int rc = k.groups ? PotReadCoefGroups(&mol(), k.line) : PotReadCoefValues(&mol(), k.line);
        EXPECT_EQ(rc, k.rc) << k.line;
        if (k.index < 0) continue;
        const PotCoef& pc = pot().potCoefs[static_cast<std::size_t>(k.index)];
        EXPECT_EQ(k.groups ? static_cast<double>(pc.group) : pc.value, k.value) << k.line;
    }
    // Indices are read in base 0: 010 is 8.
    EXPECT_EXIT(PotReadCoefGroups(&mol(), "POTCOEFG 010-1\n"), testing::ExitedWithCode(1),
                Literal("Invalid index '8' for parameter of potential function."));
    EXPECT_EXIT(PotReadCoefGroups(&mol(), "POTCOEFG 1--2\n"), testing::ExitedWithCode(1),
                Literal("Invalid group number '-2' for parameter of potential function."));
}

// FUNC writes the coefficients it names and keeps the others; a bad line fails the
// command with its message and leaves no coefficients.
TEST_F(Potential, FuncField)
{
    Use(PotCos1, 3);
    ASSERT_EQ(Func("# index value group\n0 1.5\n2 -0.25 4\n"), 0);
    EXPECT_EQ(c(0), 1.5);
    EXPECT_EQ(c(2), -0.25);
    EXPECT_EQ(group(2), 4);
    EXPECT_EQ(pot().potReady, 1);
    ASSERT_EQ(Func("1 3.0 1\n"), 0);
    EXPECT_EQ(c(0), 1.5);
    EXPECT_EQ(c(1), 3.0);
    EXPECT_EQ(group(2), 4);
    EXPECT_NEAR(PotValue(&mol(), M_PI), 1.5 + 3.0, 1e-15);
    TakeLog();

    struct Bad {
        const char* field;
        const char* message;
    } bad[] = {
        {"0\n", " Invalid format of string: 0\n\n  Format or data error.\n  Last string: 0\n"},
        {"\n", " Invalid format of string: \n\n  Format or data error.\n"},
        {"0 1.0e999\n", " Invalid format of string: 0 1.0e999\n"},
        {"3 1.0\n", " Invalid parameter number: 3\n  Format or data error.\n  Last string: 3 1.0\n"},
        {"-1 1.0\n", " Invalid parameter number: -1\n"},
        {"1 1.0 -2\n", " Invalid group number: -2\n"},
    };
    for (const Bad& b : bad) {
        ASSERT_EQ(Func("0 1.0\n"), 0);
        EXPECT_EQ(Func(b.field), 1) << b.field;
        EXPECT_NE(TakeLog().find(b.message), std::string::npos) << b.field;
        EXPECT_TRUE(pot().potCoefs.empty());
    }
}

// Failures of PTL1 with their results; the molecule keeps neither curve nor
// coefficients.
TEST_F(Potential, CurveFieldFailures)
{
    Use(PotCos1, 3);
    struct Bad {
        const char* field;
        int rc;
        const char* message;
    } bad[] = {
        {"# only\nPOTCOEFG 1-1\n", 1, "  No energy values were found.\n"},
        {"", 1, "  No energy values were found.\n"},
        {"0 1.0\n\n30 2.0\n", 1, " Invalid format of string: \n\n  Format error.\n  Last string: \n"},
        {"0 1.0\n30\n", 1, " Invalid format of string: 30\n"},
        {"0 1.0\n30 1.0e999\n", 1, " Invalid format of string: 30 1.0e999\n"},
        {"0 1.0\n60 2.0\nPOTCOEFV 1-2\n", 9, "  Format error.\n  Last string: POTCOEFV 1-2\n"},
        {"0 1.0\nPOTCOEFG\n", 4, "  Last string: POTCOEFG\n"},
    };
    for (const Bad& b : bad) {
        ASSERT_EQ(Curve("0 1.0\n90 2.0\n180 1.5\n"), 0);
        EXPECT_EQ(Curve(b.field), b.rc) << b.field;
        EXPECT_NE(TakeLog().find(b.message), std::string::npos) << b.field;
        EXPECT_TRUE(pot().potCoefs.empty());
        EXPECT_TRUE(pot().PotCurve.empty());
    }
    UseInput("nothing\n");
    EXPECT_EQ(PotReadCurve(&mol(), "<none>", "</none>"), 1);
}

// V(x) of each type without coefficients is 0; the types evaluate their formulas.
TEST_F(Potential, Values)
{
    for (int type = PotCos1; type <= PotPolynom; type++) {
        pot().PotType = type;
        EXPECT_EQ(PotValue(&mol(), 1.0), 0.0) << type;
    }
    pot().potCoefs.assign(3, PotCoef{});
    pot().potCoefs[0].value = 1.0;
    pot().potCoefs[1].value = 2.0;
    pot().potCoefs[2].value = -0.5;
    const double x = 0.7;
    const struct {
        int type;
        double v;
    } cases[] = {
        {PotCos1, 1.0 + 2.0 * (1.0 - std::cos(x)) / 2.0 - 0.5 * (1.0 - std::cos(2.0 * x)) / 2.0},
        {PotCos2, 1.0 + 2.0 * std::cos(x) - 0.5 * std::cos(2.0 * x)},
        {PotGauss, 1.0 * std::exp(-((x - 2.0) / 0.5) * ((x - 2.0) / 0.5))},
        {PotPolynom, 1.0 + 2.0 * x - 0.5 * x * x},
    };
    for (const auto& k : cases) {
        pot().PotType = k.type;
        EXPECT_NEAR(PotValue(&mol(), x), k.v, 1e-15) << k.type;
    }
    pot().PotType = 7;
    EXPECT_EXIT(PotValue(&mol(), x), testing::ExitedWithCode(1), Literal("Unknown type of potential function."));
}

// A Gauss potential is made of whole triples; a Spline needs its curve before FUNC.
TEST_F(Potential, RefusedShapes)
{
    Use(PotGauss, 4);
    EXPECT_EXIT(Curve("0 1.0\n90 2.0\n"), testing::ExitedWithCode(1),
                Literal("PotReadCurve> 'rot': A Gauss potential needs whole triples of coefficients "
                        "(PotCoefNum=4)."));
    EXPECT_EXIT(Func("0 1.0\n"), testing::ExitedWithCode(1),
                Literal("PotReadFunc> 'rot': A Gauss potential needs whole triples of coefficients "
                        "(PotCoefNum=4)."));
    Use(PotSpline, 3);
    EXPECT_EXIT(Func("0 1.0\n"), testing::ExitedWithCode(1),
                Literal("PotReadFunc> 'rot': A Spline potential has no curve to interpolate; read it with "
                        "PTL1."));
    ASSERT_EQ(Curve("0 1.0\n90 2.0\n180 1.5\n"), 0);
    EXPECT_EQ(Func("0 1.0\n"), 0);
}
