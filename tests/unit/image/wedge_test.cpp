// The wedge calibration: its two fields, the placing of the areas, the measurement
// against an independent computation (tests/fixtures/wedge_reference.py), the search,
// and the areas whose statistics have no spread, no degrees of freedom or no density.
#include <gtest/gtest.h>

#include <cmath>

#include "core/settings.h"
#include "image/tiffread.h"
#include "image/wedgeproc.h"
#include "numerics/distrib.h"
#include "tests/unit/image/image_fixture.h"

namespace {
using Wedge = ImageTest;

// The band wedge of tests/fixtures/wedge_reference.py: bands of equal width, each its
// mean plus uniform noise in -amp..amp from a 31-bit LCG, one draw in 37 an outlier
// 3 amp darker when outliers are on.
ImgRec BandWedge(long width, long height, const std::vector<int>& means, int amp, std::uint32_t seed,
                 bool outliers, const char* name = "band.tif")
{
    ImgRec img;
    ImgAlloc(img, height, width);
    img.name = name;
    img.PhotoInterpretation = 0;
    img.Compression = 1;
    std::uint32_t state = seed;
    const long n = static_cast<long>(means.size());
    for (long y = 0; y < height; y++)
        for (long x = 0; x < width; x++) {
            state = (state * 1103515245u + 12345u) & 0x7fffffffu;
            const int draw = static_cast<int>(state >> 16);
            int v = means[static_cast<std::size_t>(x * n / width)] + draw % (2 * amp + 1) - amp;
            if (outliers && draw % 37 == 0) v += 3 * amp;
            img.pixels[y][x] = static_cast<std::uint32_t>(v);
        }
    img.loaded = 1;
    return img;
}

ImgRec Uniform(long width, long height, std::uint32_t value, int bits = 8)
{
    ImgRec img;
    ImgAlloc(img, height, width);
    img.name = "flat.tif";
    img.BitsPerSample[0] = bits;
    img.PhotoInterpretation = 0;
    for (auto& row : img.pixels)
        for (auto& v : row) v = value;
    img.loaded = 1;
    return img;
}

const std::vector<int> Means = {30, 70, 110, 150, 190};
const double Dstd[] = {0.1, 0.5, 1.0, 1.5, 2.0};

// Reads a field of the given text as the input file.
int Curve(const std::string& body)
{
    UseInput("<c>\n" + body + "</c>\n");
    return WedgeReadCurve("<c>", "</c>");
}
int Areas(const std::string& body)
{
    WedgeFree();
    UseInput("<a>\n" + body + "</a>\n");
    return WedgeReadAreas("<a>", "</a>");
}
} // namespace

