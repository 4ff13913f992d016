// Curvista's automatic shifts: the buffer of placed curves with its interpolation, the
// shifts below and above it, and the five passes over the curves of one plot, checked
// against shifts worked out by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/curvista/shifts.h"

namespace {
// A set of one plot with the given columns (column 0 the abscissa).
PlotSet MakeSet(int first, const std::vector<std::vector<double>>& columns)
{
    PlotSet set;
    set.first = first;
    set.second = 1;
    set.npts = static_cast<int>(columns[0].size());
    set.values = columns;
    set.shift.assign(columns.size(), 0.0);
    set.group = 1;
    return set;
}

ColumnMap Columns(const std::vector<unsigned>& bits)
{
    ColumnMap map;
    map.headerCount = static_cast<int>(bits.size());
    for (std::size_t k = 0; k < bits.size(); k++)
        map.kept.push_back({bits[k], DataTypeIndex(bits[k]), static_cast<int>(k)});
    return map;
}

int Shifts(const CurvistaSettings& s, CurveData& data, std::string* out = nullptr)
{
    std::vector<int> groups(data.columns.kept.size(), 1);
    groups[0] = 0;
    testing::internal::CaptureStdout();
    int rc = AutoShifts(s, data, groups, 1, 1);
    std::string o = testing::internal::GetCapturedStdout();
    if (out) *out = o;
    return rc;
}

TEST(CurvistaShifts, BufferInterpolatesTheCurvesThatSpanX)
{
    CurveBuf buf;
    const double xa[] = {0.0, 1.0, 2.0, 4.0}, ya[] = {0.0, 2.0, 2.0, 6.0};
    const double xb[] = {1.5, 3.0}, yb[] = {10.0, 13.0};
    AddCurveBuf(buf, 4, xa, ya, 1.0);
    AddCurveBuf(buf, 2, xb, yb, 0.0);
    const double one[] = {9.0};
    AddCurveBuf(buf, 1, one, one, 0.0);  // a single point brackets nothing: left out
    EXPECT_EQ(buf.size(), 2u);
    struct Case {
        double x;
        int count;
        double min, max;
    };
    // Walked in an order that moves the stored brackets both ways.
    const Case cases[] = {{3.0, 2, 5.0, 13.0}, {0.5, 1, 2.0, 2.0}, {1.5, 2, 3.0, 10.0},
                          {4.0, 1, 7.0, 7.0},  {0.0, 1, 1.0, 1.0}, {2.0, 2, 3.0, 11.0},
                          {-1.0, 0, BufNoMin, BufNoMax}, {5.0, 0, BufNoMin, BufNoMax}};
    for (const Case& c : cases) {
        double mn = 0, mx = 0;
        int count = -1;
        ASSERT_EQ(CurveBufMinMax(buf, c.x, mn, mx, count), 0);
        EXPECT_EQ(count, c.count) << c.x;
        EXPECT_DOUBLE_EQ(mn, c.min) << c.x;
        EXPECT_DOUBLE_EQ(mx, c.max) << c.x;
    }
}

TEST(CurvistaShifts, EqualAbscissaeAreAStepError)
{
    CurveBuf buf;
    // The last two abscissae are equal: the look-up at the end brackets them.
    const double x[] = {0.0, 1.0, 1.0}, y[] = {0, 1, 2};
    AddCurveBuf(buf, 3, x, y, 0.0);
    double mn, mx;
    int count;
    testing::internal::CaptureStderr();
    EXPECT_EQ(CurveBufMinMax(buf, 1.0, mn, mx, count), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "linear interpolation: step error.");
}

TEST(CurvistaShifts, BelowAndAboveTheBuffer)
{
    CurveBuf buf;
    const double x[] = {0.0, 1.0, 2.0}, base[] = {0.0, 1.0, 0.0};
    const double y[] = {0.5, 0.0, 3.0};
    double mn, mx, sh;
    testing::internal::CaptureStdout();
    EXPECT_EQ(ShiftAboveBuf(buf, 3, x, y, mn, mx, sh), 0);  // empty buffer: no shift
    EXPECT_EQ(sh, 0.0);
    EXPECT_EQ(mn, 0.0);
    EXPECT_EQ(mx, 3.0);
    AddCurveBuf(buf, 3, x, base, 0.0);
    EXPECT_EQ(ShiftAboveBuf(buf, 3, x, y, mn, mx, sh), 0);
    EXPECT_DOUBLE_EQ(sh, 1.0);  // at x = 1 the curve must rise by 1
    EXPECT_EQ(ShiftBelowBuf(buf, 3, x, y, mn, mx, sh), 0);
    EXPECT_DOUBLE_EQ(sh, -3.0);  // at x = 2 it must sink by 3
    const double far[] = {5.0, 6.0};
    EXPECT_EQ(ShiftBelowBuf(buf, 2, far, far, mn, mx, sh), 0);
    EXPECT_EQ(sh, 0.0);  // no overlap
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "bcs> n=3 Nbuf=0\nbcs> n=3 Nbuf=1\nbcs> n=3 Nbuf=1\nbcs> n=2 Nbuf=1\n");
}

