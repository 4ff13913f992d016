// GED term input: the term lines of the four layouts, the a-Units line, the two
// readers on fields (counts, renumbering, units, the molecule without geometry) and
// every refusal as a message of a whole run.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../molecule/zmtest.h"
#include "core/settings.h"
#include "molecule/amplindex.h"
#include "molecule/atoms.h"
#include "molecule/gedterms.h"
#include "molecule/geometry.h"
#include "molecule/periodic.h"
#include "numerics/machar.h"
#include "tests/unit/support/process.h"
#include "vibration/termread.h"

namespace {
class TermRead : public testing::Test {
protected:
    void SetUp() override { FreshRun(); }
    void TearDown() override { MolFreeAll(); }
};

constexpr const char* TermreadWaterZm = "O\nH 1 roh\nH 1 roh 2 ahoh\nroh 0.9572\nahoh 104.52\n";

// Water of the list, built from its z-matrix; the log emptied.
Molecule& TermreadWater()
{
    Molecule& m = ZmMolecule("H2O");
    EXPECT_EQ(ZmFromText(m, TermreadWaterZm), 0);
    TakeLog();
    return m;
}

int Gtrm(Molecule& m, const std::string& field)
{
    UseInput("<g>\n" + field + "</g>\n");
    return ReadGedTerms(&m, "<g>", "</g>");
}

int Ampl(Molecule& m, int format, const std::string& field)
{
    UseInput("<a>\n" + field + "</a>\n");
    return ReadGedAmpl(&m, "<a>", "</a>", format);
}

struct Parsed {
    const char* line = "";
    int rc = 0;
    // Expected fields when rc is 0.
    long atomI = 0, atomJ = 0;
    double ra = 0.0, ampl = 0.0, corr = 0.0, asym = 0.0;
    long raGroup = -1, amplGroup = -1;
};

void Check(const Parsed& c, int rc, const TermLine& t)
{
    EXPECT_EQ(rc, c.rc) << c.line;
    if (rc != 0 || c.rc != 0) return;
    EXPECT_EQ(t.atomI, c.atomI) << c.line;
    EXPECT_EQ(t.atomJ, c.atomJ) << c.line;
    EXPECT_EQ(t.ra, c.ra) << c.line;
    EXPECT_EQ(t.ampl, c.ampl) << c.line;
    EXPECT_EQ(t.corr, c.corr) << c.line;
    EXPECT_EQ(t.asym, c.asym) << c.line;
    EXPECT_EQ(t.raGroup, c.raGroup) << c.line;
    EXPECT_EQ(t.amplGroup, c.amplGroup) << c.line;
}
} // namespace

