// ZMATMC and ZMATCS: the modes on hand-computed ranges, name look-up, and the lines,
// names and numbers that must end the run with a message.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "molecule/zmatrix.h"
#include "molecule/zmmc.h"
#include "tests/unit/support/process.h"
#include "zmtest.h"

namespace {
constexpr double ZmmcDeg = 0.017453292519943295;

// Atom 1 is Cartesian with x = cx. Bonds r (0) and rr (1), the angle ang, the
// dihedral dih of 180 degrees.
constexpr const char* Chain = "H cx 0.0 0.0\nH 1 r\nH 2 rr 1 ang\nH 3 rr 2 ang 1 dih\n"
                              "cx 0.5\nr 0.5\nrr 1.5\nang 100.0\ndih 180.0\n";

class ZmRanges : public testing::Test {
protected:
    void SetUp() override
    {
        FreshRun();
        Molecule& m = ZmMolecule("H4");
        ASSERT_EQ(ZmFromText(m, Chain), 0);
        TakeLog();
    }
    void TearDown() override { MolFreeAll(); }

    static Molecule& M() { return MolList[0]; }
    // Reads the lines as a ZMATMC (mc) or ZMATCS field of the input file.
    static int Read(bool mc, int mode, const std::string& lines)
    {
        const std::string path = UseInput("STOP\n<r>\n" + lines + "</r>\n");
        return mc ? ZmReadMC(&M(), path.c_str(), "<r>", "</r>", mode)
                  : ZmReadCS(&M(), path.c_str(), "<r>", "</r>", mode);
    }
};
} // namespace

TEST_F(ZmRanges, MonteCarloModes)
{
    const ZmFamily& bond = M().zm.bond;
    const ZmFamily& angle = M().zm.angle;
    const ZmFamily& dih = M().zm.dihedral;
    ASSERT_EQ(Read(true, ZmRangeAbs, "ang 1 100.0 120.0\n"), 0);
    EXPECT_EQ(angle.mcFlags[0], 1);
    EXPECT_NEAR(angle.mcMin[0], 100.0 * ZmmcDeg, 1e-15);
    EXPECT_NEAR(angle.mcMax[0], 120.0 * ZmmcDeg, 1e-15);
    EXPECT_EQ(TakeLog(), " Reading Zmat data for MC of m. \n ...Ok\n\n");

    ASSERT_EQ(Read(true, ZmRangePerc, "# a comment\nrr 2 10.0 20.0\n"), 0);
    EXPECT_EQ(bond.mcFlags[1], 2);
    EXPECT_NEAR(bond.mcMin[1], 1.35, 1e-15);
    EXPECT_NEAR(bond.mcMax[1], 1.8, 1e-15);

    ASSERT_EQ(Read(true, ZmRangeAbsDev, "dih 3 5.0 5.0\n"), 0);
    EXPECT_NEAR(dih.mcMin[0], 175.0 * ZmmcDeg, 1e-14);
    EXPECT_NEAR(dih.mcMax[0], 185.0 * ZmmcDeg, 1e-14);

    // A Cartesian parameter is found before a bond of the same name; a line with only
    // a name gives flag 0 and the range 0 to 0.
    M().zm.bond.names[0] = "cx";
    M().zm.bond.mcMin[0] = 7.0;
    M().zm.cart.mcFlags[0] = 5;
    M().zm.cart.mcMax[0] = 3.0;
    ASSERT_EQ(Read(true, ZmRangeAbs, "cx\n"), 0);
    EXPECT_EQ(M().zm.cart.names[0], "cx");
    EXPECT_EQ(M().zm.cart.mcFlags[0], 0);
    EXPECT_EQ(M().zm.cart.mcMax[0], 0.0);
    EXPECT_EQ(bond.mcMin[0], 7.0);

    // Unknown and empty names are logged and skipped.
    TakeLog();
    ASSERT_EQ(Read(true, ZmRangeAbs, "zz 1 1.0 2.0\n\nang 4 1.0 2.0\n"), 0);
    EXPECT_EQ(TakeLog(), " Reading Zmat data for MC of m. \n"
                         "  Parameter 'zz' has not been defined in z-matrix! \n"
                         "  Parameter '' has not been defined in z-matrix! \n"
                         " ...Ok\n\n");
    EXPECT_EQ(angle.mcFlags[0], 4);
}

TEST_F(ZmRanges, CsValues)
{
    // A dihedral of -60 degrees: 10 percent is stored as 6 degrees, positive.
    M().zm.dihedral.values[0] = -60.0 * ZmmcDeg;
    M().zm.dihedral.mcFlags[0] = 9;
    ASSERT_EQ(Read(false, ZmRangePerc, "dih 1 10.0\nrr 1 10.0\n"), 0);
    EXPECT_NEAR(M().zm.dihedral.csValue[0], 6.0 * ZmmcDeg, 1e-15);
    EXPECT_EQ(M().zm.dihedral.csFlags[0], 1);
    EXPECT_EQ(M().zm.dihedral.mcFlags[0], 9);
    EXPECT_NEAR(M().zm.bond.csValue[1], 0.15, 1e-15);
    ASSERT_EQ(Read(false, ZmRangeAbs, "ang 2 90.0\n"), 0);
    EXPECT_NEAR(M().zm.angle.csValue[0], 90.0 * ZmmcDeg, 1e-15);
    EXPECT_EQ(TakeLog().rfind(" Reading CSZmat data for m. \n", 0), 0u);
}

