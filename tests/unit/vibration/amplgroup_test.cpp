// Amplitude groups: AMPLGROUP by the intervals of the line, AUTOGROUP AMPLITUDES by
// the minima of the sine transform of the model sM(s).
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "core/parser.h"
#include "molecule/gedterms.h"
#include "run/interp.h"
#include "tests/unit/inputfile.h"
#include "tests/unit/intensity/scat_fixture.h"
#include "vibration/amplgroup.h"

namespace {
// Two waters from one z-matrix; the H-H term of the first has amplitude group 3.
void LoadWaters(const std::string& more = "", const std::string& base = "")
{
    UseInput("BASE READ <base> </base>\nZMATRIX water FREEZM <zw> </zw>\nZMATRIX wat2 FREEZM <zw> </zw>\n"
             "GEDTERMS water GTRM <gt> </gt>\nGEDTERMS wat2 GTRM <g2> </g2>\n" + more + "GOTO fields\n"
             "<base>\nmolecules water wat2\n" + base + "</base>\n<water>\nformula H2O\n</water>\n"
             "<wat2>\nformula H2O\n</wat2>\n<zw>\nO\nH 1 roh\nH 1 roh 2 ahoh\nroh 0.9572\nahoh 104.52\n</zw>\n"
             "<gt>\nO1 H2 0.9610 0.0690 0.0040 0.0 0 0\nO1 H3 0.9610 0.0690 0.0040 0.0 0 0\n"
             "H2 H3 1.5237 0.1100 0.0050 0.0 0 3\n</gt>\n"
             "<g2>\nO1 H2 0.9610 0.0690 0.0040 0.0 0 0\nO1 H3 0.9610 0.0690 0.0040 0.0 0 0\n"
             "H2 H3 1.5237 0.1100 0.0050 0.0 0 0\n</g2>\n");
    RunCommands(InpPath);
}

std::vector<std::int64_t> Groups(const Molecule& m)
{
    std::vector<std::int64_t> g;
    for (const GedTerm& t : m.terms.terms) g.push_back(t.amplGroup);
    return g;
}

int GroupCommand(const char* text)
{
    InpLine line;
    ParseLine(text, line);
    return line.name == "AUTOGROUP" ? AutoGroupCommand(line) : AmplGroupCommand(line);
}

// The value pairs of the log lines after a title line, up to the next line that
// is no pair.
std::vector<std::pair<double, double>> Pairs(const std::string& log, const std::string& title)
{
    std::vector<std::pair<double, double>> out;
    std::size_t at = log.find(title);
    if (at == std::string::npos) return out;
    std::istringstream in(log.substr(at + title.size()));
    for (std::string s; std::getline(in, s);) {
        std::istringstream row(s);
        double a, b;
        if (!(row >> a >> b)) break;
        out.push_back({a, b});
    }
    return out;
}
}  // namespace

class AmplGroups : public ScatTest {};

TEST_F(AmplGroups, IntervalsOfTheLine)
{
    LoadWaters();
    // Terms in atom order O-H, O-H, H-H; r_a 0.9532 and 1.5089.
    EXPECT_EQ(GroupCommand("AMPLGROUP water 1 0.5 1.2 1.2 2.0"), 0);
    EXPECT_EQ(Groups(Mol(0)), (std::vector<std::int64_t>{1, 1, 3}));  // the H-H group stays
    EXPECT_EQ(GroupCommand("AMPLGROUP wat2 1 0.5 1.2 1.2 2.0"), 0);
    EXPECT_EQ(Groups(Mol(1)), (std::vector<std::int64_t>{1, 1, 2}));
    // Overlapping intervals: the first that holds the distance; a term in none keeps 0.
    MolFreeAll();
    LoadWaters();
    EXPECT_EQ(GroupCommand("AMPLGROUP wat2 5 0.9 2.0 0.5 1.2"), 0);
    EXPECT_EQ(Groups(Mol(1)), (std::vector<std::int64_t>{5, 5, 5}));
    MolFreeAll();
    LoadWaters();
    EXPECT_EQ(GroupCommand("AMPLGROUP wat2 5 1.0 2.0"), 0);
    EXPECT_EQ(Groups(Mol(1)), (std::vector<std::int64_t>{0, 0, 5}));
    EXPECT_EQ(GroupCommand("AMPLGROUP nosuch 1 0.5 1.2"), 0);
    EXPECT_NE(TakeLog().find("AMPLGROUP: Warning, molecule 'nosuch' has not been defined!"), std::string::npos);
}

TEST_F(AmplGroups, BadLinesEndTheRun)
{
    LoadWaters();
    struct Case {
        const char* line;
        const char* msg;
    };
    const Case cases[] = {
        {"AMPLGROUP water 1 1.0 2.0 3.0", "Cannot group amplitudes. Distance intervals should be defined with even "
                                          "number of values."},
        {"AMPLGROUP water 0.5 1.2", "Cannot group amplitudes. Starting group number should be defined."},
        {"AMPLGROUP water 1 0.5", "Cannot group amplitudes. Distance intervals were not given."},
        {"AMPLGROUP", "AMPLGROUP: invalid syntax."},
        {"AUTOGROUP", "AUTOGROUP: invalid syntax."},
        {"AUTOGROUP TERMS", "AUTOGROUP: invalid mode, job or format type 'TERMS'"},
    };
    for (const Case& c : cases) EXPECT_EXIT(GroupCommand(c.line), testing::ExitedWithCode(1), c.msg) << c.line;
    // A dynamic molecule before the terms of its pseudoconformers are complete.
    Mol(1).kind = MolKindDynamic;
    Mol(1).pot.DynVibrDone = 0;
    EXPECT_EXIT(GroupCommand("AMPLGROUP wat2 1 0.5 1.2"), testing::ExitedWithCode(1),
                "Amplitudes have not been defined in dynamic model.");
    // An s grid of fewer than three points has no interior point to cut at.
    Cfg.GFsmax = Cfg.GFsmin + 1.5 * Cfg.GFstep;
    EXPECT_EXIT(GroupCommand("AUTOGROUP AMPLITUDES"), testing::ExitedWithCode(1),
                "AutoAmplGroup> The s grid has fewer than three points");
}

