// Run start-up: the log name, the log given on the command line, the banner, the
// input test, and the end of a run without STOP.
#include <gtest/gtest.h>

#include <filesystem>

#include "run/startup.h"
#include "tests/unit/support/process.h"

TEST(Startup, LogNameTakesTheFirstFreeNumber)
{
    TempDir dir;
    WriteFile(dir.file("run.inp"), "STOP\n");
    WriteFile(dir.file("run_1.log"), "one\n");
    // A name that exists only as a link to nowhere is taken too: the log is never
    // written through it to the file it points at.
    std::filesystem::create_symlink("elsewhere.txt", dir.file("run_2.log"));
    ProcResult r = RunVorn({"run.inp"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(FileExists(dir.file("run_3.log")));
    EXPECT_EQ(ReadFile(dir.file("run_1.log")), "one\n");
    EXPECT_FALSE(FileExists(dir.file("elsewhere.txt")));
}

TEST(Startup, LogNameOfAPathWithoutExtension)
{
    TempDir dir;
    std::filesystem::create_directory(dir.file("dir.old"));
    WriteFile(dir.file("dir.old/run"), "STOP\n");
    ProcResult r = RunVorn({"dir.old/run"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(FileExists(dir.file("dir.old/run_1.log")));
}

namespace {
const std::string Banner = " VORN 1.7-56-gf0aacc7 for BSD\n";

std::size_t CountOf(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
    return n;
}

struct GivenLogCase {
    const char* what;
    std::string before;  // the file named as the log, before the run
};
} // namespace

// A log named on the command line is emptied when that loses nothing: a missing or
// empty file, or an earlier log of any version.
TEST(Startup, GivenLogIsEmptiedThenAppended)
{
    const GivenLogCase cases[] = {
        {"missing", ""},
        {"empty", ""},
        {"earlier log", Banner + "\n Started on Mon Dec 14 13:53:17 2026\n PID=7\n old run\n"},
        {"log of an earlier version", " VORN 1.6-3-gabcdef0 for BSD\n\n old run\n"},
        {"banner alone, no line end", " VORN 1.7-56-gf0aacc7 for BSD"},
        {"earlier log with DOS line ends", " VORN 1.7-56-gf0aacc7 for BSD\r\n\r\n old run\r\n"},
    };
    for (const GivenLogCase& c : cases) {
        TempDir dir;
        WriteFile(dir.file("run.inp"), "STOP\n");
        if (std::string(c.what) != "missing") WriteFile(dir.file("out.log"), c.before);
        ProcResult r = RunVorn({"run.inp", "out.log"}, dir.path());
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_EQ(r.err, "") << c.what;
        std::string log = ReadFile(dir.file("out.log"));
        EXPECT_EQ(log.rfind(Banner + "\n Started on ", 0), 0u) << c.what;
        EXPECT_EQ(CountOf(log, " for BSD"), 1u) << c.what;
        EXPECT_EQ(log.find("old run"), std::string::npos) << c.what;
    }
}

// Anything else named as the log (a data file typed in the log's place) ends the
// start-up before the file is opened for writing: it stays byte for byte as it was,
// and no log is written elsewhere.
TEST(Startup, GivenLogThatIsNoLogIsRefused)
{
    const GivenLogCase cases[] = {
        {"text", "old contents\n"},
        {"banner on the second line", "x\n" + Banner},
        {"banner without a version", " VORN  for BSD\n"},
        {"banner with more after it", " VORN 1.7-56-gf0aacc7 for BSD and more\n"},
        {"binary", std::string("II*\0\x08\0\0\0\0\xff", 10)},
    };
    for (const GivenLogCase& c : cases) {
        TempDir dir;
        WriteFile(dir.file("run.inp"), "STOP\n");
        WriteFile(dir.file("data.txt"), c.before);
        // Through a link as well as by its own name.
        std::filesystem::create_symlink("data.txt", dir.file("link.log"));
        for (const char* name : {"data.txt", "link.log"}) {
            ProcResult r = RunVorn({"run.inp", name}, dir.path());
            EXPECT_EQ(r.status, 1) << c.what << " " << name;
            EXPECT_EQ(r.err, std::string("\nOutput file '") + name +
                                 "' is not empty and not a VORN log (its first line is not the VORN banner): "
                                 "it is left unchanged\n")
                << c.what;
            EXPECT_EQ(r.out, "Initializing VORN....") << c.what;
            EXPECT_EQ(ReadFile(dir.file("data.txt")), c.before) << c.what << " " << name;
            EXPECT_FALSE(FileExists(dir.file("run_1.log"))) << c.what;
        }
    }
}

TEST(Startup, DeviceAsLogIsWrittenAsToday)
{
    TempDir dir;
    WriteFile(dir.file("run.inp"), "STOP\n");
    ProcResult r = RunVorn({"run.inp", "/dev/null"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

// The slip as a user makes it in the examples: the pattern typed where the log name
// goes keeps every byte; a run into an earlier log still empties that log.
TEST(Startup, ExamplePatternTypedAsTheLog)
{
    TempDir dir;
    const std::string examples = std::string(VORN_TEST_DATA) + "/../examples";
    std::filesystem::copy(examples, dir.path(), std::filesystem::copy_options::recursive);
    const std::string pattern = ReadFile(examples + "/so2_image.tif");
    ASSERT_GT(pattern.size(), 100000u);

    ProcResult slip = RunVorn({"so2_image.inp", "so2_image.tif"}, dir.path());
    EXPECT_EQ(slip.status, 1);
    EXPECT_NE(slip.err.find("Output file 'so2_image.tif' is not empty and not a VORN log"), std::string::npos);
    EXPECT_EQ(ReadFile(dir.file("so2_image.tif")), pattern);

    for (int run = 1; run <= 2; run++) {
        ProcResult r = RunVorn({"-t", "1", "so2.inp", "so2.log"}, dir.path());
        EXPECT_EQ(r.status, 0) << run;
        EXPECT_EQ(CountOf(ReadFile(dir.file("so2.log")), " for BSD\n"), 1u) << run;
    }
}

TEST(Startup, LogMayNotBeTheInput)
{
    for (const char* logArg : {"x.inp", "./x.inp"}) {
        TempDir dir;
        WriteFile(dir.file("x.inp"), "STOP\n");
        ProcResult r = RunVorn({"x.inp", logArg}, dir.path());
        EXPECT_EQ(r.status, 1) << logArg;
        EXPECT_EQ(r.err, std::string("Input and output files must be different: '") + logArg + "'\n");
        EXPECT_EQ(ReadFile(dir.file("x.inp")), "STOP\n");
    }
}

TEST(Startup, UnwritableLogIsAStartFailure)
{
    TempDir dir;
    WriteFile(dir.file("run.inp"), "STOP\n");
    ProcResult r = RunVorn({"run.inp", "no/such/dir/out.log"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "\nCannot open/create output file 'no/such/dir/out.log'\n");
}

TEST(Startup, LongInputPathIsCut)
{
    // 5000 characters: cut to 4095, which names no file.
    TempDir dir;
    std::string longName(5000, 'a');
    ProcResult r = RunVorn({longName}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "\nCannot open input file '" + longName.substr(0, 4095) + "'\n");
}

TEST(Startup, EndOfInputWithoutStopWritesNoClosingBlock)
{
    TempDir dir;
    WriteFile(dir.file("run.inp"), "# only comments\n\n , ,\n");
    ProcResult r = RunVorn({"-t", "1", "run.inp"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Initializing VORN....Ok\n");
    std::string log = ReadFile(dir.file("run_1.log"));
    EXPECT_EQ(log.find("Normal VORN termination."), std::string::npos);
    EXPECT_NE(log.find(" PID="), std::string::npos);
}

// The banner's warning comes more than 365 days (31,536,000 s) after the build
// time, and never before it (a clock set back, a build dated ahead).
TEST(Startup, OutdatedVersionAfterAYear)
{
    const long built = 1705110004;  // 2024-01-13 01:40:04 UTC
    const long year = 365L * 24 * 3600;
    struct Case {
        long start;
        bool outdated;
    } cases[] = {
        {built, false},
        {built + year, false},
        {built + year + 1, true},
        {built + 3 * year, true},
        {built - year - 1, false},
    };
    for (const Case& c : cases) EXPECT_EQ(VersionOutdated(c.start, built), c.outdated) << c.start - built;
}
