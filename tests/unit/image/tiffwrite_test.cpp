// TIFF writing: the fixed layout against a struct build (tests/fixtures/tiff_reference.py),
// round trips through the reader, the refused depths and paths, the files a derived
// image never replaces (also in whole runs), a file that cannot be created, a failing
// write, the stretched matrix image and the names of derived images.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sys/stat.h>
#include <sys/wait.h>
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
    EXPECT_EQ(TakeLog(),
              " Warning! Cannot open/create file 'no/such/dir/x.tif' for writing: No such file or directory\n");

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

TEST_F(TiffWrite, NeverOntoTheRunsInputLogOrAnotherWrittenImage)
{
    const ImgRec r = Image(2, 3, 8, 0, {{1, 2, 3}, {4, 5, 6}});
    const ImgRec r2 = Image(1, 1, 8, 0, {{9}});

    // Derived images written before: p_profile.tif from the plate p.tif, and a hard link
    // to it at the name of p.tif's histogram image. A later list of image files keeps
    // them.
    ASSERT_EQ(ImgWriteTiff(r, "p_profile.tif", "p.tif"), 0);
    const std::string profile = ReadFile(File("p_profile.tif"));
    ASSERT_EQ(link(File("p_profile.tif").c_str(), File("p_lvl.tif").c_str()), 0);
    WriteFile(File("a.tif"), profile);
    MakeRecords({"a.tif"});
    // The input, and a hard link to it at a derived name.
    const std::string inputText = "IMAGE HISTOGRAM all\n", input = UseInput(inputText);
    ASSERT_EQ(link(input.c_str(), File("hard_lvl.tif").c_str()), 0);
    // The log, at a derived name.
    std::fclose(LogFile);
    LogFile = std::fopen(File("log_lvl.tif").c_str(), "w+");
    ASSERT_NE(LogFile, nullptr);

    struct {
        const char* path;
        const char* plate;
        const char* warning;
    } refused[] = {
        {input.c_str(), "in.tif", "is the input file of this run"},
        {"hard_lvl.tif", "hard.tif", "is the input file of this run"},
        {"log_lvl.tif", "log.tif", "is the log of this run"},
        // Another plate of the same base name, in another folder.
        {"p_profile.tif", "sub/p.tif", "holds another image this run wrote"},
        // The same plate's other image, reaching the file through another name.
        {"p_lvl.tif", "p.tif", "holds another image this run wrote"},
        // A derived image written without a plate is another image as well.
        {"p_profile.tif", "", "holds another image this run wrote"},
    };
    for (const auto& k : refused) {
        std::fflush(LogFile);
        const std::string logBefore = ReadFile(File("log_lvl.tif"));
        EXPECT_EQ(ImgWriteTiff(r2, k.path, k.plate), 5) << k.path;
        std::fflush(LogFile);
        // Each refusal adds its warning to the log and nothing else, also when the log
        // is the file refused.
        EXPECT_EQ(ReadFile(File("log_lvl.tif")), logBefore + " Warning! Image file '" + k.path + "' " + k.warning +
                                                     ": it is not overwritten.\n")
            << k.path;
    }
    EXPECT_EQ(ReadFile(input), inputText);
    EXPECT_EQ(ReadFile(File("p_profile.tif")), profile);

    // The same plate's image under its own name is written again: a second scan of one
    // plate replaces its first profile.
    EXPECT_EQ(ImgWriteTiff(r2, "p_profile.tif", "p.tif"), 0);
    EXPECT_EQ(ReadFile(File("p_profile.tif")).size(), static_cast<std::size_t>(TiffPixelOffset + 1));
    EXPECT_EQ(ImgWritten.size(), 1u);
}

TEST_F(TiffWrite, FileThatCannotBeCreatedIsAWarningWithTheReason)
{
    const ImgRec r = Image(2, 3, 8, 0, {{1, 2, 3}, {4, 5, 6}});
    ASSERT_EQ(mkdir(File("d_lvl.tif").c_str(), 0755), 0);
    TakeLog();
    EXPECT_EQ(ImgWriteTiff(r, "d_lvl.tif", "d.tif"), 2);
    EXPECT_EQ(TakeLog(), " Warning! Cannot open/create file 'd_lvl.tif' for writing: Is a directory\n");

    // A read-only folder. Root writes into any folder: the write runs in a child that
    // gives up root first, and tells its result and log through a pipe.
    ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
    ASSERT_EQ(mkdir(File("ro").c_str(), 0555), 0);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(fds[0]);
        constexpr uid_t Nobody = 65534;
        if (geteuid() == 0 && (setgid(Nobody) != 0 || setuid(Nobody) != 0)) _exit(99);
        // The parent's log stays as it was: the child logs into a file of its own.
        LogFile = std::tmpfile();
        int code = 98;
        if (chdir("ro") == 0) code = ImgWriteTiff(r, "ro_lvl.tif", "ro.tif");
        const std::string log = TakeLog();
        if (write(fds[1], log.data(), log.size()) != static_cast<ssize_t>(log.size())) code = 97;
        _exit(code);
    }
    close(fds[1]);
    std::string log;
    char buf[512];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) log.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 99) GTEST_SKIP() << "cannot give up root";
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_EQ(log, " Warning! Cannot open/create file 'ro_lvl.tif' for writing: Permission denied\n");
    EXPECT_FALSE(FileExists(File("ro/ro_lvl.tif")));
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

