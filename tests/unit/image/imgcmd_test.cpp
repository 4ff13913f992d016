// The IMAGE and WEDGE commands and the image set-up of BASE through whole runs: the
// refused lines and data end with status 1 and their message, never a signal.
#include <gtest/gtest.h>

#include <string>

#include "tests/unit/image/image_fixture.h"

namespace {
struct RunOut {
    ProcResult proc;
    std::string log;
};

// A 60 x 30 8-bit wedge of two bands (values 50 and 150) and a damaged copy whose
// strip starts beyond its end.
void WriteImages(const TempDir& dir)
{
    // Columns below 30 hold 50 and the rest 150, so each band covers 30 columns of 30 rows: 900
    // pixels each, the counts the histogram test expects.
    Gray8(60, 30, 30, 0, [](int, int j) { return j < 30 ? 50 : 150; }).Write(dir.file("w.tif"));
    TiffBytes t;
    // The header declares 60 x 20 pixels but no strip data is put into the file, so the strip
    // entries below point at bytes that are not there.
    auto e = GrayEntries(60, 20, 8, 0);
    // A strip offset of 90000 lies far past the end of a file that holds little more than its
    // directory, which makes IMAGE on bad.tif report a corrupted file.
    e.push_back({273, 4, 1, 90000});
    // 1200 bytes is 60 x 20 one-byte pixels: the byte count itself matches the header, so only the
    // offset is at fault.
    e.push_back({279, 4, 1, 1200});
    t.First(t.Dir(e));
    t.Write(dir.file("bad.tif"));
    // A zero-length file is refused while BASE is set up, with the "File size: 0" message.
    WriteFile(dir.file("empty.tif"), "");
}

// Each call writes into a fresh TempDir, so runs share no files. The input is BASE READ, then the
// commands, then STOP, then the base field listing the image files, then any extra fields. The
// default list holds both images so that commands may name bad.tif.
RunOut ImgcmdRunInput(const std::string& commands, const std::string& files = "w.tif bad.tif", const std::string& fields = "")
{
    TempDir dir;
    WriteImages(dir);
    WriteFile(dir.file("run.inp"), "BASE READ <base> </base>\n" + commands + "STOP\n<base>\nimgfiles " + files +
                                       "\n</base>\n" + fields);
    RunOut r;
    r.proc = RunVorn({"-t", "1", "run.inp"}, dir.path());
    // The log is read even when the run fails, so a refused run can still be checked for what it
    // logged.
    r.log = ReadFile(dir.file("run_1.log"));
    return r;
}

// One refused run: its commands, image files and fields, and what follows "Error!\n"
// on standard error.
struct Refusal {
    const char* commands;
    const char* files;
    // Image fields such as <w.tif> ... </w.tif>, placed after the base field; they are empty when
    // the defaults are wanted.
    const char* fields;
    const char* message;
};

void Expect(const Refusal& k)
{
    RunOut r = ImgcmdRunInput(k.commands, k.files, k.fields);
    EXPECT_EQ(r.proc.signal, 0) << k.commands << k.fields;
    EXPECT_EQ(r.proc.status, 1) << k.commands << k.fields;
    // The match is exact, and a trailing newline is appended, so a message that ends in "\n"
    // itself must produce a blank last line on standard error.
    EXPECT_EQ(r.proc.err, std::string("Error!\n") + k.message + "\n") << k.commands << k.fields;
}
} // namespace

TEST(ImageCommands, SetUpRefusals)
{
    const Refusal cases[] = {
        {"", "empty.tif", "", "File size: 0 "},
        {"", "w.tif", "<w.tif>\nBitsPerPixel 12.0\n</w.tif>\n", "Keyword 'BitsPerPixel' has invalid value '12.0'.\n"},
        {"", "w.tif", "<w.tif>\nfog 1\n</w.tif>\n",
         "Keyword 'fog' has invalid value '1'. A real number is written with a decimal point."},
        {"", "missing.tif", "", "Cannot open file 'missing.tif'"},
    };
    // None of these cases has commands: each run fails inside BASE READ, before any command is
    // reached.
    for (const auto& k : cases) Expect(k);
    // Every record dropped.
    TempDir dir;
    TiffBytes t;
    auto e = GrayEntries(4, 4, 8, 0);
    // The compression entry is set to a non-default value, so the check drops the only record and
    // set-up finds no image left.
    e.push_back({259, 3, 1, 5});
    t.First(t.Dir(e));
    t.Write(dir.file("lzw.tif"));
    WriteFile(dir.file("run.inp"), "BASE READ <base> </base>\n<base>\nimgfiles lzw.tif\n</base>\n");
    ProcResult p = RunVorn({"-t", "1", "run.inp"}, dir.path());
    EXPECT_EQ(p.status, 1);
    EXPECT_EQ(p.err, "Error!\nInvalid number of images! Init aborted!\n");
}

