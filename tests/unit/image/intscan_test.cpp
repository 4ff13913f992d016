// IMAGE INTSCAN: the row splits, a synthetic pattern whose curve is known
// (tests/fixtures/intscan_pattern.py), the thread-count independence, the outputs,
// and the refused inputs, which end with status 1 and their message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/settings.h"
#include "core/threads.h"
#include "image/intscan.h"
#include "intensity/curves.h"
#include "numerics/machar.h"
#include "numerics/spline.h"
#include "refine/lsqengine.h"
#include "tests/unit/image/image_fixture.h"

namespace {
// The knots of the synthetic pattern at its s grid 6.4, 6.6, ... 24.6.
double Knot(double s)
{
    return 0.45 + 0.35 * std::exp(-s / 12.0) * (1.0 + 0.4 * std::sin(0.7 * s));
}

const char* const PatternField =
    "<p.tif>\nXResolution 254.0\nYResolution 254.0\nNozToPlate 100.0\nIntLambda 0.05\nIntStep 0.2\n"
    "IntRfr 5.0\nIntRto 20.0\nfog 0.0\n";

std::string CopyPattern(const std::string& dir, const char* sample = "intscan400.tif")
{
    const std::string to = dir + "/p.tif";
    std::filesystem::copy_file(TiffSample(sample), to, std::filesystem::copy_options::overwrite_existing);
    return to;
}

class IntScan : public ImageTest {
protected:
    void SetUp() override
    {
        ImageTest::SetUp();
        IntFreeAll();
    }
    void TearDown() override
    {
        IntFreeAll();
        ImageTest::TearDown();
    }
    // One IMAGE INTSCAN of the pattern with the extra image-field lines; the log.
    std::string Scan(const std::string& extra = "", const char* sample = "intscan400.tif")
    {
        CopyPattern(dir_.path(), sample);
        MakeRecords({"p.tif"}, std::string(PatternField) + extra + "</p.tif>\n");
        TakeLog();
        IntScanRun(*ImgFind("p.tif"));
        return TakeLog();
    }
    const GedCurve& Last() const { return GedCurveSets.back().curves[0]; }
};

bool IntscanHas(const std::string& log, const std::string& text)
{
    return log.find(text) != std::string::npos;
}

// The R-factor a scan's log reports; -1 when it reports none.
double RFactor(const std::string& log)
{
    const std::size_t at = log.find("R-factor: ");
    double r = -1.0;
    if (at != std::string::npos) std::sscanf(log.c_str() + at, "R-factor: %lf", &r);
    return r;
}

// The printed curve value at s: the knot times sec^3 of the scattering angle.
double PrintedKnot(double s)
{
    const double cs = std::cos(2.0 * std::asin(0.05 * s / (4.0 * M_PI)));
    return Knot(s) / (cs * cs * cs);
}
} // namespace

TEST(IntScanSplit, RowTables)
{
    using S = RowSplit;
    EXPECT_EQ(SplitEqualRows(10, 4), (S{{0, 2}, {3, 4}, {5, 6}, {7, 9}}));
    EXPECT_EQ(SplitEqualRows(3, 4), (S{{0, 0}, {1, 0}, {1, 0}, {1, 2}}));
    EXPECT_EQ(SplitEqualRows(7, 1), (S{{0, 6}}));
    // Counted pixels per row 3,1,4,1,5 in three blocks of quota 4: the block closes in
    // the row where its count reaches 4, the last takes the rest.
    EXPECT_EQ(SplitByCount({3, 1, 4, 1, 5}, 4, 3), (S{{0, 1}, {2, 2}, {3, 4}}));
    // Quota 0 (fewer pixels than blocks): the first block covers every row.
    EXPECT_EQ(SplitByCount({0, 1, 0}, 0, 4), (S{{0, 2}, {3, 2}, {3, 2}, {3, 2}}));
    // The rows run out before the blocks: the open block ends at the last row.
    EXPECT_EQ(SplitByCount({5, 0, 1}, 5, 4), (S{{0, 0}, {1, 2}, {3, 2}, {3, 2}}));
}

TEST_F(IntScan, SyntheticPatternGivesItsCurveAndCentre)
{
    Cfg.WriteAsymBglImg = 1;
    GedDataReady = 0;
    const std::string log = Scan();
    for (const char* line : {"    S_min:   6.400000 A(-1) \n", "    S_max:  24.600000 A(-1) \n",
                             "    Total number of points will be estimated: 92\n", "    R_min:   5.000000 mm. \n",
                             "    R_max:  20.000000 mm. \n", "    Center (approx): (200;188)\n",
                             "  Intensity (1-1)>\n", "    WARNING! Calibrate curve not found! \n"})
        EXPECT_TRUE(IntscanHas(log, line)) << line;
    const ImgRec& img = *ImgFind("p.tif");
    EXPECT_NEAR(img.centreXmm, 20.15, 0.02);
    EXPECT_NEAR(img.centreYmm, 18.95, 0.02);
    EXPECT_TRUE(img.pixels.empty());
    ASSERT_EQ(GedCurveSetCount(), 1);
    const GedCurve& c = Last();
    ASSERT_EQ(c.npts, 92);
    // The curve is printed times sec^3 of the scattering angle (1.014990 at s = 12.5).
    // The background refined with it takes no level from it: a background left at its
    // start level of 1 % of MaxBgl (0.00055 here) would lower every value by that much.
    for (int p = 0; p < c.npts; p++) {
        const double s = 6.4 + 0.2 * p;
        EXPECT_NEAR(c.s[p], s, 1e-12);
        EXPECT_NEAR(c.I[p], PrintedKnot(s), 1e-4) << p;
        EXPECT_GT(c.sigI[p], 0.0);
    }
    // The new curve is an ordinary experimental curve: no standard, t-factor 1, and
    // BGL and MINIMIZE take it as experimental data without an INT READ before.
    EXPECT_EQ(GedDataReady, 1);
    EXPECT_EQ(c.Std, StdNone);
    EXPECT_EQ(c.Tfac, 1.0);
    EXPECT_EQ(c.NtoP, 100.0);
    EXPECT_EQ(c.Lam, 0.05);
    // The profile image: 800 x 200 8-bit pixels behind the fixed header.
    EXPECT_EQ(std::filesystem::file_size(File("p_profile.tif")), 122u + 800u * 200u);
}

TEST_F(IntScan, AsymmetricBackgroundTakesADensityRamp)
{
    // The pattern plus a density ramp from 0 to 0.04 across x (intscan_pattern.py
    // ramp). Without the background the ramp pulls the centre 0.14 mm off and stays
    // in the residuals.
    std::string log = Scan("IntVarAsymBgl 0\n", "intscan400_ramp.tif");
    const double rOff = RFactor(log);
    ASSERT_GT(rOff, 0.5);
    EXPECT_GT(std::fabs(ImgFind("p.tif")->centreXmm - 20.15), 0.1);

    // With it the background takes the ramp's uneven part: the centre is the
    // pattern's, the R-factor a small part of the one without. What is even about
    // the centre is the curve's: the ramp's mean on every ring about the centre is its
    // value there, 0.04 x 201/399 in pixel column 201, which the curve holds (times
    // sec^3 as printed) beside the knots (intscan_pattern.py ramp). The last rings
    // reach past the plate's right edge, and there the curve holds the ramp's radial
    // part as its spline takes it: the differences from the level below, from the same
    // script. The robust weights stay off: on a plate without noise the residuals are
    // the model's own, at the rounding of the densities, and biweights of that scale,
    // taken anew with every step, go on changing without settling, so that the curve
    // would be wherever the step limit stopped them.
    IntFreeAll();
    Cfg.WriteAsymBglImg = 1;
    Cfg.IntScanRobNum = 1000.0;
    log = Scan("", "intscan400_ramp.tif");
    const ImgRec& img = *ImgFind("p.tif");
    EXPECT_NEAR(img.centreXmm, 20.15, 0.02);
    EXPECT_NEAR(img.centreYmm, 18.95, 0.02);
    EXPECT_LE(RFactor(log), rOff / 10.0);
    const GedCurve& c = Last();
    ASSERT_EQ(c.npts, 92);
    const double level = 0.04 * 201.0 / 399.0;
    const double edge[6] = {7.16e-06, -1.35e-05, 2.53e-05, -4.69e-05, 1.34e-04, -4.05e-04};  // points 86-91
    for (int p = 0; p < c.npts; p++) {
        const double s = 6.4 + 0.2 * p;
        const double want = PrintedKnot(s) + level * PrintedKnot(s) / Knot(s) + (p >= 86 ? edge[p - 86] : 0.0);
        EXPECT_NEAR(c.I[p], want, 2e-4) << p;
    }
    EXPECT_TRUE(IntscanHas(log, "  Writing background image to p_bg.tif\n"));
}