namespace {
// A 40 x 40 plate of rings round its middle, for whole runs that write derived images.
void WriteRingPlate(const std::string& path)
{
    Gray8(40, 40, 40, 0, [](std::uint32_t i, std::uint32_t j) {
        return 60 + 40 * std::cos(std::hypot(i - 19.5, j - 19.5) / 3.0);
    }).Write(path);
}

// The scan settings of a ring plate in its information field, which reaches rto mm.
std::string RingPlateField(const std::string& name, const char* rto)
{
    return "<" + name + ">\nXResolution 254.0\nYResolution 254.0\nNozToPlate 100.0\nXc 19\nYc 19\nIntRfr 0.3\n" +
           "IntRto " + rto + "\n</" + name + ">\n";
}

std::size_t Occurrences(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
    return n;
}
} // namespace

TEST(DerivedImagesOfARun, NeverTheInputNorTheLog)
{
    // IMAGE HISTOGRAM with MaxT writes scan_lvl.tif; here that name is the input, a hard
    // link to the input, or the log. The file stays as it was (the log: a log, with the
    // warning), and the run goes on to its STOP.
    const std::string input = "BASE READ <base> </base>\nIMAGE HISTOGRAM scan.tif\nSTOP\n<base>\nimgfiles scan.tif\n"
                              "</base>\n<scan.tif>\nMaxT 200\n</scan.tif>\n";
    struct {
        const char* inputName;
        const char* hardLink;  // another name of the input, or null
        std::vector<std::string> args;
        const char* logName;
        const char* warning;
    } cases[] = {
        {"scan_lvl.tif", nullptr, {"-t", "1", "scan_lvl.tif"}, "scan_lvl_1.log", "is the input file of this run"},
        {"run.inp", "scan_lvl.tif", {"-t", "1", "run.inp"}, "run_1.log", "is the input file of this run"},
        {"run.inp", nullptr, {"-t", "1", "run.inp", "scan_lvl.tif"}, "scan_lvl.tif", "is the log of this run"},
    };
    for (const auto& k : cases) {
        TempDir dir;
        WriteRingPlate(dir.file("scan.tif"));
        WriteFile(dir.file(k.inputName), input);
        if (k.hardLink) {
            ASSERT_EQ(link(dir.file(k.inputName).c_str(), dir.file(k.hardLink).c_str()), 0);
        }
        const ProcResult p = RunVorn(k.args, dir.path());
        EXPECT_EQ(p.status, 0) << k.logName << p.err;
        EXPECT_TRUE(ReadFile(dir.file(k.inputName)) == input) << k.logName;
        const std::string log = ReadFile(dir.file(k.logName));
        EXPECT_EQ(log.rfind(" VORN ", 0), 0u) << k.logName;
        EXPECT_NE(log.find(std::string(" Writing transformed image to scan_lvl.tif\n Warning! Image file "
                                       "'scan_lvl.tif' ") + k.warning + ": it is not overwritten.\n"),
                  std::string::npos)
            << log;
        EXPECT_NE(log.find(" Total CPU time: "), std::string::npos) << log;
    }
}

TEST(DerivedImagesOfARun, SecondPlateOfOneNameKeepsTheFirstProfile)
{
    // Runs the commands on the plates of the list (scan.tif, sub/scan.tif: the second
    // scanned to a shorter radius) in a fresh folder: the log and scan_profile.tif.
    const auto run = [](const std::string& list, const std::string& commands) {
        TempDir dir;
        EXPECT_EQ(mkdir(dir.file("sub").c_str(), 0755), 0);
        WriteRingPlate(dir.file("scan.tif"));
        WriteRingPlate(dir.file("sub/scan.tif"));
        WriteFile(dir.file("run.inp"), "BASE READ <base> </base>\n" + commands + "STOP\n<base>\nimgfiles " + list +
                                           "\nIntScanIter 2\n</base>\n" + RingPlateField("scan.tif", "1.8") +
                                           RingPlateField("sub/scan.tif", "1.5"));
        const ProcResult p = RunVorn({"-t", "1", "run.inp"}, dir.path());
        EXPECT_EQ(p.status, 0) << list << p.err;
        return std::make_pair(ReadFile(dir.file("run_1.log")), ReadFile(dir.file("scan_profile.tif")));
    };
    const char* warning = " Warning! Image file 'scan_profile.tif' holds another image this run wrote: it is not "
                          "overwritten.\n";
    // Each plate's own profile, from a run of that plate alone.
    const std::string first = run("scan.tif", "IMAGE INTSCAN all\n").second;
    const std::string second = run("sub/scan.tif", "IMAGE INTSCAN all\n").second;
    ASSERT_FALSE(first.empty());
    ASSERT_TRUE(first != second);

    // Both in one run: the second plate's profile is refused with the warning, the run
    // goes on to its curve set, and the first plate's profile stays.
    const auto both = run("scan.tif sub/scan.tif", "IMAGE INTSCAN all\n");
    EXPECT_TRUE(both.second == first);
    EXPECT_EQ(Occurrences(both.first, " Writing intensity curve to scan_profile.tif\n"), 2u) << both.first;
    EXPECT_EQ(Occurrences(both.first, warning), 1u) << both.first;
    EXPECT_NE(both.first.find(" Intensity (2-1)>"), std::string::npos) << both.first;

    // A second scan of one plate writes its profile again.
    const auto again = run("scan.tif sub/scan.tif", "IMAGE INTSCAN scan.tif\nIMAGE INTSCAN scan.tif\n");
    EXPECT_EQ(Occurrences(again.first, " Writing intensity curve to scan_profile.tif\n"), 2u) << again.first;
    EXPECT_EQ(Occurrences(again.first, warning), 0u) << again.first;
}
