// SEARCH over the regularisation functional of CO and water, run in this process:
// grids and their order, the weighted statistics of the groups, the scaling of X^2,
// random points and their seed, and the refusals of the control data and the set-up.
// Expected numbers by hand: a target (1.10, 0.01) gives X^2 = ((r - 1.10)/0.01)^2, so
// the weights exp(-X^2) are a Gaussian of standard deviation 0.01/sqrt(2) =
// 7.0711e-3 (numpy on the 101 grid points gives the same to 5 digits) with
// kurtosis 3; X^2 at r = 1.05 is 25.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "molecule/molecule.h"
#include "molecule/molprm.h"
#include "numerics/machar.h"
#include "refine/lsqstate.h"
#include "refine/mincalc.h"
#include "refine/mingroups.h"
#include "refine/regprm.h"
#include "refine/search.h"
#include "run/interp.h"
#include "tests/unit/intensity/scat_fixture.h"
#include "tests/unit/support/process.h"

namespace {
class SearchTest : public ScatTest {
protected:
    void TearDown() override
    {
        LsqFreeLast();
        SearchFree();
        RegPrmFree(RegPrms);
        RegPrms = RegPrmSet{};
        ScatTest::TearDown();
    }

    // Runs the commands, then the fields after a GOTO to a label that never comes;
    // returns the log.
    static std::string Run(const std::string& commands, const std::string& fields)
    {
        UseInput(commands + "GOTO fields\n" + fields);
        RunCommands(InpPath);
        return TakeLog();
    }
};

const char* const CoSearch = "BASE READ <base> </base>\nZMATRIX co FREEZM <zc> </zc>\nREGPRM INPVORN <reg> </reg>\n";

std::string SearchCoFields(const std::string& base, const std::string& reg, const std::string& control)
{
    return "<base>\nmolecules co\nShowSearchInfo 0\n" + base +
           "</base>\n<co>\nformula CO\n</co>\n<zc>\nC\nO 1 rco\nrco 1.13 0.0 1\n</zc>\n<reg>\n" + reg +
           "</reg>\n<sc>\n" + control + "</sc>\n";
}

// Water with its bond as group 1 and its angle as group 2.
std::string WaterFields(const std::string& base, const std::string& reg, const std::string& control)
{
    return "<base>\nmolecules water\nShowSearchInfo 0\n" + base +
           "</base>\n<water>\nformula H2O\n</water>\n<zw>\nO\nH 1 roh\nH 1 roh 2 ahoh\nroh 0.96 0.0 1\n"
           "ahoh 104.0 0.0 2\n</zw>\n<reg>\n" +
           reg + "</reg>\n<sc>\n" + control + "</sc>\n";
}
const char* const WaterSearch =
    "BASE READ <base> </base>\nZMATRIX water FREEZM <zw> </zw>\nREGPRM INPVORN <reg> </reg>\n";

// The text padded with blanks to n characters, and a line end.
std::string Padded(const std::string& text, std::size_t n)
{
    return text + std::string(n - text.size(), ' ') + "\n";
}

bool SearchHas(const std::string& log, const std::string& text)
{
    return log.find(text) != std::string::npos;
}
} // namespace

TEST_F(SearchTest, ScanOfOneBondAgainstItsTarget)
{
    const std::string log = Run(std::string(CoSearch) + "SEARCH SCAN REGPRM <sc> </sc>\n",
                                SearchCoFields("", "1 1.10 0.01\n", "# group min steps max\n1 1.05 101 1.15\n"));
    EXPECT_TRUE(SearchHas(log, " Number of points: 1.010000e+02\n")) << log;
    EXPECT_TRUE(SearchHas(log, "max=2.5000000000e+01\n"));
    EXPECT_TRUE(SearchHas(log, " Total 101 points tested.\n"));
    // The table in grid order: first, middle and last point.
    const std::size_t first = log.find("  1.05000000e+00   2.5000000000e+01   2.5000000000e+01\n");
    const std::size_t middle = log.find("  1.10000000e+00 ");
    const std::size_t last = log.find("  1.15000000e+00   2.5000000000e+01   2.5000000000e+01\n");
    ASSERT_NE(first, std::string::npos);
    EXPECT_LT(first, middle);
    EXPECT_LT(middle, last);
    EXPECT_NE(last, std::string::npos);
    EXPECT_TRUE(SearchHas(log, "      1     1.10000000     1.10000000  7.0711e-03 ")) << log;
    EXPECT_TRUE(SearchHas(log, "  3.00e+00     1.05000000     1.15000000\n"));
    // No correlations for one group; the search leaves no refinement behind.
    EXPECT_FALSE(SearchHas(log, "Matrix of correlations"));
    EXPECT_FALSE(LastLsq);
}