TEST(ImageCommands, ImageRefusals)
{
    // Names are matched exactly, so W.tif is refused beside w.tif. "all" is accepted by HISTOGRAM
    // but is refused as a file name for COMPARE. MaxT 300 is outside the 8-bit range.
    const Refusal cases[] = {
        {"IMAGE HISTOGRAM bad.tif\n", "w.tif bad.tif", "", "Corrupted file bad.tif"},
        {"IMAGE HISTOGRAM w.tif\n", "w.tif", "<w.tif>\nMaxT 300\n</w.tif>\n", " Incorrect MaxT=300 "},
        {"IMAGE HISTOGRAM w.tif\n", "w.tif", "<w.tif>\nMinT 10\nMaxT 10\n</w.tif>\n", "MinT >= MaxT"},
        {"IMAGE\n", "w.tif", "", "IMAGE: invalid syntax.\n"},
        {"IMAGE HISTOGRAM\n", "w.tif", "", "IMAGE: invalid syntax.\n"},
        {"IMAGE COMPARE w.tif\n", "w.tif", "", "IMAGE: invalid syntax.\n"},
        {"IMAGE HISTOGRAM w.tif x.tif\n", "w.tif", "", "IMAGE=HISTOGRAM: invalid image file name 'x.tif'"},
        {"IMAGE HISTOGRAM W.tif\n", "w.tif", "", "IMAGE=HISTOGRAM: invalid image file name 'W.tif'"},
        {"IMAGE COMPARE w.tif x.tif\n", "w.tif", "", "IMAGE=COMPARE: invalid image file name 'x.tif'"},
        {"IMAGE COMPARE all w.tif\n", "w.tif", "", "IMAGE=COMPARE: invalid image file name 'all'"},
        {"IMAGE SHOW w.tif\n", "w.tif", "", "IMAGE: invalid mode, job or format type 'SHOW'"},
        {"IMAGE INTSCAN x.tif\n", "w.tif", "", "IMAGE=INTSCAN: invalid image file name 'x.tif'"},
        {"IMAGE SECTOR x.tif\n", "w.tif", "", "IMAGE=SECTOR: invalid image file name 'x.tif'"},
    };
    for (const auto& k : cases) Expect(k);
}

TEST(ImageCommands, WedgeRefusals)
{
    // AUTO with one or three values after the file is refused, while two or four pass on to later
    // checks. Areas 2 pixels apart are too close.
    const Refusal cases[] = {
        {"WEDGE AUTO\n", "w.tif", "", "WEDGE: invalid syntax.\n"},
        {"WEDGE MANUAL w.tif\n", "w.tif", "", "WEDGE: invalid syntax.\n"},
        {"WEDGE AUTO x.tif 0.5 1.0\n", "w.tif", "", "WEDGE=AUTO: invalid image file name 'x.tif'"},
        {"WEDGE MANUAL x.tif <a> </a>\n", "w.tif", "", "WEDGE=MANUAL: invalid image file name 'x.tif'"},
        {"WEDGE AUTO w.tif 0.5\n", "w.tif", "", "WEDGE=AUTO: standard data must be defined."},
        {"WEDGE AUTO w.tif 1 2 3\n", "w.tif", "", "WEDGE=AUTO: standard data must be defined."},
        {"WEDGE CURVE w.tif\n", "w.tif", "", "WEDGE: invalid mode, job or format type 'CURVE'"},
        {"WEDGE READ <c> </c>\n", "w.tif", "<c>\n0.5 0.3\n</c>\n", "WEDGE: failed (ret=1)\n"},
        {"WEDGE READ <c> </c>\n", "w.tif", "<c>\n0.5 3.5\n1.0 1.0\n</c>\n", "Strange D-value 3.500000 (Point # 1)"},
        {"WEDGE MANUAL w.tif <a> </a>\n", "w.tif", "<a>\n</a>\n", "Wedge data have been not found."},
        {"WEDGE MANUAL w.tif <a> </a>\n", "w.tif", "<a>\n0.5 10 10\n1.0 12 10\n</a>\n",
         "Wedge areas are too close to each other."},
        {"WEDGE MANUAL w.tif <a> </a>\n", "w.tif", "<a>\n0.5 -1 -1 1 1 5 1 5 5 1 5\n</a>\n",
         "WEDGE: failed (ret=1)\n"},
        {"WEDGE AUTO w.tif 0.1 0.2 0.3 0.4\n", "w.tif", "", "Wedge is too small."},
    };
    for (const auto& k : cases) Expect(k);
}

