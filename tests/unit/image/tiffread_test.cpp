// TIFF reading: the outside samples against the values of their README (checked with
// Pillow and numpy by tests/fixtures/tiff_reference.py), strip layouts that must give
// the same pixels, and damaged files that must end in a message, never outside the
// arrays.
#include <gtest/gtest.h>

#include <numeric>

#include "image/tiffread.h"
#include "tests/unit/image/image_fixture.h"

namespace {
using Tiff = ImageTest;

std::uint64_t Sum(const ImgRec& r)
{
    std::uint64_t s = 0;
    for (const auto& row : r.pixels) s = std::accumulate(row.begin(), row.end(), s);
    return s;
}

std::vector<std::uint32_t> FirstFive(const ImgRec& r)
{
    return {r.pixels[0].begin(), r.pixels[0].begin() + 5};
}

// A 4 x 3 8-bit image, pixel 10 i + j + 1, one strip per row.
TiffBytes Small()
{
    return Gray8(4, 3, 1, 0, [](int i, int j) { return 10 * i + j + 1; });
}
} // namespace

TEST_F(Tiff, SamplesAsTheirReadmeSays)
{
    const std::string f8 = TiffSample("minisblack-1c-8b-le.tif"), f16 = TiffSample("minisblack-1c-16b-le.tif"),
                      f12 = TiffSample("input_gray_12bit-le.tif");
    MakeRecords({f8, f16, f12});
    ASSERT_EQ(ImgNum, 3);
    EXPECT_EQ(ImgFileNum, 3);
    struct {
        long width, height;
        int bits;
        long strips;
        std::uint32_t lastOffset, firstCount, lastCount;
        double res;
        std::vector<std::uint32_t> first;
        std::uint64_t sum;
    } want[] = {
        {157, 151, 8, 3, 16336, 8164, 7379, 0.0, {170, 153, 160, 154, 156}, 3204392},
        {157, 151, 16, 6, 40828, 8164, 6594, 0.0, {43626, 39194, 40944, 39562, 39868}, 820512006},
        {320, 256, 16, 22, 161288, 7680, 2560, 100.0, {64879, 65007, 65007, 65055, 64975}, 5318904093},
    };
    const std::string names[] = {f8, f16, f12};
    for (int k = 0; k < 3; k++) {
        ImgRec& r = ImgRecs[k];
        SCOPED_TRACE(names[k]);
        EXPECT_EQ(r.name, names[k]);
        EXPECT_EQ(r.label, "Img1");
        EXPECT_EQ(r.number, 1);
        EXPECT_EQ(r.byteOrder, 0);
        EXPECT_EQ(r.InUse, 1);
        EXPECT_EQ(r.ImageWidth, want[k].width);
        EXPECT_EQ(r.ImageLength, want[k].height);
        EXPECT_EQ(r.BitsPerSample[0], want[k].bits);
        EXPECT_EQ(r.SamplesPerPixel, 1);
        EXPECT_EQ(r.Compression, 1);
        EXPECT_EQ(r.PhotoInterpretation, 1u);
        EXPECT_EQ(r.StripsPerImage, want[k].strips);
        ASSERT_EQ(r.StripOffsets.size(), static_cast<std::size_t>(want[k].strips));
        ASSERT_EQ(r.StripByteCounts.size(), static_cast<std::size_t>(want[k].strips));
        EXPECT_EQ(r.StripOffsets.front(), 8u);
        EXPECT_EQ(r.StripOffsets.back(), want[k].lastOffset);
        EXPECT_EQ(r.StripByteCounts.front(), want[k].firstCount);
        EXPECT_EQ(r.StripByteCounts.back(), want[k].lastCount);
        EXPECT_EQ(r.XResolution, want[k].res);
        EXPECT_EQ(r.YResolution, want[k].res);
        EXPECT_EQ(r.ResolutionUnit, 2);
        ImgReadPixels(r);
        EXPECT_EQ(r.loaded, 1);
        // BlackIsZero is turned round once read: M - v, and the record says WhiteIsZero.
        EXPECT_EQ(r.PhotoInterpretation, 0u);
        EXPECT_EQ(FirstFive(r), want[k].first);
        EXPECT_EQ(Sum(r), want[k].sum);
        // The next job reads the file again: turned round again, not left as stored.
        ImgFree(r);
        ImgReadPixels(r);
        EXPECT_EQ(FirstFive(r), want[k].first);
    }
}