TEST_F(IntScan, GivenCentreStartsFromTheDensities)
{
    // Nothing refined but the start: chi^2 is the sum of w D^2, an R-factor of 100; the
    // curve of zeros is flat, so no profile image.
    Cfg.IntScanIter = 0;
    Cfg.WriteWeightsImg = 1;
    std::string log = Scan("Xc 201\nYc 189\nIntVarCentre 0\n");
    EXPECT_TRUE(IntscanHas(log, "    Skiped. Input values used. \n"));
    EXPECT_TRUE(IntscanHas(log, "   R-factor: 100.0000000000 \n"));
    EXPECT_TRUE(IntscanHas(log, "   Center, pixels: (201,189)  error: (0,0) \n"));
    EXPECT_FALSE(IntscanHas(log, "Misalignment"));
    EXPECT_FALSE(std::filesystem::exists(File("p_profile.tif")));
    // No robust weighting ran: every weight is 1 and no weights image is written.
    EXPECT_FALSE(IntscanHas(log, "Writing weights"));
    EXPECT_FALSE(std::filesystem::exists(File("p_w.tif")));

    // Refined with the centre fixed and printed as is: the knots themselves.
    IntFreeAll();
    Cfg.IntScanIter = 50;
    Cfg.ImgPrintBlc = 1;
    log = Scan("Xc 201\nYc 189\nIntVarCentre 0\n");
    EXPECT_TRUE(IntscanHas(log, "  The intensity will be printed as is.\n"));
    // The biweights of the last robust weighting differ: the weights image.
    EXPECT_TRUE(IntscanHas(log, "  Writing weights to p_w.tif\n"));
    EXPECT_EQ(std::filesystem::file_size(File("p_w.tif")), 122u + 400u * 400u);
    const GedCurve& c = Last();
    ASSERT_EQ(c.npts, 92);
    for (int p = 0; p < c.npts; p++) EXPECT_NEAR(c.I[p], Knot(6.4 + 0.2 * p), 5e-4) << p;
}

TEST_F(IntScan, SearchFindsTheCentreAnywhereOnThePlate)
{
    // The plates of the end-to-end search cases (tests/fixtures/image_e2e_cases.py) at
    // 5 px/mm: centred on pixel 140 of 190, beyond the hundred trial columns a step
    // of W/100 reached, and on pixel 32 of 64, where that step was 0. Each scan ends
    // with the centre of the pixel the plate was made about, (c + 0.5)/5 mm.
    struct Plate {
        const char* folder;
        const char* file;
        double centre;
    };
    const Plate plates[] = {{"intscan_search_plate_190", "plate190.tif", 28.1},
                            {"intscan_search_plate_64", "plate64.tif", 6.5}};
    for (const Plate& k : plates) {
        IntFreeAll();
        std::filesystem::copy_file(std::string(VORN_TEST_DATA) + "/e2e/" + k.folder + "/" + k.file, File("p.tif"),
                                   std::filesystem::copy_options::overwrite_existing);
        ImgFreeAll();
        MakeRecords({"p.tif"}, "<p.tif>\nXResolution 127.0\nYResolution 127.0\nNozToPlate 100.0\nIntLambda 0.05\n"
                               "IntStep 0.2\nfog 0.0\nIntVarSecCentre 0\n</p.tif>\n");
        IntScanRun(*ImgFind("p.tif"));
        const ImgRec& img = *ImgFind("p.tif");
        EXPECT_NEAR(img.centreXmm, k.centre, 0.02) << k.file;
        EXPECT_NEAR(img.centreYmm, k.centre, 0.02) << k.file;
    }
}