TEST(TermLines, Gtrm)
{
    const Parsed cases[] = {
        {"C1 H2 1.09 0.077 0.002 12 3\n", 0, 1, 2, 1.09, 0.077, 0.002, 0.0, 12, 3},
        // A real token 6 is the asymmetry; a token 7 that is no integer is passed
        // over, token 8 is still the amplitude group.
        {"C1 H2 1.09 0.077 0.002 1.0e-6 x 4\n", 0, 1, 2, 1.09, 0.077, 0.002, 1e-6, -1, 4},
        {"C1 H2 1.09 0.077 0.002 1.0e-6 7 4\n", 0, 1, 2, 1.09, 0.077, 0.002, 1e-6, 7, 4},
        {"C1 H2 1.09 0.077 0.002 abc 4\n", 0, 1, 2, 1.09, 0.077, 0.002, 0.0, -1, -1},
        {"C1 H2 1.09 0.077 0.002 12 x\n", 0, 1, 2, 1.09, 0.077, 0.002, 0.0, 12, -1},
        // Integers in base 0; tokens after the eighth are not looked at.
        {"Cl12\tH3 1.0 0.1 -0.5 0x10 010\r\n", 0, 12, 3, 1.0, 0.1, -0.5, 0.0, 16, 8},
        {"H2 C1 1.0 0.1 0.0 1.0e-5 1 2 3 junk\n", 0, 2, 1, 1.0, 0.1, 0.0, 1e-5, 1, 2},
        // A group that does not fit a long is no integer.
        {"C1 H2 1.0 0.1 0.0 99999999999999999999 3\n", 0, 1, 2, 1.0, 0.1, 0.0, 0.0, -1, -1},
        {"", 1},
        {"# C1 H2 1.09 0.077 0.002\n", 3},
        {"\n", 4},
        {"C1\n", 5},
        {"C1 H2\n", 6},
        {"C1 H2 1.09\n", 7},
        {"C1 H2 1.09 0.077\n", 8},
        // A '#' after the first column opens no comment: its token is no label.
        {" # C1 H2 1.09 0.077 0.002\n", 9},
        {"#1 H2 1.09 0.077 0.002\n", 3},
        {"Q1 H2 1.09 0.077 0.002\n", 9},
        {"c1 H2 1.09 0.077 0.002\n", 9},  // the symbol as the periodic table writes it
        {"C H2 1.09 0.077 0.002\n", 9},
        {"C1 Xx2 1.09 0.077 0.002\n", 10},
        {"C1 H2 1 0.077 0.002\n", 11},        // r_a must hold a '.'
        {"C1 H2 1.0e999 0.077 0.002\n", 11},  // out of range counts as invalid
        {"C1 H2 1.09 x 0.002\n", 12},
        {"C1 H2 1.09 0.077 2\n", 13},
    };
    for (const Parsed& c : cases) {
        TermLine t;
        Check(c, ParseTermString(c.line, t), t);
    }
    TermLine t;
    ASSERT_EQ(ParseTermString("Cl12 Br3 1.0 0.1 0.0\n", t), 0);
    EXPECT_EQ(std::string({t.i1, t.i2, t.j1, t.j2}), "ClBr");
    ASSERT_EQ(ParseTermString("C1 H2 1.0 0.1 0.0\n", t), 0);
    EXPECT_EQ(std::string({t.i1, t.i2, t.j1, t.j2}), "C H ");
}

TEST(TermLines, FreeU)
{
    const Parsed cases[] = {
        // The distance column must be there and is not read.
        {"O1 H2 0.96 0.068 0.0012\n", 0, 1, 2, 0.0, 0.068, 0.0012, 0.0, -1, -1},
        {"O1 H2 r 0.068 0.0012\n", 0, 1, 2, 0.0, 0.068, 0.0012, 0.0, -1, -1},
        {"O1 H2 0.96 0.068 0.0012 1.0e-6 3\n", 0, 1, 2, 0.0, 0.068, 0.0012, 1e-6, -1, 3},
        {"O1 H2 0.96 0.068 0.0012 1.0e-6\n", 0, 1, 2, 0.0, 0.068, 0.0012, 1e-6, -1, -1},
        {"O1 H2 0.96 0.068 0.0012 3\n", 0, 1, 2, 0.0, 0.068, 0.0012, 0.0, -1, 3},
        {"", 1},
        {"#\n", 3},
        {"O1 H2 0.96\n", 7},
        {"O1 H2 0.96 0.068\n", 8},
        {"O1 Q2 0.96 0.068 0.0012\n", 10},
        {"O1 H2 0.96 x 0.0012\n", 11},
        {"O1 H2 0.96 0.068 x\n", 12},
        {"O1 H2 0.96 0.068 0.0012 3 3\n", 13},
        {"O1 H2 0.96 0.068 0.0012 1.0e-6 x\n", 14},
        {"O1 H2 0.96 0.068 0.0012 abc\n", 15},
    };
    for (const Parsed& c : cases) {
        TermLine t;
        Check(c, ParseTermStringU(c.line, t), t);
    }
}

