// GED terms from trajectories (TRJXYZ EDTERMS) and their symmetrisation, against
// numpy over the divinylbenzene trajectory and over generated ones
// (tests/fixtures/trajectory_reference.py prints the numbers used here).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "../inputfile.h"
#include "../molecule/sym_molecules.h"
#include "core/parser.h"
#include "molecule/pointgroups.h"
#include "molecule/symmetry.h"
#include "tests/unit/support/process.h"
#include "vibration/trjcmd.h"
#include "vibration/trjterms.h"

using namespace symtest;

namespace {
std::string TrjtermsData(const char* name)
{
    return std::string(VORN_TEST_DATA) + "/data/trajectory/" + name;
}

// Frame 0 of a trajectory file as a geometry.
Geometry FirstFrame(const std::string& path)
{
    static std::vector<std::string> symbols;
    std::ifstream in(path);
    int n = 0;
    in >> n;
    std::string comment;
    std::getline(in, comment);
    std::getline(in, comment);
    symbols.assign(static_cast<std::size_t>(n), "");
    Geometry g;
    for (int k = 0; k < n; k++) {
        double x, y, z;
        in >> symbols[static_cast<std::size_t>(k)] >> x >> y >> z;
        g.push_back({symbols[static_cast<std::size_t>(k)].c_str(), x, y, z});
    }
    return g;
}

int TrjtermsRunTrj(const std::string& cmd)
{
    InpLine line;
    ParseLine(cmd.c_str(), line);
    return TrjCommand(line);
}

std::vector<std::string> TrjtermsLines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string s; std::getline(in, s);) out.push_back(s);
    return out;
}

// The result rows of the table that follows the title line.
std::vector<std::string> TrjtermsRows(const std::string& log, const std::string& title)
{
    std::vector<std::string> lines = TrjtermsLines(log), rows;
    std::size_t k = 0;
    while (k < lines.size() && lines[k] != title) k++;
    while (k < lines.size() && lines[k].compare(0, 9, "  At1 At2") != 0) k++;
    for (k += 2; k < lines.size() && lines[k].compare(0, 4, "  --") != 0; k++) rows.push_back(lines[k]);
    return rows;
}

std::string TrjtermsRow(const std::vector<std::string>& rows, const std::string& label)
{
    for (const std::string& r : rows)
        if (r.compare(0, 2 + label.size() + 1, "  " + label + " ") == 0) return r;
    return {};
}

// The test's files in a fresh folder of their own, which goes with the test; also
// from the child of a death test, which re-runs the test and ends through exit().
struct TrjtermsTempDir {
    TempDir dir;
    std::string operator/(const std::string& name) const { return dir.file(name); }
};
}  // namespace

class TrjTerms : public testing::Test {
protected:
    static void SetUpTestSuite() { InitPointGroupTables(); }
    void SetUp() override
    {
        FreshRun();
        MolAllocAll(1);
    }
    void TearDown() override { MolFreeAll(); }

    // Molecule 1 of the list as the named geometry.
    void UseMolecule(const char* name, const Geometry& g) { SetAtoms(MolList[0], name, g); }

    TrjtermsTempDir dir;
};

TEST_F(TrjTerms, DivinylbenzeneAgainstNumpy)
{
    const std::string trj = TrjtermsData("dvb_bomd-postrj.xyz");
    UseMolecule("dvb", FirstFrame(trj));
    ASSERT_EQ(TrjtermsRunTrj("TRJXYZ EDTERMS " + trj + " Mols=dvb Dumpfile=" + (dir / "out")), 0);
    std::string log = TakeLog();
    EXPECT_NE(log.find("  Total number of frames: 36\n"), std::string::npos);
    EXPECT_NE(log.find(" Number of used frames: 36 (100.0% of the total number of frames 36)"), std::string::npos);
    std::vector<std::string> rows = TrjtermsRows(log, " Results for 'dvb':");
    ASSERT_EQ(rows.size(), 190u);
    // r_e (frame 0), r_g, l, r_e - 1/<1/r>, kappa*10^6 from numpy.
    struct Case {
        const char* label;
        const char* values;
    };
    const Case cases[] = {
        {"C1 C2", "   1.395160   1.414890  0.012575  -0.019618  -1.4720e-01"},
        {"C11 C12", "   1.325916   1.340586  0.012274  -0.014558   1.1358e-01"},
        {"C1 H20", "   2.776560   2.712896  0.047615   0.064496   4.2458e+00"},
        {"H7 H19", "   4.795966   4.704492  0.032763   0.091701   1.4914e+00"},
    };
    for (const Case& c : cases) {
        std::string r = TrjtermsRow(rows, c.label);
        ASSERT_FALSE(r.empty()) << c.label;
        EXPECT_EQ(r.substr(13, std::strlen(c.values)), c.values) << r;
    }
    // Sorted by r_e.
    double prev = 0.0;
    for (const std::string& r : rows) {
        double re = std::stod(r.substr(15, 11));
        EXPECT_GE(re, prev);
        prev = re;
    }

    // The term file: one line per frame, the frame number and three columns per
    // term; its last line holds the estimates of the table.
    std::ifstream in(dir / "out_terms_dvb.dat");
    std::vector<std::string> lines;
    for (std::string s; std::getline(in, s);) lines.push_back(s);
    ASSERT_EQ(lines.size(), 36u);
    std::istringstream last(lines.back());
    std::vector<double> cols;
    for (double v; last >> v;) cols.push_back(v);
    ASSERT_EQ(cols.size(), 571u);
    EXPECT_EQ(cols[0], 36.0);
    for (std::size_t k = 0; k < rows.size(); k++) {
        std::istringstream row(rows[k].substr(15));
        double re, rg, l, corr, kappa6;
        row >> re >> rg >> l >> corr >> kappa6;
        EXPECT_NEAR(cols[1 + 3 * k], l, 1e-6) << rows[k];
        EXPECT_NEAR(cols[2 + 3 * k], corr, 1e-6) << rows[k];
        EXPECT_NEAR(cols[3 + 3 * k] * 1e6, kappa6, std::fabs(kappa6) * 1e-4 + 1e-12) << rows[k];
    }
}