// Amplitudes of 2 Angstrom damp the molecular intensity to exactly 0 on an s grid
// from 20 (exp(-l^2 s^2 / 2) underflows): the radial curve is flat, with no rise,
// minimum or fall to cut at, and no range exists to give the terms.
TEST_F(AmplGroups, AutoGroupWithoutBoundaries)
{
    LoadWaters("", "GFsmin 20.0\nGFsmax 30.0\n");
    for (int m = 0; m < 2; m++)
        for (GedTerm& t : Mol(m).terms.terms) t.ampl = 2.0;
    UseInput("GF water AUTO 0.05\nGF wat2 AUTO 0.05\n");
    RunCommands(InpPath);
    EXPECT_EXIT(GroupCommand("AUTOGROUP AMPLITUDES"), testing::ExitedWithCode(1),
                "AutoAmplGroup> No boundaries have been found on RDF.");
}

// The transform of the logged sM(s) by the direct sum y_k = sum_j y_j sin(r_k s_j)
// over the logged s_j, r_k = k pi / (s_n - s_1), the boundaries at its interior
// minima (scipy.signal.argrelmin), and the groups of the terms after the largest
// group in use (3).
TEST_F(AmplGroups, AutoGroupAtMinimaOfTheRadialCurve)
{
    LoadWaters("GF water AUTO 0.05\nGF wat2 AUTO 0.05\n", "GFsmax 25.5\n");
    Cfg.debug = 3;
    TakeLog();
    ASSERT_EQ(GroupCommand("AUTOGROUP AMPLITUDES"), 0);
    std::string log = TakeLog();
    EXPECT_NE(log.find("AutoAmplGroup> 256 points of sM(s) will be used."), std::string::npos);
    EXPECT_NE(log.find("AutoAmplGroup> Last used group number: 3"), std::string::npos);
    auto sms = Pairs(log, "AutoAmplGroup> Model sM(s):\n");
    auto rdf = Pairs(log, "AutoAmplGroup> FFT frequences:\n");
    const int n = 256;
    ASSERT_EQ(sms.size(), static_cast<std::size_t>(n));
    ASSERT_EQ(rdf.size(), static_cast<std::size_t>(n));
    EXPECT_DOUBLE_EQ(sms[255].first, 25.5);
    double scale = 0.0;
    for (const auto& p : sms) scale = std::max(scale, std::fabs(p.second));
    for (int k = 0; k < n; k++) {
        double sum = 0.0;
        for (int j = 0; j < n; j++)
            sum += sms[static_cast<std::size_t>(j)].second * std::sin(k * M_PI / 25.5 * sms[static_cast<std::size_t>(j)].first);
        EXPECT_NEAR(rdf[static_cast<std::size_t>(k)].second, sum, 1e-5 * scale * n) << k;
        EXPECT_NEAR(rdf[static_cast<std::size_t>(k)].first, k * M_PI / 25.5, 1e-6 * (1.0 + k));
    }
    std::vector<double> want;
    auto y = [&](int i) { return rdf[static_cast<std::size_t>(i - 1)].second; };  // 1-based
    if (y(2) > y(1)) want.push_back(0.0);
    for (int i = 2; i < n; i++)
        if (y(i) < y(i - 1) && y(i) < y(i + 1)) want.push_back(rdf[static_cast<std::size_t>(i - 1)].first);
    if (y(n - 1) > y(n)) want.push_back(rdf[static_cast<std::size_t>(n - 1)].first);
    std::vector<double> found;
    std::size_t at = log.find("AutoAmplGroup> Found minima on RDF:\n");
    ASSERT_NE(at, std::string::npos);
    std::istringstream in(log.substr(at + 36));
    for (std::string s; std::getline(in, s) && s.find("Group") == std::string::npos && s.find("Auto") == std::string::npos;)
        found.push_back(std::stod(s));
    ASSERT_EQ(found.size(), want.size());
    for (std::size_t k = 0; k < want.size(); k++) EXPECT_NEAR(found[k], want[k], 1e-5 * (1.0 + want[k]));
    // Each term gets the group of the range that holds its r_a.
    std::vector<double> cuts = want;
    if (cuts.front() != 0.0) cuts.insert(cuts.begin(), 0.0);
    for (int m = 0; m < 2; m++)
        for (const GedTerm& t : Mol(m).terms.terms) {
            if (m == 0 && t.atomI + t.atomJ == 3) {
                EXPECT_EQ(t.amplGroup, 3);
                continue;
            }
            double r = t.ra;
            std::size_t k = 0;
            while (k + 1 < cuts.size() && cuts[k + 1] < r) k++;
            EXPECT_EQ(t.amplGroup, 4 + static_cast<std::int64_t>(k)) << r;
        }
}