// The blocks of a scan follow the image: about 4096 pixels a block, at most 256 and
// one row a block, and the sums of all blocks at most four doubles a pixel.
TEST(IntScanSplit, BlocksFollowTheImageOnly)
{
    struct Case {
        std::int64_t rows, cols;
        double sums;
        std::int64_t blocks;
    };
    const Case cases[] = {
        {400, 400, 0.0, 39},          // 160000 / 4096
        {10, 10, 0.0, 1},             // fewer pixels than a block
        {4000, 4000, 0.0, 256},       // the most blocks
        {3, 100000, 0.0, 3},          // one row a block at least
        {400, 400, 20.0 * 120.0, 39}, // small sums
        {400, 400, 64000.0, 10},      // 4 x 160000 / 64000
        {400, 400, 1e12, 1},          // sums larger than the image
        {0, 400, 0.0, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IntScanBlocks(c.rows, c.cols, c.sums), c.blocks) << c.rows << "x" << c.cols << " " << c.sums;
}

TEST_F(IntScan, ThreadCountDoesNotChangeTheCurve)
{
    // The background is on (the default): every parameter's sums are taken in blocks.
    Cfg.IntScanIter = 8;
    std::vector<std::vector<double>> curves;
    std::vector<std::string> logs;
    for (int cpus : {1, 3, 8}) {
        CpuNum = cpus;
        IntFreeAll();  // each scan's curve set 1-1
        logs.push_back(Scan());
        EXPECT_EQ(CpuNum, cpus);
        curves.push_back(Last().I);
    }
    // The same bits at every thread count; the log's figures too, after the lines
    // that give seconds.
    const auto figures = [](std::string log) {
        std::string out;
        for (std::size_t at = 0, end; at < log.size(); at = end + 1) {
            end = log.find('\n', at);
            if (end == std::string::npos) end = log.size();
            const std::string line = log.substr(at, end - at);
            if (line.find(" sec") == std::string::npos) out += line + "\n";
        }
        return out;
    };
    for (std::size_t k = 1; k < curves.size(); k++) {
        EXPECT_EQ(curves[k], curves[0]) << k;
        EXPECT_EQ(figures(logs[k]), figures(logs[0])) << k;
    }
}

TEST_F(IntScan, MemoryBeyondTheMachineIsRefusedFirst)
{
    // A step that gives 369758 curve points (s 6.2776..24.7655 in steps of 5e-5) and a
    // 4 x 4 background grid (40 mm / 10 mm): the refinement's square matrices, about
    // two terabytes, are refused with the point count before any of them is taken.
    EXPECT_EXIT(Scan("IntStep 5.0e-5\n"), testing::ExitedWithCode(1),
                "too many points for the machine's memory: 369758 curve points and 4x4 background nodes need");
    // An image whose densities and per-pixel matrices outgrow the machine (200000 x
    // 200000 pixels, 60 bytes each) is refused before the densities are made.
    ImgRec big;
    big.name = "big.tif";
    big.loaded = 1;
    big.ImageLength = big.ImageWidth = 200000;
    EXPECT_EXIT(IntScanRun(big), testing::ExitedWithCode(1),
                "IntScan> Image 'big.tif' of 200000x200000 pixels needs 2288818 Mb, more than the machine's");
}

TEST(IntScanOutputs, HistogramAndProfileImage)
{
    FreshRun();
    ImgRec img;
    img.ImageLength = 1;
    img.ImageWidth = 4;
    img.densities = dmatrix(0, 0, 0, 3);
    img.densities[0][0] = 5.0;
    img.densities[0][1] = 4.9999;
    img.densities[0][2] = 0.0025;
    img.densities[0][3] = 0.007;
    LsqState st;
    auto d = std::make_unique<ImgLsqData>();
    d->image = &img;
    d->imgRows = 1;
    d->imgCols = 4;
    d->pixGridIdx.assign(1, std::vector<std::int64_t>(4, 0));
    st.kindData = std::move(d);
    TakeLog();
    IntScanHistogram(st);
    const std::string log = TakeLog();
    EXPECT_TRUE(IntscanHas(log, " Dmin=0.000000 Dmax=5.000000 Step=0.005000 Skp=1\n"));
    EXPECT_TRUE(IntscanHas(log, "         0.0000000000                    1\n"));
    EXPECT_TRUE(IntscanHas(log, "         0.0050000000                    1\n"));
    EXPECT_TRUE(IntscanHas(log, "         4.9950000000                    1\n"));

    TempDir dir;
    const double x[3] = {1.0, 2.0, 3.0}, y[3] = {0.5, 1.5, 1.0}, flat[3] = {1.0, 1.0, 1.0};
    IntScanCurveImg(3, x, y, dir.file("c.tif").c_str());
    EXPECT_EQ(std::filesystem::file_size(dir.file("c.tif")), 122u + 800u * 200u);
    IntScanCurveImg(3, x, flat, dir.file("flat.tif").c_str());
    EXPECT_FALSE(std::filesystem::exists(dir.file("flat.tif")));
}

namespace {
// A 40 x 40 8-bit pattern: dark rings round (20, 20) on a lighter plate, or, with
// dots, only the listed pixels (row, column) dark. A resolution unit other than 2
// comes with 254 pixels per unit in the file itself. A narrower plate of cols columns
// has its rings round its middle column.
void WriteSmall(const TempDir& dir, std::uint32_t unit = 2, const std::vector<std::pair<int, int>>& dots = {},
                int cols = 40)
{
    TiffBytes t;
    std::vector<unsigned char> px;
    for (int i = 0; i < 40; i++)
        for (int j = 0; j < cols; j++) {
            const double r = std::hypot(i - 19.5, j - (cols - 1) / 2.0);
            px.push_back(static_cast<unsigned char>(dots.empty() ? 60 + 40 * std::cos(r / 3.0) : 0));
        }
    for (auto [i, j] : dots) px[static_cast<std::size_t>(i * cols + j)] = 100;
    const std::uint32_t at = t.Put(px);
    auto e = GrayEntries(static_cast<std::uint32_t>(cols), 40, 8, 0);
    e.push_back({273, 4, 1, at});
    e.push_back({279, 4, 1, static_cast<std::uint32_t>(40 * cols)});
    if (unit != 2) {
        const std::uint32_t res = t.Put32({254, 1});
        e.push_back({282, 5, 1, res});
        e.push_back({283, 5, 1, res});
        e.push_back({296, 3, 1, unit});
    }
    t.First(t.Dir(e));
    t.Write(dir.file("w.tif"));
}

struct IntscanRefusal {
    const char* commands;
    const char* field;
    const char* message;
    std::uint32_t unit = 2;
    std::vector<std::pair<int, int>> dots = {};
    int cols = 40;
};
} // namespace

TEST(IntScanRefusals, EndWithTheirMessage)
{
    const std::string base = "XResolution 254.0\nYResolution 254.0\nNozToPlate 100.0\n";
    const IntscanRefusal cases[] = {
        {"", "YResolution 254.0\nNozToPlate 100.0\n", "X-resolution of w.tif picture: 0.000000 \n"},
        {"", "XResolution 254.0\nYResolution 254.0\n", "Nozzle-To-Plate distance incorrect.\n"},
        {"", "MaxT 0\n", " Incorrect MaxT=0 \n"},
        {"", "MaxT 256\n", " Incorrect MaxT=256 \n"},
        {"", "MinT 255\n", " Incorrect MinT=255 \n"},
        {"", "MinT 10\nMaxT 10\n", "Icorrect relation between MaxT & MinT. \n"},
        {"", "Xc 20\n", "IntScan> Image 'w.tif': only one of Xc (20) and Yc (-1) is given."},
        {"", "fog 3.0\n", "IntScan> Image 'w.tif' has no pixel of positive density."},
        {"", "IntRfr 0.5\nIntRto 0.6\n",
         "IntScan> Image 'w.tif': the radius range 0.500000..0.600000 mm gives 0 curve points, at least 3 are "
         "needed."},
        {"", "IntRfr 0.0\nIntRto 1.5\n",
         "IntScan> Image 'w.tif': the first curve point lies at R=0.000000 mm; the radius range must start above "
         "the centre."},
        {"", "NozToPlate 100.0\n", "IntScan> Image 'w.tif': ResolutionUnit 1 gives no pixel size.", 1},
        {"WEDGE READ <c> </c>\n", "",
         "IntScan> Image 'w.tif': the wedge table's D-image values do not ascend (0.500000 after 1.000000)."},
        // Three used pixels (one per curve interval and one just beyond the last point)
        // for three curve values and the background.
        {"", "Xc 19\nYc 19\nIntVarCentre 0\nIntStepType rconst\nIntStep 0.1\nIntRfr 0.1\nIntRto 0.35\n",
         "IntScan> Image 'w.tif': 3 used pixels leave no degrees of freedom for 7 parameters.", 2,
         {{20, 20}, {20, 21}, {20, 22}}},
        // A centre off the plate is named as such, not as a step without pixels.
        {"", "Xc 45\nYc 19\n",
         "IntScan> Image 'w.tif': the centre (4.550000,1.950000) mm, in column 45 and row 19, lies off the plate of "
         "40x40 pixels (4.000000x4.000000 mm)."},
        // Pixels only from 1.0 mm out (a plate blank about its centre): the first point
        // at 0.3 mm has none below or about it; the step is no cause.
        {"", "Xc 19\nYc 19\nIntStepType rconst\nIntStep 0.1\nIntRfr 0.3\nIntRto 1.8\n",
         "IntScan> Image 'w.tif': IntRfr 0.300000 mm lies inside the nearest pixel to the centre: curve point 1 "
         "(R=0.300000 mm) holds no pixel; the smallest radius the image allows is 1.000000 mm.",
         2, {{19, 29}, {19, 31}, {19, 33}, {19, 35}, {29, 19}, {31, 19}, {33, 19}, {35, 19}}},
        // Pixels on four radii, 0.1, 0.14, 0.36 and 0.45 mm, for five points 0.1 mm
        // apart: every point holds a pixel, but the top three share two radii, and no
        // later first point mends that. A step just above 0.119527 mm gives four
        // points, one on each radius (as many as an end at 0.4 mm keeps), and every
        // larger one that leaves 3 points passes: the step is named (0.219134, named
        // before, left two points).
        {"", "Xc 19\nYc 19\nIntStepType rconst\nIntStep 0.1\nIntRfr 0.1\nIntRto 0.5\n",
         "IntScan> Image 'w.tif': IntStep 0.1 is finer than the pixels' distinct radii can tell apart about curve "
         "point 5 (R=0.500000 mm), which leaves the background's ring means undetermined; the image allows steps "
         "above 0.119527 mm.",
         2,
         {{15, 17}, {15, 21}, {16, 17}, {16, 21}, {17, 15}, {17, 16}, {17, 22}, {17, 23},
          {18, 18}, {18, 19}, {18, 20}, {19, 18}, {19, 20}, {20, 18}, {20, 19}, {20, 20},
          {21, 15}, {21, 16}, {21, 22}, {21, 23}, {22, 17}, {22, 21}, {23, 17}, {23, 21}}},
        // Background grids with more nodes along a side than a quarter of its 40
        // pixels: given, and the default one of a node every 10 mm on a plate that a
        // resolution of 8 dpi makes 127 mm wide.
        {"", "ImgNbglY 11\n",
         "IntScan> Image 'w.tif': ImgNbglY 11 asks for more background nodes than a quarter of the image's 40 rows; "
         "at most 10 fit (YResolution 254.000000)."},
        {"", "XResolution 8.0\nYResolution 254.0\nNozToPlate 100.0\nIntRfr 1.0\nIntRto 1.8\n",
         "IntScan> Image 'w.tif': XResolution 8.000000 makes the default background grid (ImgNbglX not given: a node "
         "every 10 mm) 12 nodes along the image's 40 columns, more than a quarter of them; at most 10 fit: check "
         "XResolution or give ImgNbglX."},
        // ImgNbglX 1 takes the default grid too, and the message says it was given.
        {"", "XResolution 8.0\nYResolution 254.0\nNozToPlate 100.0\nIntRfr 1.0\nIntRto 1.8\nImgNbglX 1\n",
         "IntScan> Image 'w.tif': XResolution 8.000000 makes the default background grid (ImgNbglX 1, below 2: a "
         "node every 10 mm) 12 nodes along the image's 40 columns, more than a quarter of them; at most 10 fit: "
         "check XResolution or give ImgNbglX."},
        // A plate 7 columns wide holds no background grid, whatever the key and the
        // resolution: the plate's size is named, with the key or without it.
        {"", "Xc 3\nYc 19\n",
         "IntScan> Image 'w.tif': the plate of 7x40 pixels has 7 columns, too few for a background grid: its 2 "
         "nodes along a side need 8 (IntVarAsymBgl 0 turns the background off).",
         2, {}, 7},
        {"", "Xc 3\nYc 19\nImgNbglX 1\n",
         "IntScan> Image 'w.tif': the plate of 7x40 pixels has 7 columns, too few for a background grid: its 2 "
         "nodes along a side need 8 (IntVarAsymBgl 0 turns the background off).",
         2, {}, 7},
    };
    for (const IntscanRefusal& k : cases) {
        TempDir dir;
        WriteSmall(dir, k.unit, k.dots, k.cols);
        const bool own = std::string(k.field).find("Resolution") != std::string::npos || k.unit != 2;
        const std::string field = (own ? "" : base) + k.field;
        WriteFile(dir.file("run.inp"), "BASE READ <base> </base>\n" + std::string(k.commands) +
                                           "IMAGE INTSCAN w.tif\nSTOP\n<base>\nimgfiles w.tif\nIntScanIter 0\n</base>\n<w.tif>\n" +
                                           field + "</w.tif>\n<c>\n1.0 1.0\n2.0 0.5\n</c>\n");
        ProcResult p = RunVorn({"-t", "2", "run.inp"}, dir.path());
        EXPECT_EQ(p.signal, 0) << k.field;
        EXPECT_EQ(p.status, 1) << k.field;
        EXPECT_EQ(p.err, std::string("Error!\n") + k.message + "\n") << k.field;
    }
}

namespace {
// A whole run of IMAGE INTSCAN on the small pattern centred on pixel (19, 19) with R
// 0.3..1.8 mm, the given iterations and extra image-field lines; its status, and its
// log in *log.
int RunSmallScan(int iterations, const std::string& extra, std::string* log)
{
    TempDir dir;
    WriteSmall(dir);
    WriteFile(dir.file("run.inp"), "BASE READ <base> </base>\nIMAGE INTSCAN w.tif\nSTOP\n<base>\nimgfiles w.tif\n"
                                   "IntScanIter " + std::to_string(iterations) + "\n</base>\n<w.tif>\n"
                                   "XResolution 254.0\nYResolution 254.0\nNozToPlate 100.0\nXc 19\nYc 19\n" + extra +
                                       "IntRfr 0.3\nIntRto 1.8\n</w.tif>\n");
    ProcResult p = RunVorn({"-t", "1", "run.inp"}, dir.path());
    *log = ReadFile(dir.file("run_1.log"));
    EXPECT_EQ(p.signal, 0) << p.err;
    return p.status;
}
} // namespace

TEST(IntScanOutputs, ProfileNeverWrittenThroughALink)
{
    // A symbolic link at the profile's name, to a file in another folder: the scan
    // warns, writes nothing through it and ends normally with its curve.
    TempDir dir, outside;
    WriteSmall(dir);
    WriteFile(outside.file("keep.txt"), "not an image\n");
    ASSERT_EQ(symlink(outside.file("keep.txt").c_str(), dir.file("w_profile.tif").c_str()), 0);
    WriteFile(dir.file("run.inp"), "BASE READ <base> </base>\nIMAGE INTSCAN w.tif\nSTOP\n<base>\nimgfiles w.tif\n"
                                   "IntScanIter 2\n</base>\n<w.tif>\nXResolution 254.0\nYResolution 254.0\n"
                                   "NozToPlate 100.0\nXc 19\nYc 19\nIntRfr 0.3\nIntRto 1.8\n</w.tif>\n");
    ProcResult p = RunVorn({"-t", "1", "run.inp"}, dir.path());
    EXPECT_EQ(p.status, 0) << p.err;
    const std::string log = ReadFile(dir.file("run_1.log"));
    EXPECT_TRUE(IntscanHas(log, " Writing intensity curve to w_profile.tif\n Warning! Image file 'w_profile.tif' is a "
                                "symbolic link: nothing is written through it.\n"))
        << log;
    EXPECT_TRUE(IntscanHas(log, " Intensity (1-1)>"));
    EXPECT_EQ(ReadFile(outside.file("keep.txt")), "not an image\n");
}

TEST(IntScanCentres, SectorCentreThatNeverMovedIsNoMisalignment)
{
    // The sector centre may move apart but never did (Ds = 0): the misalignment is 0,
    // its error the larger of the two axes' errors sqrt(sXc^2 + sXs^2) and
    // sqrt(sYc^2 + sYs^2), and the scan goes on to its curve set. Two iterations (curve,
    // then centre with the sector centre tied to it) leave the two centres together.
    std::string log;
    ASSERT_EQ(RunSmallScan(2, "", &log), 0);
    double xc, yc, sxc, syc, xs, ys, sxs, sys, ds, err;
    const auto at = [&](const char* text) { return log.c_str() + log.find(text); };
    ASSERT_EQ(std::sscanf(at("  Center, mm:"), "  Center, mm: (%lf,%lf)  error: (%lf,%lf)", &xc, &yc, &sxc, &syc), 4);
    ASSERT_EQ(std::sscanf(at("  Sector, mm:"), "  Sector, mm: (%lf,%lf)  error: (%lf,%lf)", &xs, &ys, &sxs, &sys), 4);
    ASSERT_EQ(std::sscanf(at("  Misalignment, mm:"), "  Misalignment, mm: %lf  error, mm: %lf", &ds, &err), 2);
    EXPECT_EQ(xc, xs);
    EXPECT_EQ(yc, ys);
    EXPECT_EQ(ds, 0.0);
    EXPECT_GT(sxc, 0.0);
    EXPECT_NEAR(err, std::max(std::hypot(sxc, sxs), std::hypot(syc, sys)), 1e-4 * err);
    EXPECT_TRUE(IntscanHas(log, " Intensity (1-1)>\n"));
}

TEST(IntScanRefusals, SectorBitWithoutCentreBitIsClear)
{
    // IntVarCentre 0 then IntVarSecCentre 1: bit 4 without bit 2 is read as bit 4 clear,
    // so a sector centre that never moved is no fault and has no misalignment line.
    std::string log;
    EXPECT_EQ(RunSmallScan(0, "IntVarCentre 0\nIntVarSecCentre 1\n", &log), 0);
    EXPECT_FALSE(IntscanHas(log, "Misalignment"));
    EXPECT_TRUE(IntscanHas(log, "   Sector, mm: (1.950000,1.950000)  error: (0.0000e+00,0.0000e+00) \n"));
}

TEST(IntScanRefusals, RobustConstantThatKeepsTooFewPixels)
{
    // The small pattern with robust constants far below the biweight's usual range:
    // too small a one is refused at set-up with the smallest that the image allows;
    // that one passes every set-up check, and a hundredth less is refused again.
    const auto setup = [](const std::string& constant, std::string* err) {
        TempDir dir;
        WriteSmall(dir);
        WriteFile(dir.file("run.inp"), "BASE READ <base> </base>\nIMAGE INTSCAN w.tif\nSTOP\n<base>\nimgfiles w.tif\n"
                                       "IntScanIter 0\nIntScanRobNum " + constant + "\n</base>\n<w.tif>\n"
                                       "XResolution 254.0\nYResolution 254.0\nNozToPlate 100.0\nXc 19\nYc 19\n"
                                       "IntRfr 0.3\nIntRto 1.8\n</w.tif>\n");
        ProcResult p = RunVorn({"-t", "1", "run.inp"}, dir.path());
        EXPECT_EQ(p.signal, 0) << constant;
        *err = p.err;
        return p.status;
    };
    std::string err;
    ASSERT_EQ(setup("0.01", &err), 1);
    const std::string head = "Error!\nIntScan> Image 'w.tif': IntScanRobNum 0.01 keeps on average ";
    EXPECT_EQ(err.compare(0, head.size(), head), 0) << err;
    const std::string allows = "; the image allows IntScanRobNum ";
    const std::size_t at = err.find(allows);
    ASSERT_NE(at, std::string::npos) << err;
    const std::string bound = err.substr(at + allows.size(), err.find(' ', at + allows.size()) - at - allows.size());
    EXPECT_EQ(err.substr(at + allows.size() + bound.size()), " and above.\n");
    EXPECT_EQ(setup(bound, &err), 0) << err;
    char lower[32];
    std::snprintf(lower, sizeof lower, "%.6f", 0.99 * std::stod(bound));
    EXPECT_EQ(setup(lower, &err), 1) << lower;
    // The default constant keeps nearly every pixel of every point.
    EXPECT_EQ(setup("4.685", &err), 0) << err;
}

TEST(IntScanPixels, CalibrationAndGeometry)
{
    FreshRun();
    WedgeFree();
    // A linear wedge table D-std = 2 D-image: the spline through it is the line.
    WedgeNum = 3;
    WedgeDImg = {0.5, 1.0, 1.5};
    WedgeDStd = {1.0, 2.0, 3.0};
    ImgRec img;
    img.name = "g.tif";
    img.ImageLength = 1;
    img.ImageWidth = 5;
    img.densities = dmatrix(0, 0, 0, 4);
    const double in[5] = {0.75, 1.5, 1.6, 0.0, 0.25};
    for (int j = 0; j < 5; j++) img.densities[0][j] = in[j];
    LsqState st;
    auto d = std::make_unique<ImgLsqData>();
    d->image = &img;
    d->imgRows = 1;
    d->imgCols = 5;
    d->splitRows = SplitEqualRows(1, 1);
    st.kindData = std::move(d);
    IntScanCalibRun(st);
    // The last point itself is calibrated, one above it becomes 0, 0 stays, and a
    // density below the first point follows the spline's end.
    const double want[5] = {1.5, 3.0, 0.0, 0.0, 0.5};
    for (int j = 0; j < 5; j++) EXPECT_NEAR(img.densities[0][j], want[j], 1e-12) << j;
    // A table whose D-image values fall is refused before any lookup.
    WedgeDImg = {0.5, 1.5, 1.0};
    EXPECT_EXIT(IntScanCalibRun(st), testing::ExitedWithCode(1), "");
    WedgeFree();

    // Pixel geometry at 10 px/mm, centre pixel (1, 1): pixel (0, 0) lies 0.1 sqrt(2) mm
    // from the centre (0.15, 0.15) mm; s = 4 pi/lambda sin(atan(r/L)/2).
    ImgRec g;
    g.ImageLength = g.ImageWidth = 3;
    g.XResolution = g.YResolution = 254.0;
    g.Xc = g.Yc = 1;
    g.NozToPlate = 100.0;
    ImgAllocWork(g, 3, 3);
    ImgPixelGeom(g);
    EXPECT_DOUBLE_EQ(g.centreXmm, 0.15);
    const double r = 0.1 * std::sqrt(2.0);
    EXPECT_NEAR(g.work[1][0][0], r, 1e-15);
    EXPECT_NEAR(g.work[0][0][0], 4.0 * M_PI / 0.05 * std::sin(std::atan(r / 100.0) / 2.0), 1e-12);
    EXPECT_NEAR(g.work[1][1][1], 0.0, 1e-15);
}

namespace {
// One row of used pixels on the grid R = 1, 2, 3 mm: radii 1.0 (point 0 only, on its
// grid radius), 1.5 (points 0 and 1), 2.2 .. 2.8 (points 1 and 2), 3.2 (just beyond
// the grid: point 2), and one pixel at 5.0 mm outside the curve's range. The two
// pixels of point 0 and the one at 2.7 lie far off; with a cut of 1 scaled unit all
// three would go.
struct RobustRow {
    static constexpr int cols = 9;
    const double radius[cols] = {1.0, 1.5, 2.2, 2.3, 2.5, 2.7, 2.8, 3.2, 5.0};
    const std::int64_t index[cols] = {0, 0, 1, 1, 1, 1, 1, GridAbove, -1};
    const double residual[cols] = {100.0, 100.0, 1.0, 1.0, 1.0, 100.0, 1.0, 1.0, 0.0};
    ImgRec img;
    LsqState st;
    ImgLsqData* d = nullptr;
    RobustRow()
    {
        FreshRun();
        img.name = "r.tif";
        img.ImageLength = 1;
        img.ImageWidth = cols;
        img.densities = dmatrix(0, 0, 0, cols - 1);
        st.curvePoints = 3;
        auto data = std::make_unique<ImgLsqData>();
        d = data.get();
        st.kindData = std::move(data);
        d->image = &img;
        d->imgRows = 1;
        d->imgCols = cols;
        d->robNum = 1.0;
        d->gridR = dvector(1, 3);
        for (int p = 1; p <= 3; p++) d->gridR[p] = p;
        d->weights = dmatrix(0, 0, 0, cols - 1);
        d->pixR = dmatrix(0, 0, 0, cols - 1);
        d->pixAbsRes = dmatrix(0, 0, 0, cols - 1);
        d->pixGridIdx.assign(1, std::vector<std::int64_t>(index, index + cols));
        for (int j = 0; j < cols; j++) {
            img.densities[0][j] = 1.0;
            d->weights[0][j] = 1.0;
            d->pixR[0][j] = radius[j];
        }
        Residuals();
    }
    void Residuals()
    {
        for (int j = 0; j < cols; j++) d->pixAbsRes[0][j] = residual[j];
    }
};
} // namespace

TEST(IntScanRobust, NoCurvePointLosesItsLastPixels)
{
    RobustRow row;
    ImgLsqData& d = *row.d;
    // Scale: the mean residual 305/8 of the used pixels, so 100 is 1.62 scaled units
    // and 1 is 0.0162.
    EXPECT_EQ(IntScanRobustWeights(row.st), 1);
    EXPECT_EQ(d.removedPoints, 1);
    const double q = 1.0 - std::pow(1.0 / (1.4826 * 305.0 / 8.0), 2.0);
    // Point 0 keeps its two pixels as they were; the outlier at 2.7 goes, since points
    // 1 and 2 keep others; the pixel outside the range waits at 0.
    const double want[RobustRow::cols] = {1.0, 1.0, q * q, q * q, q * q, 0.0, q * q, q * q, 0.0};
    for (int j = 0; j < RobustRow::cols; j++) EXPECT_NEAR(d.weights[0][j], want[j], 1e-12) << j;
    EXPECT_NEAR(d.pixAbsRes[0][0], 100.0 / (1.4826 * 305.0 / 8.0), 1e-12);

    // Weights as they were that hold point 0 at nothing (its pixels came in at 0 after
    // a centre step): a weighting gives them 1 again instead of leaving the point's
    // equations empty, and so does the check after a centre step.
    d.weights[0][0] = d.weights[0][1] = 0.0;
    row.Residuals();
    EXPECT_EQ(IntScanRobustWeights(row.st), 1);
    EXPECT_EQ(d.weights[0][0], 1.0);
    EXPECT_EQ(d.weights[0][1], 1.0);
    d.weights[0][0] = d.weights[0][1] = 0.0;
    EXPECT_TRUE(IntScanWeighEveryPoint(row.st));
    EXPECT_EQ(d.weights[0][0], 1.0);
    EXPECT_EQ(d.weights[0][1], 1.0);
    EXPECT_FALSE(IntScanWeighEveryPoint(row.st));

    // A constant that discounts nothing leaves every weight at 1, the outside pixel's
    // too: the weights stay inert.
    d.robNum = 1e100;
    row.Residuals();
    bool changed = true;
    EXPECT_EQ(IntScanRobustWeights(row.st, &changed), 0);
    for (int j = 0; j < RobustRow::cols; j++) EXPECT_EQ(d.weights[0][j], 1.0) << j;
    row.Residuals();
    IntScanRobustWeights(row.st, &changed);
    EXPECT_FALSE(changed);
}

TEST(IntScanRobust, WeakPointsOfTheCurveBlock)
{
    // Hats of pixels at the share t of an interval: (1 - t)^2 and t^2 on the diagonal,
    // (1 - t) t between the two points. One pixel at t = 1/4 alone holds points 0
    // and 1 alike (pivot 1/16 - (3/16)^2 / (9/16) = 0); a second one at t = 0.26
    // leaves point 1 the pivot share (0.75 0.26 - 0.74 0.25)^2 / (a c) = 6.9e-4.
    struct Case {
        std::vector<double> diag, sup;
        std::vector<char> weak;
    };
    const double a = 0.75 * 0.75 + 0.74 * 0.74, b = 0.75 * 0.25 + 0.74 * 0.26, c = 0.25 * 0.25 + 0.26 * 0.26;
    const Case cases[] = {
        {{1.0, 1.0, 1.0}, {0.0, 0.0}, {0, 0, 0}},
        {{0.5625, 0.0625}, {0.1875}, {0, 1}},
        {{1.0, 0.0, 1.0}, {0.0, 0.0}, {0, 1, 0}},
        // The point after a weak one is judged on its own.
        {{0.5625, 0.0625, 1.0}, {0.1875, 0.5}, {0, 1, 0}},
        {{a, c}, {b}, {0, 0}},
        {{0.0}, {}, {1}},
    };
    for (const Case& k : cases) {
        const long n = static_cast<long>(k.diag.size());
        EXPECT_EQ(IntScanWeakPoints(k.diag.data(), k.sup.data(), n), k.weak) << n << " " << k.diag[0];
    }
}

namespace {
// The scan problem of an 80 x 80 pattern at 10 px/mm, centre pixel (40, 39), R 1..3.5
// mm in s steps of 0.2 (s 1.4 .. 4.2, 15 curve points) and a 4 x 4 background grid, set up but not
// refined: rings, a ramp across x and a little deterministic roughness. The curve
// holds 0.9 of a smooth level, so that the curve's own gradient is not 0.
struct SmallProblem {
    ImgRec img;
    LsqState st;
    ImgLsqData* d = nullptr;
    SmallProblem()
    {
        FreshRun();
        img.name = "s.tif";
        img.ImageLength = img.ImageWidth = 80;
        img.ResolutionUnit = 2;
        img.XResolution = img.YResolution = 254.0;
        img.NozToPlate = 100.0;
        img.IntRfr = 1.0;
        img.IntRto = 3.5;
        img.ImgNbglX = img.ImgNbglY = 4;
        img.IntVarFlags = 31;
        img.densities = dmatrix(0, 79, 0, 79);
        for (int i = 0; i < 80; i++)
            for (int j = 0; j < 80; j++) {
                const double r = std::hypot(j - 40.0, i - 39.0) / 10.0;
                img.densities[i][j] =
                    0.6 + 0.1 * std::cos(2.0 * r) + 0.02 * j / 79.0 + 0.003 * std::sin(12.9 * i + 7.3 * j);
            }
        auto data = std::make_unique<ImgLsqData>();
        d = data.get();
        st.kindData = std::move(data);
        TakeLog();
        IntScanSetup(st, img, 40, 39);
        const long n = st.curvePoints;
        for (long p = 1; p <= n; p++) d->curveValues[p] = 0.9 * (0.6 + 0.1 * std::cos(2.0 * d->gridR[p]));
        spline_y2(d->gridR, d->curveValues, static_cast<int>(n), 1e30, 1e30, d->curveY2);
    }
    // Node values from logits (the model's own map) and the model evaluated.
    void SetLogits(const std::function<double(int, int)>& g)
    {
        for (int a = 1; a <= st.bglGridX; a++)
            for (int c = 1; c <= st.bglGridY; c++) {
                d->bglLogit[a][c] = g(a, c);
                const double e = std::exp(d->bglLogit[a][c]);
                d->bglValue[a][c] = d->bglMax * e / (1.0 + e);
            }
        IntScanWeightRun(st);
    }
    // Node values in units of MaxBgl's range, and the model evaluated.
    void SetValues(const std::function<double(int, int)>& v)
    {
        SetLogits([&](int a, int c) { return std::log(v(a, c) / (1.0 - v(a, c))); });
    }
    template <class F> void EachUsed(F f) const
    {
        const ImgHatGeom geo = IntScanHatGeom(*d);
        for (int i = 0; i < 80; i++)
            for (int j = 0; j < 80; j++) {
                const std::int64_t g = d->pixGridIdx[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
                if (g == -1 || d->weights[i][j] == 0.0) continue;
                long p0 = 0, p1 = 0;
                double h0 = 0.0, h1 = 0.0;
                IntScanPixelHats(geo, g, d->pixR[i][j], d->pixRs[i][j], (j + 0.5) / 10.0, (i + 0.5) / 10.0, &p0, &h0,
                                 &p1, &h1);
                f(i, j, p0, h0, p1, h1);
            }
    }
    double ChiSquare() const
    {
        double x2 = 0.0;
        EachUsed([&](int i, int j, long, double, long, double) {
            const double e = img.densities[i][j] - d->pixModel[i][j];
            x2 += d->weights[i][j] * e * e;
        });
        return x2;
    }
};
} // namespace

TEST(IntScanBackground, TakesNothingThatIsEvenAboutTheCentre)
{
    SmallProblem sp;
    ImgLsqData& d = *sp.d;
    ASSERT_EQ(sp.st.curvePoints, 15);
    ASSERT_EQ(sp.st.bglGridX, 4);
    // A surface with a shape, and the same surface raised by a level of 0.3 of MaxBgl:
    // the level is radial through and through, and the model does not change.
    const auto shape = [](int a, int c) { return 0.4 + 0.15 * std::sin(1.7 * a + 0.6 * c * c) - 0.02 * c; };
    sp.SetValues(shape);
    const RealMat shaped = d.pixModel;
    sp.SetValues([&](int a, int c) { return shape(a, c) + 0.3; });
    double most = 0.0;
    sp.EachUsed([&](int i, int j, long, double, long, double) { most = std::max(most, std::fabs(d.pixModel[i][j] - shaped[i][j])); });
    EXPECT_LT(most, 1e-14);

    // A level alone (every node alike) adds nothing at all.
    sp.SetValues([](int, int) { return 0.5; });
    const RealMat flat = d.pixModel;
    sp.SetValues([](int, int) { return 0.8; });
    most = 0.0;
    sp.EachUsed([&](int i, int j, long, double, long, double) { most = std::max(most, std::fabs(d.pixModel[i][j] - flat[i][j])); });
    EXPECT_EQ(most, 0.0);

    // Any surface: what the model adds has no weighted mean on any ring, sum w hat_p
    // (m - m_flat) = 0 for every curve point p, so the curve's normal equations do not
    // see it; and it is not nothing.
    sp.SetValues(shape);
    std::vector<double> sum(15, 0.0), size(15, 0.0);
    most = 0.0;
    sp.EachUsed([&](int i, int j, long p0, double h0, long p1, double h1) {
        const double b = d.pixModel[i][j] - flat[i][j], w = d.weights[i][j];
        most = std::max(most, std::fabs(b));
        sum[static_cast<std::size_t>(p0)] += w * h0 * b;
        size[static_cast<std::size_t>(p0)] += w * h0 * std::fabs(b);
        if (p1 >= 0) {
            sum[static_cast<std::size_t>(p1)] += w * h1 * b;
            size[static_cast<std::size_t>(p1)] += w * h1 * std::fabs(b);
        }
    });
    EXPECT_GT(most, 1e-3);
    for (int p = 0; p < 15; p++) EXPECT_LT(std::fabs(sum[static_cast<std::size_t>(p)]), 1e-12 * size[static_cast<std::size_t>(p)]) << p;
}

TEST(IntScanBackground, GradientIsThatOfTheModelsSurface)
{
    // The step's gradient for each node logit is the derivative of chi^2 as the model
    // evaluates it (the tensor-product spline surface minus its ring means): central
    // differences of chi^2 in the logits agree with it to the differences' own error.
    SmallProblem sp;
    const auto logit = [](int a, int c) { return 0.4 * std::sin(1.3 * a - 0.7 * c); };
    sp.SetLogits(logit);
    ImgRegisterKind();
    sp.st.kind = LsqImage;
    sp.st.solver = SolverImageBlock;
    sp.st.stageFlags = 15;
    const int M = 4 + 16 + sp.st.curvePoints;
    RealMat alpha = dmatrix1(M, M);
    RealVec da = dvector(1, M), grad = dvector(1, M);
    double lambda = 0.0;
    mrqmin(da, M, alpha, grad, &lambda, &sp.st);
    const double h = 1e-4;
    for (int a = 1; a <= 4; a++)
        for (int c = 1; c <= 4; c++) {
            const auto shifted = [&](double s) {
                return [&, s](int a2, int c2) { return logit(a2, c2) + (a2 == a && c2 == c ? s : 0.0); };
            };
            sp.SetLogits(shifted(h));
            const double up = sp.ChiSquare();
            sp.SetLogits(shifted(-h));
            const double down = sp.ChiSquare();
            const double numeric = (up - down) / (2.0 * h);
            const double g = grad[5 + (c - 1) * 4 + (a - 1)];
            EXPECT_NEAR(g, numeric, 1e-6 * std::fabs(numeric) + 1e-10) << a << "," << c;
        }
}

namespace {
// The natural cubic spline through 1 at node a (from 0) and 0 at the other nodes, at
// x: computed here from the spline routines on their own, apart from the scan's
// tables.
double Cardinal(const RealVec& nodes, int nn, int a, double x)
{
    RealVec unit = dvector(1, nn), y2 = dvector(1, nn);
    unit[a + 1] = 1.0;
    spline_y2(nodes, unit, nn, 1e30, 1e30, y2);
    long klo = 1, khi = 2;
    double v = 0.0;
    splint_sec(nodes, unit, y2, nn, &v, &klo, x, &khi);
    return v;
}

// The image problem's own step on the small problem: its normal equations and
// additions for the stage's flags at lambda (< 0: the error estimates' inverse).
struct Step {
    RealMat alpha;
    RealVec da, grad;
};
Step TakeStep(SmallProblem& sp, unsigned flags, double lambda)
{
    ImgRegisterKind();
    sp.st.kind = LsqImage;
    sp.st.solver = SolverImageBlock;
    sp.st.stageFlags = flags;
    const int M = 4 + sp.st.bglGridX * sp.st.bglGridY + sp.st.curvePoints;
    Step s{dmatrix1(M, M), dvector(1, M), dvector(1, M)};
    mrqmin(s.da, M, s.alpha, s.grad, &lambda, &sp.st);
    return s;
}
} // namespace

TEST(IntScanBackground, HoldsTheNodesThePixelsHardlyFix)
{
    // A node is held when its value, alone, is fixed no better than to 3 % of MaxBgl's
    // range: s^2 / sum w (Nx Ny)^2 above (0.03 bglMax)^2, s^2 the noise variance of the
    // step. The sums come from the cardinal splines here; the used pixels of the small
    // problem form a disc of 3.5 mm about (4.05, 3.95) mm, which the corner nodes of
    // the 4 x 4 grid (0 or 8 mm) reach only with their tails.
    SmallProblem sp;
    ImgLsqData& d = *sp.d;
    const int nx = sp.st.bglGridX, ny = sp.st.bglGridY;
    std::vector<double> hold(static_cast<std::size_t>(nx * ny), 0.0);
    sp.EachUsed([&](int i, int j, long, double, long, double) {
        for (int c = 0; c < ny; c++)
            for (int a = 0; a < nx; a++) {
                const double v = Cardinal(d.bglNodeX, nx, a, (j + 0.5) / 10.0) * Cardinal(d.bglNodeY, ny, c, (i + 0.5) / 10.0);
                hold[static_cast<std::size_t>(c * nx + a)] += d.weights[i][j] * v * v;
            }
    });
    const double corner = std::max({hold[0], hold[3], hold[12], hold[15]});
    double others = 1e300;
    for (int q = 0; q < nx * ny; q++)
        if (q != 0 && q != 3 && q != 12 && q != 15) others = std::min(others, hold[static_cast<std::size_t>(q)]);
    ASSERT_LT(10.0 * corner, others);

    // Without noise every node the pixels reach is fixed: none is held.
    d.noiseVar = 0.0;
    Step s = TakeStep(sp, 15, 0.1);
    EXPECT_EQ(std::count(sp.st.bglHeld.begin(), sp.st.bglHeld.end(), 1), 0);
    for (int q = 0; q < nx * ny; q++) EXPECT_NE(s.da[5 + q], 0.0) << q;

    // Noise between the corners' bound and the others': the corners are held, their
    // additions 0, and in the error estimates they have no variance.
    const double span = 0.03 * d.bglMax;
    d.noiseVar = span * span * std::sqrt(corner * others);
    s = TakeStep(sp, 15, 0.1);
    for (int q = 0; q < nx * ny; q++) {
        const bool held = q == 0 || q == 3 || q == 12 || q == 15;
        EXPECT_EQ(sp.st.bglHeld[static_cast<std::size_t>(q)], held ? 1 : 0) << q;
        if (held) EXPECT_EQ(s.da[5 + q], 0.0) << q;
        else EXPECT_NE(s.da[5 + q], 0.0) << q;
    }
    s = TakeStep(sp, 15, -0.1);
    const int M = 4 + nx * ny + sp.st.curvePoints;
    for (int q : {0, 3, 12, 15})
        for (int k = 1; k <= M; k++) EXPECT_EQ(s.alpha[5 + q][k], 0.0) << q << "," << k;
    EXPECT_GT(s.alpha[5 + 5][5 + 5], 0.0);

    // Applied, a held node takes no step of its own, whatever its addition: its value
    // moves only by the level by which the whole surface keeps centred in its range,
    // the same for every node. A free node's value moves by its step (the slope times
    // its logit's addition, in da after the step) and that level.
    const RealMat before = d.bglValue;
    const RealMat logits = d.bglLogit;
    s = TakeStep(sp, 15, 0.1);
    s.da[5] = 0.5;
    sp.st.stageFlags = 8;
    IntScanApplyStep(s.da, s.grad, sp.st);
    EXPECT_EQ(s.da[5], 0.0);
    const auto share = [](double g) { return 1.0 / (1.0 + std::exp(-g)); };
    const double level = d.bglValue[1][1] - before[1][1];
    EXPECT_GT(std::fabs(level), 1e-4 * d.bglMax);
    for (int q = 0; q < nx * ny; q++) {
        const int a = q % nx + 1, c = q / nx + 1;
        const double own = d.bglMax * (share(logits[a][c] + s.da[5 + q]) - share(logits[a][c]));
        EXPECT_NEAR(d.bglValue[a][c] - before[a][c] - own, level, 1e-14 * d.bglMax) << q;
    }
}

TEST(IntScanBackground, NodeAdditionIsTheDensityItsValueChanges)
{
    // A node's step changes its value by the slope times the logit's addition,
    // bglMax e^g/(1 + e^g)^2 dg, made to the value itself (the model is linear in the
    // values), and stops a thousandth of the range short of an end. The stop test's
    // addition is that change over bglMax + LsqAddTol, not the logit's own relative
    // change: a node resting in the middle of its range (g = 0) that moves by 1e-5
    // changes its value by a quarter of that (2.5e-6 of the range), where
    // |dg| / (|g| + LsqAddTol) would count 10. Against the other nodes the value moves
    // by its own change: the level the surface shifts by is common to all.
    SmallProblem sp;
    ImgLsqData& d = *sp.d;
    const auto sig = [](double g) { return 1.0 / (1.0 + std::exp(-g)); };
    struct Case {
        double g, dg, share;  // the value's share of the range after the step
    };
    const double top = std::log(0.999 / 0.001);
    const Case cases[] = {{0.0, 1e-5, 0.5 + 2.5e-6}, {3.0, 1.0, sig(3.0) + sig(3.0) * sig(-3.0)},
                          {-2.0, -0.5, sig(-2.0) - 0.5 * sig(-2.0) * sig(2.0)},
                          // past the top: it stops short of it; at the stop it stays.
                          {0.0, 2.5, 0.999}, {top, 1.0, 0.999}, {0.0, -3.0, 0.001}};
    for (const Case& c : cases) {
        sp.SetLogits([&](int a, int cc) { return a == 2 && cc == 3 ? c.g : 0.0; });
        const double diff = d.bglValue[2][3] - d.bglValue[1][1];
        const int M = 4 + 16 + sp.st.curvePoints;
        RealVec da = dvector(1, M), grad = dvector(1, M);
        const int p = 5 + (3 - 1) * 4 + (2 - 1);
        da[p] = c.dg;
        sp.st.kind = LsqImage;
        sp.st.stageFlags = 8;
        sp.st.bglHeld.clear();
        IntScanApplyStep(da, grad, sp.st);
        const double own = d.bglMax * (c.share - sig(c.g));
        const double want = std::fabs(own) / (d.bglMax + Cfg.LsqAddTol);
        EXPECT_NEAR(sp.st.maxRelAdd, want, 1e-9 * want + 1e-15) << c.g << " " << c.dg;
        EXPECT_NEAR(d.bglValue[2][3] - d.bglValue[1][1], diff + own, 1e-14 * d.bglMax) << c.g << " " << c.dg;
        EXPECT_NEAR(sig(c.g + da[p]), c.share, 1e-14) << c.g << " " << c.dg;
    }
}

TEST(IntScanBackground, StepKeepsTheSurfaceCentredWithoutChangingTheModel)
{
    // After every step the whole node surface moves by one level so that its highest
    // and its lowest node value lie equally far from the ends of the range. The model
    // does not see a level (the cardinal splines add up to 1, and with the sector
    // centre on the centre every pixel's curve shares make up a level, which the
    // model takes off with the ring means): a step of no additions leaves it as it
    // was, to rounding, while the nodes keep their differences and come away from the
    // end they crowded. Node values in units of the range.
    SmallProblem sp;
    ImgLsqData& d = *sp.d;
    const auto bump = [](int a, int c) { return std::exp(-0.5 * ((a - 2.5) * (a - 2.5) + (c - 3.0) * (c - 3.0))); };
    struct Case {
        const char* what;
        std::function<double(int, int)> v;
    };
    const Case cases[] = {{"near the top", [&](int a, int c) { return 0.55 + 0.44 * bump(a, c); }},
                          {"near the bottom", [&](int a, int c) { return 0.002 + 0.3 * bump(a, c); }},
                          {"across the range", [&](int a, int c) { return 0.0015 + 0.996 * bump(a, c) * bump(a, c); }}};
    const int M = 4 + 16 + sp.st.curvePoints;
    for (const Case& c : cases) {
        sp.SetValues(c.v);
        const RealMat model = d.pixModel, before = d.bglValue;
        RealVec da = dvector(1, M), grad = dvector(1, M);
        sp.st.kind = LsqImage;
        sp.st.stageFlags = 8;
        sp.st.bglHeld.clear();
        IntScanApplyStep(da, grad, sp.st);
        IntScanWeightRun(sp.st);
        double lo = 1e300, hi = -1e300, most = 0.0;
        for (int a = 1; a <= 4; a++)
            for (int cc = 1; cc <= 4; cc++) {
                lo = std::min(lo, d.bglValue[a][cc]);
                hi = std::max(hi, d.bglValue[a][cc]);
                // The same level on every node.
                EXPECT_NEAR(d.bglValue[a][cc] - before[a][cc], d.bglValue[1][1] - before[1][1], 1e-14 * d.bglMax)
                    << c.what << " " << a << "," << cc;
            }
        EXPECT_NEAR(lo, d.bglMax - hi, 1e-14 * d.bglMax) << c.what;
        EXPECT_GT(std::fabs(d.bglValue[1][1] - before[1][1]), 0.01 * d.bglMax) << c.what;
        sp.EachUsed([&](int i, int j, long, double, long, double) { most = std::max(most, std::fabs(d.pixModel[i][j] - model[i][j])); });
        EXPECT_LT(most, 1e-14) << c.what;
    }

    // A step that would take the highest node past the top: it stops short of the top,
    // and the level then brings it and the lowest node equally far from their ends,
    // the range used as it was before by the others' differences.
    sp.SetValues([](int a, int c) { return 0.3 + 0.6 * (a == 2 && c == 3 ? 1.0 : 0.0); });
    RealVec da = dvector(1, M), grad = dvector(1, M);
    da[5 + (3 - 1) * 4 + (2 - 1)] = 10.0;
    sp.st.stageFlags = 8;
    IntScanApplyStep(da, grad, sp.st);
    EXPECT_NEAR(d.bglValue[2][3], (1.0 - 0.5 * (0.001 + 0.3)) * d.bglMax, 1e-14 * d.bglMax);
    EXPECT_NEAR(d.bglValue[1][1], 0.5 * (0.001 + 0.3) * d.bglMax, 1e-14 * d.bglMax);
}

TEST(IntScanRobust, WeightsComeFromTheModelInHand)
{
    // After a kept step the robust weights are Tukey's biweights of the residuals of the
    // model the step left, not of those that the normal equations before it recorded.
    SmallProblem sp;
    ImgLsqData& d = *sp.d;
    Step s = TakeStep(sp, 31, 0.01);
    const RealMat before = d.pixModel;
    const double x2 = IntScanTestStep(s.da, s.grad, sp.st, 1e300);
    ASSERT_LT(x2, 1e300);
    double moved = 0.0;
    sp.EachUsed([&](int i, int j, long, double, long, double) { moved = std::max(moved, std::fabs(d.pixModel[i][j] - before[i][j])); });
    ASSERT_GT(moved, 1e-4);
    // The biweights, here from the densities and the model now in hand.
    double sum = 0.0;
    long cnt = 0;
    std::vector<std::pair<std::pair<int, int>, double>> res;
    sp.EachUsed([&](int i, int j, long, double, long, double) {
        const double e = std::fabs(sp.img.densities[i][j] - d.pixModel[i][j]);
        res.push_back({{i, j}, e});
        if (e >= MathInfo.eps) {
            sum += e;
            cnt++;
        }
    });
    const double scale = 1.4826 * sum / static_cast<double>(cnt);
    IntScanRobustWeights(sp.st);
    for (const auto& [at, e] : res) {
        const double u = e / scale / d.robNum;
        const double want = u > 1.0 ? 0.0 : (1.0 - u * u) * (1.0 - u * u);
        EXPECT_NEAR(d.weights[at.first][at.second], want, 1e-12) << at.first << "," << at.second;
    }
}