// Windows of 1000 basin frames over 2500: tests after frames 1000 and 2500, the
// second window covering frames 1501..2500 (numpy: figure of l 1.8e-03 there,
// 5.6e-02 over the first 1000).
TEST_F(TrjTerms, WindowsEndAtThousandAndLast)
{
    UseMolecule("co", {{"C", 0.0, 0.0, 0.0}, {"O", 0.0, 0.0, 1.2}});
    ASSERT_EQ(TrjtermsRunTrj("TRJXYZ EDTERMS " + TrjtermsData("diatomic2500.xyz") +
                  " Mols=co NwinTstFr=1000 AmplThrEps=1 CorrThrEps=1e300 KappaThrEps=1e300"),
              0);
    std::string log = TakeLog();
    std::vector<std::string> conv;
    for (const std::string& s : TrjtermsLines(log))
        if (s.find("All terms are converged") != std::string::npos) conv.push_back(s);
    ASSERT_EQ(conv.size(), 2u) << log;
    EXPECT_EQ(conv[0], " All terms are converged in 'co' after 1000 total frames!");
    EXPECT_EQ(conv[1], " All terms are converged in 'co' after 2500 total frames!");
    std::vector<std::string> rows = TrjtermsRows(log, " Results for 'co':");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].substr(0, 47), "  C1 O2         1.200000   1.199993  0.010097  ");
    EXPECT_NE(rows[0].find("  1.8e-03  "), std::string::npos) << rows[0];
    EXPECT_NE(log.find(" Actual convergence testing window size: 1000 frames"), std::string::npos);
}

TEST_F(TrjTerms, SymmetrizedDivinylbenzenePoolsInversionImages)
{
    const std::string trj = TrjtermsData("dvb_bomd-postrj.xyz");
    UseMolecule("dvb", FirstFrame(trj));
    SymDetermine(&MolList[0]);
    ASSERT_EQ(TrjtermsRunTrj("TRJXYZ EDTERMS " + trj + " Mols=dvb Symmetrize=true Dumpfile=" + (dir / "s")), 0);
    std::string log = TakeLog();
    std::vector<std::string> rows = TrjtermsRows(log, " Symmetrized results for 'dvb':");
    ASSERT_EQ(rows.size(), 190u);
    // numpy over both distance series of a pair and its image under inversion.
    struct Case {
        const char* a;
        const char* b;
        const char* pooled;  // r_g, l
    };
    const Case cases[] = {
        {"C1 C2", "C4 C5", "1.420685  0.015796"},
        {"C11 C12", "C16 C17", "1.340069  0.012727"},
        {"C1 C16", "C4 C11", "1.489453  0.029166"},
    };
    for (const Case& c : cases) {
        std::string ra = TrjtermsRow(rows, c.a), rb = TrjtermsRow(rows, c.b);
        ASSERT_FALSE(ra.empty() || rb.empty()) << c.a;
        EXPECT_EQ(ra.substr(27, 18), c.pooled) << ra;
        EXPECT_EQ(rb.substr(27, 18), c.pooled) << rb;
        EXPECT_EQ(ra.substr(ra.size() - 14), rb.substr(rb.size() - 14)) << "one group";
    }
    // C2h pairs a term with at most its image under each element.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(log, m, std::regex("Determined (\\d+) global group")));
    int groups = std::stoi(m[1]);
    EXPECT_GE(groups, 95);
    EXPECT_LT(groups, 190);
    std::ifstream in(dir / "s_symterms.dat");
    std::vector<std::string> lines;
    for (std::string s; std::getline(in, s);) lines.push_back(s);
    ASSERT_EQ(lines.size(), 36u);
    std::istringstream first(lines[0]);
    int cols = 0;
    for (std::string t; first >> t;) cols++;
    EXPECT_EQ(cols, 1 + 3 * groups);
}

