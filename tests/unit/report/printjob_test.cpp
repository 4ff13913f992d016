// The print-job table, the INFO report and the PRINT, PLOT and DEBUG commands.
#include <gtest/gtest.h>

#include <string>

#include "../inputfile.h"
#include "core/parser.h"
#include "molecule/molecule.h"
#include "report/info.h"
#include "report/printcmd.h"
#include "report/printjob.h"
#include "report/reportfile.h"
#include "run/base.h"

// INFO prints these two paths as its input and output file.
class Reports : public testing::Test {
protected:
    void SetUp() override
    {
        FreshRun();
        StrLCpy(InpPath, "run.inp", sizeof InpPath);
        StrLCpy(LogPath, "run_1.log", sizeof LogPath);
    }
    void TearDown() override { MolFreeAll(); }

    // Parses one command text into the InpLine that the command handlers take.
    static InpLine Line(const char* text)
    {
        InpLine line;
        ParseLine(text, line);
        return line;
    }
};

TEST_F(Reports, CodesWithoutAReportWriteNothing)
{
    // Codes with no report, including the negative -1, write nothing even with a null molecule.
    for (int code : {0, 2, 3, 6, 11, 12, 13, 45, 52, -1}) {
        PrintJob(code, nullptr, 0, nullptr);
        EXPECT_EQ(TakeLog(), "") << code;
    }
}

TEST_F(Reports, MatrixRows)
{
    // The matrix is indexed from 1: rows 1..2, columns 1..3.
    RealMat m = dmatrix1(2, 3);
    m[1][1] = 1.5;
    m[1][2] = -0.25;
    m[2][3] = 12.0;
    PrintMatrixRows(m, 1, 2, 1, 3);
    // " % 3.8f": a blank, then a blank or a minus sign before each number.
    EXPECT_EQ(TakeLog(), "  1.50000000 -0.25000000  0.00000000 \n"
                         "  0.00000000  0.00000000  12.00000000 \n");
    // For an empty column range (3..2), each row still writes its leading blank and newline.
    PrintMatrixRows(m, 1, 2, 3, 2);
    EXPECT_EQ(TakeLog(), " \n \n");
    // For an empty row range (2..1), nothing is written.
    PrintMatrixRows(m, 2, 1, 1, 3);
    EXPECT_EQ(TakeLog(), "");
}

// The layout of INFO, written out line by line for a run without molecules.
TEST_F(Reports, InfoWithoutMolecules)
{
    // Each value picks one printed branch: dampKind 0 gives "const 0.500000", MinMethod 2 gives
    // "LSQ only", ShowSearchInfo 0 gives "No", PotEUnits 1 gives "a.u." and BglApproxType 3 gives
    // "Chebyshev polynomial". The other lines show the values that FreshRun leaves.
    Cfg.jobname = "test";
    Cfg.dampKind = 0;
    Cfg.dampValue = 0.5;
    Cfg.MinMethod = 2;
    Cfg.ShowSearchInfo = 0;
    Cfg.PotEUnits = 1;
    Cfg.BglApproxType = 3;
    PrintInfo();
    EXPECT_EQ(TakeLog(),
              " \n"
              " Basic information:\n"
              " ------------------------------------------------------------------\n"
              " Input  file: run.inp\n"
              " Output file: run_1.log\n"
              " Job name: test\n"
              "\n"
              " Refinement:\n"
              "   Method: LSQ only\n"
              "   Maximal number of iterations: 20\n"
              "   SVDTol: 2.220e-13\n"
              "   MaxDerTol: 1.00e-05\n"
              "   MinDerTol: 1.00e-10\n"
              "   Damp type: const 0.500000\n"
              "\n"
              " Data reduction:\n"
              "   Max. number of LSQ iterations: 50\n"
              "\n"
              " G-functions:\n"
              "   Smin: 0.000000\n"
              "   Smax: 60.000000\n"
              "   Step: 0.100000\n"
              " \n"
              " Search:\n"
              "   Maximal time: 3600.00 seconds\n"
              "   ShowSearchInfo: No\n"
              "   PrintSearchResults: Yes\n"
              " \n"
              " Thermodynamics:\n"
              "   Temperature: 298.150000 K\n"
              "   Pressure: 0.986923 atm\n"
              " \n"
              " General information:\n"
              "   Potential energy units: a.u.\n"
              "   Default type of BGL approximation: Chebyshev polynomial\n"
              "   PrintEsdFactor: 1.000000\n"
              "   Pseudograph width (Wplot): 79\n"
              "   Pseudograph hight (Hplot): 25\n"
              " ------------------------------------------------------------------\n"
              "\n");
}

