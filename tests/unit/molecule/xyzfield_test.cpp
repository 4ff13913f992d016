// Cartesian coordinate fields: the atom line of the own layout, RENUM lines, the
// three readers (on Gaussian logs nobody here wrote and on an ORCA VPT2 block written
// from its documented layout), what MOLXYZ does to a molecule with atoms and with a
// z-matrix, and every refusal as a message of a whole run.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "molecule/atoms.h"
#include "molecule/geometry.h"
#include "molecule/renum.h"
#include "molecule/xyzfield.h"
#include "molecule/zmatrix.h"
#include "tests/unit/support/process.h"
#include "zmtest.h"

namespace {
// Tests of this fixture read and write the global molecule list and log, so SetUp starts each test
// from FreshRun and TearDown frees every molecule the test made; tests that only parse strings use
// plain TEST instead.
class XyzField : public testing::Test {
protected:
    void SetUp() override { FreshRun(); }
    void TearDown() override { MolFreeAll(); }
};

// Reads text as the field <x> of the input file.
int Native(Molecule& m, const std::string& text, int checkOnly = 0)
{
    // The text is wrapped in the tags <x> and </x>, so the reader is given exactly those tags; a
    // nonzero checkOnly is the FCXYZ mode, which compares the field with the formula and stores
    // nothing.
    UseInput("<x>\n" + text + "</x>\n");
    return XyzReadNative(m, InpPath, "<x>", "</x>", checkOnly);
}
int Gaussian(Molecule& m, const std::string& text)
{
    // Same wrapping as Native, for the Gaussian table reader.
    UseInput("<x>\n" + text + "</x>\n");
    return XyzReadGaussian(m, InpPath, "<x>", "</x>", 0);
}
int Orca(Molecule& m, const std::string& text)
{
    // Same wrapping for the ORCA VPT2 block; this reader takes no mode argument.
    UseInput("<x>\n" + text + "</x>\n");
    return XyzReadOrcaVpt2(m, InpPath, "<x>", "</x>");
}

// The rows of the last "Input orientation:" table of a Gaussian log, with the rule
// of dashes that closes it.
std::string InputOrientation(const char* log)
{
    // A log that cannot be opened yields no lines, so title stays at lines.size() and the
    // EXPECT_LT below reports the file by name.
    std::ifstream in(std::string(VORN_TEST_DATA) + "/data/gaussian/" + log);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    std::size_t title = lines.size();
    // The loop does not break on a match, so title ends at the last "Input orientation:" in the
    // log and the final geometry's table is used.
    for (std::size_t k = 0; k < lines.size(); k++)
        if (lines[k].find("Input orientation:") != std::string::npos) title = k;
    EXPECT_LT(title, lines.size()) << log;
    std::string rows;
    // Starting five lines after the title skips the table's header and rules, so the first kept
    // line is the row of centre 1, as the water test asserts; the closing rule is appended before
    // the break so the reader has to stop on it.
    for (std::size_t k = title + 5; k < lines.size(); k++) {
        rows += lines[k] + "\n";
        if (lines[k].find("-----") != std::string::npos) break;
    }
    return rows;
}

// Forwards to MolDist, which takes the molecule last.
double Dist(const Molecule& m, int i, int j)
{
    return MolDist(i, j, m);
}
} // namespace

