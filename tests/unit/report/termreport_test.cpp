// Term reports: RSORTU and TERMS with their atom labels and errors from a
// refinement, and the term table of GRAPHTERMS with the worked example of methane,
// the multiplicity count, the settings and the cases that print nothing. The
// expected lines were formatted by Python's printf-style operator from the values.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../molecule/zmtest.h"
#include "molecule/atoms.h"
#include "molecule/gedterms.h"
#include "molecule/molprm.h"
#include "refine/lsqstate.h"
#include "report/printjob.h"
#include "vibration/termread.h"

namespace {
class TermReports : public testing::Test {
protected:
    void SetUp() override { FreshRun(); }
    void TearDown() override
    {
        MolFreeAll();
        LsqFreeLast();
    }

    // A molecule of the formula whose atoms and terms come from a GTRM field.
    Molecule& Read(const char* formula, const std::string& field)
    {
        Molecule& m = ZmMolecule(formula);
        UseInput("<g>\n" + field + "</g>\n");
        EXPECT_EQ(ReadGedTerms(&m, "<g>", "</g>"), 0);
        TakeLog();
        return m;
    }
};

// Hypochlorous acid H1 O2 Cl3, one pair written with the chlorine first.
constexpr const char* TermreportHocl = "H1 O2 0.9700 0.0680 0.0010 2 2\n"
                             "H1 Cl3 2.3000 0.1100 0.0030 1.0e-6 0 3\n"
                             "Cl3 O2 1.6900 0.0500 0.0020\n";

// Methane with C-H 1.1 A, l = 0.077 A: the worked example of the term table.
constexpr const char* Methane = "C1 H2 1.1 0.077 0.0\nC1 H3 1.1 0.077 0.0\nC1 H4 1.1 0.077 0.0\n"
                                "C1 H5 1.1 0.077 0.0\nH2 H3 1.796 0.12 0.0\nH2 H4 1.796 0.12 0.0\n"
                                "H2 H5 1.796 0.12 0.0\nH3 H4 1.796 0.12 0.0\nH3 H5 1.796 0.12 0.0\n"
                                "H4 H5 1.796 0.12 0.0\n";

const std::string Rule66 = " " + std::string(66, '-') + "\n";
const std::string TableHead =
    " \n m> ED terms with contributions. Xmol=1.00e+00\n" + Rule66 +
    "       r    |  Contribution  |   At1   At2   |   Mol name   | Mult \n" + Rule66 +
    "   0.000000       0.000000       ---   ---       --------     ---- \n";

// A foot or closing line at r (written "%.6f").
std::string Foot(const char* r)
{
    const std::string text(r);
    return " " + std::string(text.size() < 10 ? 10 - text.size() : 0, ' ') + text +
           "       0.000000                     \n";
}

// The three lines of one stick; the labels and the name are padded as the table
// pads them.
std::string Stick(const char* r, const char* c, const char* a, const char* b, int mult)
{
    char line[200];
    std::snprintf(line, sizeof line, " %10s   %12s     %5s %5s        m       %3d\n", r, c, a, b,
                  mult);
    return Foot(r) + line + Foot(r);
}
} // namespace

TEST_F(TermReports, SortedList)
{
    Molecule& m = Read("HOCl", TermreportHocl);
    PrintJob(PrintRSortU, &m, 0, nullptr);
    const std::string rule = " " + std::string(65, '-') + "\n";
    EXPECT_EQ(TakeLog(),
              " \n m> Sorted list of GED terms.\n ImolAnhTermModel=Asym\n" + rule +
                  " A1  A2          r_a          l         corr         a           G\n" + rule +
                  " H1   O2      0.970000    0.068000    0.001000   0.0000e+00      2\n"
                  " Cl3  O2      1.690000    0.050000    0.002000   0.0000e+00      0\n"
                  " H1   Cl3     2.300000    0.110000    0.003000   1.0000e-06      3\n" +
                  rule + " \n");
    // A diatomic molecule gives one line; the model name follows the setting.
    Molecule& co = Read("CO", "C1 O2 1.13 0.04 0.0\n");
    Cfg.ImolAnhTermModel = 2;
    PrintJob(PrintRSortU, &co, 0, nullptr);
    const std::string log = TakeLog();
    EXPECT_NE(log.find(" ImolAnhTermModel=Morse\n"), std::string::npos);
    EXPECT_NE(log.find(rule + " C1   O2      1.130000"), std::string::npos);
    EXPECT_EQ(log.find("O2", log.find("O2") + 1), std::string::npos);
    // Nothing without terms.
    Molecule& bare = ZmMolecule("CO");
    PrintJob(PrintRSortU, &bare, 0, nullptr);
    PrintJob(PrintRSortU, nullptr, 0, nullptr);
    EXPECT_EQ(TakeLog(), "");
}

