// The sector function: models, the splines of the reduced points against the table
// splines of the numerical library and SciPy (tests/fixtures/sector_reference.py),
// changes of single points, the field reader and smoothing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../inputfile.h"
#include "intensity/sector.h"
#include "numerics/spline.h"

namespace {
// Twelve radii, 10 apart, with slowly rising reduced values. The spline tests and the smoothing
// test share them, and the SciPy references below are built from them.
const std::vector<double> Radii = {20.0, 30.0, 40.0, 50.0, 60.0, 70.0, 80.0, 90.0, 100.0, 110.0, 120.0, 130.0};
const std::vector<double> Reduced = {0.9012, 0.9268, 0.9401, 0.9633, 0.9752, 0.9977,
                                     1.0082, 1.0251, 1.0327, 1.0511, 1.0574, 1.0702};
// SciPy: the points smoothed with the penalty that minimises the generalized
// cross-validation score, and the natural spline through the smoothed points with its
// slope at radii inside and outside the table.
const std::vector<double> Smoothed = {0.904508506921308,  0.9236999449449794, 0.942444701297483,
                                      0.9605642346947324, 0.9777855266475393, 0.993995896830714,
                                      1.0089786078687193, 1.0228223087437631, 1.0356921095155385,
                                      1.047895517911369,  1.0595670789755602, 1.0710455656482956};
// Radii 5 and 150 lie outside the table range 20..130, 100 is a node and the others fall between
// nodes. This covers extrapolation on both sides as well as interpolation.
const std::vector<double> SectorAt = {5.0, 25.0, 64.5, 100.0, 127.25, 150.0};
// At r=100 the value equals Smoothed[8], the smoothed point at that radius, as a spline through
// the smoothed points must give.
const std::vector<double> ValueAt = {0.8758867710465649, 0.9141373101652965, 0.9852197580869118,
                                     1.0356921095155385, 1.0678947135464136, 1.0941378260746106};
const std::vector<double> SlopeAt = {0.0018684146463995273, 0.001921349417843993, 0.0016282618858861528,
                                     0.0012501826335910146, 0.001146105436867232, 0.0011726512987617118};
// 2 pi (r/100)^3 at those radii.
const std::vector<double> ModelAt = {0.0007853981633974484, 0.09817477042468103, 1.686005597985505,
                                     6.283185307179586,     12.946525807465962,  21.205750411731103};

// Writes each point as "r value 0.01", for example "20.0 0.9012 0.01". The third column is the
// standard deviation, which the smoothing test expects to find unchanged afterwards.
std::string PointsField(const std::vector<double>& r, const std::vector<double>& v)
{
    std::string text;
    char line[80];
    for (std::size_t i = 0; i < r.size(); i++) {
        std::snprintf(line, sizeof line, "%.1f %.4f 0.01\n", r[i], v[i]);
        text += line;
    }
    return text;
}

// TearDown frees both global records, so points left by one test are not seen by the next.
class Sector : public testing::Test {
protected:
    void SetUp() override { FreshRun(); }
    void TearDown() override
    {
        SecFree(GedSector);
        SecFree(GedRegSector);
    }
    // Reads the field between <S> and </S> into the record.
    static int Read(const std::string& field, int mode, SectorFunction& sec = GedSector)
    {
        // STOP is put in front so that the field stands after it, as in a real input. ReadSec then
        // searches for the <S> and </S> tags.
        UseInput("STOP\n<S>\n" + field + "</S>\n");
        return ReadSec("<S>", "</S>", sec, mode);
    }
};
} // namespace