TEST(TermLines, ShrinkAndSorvel)
{
    TermLine t;
    std::string bad;
    // SHRINK: index, labels, r_a, l, two numbers not used, the correction, a group.
    ASSERT_EQ(ParseShrinkLine("   1  O1  H2  0.9600  0.0680  0.5  0.6  0.0012   4\n", t, bad), 0);
    Check({"shrink", 0, 1, 2, 0.96, 0.068, 0.0012, 0.0, -1, 4}, 0, t);
    ASSERT_EQ(ParseShrinkLine("1 O1 H2 0.96 0.068 0.5 0.6 0.0012\n", t, bad), 0);
    EXPECT_EQ(t.amplGroup, -1);
    EXPECT_EQ(ParseShrinkLine("1 O1 H2 0.96 0.068 0.5 0.6\n", t, bad), 1);
    EXPECT_EQ(ParseShrinkLine(" O1 H2 0.96 0.068 0.5 0.6 0.0012\n", t, bad), 1);
    EXPECT_EQ(ParseShrinkLine("1 O1 H2 0.96 0.068 0.5 1e999 0.0012\n", t, bad), 1);
    EXPECT_EQ(ParseShrinkLine("1 O1 H2 0.96 0.068 0.5 0.6 0.0012 99999999999999999999\n", t, bad),
              1);
    EXPECT_EQ(ParseShrinkLine("1 O1 Q2 0.96 0.068 0.5 0.6 0.0012\n", t, bad), 2);
    EXPECT_EQ(bad, "Q2");

    // Sorvel: "i-j", then after the first ')' nine numbers: r_a the third, l the
    // eighth, the correction the first minus the third, the asymmetry the ninth.
    const char* line = "O1-H2  r(1,2)  0.9620 0.1 0.9600 0.2 0.3 0.4 0.5 0.0680 12.0 5\n";
    ASSERT_EQ(ParseSorvelLine(line, t, bad), 0);
    Check({line, 0, 1, 2, 0.96, 0.068, 0.9620 - 0.9600, 12.0, -1, 5}, 0, t);
    ASSERT_EQ(ParseSorvelLine("Cl1--Br2 ) 1.0 2.0 3.0 4.0 5.0 6.0 7.0 8.0 9.0\n", t, bad), 0);
    EXPECT_EQ(t.amplGroup, -1);
    EXPECT_EQ(std::string({t.i1, t.i2, t.j1, t.j2}), "ClBr");
    const char* refused[] = {
        "O1-H2 0.9620 0.1 0.9600 0.2 0.3 0.4 0.5 0.0680 12.0\n",   // no ')'
        "O1-H2 ) 0.9620 0.1 0.9600 0.2 0.3 0.4 0.5 0.0680\n",      // eight numbers
        "O1H2 ) 1.0 2.0 3.0 4.0 5.0 6.0 7.0 8.0 9.0\n",            // one label
        "O1-H2-H3 ) 1.0 2.0 3.0 4.0 5.0 6.0 7.0 8.0 9.0\n",        // three
        "O1-H2 ) 1.0e308 2.0 -1.0e308 4.0 5.0 6.0 7.0 8.0 9.0\n",  // the correction overflows
        "\n",
    };
    for (const char* r : refused) EXPECT_EQ(ParseSorvelLine(r, t, bad), 1) << r;
    EXPECT_EQ(ParseSorvelLine("O1-Q2 ) 1.0 2.0 3.0 4.0 5.0 6.0 7.0 8.0 9.0\n", t, bad), 2);
    EXPECT_EQ(bad, "Q2");

    // The layouts hold 31 characters per label: a longer one is refused, not cut.
    const std::string label40 = "C" + std::string(38, '0') + "1";
    EXPECT_EXIT(
        ParseShrinkLine(("1 " + label40 + " H2 0.96 0.068 0.5 0.6 0.0012\n").c_str(), t, bad),
        testing::ExitedWithCode(1),
        Literal("String '" + label40 + "'\n is too long! Max allowed length is 31."));
    const std::string pair32 = "C1-H" + std::string(27, '0') + "2";
    EXPECT_EXIT(
        ParseSorvelLine((pair32 + " ) 1.0 2.0 3.0 4.0 5.0 6.0 7.0 8.0 9.0\n").c_str(), t, bad),
        testing::ExitedWithCode(1), Literal("Max allowed length is 31."));
    const std::string pair31 = "C1-H" + std::string(26, '0') + "2";
    EXPECT_EQ(
        ParseSorvelLine((pair31 + " ) 1.0 2.0 3.0 4.0 5.0 6.0 7.0 8.0 9.0\n").c_str(), t, bad), 0);
}

TEST(TermLines, AUnits)
{
    struct Case {
        const char* line;
        int rc;
        int code;
    };
    const Case cases[] = {
        {"a-Units kA3\n", 0, 1},
        {"a-Units=kpm3\n", 0, 2},
        {"  a-Units c3pm3\n", 0, 3},
        {"a-Units MoAm1 x\n", 0, 4},
        {"", 1, -1},
        {"#a-Units kA3\n", 1, -1},
        {" \t\n", 1, -1},
        {"a-UnitsX kA3\n", 2, -1},
        {"a-Units\n", 3, -1},
        {"a-Units 3\n", 3, -1},
        {"a-Units ka3\n", 4, -1},
    };
    for (const Case& c : cases) {
        int code = -1;
        EXPECT_EQ(ParseAUnits(c.line, "a-Units", code), c.rc) << c.line;
        EXPECT_EQ(code, c.code) << c.line;
    }
}