TEST(ImageCommands, FaultyAreasFieldProcessesNothing)
{
    // The third line is faulty: the field error ends the command before the processing,
    // so no processed image is written from the two areas read.
    TempDir dir;
    WriteImages(dir);
    // The areas sit at x 15 and x 45, one in each band; the third line of the field is not a valid
    // area.
    WriteFile(dir.file("run.inp"), "BASE READ <base> </base>\nWEDGE MANUAL w.tif <a> </a>\nSTOP\n"
                                   "<base>\nimgfiles w.tif\n</base>\n<a>\n0.5 15 15\n1.0 45 15\nbad line\n</a>\n");
    ProcResult p = RunVorn({"-t", "1", "run.inp"}, dir.path());
    EXPECT_EQ(p.status, 1);
    // The message carries its own newline, and Expect-style output adds one more, hence "\n\n".
    EXPECT_EQ(p.err, "Error!\nWEDGE: failed (ret=1)\n\n");
    const std::string log = ReadFile(dir.file("run_1.log"));
    EXPECT_NE(log.find(" Invalid format of string: bad line\n"), std::string::npos);
    EXPECT_EQ(log.find("Processing wedge image"), std::string::npos);
    // w_proc.tif is written only by a completed wedge processing, so its absence shows nothing was
    // processed.
    EXPECT_FALSE(FileExists(dir.file("w_proc.tif")));
}

TEST(ImageCommands, JobsOnTheNamedImages)
{
    // "all" runs the job on every record, after a named one; a second WEDGE replaces
    // the first calibration.
    TempDir dir;
    WriteImages(dir);
    Gray8(60, 30, 30, 1, [](int, int) { return 7; }).Write(dir.file("w2.tif"));
    // HISTOGRAM on w.tif and then "all" runs w.tif twice and w2.tif once, as the console lines
    // show.
    WriteFile(dir.file("run.inp"),
              "BASE READ <base> </base>\nIMAGE HISTOGRAM w.tif all\nWEDGE MANUAL w.tif <a> </a>\n"
              "WEDGE READ <c> </c>\nPRINT IMGINFO\nSTOP\n<base>\nimgfiles w.tif w2.tif\n</base>\n"
              "<a>\n0.5 15 15\n1.0 45 15\n</a>\n<c>\n0.1 0.05\n0.5 0.3\n</c>\n");
    ProcResult p = RunVorn({"-t", "1", "run.inp"}, dir.path());
    EXPECT_EQ(p.status, 0);
    // Both images report "Err" for their information fields because the input holds no <w.tif> or
    // <w2.tif> field, so the defaults are used.
    EXPECT_EQ(p.out, "Initializing VORN....Ok\nReading basic information field....Ok\n"
                     "Reading w.tif information field....Err\nReading w2.tif information field....Err\n"
                     "Histogram of image w.tif....Ok\nHistogram of image w.tif....Ok\n"
                     "Histogram of image w2.tif....Ok\nReading wedge areas....Ok\n"
                     "Processing wedge image w.tif ....Ok\nReading wedge calibration curve....Ok\n");
    const std::string log = ReadFile(dir.file("run_1.log"));
    // w.tif: 900 pixels of 50 and 900 of 150; w2.tif, BlackIsZero 7, all 248. The
    // densities log10(255 / 205) and log10(255 / 105), no spread.
    EXPECT_NE(log.find("\n      50         900 \n"), std::string::npos);
    EXPECT_NE(log.find("\n     248        1800 \n"), std::string::npos);
    // 255 - 50 = 205 gives log10(255/205) = 0.095, and 255 - 150 = 105 gives log10(255/105) =
    // 0.385. Each area is uniform, so the spread is 0.000.
    EXPECT_NE(log.find("      0.500        0.095        0.000\n      1.000        0.385        0.000\n"),
              std::string::npos);
    // The second image was turned round by the histogram and is WhiteIsZero since.
    EXPECT_NE(log.find("      File: w2.tif\n      TIFF type: Intel\n      SamplesPerPixel: 1\n      BitsPerSample: 8\n"
                       "      Compression: No\n      InUse: Yes\n      Dimensions: 60 X 30 pixels\n"
                       "      PhotoInterpretation: 0\n"),
              std::string::npos);
    // The second WEDGE (READ) loads a calibration curve but does not remove the image that MANUAL
    // processed.
    EXPECT_TRUE(FileExists(dir.file("w_proc.tif")));
}