TEST_F(Wedge, CurveField)
{
    EXPECT_EQ(Curve("# D-std D-img\n0.1 0.05\n0.5 0.3\n1.0 0.7\n"), 0);
    EXPECT_EQ(WedgeNum, 3);
    EXPECT_EQ(WedgeDStd, (std::vector<double>{0.1, 0.5, 1.0}));
    EXPECT_EQ(WedgeDImg, (std::vector<double>{0.05, 0.3, 0.7}));
    EXPECT_TRUE(WedgeAreas.empty());
    EXPECT_EQ(WedgeCheckCurve(), 0);

    // The same pairs from a file read whole.
    WedgeFree();
    WriteFile(File("curve.txt"), "0.1 0.05\n0.5 0.3\n");
    EXPECT_EQ(WedgeReadCurve("curve.txt", nullptr), 0);
    EXPECT_EQ(WedgeNum, 2);

    struct {
        const char* body;
        const char* log;  // a line the log must hold
    } refused[] = {
        // A spline through the pairs needs two; the reason is logged.
        {"0.5 0.3\n", " A calibration needs at least 2 steps; the field gives 1.\n"},
        {"# none\n", " A calibration needs at least 2 steps; the field gives 0.\n"},
        {"0.1 0.05\n0.5\n1.0 0.7\n", " Invalid format of string: 0.5\n\n  Format error.\n"},
        {"0.1 0.05\nabc 0.3\n", " Invalid format of string: abc 0.3\n"},
    };
    for (const auto& k : refused) {
        WedgeFree();
        TakeLog();
        EXPECT_EQ(Curve(k.body), 1) << k.body;
        if (k.log) {
            EXPECT_NE(TakeLog().find(k.log), std::string::npos) << k.body;
        }
    }
    WedgeFree();
    EXPECT_EQ(WedgeReadCurve("<none>", "</none>"), 1);
    EXPECT_EQ(WedgeCheckCurve(), 1);

    // The standard densities take the range of an areas field and of WEDGE AUTO,
    // 0..5: a step tablet to 4.05 calibrates, its ends included; the D-image column
    // keeps 0..3.
    WedgeFree();
    EXPECT_EQ(Curve("0.0 0.0\n3.05 1.0\n4.05 2.0\n5.0 3.0\n"), 0);
    EXPECT_EQ(WedgeDStd, (std::vector<double>{0.0, 3.05, 4.05, 5.0}));

    struct {
        const char* body;
        const char* message;
    } fatal[] = {
        {"0.5 3.5\n1.0 1.0\n", "Strange D-value 3\\.500000 \\(Point # 1\\)"},
        {"0.5 0.5\n5.05 1.0\n", "Strange D-std value 5\\.050000 \\(Point # 2\\)"},
        {"0.5 0.5\n-0.01 1.0\n", "Strange D-std value -0\\.010000 \\(Point # 2\\)"},
        {"0.5 0.5\n4.0 3.05\n", "Strange D-value 3\\.050000 \\(Point # 2\\)"},
        {"0.5 0.5\n1.0e999 1.0\n", "Strange D-std value inf \\(Point # 2\\)"},
        {"0.5 0.5\n1.0 nan\n", "Strange D-value nan \\(Point # 2\\)"},
    };
    for (const auto& k : fatal) {
        WedgeFree();
        EXPECT_EXIT(Curve(k.body), testing::ExitedWithCode(1), k.message) << k.body;
    }
}

TEST_F(Wedge, AreasField)
{
    // Density and centre only: the corners are searched around the centres.
    EXPECT_EQ(Areas("# D cx cy\n0.5 100 50\n1.0 300 50 1\n"), 0);
    EXPECT_EQ(WedgeNum, 2);
    EXPECT_EQ(WedgeByCentre, 1);
    EXPECT_EQ(WedgeByCorners, 0);
    EXPECT_EQ(WedgeAreas[1].centreX, 300);
    EXPECT_EQ(WedgeAreas[1].cornerX[0], -1);
    // Whole quadrilaterals are used as given; a density of 4.0 is accepted here.
    EXPECT_EQ(Areas("4.0 10 10 5 5 15 5 15 15 5 15\n0.5 30 10 25 5 35 5 35 15 25 15\n"), 0);
    EXPECT_EQ(WedgeByCentre, 1);
    EXPECT_EQ(WedgeByCorners, 1);
    EXPECT_EQ(std::vector<long>(WedgeAreas[0].cornerY, WedgeAreas[0].cornerY + 4), std::vector<long>({5, 5, 15, 15}));
    // Neither: the areas are placed as for WEDGE AUTO, the densities kept.
    EXPECT_EQ(Areas("0.5 -1 -1\n1.0 -1 -1\n"), 0);
    EXPECT_EQ(WedgeByCentre, 0);
    EXPECT_TRUE(WedgeAreas.empty());
    EXPECT_EQ(WedgeNum, 2);
    // An empty field passes.
    EXPECT_EQ(Areas(""), 0);
    EXPECT_EQ(WedgeByCentre, 1);
    EXPECT_EQ(WedgeByCorners, 1);
    EXPECT_EQ(WedgeNum, 0);

    struct {
        const char* body;
        const char* log;
        int read;  // areas read before the refusal
    } refused[] = {
        {"0.5 -1 -1 5 5 15 5 15 15 5 15\n", " Incorrect wedge areas. \n", 1},
        {"6.0 10 10\n", " Incorrect D-value: 6.000000 \n", 1},
        {"0.5 10 10\n1.0 30 10\n1.5 50\n2.0 70 10\n", " Invalid format of string: 1.5 50\n", 2},
        {"0.5\n", " Invalid format of string: 0.5\n", 0},
        // One step, placed or not, is no calibration: it ended the next scan in the
        // spline's error.
        {"0.5 10 10\n", " A calibration needs at least 2 steps; the field gives 1.\n", 1},
        {"0.5 -1 -1\n", " A calibration needs at least 2 steps; the field gives 1.\n", 1},
        {"0.5 10 99999999999\n", " Invalid format of string: 0.5 10 99999999999\n", 0},
    };
    for (const auto& k : refused) {
        TakeLog();
        EXPECT_EQ(Areas(k.body), 1) << k.body;
        EXPECT_NE(TakeLog().find(k.log), std::string::npos) << k.body;
        EXPECT_EQ(WedgeNum, k.read) << k.body;
    }
}

