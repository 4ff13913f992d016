// The built-in calibration standards: their records, look-up, release and rebuild;
// STDPARAMS and its term reader; the PRINT STDPARAMS report.
#include <gtest/gtest.h>

#include <numeric>
#include <string>

#include "core/parser.h"
#include "core/settings.h"
#include "intensity/scatfac.h"
#include "intensity/sgrid.h"
#include "intensity/standards.h"
#include "report/printjob.h"
#include "run/release.h"
#include "tests/unit/intensity/scat_fixture.h"
#include "tests/unit/support/process.h"

// SetUp and TearDown both release the standards, so each test starts with GedStdReady at 0 and
// sees no standards built or edited by another test.
class StdTest : public ScatTest {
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
    // This indexes GedStdMols by standard code. The vector is empty until something builds the
    // standards, so Std is used only after such a call.
    static Molecule& Std(int code) { return GedStdMols[static_cast<std::size_t>(code)]; }
    // Runs STDPARAMS with the words of text (the command word included).
    static int StdParams(const std::string& text)
    {
        // The words are parsed, the command runs on them, and the line is released before the
        // result is returned.
        InpLine line;
        ParseLine(text.c_str(), line);
        int rc = StdParamsCommand(line);
        FreeLine(line);
        return rc;
    }
    // This collects r_a for each term of one standard, in term order.
    static std::vector<double> Ra(int code)
    {
        std::vector<double> r;
        for (const GedTerm& t : Std(code).terms.terms) r.push_back(t.ra);
        return r;
    }
};

TEST_F(StdTest, Records)
{
    // The first call builds the standards and returns 0; the second finds them built and returns
    // 1.
    EXPECT_EQ(GedStdReady, 0);
    EXPECT_EQ(EnsureStd(), 0);
    EXPECT_EQ(EnsureStd(), 1);
    ASSERT_EQ(GedStdMols.size(), 4u);
    struct {
        const char* name;
        std::size_t atoms, terms;
        long pairs;               // n(n-1)/2: the multiplicities add up to it
        const char* formula[2];   // symbols of the formula items
        int counts[2];
    } want[] = {
        {"StdCCl4", 5, 2, 10, {"C ", "Cl"}, {1, 4}},
        {"StdC6H6", 12, 10, 66, {"C ", "H "}, {6, 6}},
        {"StdCS2", 3, 2, 3, {"C ", "S "}, {1, 2}},
        {"StdCO2", 3, 2, 3, {"C ", "O "}, {1, 2}},
    };
    for (int code = 0; code < StdCount; code++) {
        const Molecule& m = Std(code);
        const auto& w = want[code];
        EXPECT_EQ(m.name, w.name);
        EXPECT_EQ(StdName(code), std::string(w.name));
        EXPECT_EQ(m.role, MolRoleStandard);
        EXPECT_EQ(m.kind, MolKindStatic);
        EXPECT_EQ(m.atoms.atomCount, static_cast<long>(w.atoms));
        EXPECT_EQ(m.atoms.realAtomCount, static_cast<long>(w.atoms));
        EXPECT_EQ(m.terms.terms.size(), w.terms);
        EXPECT_EQ(m.terms.termFlags, 7);
        long sum = 0;
        for (const GedTerm& t : m.terms.terms) {
            // termWord0 is summed over the terms. For C6H6 the 12 atoms must give 12·11/2 = 66.
            sum += t.termWord0;
            EXPECT_EQ(t.amplFactor, 1.0);
            EXPECT_EQ(t.corr, 0.0);
            // Each term's pair has a g-function.
            EXPECT_GE(m.scat.Ngfi[t.atomI * m.scat.ngfiAtoms + t.atomJ], 0);
        }
        EXPECT_EQ(sum, w.pairs) << w.name;
        ASSERT_EQ(m.formulaItems.size(), 2u);
        for (int k = 0; k < 2; k++) {
            // Symbols are compared over two characters, so a one-letter element carries a trailing
            // space, as in "C ".
            EXPECT_EQ(std::string(m.formulaItems[k].symbol, 2), w.formula[k]);
            EXPECT_EQ(m.formulaItems[k].count, w.counts[k]);
        }
        EXPECT_EQ(m.scat.scatReady, 1);
        EXPECT_DOUBLE_EQ(m.scat.scatVoltage, 56.98718781150707);  // lambda 0.05 A
        EXPECT_EQ(m.scat.sGridCount, 601);
        EXPECT_EQ(m.atoms.x, std::vector<double>(w.atoms, 0.0));  // no coordinates
    }
    // Table values of the terms.
    EXPECT_EQ(Ra(StdCCl4), (std::vector<double>{1.7665, 2.8828}));
    EXPECT_EQ(Std(StdC6H6).terms.terms[9].ampl, 0.11817);
    EXPECT_EQ(Std(StdC6H6).terms.terms[7].atomI, 6);
    EXPECT_EQ(Std(StdCO2).terms.terms[1].asym, 4.8e-7);
    // Atom 0 of CCl4 is a chlorine; the carbon, Z = 6, is second in the atom list.
    EXPECT_EQ(std::string(Std(StdCCl4).atoms.atomSymbols[0].data(), 2), "Cl");
    EXPECT_EQ(Std(StdCCl4).atoms.atomicNumbers, (std::vector<int>{17, 6, 17, 17, 17}));
}

