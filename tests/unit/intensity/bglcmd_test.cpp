// The BGL command: its results and messages, the rules that choose the smoothing
// criterion, the keys, the job words READ, SET and CALCRBPSD, and the result of a
// command over several curves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "intensity/bglcmd.h"
#include "tests/unit/intensity/bgl_fixture.h"

namespace {
class BglCmdTest : public BglTest {
protected:
    // Two a2bgl curves 1-1 and 1-2 of 20 points with t = 0.8.
    void SetUp() override
    {
        BglTest::SetUp();
        for (int k = 0; k < 2; k++) {
            GedCurve& c = StdCurve(0, 20, ImodelA2bgl);
            MakeIntensity(c, ImodelA2bgl, 1.0, 0.8);
            c.Tfac = 0.8;
        }
        TakeLog();
    }
    static int Bgl(const std::string& text)
    {
        InpLine line;
        ParseLine(text.c_str(), line);
        const int rc = BglCommand(InpPath, line);
        FreeLine(line);
        return rc;
    }
};

bool BglcmdHas(const std::string& log, const std::string& part)
{
    return log.find(part) != std::string::npos;
}
} // namespace

// Results other than 0 with their log messages; nothing is computed.
TEST_F(BglCmdTest, RefusedLines)
{
    struct Case {
        const char* line;
        int rc;
        const char* log;
    };
    const Case cases[] = {
        {"BGL", 1, " BGL: no intensity identificator is defined.\n"},
        {"BGL 1-1 CubSplQ=0", 1, " Invalid setting CubSplQ=0"},
        {"BGL 1-1 CubSplQ=abc", 1, " Invalid setting CubSplQ=abc"},
        {"BGL 1-1 RBPSDThr=1e999", 1, " Invalid setting RBPSDThr=1e999"},
        {"BGL 1-1 CalcSigma=yes", 1, " Invalid setting CalcSigma=yes"},
        {"BGL 1-1 IModel=Mbgl", 1, " Invalid setting IModel=Mbgl"},
        {"BGL 1-1 ApproxType=Linear", 1, " Invalid setting ApproxType=Linear"},
        {"BGL 1-1 Tol=1.0", 1, " Invalid keyword Tol"},
        {"BGL 1-1 Anchor=1;2", 1,
         " BGL: inconsistent number of anchor data points 2 (must be proportional to 3)\n"},
        {"BGL 1-1 Anchor=;/;", 1,
         " BGL: inconsistent number of anchor data points 0 (must be proportional to 3)\n"},
        {"BGL 1-1 Anchor=0.5;0;0.01", 1, " Invalid setting Anchor=0"},
        {"BGL READ 1-1", 2, " BGL=READ: tags are not defined.\n"},
        {"BGL CALCRBPSD 1-1 IModel=a1bgl", 4, " BGL=CALCRBPSD is not (yet) implemented.\n"},
        {"BGL FOO 1-1", 5, " BGL: invalid job type 'FOO'\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(Bgl(c.line), c.rc);
        EXPECT_EQ(TakeLog(), c.log);
        EXPECT_EQ(C(0, 0).smsExp[5], 0.0);
    }
    EXPECT_EXIT(Bgl("BGL 1-1 2-1"), testing::ExitedWithCode(1), "Error in ED data set\\.");
}

// The first rule that applies sets the criterion; the log shows which one it was.
TEST_F(BglCmdTest, CriterionRules)
{
    struct Case {
        const char* line;
        int approx, curveInfl, curvePow;
        double curveThr;
        const char* shows;
    };
    const double none = CurveUnsetReal;
    // Spectral targets that every line meets, so that the search ends at once.
    Cfg.BglPSDNoiseThr = 100.0;
    const Case cases[] = {
        // Spline: the number, RBPSDThr, CubSplQ >= 0, the curve's count, the
        // curve's target, the global count.
        {"BGL 1-1 2 RBPSDThr=100.0", 1, 1, -1, none, ", requested 2\n"},
        {"BGL 1-1 RBPSDThr=100.0 CubSplQ=0.5", 1, 1, -1, none, "   found Q="},
        {"BGL 1-1 CubSplQ=0.5", 1, 1, -1, 100.0, "  Using defined Q=5.000000e-01\n"},
        {"BGL 1-1 CubSplQ=-0.5", 1, 1, -1, none, ", requested 1\n"},
        {"BGL 1-1", 1, -1, -1, 100.0, "   found Q="},
        {"BGL 1-1", 1, -1, -1, none, ", requested 3\n"},
        // Polynomials: the number, the curve's power, the global power; the spline
        // keys play no part.
        {"BGL 1-1 5", 2, -1, 2, none, "  Polynomial power: 5\n"},
        {"BGL 1-1 RBPSDThr=100.0", 2, -1, 2, none, "  Polynomial power: 2\n"},
        {"BGL 1-1 CubSplQ=0.5", 3, 1, -1, 100.0, "  Polynomial power: 3\n    c[0]="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Cfg.BglApproxType = c.approx;
        C(0, 0).BglNinflThr = c.curveInfl;
        C(0, 0).BglPolPow = c.curvePow;
        C(0, 0).RBPSDThr = c.curveThr;
        EXPECT_EQ(Bgl(c.line), 0);
        const std::string log = TakeLog();
        EXPECT_TRUE(BglcmdHas(log, c.shows)) << log;
    }

    // No rule applies, or the approximation type is unknown.
    C(0, 0).BglNinflThr = -1;
    C(0, 0).BglPolPow = -1;
    C(0, 0).RBPSDThr = none;
    Cfg.BglApproxType = 1;
    Cfg.BglNinflThr = -1;
    EXPECT_EQ(Bgl("BGL 1-1"), 6);
    EXPECT_EQ(TakeLog(), " BGL: cannot determine smoothing criteria.\n");
    Cfg.BglApproxType = 2;
    Cfg.BglPolPow = -1;
    EXPECT_EQ(Bgl("BGL 1-1 CubSplQ=0.5"), 6);
    EXPECT_EQ(TakeLog(), " BGL: cannot determine smoothing criteria.\n");
    Cfg.BglApproxType = 4;
    EXPECT_EQ(Bgl("BGL 1-1"), 6);
    EXPECT_EQ(TakeLog(), " BGL: cannot determine smoothing criteria.\n");
    EXPECT_EQ(Bgl("BGL 1-1 2"), 6);
    EXPECT_EQ(TakeLog(), " BGL: invalid approximation type.\n");
}

// The keys reach every job: the model (key, curve, setting), CalcSigma and anchors.
TEST_F(BglCmdTest, KeysFillTheJobs)
{
    Cfg.BglApproxType = 2;
    ASSERT_EQ(Bgl("BGL 1-1 1-2 CalcSigma=true Anchor=2.0;0.5;0.01/2.5;0.6;0.02"), 0);
    const std::string log = TakeLog();
    EXPECT_TRUE(BglcmdHas(log, "Background for 1-2\n Model: I=t*S(Imol + Iat) + B\n"));
    EXPECT_TRUE(BglcmdHas(log, "  2 anchor data points will be used:\n"
                         "      2.000000e+00   5.000000e-01   1.000000e-02\n"
                         "      2.500000e+00   6.000000e-01   2.000000e-02\n"));
    EXPECT_EQ(C(0, 0).hasSigSM, 1);
    EXPECT_EQ(C(0, 1).hasSigSM, 1);

    C(0, 0).hasSigSM = 0;
    ASSERT_EQ(Bgl("BGL 1-1 IModel=mbgl CalcSigma=false"), 0);
    EXPECT_TRUE(BglcmdHas(TakeLog(), "Model: sM = s*(I-B)/B\n"));
    EXPECT_EQ(C(0, 0).hasSigSM, 0);
    EXPECT_EQ(C(0, 0).IModel, ImodelMbgl);

    // A curve without a model takes the setting's.
    C(0, 0).IModel = ImodelNone;
    Cfg.IModel = ImodelA1bgl;
    ASSERT_EQ(Bgl("BGL 1-1"), 0);
    EXPECT_TRUE(BglcmdHas(TakeLog(), "Model: I=t*S(Imol + Iat + B)\n"));
    EXPECT_EQ(C(0, 0).IModel, ImodelA1bgl);
}

// SET writes the job's model into the three lowest bits of the curve's model.
TEST_F(BglCmdTest, SetModel)
{
    C(0, 0).IModel = 8 | ImodelMbgl;
    EXPECT_EQ(Bgl("BGL SET 1-1 IModel=a2bgl"), 0);
    EXPECT_EQ(C(0, 0).IModel, 8 | ImodelA2bgl);
    C(0, 1).IModel = ImodelNone;
    Cfg.IModel = ImodelA1bgl;
    EXPECT_EQ(Bgl("BGL SET 1-2"), 0);
    EXPECT_EQ(C(0, 1).IModel, ImodelA1bgl);
    EXPECT_EQ(TakeLog(), "");
}

// CALCRBPSD of an mbgl curve stores the structural range of the CCl4 standard and
// the three relative powers of its stored background.
TEST_F(BglCmdTest, RelativePowers)
{
    GedCurve& c = C(0, 0);
    MakeIntensity(c, ImodelMbgl, 1.0, 1.0);
    c.IModel = ImodelMbgl;
    for (std::size_t k = 0; k < c.bgl.size(); k++) c.bgl[k] = Cubic(c.s[k]);
    ASSERT_EQ(Bgl("BGL CALCRBPSD 1-1"), 0);
    const std::string log = TakeLog();
    EXPECT_EQ(log.rfind(" \n -----", 0), 0u) << log;
    EXPECT_TRUE(BglcmdHas(log, " Background line (1-1)\n  Analysing PSD...\n"));
    const double v = 2.0 * 3.141592653589793 / 9.5;
    EXPECT_NEAR(c.rbpsd[0], 2 * v, 1e-12);
    EXPECT_NEAR(c.rbpsd[1], 6 * v, 1e-12);
    EXPECT_LT(c.rbpsd[3], -20.0);
}

// READ: the measured background is the line (approximation 4) unless a number asks
// for a criterion; a second set is refused after the first is done.
TEST_F(BglCmdTest, ReadMeasured)
{
    std::string field = "STOP\n<B>\n";
    for (int k = 0; k < 20; k++) field += std::to_string(0.5 + 0.01 * k) + "\n";
    UseInput(field + "</B>\n");
    GedCurve& c = C(0, 0);
    ASSERT_EQ(Bgl("BGL READ <B> </B> 1-1"), 0);
    for (int k = 0; k < 20; k++) {
        const std::size_t i = static_cast<std::size_t>(k);
        EXPECT_DOUBLE_EQ(c.bgl[i], 0.5 + 0.01 * k);
        const double sm = c.s[i] * ((c.I[i] - c.bgl[i]) / (0.8 * c.sec[i] * c.iat[i]) - 1.0);
        EXPECT_NEAR(c.smsExp[i], sm, 1e-12 * std::fabs(sm) + 1e-15);
    }
    EXPECT_EQ(c.ninfl, -1);
    EXPECT_EQ(c.bglQres, -1.0);

    Cfg.BglApproxType = 2;
    ASSERT_EQ(Bgl("BGL READ <B> </B> 1-1 1"), 0);
    EXPECT_LT(c.bglQres, 1e-20);  // the read values lie on a straight line
    EXPECT_TRUE(BglcmdHas(TakeLog(), "  Polynomial power: 1\n"));

    EXPECT_EQ(Bgl("BGL READ <B> </B> 1-2 1-1"), 3);
    EXPECT_TRUE(BglcmdHas(TakeLog(), " BGL=READ: only one intensity identificator must be defined.\n"));
    EXPECT_DOUBLE_EQ(C(0, 1).bgl[3], 0.53);
    // A field that is not there: the reader's result.
    EXPECT_EQ(Bgl("BGL READ <C> </C> 1-1"), 1);
}

// A failing curve is the command's result even when a later one succeeds; every
// curve is still computed.
TEST_F(BglCmdTest, FailureOfAnyCurveIsReported)
{
    Cfg.BglApproxType = 2;
    C(0, 0).IModel = ImodelMbgl;
    C(0, 1).IModel = ImodelMbgl;
    for (double& I : C(0, 0).I) I = 0.0;  // a zero multiplicative background
    EXPECT_EQ(Bgl("BGL 1-1 1-2"), 1);
    EXPECT_NE(C(0, 1).smsExp[5], 0.0);
    C(0, 1).smsExp[5] = 0.0;
    EXPECT_EQ(Bgl("BGL 1-2 1-1"), 1);
    EXPECT_NE(C(0, 1).smsExp[5], 0.0);
    EXPECT_TRUE(BglcmdHas(TakeLog(), "  Zero multiplicative background at s=2.000000e+00\n"));
    EXPECT_EQ(Bgl("BGL 1-2"), 0);
}