TEST_F(TrjTerms, WaterHasTwoGlobalGroups)
{
    UseMolecule("w", {{"O", 0.0, 0.0, 0.1}, {"H", 0.0, 0.76, -0.47}, {"H", 0.0, -0.76, -0.47}});
    SymDetermine(&MolList[0]);
    std::ofstream(dir / "w.xyz") << "3\n\nO 0.0 0.0 0.1\nH 0.0 0.77 -0.47\nH 0.0 -0.75 -0.47\n"
                                    "3\n\nO 0.0 0.0 0.1\nH 0.0 0.75 -0.48\nH 0.0 -0.77 -0.46\n";
    ASSERT_EQ(TrjtermsRunTrj("TRJXYZ EDTERMS " + (dir / "w.xyz") + " Mols=w Symmetrize=true"), 0);
    std::string log = TakeLog();
    EXPECT_NE(log.find("  Determined 2 group(s) of symmetrically-equivalent terms."), std::string::npos);
    EXPECT_NE(log.find(" Determined 2 global group(s) of symmetrically-equivalent terms."), std::string::npos);
    // The two O-H pairs report the mean over all four O-H distances.
    std::vector<std::string> rows = TrjtermsRows(log, " Symmetrized results for 'w':");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].substr(27, 9), rows[1].substr(27, 9));

    // The molecule's geometry changed since its group was found: the group of the
    // geometry as it stands (the plane of the atoms alone) pairs no terms.
    MolList[0].atoms.y[2] = -0.80;
    ASSERT_EQ(TrjtermsRunTrj("TRJXYZ EDTERMS " + (dir / "w.xyz") + " Mols=w Symmetrize=true"), 0);
    log = TakeLog();
    EXPECT_NE(log.find("  Determined 3 group(s) of symmetrically-equivalent terms."), std::string::npos) << log;
}

// A pair that coincides in one frame is left out of its moments there, but its
// columns stay in the term file with the estimates it had.
TEST_F(TrjTerms, SkippedTermKeepsItsColumns)
{
    UseMolecule("m", {{"H", 0.0, 0.0, 0.0}, {"H", 0.0, 0.0, 0.8}, {"He", 0.0, 0.0, 3.0}});
    std::ofstream(dir / "m.xyz") << "3\n\nH 0 0 0\nH 0 0 0.8\nHe 0 0 3.0\n"
                                    "3\n\nH 0 0 0\nH 0 0 0\nHe 0 0 3.1\n";
    ASSERT_EQ(TrjtermsRunTrj("TRJXYZ EDTERMS " + (dir / "m.xyz") + " Mols=m Dumpfile=" + (dir / "k")), 0);
    std::ifstream in(dir / "k_terms_m.dat");
    std::vector<std::vector<double>> lines;
    for (std::string s; std::getline(in, s);) {
        std::istringstream row(s);
        std::vector<double> cols;
        for (double v; row >> v;) cols.push_back(v);
        lines.push_back(cols);
    }
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_EQ(lines[0].size(), 10u);
    ASSERT_EQ(lines[1].size(), 10u);
    // Sorted by r_e the H-H pair comes first; its estimates do not change.
    for (int c = 1; c <= 3; c++) EXPECT_EQ(lines[1][static_cast<std::size_t>(c)], lines[0][static_cast<std::size_t>(c)]);
}

// A term file that a full disk cuts short fails the command instead of passing for
// a whole one (/dev/full takes the open and refuses every write).
TEST_F(TrjTerms, ATermFileCutShortEndsTheRun)
{
    UseMolecule("m", {{"H", 0.0, 0.0, 0.0}, {"H", 0.0, 0.0, 0.8}, {"He", 0.0, 0.0, 3.0}});
    std::ofstream(dir / "m.xyz") << "3\n\nH 0 0 0\nH 0 0 0.8\nHe 0 0 3.0\n";
    std::filesystem::create_symlink("/dev/full", dir / "f_terms_m.dat");
    EXPECT_EXIT(TrjtermsRunTrj("TRJXYZ EDTERMS " + (dir / "m.xyz") + " Mols=m Dumpfile=" + (dir / "f")),
                testing::ExitedWithCode(1), "Cannot close file '.*/f_terms_m.dat'");
}

