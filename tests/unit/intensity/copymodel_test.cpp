// INT COPYMODEL and SMS COPYMODEL through whole runs of the interpreter in this
// process: the curves then hold their models as data, and the values are checked
// against numpy (tests/fixtures/modint_reference.py).
#include <gtest/gtest.h>

#include <string>

#include "intensity/standards.h"
#include "run/interp.h"
#include "tests/unit/intensity/scat_fixture.h"

class CopyModelTest : public ScatTest {
protected:
    void SetUp() override
    {
        ScatTest::SetUp();
        FreeStd();
    }
    void TearDown() override
    {
        FreeStd();
        ScatTest::TearDown();
    }
    // Runs the commands; the fields follow a GOTO to a label that never comes, so the
    // run returns at the end of the file instead of stopping.
    static void Run(const std::string& commands)
    {
        UseInput(commands + "GOTO fields\n" + Fields);
        RunCommands(InpPath);
    }
    static GedCurve& C(int cat, int k) { return GedCurveSets[cat].curves[k]; }

    static inline const std::string Fields =
        "<base>\nEDElScatFacMethod Born1Pot1\nEDInelScatFacMethod None\n</base>\n"
        "<int>\n"
        "INT1 Lam=0.05 NtoP=500.0 Std=CCl4 IModel=a2bgl\n2.0 1.0\n5.0 1.0\n10.0 1.0\n20.0 1.0\n"
        "INT1 Lam=0.05 Std=CCl4 Scale=2.0\n2.0 1.0\n5.0 1.0\n10.0 1.0\n20.0 1.0\n"
        "INT2 Lam=0.05 NtoP=500.0 Std=CCl4 IModel=a2bgl Tfac=3.0\n10.0 1.0\n"
        "</int>\n";
};

TEST_F(CopyModelTest, CurvesHoldTheirModels)
{
    Run("BASE READ <base> </base>\nINT READ <int> </int>\nINT COPYMODEL 1-1 2-1\nSMS COPYMODEL 1-2\n");
    // sec Iat (1 + sM/s) at s = 2, 5, 10, 20 under the default sector model.
    const double I[] = {5.999459899574e-02, 5.558825702540e-01, 5.108374724690e-01, 3.855508746792e-01};
    const double sm[] = {-0.70741796, 1.16055621, -0.75406638, 0.15084652};
    for (int j = 0; j < 4; j++) {
        EXPECT_NEAR(C(0, 0).I[j], I[j], 1e-12 * I[j]) << j;
        EXPECT_EQ(C(0, 0).I[j], C(0, 0).Imod[j]);
        EXPECT_NEAR(C(0, 1).smsExp[j], 2.0 * sm[j], 1e-8) << j;
        EXPECT_EQ(C(0, 1).I[j], 1.0);  // SMS COPYMODEL leaves the intensity
    }
    // The second curve named gets its model too: three times the t-factor.
    EXPECT_NEAR(C(1, 0).I[0], 3.0 * I[2], 1e-12 * I[2]);
}

// A curve without the nozzle distance has no sector values: the run ends at it.
TEST_F(CopyModelTest, CurveWithoutNozzleDistance)
{
    EXPECT_EXIT(Run("BASE READ <base> </base>\nINT READ <int> </int>\nINT COPYMODEL 1-1 1-2\n"),
                testing::ExitedWithCode(1),
                Literal("1-2: Cannot calculate sector function, nozzle-to-detector distance is not defined."));
}