TEST_F(TermRead, GedTermsIntoWater)
{
    Cfg.GvibSymmInput = 0;  // the values as read, not their symmetric averages
    Molecule& m = TermreadWater();
    // Pairs as written, renumbered (2 and 3 swapped), kappa in pm^3 and groups.
    ASSERT_EQ(Gtrm(m, "# water\n"
                      "a-Units kA3\n"
                      "RENUM=2-3,3-2\n"
                      "H3 O1 0.9500 0.0690 0.0010 12.0 1 2\n"
                      "a-Units kpm3\n"
                      "O1 H2 0.9600 0.0690 0.0010 12.0 1 2\n"
                      "  H3 H2 1.5200 0.1100 0.0020 3\n"),
              0);
    EXPECT_EQ(TakeLog(), " Reading GED terms of m.\n"
                         "   Perfom atom renumeration.... Ok\n"
                         " ...Ok\n\n");
    const std::vector<GedTerm>& t = m.terms.terms;
    ASSERT_EQ(t.size(), 3u);
    // Field order and the atom order of the field (after renumbering) are kept.
    EXPECT_EQ(t[0].atomI, 1);
    EXPECT_EQ(t[0].atomJ, 0);
    EXPECT_EQ(t[1].atomI, 0);
    EXPECT_EQ(t[1].atomJ, 2);
    EXPECT_EQ(t[2].atomI, 1);
    EXPECT_EQ(t[2].atomJ, 2);
    EXPECT_EQ(t[0].ra, 0.95);
    EXPECT_EQ(t[1].ra, 0.96);
    EXPECT_DOUBLE_EQ(t[0].asym, 1.2e-5);  // the last a-Units line counts
    EXPECT_EQ(t[2].asym, 0.0);
    EXPECT_EQ(t[0].raGroup, 1);
    EXPECT_EQ(t[0].amplGroup, 2);
    EXPECT_EQ(t[2].raGroup, 3);
    EXPECT_EQ(t[2].amplGroup, 0);
    for (const GedTerm& x : t) {
        EXPECT_EQ(x.termWord0, 1);
        EXPECT_EQ(x.amplFactor, 1.0);
        EXPECT_EQ(x.amplStatMin, MathInfo.xmax);
        EXPECT_EQ(x.corrStatMax, -MathInfo.xmax);
    }
    EXPECT_EQ(m.terms.termFlags & (TermsMade | TermsRaReady | TermsAmplReady),
              TermsMade | TermsRaReady | TermsAmplReady);
    // The index answers for both orders of a pair.
    EXPECT_EQ(MolPairTerm(&m, 0, 1), &m.terms.terms[0]);
    EXPECT_EQ(MolPairTerm(&m, 1, 0), &m.terms.terms[0]);
    EXPECT_EQ(MolTermCorr(&m, 2, 1), 0.002);
}

