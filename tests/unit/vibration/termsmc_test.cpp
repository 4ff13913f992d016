// Monte-Carlo ranges of GED terms (TERMSMC): the three measures on each quantity,
// labels in either order, the refusals that let the run go on and those that end it.
#include <gtest/gtest.h>

#include <string>

#include "../molecule/zmtest.h"
#include "core/parser.h"
#include "core/runstate.h"
#include "molecule/gedterms.h"
#include "vibration/termread.h"
#include "vibration/termsmc.h"

namespace {
class TermsMc : public testing::Test {
protected:
    void SetUp() override { FreshRun(); }
    void TearDown() override { MolFreeAll(); }

    // Water from its z-matrix with three terms read from a GTRM field.
    Molecule& Water()
    {
        Molecule& m = ZmMolecule("H2O");
        EXPECT_EQ(ZmFromText(m, "O\nH 1 roh\nH 1 roh 2 ahoh\nroh 0.9572\nahoh 104.52\n"), 0);
        UseInput(
            "<g>\nO1 H2 1.100 0.080 0.002\nO1 H3 1.100 0.080 -0.002\nH2 H3 1.5 0.12 0.0\n</g>\n");
        EXPECT_EQ(ReadGedTerms(&m, "<g>", "</g>"), 0);
        m.terms.terms[0].amplFactor = 2.0;
        TakeLog();
        return m;
    }

    int Read(Molecule& m, const std::string& field, int quantity, int measure)
    {
        UseInput("<mc>\n" + field + "</mc>\n");
        return ReadTermsMC(&m, InpPath, "<mc>", "</mc>", quantity, measure);
    }
};
} // namespace

TEST_F(TermsMc, RangesOfTheThreeQuantities)
{
    Molecule& m = Water();
    GedTerm& oh = m.terms.terms[0];
    GedTerm& oh2 = m.terms.terms[1];
    // 5 % below and 10 % above an amplitude of 0.080.
    ASSERT_EQ(Read(m, "# pairs\nO1 H2 3 5.0 10.0\n", TermMcAmpl, TermMcPerc), 0);
    EXPECT_EQ(TakeLog(), " Reading GED terms data for MC of m. \n ...Ok\n\n");
    EXPECT_EQ(oh.amplMcFlag, 3);
    EXPECT_DOUBLE_EQ(oh.amplMcMin, 0.076);
    EXPECT_DOUBLE_EQ(oh.amplMcMax, 0.088);
    // With GedVarAmplScale the amplitude factor is the reference.
    Cfg.GedVarAmplScale = 1;
    ASSERT_EQ(Read(m, "H2 O1 4 5.0 10.0\n", TermMcAmpl, TermMcPerc), 0);
    EXPECT_DOUBLE_EQ(oh.amplMcMin, 1.9);
    EXPECT_DOUBLE_EQ(oh.amplMcMax, 2.2);
    ASSERT_EQ(Read(m, "H2 O1 4 0.5 0.6\n", TermMcAmpl, TermMcAbs), 0);
    EXPECT_EQ(oh.amplMcMin, 0.5);
    EXPECT_EQ(oh.amplMcMax, 0.6);

    ASSERT_EQ(Read(m, "O1 H2 1 0.01 0.02\n", TermMcRa, TermMcAbsDev), 0);
    EXPECT_EQ(oh.raMcFlag, 1);
    EXPECT_DOUBLE_EQ(oh.raMcMin, 1.09);
    EXPECT_DOUBLE_EQ(oh.raMcMax, 1.12);
    // Percentages of a negative correction: the minimum lies above the maximum.
    ASSERT_EQ(Read(m, "O1 H3 2 50.0 50.0\n", TermMcCorr, TermMcPerc), 0);
    EXPECT_DOUBLE_EQ(oh2.corrMcMin, -0.001);
    EXPECT_DOUBLE_EQ(oh2.corrMcMax, -0.003);
    // The same pair twice: the later line wins; the element of a label is not
    // compared, only its number; missing items are 0; a blank line names no term.
    ASSERT_EQ(Read(m, "O1 H3 5 0.1 0.2\n\nC3 N1 6 0.3\n", TermMcRa, TermMcAbs), 0);
    EXPECT_EQ(oh2.raMcFlag, 6);
    EXPECT_EQ(oh2.raMcMin, 0.3);
    EXPECT_EQ(oh2.raMcMax, 0.0);
    ASSERT_EQ(Read(m, "O1 H3\n", TermMcCorr, TermMcAbsDev), 0);
    EXPECT_EQ(oh2.corrMcFlag, 0);
    EXPECT_EQ(oh2.corrMcMin, -0.002);
    // Only the chosen quantity changes.
    EXPECT_EQ(oh.corrMcFlag, 0);
    EXPECT_EQ(oh.corrMcMin, 0.0);
}

