// INPVORN lines and fields: the parse results with their messages, the reader's
// refusals, and the four list commands through whole runs.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "molecule/geomprm.h"
#include "tests/unit/support/process.h"
#include "zmtest.h"

namespace {
// Degrees to radians, pi/180. Angle values and their sigmas are stored in radians after parsing.
constexpr double GeomprmDeg = 0.017453292519943295;

class GeomLists : public testing::Test {
protected:
    void SetUp() override { FreshRun(); }
    void TearDown() override { MolFreeAll(); }
};
} // namespace

TEST_F(GeomLists, ParseLines)
{
    GeomPrm g;
    // Atom numbers are 1-based in the text and stored 0-based. The value 90 and sigma 0.5 are
    // converted to radians because the type is an angle.
    ASSERT_EQ(GeomPrmParse("angle 1 2 3 90.0 0.5 2\n", &g), 0);
    EXPECT_EQ(g.type, GeomPrmAngle);
    EXPECT_EQ(g.atoms[0], 0);
    EXPECT_EQ(g.atoms[2], 2);
    EXPECT_NEAR(g.inValue, 90.0 * GeomprmDeg, 1e-15);
    EXPECT_NEAR(g.inSigma, 0.5 * GeomprmDeg, 1e-17);
    EXPECT_EQ(g.group, 2);
    // The tab is accepted as a separator; "1," fails as an atom number, giving result 4.
    ASSERT_EQ(GeomPrmParse("bond\t1, 2 1.5 3", &g), 4);  // ',' is no separator here
    ASSERT_EQ(GeomPrmParse("bond 1 2 1.5 3", &g), 0);
    // A bond value is stored unconverted. A single integer after the value is taken as the group,
    // and the sigma stays 0.
    EXPECT_EQ(g.inValue, 1.5);
    EXPECT_EQ(g.group, 3);
    EXPECT_EQ(g.inSigma, 0.0);
    // Fewer atoms than the type uses: the rest are the first atom.
    ASSERT_EQ(GeomPrmParse("angle 1 2", &g), 0);
    EXPECT_EQ(g.atoms[2], 0);
    // Atom numbers accept hexadecimal and octal: 0x10 is 16 and 010 is 8, stored as 15 and 7. Text
    // after the group is ignored.
    ASSERT_EQ(GeomPrmParse("o-o-p 0x10 010 1 2 -5.0 0.1 7 junk", &g), 0);
    EXPECT_EQ(g.type, GeomPrmOop);
    EXPECT_EQ(g.atoms[0], 15);
    EXPECT_EQ(g.atoms[1], 7);
    EXPECT_EQ(g.group, 7);
    ASSERT_EQ(GeomPrmParse("dist 1 0", &g), 0);
    // Atom number 0 parses and is stored as -1. Its range is checked by GeomPrmRead, which refuses
    // it in ReadFields.
    EXPECT_EQ(g.atoms[1], -1);

    struct Case {
        const char* line;
        int result;
        const char* log;
    } cases[] = {
        {"", 1, ""},
        {" \t\r\n", 2, ""},
        {"Torsion 1 2 3 4", 3, "  Unknown type of internal geometrical parameter 'Torsion'\n"},
        {"bond 1 b", 4, "  Invalid atom number 'b'\n"},
        {"bond 1 2147483648", 4, "  Invalid atom number '2147483648'\n"},
        {"bond 1 2 2", 5, "  Invalid value '2' for parameter\n"},
        {"bond 1 2 1.0e999", 5, "  Invalid value '1.0e999' for parameter\n"},
        {"bond 1 2 2.0e10", 5, "  Invalid value '2.0e10' for parameter\n"},
        {"bond 1 2 1.5 x", 6, "  Invalid stdev or group number 'x' for parameter\n"},
        {"bond 1 2 1.5 1.0e-200", 6, "  Invalid stdev or group number '1.0e-200' for parameter\n"},
        {"bond 1 2 1.5 0.1 2.0", 7, "  Invalid group number '2.0' for parameter\n"},
        {"bond 1 2 1.5 0.1 4294967296", 7, "  Invalid group number '4294967296' for parameter\n"},
    };
    // The log is emptied first so each case sees only its own lines.
    TakeLog();
    for (const Case& c : cases) {
        g.group = 99;
        EXPECT_EQ(GeomPrmParse(c.line, &g), c.result) << c.line;
        EXPECT_EQ(TakeLog(), c.log) << c.line;
    }
    // A null output record ends the run with exit code 1.
    EXPECT_EXIT(GeomPrmParse("bond 1 2", nullptr), testing::ExitedWithCode(1), "Internal error\\.");
}