TEST_F(TermRead, AmplitudesFollowTheGeometry)
{
    Molecule& m = TermreadWater();
    ASSERT_EQ(Ampl(m, AmplFreeU,
                   "O1 H2 0.96 0.068 0.0012\nO1 H3 0.96 0.068 0.0012 1\n"
                   "H2 H3 1.51 0.110 0.0030\n"),
              0);
    const std::vector<GedTerm>& t = m.terms.terms;
    ASSERT_EQ(t.size(), 3u);
    // r_a = the distance of the geometry minus the correction.
    EXPECT_NEAR(t[0].ra, 0.9572 - 0.0012, 1e-12);
    EXPECT_NEAR(t[2].ra, MolDist(1, 2, m) - 0.003, 1e-12);
    EXPECT_EQ(t[1].amplGroup, 1);
    EXPECT_TRUE(m.terms.termFlags & TermsRaReady);
    EXPECT_FALSE(m.terms.termFlags & TermsGeomChanged);

    // A second field changes the terms it names and keeps the groups it does not give.
    ASSERT_EQ(Ampl(m, AmplShrinkU,
                   "1 H3 O1 0.9 0.070 0.0 0.0 0.0020\n2 O1 H2 0.9 0.070 0.0 0.0 0.0020 5\n"
                   "3 H2 H3 1.5 0.111 0.0 0.0 0.0040\n"),
              0);
    EXPECT_EQ(t[1].amplGroup, 1);
    EXPECT_EQ(t[0].amplGroup, 5);
    EXPECT_EQ(t[1].atomI, 0);  // the stored atom order stays
    EXPECT_NEAR(t[1].ra, 0.9572 - 0.002, 1e-12);

    // Sorvel: kappa in pm^3 unless an a-Units line says otherwise.
    ASSERT_EQ(Ampl(m, AmplSorvel,
                   "O1-H2 ) 0.9600 0 0.9580 0 0 0 0 0.0690 10.0\n"
                   "O1-H3 ) 0.9600 0 0.9580 0 0 0 0 0.0690 10.0\n"
                   "H2-H3 ) 1.5200 0 1.5150 0 0 0 0 0.1100 20.0\n"),
              0);
    EXPECT_DOUBLE_EQ(t[0].asym, 1e-5);
    EXPECT_DOUBLE_EQ(t[0].corr, 0.96 - 0.958);
    ASSERT_EQ(Ampl(m, AmplSorvel,
                   "a-Units kA3\nO1-H2 ) 0.9600 0 0.9580 0 0 0 0 0.0690 1.0e-5\n"
                   "O1-H3 ) 0.9600 0 0.9580 0 0 0 0 0.0690 1.0e-5\n"
                   "H2-H3 ) 1.5200 0 1.5150 0 0 0 0 0.1100 2.0e-5\n"),
              0);
    EXPECT_EQ(t[2].asym, 2e-5);
}

TEST_F(TermRead, FieldDefinesTheAtoms)
{
    Molecule& m = ZmMolecule("CH2Cl2");
    ASSERT_EQ(Gtrm(m, "C1 H2 1.09 0.077 0.0\nC1 H3 1.09 0.077 0.0\nCl4 C1 1.77 0.05 0.0\n"
                      "C1 Cl5 1.77 0.05 0.0\nH2 H3 1.78 0.12 0.0\nH2 Cl4 2.38 0.1 0.0\n"
                      "Cl5 H2 2.38 0.1 0.0\nH3 Cl4 2.38 0.1 0.0\nH3 Cl5 2.38 0.1 0.0\n"
                      "Cl4 Cl5 2.93 0.07 0.0\n"),
              0);
    ASSERT_EQ(m.atoms.atomCount, 5);
    EXPECT_TRUE(m.atoms.geomFlags & GeomAtomsMade);
    EXPECT_FALSE(m.atoms.geomFlags & GeomXyzValid);
    const char* symbols[] = {"C ", "H ", "H ", "Cl", "Cl"};
    const int z[] = {6, 1, 1, 17, 17};
    for (int a = 0; a < 5; a++) {
        EXPECT_EQ(std::string(m.atoms.atomSymbols[a].data(), 2), symbols[a]);
        EXPECT_EQ(m.atoms.atomicNumbers[a], z[a]);
        EXPECT_EQ(m.atoms.masses[a], IsotopeMass(z[a]));
    }
    EXPECT_EQ(m.terms.terms[2].atomI, 3);
    EXPECT_NE(MolPairTerm(&m, 4, 3), nullptr);
    EXPECT_EQ(m.terms.termFlags & (TermsMade | TermsRaReady | TermsAmplReady),
              TermsMade | TermsRaReady | TermsAmplReady);

    // Numberings that cannot name the atoms of the formula.
    const char* bad[] = {
        "C1 H2 1.0 0.1 0.0\nC1 H3 1.0 0.1 0.0\nC1 H4 1.0 0.1 0.0\n",  // 3 terms
        "C0 H2 1.0 0.1 0.0\nC1 H3 1.0 0.1 0.0\nH2 H3 1.0 0.1 0.0\n",  // atom 0
        "C1 H2 1.0 0.1 0.0\nC1 H2 1.0 0.1 0.0\nH2 H4 1.0 0.1 0.0\n",  // atom 3 unnamed
        "C1 C1 1.0 0.1 0.0\nC1 H2 1.0 0.1 0.0\nH3 H2 1.0 0.1 0.0\n",  // a pair of one atom
    };
    for (const char* f : bad) {
        Molecule& w = ZmMolecule("CH2");
        TakeLog();
        EXPECT_EQ(Gtrm(w, f), 1) << f;
        EXPECT_EQ(TakeLog(), " Reading GED terms of m.\n"
                             "   Invalid numeration of atoms.\n"
                             "  Updating ED terms has failed!\n")
            << f;
        EXPECT_FALSE(w.terms.termFlags & TermsMade);
        EXPECT_FALSE(w.atoms.geomFlags & GeomAtomsMade);
    }
}