// Each case gives a card, the expected return code and, for code 0, the expected outputs; a mass
// of -1.0 marks a card without mass. Four numbers make the first one the mass, a leading integer
// is the atom number read in base 0 (0x10 is 16), and digits glued to a symbol are dropped (Cl35
// is Cl).
TEST(XyzCard, AtomLinesOfTheOwnLayout)
{
    // The defaults fill the cases that expect a refusal, whose outputs are never compared.
    struct Case {
        const char* line;
        int rc;
        long number = 0;
        const char* symbol = "";
        double mass = 0.0, x = 0.0, y = 0.0, z = 0.0;
    };
    // Codes seen here: 1 empty line, 3 comment, 4 unknown symbol, 5 unknown symbol after a number,
    // 6 more than four numbers, 7 a coordinate that is not a finite real with a decimal point or
    // exponent, or above 1e10 in size, and 101 a blank line or a number alone.
    const Case cases[] = {
        {"C 1.0 2.0 3.0\n", 0, 0, "C ", -1.0, 1.0, 2.0, 3.0},
        {"C 12.0 1.0 2.0 3.0\n", 0, 0, "C ", 12.0, 1.0, 2.0, 3.0},
        {"2 C 1.0 2.0 3.0\n", 0, 2, "C ", -1.0, 1.0, 2.0, 3.0},
        {"0x10\tCl35 -1.5\r\n", 0, 16, "Cl", -1.0, -1.5, 0.0, 0.0},
        {"c12 1.0 2.0\n", 0, 0, "c ", -1.0, 1.0, 2.0, 0.0},  // kept as written
        {"X\n", 0, 0, "X ", -1.0, 0.0, 0.0, 0.0},
        {"", 1},
        {"# C 1.0 2.0 3.0\n", 3},
        {"Q 1.0\n", 4},
        {"12C 1.0\n", 4},
        {"2 Q 1.0\n", 5},
        {"C 1.0 2.0 3.0 4.0 5.0\n", 6},
        {"C 1 2.0 3.0\n", 7},       // an integer is no coordinate
        {"C 1.0 2.0 three\n", 7},
        {"C 1.0e999 2.0 3.0\n", 7},  // out of range is invalid
        {"C 2.0e10 0.0 0.0\n", 7},
        {" \t\n", 101},
        {"7\n", 101},
    };
    for (const Case& c : cases) {
        // Sentinel starting values show that the parser writes every output even when the card
        // leaves it out: number 0 and missing coordinates 0.0, as in "C 1.0 2.0" giving z = 0.0.
        long number = -5;
        char s1 = 0, s2 = 0;
        double mass = 0.0, x = 9.0, y = 9.0, z = 9.0;
        const int rc = XyzParseCard(c.line, number, s1, s2, mass, x, y, z);
        EXPECT_EQ(rc, c.rc) << c.line;
        // Outputs are compared only when both codes are 0; a wrong code has already failed above.
        if (rc != 0 || c.rc != 0) continue;
        EXPECT_EQ(number, c.number) << c.line;
        // The symbol comes back as two characters, the second a space for one-letter elements ("C
        // ").
        EXPECT_EQ(s1, c.symbol[0]) << c.line;
        EXPECT_EQ(s2, c.symbol[1]) << c.line;
        // Exact equality is intended: each expected value is the same decimal literal the parser
        // reads from the card.
        EXPECT_EQ(mass, c.mass) << c.line;
        EXPECT_EQ(x, c.x) << c.line;
        EXPECT_EQ(y, c.y) << c.line;
        EXPECT_EQ(z, c.z) << c.line;
    }
}

TEST_F(XyzField, RenumLines)
{
    std::vector<RenumPair> pairs;
    // ParseRenum appends to pairs without clearing, and converts the 1-based numbers of the line
    // to 0-based indices (1-2 becomes 0 -> 1).
    ASSERT_EQ(ParseRenum("RENUM=1-2,2-1\n", pairs), 0);
    // Numbers are read in base 0, so 0x3 is 3 and 010 is octal 8, stored as 2 and 7.
    ASSERT_EQ(ParseRenum("RENUM 0x3-010\n", pairs), 0);  // base 0: 3 and 8
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(pairs[0].first, 0);
    EXPECT_EQ(pairs[0].second, 1);
    EXPECT_EQ(pairs[1].first, 1);
    EXPECT_EQ(pairs[1].second, 0);
    EXPECT_EQ(pairs[2].first, 2);
    EXPECT_EQ(pairs[2].second, 7);
    // Codes: 1 blank, 3 comment, 4 keyword without pairs, 8 a bad first number, 9 a bad or missing
    // second, 10 a pair that is refused as a whole, such as one with atom 0 or a doubled dash.
    const std::pair<const char*, int> bad[] = {
        {"", 1},         {" ,\n", 1},       {"#RENUM 1-2", 3},  {"RENUM\n", 4},
        {"RENUM x-1", 8}, {"RENUM -1-2", 8}, {"RENUM 1-y", 9},   {"RENUM 3", 9},
        {"RENUM 1-2 0-1", 10}, {"RENUM 1--2", 10},
    };
    for (const auto& [line, rc] : bad) EXPECT_EQ(ParseRenum(line, pairs), rc) << line;
    // "RENUM 1-2 0-1" starts with a valid pair, so the unchanged size shows a line is taken whole
    // or not at all.
    EXPECT_EQ(pairs.size(), 3u) << "a refused line appends nothing";
    EXPECT_NE(TakeLog().find("RENUM> Invalid pair: 0 -> 1 \n"), std::string::npos);
}

