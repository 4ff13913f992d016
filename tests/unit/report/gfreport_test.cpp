// The reports of a molecule's scattering data: GF, ATPSFAC and FULLIAT.
#include <gtest/gtest.h>

#include <string>

#include "../inputfile.h"
#include "core/parser.h"
#include "intensity/sgrid.h"
#include "molecule/formula.h"
#include "molecule/molecule.h"
#include "report/printcmd.h"

// One molecule is allocated and named m, so every "PRINT ... m" command below reaches MolList[0]
// through mol().
class GfReports : public testing::Test {
protected:
    void SetUp() override
    {
        FreshRun();
        MolAllocAll(1);
        mol().name = "m";
    }
    void TearDown() override { MolFreeAll(); }
    static Molecule& mol() { return MolList[0]; }

    // Parses a command line and runs it the way a PRINT line of an input file would be run.
    static void Print(const char* text)
    {
        InpLine line;
        ParseLine(text, line);
        PrintCommand(line);
    }

    // Seven g-functions (C2HNO) on the grid 0, 0.1, 0.2 with the values r + 1 + k/10
    // for record r at point k, and Iat 0, 2, 4.
    static void Fill()
    {
        // C2HNO has two C and one each of H, N and O. That gives C-C plus the six pairs of
        // different elements, which is the seven records filled below; there is no H-H, N-N or
        // O-O.
        MolParseFormula(mol(), "C2HNO");
        Cfg.GFsmax = 0.2;
        // The grid is built from the settings; the loops below rely on it having the three points
        // 0, 0.1 and 0.2 that GF reports.
        MolInitSgrid(mol());
        // Each symbol is two characters with a blank pad, and the loop copies both characters into
        // sym1 and sym2.
        const char* pairs[7][2] = {{"C ", "C "}, {"C ", "H "}, {"C ", "N "}, {"C ", "O "},
                                   {"H ", "N "}, {"H ", "O "}, {"N ", "O "}};
        for (int r = 0; r < 7; r++) {
            GfFunc& g = mol().scat.gfFuncs[static_cast<std::size_t>(r)];
            for (int i = 0; i < 2; i++) {
                g.sym1[i] = pairs[r][0][i];
                g.sym2[i] = pairs[r][1][i];
            }
            // For example, record 0 (C C) gets 1.0, 1.1 and 1.2, and record 6 (N O) gets 7.0, 7.1
            // and 7.2.
            for (int k = 0; k < 3; k++) g.f[static_cast<std::size_t>(k)] = r + 1 + k / 10.0;
        }
        mol().scat.Iat = {0.0, 2.0, 4.0};
        mol().scat.scatVoltage = 56.9871878;
        // Without scatReady the reports print only their notices, as NoticesBeforeTheCalculation
        // shows.
        mol().scat.scatReady = 1;
    }
};

TEST_F(GfReports, NoticesBeforeTheCalculation)
{
    MolParseFormula(mol(), "CCl4");
    Print("PRINT GF m");
    Print("PRINT ATPSFAC m");
    Print("PRINT FULLIAT m");
    // GF and ATPSFAC share one notice, while FULLIAT writes its own, prefixed with the molecule
    // name.
    EXPECT_EQ(TakeLog(), "Cannot print scattering factors or g-functions, they have not been initialized!\n"
                         "Cannot print scattering factors or g-functions, they have not been initialized!\n"
                         "m> Atomic scattering is not initialized.\n");
    // A grid without a calculation is not ready either.
    MolInitSgrid(mol());
    Print("PRINT GF m");
    Print("PRINT FULLIAT m");
    EXPECT_EQ(TakeLog(), "Cannot print scattering factors or g-functions, they have not been initialized!\n"
                         "m> Atomic scattering is not initialized.\n");
}