TEST_F(Tiff, BigEndianFileIsNotTiff)
{
    const std::string be = TiffSample("minisblack-1c-8b.tiff");
    EXPECT_EQ(ImgCountTiff(be.c_str()), 0);
    EXPECT_NE(TakeLog().find(" Warning! File " + be + " is not in TIFF format!\n"), std::string::npos);
    EXPECT_EXIT(MakeRecords({be}), testing::ExitedWithCode(1), Literal("Error: file " + be + " has no images!"));
}

TEST_F(Tiff, StripLayoutsGiveTheSamePixels)
{
    auto f = [](int i, int j) { return (37 * i + 11 * j) % 256; };
    Gray8(23, 17, 17, 0, f).Write(File("one.tif"));
    Gray8(23, 17, 1, 0, f).Write(File("rows.tif"));
    // Strips of 5 rows: the strips are concatenated, a row never split here.
    Gray8(23, 17, 5, 0, f).Write(File("five.tif"));
    // Two strips named in the value fields of SHORT entries, the first offset 40000
    // (beyond 32767, so it must be read unsigned).
    TiffBytes t;
    std::vector<unsigned char> a, b;
    for (int i = 0; i < 17; i++)
        for (int j = 0; j < 23; j++) (i < 9 ? b : a).push_back(static_cast<unsigned char>(f(i, j)));
    const std::uint32_t second = t.Put(a);
    t.bytes().resize(40000, 0);
    const std::uint32_t first = t.Put(b);
    ASSERT_EQ(first, 40000u);
    auto e = GrayEntries(23, 17, 8, 0);
    e.push_back({273, 3, 2, first | (second << 16)});
    e.push_back({279, 3, 2, static_cast<std::uint32_t>(b.size() | (a.size() << 16))});
    t.First(t.Dir(e));
    t.Write(File("short.tif"));

    MakeRecords({File("one.tif"), File("rows.tif"), File("five.tif"), File("short.tif")});
    ASSERT_EQ(ImgNum, 4);
    EXPECT_EQ(ImgRecs[1].StripsPerImage, 17);
    EXPECT_EQ(ImgRecs[3].StripOffsets, (std::vector<std::uint32_t>{40000, second}));
    for (ImgRec& r : ImgRecs) ImgReadPixels(r);
    for (int i = 0; i < 17; i++)
        for (int j = 0; j < 23; j++) ASSERT_EQ(ImgRecs[0].pixels[i][j], static_cast<std::uint32_t>(f(i, j)));
    for (int k = 1; k < 4; k++) EXPECT_EQ(ImgRecs[k].pixels, ImgRecs[0].pixels) << k;
}