TEST_F(Sector, Models)
{
    const SectorFunction& s = GedSector;
    EXPECT_EQ(s.model, SecModelRpn);
    // Worked value: at r=50 the default model gives 2 pi (0.5)^3 = pi/4 = 0.7853981633974483.
    EXPECT_DOUBLE_EQ(SecModel(s, 50.0), 0.7853981633974483);
    for (std::size_t i = 0; i < SectorAt.size(); i++) EXPECT_NEAR(SecModel(s, SectorAt[i]), ModelAt[i], 1e-14 * ModelAt[i]);
    // Without points the reduced part is neutral.
    EXPECT_EQ(RedSecValue(s, 50.0), 1.0);
    EXPECT_EQ(RedSecStdev(s, 50.0), 1.0);
    EXPECT_EQ(RedSecDeriv(s, 50.0), 0.0);
    EXPECT_EQ(SecValue(s, 50.0), SecModel(s, 50.0));

    SectorFunction k = GedSector;
    // With A=2, n=2 and rmax=10, the check expects 2 sin(5/10)^2 at r=5.
    k.model = SecModelSinpn;
    k.A = 2.0;
    k.n = 2.0;
    k.rmax = 10.0;
    EXPECT_NEAR(SecModel(k, 5.0), 2.0 * std::pow(std::sin(0.5), 2), 1e-15);
    k.model = SecModelConst;
    EXPECT_EQ(SecModel(k, 123.0), 2.0);
    // Model 4 is none of the known ones. SecValue fails with the same message as SecModel, so it
    // evaluates the model first.
    k.model = 4;
    EXPECT_EXIT(SecModel(k, 1.0), testing::ExitedWithCode(1), "Unknown model for sector function\\.");
    EXPECT_EXIT(SecValue(k, 1.0), testing::ExitedWithCode(1), "Unknown model for sector function\\.");
    // BASE allows rmax 0, which leaves no finite value.
    k.model = SecModelRpn;
    k.rmax = 0.0;
    EXPECT_EXIT(SecModel(k, 1.0), testing::ExitedWithCode(1),
                "SecModel> No finite sector model value at r=1\\.000000 \\(A=2\\.000000, n=2\\.000000, "
                "rmax=0\\.000000\\)\\.");
}

TEST_F(Sector, PointsAndTheirSplines)
{
    SectorFunction& s = GedSector;
    SecAlloc(s, 12);
    EXPECT_EQ(s.sigma, std::vector<double>(12, 1.0));
    for (int i = 0; i < 12; i++)
        SetRedSec(s, i, SecSetR | SecSetRed, Radii[static_cast<std::size_t>(i)],
                  Reduced[static_cast<std::size_t>(i)], 0.0);
    // The two-field calls above store radius and value without splining. This single call, with
    // only spline flags, then rebuilds the value and sigma splines of the whole record, and its
    // value arguments are ignored.
    SetRedSec(s, 0, SecSplineRed | SecSplineSigma, 0.0, 0.0, 0.0);
    // Against the table splines of the numerical library, inside and outside the radii.
    RealVec x(1, 12), y(1, 12), y2(1, 12);
    for (int i = 1; i <= 12; i++) {
        x[i] = Radii[static_cast<std::size_t>(i - 1)];
        y[i] = Reduced[static_cast<std::size_t>(i - 1)];
    }
    // End slopes of 1e30 make spline_y2 build natural end conditions, the same kind the sector
    // record is expected to use.
    spline_y2(x, y, 12, 1e30, 1e30, y2);
    // The cases are -10 and 200 outside the table, 20 and 130 at its ends, and points between
    // nodes. The all-ones sigma spline must stay at 1 everywhere.
    for (double r : {-10.0, 20.0, 33.3, 75.0, 129.9, 130.0, 200.0}) {
        double v, d;
        splint_ran(x, y, y2, 12, &v, r);
        spld1y(x, y, y2, 12, &d, r);
        EXPECT_NEAR(RedSecValue(s, r), v, 1e-14) << r;
        EXPECT_NEAR(RedSecDeriv(s, r), d, 1e-15) << r;
        EXPECT_NEAR(SecValue(s, r), SecModel(s, r) * v, 1e-13 * std::fabs(SecModel(s, r))) << r;
        EXPECT_NEAR(RedSecStdev(s, r), 1.0, 1e-15) << r;
    }

    // The engine's derivative steps leave the point and its spline as they were.
    const double before = RedSecValue(s, 65.0);
    // Point 4 is r=60, so r=65 lies in an interval that depends on it. The steps add 1e-4, -2e-4
    // and 1e-4, a net change of 0. The last step skips the respline, and the separate SecSplineRed
    // call on index 0 rebuilds it.
    AddRedSec(s, 4, SecSetRed | SecSplineRed, 0.0, 1e-4, 0.0);
    EXPECT_GT(RedSecValue(s, 65.0), before);
    AddRedSec(s, 4, SecSetRed | SecSplineRed, 0.0, -2e-4, 0.0);
    AddRedSec(s, 4, SecSetRed, 0.0, 1e-4, 0.0);
    AddRedSec(s, 0, SecSplineRed, 0.0, 0.0, 0.0);
    EXPECT_NEAR(RedSecValue(s, 65.0), before, 1e-15);
    // The sigma of point 2 (r=40) is set to 3 and resplined. At that node the stdev spline gives
    // exactly 3.
    SetRedSec(s, 2, SecSetSigma | SecSplineSigma, 0.0, 0.0, 3.0);
    EXPECT_EQ(RedSecStdev(s, 40.0), 3.0);

    // Indices must lie in 0..npts-1, so 12 and -1 are both refused for a 12-point record.
    EXPECT_EXIT(SetRedSec(s, 12, SecSetRed, 0.0, 1.0, 0.0), testing::ExitedWithCode(1),
                "SetRedSec> Invalid index 12 \\(available points: 12\\)");
    EXPECT_EXIT(AddRedSec(s, -1, SecSplineRed, 0.0, 0.0, 0.0), testing::ExitedWithCode(1),
                "AddRedSec> Invalid index -1 \\(available points: 12\\)");
    // A radius moved onto its neighbour: the spline cannot be made.
    EXPECT_EXIT(SetRedSec(s, 1, SecSetR | SecSplineRed, 20.0, 1.0, 0.0), testing::ExitedWithCode(1),
                "spline_y2> Abscissae not increasing at point 2");
    // ... and without a respline the evaluation refuses the interval.
    SetRedSec(s, 1, SecSetR, 20.0, 1.0, 0.0);
    // r=10 lies before the first radius. The evaluation therefore uses the first interval, whose
    // ends are now both 20, and the value and derivative evaluators both exit.
    EXPECT_EXIT(RedSecValue(s, 10.0), testing::ExitedWithCode(1), "splint_ran> H error\\.");
    EXPECT_EXIT(RedSecDeriv(s, 10.0), testing::ExitedWithCode(1), "spld1y> H error\\.");

    // Freeing twice is accepted. Afterwards there are no points and no splines, and rmax is 100
    // again, so even index 0 is refused.
    SecFree(s);
    SecFree(s);
    EXPECT_EQ(s.npts, 0);
    EXPECT_TRUE(s.r.empty() && s.sy2.empty());
    EXPECT_EQ(s.rmax, 100.0);
    EXPECT_EXIT(SetRedSec(s, 0, SecSplineRed | SecSplineSigma, 0.0, 0.0, 0.0), testing::ExitedWithCode(1),
                "SetRedSec> Invalid index 0 \\(available points: 0\\)");
}

