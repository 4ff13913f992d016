// IMAGE COMPARE: the average and standard-deviation images of three images (one stored
// BlackIsZero) against numpy (tests/fixtures/compare_reference.py), an image compared
// with itself, and the refused lists.
#include <gtest/gtest.h>

#include <filesystem>

#include "image/compare.h"
#include "image/tiffread.h"
#include "tests/unit/image/image_fixture.h"

namespace {
using Compare = ImageTest;

// The pixel of image k at row i, column j, kept within 8 bits by the modulo. Example: Value(1, 2,
// 3) = (62 + 51 + 23 + 12) % 256 = 148.
unsigned Value(int k, int i, int j)
{
    return static_cast<unsigned>((31 * i + 17 * j + 23 * k * k + i * j * (k + 1)) % 256);
}

// The pixels of a written image, read back.
PixelRows Written(const std::string& name)
{
    // The record list is replaced by a single record for the file, so any records set up before
    // are lost.
    ImgRec r;
    r.name = name;
    ImgRecs.assign(1, r);
    ImgNum = 1;
    ImgReadTiffDir(name.c_str(), 0);
    ImgReadPixels(ImgRecs[0]);
    return ImgRecs[0].pixels;
}
} // namespace

TEST_F(Compare, ThreeImagesAgainstNumpy)
{
    // The images are 7 columns by 6 rows in strips of 4 rows, so each file has two strips. Image 1
    // is stored as BlackIsZero holding 255 - Value.
    for (int k = 0; k < 3; k++)
        Gray8(7, 6, 4, k == 1 ? 1 : 0, [k](int i, int j) { return k == 1 ? 255 - Value(k, i, j) : Value(k, i, j); })
            .Write(File("img" + std::to_string(k) + ".tif"));
    // A name with a directory part: the derived names drop it.
    std::filesystem::create_directory(File("sub"));
    // The first name sets the output names: its directory part is dropped, giving img0_average.tif
    // and img0_stdev.tif.
    MakeRecords({"sub/../img0.tif", "img1.tif", "img2.tif"});
    ImgRec* list[] = {&ImgRecs[0], &ImgRecs[1], &ImgRecs[2]};
    // Clears the earlier log text, so the next TakeLog holds only what the compare wrote.
    TakeLog();
    ImgCompare(list, 3);
    EXPECT_EQ(TakeLog(), " \n ------------------------------------------------------------------\n"
                         " Comparing images:\n      sub/../img0.tif\n      img1.tif\n      img2.tif\n"
                         "  Stdev: min=47.878318 max=109.951504\n \n"
                         "  Average image will be written to file img0_average.tif\n"
                         "  Standard deviations will be written to file img0_stdev.tif\n"
                         " ------------------------------------------------------------------\n \n");
    // The compared images stay loaded.
    EXPECT_EQ(ImgRecs[1].loaded, 1);
    // The stored value at row 2, column 3 is 255 - 148 = 107, yet it reads back as 148.
    EXPECT_EQ(ImgRecs[1].pixels[2][3], Value(1, 2, 3));
    // Expected pixels of the written average and deviation images, from the numpy reference.
    const PixelRows avg = {{0, 27, 55, 83, 111, 139, 167},     {50, 82, 113, 144, 176, 207, 238},
                           {102, 136, 171, 205, 240, 134, 168}, {153, 190, 228, 126, 163, 201, 239},
                           {204, 245, 145, 187, 228, 128, 169}, {255, 159, 203, 107, 151, 55, 100}};
    const PixelRows sd = {{0, 0, 0, 0, 0, 0, 0},          {0, 3, 7, 11, 15, 19, 23},
                          {0, 7, 15, 23, 31, 189, 183},    {0, 11, 23, 193, 183, 174, 165},
                          {0, 15, 196, 183, 171, 242, 233}, {0, 205, 189, 255, 242, 100, 120}};
    EXPECT_EQ(Written("img0_average.tif"), avg);
    EXPECT_EQ(Written("img0_stdev.tif"), sd);
}

// a + b is 200 at every pixel, so their mean is 100 everywhere, yet the written average image is
// all 0.
TEST_F(Compare, FlatResultsAreZero)
{
    // An image with itself: every deviation 0. Two images whose mean is one value
    // everywhere: the average image is 0 too.
    Gray8(5, 4, 4, 0, [](int i, int j) { return 10 * i + j; }).Write(File("a.tif"));
    Gray8(5, 4, 4, 0, [](int i, int j) { return 200 - 10 * i - j; }).Write(File("b.tif"));
    MakeRecords({"a.tif", "b.tif"});
    // The same record twice gives a deviation of 0 at every pixel.
    ImgRec* self[] = {&ImgRecs[0], &ImgRecs[0]};
    TakeLog();
    ImgCompare(self, 2);
    EXPECT_NE(TakeLog().find(" Stdev: min=0.000000 max=0.000000\n"), std::string::npos);
    const PixelRows zero(4, std::vector<std::uint32_t>(5, 0));
    EXPECT_EQ(Written("a_stdev.tif"), zero);

    // Written left a single record, so the two records are made again before the second compare.
    MakeRecords({"a.tif", "b.tif"});
    ImgRec* pair[] = {&ImgRecs[0], &ImgRecs[1]};
    ImgCompare(pair, 2);
    EXPECT_EQ(Written("a_average.tif"), zero);
}

TEST_F(Compare, ImagesThatDoNotMatch)
{
    // Each file differs from a.tif in one way: width, height, or bit depth.
    Gray8(5, 4, 4, 0, [](int, int) { return 1; }).Write(File("a.tif"));
    Gray8(6, 4, 4, 0, [](int, int) { return 1; }).Write(File("wide.tif"));
    Gray8(5, 3, 4, 0, [](int, int) { return 1; }).Write(File("short.tif"));
    TiffBytes t;
    auto e = GrayEntries(5, 4, 16, 0);
    // One strip of 40 bytes, which is 5 x 4 pixels at 2 bytes each.
    e.push_back({273, 4, 1, t.Put(std::vector<unsigned char>(40, 1))});
    e.push_back({279, 4, 1, 40});
    t.First(t.Dir(e));
    t.Write(File("deep.tif"));
    MakeRecords({"a.tif", "wide.tif", "short.tif", "deep.tif"});
    struct {
        int other;
        const char* message;
    } cases[] = {
        {1, "  wide.tif   ImageWidth (6) not equal to ImageWidth(5) of the first image"},
        {2, "  short.tif   ImageLength(3) not equal to ImageLength(4) of the first image"},
        {3, "  deep.tif   bit depth 16 not equal to bit depth 8 of the first image)"},
    };
    // Each case pairs a.tif with one image that does not match it. The compare ends the process
    // with code 1, and the message names the second image.
    for (const auto& k : cases) {
        ImgRec* list[] = {&ImgRecs[0], &ImgRecs[static_cast<std::size_t>(k.other)]};
        EXPECT_EXIT(ImgCompare(list, 2), testing::ExitedWithCode(1), Literal(k.message)) << k.message;
    }
    // a.tif, marked loaded with PhotoInterpretation 1 and all-zero pixels, is put second in the
    // list; the compare refuses it with exit code 1.
    ImgRecs[0].loaded = 1;
    ImgRecs[0].PhotoInterpretation = 1;
    ImgRecs[0].pixels.assign(4, std::vector<std::uint32_t>(5, 0));
    ImgRec* list[] = {&ImgRecs[1], &ImgRecs[0]};
    EXPECT_EXIT(ImgCompare(list, 2), testing::ExitedWithCode(1), Literal("  a.tif   PhotoInterpretation not equal to zero"));
}
