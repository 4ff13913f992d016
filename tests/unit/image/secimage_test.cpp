// IMAGE SECTOR through whole runs: the share of the opening measured on masks whose
// opening is known, the radius grid, the warnings and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "image/imgrec.h"
#include "image/secimage.h"
#include "intensity/sector.h"
#include "numerics/planewalk.h"
#include "tests/unit/image/image_fixture.h"

namespace {
// Mask of 640 x 640 pixels centred on pixel (320, 320): the opening (value 0) covers
// the first k(rho) octants counted anticlockwise from the +x axis, k = 1 + (rho/50)
// mod 8 in pixels of distance rho; everything else is 255.
constexpr int MaskSize = 640, MaskCentre = 320, MaskBand = 50;

int OpenOctants(int rhoPx) { return 1 + (rhoPx / MaskBand) % 8; }

unsigned MaskValue(int i, int j)
{
    const double dx = j - MaskCentre, dy = i - MaskCentre;
    double a = std::atan2(dy, dx);
    if (a < 0.0) a += 2.0 * std::numbers::pi;
    const int octant = std::min(7, static_cast<int>(a / (std::numbers::pi / 4.0)));
    return octant < OpenOctants(static_cast<int>(std::hypot(dx, dy))) ? 0u : 255u;
}

struct SecRun {
    ProcResult proc;
    std::string log;
};

// A run with the mask as m.tif, the image field text and the commands.
SecRun RunSector(const std::string& commands, const std::string& fields, const std::string& base = "")
{
    TempDir dir;
    Gray8(MaskSize, MaskSize, 64, 0, [](int i, int j) { return MaskValue(i, j); }).Write(dir.file("m.tif"));
    WriteFile(dir.file("run.inp"), "BASE READ <base> </base>\n" + commands + "STOP\n<base>\nimgfiles m.tif\n" +
                                       base + "</base>\n<m.tif>\n" + fields + "</m.tif>\n");
    SecRun r;
    r.proc = RunVorn({"-t", "1", "run.inp"}, dir.path());
    r.log = ReadFile(dir.file("run_1.log"));
    return r;
}

struct SecRow {
    double r, red, sigma, total, totalSigma;
};

// The rows of the numeric representation of PRINT SECTOR.
std::vector<SecRow> SectorRows(const std::string& log)
{
    std::vector<SecRow> rows;
    std::size_t at = log.find("      R, mm    |   Reduced");
    if (at == std::string::npos) return rows;
    std::istringstream in(log.substr(at));
    std::string line;
    std::getline(in, line);
    std::getline(in, line);  // rule
    while (std::getline(in, line)) {
        SecRow row;
        if (std::sscanf(line.c_str(), "%lf %lf %lf %lf %lf", &row.r, &row.red, &row.sigma, &row.total,
                        &row.totalSigma) != 5)
            break;
        rows.push_back(row);
    }
    return rows;
}

const char* const Centred = "XResolution 254.0\nYResolution 254.0\nXc 320\nYc 320\n";
} // namespace

TEST(SectorFromImage, OpeningShareOfOctantMask)
{
    SecRun r = RunSector("IMAGE SECTOR m.tif\nPRINT SECTOR\n",
                         std::string(Centred) + "IntRfr 2.0\nIntRto 30.0\nIntStep 0.25\n");
    ASSERT_EQ(r.proc.status, 0) << r.proc.err;
    EXPECT_NE(r.log.find(" Center, mm: (32.050000,32.050000)\n Center, pixels: (320,320)\n"), std::string::npos);
    EXPECT_NE(r.log.find(" Rmin:  2.000000 \n Rmax:  30.000000 \n Rstep: 0.250000 \n"), std::string::npos);
    EXPECT_EQ(r.log.find("Warning", r.log.find("Calculation of sector function")), std::string::npos);
    const std::vector<SecRow> rows = SectorRows(r.log);
    ASSERT_EQ(rows.size(), 113u);
    EXPECT_DOUBLE_EQ(rows.front().r, 2.0);
    EXPECT_DOUBLE_EQ(rows.back().r, 30.0);
    int checked = 0;
    for (const SecRow& row : rows) {
        // Rings of at least 50 pixels, clear of the band edges: the share is the
        // number of open octants over 8.
        const int px = static_cast<int>(10.0 * row.r + 1e-9);
        if (px < MaskBand || px % MaskBand < 4 || px % MaskBand > MaskBand - 4) continue;
        EXPECT_NEAR(row.total, OpenOctants(px) / 8.0, 0.02) << "R=" << row.r;
        // Reduced value times the default model 2 pi (r/100)^3.
        EXPECT_NEAR(row.red * 2.0 * std::numbers::pi * std::pow(row.r / 100.0, 3), row.total,
                    1e-6 * std::fabs(row.total) + 1e-9);
        EXPECT_DOUBLE_EQ(row.sigma, 1.0);
        checked++;
    }
    EXPECT_GT(checked, 80);
}