TEST_F(XyzField, OwnLayoutPlacesNumberedCardsAndConvertsBohr)
{
    // Numbered cards go to their atoms; Bohr applies to the lines after it only.
    Molecule& m = ZmMolecule("CO");
    // Card 2 is C and card 1 is O, so O lands at index 0; O's card gives mass 12.5 and x = 1.0
    // Bohr, which is read after "Units Bohr".
    ASSERT_EQ(Native(m, "2 C 1.0 2.0 3.0\nUnits Bohr\n1 O 12.5 1.0 0.0 0.0\n"), 0);
    ASSERT_EQ(m.atoms.atomCount, 2);
    EXPECT_EQ(m.atoms.atomSymbols[0][0], 'O');
    EXPECT_EQ(m.atoms.atomicNumbers[0], 8);
    EXPECT_EQ(m.atoms.masses[0], 12.5);
    // One Bohr read exactly equals AngPerBohr, so the conversion multiplies by that constant.
    EXPECT_EQ(m.atoms.x[0], AngPerBohr);
    EXPECT_EQ(m.atoms.atomSymbols[1][0], 'C');
    EXPECT_EQ(m.atoms.masses[1], 12.0);  // the isotope mass when none is given
    EXPECT_EQ(m.atoms.x[1], 1.0);
    EXPECT_EQ(m.atoms.z[1], 3.0);
    EXPECT_TRUE(m.atoms.geomFlags & GeomXyzValid);

    // RENUM swaps atoms 1 and 2 with or without card numbers; Units after the atom
    // lines changes nothing.
    for (const char* field : {"RENUM=1-2,2-1\nC 1.0 0.0 0.0\nO 2.0 0.0 0.0\nUnits Bohr\n",
                              "1 C 1.0 0.0 0.0\n2 O 2.0 0.0 0.0\nRENUM 1-2 2-1\n"}) {
        // Each field gets a fresh CO molecule. In the first, RENUM comes before unnumbered cards;
        // in the second, after numbered ones. Either way C (x 1.0) and O (x 2.0) swap, so index 0
        // is O with x 2.0.
        Molecule& w = ZmMolecule("CO");
        ASSERT_EQ(Native(w, field), 0) << field;
        EXPECT_EQ(w.atoms.atomSymbols[0][0], 'O') << field;
        EXPECT_EQ(w.atoms.x[0], 2.0) << field;
        EXPECT_EQ(w.atoms.x[1], 1.0) << field;
    }
    EXPECT_NE(TakeLog().find("XYZ> Perfomimg atom renumeration (2 times) ...  Ok \n"),
              std::string::npos);
}