TEST_F(Wedge, AutoPlacesAlongTheMiddleRow)
{
    Cfg.MoveWedArea = 0;
    ImgRec img = BandWedge(1000, 200, Means, 12, 2024, true);
    WedgeAuto(img, Dstd, 5);
    ASSERT_EQ(WedgeAreas.size(), 5u);
    for (int k = 0; k < 5; k++) {
        EXPECT_EQ(WedgeAreas[k].centreX, 100 + 200 * k);
        EXPECT_EQ(WedgeAreas[k].centreY, 100);
    }
    EXPECT_EQ(std::vector<long>(WedgeAreas[0].cornerX, WedgeAreas[0].cornerX + 4), std::vector<long>({110, 100, 90, 100}));
    EXPECT_EQ(std::vector<long>(WedgeAreas[0].cornerY, WedgeAreas[0].cornerY + 4), std::vector<long>({100, 110, 100, 90}));
    EXPECT_EQ(WedgeAreas[0].firstRow, 90);
    EXPECT_EQ(WedgeAreas[0].lastRow, 110);
    // The pixels are released and the processed image written beside.
    EXPECT_EQ(img.loaded, 0);
    EXPECT_TRUE(img.pixels.empty());
    EXPECT_TRUE(FileExists(File("band_proc.tif")));
}

TEST_F(Wedge, MeasuredAsAnIndependentComputation)
{
    // tests/fixtures/wedge_reference.py: the diamonds, their statistics, the 2 sigma
    // rejection and the densities, with the search off.
    Cfg.MoveWedArea = 0;
    ImgRec img = BandWedge(1000, 200, Means, 12, 2024, true);
    TakeLog();
    WedgeAuto(img, Dstd, 5);
    const std::string log = TakeLog();
    const std::string want =
        " \n Processing wedge image band.tif\n"
        " ----------------------------------------------------------------------\n"
        "  Standard density values: \n  0.100000  0.500000  1.000000  1.500000  2.000000 \n\n"
        " Initial areas info: \n   \n"
        "    1  Tav=29.325792  Stdev=8.638324  [221 points] \n"
        "    2  Tav=70.425339  Stdev=8.637660  [221 points] \n"
        "    3  Tav=110.868778  Stdev=8.876730  [221 points] \n"
        "    4  Tav=150.642534  Stdev=9.223182  [221 points] \n"
        "    5  Tav=191.144796  Stdev=9.240072  [221 points] \n"
        " \n  Areas do not change.  Search of areas has been completed after 0 iteration(s). \n"
        " \n  Resulted areas info: \n"
        "     1 Tav=28.654378  Stdev=7.102125  Npo=217 \n"
        "     2 Tav=69.662037  Stdev=7.066570  Npo=216 \n"
        "     3 Tav=110.211982  Stdev=7.420645  Npo=217 \n"
        "     4 Tav=149.782407  Stdev=7.323988  Npo=216 \n"
        "     5 Tav=190.176744  Stdev=7.239973  Npo=215 \n"
        "  Processed wedge image will be written to band_proc.tif\n"
        " \n  Calibration data: \n    D-Standard    D-Image        Std.\n"
        "      0.100        0.052        0.014\n"
        "      0.500        0.139        0.017\n"
        "      1.000        0.246        0.022\n"
        "      1.500        0.384        0.030\n"
        "      2.000        0.595        0.049\n"
        " ----------------------------------------------------------------------\n \n";
    EXPECT_EQ(log, want);

    // The processed image: 8-bit WhiteIsZero, outliers and outlines 0.
    MakeRecords({"band_proc.tif"});
    ImgRec& proc = ImgRecs[0];
    EXPECT_EQ(proc.BitsPerSample[0], 8);
    EXPECT_EQ(proc.PhotoInterpretation, 0u);
    ImgReadPixels(proc);
    ImgRec orig = BandWedge(1000, 200, Means, 12, 2024, true);
    for (int k = 0; k < 5; k++) {
        const long cx = 100 + 200 * k;
        EXPECT_EQ(proc.pixels[100][cx - 10], 0u);
        EXPECT_EQ(proc.pixels[100][cx + 10], 0u);
        EXPECT_EQ(proc.pixels[95][cx - 5], 0u);
        EXPECT_EQ(proc.pixels[90][cx], 0u);
        EXPECT_EQ(proc.pixels[100][cx - 11], orig.pixels[100][cx - 11]);
    }
    long zeros = 0;
    for (long y = 90; y <= 110; y++)
        for (long x = 90; x <= 110; x++) zeros += proc.pixels[y][x] == 0;
    // 40 outline pixels and 4 outliers in the first diamond.
    EXPECT_EQ(zeros, 40 + 4);
}

