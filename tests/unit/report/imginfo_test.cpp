// The IMGINFO report: its frame without images, and one record with the strip table
// and the pixel dump of the higher debug levels.
#include <gtest/gtest.h>

#include "report/imginfo.h"
#include "tests/unit/image/image_fixture.h"

namespace {
using ImgInfo = ImageTest;
const std::string ImginfoRule = " " + std::string(59, '-') + "\n";
} // namespace

TEST_F(ImgInfo, NoImages)
{
    TakeLog();
    PrintImageInfo();
    EXPECT_EQ(TakeLog(), " \n Images:\n" + ImginfoRule + "  Number of files: 0\n  Number of images: 0\n" + ImginfoRule);
}

TEST_F(ImgInfo, StripsAndPixels)
{
    // A 3 x 2 BlackIsZero image in two strips, 1200/7 pixels per centimetre across.
    TiffBytes t;
    const std::uint32_t s1 = t.Put({0, 10, 255}), s2 = t.Put({1, 2, 3});
    auto e = GrayEntries(3, 2, 8, 1);
    e.push_back({273, 3, 2, s1 | (s2 << 16)});
    e.push_back({279, 3, 2, 3u | (3u << 16)});
    e.push_back({282, 5, 1, t.Put32({1200, 7})});
    e.push_back({296, 3, 1, 3});
    t.First(t.Dir(e));
    t.Write(File("p.tif"));
    MakeRecords({"p.tif"}, "<p.tif>\nXc 1\nYc 0\nfog 0.1\n</p.tif>\n");
    Cfg.debug = 3;
    TakeLog();
    PrintImageInfo();
    EXPECT_EQ(TakeLog(), " \n Images:\n" + ImginfoRule +
                             "  Number of files: 1\n  Number of images: 1\n \n"
                             "    Image #1:\n      File: p.tif\n      TIFF type: Intel\n"
                             "      SamplesPerPixel: 1\n      BitsPerSample: 8\n      Compression: No\n"
                             "      InUse: Yes\n      Dimensions: 3 X 2 pixels\n      PhotoInterpretation: 1\n"
                             "      PlanarConfiguration: 1\n      ResolutionUnit: Centimeter\n"
                             "      XResolution (horizontal): 171.428571\n      YResolution (vertical): 0.000000\n"
                             "      StripsPerImage: 2\n      Image center (pixels): (1;0)\n      Fog value: 0.100000\n"
                             "       StripOffset1 = 8  [3 bytes]\n       StripOffset2 = 12  [3 bytes]\n"
                             "      Image Points: \n \n 255 245   0 \n 254 253 252 \n" +
                             ImginfoRule);
    // The pixels stay loaded; the record is WhiteIsZero now.
    EXPECT_EQ(ImgRecs[0].loaded, 1);
    EXPECT_EQ(ImgRecs[0].PhotoInterpretation, 0u);
}
