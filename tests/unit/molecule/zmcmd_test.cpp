// The ZMATRIX and SET commands and the inline geometry prints, through whole runs:
// every check with its message, and the ends that must be messages, not signals.
#include <gtest/gtest.h>

#include <string>

#include "tests/unit/support/process.h"

namespace {
// Exit status of a whole run, together with the text of the log it wrote.
struct ZmcmdRunOut {
    int status;
    std::string log;
};

// A run with the molecules water (with a z-matrix), dry (without) and a dynamic
// molecule rot, followed by the lines to test.
ZmcmdRunOut ZmcmdRunWith(const std::string& lines)
{
    // Each run gets its own temporary directory, so the input and log of one case cannot affect
    // another.
    TempDir dir;
    WriteFile(dir.file("run.inp"),
              "BASE READ <base> </base>\n"
              "ZMATRIX water FREEZM <zw> </zw>\n" +
                  lines +
                  "STOP\n"
                  "<base>\nmolecules water dry rot\n</base>\n"
                  "<water>\nformula H2O\n</water>\n<dry>\nformula H2O\n</dry>\n"
                  "<rot>\nformula H2O\ngedmodel dynamic\npsconfs syn\n</rot>\n"
                  "<zw>\nO\nH 1 roh\nH 1 roh 2 ahoh\nroh 0.9572\nahoh 104.52\n</zw>\n"
                  "<bad>\nO\nH 1 0.0\nH 1 1.0 2 100.0\n</bad>\n");
    // The log is read from run_1.log in the run's directory.
    ProcResult p = RunVorn({"-t", "1", "run.inp"}, dir.path());
    return {p.status, ReadFile(dir.file("run_1.log"))};
}

// A command's lines, the exit status expected of the run, and a piece of text the log must
// contain.
struct ZmcmdCase {
    const char* lines;
    int status;
    const char* message;  // must stand in the log
};
} // namespace