TEST_F(ZmRanges, WholeFileAndMissingField)
{
    const std::string whole = UseInput("ang 1 10.0 20.0\n");
    ASSERT_EQ(ZmReadMC(&M(), whole.c_str(), nullptr, nullptr, ZmRangeAbs), 0);
    EXPECT_NEAR(M().zm.angle.mcMax[0], 20.0 * ZmmcDeg, 1e-15);
    const std::string path = UseInput("STOP\n");
    EXPECT_EQ(ZmReadMC(&M(), path.c_str(), "<r>", "</r>", ZmRangeAbs), 1);
    EXPECT_EQ(ZmReadCS(&M(), "/nonexistent/vorn/file", nullptr, nullptr, ZmRangeAbs), 1);
}

TEST_F(ZmRanges, RefusedLinesNamesAndNumbers)
{
    const std::string longName(100, 'a');
    const std::string longLine = "ang 1 1.0 2.0" + std::string(487, ' ') + "\n";  // 501 characters
    struct Case {
        std::string lines;
        std::string message;
    } cases[] = {
        {longLine, "String '" + longLine + "'\n is too long! Max allowed length is 500."},
        {longName + " 1 1.0 2.0\n",
         "String '" + longName + "'\n is too long! Max allowed length is 99."},
        {"ang 1 1e999 2.0\n", "ZMATMC> Invalid value '1e999' for parameter 'ang'."},
        {"ang 1 1.0 -1.0e101\n", "ZMATMC> Invalid value '-1.0e101' for parameter 'ang'."},
        {"ang 1 1.0 nan\n", "ZMATMC> Invalid value 'nan' for parameter 'ang'."},
        {"ang 99999999999 1.0 2.0\n", "ZMATMC> Invalid value '99999999999' for parameter 'ang'."},
    };
    for (const Case& c : cases)
        EXPECT_EXIT(Read(true, ZmRangeAbsDev, c.lines), testing::ExitedWithCode(1),
                    Literal(c.message))
            << c.lines;
    // A line of exactly 500 characters with its line end is read.
    const std::string fits = "ang 1 1.0 2.0" + std::string(486, ' ') + "\n";
    ASSERT_EQ(fits.size(), 500u);
    EXPECT_EQ(Read(true, ZmRangeAbs, fits), 0);
    EXPECT_NEAR(M().zm.angle.mcMax[0], 2.0 * ZmmcDeg, 1e-15);
}

// The commands through whole runs: their checks in order, and the reader's failures,
// which the interpreter does not look at.
TEST(ZmRangeCommands, Runs)
{
    struct Case {
        std::string lines;
        int status;
        std::string text;  // a line the log must hold
    } cases[] = {
        {"ZMATMC water ABS <mc> </mc>\nPRINT PARAMS water\n", 0, "Reading Zmat data for MC of water."},
        {"ZMATCS water PERC <mc> </mc>\n", 0, "Reading CSZmat data for water."},
        {"ZMATMC water ABSDEV mc.txt\n", 0, "Cannot open file 'mc.txt'"},
        {"ZMATMC water ABS <none> </none>\n", 0, "Opening tag '<none>' has not been found!"},
        {"ZMATMC water ABS\n", 1, "ZMATMC: incorrect syntax"},
        {"ZMATCS water ABS a b c\n", 1, "ZMATCS: incorrect syntax"},
        {"ZMATMC nosuch ABS a b\n", 0, "ZMATMC: Warning, molecule 'nosuch' has not been defined!"},
        {"ZMATMC water PER a b\n", 1, "ZMATMC: invalid field type 'PER'"},
        {"ZMATCS water ABSDEV a b\n", 1, "ZMATCS: invalid field type 'ABSDEV'"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        WriteFile(dir.file("run.inp"),
                  "BASE READ <base> </base>\nZMATRIX water FREEZM <zw> </zw>\n" + c.lines +
                      "STOP\n<base>\nmolecules water\n</base>\n<water>\nformula H2O\n</water>\n"
                      "<zw>\nO\nH 1 roh\nH 1 roh 2 ahoh\nroh 0.9572\nahoh 104.52\n</zw>\n"
                      "<mc>\nroh 1 10.0 10.0\nahoh 1 10.0 10.0\n</mc>\n");
        const ProcResult p = RunVorn({"-t", "1", "run.inp", "run.log"}, dir.path());
        EXPECT_EQ(p.signal, 0) << c.lines;
        EXPECT_EQ(p.status, c.status) << c.lines;
        EXPECT_NE(ReadFile(dir.file("run.log")).find(c.text), std::string::npos)
            << c.lines << ReadFile(dir.file("run.log"));
    }
}