TEST_F(XyzField, SameWaterInEveryLayout)
{
    // The water of the Gaussian log, its rows also written in the own layout in
    // Angstrom and in Bohr (values / 0.5291772109044924, 17 digits) and as an ORCA
    // VPT2 coordinate block.
    const std::string gauss = InputOrientation("HOH_freq2.log");
    // The first row must be centre 1 (oxygen, atomic number 8), which checks the five-line offset
    // of InputOrientation.
    ASSERT_EQ(gauss.substr(0, gauss.find('\n')),
              "      1          8           0       -0.000000    0.000000   -0.000000");
    const std::string fields[4] = {
        "O -0.000000 0.000000 -0.000000\nH -0.000000 -0.000000 0.965929\n"
        "H 0.937752 0.000000 -0.231605\n",
        "# Bohr\nUnits=Bohr\nO 0.0 0.0 0.0\nH 0.0 0.0 1.8253412658284975\n"
        "H 1.7720944528150673 0.0 -0.43767001909271713\n",
        gauss,
        "# ORCA VPT2\n#\n# Atomic coordinates in Angstroem\n3\n"
        "O   8   15.99491462   -0.000000    0.000000   -0.000000\n"
        "H   1    1.00782503   -0.000000   -0.000000    0.965929\n"
        "H   1    1.00782503    0.937752    0.000000   -0.231605\n"
        "#\n# Cubic[i][j][k] force field in 1/cm\nnot read\n",
    };
    for (int k = 0; k < 4; k++) {
        Molecule& m = ZmMolecule("H2O");
        // Fields 0 and 1 go to the own-layout reader, field 2 to the Gaussian reader, field 3 to
        // the ORCA reader.
        const int rc = k < 2 ? Native(m, fields[k]) : k == 2 ? Gaussian(m, fields[k])
                                                               : Orca(m, fields[k]);
        // The log is streamed on failure so the reader's messages appear in the test output.
        ASSERT_EQ(rc, 0) << k << TakeLog();
        // The distances printed in the log's distance matrix.
        EXPECT_NEAR(Dist(m, 0, 1), 0.965929, 1e-9) << k;
        // Worked distances: O-H2 = hypot(0.937752, 0.231605); H1 at z 0.965929 and H2 at z
        // -0.231605 differ by 1.197534 in z and 0.937752 in x.
        EXPECT_NEAR(Dist(m, 0, 2), std::hypot(0.937752, 0.231605), 1e-9) << k;
        EXPECT_NEAR(Dist(m, 1, 2), std::hypot(0.937752, 0.965929 + 0.231605), 1e-9) << k;
        EXPECT_EQ(m.atoms.atomSymbols[2][0], 'H') << k;
        EXPECT_EQ(m.atoms.atomicNumbers[0], 8) << k;
    }
    // Compared exactly with the mass column 1.00782503 of the ORCA block.
    EXPECT_EQ(MolList[0].atoms.masses[1], 1.00782503) << "ORCA masses are kept";
}

TEST_F(XyzField, GaussianTablesOfOtherMolecules)
{
    // Ethane: the rows above the closing rule, atoms in centre order; a line that
    // ends the table is logged (and again on the second pass).
    Molecule& e = ZmMolecule("C2H6");
    // RENUM comes after the table's closing rule, so it must never be reached.
    ASSERT_EQ(Gaussian(e, InputOrientation("C2H6_hess_g09.log") + "RENUM 1-2 2-1\n"), 0);
    ASSERT_EQ(e.atoms.atomCount, 8);
    EXPECT_EQ(e.atoms.x[0], 0.752492);
    EXPECT_EQ(e.atoms.z[7], -0.503036);
    const std::string log = TakeLog();
    // The closing rule is logged as an invalid card, followed by a blank line; the rule is 69
    // dashes long.
    const std::string rule = "  Invalid card>  " + std::string(69, '-') + "\n\n";
    const std::size_t first = log.find(rule);
    ASSERT_NE(first, std::string::npos) << log;
    // Searching again past the first hit finds the second pass's copy of the same message.
    EXPECT_NE(log.find(rule, first + 1), std::string::npos);
    EXPECT_EQ(log.find("renumeration"), std::string::npos) << "nothing after the table is read";

    // Carbon dioxide in the five-number layout, renumbered by its centre numbers.
    Molecule& c = ZmMolecule("CO2");
    // Rows with five numbers (centre, atomic number, x, y, z) are placed by centre number: centre
    // 1 with z 1.159304 goes to index 0, and centre 2 (carbon) to index 1.
    ASSERT_EQ(Gaussian(c, "3 8 0.0 0.0 -1.159301\n2 6 0.0 0.0 -0.000003\n1 8 0.0 0.0 1.159304\n"),
              0);
    EXPECT_EQ(c.atoms.z[0], 1.159304);
    EXPECT_EQ(c.atoms.atomSymbols[1][0], 'C');
    // 1.159304 - (-1.159301) = 2.318605, the distance between the two oxygens.
    EXPECT_NEAR(Dist(c, 0, 2), 2.318605, 1e-12);

    // The layout's integers are decimal ("%d"): 08 is oxygen and 010 is atom 10, not
    // an octal number; 0x8 is no integer at all.
    Molecule& d = ZmMolecule("CO2");
    ASSERT_EQ(Gaussian(d, "03 08 0.0 0.0 -1.159301\n02 06 0.0 0.0 -0.000003\n"
                          "01 08 0.0 0.0 1.159304\n"),
              0);
    EXPECT_EQ(d.atoms.atomicNumbers[0], 8);
    EXPECT_EQ(d.atoms.z[0], 1.159304);
    Molecule& x = ZmMolecule("CO2");
    // A hexadecimal token is refused as a whole card, and the reader returns 1.
    EXPECT_EQ(Gaussian(x, "1 0x8 0.0 0.0 -1.159301\n2 6 0.0 0.0 0.0\n3 8 0.0 0.0 1.159304\n"), 1);
    EXPECT_NE(TakeLog().find("  Invalid card> 1 0x8 0.0 0.0 -1.159301\n"), std::string::npos);
}