// Seven functions: a block of five columns and one of two.
TEST_F(GfReports, GFunctionsInBlocksOfFive)
{
    Fill();
    Print("PRINT GF m");
    const std::string rule96 = " " + std::string(96, '-') + "\n";
    // Each block has its own rule of 11 dashes for the S column plus 17 per function: 96 for five
    // functions and 45 for two. rule96 frames the whole report.
    const std::string rule5 = " " + std::string(11 + 5 * 17, '-') + "\n";
    const std::string rule2 = " " + std::string(11 + 2 * 17, '-') + "\n";
    EXPECT_EQ(rule2.size(), 47u);  // one blank and 45 dashes
    // The header shows Ngf=7 and the voltage rounded to six decimals.
    std::string want = " \n m> g-functions:\n" + rule96 +
                       " Smin=0.000000 Smax=0.200000 Step=0.100000 Ngf=7 U=56.987188 kV\n" + rule5 +
                       "       S         Term C C         Term C H         Term C N         Term C O         Term H N    \n" +
                       rule5 +
                       "    0.000000   1.00000000e+00   2.00000000e+00   3.00000000e+00   4.00000000e+00   5.00000000e+00 \n"
                       "    0.100000   1.10000000e+00   2.10000000e+00   3.10000000e+00   4.10000000e+00   5.10000000e+00 \n"
                       "    0.200000   1.20000000e+00   2.20000000e+00   3.20000000e+00   4.20000000e+00   5.20000000e+00 \n" +
                       rule2 + "       S         Term H O         Term N O    \n" + rule2 +
                       "    0.000000   6.00000000e+00   7.00000000e+00 \n"
                       "    0.100000   6.10000000e+00   7.10000000e+00 \n"
                       "    0.200000   6.20000000e+00   7.20000000e+00 \n" +
                       rule96 + " \n";
    EXPECT_EQ(TakeLog(), want);
}

// Divided by Iat; a row where Iat is 0 prints 0 in every column.
TEST_F(GfReports, ScatteringFactorsOfAtomPairs)
{
    Fill();
    Print("PRINT ATPSFAC m");
    std::string log = TakeLog();
    const std::string head = " \n m> Scattering factors [A^2] for atom pairs:\n -----";
    EXPECT_EQ(log.compare(0, head.size(), head), 0) << log;
    // At s = 0, Iat is 0, so the row prints 0 rather than dividing by it.
    EXPECT_NE(log.find("    0.000000   0.00000000e+00   0.00000000e+00   0.00000000e+00   0.00000000e+00   "
                       "0.00000000e+00 \n"),
              std::string::npos)
        << log;
    // At s = 0.1, Iat is 2: 1.1 / 2 = 0.55 and 2.1 / 2 = 1.05.
    EXPECT_NE(log.find("    0.100000   5.50000000e-01   1.05000000e+00   1.55000000e+00   2.05000000e+00   "
                       "2.55000000e+00 \n"),
              std::string::npos);
    // This is the second block at s = 0.2, where Iat is 4: H O gives 6.2 / 4 = 1.55 and N O gives
    // 7.2 / 4 = 1.8.
    EXPECT_NE(log.find("    0.200000   1.55000000e+00   1.80000000e+00 \n"), std::string::npos);
}

TEST_F(GfReports, AtomicIntensity)
{
    Fill();
    // Replacing the grid gives easy s^4 values: 0.5^4 × 2 = 0.125 and 2^4 × 4 = 64.
    mol().scat.sGrid = {0.0, 0.5, 2.0};
    Print("PRINT FULLIAT m");
    const std::string rule = " " + std::string(59, '-') + "\n";
    // The voltage is printed with eight decimals here, against six in the GF header.
    EXPECT_EQ(TakeLog(), "\n m> Atomic scattering (U=56.98718780 kV)\n" + rule +
                             "        S      |           Iat         |        Iat*s^4     \n" + rule +
                             "    0.00000000        0.00000000e+00        0.00000000e+00\n"
                             "    0.50000000        2.00000000e+00        1.25000000e-01\n"
                             "    2.00000000        4.00000000e+00        6.40000000e+01\n" +
                             rule + "\n");
}

// The fingerprint is SHA-1 of the three values as little-endian doubles
// (python: hashlib.sha1(struct.pack('<3d', 0.0, 2.0, 4.0))).
TEST_F(GfReports, AtomicIntensityFingerprint)
{
    Fill();
    Cfg.PrintEDIntHash = 1;
    Print("PRINT FULLIAT m");
    // The setting is switched off again right after the print, so only this FULLIAT adds the
    // fingerprint.
    Cfg.PrintEDIntHash = 0;
    const std::string rule = " " + std::string(59, '-') + "\n";
    std::string log = TakeLog();
    // The fingerprint line follows the closing rule and is itself followed by the blank line.
    EXPECT_NE(log.find(rule + "  Iat:sha1=4a5c41cedd78f3decfbb16df3ee5c851a337b258\n\n"), std::string::npos)
        << log;
}