TEST_F(TermReports, ListWithErrors)
{
    Molecule& m = Read("HOCl", TermreportHocl);
    const std::string rule = " " + std::string(91, '-') + "\n";
    const std::string head =
        " At1  At2          r_a         l       Error   ExpError    corr         a          Gr     Gl\n";
    // Before any refinement every error is 0.
    PrintJob(PrintTermsCode, &m, 0, nullptr);
    EXPECT_EQ(
        TakeLog(),
        " \n m> List of GED terms.\n ImolAnhTermModel=Asym\n"
        " Errors are 1.000000 times standard deviations.\n" +
            rule + head + rule +
            " H1  O2          0.970000   0.068000  0.0e+00  0.0e+00   0.001000   0.0000e+00      2      2\n"
            " H1  Cl3         2.300000   0.110000  0.0e+00  0.0e+00   0.003000   1.0000e-06      0      3\n"
            " Cl3  O2         1.690000   0.050000  0.0e+00  0.0e+00   0.002000   0.0000e+00      0      0\n" +
            rule + " \n");

    // A refinement of GEDSMS and REGPRM that kept both matrices: group 2 is an
    // amplitude (sigma 0.003), group 3 an amplitude factor (sigma 0.01, printed times
    // l = 0.11). Leaving out REGPRM: ExpError = sigma / sqrt(1 - reg/(ged + reg)),
    // 0.003 / sqrt(1 - 1/4) and 0.01 / sqrt(1 - 1/2); all printed twice over.
    LastLsq = std::make_unique<LsqState>();
    LsqState& l = *LastLsq;
    l.funcs = FuncGedSms | FuncRegPrm;
    MinPrm a, f;
    a.type = PrmAmpl;
    a.group = 2;
    a.esd = 0.003;
    f.type = PrmAmplScale;
    f.group = 3;
    f.esd = 0.01;
    l.groups = {a, f};
    l.alphaGed = RealMat(1, 2, 1, 2);
    l.alphaReg = RealMat(1, 2, 1, 2);
    l.alphaGed[1][1] = 3.0;
    l.alphaGed[2][2] = 1.0;
    l.alphaReg[1][1] = 1.0;
    l.alphaReg[2][2] = 1.0;
    Cfg.PrintEsdFactor = 2.0;
    PrintJob(PrintTermsCode, &m, 0, nullptr);
    std::string log = TakeLog();
    EXPECT_NE(log.find(" Errors are 2.000000 times standard deviations.\n"
                       " ExpErrors are calculated by excluding functionals: REGPRM\n" +
                       rule),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(" H1  O2          0.970000   0.068000  6.0e-03  6.9e-03   0.001000"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(" H1  Cl3         2.300000   0.110000  2.2e-03  3.1e-03   0.003000"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(" Cl3  O2         1.690000   0.050000  0.0e+00  0.0e+00"), std::string::npos)
        << log;

    // Without the matrices the experimental errors equal the errors.
    l.alphaGed = {};
    l.alphaReg = {};
    Cfg.PrintEsdFactor = 1.0;
    PrintJob(PrintTermsCode, &m, 0, nullptr);
    log = TakeLog();
    EXPECT_EQ(log.find("ExpErrors"), std::string::npos);
    EXPECT_NE(log.find(" H1  O2          0.970000   0.068000  3.0e-03  3.0e-03"), std::string::npos)
        << log;
    EXPECT_NE(log.find(" H1  Cl3         2.300000   0.110000  1.1e-03  1.1e-03"), std::string::npos)
        << log;

    // Nothing without terms or atoms.
    Molecule& bare = ZmMolecule("CO");
    PrintJob(PrintTermsCode, &bare, 0, nullptr);
    EXPECT_EQ(TakeLog(), "");
}

TEST_F(TermReports, TermTableWorkedExample)
{
    Molecule& m = Read("CH4", Methane);
    PrintJob(PrintGraphTerms, &m, 0, nullptr);
    // r = r_a + l^2 / (r_a + corr); height Z_C Z_H mult x / l = 6 * 1 * 4 / 0.077.
    std::string expected = TableHead;
    for (const char* h : {"H2", "H3", "H4", "H5"})
        expected += Stick("1.105390", "3.116883e+02", "C1", h, 4);
    // H-H: 1.796 + 0.12^2 / 1.796, height 1 * 1 * 6 / 0.12.
    const char* hh[][2] = {{"H2", "H3"}, {"H2", "H4"}, {"H2", "H5"},
                           {"H3", "H4"}, {"H3", "H5"}, {"H4", "H5"}};
    for (const auto& p : hh) expected += Stick("1.804018", "5.000000e+01", p[0], p[1], 6);
    expected += Foot("2.804018") + Rule66 + " \n";
    const std::string log = TakeLog();
    EXPECT_EQ(log, expected);
    // The stick line of the example, as the plot tool reads it.
    EXPECT_NE(log.find("   1.105390       0.000000                     \n"
                       "   1.105390   3.116883e+02        C1    H2        m         4\n"),
              std::string::npos);
}

TEST_F(TermReports, TermTableSettings)
{
    // CH2 with one pair stored H first: it counts with the C-H one.
    Molecule& m = Read("CH2", "C1 H2 1.1 0.08 0.0\nH3 C1 1.1 0.08 0.0\nH2 H3 1.8 0.0 0.0\n");
    struct Case {
        int multR;
        double dif;
        int divAmpl;
        double rto;
        std::string body;
    };
    const Case cases[] = {
        // Defaults: shifted sticks (1.1 + 0.0064 / 1.1), heights 6 * 2 / 0.08; the
        // zero amplitude keeps its height undivided; the closing line 1 A further.
        {1, 1e-5, 1, -1.0,
         Stick("1.105818", "1.500000e+02", "C1", "H2", 2) +
             Stick("1.105818", "1.500000e+02", "H3", "C1", 2) +
             Stick("1.800000", "1.000000e+00", "H2", "H3", 1) + Foot("2.800000")},
        // No count: every Mult is 1. RdfRto beyond the last stick closes there.
        {1, -1.0, 1, 2.5,
         Stick("1.105818", "7.500000e+01", "C1", "H2", 1) +
             Stick("1.105818", "7.500000e+01", "H3", "C1", 1) +
             Stick("1.800000", "1.000000e+00", "H2", "H3", 1) + Foot("2.500000")},
        // Sticks at r_a, heights divided by r; RdfRto below the last stick is not used.
        {0, 0.0, 0, 1.5,
         Stick("1.100000", "1.090909e+01", "C1", "H2", 2) +
             Stick("1.100000", "1.090909e+01", "H3", "C1", 2) +
             Stick("1.800000", "5.555556e-01", "H2", "H3", 1) + Foot("2.800000")},
    };
    for (const Case& c : cases) {
        Cfg.RdfMultR = c.multR;
        Cfg.RdfTermDif = c.dif;
        Cfg.RdfTermDivAmpl = c.divAmpl;
        Cfg.RdfRto = c.rto;
        PrintJob(PrintGraphTerms, &m, 0, nullptr);
        EXPECT_EQ(TakeLog(), TableHead + c.body + Rule66 + " \n") << c.multR << " " << c.dif;
    }

    // A zero r_a + corr cannot shift a stick, a zero r_a cannot divide a height.
    m.terms.terms[2].corr = -1.8;
    Cfg.RdfMultR = 1;
    Cfg.RdfTermDivAmpl = 0;
    EXPECT_EXIT(PrintJob(PrintGraphTerms, &m, 0, nullptr), testing::ExitedWithCode(1),
                Literal("TermsTable> Invalid distance r_a+corr (0.000000e+00) of term 3 of 'm'."));
    m.terms.terms[2].ra = 0.0;
    Cfg.RdfMultR = 0;
    EXPECT_EXIT(PrintJob(PrintGraphTerms, &m, 0, nullptr), testing::ExitedWithCode(1),
                Literal("TermsTable> Invalid distance (0.000000e+00) of term 3 of 'm'."));
}

TEST_F(TermReports, TermTableNeedsReadyTerms)
{
    // Terms without r_a, no terms, no molecule: not even the leading line.
    Molecule& m = Read("CO", "C1 O2 1.13 0.04 0.0\n");
    m.terms.termFlags &= ~TermsRaReady;
    PrintJob(PrintGraphTerms, &m, 0, nullptr);
    Molecule& bare = ZmMolecule("CO");
    PrintJob(PrintGraphTerms, &bare, 0, nullptr);
    PrintJob(PrintGraphTerms, nullptr, 0, nullptr);
    EXPECT_EQ(TakeLog(), "");

    // A term array without terms closes at RdfRto, or at 1 A when that is not positive.
    Molecule& empty = ZmMolecule("C");
    MolInitAtoms(&empty, 1);
    empty.terms.termFlags = TermsMade | TermsRaReady;
    PrintJob(PrintGraphTerms, &empty, 0, nullptr);
    EXPECT_EQ(TakeLog(), TableHead + Foot("1.000000") + Rule66 + " \n");
}
