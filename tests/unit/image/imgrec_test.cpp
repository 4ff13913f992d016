// Image records after a list of image files: the information field, the check that
// drops unusable records in a stable order, and the look-up by name.
#include <gtest/gtest.h>

#include "image/imgfield.h"
#include "image/tiffread.h"
#include "tests/unit/image/image_fixture.h"

namespace {
using ImageRecords = ImageTest;

// A 4 x 3 8-bit WhiteIsZero image in one strip, with extra or replaced entries.
void Write(const std::string& path, const std::vector<TiffBytes::Entry>& extra = {})
{
    TiffBytes t;
    std::vector<unsigned char> px(12, 7);
    const std::uint32_t at = t.Put(px);
    std::vector<TiffBytes::Entry> e = GrayEntries(4, 3, 8, 0);
    e.push_back({273, 4, 1, at});
    e.push_back({279, 4, 1, 12});
    for (const auto& x : extra) {
        bool replaced = false;
        for (auto& y : e)
            if (y.tag == x.tag) {
                y = x;
                replaced = true;
            }
        if (!replaced) e.push_back(x);
    }
    t.First(t.Dir(e));
    t.Write(path);
}
} // namespace

TEST_F(ImageRecords, InformationField)
{
    Write(File("a.tif"), {{296, 3, 1, 3}});
    const std::string n = File("a.tif");
    MakeRecords({n}, "<" + n + ">\n# a comment\nXc 120\nYc 130\nXs 5\nYs 6\nfog 0.5\nXResolution 300.0\n"
                         "YResolution 150.5\nNozToPlate 250.0\nIntRfr 0.0\nIntRto 90.0\nIntStep 0.1\n"
                         "IntLambda 0.049\nMinT 3\nMaxT 250\nIntVarCentre 0\nIntVarSecCentre 1\n"
                         "IntVarAsymBgl 0\nImgNbglX 4\nImgNbglY 5\nSecToPlate 1.5\nUseSector 1\n"
                         "IntStepType rconst\nMaxBgl 2.5\n</" + n + ">\n");
    ASSERT_EQ(ImgNum, 1);
    const ImgRec& r = ImgRecs[0];
    EXPECT_EQ(r.Xc, 120);
    EXPECT_EQ(r.Yc, 130);
    EXPECT_EQ(r.Xs, 5);
    EXPECT_EQ(r.Ys, 6);
    EXPECT_EQ(r.fog, 0.5);
    EXPECT_EQ(r.XResolution, 300.0);
    EXPECT_EQ(r.YResolution, 150.5);
    EXPECT_EQ(r.ResolutionUnit, 2);  // the keywords give pixels per inch
    EXPECT_EQ(r.NozToPlate, 250.0);
    EXPECT_EQ(r.IntRfr, 0.0);
    EXPECT_EQ(r.IntRto, 90.0);
    EXPECT_EQ(r.IntStep, 0.1);
    EXPECT_EQ(r.IntLambda, 0.049);
    EXPECT_EQ(r.MinT, 3);
    EXPECT_EQ(r.MaxT, 250);
    // 31 without bit 2 (centre off) and bit 8 (asymmetric background off), with bit 4.
    EXPECT_EQ(r.IntVarFlags, 31 - 2 - 8);
    EXPECT_EQ(r.ImgNbglX, 4);
    EXPECT_EQ(r.ImgNbglY, 5);
    EXPECT_EQ(r.SecToPlate, 1.5);
    EXPECT_EQ(r.UseSector, 1);
    EXPECT_EQ(r.IntStepType, ImgStepR);
    EXPECT_EQ(r.MaxBgl, 2.5);
}

TEST_F(ImageRecords, CentreBitsClearAndSet)
{
    Write(File("a.tif"));
    const std::string n = File("a.tif");
    MakeRecords({n}, "<" + n + ">\nIntVarCentre 0\nIntVarSecCentre 1\n</" + n + ">\n");
    EXPECT_EQ(ImgRecs[0].IntVarFlags, 29);
}