TEST_F(StdTest, LookUpAndRelease)
{
    // Codes outside 0 to 3 give nullptr, matching the four records checked above.
    EXPECT_EQ(StdName(-1), nullptr);
    EXPECT_EQ(StdName(4), nullptr);
    Molecule* cs2 = FindStd("StdCS2");  // builds them first
    EXPECT_EQ(cs2, &Std(StdCS2));
    // The look-up is case-sensitive and needs the full name with its Std prefix; a null name gives
    // nullptr.
    EXPECT_EQ(FindStd("stdcs2"), nullptr);
    EXPECT_EQ(FindStd("CS2"), nullptr);
    EXPECT_EQ(FindStd(nullptr), nullptr);
    // The grid holds the curves that exist when the standards are built.
    FreeStd();
    // A second release in a row is allowed and leaves the same empty state.
    FreeStd();
    EXPECT_EQ(GedStdReady, 0);
    EXPECT_TRUE(GedStdMols.empty());
    AddCurve(0, {3.45});
    EnsureStd();
    // One added curve point at s = 3.45 grows the grid from the 601 points of the plain build to
    // 602.
    EXPECT_EQ(Std(StdCO2).scat.sGridCount, 602);
    // A rebuild restores the table values.
    Std(StdCCl4).terms.terms[0].ra = 9.0;
    // InitStd rebuilds from the table and undoes the r_a of 9.0 written just above.
    InitStd();
    EXPECT_EQ(Ra(StdCCl4), (std::vector<double>{1.7665, 2.8828}));
    // The release of all data frees them, also twice.
    FreeAll();
    // FreeAll releases the standards too, and calling it again is allowed.
    EXPECT_EQ(GedStdReady, 0);
    EXPECT_TRUE(GedStdMols.empty());
    FreeAll();
}

TEST_F(StdTest, StdParamsReadsTermValues)
{
    // Tags in the input file: comments and blank lines are skipped, a missing number
    // is 0, and the lines after the last term are not read (not even the long one).
    UseInput("STOP\n<t>\n# name r_a l kappa\nC-Cl 1.75 0.051 1.0e-6\n\n  \nCl..Cl 2.9\nextra 5.0 5.0\n" +
             std::string(600, 'x') + "\n</t>\n");
    // CCl4 has two terms, so the field is read only up to "Cl..Cl 2.9". That line lacks l and
    // kappa, which become 0.
    EXPECT_EQ(StdParams("STDPARAMS StdCCl4 STDTERMS <t> </t>"), 0);
    const auto& t = Std(StdCCl4).terms.terms;
    EXPECT_EQ(Ra(StdCCl4), (std::vector<double>{1.75, 2.9}));
    EXPECT_EQ(t[0].ampl, 0.051);
    EXPECT_EQ(t[0].asym, 1e-6);
    EXPECT_EQ(t[1].ampl, 0.0);
    EXPECT_EQ(t[1].asym, 0.0);
    // TakeLog returns the log gathered so far; later checks call it again to see only the new
    // messages.
    EXPECT_EQ(TakeLog(), " Reading GED terms data for StdCCl4\n ...Ok\n");

    // A whole file; fewer lines than terms change only the first terms.
    TempDir dir;
    WriteFile(dir.file("terms.dat"), "C-C 1.4 0.05 0.0\nC..C 2.42 0.055\n");
    // C6H6 has ten terms and the file gives two, so the third term keeps its table value of
    // 2.7922.
    EXPECT_EQ(StdParams("STDPARAMS StdC6H6 STDTERMS " + dir.file("terms.dat")), 0);
    EXPECT_EQ(Ra(StdC6H6)[0], 1.4);
    EXPECT_EQ(Ra(StdC6H6)[1], 2.42);
    EXPECT_EQ(Ra(StdC6H6)[2], 2.7922);

    // A name as long as a line is read within its bounds.
    UseInput("STOP\n<t>\n" + std::string(480, 'n') + " 1.16 0.036 0.0\n</t>\n");
    EXPECT_EQ(StdParams("STDPARAMS StdCO2 STDTERMS <t> </t>"), 0);
    EXPECT_EQ(Ra(StdCO2)[0], 1.16);

    // A field that cannot be opened: result 1, the values stay.
    TakeLog();
    // A missing opening tag or a missing file gives result 1 and a log line, without exiting, and
    // the CS2 values stay as in the table.
    EXPECT_EQ(StdParams("STDPARAMS StdCS2 STDTERMS <none> </none>"), 1);
    EXPECT_EQ(TakeLog(), " Reading GED terms data for StdCS2\n   Opening tag '<none>' has not been found!\n");
    EXPECT_EQ(StdParams("STDPARAMS StdCS2 STDTERMS " + dir.file("missing.dat")), 1);
    EXPECT_EQ(Ra(StdCS2), (std::vector<double>{1.5581, 3.1121}));
}