TEST_F(TermRead, RefusedFields)
{
    struct Case {
        bool gtrm;
        int format;
        std::string field;
        const char* log;  // after the announcement
    };
    const std::string ok3 = "O1 H2 0.96 0.068 0.0\nO1 H3 0.96 0.068 0.0\nH2 H3 1.51 0.11 0.0\n";
    const Case cases[] = {
        {true, 0, "O1 H2 0.96 0.068 0.0\nO1 H3 0.96 0.068 0.0\n",
         " Invalid number of terms. Expected 3, but found 2.\n"},
        // A blank line is a term line.
        {true, 0, "O1 H2 0.96 0.068 0.0\n\nO1 H3 0.96 0.068 0.0\nH2 H3 1.51 0.11 0.0\n",
         " Invalid number of terms. Expected 3, but found 4.\n"},
        {true, 0, "O1 H2 0.96 0.068 0.0\n\nO1 H3 0.96 0.068 0.0\n",
         " Invalid GED term string (ret=4).\n  Format error.\n  Last string: \n"},
        {true, 0, "RENUM=0-2\n" + ok3,
         " RENUM> Invalid pair: 0 -> 2 \n   Invalid RENUM command (ret=10)  Format error.\n"
         "  Last string: RENUM=0-2\n"},
        {false, AmplFreeU, "RENUM=0-2\n" + ok3,
         " RENUM> Invalid pair: 0 -> 2 \n   Invalid RENUM command (ret=10)\n  Format error.\n"
         "  Last string: RENUM=0-2\n"},
        {true, 0, "RENUM\n" + ok3,
         "   Invalid RENUM command (ret=4)  Format error.\n  Last string: RENUM\n"},
        {true, 0, "a-Units kpm\n" + ok3,
         "   Invalid a-Units keyword (ret=4)\n  Format error.\n  Last string: a-Units kpm\n"},
        {true, 0, "O1 H2 0.96 0.068 0.0\nO1 H3 0.96 0.068 0.0\nH2 H3 1.51 0.11\n",
         " Invalid GED term string (ret=8).\n  Format error.\n  Last string: H2 H3 1.51 0.11\n"},
        {false, AmplShrinkU, "1 O1 H2 0.96 0.068 0.5 0.6\n",
         " Invalid GED term string: 1 O1 H2 0.96 0.068 0.5 0.6\n\n  Format error.\n"
         "  Last string: 1 O1 H2 0.96 0.068 0.5 0.6\n"},
        {false, AmplShrinkU, "1 O1 Hx2 0.96 0.068 0.5 0.6 0.0\n",
         " Invalid SHRINK format. Unknown atom 'Hx2'\n  Format error.\n"
         "  Last string: 1 O1 Hx2 0.96 0.068 0.5 0.6 0.0\n"},
        {false, AmplSorvel, "O1-H2 1 2 3 4 5 6 7 8 9\n",
         " Invalid format of string 'O1-H2 1 2 3 4 5 6 7 8 9\n'\n  Format error.\n"
         "  Last string: O1-H2 1 2 3 4 5 6 7 8 9\n"},
        {false, AmplSorvel, "O1-Hx2 ) 1 2 3 4 5 6 7 8 9\n",
         " Invalid Sorvel format. Unknown atom 'Hx2'\n  Format error.\n"
         "  Last string: O1-Hx2 ) 1 2 3 4 5 6 7 8 9\n"},
        {false, 7, ok3,
         " Invalid input format=7\n  Format error.\n  Last string: O1 H2 0.96 0.068 0.0\n"},
        {false, 0, ok3,
         " Invalid input format=0\n  Format error.\n  Last string: O1 H2 0.96 0.068 0.0\n"},
        // The count of AMPLITUDES is the merge's to check.
        {false, AmplFreeU, "# none\n",
         "   Incorrect number of terms. Expected 3, but found 0. \n"
         "  Updating ED terms has failed!\n"},
        {false, AmplFreeU, "O1 H2 0.96 0.068 0.0\nO1 H3 0.96 0.068 0.0\nH2 C3 1.51 0.11 0.0\n",
         "   Atom 3 type (C ) incorrect.\n  Updating ED terms has failed!\n"},
    };
    for (const Case& c : cases) {
        Molecule& m = TermreadWater();
        const int rc = c.gtrm ? Gtrm(m, c.field) : Ampl(m, c.format, c.field);
        EXPECT_EQ(rc, 1) << c.field;
        std::string log = TakeLog();
        const std::string head =
            c.gtrm ? " Reading GED terms of m.\n" : " Reading GED ampl/corr/a data for m.\n";
        ASSERT_EQ(log.substr(0, head.size()), head);
        EXPECT_EQ(log.substr(head.size()), c.log) << c.field;
        EXPECT_FALSE(m.terms.termFlags & TermsMade) << c.field;
    }
    // A field that is not there.
    Molecule& m = TermreadWater();
    UseInput("nothing\n");
    EXPECT_EQ(ReadGedTerms(&m, "<g>", "</g>"), 1);
    EXPECT_EQ(ReadGedAmpl(&m, "/nonexistent/terms.dat", nullptr, AmplFreeU), 1);
}

