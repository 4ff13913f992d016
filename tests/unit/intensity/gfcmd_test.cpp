// The GF command: its word checks and units through whole runs, and the rebuild of
// the scattering block on every call.
#include <gtest/gtest.h>

#include <string>

#include "core/settings.h"
#include "intensity/gfcmd.h"
#include "intensity/scatfac.h"
#include "tests/unit/intensity/scat_fixture.h"
#include "tests/unit/support/process.h"

namespace {
// Result of one child run: its exit status, signal and output streams, plus the text of the run's
// log file.
struct GfcmdRunOut {
    ProcResult proc;
    std::string log;
};

const char* Base = "BASE READ <base> </base>\n";
// The commands go between Base and this text, so they come before STOP and the tagged base and
// molecule blocks that define ccl4.
const char* Fields = "STOP\n<base>\nmolecules ccl4\n</base>\n<ccl4>\nformula CCl4\n</ccl4>\n";

// Each call writes run.inp into a new temporary directory, runs the program there with -t 1, and
// returns the process result with run_1.log.
GfcmdRunOut RunGf(const std::string& commands)
{
    TempDir dir;
    WriteFile(dir.file("run.inp"), Base + commands + Fields);
    GfcmdRunOut r;
    r.proc = RunVorn({"-t", "1", "run.inp"}, dir.path());
    r.log = ReadFile(dir.file("run_1.log"));
    return r;
}
} // namespace

TEST(GfCommand, Refusals)
{
    struct {
        const char* input;
        const char* message;
    } cases[] = {
        {"GF\n", "GF: invalid syntax."},
        {"GF ccl4\n", "GF: invalid syntax."},
        {"GF ccl4 MANUAL 0.05\n", "GF: invalid mode, job or format type 'MANUAL'"},
        {"GF ccl4 AUTO 60\n", "GF: parameter not defined."},
        {"GF ccl4 AUTO 60.0 Units=V\n", "GF: invalid setting Units=V"},
        {"GF ccl4 AUTO 60.0 Units=kV Units=eV\n", "GF: invalid setting Units=eV"},
        {"GF ccl4 AUTO 0.0\n", "Invalid Lambda=0.00000000"},
        {"GF ccl4 AUTO -0.05 Units=A\n", "Invalid Lambda=-0.05000000"},
        {"GF ccl4 AUTO 1.0e999\n", "Invalid Lambda=inf"},
        {"GF ccl4 AUTO -5.0 Units=kV\n", "Invalid U=-5.000000e+00"},
        {"GF ccl4 AUTO 1.0e999 Units=kV\n", "Invalid U=inf"},
        {"GF ccl4 AUTO 100.5 Units=kV\n",
         "Cannot calculate Pw elastic scattering factors for 'ccl4' for accelerating voltage U=100.500000"},
    };
    // Each input must end with status 1 and no signal, and stderr must hold "Error!" on its own
    // line followed by the case's message. The cases include a wavelength without a decimal point,
    // Units given twice with a different second value, and a voltage the Pw method refuses.
    for (const auto& c : cases) {
        GfcmdRunOut r = RunGf(c.input);
        EXPECT_EQ(r.proc.status, 1) << c.input;
        EXPECT_EQ(r.proc.signal, 0) << c.input;
        EXPECT_NE(r.proc.err.find(std::string("Error!\n") + c.message + "\n"), std::string::npos)
            << c.input << r.proc.err;
    }
}

TEST(GfCommand, UnitsAndUnknownMolecules)
{
    // An undefined molecule only logs a warning and an unknown setting such as Foo=1 does not stop
    // the run. In the third GF the later Units=A is the one applied.
    GfcmdRunOut r = RunGf("GF nosuch AUTO 0.05\nGF ccl4 AUTO 60.0 Foo=1 Units=kV\n"
                     "GF ccl4 AUTO 0.05 Units=kV Units=A\n");
    ASSERT_EQ(r.proc.status, 0) << r.proc.err;
    EXPECT_NE(r.log.find(" GF: Warning, molecule 'nosuch' has not been defined!\n"), std::string::npos);
    // 60 kV electrons have a wavelength of 0.04866 Angstrom.
    EXPECT_NE(r.log.find(" Calculating scattering factors for ccl4.\n   lambda = 4.86606050e-02 Angstroms\n"
                         "   U = 6.00000000e+01 kV\n"),
              std::string::npos)
        << r.log;
    // Read as a 0.05 Angstrom wavelength, the third GF reports U = 56.987 kV along with v/c and
    // m/m0.
    EXPECT_NE(r.log.find("   lambda = 5.00000000e-02 Angstroms\n   U = 5.69871878e+01 kV\n"
                         "   v/c = 4.36574734e-01\n   m/m0 = 1.11152114e+00\n ...Ok\n\n"),
              std::string::npos)
        << r.log;
    // On stdout the undefined molecule gets no progress line; only ccl4 does.
    EXPECT_EQ(r.proc.out.find("Calculating scattering factors for nosuch"), std::string::npos);
    EXPECT_NE(r.proc.out.find("Calculating scattering factors for ccl4....Ok\n"), std::string::npos);
}

class GfCalcTest : public ScatTest {};

// Every GF rebuilds the block, so the same wavelength twice computes twice; the
// block holds the settings' methods and the voltage.
TEST_F(GfCalcTest, EveryCallRebuilds)
{
    Molecules({{"ccl4", "CCl4"}});
    Molecule& m = Mol(0);
    // Non-default methods are chosen so the block can be shown to record the methods that were in
    // the settings when it was built.
    Cfg.EDElScatFacMethod = ElMethodBorn1Tab1C1;
    Cfg.EDInelScatFacMethod = InelMethodMorseTab1;
    EXPECT_EQ(MolCalcScatFac(&m, GfUnitVoltage, 0, 60.0), 0);
    EXPECT_EQ(TakeLog(), "");
    EXPECT_EQ(m.scat.scatReady, 1);
    EXPECT_EQ(m.scat.scatVoltage, 60.0);
    EXPECT_EQ(m.scat.scatElMethod, ElMethodBorn1Tab1C1);
    EXPECT_EQ(m.scat.scatInelMethod, InelMethodMorseTab1);
    double iat = m.scat.Iat[3];
    // Iat[3] is spoiled and then restored by a second call at the same voltage, which shows that
    // the call recomputes instead of reusing the block.
    m.scat.Iat[3] = -1.0;
    MolCalcScatFac(&m, GfUnitVoltage, 0, 60.0);
    EXPECT_EQ(m.scat.Iat[3], iat);
    // The block follows the curves present when GF runs.
    AddCurve(0, {3.45});
    // Adding a curve with s = 3.45 changes the grid the rebuilt block holds (602 points).
    MolCalcScatFac(&m, GfUnitVoltage, 0, 60.0);
    EXPECT_EQ(m.scat.sGridCount, 602);
    // Another kind gives no voltage, which the methods refuse.
    EXPECT_EXIT(MolCalcScatFac(&m, 3, 0, 60.0), testing::ExitedWithCode(1),
                Literal("Cannot calculate Born1Tab1 elastic scattering factors for 'ccl4' for accelerating "
                        "voltage U=0.000000"));
}