TEST_F(XyzField, ZmatrixFollowsTheCoordinates)
{
    Molecule& m = ZmMolecule("H2O");
    // The z-matrix makes roh and ahoh parameters, so reading coordinates afterwards must write new
    // values back into them.
    ASSERT_EQ(ZmFromText(m, "O\nH 1 roh\nH 1 roh 2 ahoh\nroh 0.9572\nahoh 104.52\n"), 0);
    // A new geometry: r = 1.0, angle 100 degrees, anywhere in space.
    const double a = 100.0 / DegPerRad;
    // Precision 17 writes the cosine and sine so they read back as the same doubles: O at (1,2,3),
    // H at distance 1 along x, and the second H at distance 1 at 100 degrees in the xy plane.
    std::ostringstream f;
    f.precision(17);
    f << "O 1.0 2.0 3.0\nH 2.0 2.0 3.0\nH " << 1.0 + std::cos(a) << " " << 2.0 + std::sin(a)
      << " 3.0\n";
    ASSERT_EQ(Native(m, f.str()), 0);
    EXPECT_NEAR(m.zm.bond.values[0], 1.0, 1e-14);
    // Angle parameters are stored in radians, hence the DegPerRad factor.
    EXPECT_NEAR(m.zm.angle.values[0] * DegPerRad, 100.0, 1e-12);
    EXPECT_NE(TakeLog().find(" Z-matrix parameters have been updated.\n"), std::string::npos);
    EXPECT_TRUE(m.terms.termFlags & TermsGeomChanged);
}