TEST_F(SearchTest, SearchLeavesTheLastRefinementAlone)
{
    Run(std::string(CoSearch) + "MINIMIZE REGPRM\n", SearchCoFields("", "1 1.10 0.01\n", "1 1.05 11 1.15\n"));
    ASSERT_TRUE(LastLsq);
    const LsqState* before = LastLsq.get();
    const double x2Reg = LastLsq->x2Reg, esd = LastLsq->groups[0].esd;
    const std::string log = Run("SEARCH SCAN REGPRM <sc> </sc>\n", SearchCoFields("", "1 1.10 0.01\n", "1 1.05 11 1.15\n"));
    EXPECT_TRUE(SearchHas(log, " Total 11 points tested.\n"));
    EXPECT_EQ(LastLsq.get(), before);
    EXPECT_EQ(LastLsq->x2Reg, x2Reg);
    EXPECT_EQ(LastLsq->groups[0].esd, esd);
}

// Grid of 3 x 4 steps: 12 points, the last group fastest, from (min1, min2) to
// (max1, max2); a range of one step stays at its minimum.
TEST_F(SearchTest, GridRunsTheLastGroupFastest)
{
    SearchMode = SearchScan;
    Search.ranges = {{1, 3, 0, 0.0, 2.0}, {2, 4, -1, 10.0, 13.0}};
    RealVec v = dvector(1, 2);
    std::vector<std::pair<double, double>> got;
    while (SearchNextPoint(nullptr, v)) got.emplace_back(v[1], v[2]);
    ASSERT_EQ(got.size(), 12u);
    for (std::size_t i = 0; i < got.size(); i++) {
        EXPECT_DOUBLE_EQ(got[i].first, static_cast<double>(i / 4)) << i;
        EXPECT_DOUBLE_EQ(got[i].second, 10.0 + static_cast<double>(i % 4)) << i;
    }
    Search.ranges = {{1, 1, -1, 0.25, 0.75}};
    RealVec w = dvector(1, 1);
    ASSERT_EQ(SearchNextPoint(nullptr, w), 1);
    EXPECT_EQ(w[1], 0.25);
    EXPECT_EQ(SearchNextPoint(nullptr, w), 0);
}