TEST_F(StdTest, StdParamsRefusals)
{
    // This input holds three fields: a 501-character line, an r_a that overflows, and a nan
    // amplitude.
    UseInput("STOP\n<long>\n" + std::string(501, 'x') + "\n</long>\n<inf>\nC-S 1.0e999 0.03\n</inf>\n"
             "<nan>\nC-S 1.5 nan\n</nan>\n");
    // The command needs four words with a file name or five with two tags. Three words or six
    // words are refused as syntax errors.
    struct {
        const char* line;
        std::string message;
    } cases[] = {
        {"STDPARAMS StdCCl4 STDTERMS", Literal("STDPARAMS: incorrect syntax\n")},
        {"STDPARAMS StdCCl4 STDTERMS a b c", Literal("STDPARAMS: incorrect syntax\n")},
        {"STDPARAMS CCl4 STDTERMS <t> </t>", Literal("STDPARAMS: invalid name of molecule 'CCl4'")},
        {"STDPARAMS StdCCl4 TERMS <t> </t>", Literal("STDPARAMS: invalid field type 'TERMS'")},
        {"STDPARAMS StdCS2 STDTERMS <long> </long>",
         Literal("String '" + std::string(501, 'x') + "'\n is too long! Max allowed length is 500.")},
        {"STDPARAMS StdCS2 STDTERMS <inf> </inf>",
         Literal("ReadGedTermsData> StdCS2: invalid value in line 'C-S 1.0e999 0.03'")},
        {"STDPARAMS StdCS2 STDTERMS <nan> </nan>",
         Literal("ReadGedTermsData> StdCS2: invalid value in line 'C-S 1.5 nan'")},
    };
    // Each line must end the process with exit code 1 and exactly the literal message.
    for (const auto& k : cases)
        EXPECT_EXIT(StdParams(k.line), testing::ExitedWithCode(1), k.message) << k.line;
}

// The report as the layout gives it, with the values of the table.
TEST_F(StdTest, PrintStdParams)
{
    TakeLog();
    // Printing builds the standards, since SetUp left them released; the check at the end shows
    // this.
    PrintJob(PrintStdParamsCode, nullptr, 0, nullptr);
    // Both rules start with a space; the 51-dash rule frames the whole report and the 39-dash rule
    // frames each term table.
    const std::string rule51 = " " + std::string(51, '-') + "\n";
    const std::string rule39 = " " + std::string(39, '-') + "\n";
    const std::string head = rule39 + "   Term  |   r_a   |    l    |    a     \n" + rule39;
    const std::string want =
        " \n GED standards info: \n" + rule51 +
        "  Available standard structures: \n    1. CCl4 (default) \n    2. C6H6           \n"
        "    3. CS2            \n    4. CO2            \n\n" +
        " CCl4 standard parameters: \n" + head +
        "    C-Cl   1.766500  0.050200  0.000e+00\n"
        "  Cl..Cl   2.882800  0.072100  0.000e+00\n" + rule39 + "\n" +
        " C6H6 standard parameters: \n" + head +
        "    C-C    1.397660  0.046350  0.000e+00\n"
        "   C..C    2.418700  0.055170  0.000e+00\n"
        "   C..C    2.792200  0.058990  0.000e+00\n"
        "    C-H    1.095570  0.077050  0.000e+00\n"
        "   C..H    2.158600  0.099840  0.000e+00\n"
        "   C..H    3.404000  0.096890  0.000e+00\n"
        "   C..H    3.879100  0.093370  0.000e+00\n"
        "   H..H    2.483200  0.157980  0.000e+00\n"
        "   H..H    4.300100  0.133160  0.000e+00\n"
        "   H..H    4.964300  0.118170  0.000e+00\n" + rule39 + "\n" +
        " CS2 standard parameters: \n" + head +
        "    C-S    1.558100  0.036400  0.000e+00\n"
        "   S..S    3.112100  0.044800  0.000e+00\n" + rule39 + "\n" +
        " CO2 standard parameters: \n" + head +
        "    C-O    1.164100  0.035800  5.200e-07\n"
        "   O..O    2.324100  0.047300  4.800e-07\n" + rule39 + rule51 + "\n";
    // r_a and l are printed with six decimals and a in exponent form. CCl4's r_a of 1.7665
    // therefore appears as 1.766500.
    EXPECT_EQ(TakeLog(), want);
    EXPECT_EQ(GedStdReady, 1);
}