// A rigid pair whose <r^2> - <r>^2 comes out at -2.2e-16 by rounding from frame 3
// on (distances 1.2, 1.2 + 2 ulp, 1.2, 1.2): l is 0 there, never the root of a
// negative number.
TEST_F(TrjTerms, RoundingBelowZeroGivesZeroAmplitude)
{
    UseMolecule("co", {{"C", 0.0, 0.0, 0.0}, {"O", 0.0, 0.0, 1.2}});
    std::ofstream(dir / "co.xyz") << "2\n\nC 0 0 0\nO 0 0 1.2\n2\n\nC 0 0 0\nO 0 0 1.2000000000000004\n"
                                     "2\n\nC 0 0 0\nO 0 0 1.2\n2\n\nC 0 0 0\nO 0 0 1.2\n";
    ASSERT_EQ(TrjtermsRunTrj("TRJXYZ EDTERMS " + (dir / "co.xyz") + " Mols=co Dumpfile=" + (dir / "r")), 0);
    std::ifstream in(dir / "r_terms_co.dat");
    int frames = 0;
    for (std::string s; std::getline(in, s); frames++) {
        std::istringstream row(s);
        double frame = -1.0, l = -1.0;
        row >> frame >> l;
        EXPECT_EQ(l, 0.0) << s;
    }
    EXPECT_EQ(frames, 4);
}

TEST_F(TrjTerms, BadKeysAndMolecules)
{
    UseMolecule("co", {{"C", 0.0, 0.0, 0.0}, {"O", 0.0, 0.0, 1.2}});
    const std::string trj = TrjtermsData("diatomic2500.xyz");
    const std::string longName(4096, 'a');
    struct Case {
        std::string keys;
        int code;
        std::string msg;
    };
    const Case cases[] = {
        {"", 2, "No molecules have been defined!"},
        {"Mols=co NwinTstFr=0", 1, "Invalid NwinTstFr value '0'"},
        {"Mols=co NwinTstFr=10x", 1, "Invalid NwinTstFr value '10x'"},
        {"Mols=co AmplThrEps=-0.1", 1, "Invalid AmplThrEps value '-0.1'"},
        {"Mols=co Symmetrize=yes", 1, "Invalid Symmetrize value 'yes'"},
        {"Mols=co Window=3", 1, "Invalid keyword 'Window'"},
        {"Mols=co;nosuch", 1, "Molecule 'nosuch' has not been found!"},
        {"Mols=co Symmetrize=true", 5, " Symmetry elements must be determined first!"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TrjtermsRunTrj("TRJXYZ EDTERMS " + trj + " " + c.keys), c.code) << c.keys.substr(0, 40);
        EXPECT_NE(TakeLog().find(c.msg), std::string::npos) << c.keys.substr(0, 40);
    }
    // A Dumpfile path beyond the path limit is refused, not cut (the line parser
    // keeps shorter lines, so the keys are set directly).
    InpLine keys;
    keys.keys = {"Mols", "Dumpfile"};
    keys.values = {"co", longName};
    EXPECT_EQ(TrjEdTerms(trj.c_str(), &keys), 1);
    EXPECT_NE(TakeLog().find("Invalid Dumpfile value 'aaa"), std::string::npos);
    keys.values[1].pop_back();
    EXPECT_EXIT(TrjEdTerms(trj.c_str(), &keys), testing::ExitedWithCode(1),
                "TRJXYZ> File name is longer than 4095 characters");
    // A trajectory of another atom count fails the first pass.
    EXPECT_EQ(TrjtermsRunTrj("TRJXYZ EDTERMS " + TrjtermsData("dvb_bomd-postrj.xyz") + " Mols=co"), 8);
    std::string log = TakeLog();
    EXPECT_NE(log.find("Inconsistent number of atoms!"), std::string::npos);
    EXPECT_NE(log.find("Processing of trajectory has failed!"), std::string::npos);
    // Molecules whose atom list a frame cannot hold.
    UseMolecule("x", {{"C", 0.0, 0.0, 0.0}, {"X", 0.0, 1.0, 0.0}, {"O", 0.0, 0.0, 1.2}});
    EXPECT_EQ(TrjtermsRunTrj("TRJXYZ EDTERMS " + trj + " Mols=x"), 4);
    EXPECT_NE(TakeLog().find("Molecule 'x' has dummy atoms"), std::string::npos);
    UseMolecule("h", {{"H", 0.0, 0.0, 0.0}});
    EXPECT_EQ(TrjtermsRunTrj("TRJXYZ EDTERMS " + trj + " Mols=h"), 3);
    EXPECT_NE(TakeLog().find("Molecule 'h' has invalid number of atoms: 1"), std::string::npos);
}