TEST_F(Sector, ReadingTotalAndReducedValues)
{
    SectorFunction& s = GedSector;
    // Mode 1 divides totals by the model: 1.5 at r=50 gives 1.5/0.7853981633974483. A given sigma
    // is divided by the model too, while a missing one stays 1.
    ASSERT_EQ(Read("# r total sigma\n50.0 1.5\n60.0 1.5 0.1\n", 1), 0);
    EXPECT_EQ(TakeLog(), " Reading sector data.\n ...Ok\n\n");
    ASSERT_EQ(s.npts, 2);
    EXPECT_DOUBLE_EQ(s.red[0], 1.5 / 0.7853981633974483);
    EXPECT_EQ(s.sigma[0], 1.0);
    const double m60 = SecModel(s, 60.0);
    EXPECT_EQ(s.red[1], 1.5 / m60);
    EXPECT_EQ(s.sigma[1], 0.1 / m60);

    // Mode 2 stores the reduced values as read, and a missing sigma again becomes 1.0.
    ASSERT_EQ(Read("50.0 1.5 0.1\n60.0 2.0\n", 2), 0);
    EXPECT_EQ(s.r, (std::vector<double>{50.0, 60.0}));
    EXPECT_EQ(s.red, (std::vector<double>{1.5, 2.0}));
    EXPECT_EQ(s.sigma, (std::vector<double>{0.1, 1.0}));
    // Two points: the spline is the straight line.
    EXPECT_NEAR(RedSecValue(s, 55.0), 1.75, 1e-15);
    EXPECT_NEAR(RedSecStdev(s, 70.0), 1.9, 1e-14);

    // A separate file is read whole.
    const std::string path = UseInput("10.0 0.5\n20.0 0.7\n30.0 0.8\n");
    // Given a path and no closing tag, ReadSec reads every line of the file as points.
    EXPECT_EQ(ReadSec(path.c_str(), nullptr, s, 2), 0);
    EXPECT_EQ(s.npts, 3);
    // A field with comments only keeps the points.
    TakeLog();
    EXPECT_EQ(Read("# nothing\n", 2), 0);
    EXPECT_EQ(s.npts, 3);
    EXPECT_EQ(TakeLog(), " Reading sector data.\n ...Ok\n\n");
}