TEST_F(Reports, InfoListsMoleculesWithTheirModels)
{
    // dyn gets the remaining mole fraction, 1 - 0.75 = 0.25, in group 0. Its formula prints as
    // ClOH without the count 1. pcnum 3 with two named pseudoconformers adds dyn_addpsc3.
    // DynRelaxPln 4 means 4 coefficients, power 3. ccl4 stays static.
    UseInput("<base>\nmolecules ccl4 dyn\n</base>\n"
             "<ccl4>\nformula CCl4\nisotopologues c13\nvarx 2\nmolx 0.75\n</ccl4>\n"
             "<dyn>\nformula ClO1H\ngedmodel dynamic\npsconfs a b\npcnum 3\nallsing 2\n"
             "PotType Gauss\nDynRelaxPln 4\n</dyn>\n");
    ASSERT_EQ(ReadBaseField("<base>", "</base>"), 0);
    // Drops the log of reading the base field, so the check sees only INFO.
    TakeLog();
    PrintJob(PrintInfoCode, nullptr, 0, nullptr);
    std::string log = TakeLog();
    const std::string expected = "\n Molecules:\n"
                                 "   ccl4\n"
                                 "     Formula: CCl4\n"
                                 "     Mole fraction: 7.500000e-01 (group in refinement: 2)\n"
                                 "     GED model: static\n"
                                 "     Isotopologues:\n"
                                 "       c13\n"
                                 "   dyn\n"
                                 "     Formula: ClOH\n"
                                 "     Mole fraction: 2.500000e-01 (group in refinement: 0)\n"
                                 "     GED model: pseudoconformer-dynamic\n"
                                 "       Basic pseudoconformers: a,b\n"
                                 "       Total pseudoconformers: 3 \n"
                                 "       Relax. polynom power: 3 (4 coeffs)\n"
                                 "       Type of potential function: Gauss\n"
                                 "       Pseudoconformers:\n"
                                 "       a\n"
                                 "         Degeneracy: 2\n"
                                 "         Relative mole fraction: 0.000000\n"
                                 "       b\n"
                                 "         Degeneracy: 2\n"
                                 "         Relative mole fraction: 0.000000\n"
                                 "       dyn_addpsc3\n"
                                 "         Degeneracy: 2\n"
                                 "         Relative mole fraction: 0.000000\n"
                                 "\n Refinement:\n";
    EXPECT_NE(log.find(expected), std::string::npos) << log;
}