TEST_F(Tiff, DirectoryValues)
{
    // Resolution fractions, an unknown tag, a 16-bit strip of 7 bytes (3 samples, the
    // odd byte unused) and a second directory that only counts.
    TiffBytes t;
    const std::uint32_t strip = t.Put({1, 0, 2, 1, 0xff, 0xff, 9});
    const std::uint32_t xres = t.Put32({600, 1}), yres = t.Put32({1200, 7});
    const std::uint32_t thumb = t.Dir(GrayEntries(1, 1, 8, 0));
    auto e = GrayEntries(1, 3, 16, 0);
    e.push_back({273, 4, 1, strip});
    e.push_back({279, 4, 1, 7});
    e.push_back({282, 5, 1, xres});
    e.push_back({283, 5, 1, yres});
    e.push_back({296, 3, 1, 3});
    e.push_back({305, 2, 4, 0x00414141});
    t.First(t.Dir(e, thumb));
    t.Write(File("two.tif"));
    EXPECT_EQ(ImgCountTiff(File("two.tif").c_str()), 2);
    TakeLog();
    MakeRecords({File("two.tif")});
    EXPECT_NE(TakeLog().find(" Warning: file " + File("two.tif") + " has 2 images! Only first image will be used.\n"),
              std::string::npos);
    ASSERT_EQ(ImgNum, 1);
    ImgRec& r = ImgRecs[0];
    EXPECT_EQ(r.ImageWidth, 1);
    EXPECT_EQ(r.ImageLength, 3);
    EXPECT_DOUBLE_EQ(r.XResolution, 600.0);
    EXPECT_DOUBLE_EQ(r.YResolution, 1200.0 / 7.0);
    EXPECT_EQ(r.ResolutionUnit, 3);
    ImgReadPixels(r);
    EXPECT_EQ(r.pixels, (PixelRows{{1}, {258}, {65535}}));
}

TEST_F(Tiff, SurplusSamplesAreIgnored)
{
    // Two strips of 12 samples each for a 4 x 3 image: the second has no room.
    TiffBytes t = Small();
    std::vector<unsigned char> extra(12, 99);
    const std::uint32_t s1 = t.Put({1, 2, 3, 4, 11, 12, 13, 14, 21, 22, 23, 24});
    const std::uint32_t s2 = t.Put(extra);
    auto e = GrayEntries(4, 3, 8, 0);
    e.push_back({273, 3, 2, s1 | (s2 << 16)});
    e.push_back({279, 3, 2, 12u | (12u << 16)});
    t.First(t.Dir(e));
    t.Write(File("more.tif"));
    MakeRecords({File("more.tif")});
    ImgReadPixels(ImgRecs[0]);
    EXPECT_EQ(ImgRecs[0].pixels, (PixelRows{{1, 2, 3, 4}, {11, 12, 13, 14}, {21, 22, 23, 24}}));
}

TEST(TiffLayout, StripsMustCoverTheImage)
{
    // A 4 x 3 image in strips within a file of 100 bytes: the layouts the reader
    // refuses as corrupted before it makes any row.
    struct Case {
        const char* what;
        long width, length;
        int bits, planar;
        long rowsPerStrip;
        std::vector<std::uint32_t> offsets, counts;
        bool ok;
    };
    const Case cases[] = {
        {"one strip", 4, 3, 8, 1, -1, {8}, {12}, true},
        {"three strips", 4, 3, 8, 1, 1, {8, 20, 40}, {4, 4, 4}, true},
        {"16-bit, odd byte unused", 4, 3, 16, 1, 3, {8}, {25}, true},
        {"a byte short", 4, 3, 8, 1, -1, {8}, {11}, false},
        {"16-bit, a sample short", 4, 3, 16, 1, -1, {8}, {23}, false},
        {"20000 x 20000 over 256 bytes", 20000, 20000, 8, 1, -1, {8}, {256}, false},
        {"offset 0", 4, 3, 8, 1, -1, {0}, {12}, false},
        {"second offset 0", 4, 3, 8, 1, 1, {8, 0, 40}, {4, 4, 4}, false},
        {"RowsPerStrip 0", 4, 3, 8, 1, 0, {8}, {12}, false},
        {"PlanarConfiguration 2", 4, 3, 8, 2, -1, {8}, {12}, false},
        {"strip past the end", 4, 3, 8, 1, -1, {90}, {12}, false},
    };
    for (const Case& k : cases) {
        ImgRec r;
        r.ImageWidth = k.width;
        r.ImageLength = k.length;
        r.BitsPerSample[0] = k.bits;
        r.PlanarConfiguration = k.planar;
        r.RowsPerStrip = k.rowsPerStrip;
        r.StripOffsets = k.offsets;
        r.StripByteCounts = k.counts;
        r.StripsPerImage = static_cast<long>(k.offsets.size());
        EXPECT_EQ(ImgStripsCoverImage(r, 100), k.ok) << k.what;
    }
}