TEST_F(ImageRecords, MissingFieldKeepsTheDefaults)
{
    Write(File("a.tif"));
    const std::string n = File("a.tif");
    // No field at all: the field reader's message, and the defaults stay.
    TakeLog();
    UseInput("");
    ImgRec r;
    r.name = n;
    EXPECT_EQ(ImgReadField(r), 1);
    EXPECT_NE(TakeLog().find("Opening tag '<" + n + ">' has not been found."), std::string::npos);
    EXPECT_EQ(r.fog, 0.02);
    EXPECT_EQ(r.IntVarFlags, 31);
}

TEST_F(ImageRecords, FatalValues)
{
    Write(File("a.tif"));
    struct {
        const char* line;
        const char* message;
    } cases[] = {
        // Values read as written: a real without its point, a number that is none.
        {"fog 1\n", "Keyword 'fog' has invalid value '1'\\. A real number is written with a decimal point\\."},
        {"NozToPlate 100\n", "Keyword 'NozToPlate' has invalid value '100'\\. A real number is written with a decimal point\\."},
        {"IntRto 9 .0\n", "Keyword 'IntRto' has invalid value '9'\\."},
        {"Xc 64 !1\n", "Keyword 'Xc' has invalid value '!1'\\."},
        {"IntStep 1-2 0.01\n", "Keyword 'IntStep' has invalid value '1-2'\\."},
        {"Xc 64.0\n", "Keyword 'Xc' has invalid value '64\\.0'\\."},
        // Integers beyond long are no values strtol's limit could stand for.
        {"Xc 99999999999999999999\n", "Keyword 'Xc' has invalid value '99999999999999999999'\\."},
        {"MaxT 99999999999999999999\n", "Keyword 'MaxT' has invalid value '99999999999999999999'\\."},
        {"ImgNbglY 0x10000000000000000\n", "Keyword 'ImgNbglY' has invalid value '0x10000000000000000'\\."},
        {"IntVarCentre 99999999999999999999\n", "Keyword 'IntVarCentre' has invalid value '99999999999999999999'\\."},
        {"BitsPerPixel 12.0\n", "Keyword 'BitsPerPixel' has invalid value '12\\.0'\\."},
        {"BitsPerPixel 1.0e300\n", "Keyword 'BitsPerPixel' has invalid value '1\\.0e300'\\."},
        {"Xc -4\n", "Keyword 'Xc' has invalid value '-4'\\."},
        {"ImgNbglX 0\n", "Keyword 'ImgNbglX' has invalid value '0'\\."},
        // A faulty line ends the run: the keywords after it would be lost.
        {"Colour 3\n", "Unknown keyword 'Colour' in the field of image 'x'"},
        {"IntStepType\n", "Keyword 'IntStepType' has no value\\(s\\)\\."},
        {"IntStepType linear\n", "Keyword 'IntStepType' has invalid value 'linear'\\."},
        // Resolutions beyond what a TIFF RATIONAL holds, a background beyond its bound.
        {"XResolution 1.0e-10\n", "Keyword 'XResolution' has invalid value '1\\.0e-10'\\."},
        {"YResolution 5.0e9\n", "Keyword 'YResolution' has invalid value '5\\.0e9'\\."},
        {"XResolution 1.0e-310\n", "Keyword 'XResolution' has invalid value '1\\.0e-310'\\."},
        {"XResolution 1.0e308\n", "Keyword 'XResolution' has invalid value '1\\.0e308'\\."},
        {"MaxBgl 1.0e5\n", "Keyword 'MaxBgl' has invalid value '1\\.0e5'\\."},
    };
    for (const auto& k : cases) {
        UseInput("<x>\n" + std::string(k.line) + "</x>\n");
        ImgRec r;
        r.name = "x";
        EXPECT_EXIT(ImgReadField(r), testing::ExitedWithCode(1), k.message) << k.line;
    }
    // The same fog with a decimal point is accepted, and so are the bounds themselves.
    UseInput("<x>\nfog 1.0\nXResolution 4294967295.0\nYResolution 0.0\nMaxBgl 10000.0\n</x>\n");
    ImgRec r;
    r.name = "x";
    EXPECT_EQ(ImgReadField(r), 0);
    EXPECT_EQ(r.fog, 1.0);
    EXPECT_EQ(r.XResolution, 4294967295.0);
    EXPECT_EQ(r.MaxBgl, 1.0e4);
}