TEST(ZmCommands, ChecksAndMessages)
{
    // Warnings about unknown molecules exit with 0, and every other check exits with 1. Water has
    // only three atoms, so atom 4 is invalid and no torsion exists; distance 2-3 is an H-H
    // distance, not a parameter. A last token "1" leaves the value undefined.
    const ZmcmdCase cases[] = {
        {"SET\n", 1, "SET: invalid syntax.\n"},
        {"SET FOO water\n", 1, "SET: invalid mode, job or format type 'FOO'"},
        {"SET BOND\n", 1, "SET=BOND: molecule name not defined."},
        {"SET BOND nosuch 1 2 1.0\n", 0,
         " SET: Warning, molecule 'nosuch' has not been defined!\n"},
        {"SET BOND dry 1 2 1.0\n", 1,
         "SET=BOND,dry: geometry for this molecule has not been initialized."},
        {"SET BOND water 1 2 1\n", 1, "SET=BOND,water: value is not defined."},
        {"SET BOND water 1 2 3 1.0\n", 1, "SET=BOND,water: invalid number of atoms; must be 2."},
        {"SET ANG water 1 2 1.0\n", 1, "SET=ANG,water: invalid number of atoms, must be 3."},
        {"SET TORS water 1 2 3 1.0\n", 1, "SET=TORS,water: invalid number of atoms, must be 4."},
        {"SET DIST water 1 4 1.0\n", 1, "SET=DIST,water: invalid atom number 4"},
        {"SET DISTANCE water 2 3 1.0\n", 1,
         "SET=DISTANCE,water: Distance (2,3) does not correspond to any independent parameter."},
        {"SET ANGLE water 1 2 3 90.0\n", 1,
         "SET=ANGLE,water: angle (1,2,3) does not correspond to any independent parameter."},
        {"SET TORSION water 3 1 2 3 10.0\n", 1,
         "SET=TORSION,water: torsion (3,1,2,3) does not correspond to any independent parameter."},
        {"SET ALLRCORR water 0.0\n", 1,
         "SET=ALLRCORR,water: ED terms for this molecule have not been initialized."},
        {"SET ALLRCORR\n", 1, "SET=ALLRCORR: molecule is not defined."},
        // A dynamic molecule's parameters live in its pseudoconformers.
        {"SET TORS rot 1 2 3 4 10.0\n", 1,
         "SET=TORS,rot: 'rot' is a dynamic molecule: set the parameter in its pseudoconformers."},
        {"SET ALLRCORR rot 0.0\n", 1,
         "SET=ALLRCORR,rot: 'rot' is a dynamic molecule: set the parameter in its pseudoconformers."},
        // A new value passes the check of a z-matrix card's value, with its message.
        {"SET BOND water 2 1 1.0e999\n", 1, "SET=BOND,water: Invalid distance roh=inf"},
        {"SET BOND water 1 2 0.0\n", 1,
         "SET=BOND,water: Invalid distance roh=0.000000000000000e+00"},
        {"SET ANGLE water 2 1 3 -0.5\n", 1,
         "SET=ANGLE,water: Invalid angle ahoh=-5.000000000000000e-01"},
        {"SET ANGLE water 2 1 3 180.5\n", 1,
         "SET=ANGLE,water: Invalid angle ahoh=1.805000000000000e+02"},
        {"PRINT BOND water 1 1\n", 1,
         "PRINT=BOND,water: atoms 1 and 1 coincide (r_c=0.000000e+00)\n"},
        {"PRINT ANGLE water 1 2 2\n", 1, "Cannot calculate angle (1,2,2): atoms 2 and 2 coincide."},
        {"PRINT BOND water 1 2 3\n", 1, "PRINT=BOND,water: invalid number of atoms, must be 2\n"},
        {"PRINT ANGLE water 1 2 0\n", 1, "PRINT=ANGLE,water: invalid atom number [0]\n"},
        {"PRINT OOP dry 1 2 3 4\n", 1, "PRINT=OOP: Cartesian coordinates are not ready for dry"},
        {"PRINT TORS\n", 1, "PRINT=TORS: molecule is not defined."},
        {"PRINT DIST nosuch 1 2\n", 0,
         " PRINT=DIST: Warning, invalid name of molecule 'nosuch' !\n"},
        {"ZMATRIX water\n", 1, "ZMATRIX: invalid syntax.\n"},
        {"ZMATRIX nosuch FREEZM <zw>\n", 0,
         " ZMATRIX: Warning, molecule 'nosuch' has not been defined!\n"},
        {"ZMATRIX water FOO <zw>\n", 1, "ZMATRIX: invalid mode, job or format type 'FOO'"},
        {"ZMATRIX water FREEZM <bad> </bad>\n", 1,
         "   Invalid distance =0.000000000000000e+00\n  Z-matrix error.\n"},
        {"ZMATRIX water FREEZM <none> </none>\n", 1, " Opening tag '<none>' has not been found.\n"},
        // The only basic pseudoconformer of rot: the geometry stage needs the coordinate.
        {"ZMATRIX syn FREEZM <zw> </zw>\n", 1, "Non-Rigid coordinate not found!"},
    };
    // Each case is a full, separate run, so every command meets the freshly built water z-matrix.
    for (const ZmcmdCase& c : cases) {
        ZmcmdRunOut r = ZmcmdRunWith(c.lines);
        EXPECT_EQ(r.status, c.status) << c.lines << r.log;
        EXPECT_NE(r.log.find(c.message), std::string::npos) << c.lines << r.log;
        // A failing case must report " Error in line " and must end with that message, not with a
        // caught signal.
        if (c.status == 1) {
            EXPECT_NE(r.log.find(" Error in line "), std::string::npos) << c.lines;
            EXPECT_EQ(r.log.find("Caught signal"), std::string::npos) << c.lines;
        }
    }
    // A failed construction is a failed command.
    ZmcmdRunOut bad = ZmcmdRunWith("ZMATRIX water FREEZM <bad> </bad>\n");
    EXPECT_NE(bad.log.find(" Error in line 3:\n ZMATRIX: failed (ret=1)\n"), std::string::npos)
        << bad.log;
}

// The angle 3-1-2 and the bond 2-1 are written in a different atom order from the cards that
// define them, yet they still set ahoh and roh.
TEST(ZmCommands, SetChangesTheZmatrixParameter)
{
    // Set through the angle read backwards, and through the bond 2-1: both name the
    // parameters that the z-matrix defines.
    ZmcmdRunOut r = ZmcmdRunWith("SET ANGLE water 3 1 2 90.0\nSET BOND water 2 1 1.0\n"
                       "PRINT BOND water 2 3\nPRINT ANGLE water 2 1 3\nPRINT PARAMS water\n");
    EXPECT_EQ(r.status, 0) << r.log;
    // Both H atoms use roh, so after these commands both O-H bonds are 1.0 with 90 degrees between
    // them. The H-H distance is then sqrt(1.0² + 1.0²) = 1.4142135624 for r_c, r_a and r_g alike.
    EXPECT_NE(r.log.find(" water> Distance(2,3): r_c=1.4142135624  r_a=1.4142135624  "
                         "r_g=1.4142135624  (1.0sigma=0.00e+00)\n"),
              std::string::npos)
        << r.log;
    EXPECT_NE(r.log.find(" water> Angle(2,1,3): 90.0000000000 (1.0sigma=0.00e+00)\n"),
              std::string::npos);
    // PRINT PARAMS lists roh as 1.0 and ahoh as 90.0, each followed by a second column of zero.
    EXPECT_NE(r.log.find("  roh        1.00000000        0.00000000\n"
                         " ahoh       90.00000000        0.00000000\n"),
              std::string::npos)
        << r.log;
}