// Total Int. y = x and y = x + 1 on [0, 1] in two sets: the first goes up by 0.2 of
// its own range (0.2); the second lies 0.8 above the first placed curve, so it comes
// down to it and keeps the same 0.2 of the first range: -1 + 0.2 + 0.2 = -0.6.
TEST(CurvistaShifts, TwoIntensitySetsAreStacked)
{
    CurveData data;
    data.columns = Columns({TypeS, TypeInt});
    data.sets.push_back(MakeSet(1, {{0.0, 0.5, 1.0}, {0.0, 0.5, 1.0}}));
    data.sets.push_back(MakeSet(2, {{0.0, 0.5, 1.0}, {1.0, 1.5, 2.0}}));
    CurvistaSettings s;
    std::string out;
    ASSERT_EQ(Shifts(s, data, &out), 0);
    EXPECT_DOUBLE_EQ(data.sets[0].shift[1], 0.2);
    EXPECT_DOUBLE_EQ(data.sets[1].shift[1], -0.6);
    EXPECT_NE(out.find("Total experimental intensity (1-1)> i=1, j=1, k=0, l=1 (shift=0.200000)\n"),
              std::string::npos);
    EXPECT_NE(out.find("shiftMult=1.000000\n"), std::string::npos);
    EXPECT_NE(out.find("Total experimental intensity (2-1) AutoShift=-0.600000\n"), std::string::npos);

    s.shiftmult = 2.0;
    for (PlotSet& set : data.sets) set.shift.assign(2, 0.0);
    ASSERT_EQ(Shifts(s, data), 0);
    EXPECT_DOUBLE_EQ(data.sets[1].shift[1], -1.2);
}

// sM(s) of one set: Exp. and Thr. share 0.5 of the Exp. range (range 4 -> 2); Delta
// goes below both by a full range of itself. Worked by hand: placed Exp. 2, 1, 5 and
// Thr. 3, 1, 4 at s = 1, 2, 3; lowest 2, 1, 4; minus Delta 1, -1, 0 gives 1, 2, 4;
// the smallest 1 minus the Delta range 2 is -1.
TEST(CurvistaShifts, DeltaSmsGoesBelowTheSharedSmsShift)
{
    CurveData data;
    data.columns = Columns({TypeS, TypeSms, TypeTsms, TypeDsms, TypeSmss});
    data.sets.push_back(MakeSet(1, {{1.0, 2.0, 3.0},
                                    {0.0, -1.0, 3.0},
                                    {1.0, -1.0, 2.0},
                                    {1.0, -1.0, 0.0},
                                    {0.5, 0.5, 0.5}}));
    data.sets[0].shift[4] = 7.0;
    CurvistaSettings s;
    ASSERT_EQ(Shifts(s, data), 0);
    EXPECT_DOUBLE_EQ(data.sets[0].shift[1], 2.0);
    EXPECT_DOUBLE_EQ(data.sets[0].shift[2], 2.0);
    EXPECT_DOUBLE_EQ(data.sets[0].shift[3], -1.0);
    EXPECT_EQ(data.sets[0].shift[4], 7.0);  // smss keeps its shift without a deviation flag

    s.smsErrBars = 1;
    std::string out;
    ASSERT_EQ(Shifts(s, data, &out), 0);
    EXPECT_EQ(data.sets[0].shift[4], 0.0);
    EXPECT_EQ(out.find("sM(s) Std. dev (1-1)>"), std::string::npos);
    EXPECT_NE(out.find("sM(s) Std. dev (1-1) AutoShift=0.000000\n"), std::string::npos);
}

// Background and Total Int. of one set share one shift; Delta Int. goes below by half
// of its own range.
TEST(CurvistaShifts, IntensityColumnsOfASetShareTheirShift)
{
    CurveData data;
    data.columns = Columns({TypeS, TypeInt, TypeBgl, TypeDint});
    data.sets.push_back(MakeSet(1, {{1.0, 2.0}, {5.0, 9.0}, {4.0, 6.0}, {1.0, 3.0}}));
    CurvistaSettings s;
    ASSERT_EQ(Shifts(s, data), 0);
    EXPECT_DOUBLE_EQ(data.sets[0].shift[1], 0.8);
    EXPECT_DOUBLE_EQ(data.sets[0].shift[2], 0.8);
    // lowest placed: 4.8 and 6.8; minus Delta 1 and 3: 3.8, 3.8; minus 0.5 x 2.
    EXPECT_DOUBLE_EQ(data.sets[0].shift[3], 2.8);
}
}  // namespace