TEST_F(ImageRecords, ALineTooLongEndsTheRun)
{
    // A line of 500 characters and its line end is too long, wherever it stands:
    // the settings after it would be lost and the scan run on their defaults.
    const std::string message =
        "A line of the field of image 'x' is too long! Max allowed length is 500\\.";
    for (const std::string& line : {"# " + std::string(498, 'c'), "IntRto 9.0" + std::string(490, ' ')}) {
        ASSERT_EQ(line.size(), 500u);
        UseInput("<x>\n" + line + "\nNozToPlate 100.0\n</x>\n");
        ImgRec r;
        r.name = "x";
        EXPECT_EXIT(ImgReadField(r), testing::ExitedWithCode(1), message) << line.substr(0, 10);
    }
    // One character less is read, and so is the line after it.
    UseInput("<x>\nIntRto 9.0" + std::string(489, ' ') + "\nNozToPlate 100.0\n</x>\n");
    ImgRec r;
    r.name = "x";
    EXPECT_EQ(ImgReadField(r), 0);
    EXPECT_EQ(r.IntRto, 9.0);
    EXPECT_EQ(r.NozToPlate, 100.0);
}

TEST_F(ImageRecords, BitsPerPixelRereadsAnEightBitFile)
{
    // 16.0 on an 8-bit file makes each pair of bytes one sample, least significant first.
    TiffBytes t;
    const std::uint32_t at = t.Put({1, 2, 3, 4});
    auto e = GrayEntries(2, 1, 8, 0);
    e.push_back({273, 4, 1, at});
    e.push_back({279, 4, 1, 4});
    t.First(t.Dir(e));
    t.Write(File("b.tif"));
    const std::string n = File("b.tif");
    MakeRecords({n}, "<" + n + ">\nBitsPerPixel 16.0\n</" + n + ">\n");
    ImgReadPixels(ImgRecs[0]);
    EXPECT_EQ(ImgRecs[0].pixels, (PixelRows{{0x0201, 0x0403}}));
}

TEST_F(ImageRecords, CheckDropsInAStableOrder)
{
    struct {
        const char* name;
        std::vector<TiffBytes::Entry> entries;
        const char* reason;
    } cases[] = {
        {"rgb.tif", {{277, 3, 1, 3}}, "ignored.(RGB found)\n"},
        {"b12.tif", {{258, 3, 1, 12}}, "ignored. (12 bits/pixel)\n"},
        {"lzw.tif", {{259, 3, 1, 5}}, "ignored. (Compressed picture) \n"},
        {"noy.tif", {{257, 3, 1, 0}}, "ignored. (Zero ySize) \n"},
        {"nox.tif", {{256, 3, 1, 0}}, "ignored. (Zero xSize) \n"},
        {"nophoto.tif", {{262, 3, 1, 666}}, "ignored. (Impermissble photometric interpretation) \n"},
        {"cmyk.tif", {{262, 3, 1, 5}}, "ignored. (Impermissble photometric interpretation) \n"},
        {"nostrip.tif", {{273, 4, 0, 0}}, "ignored. (The data are not found) \n"},
    };
    std::vector<std::string> files;
    for (const auto& k : cases) {
        Write(File(k.name), k.entries);
        files.push_back(File("ok" + std::to_string(files.size()) + ".tif"));
        Write(files.back());
        files.push_back(File(k.name));
    }
    Cfg.debug = 1;
    MakeRecords(files);
    const std::string log = TakeLog();
    EXPECT_NE(log.find(" Img> 16 images before checking. \n"), std::string::npos);
    for (const auto& k : cases)
        EXPECT_NE(log.find(" Img1 from " + File(k.name) + " " + k.reason), std::string::npos) << k.name;
    // The usable records, the first, third, ... file, in their order.
    ASSERT_EQ(ImgNum, 8);
    EXPECT_EQ(ImgFileNum, 16);
    for (int k = 0; k < 8; k++) EXPECT_EQ(ImgRecs[k].name, files[2 * k]);
}

