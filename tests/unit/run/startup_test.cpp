// Run start-up: the log name, the banner, the input test, and the end of a run
// without STOP.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/unit/support/process.h"

TEST(Startup, LogNameTakesTheFirstFreeNumber)
{
    TempDir dir;
    WriteFile(dir.file("run.inp"), "STOP\n");
    WriteFile(dir.file("run_1.log"), "one\n");
    WriteFile(dir.file("run_2.log"), "two\n");
    ProcResult r = RunVorn({"run.inp"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(FileExists(dir.file("run_3.log")));
    EXPECT_EQ(ReadFile(dir.file("run_1.log")), "one\n");
    EXPECT_EQ(ReadFile(dir.file("run_2.log")), "two\n");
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

TEST(Startup, GivenLogIsEmptiedThenAppended)
{
    TempDir dir;
    WriteFile(dir.file("run.inp"), "STOP\n");
    WriteFile(dir.file("out.log"), "old contents\n");
    ProcResult r = RunVorn({"run.inp", "out.log"}, dir.path());
    EXPECT_EQ(r.status, 0);
    std::string log = ReadFile(dir.file("out.log"));
    EXPECT_EQ(log.rfind(" VORN 1.7-56-gf0aacc7 for BSD\n\n Started on ", 0), 0u);
    EXPECT_EQ(log.find("old contents"), std::string::npos);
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