TEST_F(Tiff, CorruptedLayoutIsRefusedBeforeTheRows)
{
    // The 20000 x 20000 header over one strip of 256 bytes: the reader's message, not
    // 1.6 GB of rows that are then left 0.
    TiffBytes t = Small();
    const std::uint32_t at = t.Put(std::vector<unsigned char>(256, 7));
    auto e = GrayEntries(0, 0, 8, 0);
    e[0] = {256, 4, 1, 20000};
    e[1] = {257, 4, 1, 20000};
    e.push_back({273, 4, 1, at});
    e.push_back({279, 4, 1, 256});
    t.First(t.Dir(e));
    t.Write(File("short.tif"));
    MakeRecords({File("short.tif")});
    EXPECT_EXIT(ImgReadPixels(ImgRecs[0]), testing::ExitedWithCode(1), "Corrupted file .*short.tif");
}

TEST_F(Tiff, DamagedDirectoriesAreReported)
{
    // A RATIONAL with the denominator 0 is a warning and the resolution 0.
    {
        TiffBytes t = Small();
        auto e = GrayEntries(4, 3, 8, 0);
        e.push_back({273, 4, 1, 8});
        e.push_back({279, 4, 1, 12});
        e.push_back({282, 5, 1, t.Put32({300, 0})});
        t.First(t.Dir(e));
        t.Write(File("zero.tif"));
        MakeRecords({File("zero.tif")});
        EXPECT_EQ(ImgRecs[0].XResolution, 0.0);
        EXPECT_NE(TakeLog().find("Warning! Tag 282 of file " + File("zero.tif") + " holds the fraction 300/0"),
                  std::string::npos);
    }
    // A chain that returns to its first directory counts it once.
    {
        TiffBytes t = Small();
        const std::uint32_t at = static_cast<std::uint32_t>(t.bytes().size() + (t.bytes().size() % 2));
        auto e = GrayEntries(4, 3, 8, 0);
        e.push_back({273, 4, 1, 8});
        e.push_back({279, 4, 1, 12});
        ASSERT_EQ(t.Dir(e, at), at);
        t.First(at);
        t.Write(File("loop.tif"));
        TakeLog();
        EXPECT_EQ(ImgCountTiff(File("loop.tif").c_str()), 1);
        EXPECT_NE(TakeLog().find("return to offset"), std::string::npos);
    }
    // A first directory beyond the end of the file: no images.
    {
        TiffBytes t = Small();
        t.First(1000000);
        t.Write(File("far.tif"));
        EXPECT_EQ(ImgCountTiff(File("far.tif").c_str()), 0);
    }
}

TEST_F(Tiff, RecordsWithoutUsableStripsAreDropped)
{
    // Without tag 279, and with a 279 table shorter than the 273 table, the strips
    // cannot be read: both records go with the no-data message; the third stays.
    TiffBytes none = Small();
    auto e = GrayEntries(4, 3, 8, 0);
    e.push_back({273, 4, 1, 8});
    none.First(none.Dir(e));
    none.Write(File("no279.tif"));
    TiffBytes shorter = Small();
    e = GrayEntries(4, 3, 8, 0);
    e.push_back({273, 4, 3, shorter.Put32({8, 12, 16})});
    e.push_back({279, 3, 2, 4u | (4u << 16)});
    shorter.First(shorter.Dir(e));
    shorter.Write(File("short279.tif"));
    Small().Write(File("good.tif"));

    MakeRecords({File("no279.tif"), File("short279.tif"), File("good.tif")});
    const std::string log = TakeLog();
    EXPECT_NE(log.find(" Img1 from " + File("no279.tif") + " ignored. (The data are not found) \n"), std::string::npos);
    EXPECT_NE(log.find(" Img1 from " + File("short279.tif") + " ignored. (The data are not found) \n"),
              std::string::npos);
    ASSERT_EQ(ImgNum, 1);
    EXPECT_EQ(ImgRecs[0].name, File("good.tif"));
}