// Ten targets, five on each group of water, whose sums at the grid's middle point
// are 2 + 2 = 4: with relative weighting every X^2 is scaled by (10 - 2)/4 = 2.
// Without a target of the scanned angle, X^2 is the same (0) everywhere: all
// weights are 1 and the statistics are the plain ones of 103..107 deg: mean 105,
// standard deviation sqrt(2).
TEST_F(SearchTest, ScalingAndPlainStatistics)
{
    const std::string reg =
        "1 0.95 0.01\n1 0.97 0.01\n1 0.96 0.01\n1 0.96 0.01\n1 0.96 0.01\n"
        "2 103.0 1.0\n2 105.0 1.0\n2 104.0 1.0\n2 104.0 1.0\n2 104.0 1.0\n";
    std::string log = Run(std::string(WaterSearch) + "SEARCH SCAN REGPRM <sc> </sc>\n",
                          WaterFields("", reg, "1 0.95 3 0.97\n2 103.0 3 105.0\n"));
    EXPECT_TRUE(SearchHas(log, "X^2 has been scaled (factor=2.000000e+00).\n")) << log;
    EXPECT_TRUE(SearchHas(log, " Total 9 points tested.\n"));
    EXPECT_TRUE(SearchHas(log, " Matrix of correlations:\n"));
    // Under absolute weighting nothing is scaled.
    FreshRun();
    log = Run(std::string(WaterSearch) + "SEARCH SCAN REGPRM <sc> </sc>\n",
              WaterFields("MinAbsWeighting 1\n", reg, "1 0.95 3 0.97\n2 103.0 3 105.0\n"));
    EXPECT_FALSE(SearchHas(log, "X^2 has been scaled"));

    FreshRun();
    log = Run(std::string(WaterSearch) + "SEARCH SCAN REGPRM <sc> </sc>\n",
              WaterFields("", "1 0.96 0.01\n", "2 103.0 5 107.0\n"));
    EXPECT_TRUE(SearchHas(log, "min=0.0000000000e+00 max=0.0000000000e+00\n")) << log;
    EXPECT_TRUE(SearchHas(log, "      2   103.00000000   105.00000000  1.4142e+00 ")) << log;
    EXPECT_TRUE(SearchHas(log, "   103.00000000   107.00000000\n"));
}

// The best point of a 2 x 2 grid over both groups of water and the multi-
// dimensional table, the second group across.
TEST_F(SearchTest, TableOfTwoGroups)
{
    const std::string log = Run(std::string(WaterSearch) + "SEARCH SCAN REGPRM <sc> </sc>\n",
                                WaterFields("MinAbsWeighting 1\n", "1 0.96 0.01\n2 104.0 1.0\n",
                                            "1 0.95 2 0.96\n2 104.0 2 105.0\n"));
    EXPECT_TRUE(SearchHas(log, " Multi-dimensional scan results (total functional X^2):\n \n"
                         " Par.    1 values:   Parameter 2 values: \n"
                         " =================== ------------------------\n"
                         "        BLOCS         1.0400e+02  1.0500e+02 \n"
                         " =================== ------------------------\n"
                         "      9.50000000e-01  1.0000e+00  2.0000e+00\n"
                         "      9.60000000e-01 "))
        << log;
    // The best point, (0.96, 104): X^2 there is 0 but for the rounding of the grid.
    EXPECT_TRUE(SearchHas(log, "e-28  1.0000e+00\n =================== ------------------------\n        BLOCS "));
    EXPECT_TRUE(SearchHas(log, "      1     0.96000000 "));
    EXPECT_TRUE(SearchHas(log, "      2   104.00000000 "));
}

// The same seed gives the same random points in two program runs (two processes
// from the same state); a second RAND in one run draws other points, as the
// shuffle table of the first draws is kept (which points depends on how many the
// first drew in its second, so only the first RAND is compared across runs).
TEST_F(SearchTest, RandomPointsFollowTheSeed)
{
    const std::string fields = SearchCoFields("SearchTime 0.0\nSearchRngSeed 4711\n", "1 1.10 0.01\n", "1 1.00 1 1.20\n");
    const std::string commands = std::string(CoSearch) + "SEARCH RAND REGPRM <sc> </sc>\n";
    UseInput(commands + "SEARCH RAND REGPRM <sc> </sc>\nGOTO fields\n" + fields);
    const auto firstPoints = [](const std::string& log) {
        std::vector<std::string> rows;
        std::size_t at = 0;
        while ((at = log.find(" prm. values in group(s): 1\n", at)) != std::string::npos) {
            at = log.find(">>>\n", at) + 4;
            rows.push_back(log.substr(at, log.find('\n', at) - at));
        }
        return rows;
    };
    const TempDir dir;
    const std::string path = dir.file("rand");
    std::vector<std::vector<std::string>> runs;
    for (int run = 0; run < 2; run++) {
        std::fflush(nullptr);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            LogFile = std::tmpfile();  // a log of its own, not the one shared with the parent
            RunCommands(InpPath);
            std::FILE* f = std::fopen(path.c_str(), "w");
            for (const std::string& r : firstPoints(TakeLog())) std::fprintf(f, "%s\n", r.c_str());
            std::fclose(f);
            _exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        std::ifstream in(path);
        std::vector<std::string> rows;
        for (std::string line; std::getline(in, line);) rows.push_back(line);
        runs.push_back(rows);
    }
    ASSERT_EQ(runs[0].size(), 2u);
    ASSERT_EQ(runs[1].size(), 2u);
    EXPECT_EQ(runs[0][0], runs[1][0]);
    EXPECT_NE(runs[0][0], runs[0][1]);
}

