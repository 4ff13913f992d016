// IMAGE HISTOGRAM: every level of the samples against numpy.bincount, the level stretch
// against the numpy form of its rule (both from tests/fixtures/tiff_reference.py), and
// the refused ranges.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "image/histogram.h"
#include "numerics/digest.h"
#include "tests/unit/image/image_fixture.h"

namespace {
using Histogram = ImageTest;

const char* HistogramRule = "  -------------------------------------------- \n";

std::string Sha1(const std::string& text)
{
    unsigned char d[21];
    sha1_buf(d, text.data(), static_cast<unsigned>(text.size()));
    char hex[41];
    for (int i = 0; i < 20; i++) std::snprintf(hex + 2 * i, 3, "%02x", d[i]);
    return hex;
}

// The level lines between the two rules of the first histogram in the log.
std::string LevelLines(const std::string& log)
{
    const std::size_t a = log.find(HistogramRule);
    const std::size_t b = log.find(HistogramRule, a + 1);
    if (a == std::string::npos || b == std::string::npos) return {};
    return log.substr(a + std::strlen(HistogramRule), b - a - std::strlen(HistogramRule));
}

// Sum of level x count over the lines, and their number.
std::pair<std::uint64_t, int> Weighted(const std::string& lines)
{
    std::istringstream in(lines);
    std::uint64_t sum = 0, level, count;
    int n = 0;
    while (in >> level >> count) {
        sum += level * count;
        n++;
    }
    return {sum, n};
}

std::string Field(const std::string& name, const std::string& body)
{
    return "<" + name + ">\n" + body + "</" + name + ">\n";
}
} // namespace

TEST_F(Histogram, EveryLevelOfTheSamples)
{
    struct {
        const char* file;
        const char* sha1;    // of the level lines, from numpy.bincount of M - v
        std::uint64_t sum;   // the sum of the turned pixels, from the samples' README
        int levels;
    } cases[] = {
        {"minisblack-1c-8b-le.tif", "7414df0eb59d32db7c65a143dbcb6297341fb60d", 3204392, 256},
        {"minisblack-1c-16b-le.tif", "345713dbe3e8970deb410fdab27cea5029fd6fd8", 820512006, 65536},
        {"input_gray_12bit-le.tif", "9f981ec64777ac855a97b1dbbfb43b2dbf410ea3", 5318904093, 65536},
    };
    for (const auto& k : cases) {
        MakeRecords({TiffSample(k.file)});
        TakeLog();
        ImgHistogram(ImgRecs[0]);
        const std::string log = TakeLog();
        const std::string lines = LevelLines(log);
        EXPECT_EQ(Sha1(lines), k.sha1) << k.file;
        EXPECT_EQ(Weighted(lines), std::make_pair(k.sum, k.levels)) << k.file;
        EXPECT_EQ(log.find(" Histogram of image " + TiffSample(k.file) + "\n  Reading image data... ok\n"), 0u);
        EXPECT_TRUE(log.ends_with(std::string(HistogramRule) + " \n")) << log.substr(log.size() - 100);
        // Without MinT and MaxT nothing is written, and the pixels are released.
        EXPECT_EQ(ImgRecs[0].loaded, 0);
        EXPECT_TRUE(ImgRecs[0].pixels.empty());
        EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
    }
}

TEST_F(Histogram, LevelStretch)
{
    // The 8-bit sample with MaxT 200 alone: the whole file equals the struct build of
    // the numpy stretch; the name drops the directory.
    const std::string n = TiffSample("minisblack-1c-8b-le.tif");
    MakeRecords({n}, Field(n, "MaxT 200\n"));
    TakeLog();
    ImgHistogram(ImgRecs[0]);
    const std::string log = TakeLog();
    EXPECT_NE(log.find(std::string(HistogramRule) + "  Adjusting image levels according to MinT=0 MaxT=200\n"
                                           "  Writing transformed image to minisblack-1c-8b-le_lvl.tif\n"),
              std::string::npos);
    const std::string file = ReadFile(File("minisblack-1c-8b-le_lvl.tif"));
    EXPECT_EQ(file.size(), 23829u);
    EXPECT_EQ(Sha1(file), "60949ada85de7db8f9c1a4006dcd2ab206b60058");
}

TEST(HistogramLevels, StretchRule)
{
    struct {
        unsigned f;
        long minT, maxT, L;
        unsigned level;
    } cases[] = {
        {200, 0, 200, 256, 255},  // g = 256 is cut to L - 1
        {100, 0, 200, 256, 128},
        {201, 0, 200, 256, 0},    // above MaxT
        {9, 10, 200, 256, 0},     // below MinT
        {10, 10, 200, 256, 0},
        {11, 10, 200, 256, 1},    // g = 1.347
        {1, 0, 512, 256, 0},      // g = 0.5 exactly: the half goes down
        {3, 0, 512, 256, 1},      // g = 1.5
        {5, 0, 3, 256, 0},
        {2, 0, 3, 256, 171},      // g = 170.67
        {40000, 0, 65535, 65536, 40001},
    };
    for (const auto& k : cases)
        EXPECT_EQ(ImgStretchLevel(k.f, k.minT, k.maxT, k.L), k.level) << k.f << " " << k.minT << " " << k.maxT;
}

TEST_F(Histogram, RefusedRanges)
{
    MakeRecords({TiffSample("minisblack-1c-8b-le.tif")});
    struct {
        long minT, maxT;
        const char* message;
    } cases[] = {
        {-1, 300, " Incorrect MaxT=300 "},
        {-1, 0, " Incorrect MaxT=0 "},
        {255, -1, " Incorrect MinT=255 "},
        {10, 10, "MinT >= MaxT"},
        {100, 50, "MinT >= MaxT"},
    };
    for (const auto& k : cases) {
        ImgRecs[0].MinT = k.minT;
        ImgRecs[0].MaxT = k.maxT;
        EXPECT_EXIT(ImgHistogram(ImgRecs[0]), testing::ExitedWithCode(1), Literal(k.message)) << k.message;
    }
}