// The radii are IntRfr + i IntStep, each from its count: from 4.0 mm in steps of
// 0.1 a sum of steps falls just below 4.2, 4.3, ... and the ring at 5.0 mm (50
// pixels) was walked with 49; it counts the pixels of the ring that a grid starting
// at 5.0 walks.
TEST(SectorFromImage, RadiiAreNotSumsOfSteps)
{
    auto ring = [](const std::string& from) {
        SecRun r = RunSector("IMAGE SECTOR m.tif\n",
                             std::string(Centred) + "IntRfr " + from + "\nIntRto 6.0\nIntStep 0.1\n", "debug 1\n");
        EXPECT_EQ(r.proc.status, 0) << r.proc.err;
        const std::size_t at = r.log.find("\n 5.000000 ");
        return at == std::string::npos ? std::string() : r.log.substr(at, r.log.find('\n', at + 1) - at);
    };
    const std::string first = ring("5.0");
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(ring("4.0"), first);
}

TEST(SectorFromImage, DefaultRangeAndZeroRadius)
{
    // IntRfr and IntRto unset: 0 .. half the side (32 mm). The point at R = 0 stores 0
    // without the model (which is 0 there).
    SecRun r = RunSector("IMAGE SECTOR m.tif\nPRINT SECTOR\n", std::string(Centred) + "IntStep 2.0\n");
    ASSERT_EQ(r.proc.status, 0) << r.proc.err;
    EXPECT_NE(r.log.find(" Warning! Rmax is not configured!\n Warning! Rmin is not configured!\n"
                         " Rmin:  0.000000 \n Rmax:  32.000000 \n"),
              std::string::npos);
    const std::vector<SecRow> rows = SectorRows(r.log);
    ASSERT_EQ(rows.size(), 17u);
    EXPECT_EQ(rows[0].r, 0.0);
    EXPECT_EQ(rows[0].red, 0.0);
    EXPECT_EQ(rows[0].total, 0.0);
}

TEST(SectorFromImage, GreyPixelWarnsAndIsNotCounted)
{
    TempDir dir;
    // Pixel (338, 344) lies 30 pixels from the centre, off the axes: visited once by
    // the ring of R = 3 mm.
    Gray8(MaskSize, MaskSize, 64, 0, [](int i, int j) { return i == 344 && j == 338 ? 128u : MaskValue(i, j); })
        .Write(dir.file("m.tif"));
    WriteFile(dir.file("run.inp"), "BASE READ <base> </base>\nIMAGE SECTOR m.tif\nSTOP\n<base>\nimgfiles m.tif\n"
                                   "</base>\n<m.tif>\n" + std::string(Centred) +
                                       "IntRfr 3.0\nIntRto 4.0\nIntStep 1.0\n</m.tif>\n");
    ProcResult p = RunVorn({"-t", "1", "run.inp"}, dir.path());
    ASSERT_EQ(p.status, 0) << p.err;
    const std::string log = ReadFile(dir.file("run_1.log"));
    const std::string warning = " Warning: pixel (338,344) is not white or black (ignored).\n";
    const std::size_t at = log.find(warning);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(log.find(warning, at + 1), std::string::npos);
}

TEST(SectorFromImage, CentreOnlyInMillimetresStaysUnsetWithoutPixels)
{
    // Without Xc and Yc the rings are centred on pixel (-1, -1) and the centre in mm
    // stays unset for a later scan; the corner quarter is mostly open.
    SecRun r = RunSector("IMAGE SECTOR m.tif\nIMAGE SECTOR m.tif\n",
                         "XResolution 254.0\nYResolution 254.0\nIntRfr 1.0\nIntRto 2.0\nIntStep 1.0\n");
    ASSERT_EQ(r.proc.status, 0) << r.proc.err;
    const std::string centre = " Center, mm: (-1.000000,-1.000000)\n Center, pixels: (-1,-1)\n";
    const std::size_t at = r.log.find(centre);
    ASSERT_NE(at, std::string::npos);
    EXPECT_NE(r.log.find(centre, at + 1), std::string::npos);
}