TEST_F(Wedge, SearchFindsTheBandDensities)
{
    // log10(255 / (255 - mean of the band)) from tests/fixtures/wedge_reference.py.
    const double want[] = {0.054394964995059393, 0.13931328839761295, 0.24507791657533021, 0.38526785633175997,
                           0.5936797775388315};
    ImgRec img = BandWedge(1000, 200, Means, 12, 2024, false);
    WedgeAuto(img, Dstd, 5);
    for (int k = 0; k < 5; k++) EXPECT_NEAR(WedgeDImg[k], want[k], 0.005) << k;
    // Every area grew beyond its first diamond and stayed inside its band.
    for (int k = 0; k < 5; k++)
        for (int j = 0; j < 4; j++) {
            EXPECT_GE(WedgeAreas[k].cornerX[j], 200 * k) << k;
            EXPECT_LT(WedgeAreas[k].cornerX[j], 200 * (k + 1)) << k;
        }
}

TEST(WedgeQuantiles, AsScipy)
{
    // scipy.stats.f.ppf(0.95, df1, df2) and t.ppf(0.975, df): the acceptance limits.
    const double f[][3] = {{221, 261, 1.2361181807708053}, {261, 221, 1.2388196959668436},
                           {3, 221, 2.645450517034313},    {1000, 1500, 1.0990886178582986}};
    for (const auto& r : f) EXPECT_NEAR(fdist_quantile(r[0], r[1], 0.95), r[2], 1e-9 * r[2]);
    const double t[][2] = {{1, 12.706204736432095}, {219, 1.9708553671580107}, {259, 1.969165556357771},
                           {2000, 1.9611508260994375}};
    for (const auto& r : t) EXPECT_NEAR(tdist_quantile(r[0], 0.95), r[1], 1e-9 * r[1]);
}

TEST_F(Wedge, AreasWithoutSpreadOrDensity)
{
    // One value throughout: the variances are 0 in every test and the final rejection
    // would empty the areas; they keep their pixels and their one value.
    for (int move : {0, 1}) {
        Cfg.MoveWedArea = move;
        ImgRec img = Uniform(200, 60, 100);
        const double d[] = {0.5, 1.0};
        TakeLog();
        WedgeAuto(img, d, 2);
        const std::string log = TakeLog();
        EXPECT_NE(log.find("     1 Tav=100.000000  Stdev=0.000000  Npo="), std::string::npos) << log;
        EXPECT_NEAR(WedgeDImg[0], std::log10(255.0 / 155.0), 1e-15);
    }
    // A 16-bit image measures against 65535.
    Cfg.MoveWedArea = 0;
    ImgRec deep = Uniform(200, 60, 32768, 16);
    const double d[] = {0.5, 1.0};
    WedgeAuto(deep, d, 2);
    EXPECT_NEAR(WedgeDImg[1], std::log10(65535.0 / 32767.0), 1e-15);
    // An area at full scale has no finite density.
    ImgRec black = Uniform(200, 60, 255);
    EXPECT_EXIT(WedgeAuto(black, d, 2), testing::ExitedWithCode(1),
                "Wedge area 1: mean value 255\\.000000 is the full scale 255; its density is infinite\\.");
}