TEST_F(GeomLists, ReadFields)
{
    Molecule& m = ZmMolecule("H2O");
    ASSERT_EQ(ZmFromText(m, "O\nH 1 0.96\nH 1 0.96 2 104.5\n"), 0);
    std::vector<GeomPrm>& list = m.lists.restrGeom;
    const auto read = [&](const std::string& field) {
        // The field follows STOP in the written input file, between its opening and closing tags.
        const std::string path = UseInput("STOP\n<g>\n" + field + "</g>\n");
        TakeLog();
        return GeomPrmRead(&m, path.c_str(), "<g>", "</g>", list);
    };
    // The comment line is skipped, leaving two parameters in the list.
    ASSERT_EQ(read("# restraints\nbond 1 2 0.95 0.01\nangle 2 1 3 105.0\n"), 0);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(TakeLog(), " Reading geometrical parameters for m\n ...Ok\n");

    struct Case {
        std::string field;
        std::string log;
    } cases[] = {
        {"", "  No internal coordinates have been found.\n"},
        {"# only a comment\n", "  No internal coordinates have been found.\n"},
        {"bond 1 2\n\nangle 1 2 3\n", "  Invalid definition for parameter #2\n"},
        {"bond 1 2\n# c\nbond 1 x\n", "  Invalid atom number 'x'\n  Invalid definition for parameter #2\n"},
        {"bond 1 2\nangle 1 0 3\n", "   Atom number 0 invalid in parameter 2.\n"},
        {"torsion 1 2 3 4\n", "   Atom number 4 invalid in parameter 1.\n"},
    };
    // Every refused field returns 1 and leaves the list empty, even where earlier lines had been
    // read. A blank line counts as a parameter and is refused as #2.
    for (const Case& c : cases) {
        EXPECT_EQ(read(c.field), 1) << c.field;
        EXPECT_TRUE(list.empty()) << c.field;
        EXPECT_EQ(TakeLog(), " Reading geometrical parameters for m\n" + c.log) << c.field;
    }
    // A line of 501 characters is refused, one of 500 read.
    const std::string fits = "bond 1 2" + std::string(491, ' ') + "\n";
    ASSERT_EQ(fits.size(), 500u);
    EXPECT_EQ(read(fits), 0);
    const std::string cut = "bond 1 2" + std::string(492, ' ') + "\n";
    EXPECT_EXIT(read(cut), testing::ExitedWithCode(1),
                Literal("String '" + cut + "'\n is too long! Max allowed length is 500."));

    // Molecules without atoms, whole files, missing fields.
    Molecule bare;
    bare.name = "bare";
    TakeLog();
    // A molecule without atoms is refused before any file is opened.
    EXPECT_EQ(GeomPrmRead(&bare, "x", nullptr, nullptr, list), 1);
    EXPECT_EQ(TakeLog(), " Reading geometrical parameters for bare\n   Atoms for bare are not initialized.\n");
    const std::string whole = UseInput("dist 1 3\n");
    // Without tags the whole file is read as the field.
    EXPECT_EQ(GeomPrmRead(&m, whole.c_str(), nullptr, nullptr, list), 0);
    EXPECT_EQ(list.size(), 1u);
    // Tags not present in the file give 1 and empty the list.
    EXPECT_EQ(GeomPrmRead(&m, whole.c_str(), "<none>", "</none>", list), 1);
    EXPECT_TRUE(list.empty());
}

// The commands through whole runs: their checks, the list each fills and the
// result policy (VIBINTC's result is not looked at).
TEST(GeomListCommands, Runs)
{
    struct Case {
        std::string lines;
        int status;
        std::string text;  // a line the log must hold
    } cases[] = {
        {"RESTRGEOM water INPVORN <g> </g>\nPRINT RESTRGEOM water\n", 0, "Restraining geometrical"},
        {"PRTGEOM water INPVORN <g> </g>\nPRINT ALLGEOM water\n", 0, "   1 dist       1    2"},
        {"CONFGEOM water INPVORN <g> </g>\n", 0, "...Ok"},
        {"VIBINTC water INPVORN <bad> </bad>\n", 0, "Normal VORN termination."},
        {"RESTRGEOM water INPVORN <bad> </bad>\n", 1, "RESTRGEOM: failed (ret=1)"},
        {"CONFGEOM water INPVORN g.txt\n", 1, "Cannot open file 'g.txt'"},
        {"PRTGEOM water INPVORN\n", 1, "PRTGEOM: incorrect syntax"},
        {"PRTGEOM water INPVORN a b c\n", 1, "PRTGEOM: incorrect syntax"},
        {"PRTGEOM nosuch INPVORN a b\n", 0, "PRTGEOM: Warning, molecule 'nosuch' has not been defined!"},
        {"VIBINTC water XYZ a b\n", 1, "VIBINTC: invalid field type 'XYZ'"},
        {"CONFGEOM water XYZ a b\n", 1, "CONFGEOM: invalid field/job type 'XYZ'"},
    };
    // Each case runs in its own temporary directory.
    for (const Case& c : cases) {
        TempDir dir;
        // The input defines water with a three-atom z-matrix. Field <g> holds a valid bond; <bad>
        // names atom 9, which water lacks.
        WriteFile(dir.file("run.inp"),
                  "BASE READ <base> </base>\nZMATRIX water FREEZM <zw> </zw>\n" + c.lines +
                      "STOP\n<base>\nmolecules water\n</base>\n<water>\nformula H2O\n</water>\n"
                      "<zw>\nO\nH 1 0.96\nH 1 0.96 2 104.5\n</zw>\n"
                      "<g>\nbond 1 2 0.95 0.01\n</g>\n<bad>\nbond 1 9\n</bad>\n");
        const ProcResult p = RunVorn({"-t", "1", "run.inp", "run.log"}, dir.path());
        // Signal 0 means the program ended by itself rather than being killed, whatever its
        // status.
        EXPECT_EQ(p.signal, 0) << c.lines;
        EXPECT_EQ(p.status, c.status) << c.lines;
        EXPECT_NE(ReadFile(dir.file("run.log")).find(c.text), std::string::npos)
            << c.lines << ReadFile(dir.file("run.log"));
    }
}