TEST_F(TermsMc, Refusals)
{
    Molecule& m = Water();
    // The lines before a refused one stay stored.
    EXPECT_EQ(Read(m, "O1 H2 3 1.0 2.0\nO1 Q3 1 1.0 2.0\n", TermMcRa, TermMcAbs), 1);
    EXPECT_EQ(TakeLog(),
              " Reading GED terms data for MC of m. \n   Incorrect string. Unknown atom Q3 \n");
    EXPECT_EQ(m.terms.terms[0].raMcFlag, 3);
    EXPECT_EQ(Read(m, "O1 O1 1 1.0 2.0\n", TermMcRa, TermMcAbs), 1);
    EXPECT_EQ(TakeLog(), " Reading GED terms data for MC of m. \n   Can't find term O1-O1 \n");
    EXPECT_EQ(Read(m, "H2 H4 1 1.0 2.0\n", TermMcRa, TermMcAbs), 1);
    EXPECT_EQ(TakeLog(), " Reading GED terms data for MC of m. \n   Can't find term H2-H4 \n");
    UseInput("none\n");
    EXPECT_EQ(ReadTermsMC(&m, InpPath, "<mc>", "</mc>", TermMcRa, TermMcAbs), 1);
    EXPECT_EQ(ReadTermsMC(&m, "/nonexistent/mc.dat", nullptr, nullptr, TermMcRa, TermMcAbs), 1);
    // A molecule without terms has none to find.
    Molecule bare;
    bare.name = "bare";
    EXPECT_EQ(Read(bare, "O1 H2 1 1.0 2.0\n", TermMcRa, TermMcAbs), 1);

    // These end the run.
    const std::string label32 = "H" + std::string(30, '0') + "2";
    EXPECT_EXIT(Read(m, "O1 " + label32 + " 1 1.0 2.0\n", TermMcRa, TermMcAbs),
                testing::ExitedWithCode(1),
                Literal("String '" + label32 + "'\n is too long! Max allowed length is 31."));
    EXPECT_EXIT(Read(m, "O1 H2 1 " + std::string(500, '1') + "\n", TermMcRa, TermMcAbs),
                testing::ExitedWithCode(1), "is too long! Max allowed length is 500.");
    EXPECT_EXIT(Read(m, "O1 H2 1 1.0e999 2.0\n", TermMcRa, TermMcAbs), testing::ExitedWithCode(1),
                Literal("TERMSMC> Invalid value '1.0e999' for term O1-H2."));
    EXPECT_EXIT(Read(m, "O1 H2 99999999999 1.0 2.0\n", TermMcRa, TermMcAbs),
                testing::ExitedWithCode(1),
                Literal("TERMSMC> Invalid value '99999999999' for term O1-H2."));
    // 1.1 * 1.7e308 percent is no double.
    EXPECT_EXIT(Read(m, "O1 H2 1 1.7e308 1.0\n", TermMcRa, TermMcPerc), testing::ExitedWithCode(1),
                Literal("TERMSMC> Range of term O1-H2 is out of the range of numbers."));
}

TEST_F(TermsMc, Command)
{
    Molecule& m = Water();
    UseInput("<mc>\nO1 H2 2 0.5 0.6\n</mc>\n");
    InpLine line;
    ASSERT_EQ(ParseLine("TERMSMC m CORRABS <mc> </mc>\n", line), 0);
    EXPECT_EQ(TermsMcCommand(line), 0);
    EXPECT_EQ(m.terms.terms[0].corrMcFlag, 2);
    EXPECT_EQ(m.terms.terms[0].corrMcMax, 0.6);
    ASSERT_EQ(ParseLine("TERMSMC nosuch CORRABS <mc> </mc>\n", line), 0);
    TakeLog();
    EXPECT_EQ(TermsMcCommand(line), 0);
    EXPECT_EQ(TakeLog(), " TERMSMC: Warning, molecule 'nosuch' has not been defined!\n");
    // A failed field is reported and the command returns its result, which the
    // interpreter does not look at.
    ASSERT_EQ(ParseLine("TERMSMC m RAABS /nonexistent/mc.dat\n", line), 0);
    EXPECT_EQ(TermsMcCommand(line), 1);
    ASSERT_EQ(ParseLine("TERMSMC m RAABS\n", line), 0);
    EXPECT_EXIT(TermsMcCommand(line), testing::ExitedWithCode(1),
                Literal("TERMSMC: incorrect syntax\n"));
    ASSERT_EQ(ParseLine("TERMSMC m RA <mc> </mc>\n", line), 0);
    EXPECT_EXIT(TermsMcCommand(line), testing::ExitedWithCode(1),
                Literal("TERMSMC: invalid field type 'RA'"));
    FreeLine(line);
}