// A control file read whole: lines of 500 characters are read, longer ones end the
// run; the ranges keep their order.
TEST_F(SearchTest, ControlLinesOfAtMost500Characters)
{
    const std::string path = UseInput("# comment\n" + Padded("3 1.0 4 2.0", 500) + "1 -5 2 5 and more\n");
    ASSERT_EQ(ReadSearchData(path.c_str(), nullptr, nullptr), 0);
    ASSERT_EQ(Search.ranges.size(), 2u);
    EXPECT_EQ(Search.ranges[0].group, 3);
    EXPECT_EQ(Search.ranges[0].nsteps, 4);
    EXPECT_EQ(Search.ranges[1].min, -5.0);
    EXPECT_EQ(Search.ranges[1].max, 5.0);
    const std::string tooLong = UseInput(Padded("1 1.0 3 1.2", 501));
    EXPECT_EXIT(ReadSearchData(tooLong.c_str(), nullptr, nullptr), testing::ExitedWithCode(1),
                Literal("is too long! Max allowed length is 500."));
    EXPECT_EQ(ReadSearchData("/nonexistent/vorn_search", nullptr, nullptr), 1);
}

TEST_F(SearchTest, RefusedControlDataAndSetUp)
{
    // Each case's child is forked where it stands: re-running the test up to its case
    // would run every earlier case's job again.
    ForkedDeathTests fast;
    const struct {
        std::string command;
        std::string control;
        const char* log;
        const char* fatal;
    } cases[] = {
        {"SEARCH SCAN REGPRM <sc> </sc>", "0 1.0 3 1.2\n", "Invalid group number 0\n",
         "SEARCH: reading of control data failed"},
        {"SEARCH SCAN REGPRM <sc> </sc>", "1 1.0 0 1.2\n", "Invalid number of steps 0\n",
         "SEARCH: reading of control data failed"},
        // A line that does not hold four numbers leaves nothing unset.
        {"SEARCH SCAN REGPRM <sc> </sc>", "1 1.0 3\n", "Invalid string: 1 1.0 3\n",
         "SEARCH: reading of control data failed"},
        {"SEARCH SCAN REGPRM <sc> </sc>", "1 1.0e999 3 1.2\n", "Invalid string: 1 1.0e999 3 1.2\n",
         "SEARCH: reading of control data failed"},
        {"SEARCH SCAN REGPRM <sc> </sc>", "# nothing\n", " ....no parameters were found.\n",
         "SEARCH: reading of control data failed"},
        {"SEARCH SCAN REGPRM <sc> </sc>", "7 1.0 3 1.2\n", "SEARCH> Cannot find parameters in group 7.\n",
         "SEARCH failed (ret=1)"},
        {"SEARCH SCAN NONE <sc> </sc>", "1 1.0 3 1.2\n", "SEARCH> Initialization of functional failed.\n",
         "SEARCH failed (ret=1)"},
        {"SEARCH RAND REGPRM <sc>", "1 1.0 3 1.2\n", "", "SEARCH=RAND: tags and functional must be defined"},
        {"SEARCH GRID REGPRM <sc> </sc>", "1 1.0 3 1.2\n", "", "SEARCH: invalid type 'GRID'"},
        {"SEARCH SCAN", "1 1.0 3 1.2\n", "", "SEARCH: incorrect syntax"},
    };
    for (const auto& c : cases) {
        FreshRun();
        UseInput(std::string(CoSearch) + c.command + "\nGOTO fields\n" + SearchCoFields("", "1 1.10 0.01\n", c.control));
        EXPECT_EXIT(
            {
                RunCommands(InpPath);
                const std::string log = TakeLog();
                std::fprintf(stderr, "%s", log.c_str());
            },
            testing::ExitedWithCode(1), Literal(c.fatal))
            << c.command << " / " << c.control;
        if (*c.log) {
            // The log line before the end of the run.
            const pid_t pid = fork();
            if (pid == 0) {
                RunCommands(InpPath);
                _exit(0);
            }
            int status = 0;
            waitpid(pid, &status, 0);
            std::string log = TakeLog();
            EXPECT_TRUE(SearchHas(log, c.log)) << c.control << "\n" << log;
        }
    }
}