TEST_F(XyzField, MoleculeWithAtomsKeepsThem)
{
    Molecule& m = ZmMolecule("CO");
    // The first read gives the molecule atoms, so MolApplyXyz below works on a molecule that
    // already has them.
    ASSERT_EQ(Native(m, "C 0.0 0.0 0.0\nO 1.128 0.0 0.0\n"), 0);
    TakeLog();
    // Atomic numbers that differ only warn; a given mass replaces the stored one.
    const std::int32_t Z[2] = {6, 9};
    const char s1[2] = {'C', 'O'}, s2[2] = {' ', ' '};
    const double x[2] = {0.0, 1.2}, y[2] = {0.0, 0.0}, z[2] = {0.0, 0.0}, mass[2] = {13.0, -1.0};
    // The third argument is the atom count; Z gives 9 for oxygen, which only warns, and a mass of
    // -1.0 keeps the stored oxygen mass while 13.0 replaces carbon's.
    ASSERT_EQ(MolApplyXyz(&m, 0, 2, nullptr, Z, s1, s2, x, y, z, mass), 0);
    EXPECT_EQ(m.atoms.x[1], 1.2);
    EXPECT_EQ(m.atoms.masses[0], 13.0);
    EXPECT_EQ(m.atoms.masses[1], 15.9949146221);
    EXPECT_EQ(m.atoms.atomicNumbers[1], 8);
    EXPECT_NE(TakeLog().find(" Atom 2: read atomic number 9 is not equal to original 8\n"),
              std::string::npos);

    // Wrong names, or a wrong count, store nothing.
    const char sw[2] = {'O', 'C'};
    const std::int32_t map[2] = {1, 0};
    EXPECT_EQ(MolApplyXyz(&m, 0, 2, nullptr, nullptr, sw, s2, y, x, z, mass), 1);
    EXPECT_EQ(MolApplyXyz(&m, 1, 2, map, nullptr, s1, s2, y, x, z, mass), 1);
    EXPECT_EQ(MolApplyXyz(&m, 0, 1, nullptr, nullptr, s1, s2, y, x, z, mass), 1);
    // x[1] still 1.2 shows none of the refused calls stored anything.
    EXPECT_EQ(m.atoms.x[1], 1.2);
    const std::string log = TakeLog();
    EXPECT_NE(log.find(" Atom 1 has incorrect name (O ).\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" Atom 2 (card 1) has incorrect name (C ).\n"), std::string::npos);
    EXPECT_NE(log.find("  Incorrect number of atoms (1) in XYZ field (2 expected).\n"),
              std::string::npos);

    // FCXYZ compares with the formula and stores nothing.
    EXPECT_EQ(Native(m, "C 5.0 0.0 0.0\nO 7.0 0.0 0.0\n", 1), 0);
    EXPECT_EQ(m.atoms.x[0], 0.0);
}

namespace {
// The result of one whole run: exit status, terminating signal and the text of its log file.
struct XyzfieldRunOut {
    int status;
    int signal;
    std::string log;
};

// A run with water (from its z-matrix), dry (formula only) and co (formula CO),
// followed by the lines to test; the fields lie after STOP.
XyzfieldRunOut RunWith(const std::string& lines, const std::string& fields)
{
    // The run directory is temporary; geo.xyz holds water with O-H 0.96 Angstrom, read by the
    // whole-file case.
    TempDir dir;
    WriteFile(dir.file("geo.xyz"), "O 0.0 0.0 0.0\nH 0.0 0.0 0.96\nH 0.93 0.0 -0.23\n");
    // water gets its z-matrix from the <zw> field, dry has only the formula H2O, and co the
    // formula CO; the tested commands come before STOP and the fields after it.
    WriteFile(dir.file("run.inp"),
              "BASE READ <base> </base>\n"
              "ZMATRIX water FREEZM <zw> </zw>\n" +
                  lines +
                  "STOP\n"
                  "<base>\nmolecules water dry co\n</base>\n"
                  "<water>\nformula H2O\n</water>\n<dry>\nformula H2O\n</dry>\n"
                  "<co>\nformula CO\n</co>\n"
                  "<zw>\nO\nH 1 roh\nH 1 roh 2 ahoh\nroh 0.9572\nahoh 104.52\n</zw>\n" +
                  fields);
    // The log of the run is read from run_1.log in the same directory.
    ProcResult p = RunVorn({"-t", "1", "run.inp"}, dir.path());
    return {p.status, p.signal, ReadFile(dir.file("run_1.log"))};
}

// lines are the commands, field the text of <f>, status the expected exit status, message a text
// that must occur in the log.
struct Case {
    const char* lines;
    std::string field;  // the field <f> ... </f>
    int status;
    const char* message;  // must stand in the log
};
} // namespace

TEST(XyzCommands, ChecksAndMessages)
{
    // Groups: command syntax and field types, then the own layout, the Gaussian layout, the ORCA
    // layout, cards or RENUM pairs that leave an atom without coordinates, and whole files. An
    // undefined molecule only warns and the run ends with status 0. FCXYZ refuses XYZGAUSSIAN,
    // which MOLXYZ accepts. RENUM 1-2 sends card 1 to atom 2, where card 2 also lands, and "RENUM
    // 1-4" names an atom beyond the field's 3.
    const Case cases[] = {
        {"MOLXYZ water XYZVORN\n", "", 1, "MOLXYZ: incorrect syntax\n"},
        {"MOLXYZ water XYZVORN <f> </f> x\n", "", 1, "MOLXYZ: incorrect syntax\n"},
        {"MOLXYZ nosuch BAD <f> </f>\n", "", 0,
         " MOLXYZ: Warning, molecule 'nosuch' has not been defined!\n"},
        {"MOLXYZ water XYZ <f> </f>\n", "", 1, "MOLXYZ: invalid field type 'XYZ'"},
        {"FCXYZ water XYZGAUSSIAN <f> </f>\n", "", 1, "FCXYZ: invalid field type 'XYZGAUSSIAN'"},
        {"FCXYZ dry\n", "", 1, "FCXYZ: incorrect syntax\n"},
        // The own layout.
        {"MOLXYZ dry XYZVORN <f> </f>\n", "O 0.0 0.0 0.0\nH 1 0.0 0.0\nH 0.0 1.0 0.0\n", 1,
         "Invalid card> H 1 0.0 0.0\n"},
        {"MOLXYZ dry XYZVORN <f> </f>\n", "O 0.0 0.0 0.0\n\nH 1.0 0.0 0.0\nH 0.0 1.0 0.0\n", 1,
         "Invalid card> \n"},
        {"MOLXYZ co XYZVORN <f> </f>\n", "2 C 1.0 2.0 3.0\n", 1,
         "  Invalid atom number 2 in card 1 \n"},
        {"MOLXYZ co XYZVORN <f> </f>\n", "0 C 0.0 0.0 0.0\n1 O 1.1 0.0 0.0\n", 1,
         "  Invalid atom number 0 in card 1 \n"},
        {"MOLXYZ dry XYZVORN <f> </f>\n", "O 0.0 0.0 0.0\nH 1.0 0.0 0.0\n", 1,
         " \n  AtSymb/Expected/Found\n    H       2       1 \n    O       1       1 \n"},
        {"MOLXYZ dry XYZVORN <f> </f>\n", "O 0.0 0.0 0.0\nH 1.0 0.0 0.0\nH 0.0 1.0 0.0\n"
                                          "X 0.0 0.0 1.0\nH 1.0 1.0 0.0\n", 1,
         " Incorrect number of atoms in XYZ field."},
        {"MOLXYZ dry XYZVORN <f> </f>\n", "O 0.0 0.0 0.0\nH 1.0 0.0 0.0\nN 0.0 1.0 0.0\n", 1,
         "Atom 3 is of unexpected type (N ). Check formula.\n"},
        {"MOLXYZ water XYZVORN <f> </f>\n", "H 0.0 0.0 0.0\nO 1.0 0.0 0.0\nH 0.0 1.0 0.0\n", 1,
         " Atom 1 has incorrect name (H ).\n"},
        {"MOLXYZ water XYZVORN <f> </f>\n", "H 0.0 0.0 0.0\nO 1.0 0.0 0.0\nH 0.0 1.0 0.0\n", 1,
         "Cannot apply XYZ data to molecule."},
        {"MOLXYZ dry XYZVORN <f> </f>\n", "RENUM 1-\n", 1, "  Invalid RENUM command (ret=9)"},
        {"MOLXYZ dry XYZVORN <f> </f>\n", "Units=Nm\n", 1, "Invalid units 'Nm'"},
        {"MOLXYZ dry XYZVORN <f> </f>\n", "Units\n", 1,
         "Units command is given but no units defined"},
        {"MOLXYZ dry XYZVORN <f> </f>\n", "UnitsX Ang\n", 1, "Invalid command units 'UnitsX'"},
        {"MOLXYZ dry XYZVORN <f> </f>\n", "# nothing\n", 1, "  No atoms found.\n"},
        {"MOLXYZ dry XYZVORN <none> </none>\n", "", 1,
         "  Opening tag '<none>' has not been found!"},
        {"MOLXYZ dry XYZVORN nofile.xyz\n", "", 1, "Cannot open file 'nofile.xyz'"},
        // The Gaussian layout.
        {"MOLXYZ dry XYZGAUSSIAN <f> </f>\n", "1 8 0 0.0 0.0 0.0\n2 1 0 1.0 0.0 x\n", 1,
         "  Invalid card> 2 1 0 1.0 0.0 x\n\n"},
        {"MOLXYZ dry XYZGAUSSIAN <f> </f>\n", "1 8 0 0.0 0.0 0.0\n5 1 0 1.0 0.0 0.0\n"
                                              "3 1 0 0.0 1.0 0.0\n", 1,
         "   Incorrect atom number 5 in card 2 \n"},
        {"MOLXYZ dry XYZGAUSSIAN <f> </f>\n", "1 8 0.0 0.0 0.0\n2 1 1.0 0.0 0.0\n------\n", 1,
         " \n  Incorrect number of atoms in XYZ field.\n  AtSymb/Expected/Found \n"
         "    H       2       1 \n    O       1       1 \n"},
        {"MOLXYZ dry XYZGAUSSIAN <f> </f>\n", "---\n", 1, "   No atoms were found.\n"},
        {"MOLXYZ dry XYZGAUSSIAN <f> </f>\n", "RENUM 0-1\n", 1, "  Invalid RENUM command (ret=10)"},
        {"MOLXYZ water XYZGAUSSIAN <f> </f>\n", "1 1 0.0 0.0 0.0\n2 8 1.0 0.0 0.0\n"
                                                "3 1 0.0 1.0 0.0\n", 1, "  ReadXYZ> Error!"},
        // The ORCA layout.
        {"MOLXYZ dry ORCAVPT2 <f> </f>\n", "3\nO 8 16.0 0.0 0.0 0.0\n", 1, "  Invalid format.\n"},
        {"MOLXYZ dry ORCAVPT2 <f> </f>\n", "# Atomic coordinates in Angstroem\n0\n", 1,
         "  Invalid format.\n"},
        {"MOLXYZ dry ORCAVPT2 <f> </f>\n",
         "# Atomic coordinates in Angstroem\n3\nO 8 16.0 0.0 0.0\n", 1,
         "  Invalid card> O 8 16.0 0.0 0.0\n\n  Invalid format.\n"},
        {"MOLXYZ dry ORCAVPT2 <f> </f>\n",
         "# Atomic coordinates in Angstroem\n3\nO 8 16.0 0.0 0.0 0.0\n", 1,
         "  Invalid number of atoms have been red.\n"},
        {"MOLXYZ dry ORCAVPT2 <f> </f>\n", "# Atomic coordinates in Angstroem\n2\n#\n", 1,
         "  No atoms were found.\n"},
        {"MOLXYZ dry ORCAVPT2 <f> </f>\n", "# Atomic coordinates in Angstroem\n0x3\n", 1,
         "  Invalid format.\n"},
        // Cards that would leave an atom without coordinates, and pairs outside the
        // field, are refused.
        {"MOLXYZ dry XYZVORN <f> </f>\n", "1 O 0.0 0.0 0.0\n2 H 1.0 0.0 0.0\n2 H 0.0 1.0 0.0\n", 1,
         "XYZ> Atom 2 is given by cards 2 and 3.\n"},
        {"MOLXYZ dry XYZVORN <f> </f>\n", "RENUM 1-2\nO 0.0 0.0 0.0\nH 1.0 0.0 0.0\n"
                                          "H 0.0 1.0 0.0\n", 1,
         "XYZ> Atom 2 is given by cards 1 and 2.\n"},
        {"MOLXYZ dry XYZGAUSSIAN <f> </f>\n", "RENUM 1-4\n1 8 0.0 0.0 0.0\n2 1 1.0 0.0 0.0\n"
                                              "3 1 0.0 1.0 0.0\n", 1,
         "XYZ> Invalid RENUM pair 1-4: the field has 3 atoms.\n"},
        {"FCXYZ dry XYZVORN <f> </f>\n", "O 0.0 0.0 0.0\nH 1.0 0.0 0.0\n", 1,
         " Incorrect number of atoms in XYZ field."},
        // Whole files, and a field line that is too long.
        {"MOLXYZ dry XYZVORN geo.xyz\nPRINT BOND dry 1 2\n", "", 0,
         " dry> Distance(1,2): r_c=0.9600000000"},
        {"MOLXYZ dry XYZVORN <f> </f>\n", "O 0.0 0.0 " + std::string(500, '0') + "\n", 1,
         "is too long! Max allowed length is 500."},
    };
    for (const Case& c : cases) {
        // Every case gets a <f> field, empty when the case needs none, so each run's input has the
        // same shape.
        XyzfieldRunOut r = RunWith(c.lines, std::string("<f>\n") + c.field + "</f>\n");
        // Signal 0 means the process ended by exiting, so a refusal must end the run rather than
        // crash it.
        EXPECT_EQ(r.signal, 0) << c.lines << c.field;
        EXPECT_EQ(r.status, c.status) << c.lines << c.field << r.log;
        EXPECT_NE(r.log.find(c.message), std::string::npos) << c.lines << c.field << r.log;
        // A failing run must also report the input line where the error was found.
        if (c.status == 1) {
            EXPECT_NE(r.log.find(" Error in line "), std::string::npos) << c.lines;
        }
    }
}
