// Coordinate and rotational-constant reports: what the settings change in them, the
// molecules they skip, and values that no report may turn into a signal. The layouts
// themselves are checked by the end-to-end cases print_mol_water and print_rotconst.
#include <gtest/gtest.h>

#include <string>

#include "../molecule/zmtest.h"
#include "core/settings.h"
#include "molecule/atoms.h"
#include "report/printjob.h"

namespace {
class CoordReports : public testing::Test {
protected:
    void SetUp() override { FreshRun(); }
    void TearDown() override { MolFreeAll(); }
};

Molecule& XyzreportWater()
{
    Molecule& m = ZmMolecule("H2O");
    EXPECT_EQ(ZmFromText(m, "O\nH 1 roh\nH 1 roh 2 ahoh\nroh 0.9572\nahoh 104.52\n"), 0);
    TakeLog();
    return m;
}

const std::string Rule84 = " " + std::string(82, '-') + "\n";
} // namespace

TEST_F(CoordReports, MoleculesWithoutAtomsGetNothing)
{
    Molecule& m = ZmMolecule("H2O");
    for (int code : {PrintMol, PrintXMol, PrintCzmTmpl, PrintXyzErr})
        PrintJob(code, &m, 0, nullptr);
    PrintJob(PrintRotConstCode, nullptr, 0, nullptr);
    EXPECT_EQ(TakeLog(), "");
}

TEST_F(CoordReports, ZmatrixOrientationAndAxisOrder)
{
    // Without the principal axes: the stored coordinates, no rotational constants.
    Molecule& m = XyzreportWater();
    Cfg.PrintMainInertXYZ = 0;
    PrintJob(PrintMol, &m, 0, nullptr);
    EXPECT_EQ(TakeLog(),
              " Cartesian coordinates (Angstroms, Z-matrix orientation) of real atoms:\n" +
                  Rule84 + " 3\n m\n" +
                  " O       0.0000000000     0.0000000000     0.0000000000 \n"
                  " H       0.9572000000     0.0000000000     0.0000000000 \n"
                  " H      -0.2399872084     0.9266272065     0.0000000000 \n" +
                  Rule84 + " \n");

    // Principal axes printed in the order xyz: the stored z (0 for a planar
    // molecule) comes first; XMOL ends with a bare line feed.
    Cfg.PrintMainInertXYZ = 1;
    Cfg.MainInertOrient = 1;
    PrintJob(PrintXMol, &m, 0, nullptr);
    const std::string log = TakeLog();
    EXPECT_NE(log.find("system of principal axes of rotation) of all atoms:\n"), std::string::npos);
    EXPECT_NE(log.find(" O       0.0000000000    -0.0655689407     0.0000000000 \n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(" Rot. const. (RRPATM, MHz):  822482.6492727"), std::string::npos);
    EXPECT_EQ(log.substr(log.size() - 2), "\n\n");
}

TEST_F(CoordReports, TemplateGroupsBeyondAnInt)
{
    Molecule& m = XyzreportWater();
    Cfg.PrintMainInertXYZ = 0;
    Cfg.CzmTmplStartGroup = 2147483646;
    PrintJob(PrintCzmTmpl, &m, 0, nullptr);
    const std::string log = TakeLog();
    EXPECT_NE(log.find(" x1      =  0.00000000000000e+00 2147483646\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" z3      =  0.00000000000000e+00 2147483654\n"), std::string::npos);
}

TEST_F(CoordReports, RotationalConstantsOutOfRangeEndTheRun)
{
    // A correction near the top of the double range makes the difference with a
    // measured constant overflow, and a scaled error can too: both are messages.
    Molecule& m = XyzreportWater();
    m.rot.RotConstModel = 2;
    m.rot.rotA.vibCorr = 1.7e308;
    m.rot.rotA.expValue = 1.7e308;
    EXPECT_EXIT(
        {
            LogFile = nullptr;
            PrintJob(PrintRotConstCode, &m, 0, nullptr);
        },
        testing::ExitedWithCode(1),
        Literal("ROTCONST> Experimental minus model constant of m is out of range."));
    m.rot.rotA.vibCorr = 0.0;
    m.rot.rotA.expStdev = 1.0e300;
    Cfg.PrintEsdFactor = 1.0e10;
    EXPECT_EXIT(
        {
            LogFile = nullptr;
            PrintJob(PrintRotConstCode, &m, 0, nullptr);
        },
        testing::ExitedWithCode(1),
        Literal("ROTCONST> Scaled experimental error of m is out of range."));

    // Tiny standard deviations weigh without overflow.
    Cfg.PrintEsdFactor = 1.0;
    m.rot.rotA.expValue = 800000.0;
    m.rot.rotA.expStdev = 1.0e-300;
    m.rot.rotB.expValue = 437589.911144;
    m.rot.rotB.expStdev = 1.0e-300;
    PrintJob(PrintRotConstCode, &m, 0, nullptr);
    EXPECT_NE(TakeLog().find(" For non-zero: RMSD=1.59e+04   WRMSD=1.59e+04 Mhz\n"),
              std::string::npos);
}