// Values of a refined mole fraction in a mixture of CO and water: 0.3 stays and
// water receives 0.7; a value above 1 is scaled back to 1 (water 0); a negative
// one becomes 0 (water 1).
TEST_F(SearchTest, MoleFractionValuesStayInTheMixture)
{
    Run("BASE READ <base> </base>\nZMATRIX co FREEZM <zc> </zc>\nZMATRIX water FREEZM <zw> </zw>\n",
        "<base>\nmolecules co water\n</base>\n<co>\nformula CO\nmolx 0.5\nvarx 5\n</co>\n<water>\nformula H2O\n"
        "</water>\n<zc>\nC\nO 1 1.13\n</zc>\n<zw>\nO\nH 1 0.96\nH 1 0.96 2 104.0\n</zw>\n");
    LsqState st;
    st.funcs = FuncGedSms;
    ASSERT_EQ(MinCollectPrms(&st, 0, nullptr), 0);
    ASSERT_EQ(st.groupCount(), 1);
    ASSERT_EQ(st.groups[0].type, PrmMolx);
    const struct {
        double request, co, water;
    } cases[] = {{0.3, 0.3, 0.7}, {1.3, 1.0, 0.0}, {-0.2, 0.0, 1.0}};
    for (const auto& c : cases) {
        RealVec v = dvector(1, 1);
        v[1] = c.request;
        MinCalcFuncSearch(v, 0, 0, &st, MathInfo.xmax);
        EXPECT_NEAR(MolList[0].molx, c.co, 1e-15) << c.request;
        EXPECT_NEAR(MolList[1].molx, c.water, 1e-15) << c.request;
    }
    // Value mode with undo puts the previous value back when X^2 exceeds the limit.
    RealVec v = dvector(1, 1);
    v[1] = 0.25;
    MinCalcFuncSearch(v, 0, 1, &st, -1.0);
    EXPECT_EQ(MolList[0].molx, 0.0);
    EXPECT_EQ(MolList[1].molx, 1.0);
    LsqFree(st);
}

// A restraint of the H...H distance 2 r sin(a/2) of water ties bond and angle: along
// the valley of equal distance the weights correlate them negatively and strongly.
TEST_F(SearchTest, RestraintCorrelatesBondAndAngle)
{
    const std::string log =
        Run("BASE READ <base> </base>\nZMATRIX water FREEZM <zw> </zw>\nRESTRGEOM water INPVORN <rg> </rg>\n"
            "SEARCH SCAN RESTRGEOM <sc> </sc>\n",
            WaterFields("MinAbsWeighting 1\n", "", "1 0.94 21 0.98\n2 102.0 21 107.0\n") +
                "<rg>\nbond 2 3 1.52 0.01\n</rg>\n");
    EXPECT_TRUE(SearchHas(log, " Total 441 points tested.\n")) << log;
    EXPECT_TRUE(SearchHas(log, "\n Large correlations: \n")) << log;
    EXPECT_TRUE(SearchHas(log, "[  2:  1]->-0.")) << log;
    EXPECT_TRUE(SearchHas(log, " \n SearchSearch")) << log;
}