TEST_F(TermRead, LongLinesEndTheRun)
{
    Molecule& m = TermreadWater();
    const std::string line500 = "O1 H2 0.96 0.068 0.0" + std::string(480, ' ');
    ASSERT_EQ(line500.size(), 500u);
    // 500 characters and the line end fit; one more does not.
    EXPECT_EQ(Gtrm(m, line500 + "\nO1 H3 0.96 0.068 0.0\nH2 H3 1.51 0.11 0.0\n"), 0);
    EXPECT_EXIT(Gtrm(m, line500 + " \n"), testing::ExitedWithCode(1),
                "is too long! Max allowed length is 500.");
}

namespace {
struct TermreadRunOut {
    int status;
    int signal;
    std::string log;
    std::string out;
};

// A run with water (from its z-matrix) and dry (formula only), the lines to test,
// and the fields after STOP.
TermreadRunOut TermreadRunWith(const std::string& lines, const std::string& fields)
{
    TempDir dir;
    WriteFile(dir.file("run.inp"),
              "BASE READ <base> </base>\n"
              "ZMATRIX water FREEZM <zw> </zw>\n" +
                  lines +
                  "STOP\n"
                  "<base>\nmolecules water dry\n</base>\n"
                  "<water>\nformula H2O\n</water>\n<dry>\nformula H2O\n</dry>\n"
                  "<zw>\n" +
                  TermreadWaterZm + "</zw>\n" + fields);
    ProcResult p = RunVorn({"-t", "1", "run.inp"}, dir.path());
    return {p.status, p.signal, ReadFile(dir.file("run_1.log")), p.out};
}
} // namespace