TEST_F(Sector, FieldsThatAreRefused)
{
    // 600 blanks plus the data make a line longer than the 500-character limit the log names.
    static const std::string longLine = std::string(600, ' ') + "1.0 2.0\n";
    struct Case {
        const char* field;
        int mode;
        int rc;
        const char* log;  // the log after the announcement
    } cases[] = {
        {"50.0 1.5\n\n60.0 1.6\n", 2, 1, "  Format error.\n  Last string: \n"},
        {"50.0 1.5\n60.0 abc\n", 2, 1, "  Format error.\n  Last string: 60.0 abc\n"},
        {"50.0 1.5\n60.0 1e999\n", 2, 1, "  Format error.\n  Last string: 60.0 1e999\n"},
        {"50.0 1.5\n40.0 1.6\n", 2, 1,
         "  Sector radii must increase: 40.000000 follows 50.000000.\n  Format error.\n  Last string: 40.0 1.6\n"},
        {"50.0 1.5\n50.0 1.6\n", 2, 1,
         "  Sector radii must increase: 50.000000 follows 50.000000.\n  Format error.\n  Last string: 50.0 1.6\n"},
        {"50.0 1.5\n", 2, 1, "  Too few sector points (1): at least 2 are needed.\n"},
        {"0.0 1.5\n10.0 1.6\n", 1, 1,
         "  Sector model value 0.000000e+00 at r=0.000000 cannot divide the total value.\n"
         "  Format error.\n  Last string: 0.0 1.5\n"},
        {"50.0 1.5\n", 3, 2, "  Format error.\n  Last string: 50.0 1.5\n"},
        {longLine.c_str(), 2, 1, nullptr},
    };
    // The record is preset to radii {1, 2} so that each refused field can be shown to leave it
    // unchanged. The refusals include an empty line, an overflowing number, non-increasing radii,
    // a single point and a zero model value in mode 1. Mode 3 returns 2, not 1.
    SecAlloc(GedSector, 2);
    GedSector.r = {1.0, 2.0};
    for (const Case& k : cases) {
        TakeLog();
        EXPECT_EQ(Read(k.field, k.mode), k.rc) << k.field;
        const std::string log = TakeLog();
        if (k.log) EXPECT_EQ(log, std::string(" Reading sector data.\n") + k.log) << k.field;
        else EXPECT_NE(log.find("is too long! Max allowed length is 500."), std::string::npos);
        EXPECT_EQ(GedSector.r, (std::vector<double>{1.0, 2.0})) << "the record is unchanged";
    }
    TakeLog();
    // Without the <S> field the opening tag is not found and ReadSec returns 1.
    UseInput("STOP\n");
    EXPECT_EQ(ReadSec("<S>", "</S>", GedSector, 2), 1);
    EXPECT_EQ(TakeLog(), " Reading sector data.\n Opening tag '<S>' has not been found.\n");
}

TEST_F(Sector, SmoothingReproducesValueAndSlope)
{
    SectorFunction& s = GedSector;
    ASSERT_EQ(Read(PointsField(Radii, Reduced), 2), 0);
    TakeLog();
    // The values must match SciPy's smoothing with the penalty chosen by generalized
    // cross-validation to within 5e-9. The sigmas stay at the 0.01 read from the field.
    EXPECT_EQ(SmoothSec(s, 1), 0);
    const std::string log = TakeLog();
    EXPECT_EQ(log.substr(0, 87), " --------------------------------------------------------\n Smoothing sector.\n Ndata=12\n");
    EXPECT_NE(log.find(" wk[4]="), std::string::npos);
    for (std::size_t i = 0; i < Smoothed.size(); i++) EXPECT_NEAR(s.red[i], Smoothed[i], 5e-9) << i;
    EXPECT_EQ(s.sigma, std::vector<double>(12, 0.01));
    for (std::size_t i = 0; i < SectorAt.size(); i++) {
        EXPECT_NEAR(RedSecValue(s, SectorAt[i]), ValueAt[i], 5e-9) << SectorAt[i];
        EXPECT_NEAR(RedSecDeriv(s, SectorAt[i]), SlopeAt[i], 1e-10) << SectorAt[i];
        EXPECT_NEAR(SecValue(s, SectorAt[i]), ModelAt[i] * ValueAt[i], 5e-9 * ModelAt[i]) << SectorAt[i];
    }
    // The spline goes through the smoothed points.
    for (std::size_t i = 0; i < Radii.size(); i++) EXPECT_NEAR(RedSecValue(s, Radii[i]), s.red[i], 1e-15);

    // SecAlloc resizes the record to 3 points, which is too few to smooth. The 4-point record with
    // radii 1, 3, 2, 4 makes the fit return 2.
    SecAlloc(s, 3);
    EXPECT_EXIT(SmoothSec(s, 0), testing::ExitedWithCode(1), "Cannot smooth sector, number of points 3 is too small\\.");
    // Radii put out of order by hand: the fit refuses them.
    SecAlloc(s, 4);
    s.r = {1.0, 3.0, 2.0, 4.0};
    EXPECT_EXIT(SmoothSec(s, 0), testing::ExitedWithCode(1), "Smoothing failed, ret=2");
}