TEST_F(Reports, PrintWordsAndTheirChecks)
{
    // 0x15 has three bits set, one for each type word INT, SMS and DSMS. The selector 1-1 sets
    // none.
    EXPECT_EQ(PrintTypeFlags(Line("PRINT INT SMS DSMS 1-1")), 0x15u);
    EXPECT_EQ(PrintTypeFlags(Line("PRINT IR TINT")), 0x1800u);
    EXPECT_EQ(PrintTypeFlags(Line("PRINT")), 0u);

    // The word all writes nothing; INFO ignores further words.
    EXPECT_EQ(PrintCommand(Line("PRINT XYZ all")), 0);
    EXPECT_EQ(TakeLog(), "");
    // Without curves the curve table is its title between two rules of 16 (n + 1) dashes.
    EXPECT_EQ(PrintCommand(Line("PRINT INT SMS")), 0);
    EXPECT_EQ(TakeLog(), " \n GED curves.\n " + std::string(48, '-') + "\n \n");
    EXPECT_EQ(PrintCommand(Line("PRINT INFO water")), 0);
    EXPECT_NE(TakeLog().find(" Basic information:\n"), std::string::npos);

    // An unknown molecule name is only a warning, and the command still returns 0.
    EXPECT_EQ(PrintCommand(Line("PRINT=XYZ,nosuch")), 0);
    EXPECT_EQ(PlotCommand(Line("PLOT POTENTIAL nosuch")), 0);
    EXPECT_EQ(TakeLog(), " PRINT=XYZ: Warning, invalid name of molecule 'nosuch' !\n"
                         " PLOT=POTENTIAL: Warning, invalid name of molecule 'nosuch' !\n");
    EXPECT_EQ(PrintCommand(Line("PRINT BOND nosuch 1 2")), 0);
    EXPECT_EQ(TakeLog(), " PRINT=BOND: Warning, invalid name of molecule 'nosuch' !\n");
    EXPECT_EQ(DebugCommand(Line("DEBUG anything")), 0);
    EXPECT_NE(TakeLog().find("DEBUG> "), std::string::npos);

    struct Case {
        const char* line;
        const char* message;
    };
    // Each of these stops the run with exit code 1 and the given message.
    const Case cases[] = {
        {"PRINT", "PRINT: what to print?"},
        {"PRINT XYZ", "PRINT=XYZ: molecule is not defined."},
        {"PRINT FOO", "PRINT: unknown type of info for printing: FOO"},
        {"PRINT INT XYZ", "Invalid data type for printing: 'XYZ'"},
        {"PRINT OOP", "PRINT=OOP: molecule is not defined."},
        {"PRINT ANGLE w 1 2 3", "PRINT=ANGLE: Cartesian coordinates are not ready for w"},
        {"PLOT", "PLOT: what to plot?"},
        {"PLOT POTENTIAL", "PLOT=POTENTIAL: molecule is not defined."},
        {"PLOT XYZ", "PLOT: unknown type of info for plotting: XYZ"},
    };
    // Molecule w exists but has no coordinates, so PRINT ANGLE w passes the name check and fails
    // on the coordinates.
    MolAllocAll(1);
    MolList[0].name = "w";
    for (const Case& c : cases) {
        InpLine line = Line(c.line);
        // Each case runs in the death-test child, so the PLOT and PRINT handlers are chosen there
        // by the command name.
        auto run = [&] {
            if (line.name == "PLOT") PlotCommand(line);
            else PrintCommand(line);
        };
        EXPECT_EXIT(run(), testing::ExitedWithCode(1), Literal(c.message)) << c.line;
    }
}

TEST_F(Reports, GeometryQueriesCheckTheirAtoms)
{
    MolAllocAll(1);
    MolList[0].name = "w";
    // Unlike the previous test, this gets past the coordinates check, so the atom checks are what
    // fail. Atom numbers are valid from 1 to atomCount (3), so both 0 and 4 are rejected. BOND
    // takes exactly two atoms.
    MolList[0].atoms.geomFlags = 3;
    MolList[0].atoms.atomCount = 3;
    EXPECT_EXIT(PrintCommand(Line("PRINT BOND w 1 2 3")), testing::ExitedWithCode(1),
                Literal("PRINT=BOND,w: invalid number of atoms, must be 2"));
    EXPECT_EXIT(PrintCommand(Line("PRINT ANGLE w 1 2 0")), testing::ExitedWithCode(1),
                Literal("PRINT=ANGLE,w: invalid atom number [0]"));
    EXPECT_EXIT(PrintCommand(Line("PRINT TORS w 1 2 3 4")), testing::ExitedWithCode(1),
                Literal("PRINT=TORS,w: invalid atom number [4]"));
}
