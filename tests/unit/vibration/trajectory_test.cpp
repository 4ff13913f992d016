// The trajectory reader and the statistics of TRJXYZ DIST, ANGLE, TORSION, OOP and
// ALLGEOM, against numpy/scipy over the sample trajectories
// (tests/fixtures/trajectory_reference.py prints every number used here).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "../inputfile.h"
#include "core/parser.h"
#include "vibration/trajectory.h"
#include "vibration/trjcmd.h"
#include "tests/unit/support/process.h"

namespace {
std::string TrajectoryData(const char* name)
{
    return std::string(VORN_TEST_DATA) + "/data/trajectory/" + name;
}

// A trajectory written into a temporary file, in a folder of its own that goes with
// it; also from the child of a death test, which re-runs the test and ends through
// exit().
struct TempTrj {
    TempDir dir;
    std::string path;
    explicit TempTrj(const std::string& text) : path(dir.file("trj.xyz"))
    {
        std::ofstream(path, std::ios::binary) << text;
    }
    const char* c_str() const { return path.c_str(); }
};

// The calls a reader makes, as a string of kinds, and the atomic numbers seen.
struct Trace {
    std::string kinds;
    std::vector<int> Z;
    std::vector<std::string> comments;
    int failAt = -1;  // the frame whose callback fails
};

int TraceCb(int kind, int n, const int Z[], const double*, const double*, const double*, const char* comment,
            void* ctx)
{
    auto* t = static_cast<Trace*>(ctx);
    t->kinds += kind == TrjCbAbort ? 'a' : kind == TrjCbFrame ? 'f' : kind == TrjCbStart ? 's' : 'e';
    if (kind == TrjCbFrame) {
        t->Z.assign(Z, Z + n);
        t->comments.push_back(comment);
        if (static_cast<int>(t->comments.size()) - 1 == t->failAt) return 1;
    }
    return 0;
}

const std::string Frame2 = "2\ncomment\nC 0.0 0.0 0.0\nO 0.0 0.0 1.1\n";

int RunTrj(const std::string& cmd)
{
    InpLine line;
    ParseLine(cmd.c_str(), line);
    return TrjCommand(line);
}
}  // namespace

class Trajectory : public testing::Test {
protected:
    void SetUp() override { FreshRun(); }
};

TEST_F(Trajectory, ReaderCodesAndCallbackOrder)
{
    struct Case {
        std::string text;
        int code;
        const char* kinds;
    };
    const Case cases[] = {
        {Frame2 + Frame2, 0, "sffe"},
        {Frame2 + "2\nno line end\nC 0 0 0\nO 0 0 1", 0, "sffe"},  // the last line has no line end
        {Frame2 + "\n", 3, "sfae"},                                 // an empty line after the last frame
        {Frame2 + "x\n", 3, "sfae"},
        {Frame2 + "3\nc\nC 0 0 0\nO 0 0 1\nH 0 0 2\n", 4, "sfae"},
        {Frame2 + "2\n", 5, "sfae"},
        {Frame2 + "2\nc\nC 0 0 0\n", 6, "sfae"},
        {"2\nc\nC 0 0 0\nO 0 zero 1\n", 7, "sae"},
        {"2\nc\nC 0 0 0\nO 0 0 nan\n", 7, "sae"},
        {"2\nc\nC 0 0 0\nO 0 0 1e11\n", 7, "sae"},  // beyond the coordinate limit
        {"2\nc\nC 0 0 0\nCl1 0 0 1\n", 8, "sae"},
        {Frame2 + std::string("\0rest\n", 6), 0, "sfe"},  // a NUL byte ends the file
        // A first line may declare up to ten million atoms; memory follows the atom lines.
        {"9999999\nc\nC 0 0 0\nO 0 0 1\n", 6, "sae"},
    };
    for (const Case& c : cases) {
        TempTrj f(c.text);
        Trace t;
        EXPECT_EQ(TrjProcess(f.c_str(), TraceCb, &t), c.code) << c.text;
        EXPECT_EQ(t.kinds, c.kinds) << c.text;
    }
    // File-level failures: no callback after a failed start, none at all before it.
    const std::pair<std::string, const char*> starts[] = {
        {"", "TrjProcess> Invalid format of trajectory file"},
        {"atoms\n", "TrjProcess> Invalid format of trajectory file"},
        {"0\n", "TrjProcess> Invalid number of defined atoms (0) in trajectory file"},
    };
    for (const auto& [text, msg] : starts) {
        TempTrj f(text);
        Trace t;
        EXPECT_EQ(TrjProcess(f.c_str(), TraceCb, &t), 1);
        EXPECT_EQ(t.kinds, "");
        EXPECT_NE(TakeLog().find(msg), std::string::npos) << text;
    }
    Trace t;
    EXPECT_EQ(TrjProcess("/nonexistent/trj.xyz", TraceCb, &t), 1);
    EXPECT_NE(TakeLog().find("Cannot open file '/nonexistent/trj.xyz'"), std::string::npos);
    // A file that opens but whose first read fails (an I/O error) ends the run with
    // its name, not with the format message of an empty file.
    EXPECT_EXIT(TrjProcess("/proc/self/mem", TraceCb, &t), testing::ExitedWithCode(1),
                "Cannot read file '/proc/self/mem'");
    // A failing frame callback is 8 and is followed by the abort and the finish.
    TempTrj f(Frame2 + Frame2 + Frame2);
    t = Trace{};
    t.failAt = 1;
    EXPECT_EQ(TrjProcess(f.c_str(), TraceCb, &t), 8);
    EXPECT_EQ(t.kinds, "sffae");
    // Beyond ten million atoms the arrays could not be held.
    TempTrj huge("10000001\nc\nC 0 0 0\n");
    EXPECT_EXIT(TrjProcess(huge.c_str(), TraceCb, &t), testing::ExitedWithCode(1),
                "Memory allocation error\\.");
}