TEST(SectorFromImage, Refusals)
{
    struct Case {
        const char* fields;
        const char* base;
        const char* message;
    };
    const Case cases[] = {
        {"Xc 320\nYc 320\n", "", "SecFromImage> Image 'm.tif' has no pixel size (ResolutionUnit 2, resolution 0.000000 x 0.000000)."},
        {"XResolution 254.0\nYResolution 254.0\nIntRfr 5.0\nIntRto 3.0\n", "",
         "SecFromImage> Image 'm.tif': radius range 5.000000..3.000000 mm with step 0.200000 gives no points."},
        {"XResolution 254.0\nYResolution 254.0\nIntRfr 5.0\nIntRto 5.05\n", "",
         "SecFromImage> Image 'm.tif': radius range 5.000000..5.050000 mm with step 0.200000 gives no points."},
        {"XResolution 254.0\nYResolution 254.0\nIntRfr 1.0\nIntRto 3.0\n", "SecPrmA 0.0\n",
         "SecFromImage> Image 'm.tif': no reduced value for the sector model 0.000000e+00 at r=1.000000."},
        // A step too fine says so, whether the count is large or beyond the double range.
        {"XResolution 254.0\nYResolution 254.0\nIntRfr 1.0\nIntRto 3.0\nIntStep 1.0e-10\n", "",
         "SecFromImage> Image 'm.tif': radius range 1.000000..3.000000 mm with step 1e-10 gives too many points "
         "(more than 1000000)."},
        {"XResolution 254.0\nYResolution 254.0\nIntRfr 1.0\nIntRto 3.0\nIntStep 1.0e-310\n", "",
         "SecFromImage> Image 'm.tif': radius range 1.000000..3.000000 mm with step 1e-310 gives too many points "
         "(more than 1000000)."},
    };
    for (const Case& k : cases) {
        SecRun r = RunSector("IMAGE SECTOR m.tif\n", k.fields, k.base);
        EXPECT_EQ(r.proc.signal, 0) << k.fields;
        EXPECT_EQ(r.proc.status, 1) << k.fields;
        EXPECT_EQ(r.proc.err, std::string("Error!\n") + k.message + "\n") << k.fields;
    }
}

class SectorCentre : public ImageTest {};

TEST_F(SectorCentre, RingsFollowTheCentreInMillimetres)
{
    // A centre known only in millimetres (as a scan leaves it, Xc and Yc still -1):
    // the rings are centred on its pixel, so the shares are those of the mask.
    Gray8(MaskSize, MaskSize, 64, 0, [](int i, int j) { return MaskValue(i, j); }).Write(File("m.tif"));
    MakeRecords({"m.tif"}, "<m.tif>\nXResolution 254.0\nYResolution 254.0\nIntRfr 6.0\nIntRto 8.0\nIntStep 1.0\n</m.tif>\n");
    ImgRec& img = ImgRecs[0];
    ASSERT_EQ(img.Xc, -1);
    img.centreXmm = img.centreYmm = 32.05;
    SecFromImage(img);
    ASSERT_EQ(GedSector.npts, 3);
    for (int i = 0; i < 3; i++) {
        const double r = GedSector.r[static_cast<std::size_t>(i)];
        EXPECT_NEAR(GedSector.red[static_cast<std::size_t>(i)] * SecModel(GedSector, r),
                    OpenOctants(static_cast<int>(10.0 * r)) / 8.0, 0.02)
            << "R=" << r;
    }
    EXPECT_EQ(img.loaded, 0);
    SecFree(GedSector);
}

// Rings far larger than the image: the walk of the image's pixels alone, and the
// rings left unwalked because they cannot meet the image, count what a full walk
// counts (pixels beyond the axes included).
TEST(SectorRingWalk, ShortenedWalksCountAsFullWalks)
{
    ImgRec img;
    img.ImageWidth = 23;
    img.ImageLength = 17;
    img.pixels.assign(17, std::vector<std::uint32_t>(23, 0u));
    for (std::size_t i = 0; i < 17; i++)
        for (std::size_t j = 0; j < 23; j++) img.pixels[i][j] = (i * 7 + j * 3) % 5 == 0 ? 255u : 0u;
    struct Ring {
        int cx, cy, rx, ry;
    };
    const Ring rings[] = {{11, 8, 5, 3},      {11, 8, 3, 4000},   {11, 8, 4000, 3},  {0, 0, 30, 29},
                          {-5, 40, 9, 45},    {30, -3, 12, 700},  {11, 8, 24, 18},   {11, 8, 25, 19},
                          {11, 8, 40, 12},    {11, 8, 12, 40},    {11, 8, 200, 200}, {5, 5, 0, 900},
                          {22, 16, 31, 23},   {22, 16, 100, 20},  {-30, -30, 50, 60}};
    for (const Ring& r : rings) {
        SecMaskCount full;
        full.img = &img;
        ellipse_walk(r.cx, r.cy, r.rx, r.ry, SecMaskPixel, &full);
        const long reachX = std::max(std::labs(r.cx), std::labs(22L - r.cx));
        const long reachY = std::max(std::labs(r.cy), std::labs(16L - r.cy));
        SecMaskCount cut = full;
        cut.full = cut.zero = 0.0;
        if (SecRingMeetsImage(r.rx, r.ry, reachX, reachY))
            ellipse_walk_window(r.cx, r.cy, r.rx, r.ry, 0, 0, 22, 16, SecMaskPixel, &cut);
        EXPECT_EQ(cut.full, full.full) << r.cx << " " << r.cy << " " << r.rx << " " << r.ry;
        EXPECT_EQ(cut.zero, full.zero) << r.cx << " " << r.cy << " " << r.rx << " " << r.ry;
    }
    // Both kinds occur in the table: a ring skipped, and one ended early.
    EXPECT_FALSE(SecRingMeetsImage(200, 200, 11, 8));
    EXPECT_TRUE(SecRingMeetsImage(3, 4000, 11, 8));
}