TEST(TermCommands, ChecksAndMessages)
{
    struct Case {
        const char* lines;
        std::string field;  // <f> ... </f>
        int status;
        const char* message;  // must stand in the log
    };
    const std::string ok3 = "O1 H2 0.96 0.068 0.0\nO1 H3 0.96 0.068 0.0\nH2 H3 1.51 0.11 0.0\n";
    const Case cases[] = {
        {"GEDTERMS water GTRM\n", "", 1, "GEDTERMS: invalid syntax.\n"},
        {"AMPLITUDES water\n", "", 1, "AMPLITUDES: invalid syntax.\n"},
        {"GEDTERMS nosuch XTRM <f> </f>\n", "", 0,
         " GEDTERMS: Warning, molecule 'nosuch' has not been defined!\n"},
        {"GEDTERMS water XTRM <f> </f>\n", "", 1,
         "GEDTERMS: invalid mode, job or format type 'XTRM'"},
        {"AMPLITUDES water FREE <f> </f>\n", "", 1,
         "AMPLITUDES: invalid mode, job or format type 'FREE'"},
        {"GEDTERMS water GTRM <f> </f>\n", "O1 H2 0.96 0.068 0.0\n", 1,
         " Invalid number of terms. Expected 3, but found 1.\n"},
        {"GEDTERMS water GTRM <f> </f>\n", "O1 H2 0.96 0.068 0.0\n", 1,
         "GEDTERMS: failed (ret=1)\n"},
        {"AMPLITUDES water FREEU <f> </f>\n",
         "O1 H2 0.96 0.068 0.0\nO1 H3 0.96 0.068 0.0\nH2 C3 1.51 0.11 0.0\n", 1,
         "AMPLITUDES: failed (ret=1)\n"},
        {"AMPLITUDES water SORVEL <f>\n", "", 1, "Cannot open file <f>\n"},
        // Kappa in A^3 needs no amplitude under the default model Asym.
        {"AMPLITUDES water FREEU <f> </f>\n",
         "a-Units kA3\nO1 H2 0.96 0.0 0.0 1.0e-6\nO1 H3 0.96 0.068 0.0\nH2 H3 1.51 0.11 0.0\n", 0,
         "  Warning, strange value 0.000000 for the amplitude in term 1!\n"},
        // The field's atoms for a molecule without geometry; its terms then print.
        {"GEDTERMS dry GTRM <f> </f>\nPRINT TERMS dry\n",
         "O1 H2 0.96 0.068 0.0\nO1 H3 0.96 0.068 0.0\n"
         "H2 H3 1.51 0.11 0.0\n",
         0,
         " H2  H3          1.510000   0.110000  0.0e+00  0.0e+00   0.000000   0.0000e+00      0      0\n"},
    };
    for (const Case& c : cases) {
        const TermreadRunOut r = TermreadRunWith(c.lines, "<f>\n" + c.field + "</f>\n");
        EXPECT_EQ(r.signal, 0) << c.lines;
        EXPECT_EQ(r.status, c.status) << c.lines << r.log;
        EXPECT_NE(r.log.find(c.message), std::string::npos) << c.lines << r.log;
    }

    // With ImolAnhTermModel Morse, kappa in A^3 becomes a = 6 kappa / l^4: a zero
    // amplitude ends the run.
    TempDir dir;
    WriteFile(dir.file("run.inp"), "BASE READ <base> </base>\nGEDTERMS dry GTRM <f> </f>\nSTOP\n"
                                   "<base>\nmolecules dry\nImolAnhTermModel Morse\n</base>\n"
                                   "<dry>\nformula H2O\n</dry>\n"
                                   "<f>\na-Units kA3\nO1 H2 0.96 0.0 0.0 1.0e-6\n"
                                   "O1 H3 0.96 0.068 0.0 1.0e-6\nH2 H3 1.51 0.11 0.0\n</f>\n");
    const ProcResult p = RunVorn({"-t", "1", "run.inp"}, dir.path());
    EXPECT_EQ(p.signal, 0);
    EXPECT_EQ(p.status, 1);
    EXPECT_NE(ReadFile(dir.file("run_1.log")).find("   Zero amplitude in term 1!\n"),
              std::string::npos);
}

TEST_F(TermRead, DynamicParentNeedsGeometry)
{
    // A dynamic molecule with two basic pseudoconformers: the terms of the first
    // are read; those of the second complete the parent by the dynamic model, which
    // needs the pseudoconformers' z-matrices first.
    MolAllocAll(1);
    Molecule& dyn = MolList[0];
    dyn.name = "rot";
    dyn.kind = MolKindDynamic;
    dyn.basicPsconfCount = 2;
    dyn.children.resize(2);
    for (int k = 0; k < 2; k++) {
        Molecule& c = dyn.children[static_cast<std::size_t>(k)];
        c.name = k ? "b" : "a";
        c.role = MolRoleBasicPsc;
        c.parent = &dyn;
        c.atoms.realAtomCount = 2;
    }
    EXPECT_EQ(Gtrm(dyn.children[0], "C1 O2 1.1 0.04 0.0\n"), 0);
    EXPECT_EXIT(
        Gtrm(dyn.children[1], "C1 O2 1.2 0.04 0.0\n"), testing::ExitedWithCode(1),
        Literal("GedDynVibr> The geomery for all pseudoconformes of (rot) is not initialized."));
}
