// Text graphs: cells, marks and their precedence, the frame, PLOT SMS and the graphs
// that have no scale.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/parser.h"
#include "core/settings.h"
#include "intensity/curves.h"
#include "report/plottext.h"
#include "report/printcmd.h"
#include "tests/unit/intensity/curve_fixture.h"

namespace {
class PlotTextTest : public CurveTest {
protected:
    void SetUp() override
    {
        CurveTest::SetUp();
        saved_ = Cfg;
        Cfg.Wplot = 4;
        Cfg.Hplot = 2;
    }
    void TearDown() override
    {
        Cfg = saved_;
        CurveTest::TearDown();
    }
    // The log written since the last call.
    std::string Fresh()
    {
        const std::string all = Logged();
        const std::string fresh = all.substr(seen_);
        seen_ = all.size();
        return fresh;
    }
    GlobalSettings saved_;
    std::size_t seen_ = 0;
};

PlotSeries Series(const std::vector<double>& x, const std::vector<double>& y)
{
    PlotSeries s;
    s.n = static_cast<int>(x.size());
    s.x = x.data();
    s.y = y.data();
    return s;
}
} // namespace

TEST_F(PlotTextTest, CellsMarksAndFrame)
{
    // Scales 4/4 and 2/2. '#' at both corners hides the '*' at (0, 0); the '@' at
    // y = 0.5 and 1.5 lie exactly half-way and go to the lower row.
    const std::vector<double> x1 = {0.0, 4.0}, y1 = {0.0, 2.0};
    const std::vector<double> x2 = {2.0, 0.0}, y2 = {1.0, 0.0};
    const std::vector<double> x3 = {1.0, 3.0}, y3 = {0.5, 1.5};
    EXPECT_EQ(PlotText(Series(x1, y1), Series(x2, y2), Series(x3, y3)), 0);
    EXPECT_EQ(Logged(), " -----\n"
                        "     #\n"
                        "   *@ \n"
                        " #@   \n"
                        " -----\n");
}

TEST_F(PlotTextTest, GraphsWithoutAScale)
{
    const std::vector<double> x = {1.0, 2.0}, flat = {3.0, 3.0}, wide = {-1e308, 1e308};
    EXPECT_EQ(PlotText(Series(x, wide), PlotSeries{}, PlotSeries{}), 1);
    EXPECT_EQ(PlotText(PlotSeries{}, PlotSeries{}, PlotSeries{}), 1);
    EXPECT_EQ(Logged(), "");
}

// Values that all coincide go to the middle row (Hplot 2: row 1) or the middle
// column (Wplot 4: column 2); a single point to the middle of both.
TEST_F(PlotTextTest, FlatGraphsOnTheMiddleRow)
{
    const std::vector<double> x = {1.0, 2.0}, flat = {3.0, 3.0}, one = {5.0};
    EXPECT_EQ(PlotText(Series(x, flat), PlotSeries{}, PlotSeries{}), 0);
    EXPECT_EQ(Fresh(), " -----\n"
                        "      \n"
                        " #   #\n"
                        "      \n"
                        " -----\n");
    EXPECT_EQ(PlotText(Series(flat, x), PlotSeries{}, PlotSeries{}), 0);
    EXPECT_EQ(Fresh(), " -----\n"
                        "   #  \n"
                        "      \n"
                        "   #  \n"
                        " -----\n");
    EXPECT_EQ(PlotText(Series(one, one), PlotSeries{}, PlotSeries{}), 0);
    EXPECT_EQ(Fresh(), " -----\n"
                        "      \n"
                        "   #  \n"
                        "      \n"
                        " -----\n");
}

TEST_F(PlotTextTest, PlotSmsDrawsEveryCurveWithPoints)
{
    InpLine line;
    ParseLine("PLOT SMS", line);
    EXPECT_EQ(PlotCommand(line), 0);
    EXPECT_EQ(Logged(), "");

    GedCurveSets.resize(2);
    GedCurveSets[0].curves.resize(1);
    GedCurveSets[1].curves.resize(2);
    IntAllocPoints(1, 1, 3);
    GedCurve& c = Curve(1, 1);
    c.s = {1.0, 2.0, 3.0};
    c.smsExp = {0.0, -1.0, 1.0};
    EXPECT_EQ(PlotCommand(line), 0);
    EXPECT_EQ(Fresh(), "  Curve (2-2): \n"
                        " -----\n"
                        "     #\n"
                        " #    \n"
                        "   #  \n"
                        " -----\n");

    // A curve whose sM(s) is flat (as before any background) lies on the middle row.
    c.smsExp = {0.0, 0.0, 0.0};
    EXPECT_EQ(PlotCommand(line), 0);
    EXPECT_EQ(Fresh(), "  Curve (2-2): \n"
                        " -----\n"
                        "      \n"
                        " # # #\n"
                        "      \n"
                        " -----\n");

    // Only a spread beyond the double range has no scale.
    c.smsExp = {-1e308, 0.0, 1e308};
    EXPECT_EXIT(PlotCommand(line), testing::ExitedWithCode(1),
                Quoted("PLOT> 2-2: Curve cannot be plotted (s from 1.000000 to 3.000000, sM(s) from "
                       "-1.000000e+308 to 1.000000e+308)."));
}
