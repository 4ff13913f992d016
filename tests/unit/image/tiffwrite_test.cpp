// TIFF writing: the fixed layout against a struct build (tests/fixtures/tiff_reference.py),
// round trips through the reader, the refused depths and paths, the files a derived
// image never replaces, a failing write, the stretched matrix image and the names of
// derived images.
#include <gtest/gtest.h>

#include <cmath>
#include <sys/stat.h>
#include <unistd.h>

#include "image/tiffread.h"
#include "image/tiffwrite.h"
#include "tests/unit/image/image_fixture.h"

namespace {
using TiffWrite = ImageTest;

ImgRec Image(long rows, long cols, int bits, unsigned photometric, const PixelRows& px)
{
    ImgRec r;
    ImgAlloc(r, rows, cols);
    r.BitsPerSample[0] = bits;
    r.PhotoInterpretation = photometric;
    r.Compression = 1;
    r.pixels = px;
    return r;
}
} // namespace

TEST_F(TiffWrite, ThreeByTwoAsBuiltWithStruct)
{
    // tests/fixtures/tiff_reference.py: struct build of the 3 x 2 image 1..6.
    const unsigned char want[128] = {
        0x49, 0x49, 0x2a, 0x00, 0x08, 0x00, 0x00, 0x00, 0x09, 0x00, 0x00, 0x01, 0x04, 0x00, 0x01, 0x00,
        0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x01, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00,
        0x00, 0x00, 0x02, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x03, 0x01,
        0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x01, 0x03, 0x00, 0x01, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x11, 0x01, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x7a, 0x00,
        0x00, 0x00, 0x15, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x17, 0x01,
        0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x1c, 0x01, 0x03, 0x00, 0x01, 0x00,
        0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
    ImgRec r = Image(2, 3, 8, 0, {{1, 2, 3}, {4, 5, 6}});
    EXPECT_EQ(ImgWriteTiff(r, "small.tif"), 0);
    EXPECT_EQ(ReadFile(File("small.tif")), std::string(want, want + 128));
}

TEST_F(TiffWrite, RoundTrips)
{
    // 16 bits, no clamping: 65536 loses its high bit; a WhiteIsZero image comes back
    // as written, a BlackIsZero one turned round.
    ImgRec w16 = Image(1, 3, 16, 0, {{0, 65535, 65536}});
    ImgRec b8 = Image(2, 2, 8, 1, {{0, 10}, {255, 300}});
    EXPECT_EQ(ImgWriteTiff(w16, "w16.tif"), 0);
    EXPECT_EQ(ImgWriteTiff(b8, "b8.tif"), 0);
    EXPECT_EQ(ReadFile(File("w16.tif")).size(), static_cast<std::size_t>(TiffPixelOffset + 6));
    MakeRecords({"w16.tif", "b8.tif"});
    ASSERT_EQ(ImgNum, 2);
    EXPECT_EQ(ImgRecs[0].StripByteCounts, (std::vector<std::uint32_t>{6}));
    EXPECT_EQ(ImgRecs[0].PhotoInterpretation, 0u);
    EXPECT_EQ(ImgRecs[1].PhotoInterpretation, 1u);
    ImgReadPixels(ImgRecs[0]);
    ImgReadPixels(ImgRecs[1]);
    EXPECT_EQ(ImgRecs[0].pixels, (PixelRows{{0, 65535, 0}}));
    EXPECT_EQ(ImgRecs[1].pixels, (PixelRows{{255, 245}, {0, 211}}));
}

TEST_F(TiffWrite, ResultCodes)
{
    ImgRec none;
    ImgAlloc(none, 2, 3);
    none.pixels.clear();
    EXPECT_EQ(ImgWriteTiff(none, nullptr), 1);
    EXPECT_FALSE(FileExists(File("null")));
    EXPECT_EQ(ImgWriteTiff(none, "head.tif"), 3);
    EXPECT_EQ(ReadFile(File("head.tif")).size(), static_cast<std::size_t>(TiffPixelOffset));

    TakeLog();
    EXPECT_EQ(ImgWriteTiff(none, "no/such/dir/x.tif"), 2);
    EXPECT_EQ(TakeLog(), " Cannot open/create file 'no/such/dir/x.tif' for writing!\n");

    // A depth that the layout cannot hold writes nothing at all.
    ImgRec deep = Image(1, 1, 12, 0, {{5}});
    EXPECT_EQ(ImgWriteTiff(deep, "deep.tif"), 4);
    EXPECT_FALSE(FileExists(File("deep.tif")));
    EXPECT_NE(TakeLog().find("12 bits per pixel"), std::string::npos);
}

TEST_F(TiffWrite, NeverOntoAnImageOfTheRunNorThroughALink)
{
    const ImgRec r = Image(2, 3, 8, 0, {{1, 2, 3}, {4, 5, 6}});
    ASSERT_EQ(ImgWriteTiff(r, "a.tif"), 0);
    ASSERT_EQ(mkdir(File("sub").c_str(), 0755), 0);
    // z.tif is listed too but dropped as compressed: it is still the user's image.
    TiffBytes z;
    auto e = GrayEntries(1, 1, 8, 0);
    e.push_back({273, 4, 1, z.Put({7})});
    e.push_back({279, 4, 1, 1});
    e[3].value = 5;
    z.First(z.Dir(e));
    z.Write(File("z.tif"));
    MakeRecords({"a.tif", "z.tif"});
    ASSERT_EQ(ImgNum, 1);
    // A later list adds its files; the earlier ones stay images of the run.
    WriteFile(File("b.tif"), ReadFile(File("a.tif")));
    MakeRecords({"b.tif"});

    // Outside the working folder: a file that a link at a derived name points at,
    // and the name of a dangling link.
    TempDir outside;
    WriteFile(outside.file("keep.tif"), "precious");
    ASSERT_EQ(symlink(outside.file("keep.tif").c_str(), File("l.tif").c_str()), 0);
    ASSERT_EQ(symlink(outside.file("none.tif").c_str(), File("d.tif").c_str()), 0);
    // A link to an image of the run is refused as a link.
    ASSERT_EQ(symlink(File("a.tif").c_str(), File("la.tif").c_str()), 0);

    const std::string imageA = ReadFile(File("a.tif")), imageZ = ReadFile(File("z.tif"));
    struct {
        const char* path;
        const char* file;  // the file that must stay as it was
        const std::string* before;
        const char* warning;
    } refused[] = {
        {"a.tif", "a.tif", &imageA, "is an image of this run: it is not overwritten."},
        {"./a.tif", "a.tif", &imageA, "is an image of this run: it is not overwritten."},
        {"sub/../a.tif", "a.tif", &imageA, "is an image of this run: it is not overwritten."},
        {"z.tif", "z.tif", &imageZ, "is an image of this run: it is not overwritten."},
        {"b.tif", "b.tif", &imageA, "is an image of this run: it is not overwritten."},
        {"l.tif", "l.tif", nullptr, "is a symbolic link: nothing is written through it."},
        {"d.tif", "d.tif", nullptr, "is a symbolic link: nothing is written through it."},
        {"la.tif", "a.tif", &imageA, "is a symbolic link: nothing is written through it."},
    };
    for (const auto& k : refused) {
        TakeLog();
        EXPECT_EQ(ImgWriteTiff(r, k.path), 5) << k.path;
        EXPECT_EQ(TakeLog(), std::string(" Warning! Image file '") + k.path + "' " + k.warning + "\n") << k.path;
        if (k.before) {
            EXPECT_EQ(ReadFile(File(k.file)), *k.before) << k.path;
        }
    }
    EXPECT_EQ(ReadFile(outside.file("keep.tif")), "precious");
    EXPECT_FALSE(FileExists(outside.file("none.tif")));

    // Any other file at a derived name is replaced whole, a longer one cut to size.
    WriteFile(File("old.tif"), std::string(1000, 'x'));
    EXPECT_EQ(ImgWriteTiff(r, "old.tif"), 0);
    EXPECT_EQ(ReadFile(File("old.tif")), imageA);
}

TEST_F(TiffWrite, FailedWriteNamesTheFile)
{
    // A full device takes the open and fails the write: the run ends naming the file.
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    const ImgRec r = Image(2, 3, 8, 0, {{1, 2, 3}, {4, 5, 6}});
    EXPECT_EXIT(ImgWriteTiff(r, "/dev/full"), testing::ExitedWithCode(1), Literal("Error close file '/dev/full'!"));
}

TEST_F(TiffWrite, MatrixImage)
{
    RealMat m(0, 3, 0, 4);
    for (long i = 0; i <= 3; i++)
        for (long j = 0; j <= 4; j++) m[i][j] = 100.0 * i + j;
    // Rows 1..2, columns 2..4: values 102..104 and 202..204, stretched to 0..65534.
    ImgWriteMatrixTiff(m, 1, 2, 2, 4, "m.tif");
    MakeRecords({"m.tif"});
    const ImgRec& r = ImgRecs[0];
    EXPECT_EQ(r.BitsPerSample[0], 16);
    EXPECT_EQ(r.ImageLength, 2);
    EXPECT_EQ(r.ImageWidth, 3);
    ImgReadPixels(ImgRecs[0]);
    const auto f = [](double v) { return static_cast<std::uint32_t>(std::floor(65534.0 * (v - 102.0) / 102.0)); };
    EXPECT_EQ(r.pixels, (PixelRows{{0, f(103), f(104)}, {f(202), f(203), 65534}}));

    // All values equal within eps: no file; nor for an empty block, whose range would
    // be the overflowing -xmax - xmax.
    RealMat flat(0, 1, 0, 1);
    ImgWriteMatrixTiff(flat, 0, 1, 0, 1, "flat.tif");
    EXPECT_FALSE(FileExists(File("flat.tif")));
    ImgWriteMatrixTiff(m, 2, 1, 0, 4, "empty.tif");
    EXPECT_FALSE(FileExists(File("empty.tif")));
}

TEST(DerivedNames, BaseNameInTheWorkingFolder)
{
    struct {
        const char* image;
        const char* name;
    } cases[] = {
        {"sub/x.tif", "x_lvl.tif"},     {"/abs/dir/y.TIF", "y_lvl.tif"}, {"dir\\z.tiff", "z_lvl.tif"},
        {"a.b.tif", "a.b_lvl.tif"},     {"plain", "plain_lvl.tif"},      {"d.ir/file", "file_lvl.tif"},
    };
    for (const auto& k : cases) EXPECT_EQ(ImgDerivedName(k.image, "_lvl.tif"), k.name) << k.image;
}