TEST_F(Tiff, FatalFiles)
{
    WriteFile(File("empty.tif"), "");
    EXPECT_EXIT(ImgCountTiff(File("empty.tif").c_str()), testing::ExitedWithCode(1), "File size: 0 ");
    // A death test runs again in a child with a temporary folder of its own: the
    // messages are matched without the folder.
    EXPECT_EXIT(ImgCountTiff(File("missing.tif").c_str()), testing::ExitedWithCode(1),
                "Cannot open file '.*/missing.tif'");

    struct {
        const char* name;
        std::vector<TiffBytes::Entry> extra;
        const char* message;
    } cases[] = {
        {"bits.tif", {{258, 4, 1, 8}}, "Incorrect tiff format!"},
        {"spp.tif", {{277, 3, 2, 1}}, "Corrupt tiff format!"},
        // A strip table whose entries would lie beyond the end of the file.
        {"table.tif", {{273, 4, 100000, 8}, {279, 4, 1, 12}}, "Corrupted file .*table.tif"},
        {"rational.tif", {{273, 4, 1, 8}, {279, 4, 1, 12}, {283, 5, 1, 999999}}, "Corrupted file .*rational.tif"},
    };
    for (const auto& k : cases) {
        TiffBytes t = Small();
        auto e = GrayEntries(4, 3, 8, 0);
        e.insert(e.end(), k.extra.begin(), k.extra.end());
        t.First(t.Dir(e));
        t.Write(File(k.name));
        EXPECT_EXIT(MakeRecords({File(k.name)}), testing::ExitedWithCode(1), k.message) << k.name;
    }

    // A strip that starts beyond the end of the file is found only by the pixel reader.
    TiffBytes t = Small();
    auto e = GrayEntries(4, 3, 8, 0);
    e.push_back({273, 4, 1, 50000});
    e.push_back({279, 4, 1, 12});
    t.First(t.Dir(e));
    t.Write(File("strip.tif"));
    MakeRecords({File("strip.tif")});
    EXPECT_EXIT(ImgReadPixels(ImgRecs[0]), testing::ExitedWithCode(1), "Corrupted file .*strip.tif");
}

TEST_F(Tiff, DimensionsNoFileCanFillAreRefused)
{
    // Directories that declare 2^32 bytes of samples or more, which 32-bit offsets
    // cannot reach beside a header, are refused before any row is made: rows of 16 GB
    // and more, which the system might hand out and then not have. The second is the
    // fuzzing run's file.
    struct Case {
        std::uint32_t width, length, bits;
    };
    const Case cases[] = {{65536, 65536, 8}, {2248146944u, 29811, 8}, {32768, 65536, 16}};
    for (const Case& k : cases) {
        TiffBytes t = Small();
        const std::uint32_t s1 = t.Put({1, 2, 3, 4});
        auto e = GrayEntries(0, 0, k.bits, 0);
        e[0] = {256, 4, 1, k.width};
        e[1] = {257, 4, 1, k.length};
        e.push_back({273, 4, 1, s1});
        e.push_back({279, 4, 1, 4});
        t.First(t.Dir(e));
        t.Write(File("huge.tif"));
        MakeRecords({File("huge.tif")});
        ASSERT_EQ(ImgRecs[0].ImageWidth, static_cast<long>(k.width));
        EXPECT_EXIT(ImgReadPixels(ImgRecs[0]), testing::ExitedWithCode(1), Literal("Memory allocation error."))
            << k.width << " x " << k.length;
    }
}