TEST_F(ImageRecords, SecondOfThreeCompressed)
{
    Write(File("1.tif"));
    Write(File("2.tif"), {{259, 3, 1, 5}});
    Write(File("3.tif"));
    MakeRecords({File("1.tif"), File("2.tif"), File("3.tif")});
    ASSERT_EQ(ImgNum, 2);
    EXPECT_EQ(ImgFileNum, 3);
    EXPECT_EQ(ImgRecs[0].name, File("1.tif"));
    EXPECT_EQ(ImgRecs[1].name, File("3.tif"));
}

// When no image is left the console names every dropped file with its reason, in
// the order of the list, before the fatal message (standard output is sent to the
// error stream here, so that the death test sees both).
TEST_F(ImageRecords, NothingLeftEndsTheRun)
{
    Write(File("1.tif"), {{259, 3, 1, 5}});
    Write(File("2.tif"), {{277, 3, 1, 3}});
    EXPECT_EXIT(
        {
            dup2(2, 1);
            MakeRecords({File("1.tif"), File("2.tif")});
        },
        testing::ExitedWithCode(1),
        // The child of the death test re-runs the test in a folder of its own.
        "Img1 from [^\n]*/" + Literal("1.tif ignored. (Compressed picture) \n") + "Img1 from [^\n]*/" +
            Literal("2.tif ignored.(RGB found)\n") + ".*Invalid number of images! Init aborted!");
}

TEST_F(ImageRecords, FindIsExactAndALaterListReplaces)
{
    Write(File("a.tif"));
    Write(File("A.tif"));
    MakeRecords({"a.tif", "A.tif"});
    ASSERT_EQ(ImgNum, 2);
    EXPECT_EQ(ImgFind("a.tif"), &ImgRecs[0]);
    EXPECT_EQ(ImgFind("A.tif"), &ImgRecs[1]);
    EXPECT_EQ(ImgFind("./a.tif"), nullptr);
    EXPECT_EQ(ImgFind("a.tif "), nullptr);
    MakeRecords({"A.tif"});
    ASSERT_EQ(ImgNum, 1);
    EXPECT_EQ(ImgFind("a.tif"), nullptr);
    MakeRecords({});
    EXPECT_EQ(ImgNum, 0);
    EXPECT_EQ(ImgFileNum, 0);
    EXPECT_EQ(ImgFind("A.tif"), nullptr);
}

TEST_F(ImageRecords, WorkMatricesAndBuffers)
{
    Write(File("a.tif"));
    MakeRecords({"a.tif"});
    ImgRec& r = ImgRecs[0];
    TakeLog();
    ImgAllocWork(r, 3, 5);
    EXPECT_EQ(TakeLog(), " Warning! Image [a.tif] has the width 4 px, but used value 5 \n");
    EXPECT_EQ(r.workAllocated, 1);
    EXPECT_EQ(r.work[4].rows(), 3);
    EXPECT_EQ(r.work[4][2].size(), 5);
    ImgFreeWork(r);
    ImgFreeWork(r);
    EXPECT_EQ(r.workAllocated, 0);
    EXPECT_TRUE(r.work[0].empty());

    ImgRec other;
    ImgAlloc(other, 2, 2);
    EXPECT_EXIT(ImgCopy(r, other), testing::ExitedWithCode(1), "ImgCopy> Dimension incorrect\\.");
    ImgReadPixels(r);
    ImgFree(r);
    ImgFree(r);
    EXPECT_EQ(r.loaded, 0);
    EXPECT_TRUE(r.pixels.empty());
}