TEST_F(Wedge, ManualAreasOfFewPixels)
{
    // A quadrilateral of two pixels (one column, two rows) and one with a horizontal
    // edge between its first and last rows, searched: no test without degrees of
    // freedom, no slope of 0.
    ImgRec img = BandWedge(200, 60, {60, 160}, 10, 5, false);
    ASSERT_EQ(Areas("0.5 20 20 20 20 20 21 20 21 20 20\n1.0 150 30 140 20 150 25 160 25 150 40\n"), 0);
    ASSERT_EQ(WedgeByCorners, 1);
    TakeLog();
    WedgeProcess(img);
    const std::string log = TakeLog();
    EXPECT_NE(log.find("    1  Tav="), std::string::npos);
    EXPECT_NE(log.find("[2 points]"), std::string::npos) << log;
    for (int k = 0; k < 2; k++) EXPECT_TRUE(std::isfinite(WedgeDImg[k]));
}

TEST_F(Wedge, AutoDensitiesAsTheAreasField)
{
    // WEDGE AUTO takes the densities of an areas field, 0..5: a step tablet reaching
    // 3.05 or 4.05 runs, and the step that is out is named, as written, before any
    // processing.
    for (double top : {3.05, 4.05, 5.0}) {
        ImgRec img = Uniform(200, 60, 100);
        const double bounds[] = {0.0, top};
        WedgeAuto(img, bounds, 2);
        EXPECT_EQ(WedgeDStd, (std::vector<double>{0.0, top}));
    }
    struct {
        double d;
        const char* written;  // null: the value in full
        const char* message;
    } cases[] = {
        {5.05, "5.050", "'5\\.050' of step 2"},
        {5.000000000000001, nullptr, "'5\\.0000000000000009' of step 2"},
        {-0.5, "-.5", "'-\\.5' of step 2"},
        {1.0e300, "1.0e300", "'1\\.0e300' of step 2"},
        {std::nan(""), nullptr, "'nan' of step 2"},
    };
    ImgRec img = Uniform(200, 60, 100);
    for (const auto& c : cases) {
        const double d[] = {0.5, c.d, 1.0};
        const std::string texts[] = {"0.5", c.written ? c.written : "", "1.0"};
        const std::string want = std::string("WEDGE=AUTO: standard density ") + c.message + " is outside 0\\.\\.5\\.";
        EXPECT_EXIT(WedgeAuto(img, d, 3, c.written ? texts : nullptr), testing::ExitedWithCode(1), want) << c.d;
    }
}

TEST_F(Wedge, AutoAndUnplacedManualAreasCalibrateAlike)
{
    // The areas field without centres places and searches its areas as WEDGE AUTO does:
    // the same densities, up to 4.05, give the same calibration, digit for digit.
    const double dstd[] = {0.05, 1.05, 2.05, 3.05, 4.05};
    ImgRec a = BandWedge(1000, 200, Means, 12, 7, true);
    WedgeAuto(a, dstd, 5);
    const std::vector<double> autoDImg = WedgeDImg;
    ImgRec m = BandWedge(1000, 200, Means, 12, 7, true);
    ASSERT_EQ(Areas("0.05 -1 -1\n1.05 -1 -1\n2.05 -1 -1\n3.05 -1 -1\n4.05 -1 -1\n"), 0);
    WedgeProcess(m);
    EXPECT_EQ(WedgeDStd, std::vector<double>(dstd, dstd + 5));
    EXPECT_EQ(WedgeDImg, autoDImg);
    // The bands' means, measured: log10(255 / (255 - mean)) rises with the band.
    for (int k = 1; k < 5; k++) EXPECT_GT(autoDImg[k], autoDImg[k - 1]) << k;
}

TEST_F(Wedge, PlacingRefusals)
{
    ImgRec img = Uniform(1000, 200, 50);
    std::vector<double> many(60, 0.5);
    EXPECT_EXIT(WedgeAuto(img, many.data(), 60), testing::ExitedWithCode(1), "Wedge is too small\\.");
    ASSERT_EQ(Areas("0.5 100 100\n1.0 103 100\n"), 0);
    EXPECT_EXIT(WedgeProcess(img), testing::ExitedWithCode(1), "Wedge areas are too close to each other\\.");
    ASSERT_EQ(Areas("0.5 100 100\n1.0 995 100\n"), 0);
    EXPECT_EXIT(WedgeProcess(img), testing::ExitedWithCode(1), "Wedge is too small\\.");
    ASSERT_EQ(Areas(""), 0);
    EXPECT_EXIT(WedgeProcess(img), testing::ExitedWithCode(1), "Wedge data have been not found\\.");
}