TEST_F(Trajectory, SymbolsAndComments)
{
    Trace t;
    ASSERT_EQ(TrjProcess(TrajectoryData("r0_CClH3_conf0_opt_orca_trj.xyz").c_str(), TraceCb, &t), 0);
    EXPECT_EQ(t.kinds, "sfffffe");
    EXPECT_EQ(t.Z, (std::vector<int>{6, 17, 1, 1, 1}));
    EXPECT_EQ(t.comments[0], "Coordinates from ORCA-job r0_CClH3_conf0_opt_orca E -499.734091229726\n");
    // Case matters, and an unknown symbol is no error.
    TempTrj f("3\nc\nCL 0 0 0\nXx 0 0 1\nH 0 0 2\n");
    t = Trace{};
    ASSERT_EQ(TrjProcess(f.c_str(), TraceCb, &t), 0);
    EXPECT_EQ(t.Z, (std::vector<int>{0, 0, 1}));
}

// The logged line of each job against numpy over the same frames.
TEST_F(Trajectory, StatisticsAgainstNumpy)
{
    const std::string dvb = TrajectoryData("dvb_bomd-postrj.xyz");
    struct Case {
        std::string cmd;
        const char* line;
    };
    const Case cases[] = {
        {"TRJXYZ DIST " + dvb + " 1 2",
         "Trj> Distance(1,2): Mean=1.414890 Stdev=1.3e-02 Skew=-0.4441 Kurt=1.7285 (SSize=36, TrjWeightedStats=0)"},
        {"TRJXYZ DIST " + dvb + " 11 12",
         "Trj> Distance(11,12): Mean=1.340586 Stdev=1.2e-02 Skew=0.3685 Kurt=1.6579 (SSize=36, TrjWeightedStats=0)"},
        {"TRJXYZ ANGLE " + dvb + " 1 2 3",
         "Trj> Angle(1,2,3): Mean=120.415056 Stdev=1.5e+00 Skew=-0.6094 Kurt=2.4695 (SSize=36, TrjWeightedStats=0)"},
        // Every frame lies in 178..180 degrees: signed and 0..360 values agree.
        {"TRJXYZ TORSION " + dvb + " 5 4 11 12",
         "Trj> Torsion(5,4,11,12): Mean=178.530232 Stdev=5.6e-01 Skew=1.2681 Kurt=3.4722 (SSize=36, "
         "TrjWeightedStats=0)"},
        {"TRJXYZ TORSION " + dvb + " 3 4 11 12",
         "Trj> Torsion(3,4,11,12): Mean=0.260060 Stdev=3.4e-01 Skew=0.2397 Kurt=1.3908 (SSize=36, "
         "TrjWeightedStats=0)"},
        // A torsion that crosses +-180 degrees: the 0..360 statistics have the
        // smaller spread (the signed ones give mean 60.6, Stdev 1.7e+02).
        {"TRJXYZ TORSION " + TrajectoryData("rotor180.xyz") + " 1 2 3 4",
         "Trj> Torsion(1,2,3,4): Mean=177.628889 Stdev=4.9e+00 Skew=-0.2971 Kurt=3.0884 (SSize=40, "
         "TrjWeightedStats=0)"},
        {"TRJXYZ DIST " + TrajectoryData("r0_CClH3_conf0_opt_orca_trj.xyz") + " 1 2",
         "Trj> Distance(1,2): Mean=1.786413 Stdev=2.7e-03 Skew=-0.2625 Kurt=1.2513 (SSize=5, TrjWeightedStats=0)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RunTrj(c.cmd), 0) << c.cmd;
        EXPECT_EQ(TakeLog(), std::string(" ") + c.line + "\n") << c.cmd;
    }
}

TEST_F(Trajectory, DataoutHoldsEveryFrame)
{
    const TempDir dir;
    const std::string out = dir.file("dataout");
    ASSERT_EQ(RunTrj("TRJXYZ DIST " + TrajectoryData("dvb_bomd-postrj.xyz") + " 1 2 Dataout=" + out), 0);
    std::ifstream in(out);
    std::vector<std::string> lines;
    for (std::string s; std::getline(in, s);) lines.push_back(s);
    ASSERT_EQ(lines.size(), 36u);
    EXPECT_EQ(lines.front(), "        1.3951599375");  // frame 0 (README of the samples: 1.395160)
    EXPECT_EQ(lines.back().substr(0, 15), "        1.43241");
    // A torsion writes the signed value and the one in 0..360.
    ASSERT_EQ(RunTrj("TRJXYZ TORSION " + TrajectoryData("rotor180.xyz") + " 1 2 3 4 Dataout=" + out), 0);
    std::ifstream tin(out);
    std::string first;
    std::getline(tin, first);
    double a = 0.0, b = 0.0;
    ASSERT_EQ(std::sscanf(first.c_str(), "%lf %lf", &a, &b), 2);
    EXPECT_NEAR(b, a < 0.0 ? a + 360.0 : a, 1e-9);
}

TEST_F(Trajectory, WeightedStatisticsAgainstNumpy)
{
    Cfg.TrjWeightedStats = 1;
    const std::string cmd = "TRJXYZ DIST " + TrajectoryData("weighted300.xyz") + " 1 2";
    ASSERT_EQ(RunTrj(cmd), 0);
    EXPECT_EQ(TakeLog(), " Trj> Distance(1,2): Mean=1.097998 Stdev=1.8e-02 Skew=-0.1720 Kurt=2.9290 (SSize=300, "
                         "TrjWeightedStats=1)\n");
    Cfg.TrjScaleTotalQ = 0.5;
    Cfg.TrjShiftTotalQ = 1.0;
    ASSERT_EQ(RunTrj(cmd), 0);
    EXPECT_EQ(TakeLog(), " Trj> Distance(1,2): Mean=1.098289 Stdev=1.8e-02 Skew=-0.1442 Kurt=2.9320 (SSize=300, "
                         "TrjWeightedStats=1)\n");

    // Bad weights fail the frame (8) with their message; X2=0 is a weight.
    Cfg.TrjScaleTotalQ = 1.0;
    Cfg.TrjShiftTotalQ = 0.0;
    struct Case {
        const char* comment;
        int code;
        const char* msg;
    };
    const Case cases[] = {
        {"no weight", 8, "Comment line 'no weight\n' does not contain the X2 keyword!"},
        {"X2=abc", 8, "The X2 keyword in the comment line 'X2=abc\n' does not contain a valid number!"},
        {"X2=inf", 8, "does not contain a valid number!"},
        // exp(1e6) is beyond the double range: refused, never an overflow.
        {"X2=-1e6", 8, "The X2 keyword in the comment line 'X2=-1e6\n' does not contain a valid number!"},
        {"E=1 X2= 0 F", 0, "SSize=2"},
    };
    for (const Case& c : cases) {
        std::string frame = std::string("2\n") + c.comment + "\nC 0 0 0\nO 0 0 1.1\n";
        TempTrj f(frame + "2\n" + c.comment + "\nC 0 0 0\nO 0 0 1.2\n");
        EXPECT_EQ(RunTrj(std::string("TRJXYZ DIST ") + f.c_str() + " 1 2"), c.code) << c.comment;
        EXPECT_NE(TakeLog().find(c.msg), std::string::npos) << c.comment;
    }
}

TEST_F(Trajectory, AtomNumbersCheckedBeforeAnyFrame)
{
    TempTrj f(Frame2 + "garbage\n");
    struct Case {
        std::string args;
        const char* msg;
    };
    const Case cases[] = {
        {"DIST %s 1 3", "Error: one or more atom numbers (1,3) are larger than available number of atoms in "
                        "trajectory (2) "},
        {"ANGLE %s 0 1 2", "Error: one or more atom numbers (0,1,2) are smaller than 1 (2) "},
        {"OOP %s 1 2 -4 1", "Error: one or more atom numbers (1,2,-4,1) are smaller than 1 (2) "},
        {"DIST %s 2 99999999999", "Error: one or more atom numbers (2,2147483647) are larger than"},
    };
    for (const Case& c : cases) {
        char cmd[1024];
        std::snprintf(cmd, sizeof cmd, ("TRJXYZ " + c.args).c_str(), f.c_str());
        EXPECT_EQ(RunTrj(cmd), 1) << cmd;
        std::string log = TakeLog();
        EXPECT_NE(log.find(c.msg), std::string::npos) << log;
        EXPECT_NE(log.find("TrjProcess> cb init failed, ret=1"), std::string::npos);
    }
}

TEST_F(Trajectory, SingleFrameGivesZeroSpread)
{
    TempTrj f(Frame2);
    ASSERT_EQ(RunTrj(std::string("TRJXYZ DIST ") + f.c_str() + " 1 2"), 0);
    EXPECT_EQ(TakeLog(),
              " Trj> Distance(1,2): Mean=1.100000 Stdev=0.0e+00 Skew=0.0000 Kurt=0.0000 (SSize=1, TrjWeightedStats=0)\n");
}

// The bond graph of divinylbenzene: 20 bonds (10 C-C, 10 C-H), 30 angles (three at
// each carbon), 40 torsions (four about each C-C bond), counted by hand.
TEST_F(Trajectory, AllGeomOnDivinylbenzene)
{
    ASSERT_EQ(TrjAllGeomStat(TrajectoryData("dvb_bomd-postrj.xyz").c_str()), 0);
    std::string log = TakeLog();
    std::istringstream in(log);
    int dist = 0, angle = 0, torsion = 0;
    std::string rowD12, rowA123, rowT1238, rowT341112;
    for (std::string s; std::getline(in, s);) {
        if (s.find(" dist ") == 5) {
            dist++;
            if (s.find("    1    2 ") != std::string::npos) rowD12 = s;
        }
        if (s.find(" angle ") == 5) {
            angle++;
            if (std::regex_search(s, std::regex("angle +1 +2 +3 |angle +3 +2 +1 "))) rowA123 = s;
        }
        if (s.find(" torsion ") == 5) {
            torsion++;
            if (s.find("    1    2    3    8 ") != std::string::npos) rowT1238 = s;
            if (s.find("    3    4   11   12 ") != std::string::npos) rowT341112 = s;
        }
    }
    EXPECT_EQ(dist, 20);
    EXPECT_EQ(angle, 30);
    EXPECT_EQ(torsion, 40);
    EXPECT_NE(rowD12.find("  1.414890  1.3e-02   -0.44    1.73"), std::string::npos) << rowD12;
    EXPECT_NE(rowA123.find("120.415056  1.5e+00   -0.61    2.47"), std::string::npos) << rowA123;
    // Torsions from the branch with the smaller variance, as TRJXYZ TORSION: one
    // crossing 180 degrees reads 186.7 (not -163.3 with a spread of 59), one around 0
    // keeps its signed values.
    EXPECT_NE(rowT1238.find(" 186.731205  2.9e+00   -0.64    2.33"), std::string::npos) << rowT1238;
    EXPECT_NE(rowT341112.find("   0.260060  3.4e-01    0.24    1.39"), std::string::npos) << rowT341112;
    EXPECT_EQ(log.substr(0, 148),
              " ------------------------------------------------------------------------\n"
              "  No.  Type       i    j    k    l       Mean     Stdev.    Skew.   Kurt.\n");
    EXPECT_EQ(log.substr(log.size() - 75),
              " ------------------------------------------------------------------------\n\n");
    // A single atom of known element has no bond graph: the frame fails.
    TempTrj f("2\nc\nXx 0 0 0\nC 0 0 1.1\n");
    EXPECT_EQ(TrjAllGeomStat(f.c_str()), 8);
}
