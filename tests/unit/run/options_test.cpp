// The command line of vorn: options, operands, their messages and exit statuses.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/unit/support/process.h"

namespace {
const std::string UsageText =
    "VORN 1.7-56-gf0aacc7\n\nUsage:\nvorn [options] <inpfile> [outfile]\n\n"
    "Process commands and data from inpfile and\nprint results to outfile (if provided)\n"
    "or to an automatically assigned output file.\nOptions:\n"
    " -h (--help)               Print this usage information.\n"
    " -d (--dir) <dirname>      Change working directory to dirname.\n"
    " -t (--thr) <number>       Number of execution threads.\n"
    " --echo cmd,base,mol,img,none Enable (cmd,base,mol,img) or disable (none) printing\n"
    "                           of input commands and data to the output file.\n";

struct OptionCase {
    std::vector<std::string> args;
    int status;
    std::string err;  // standard error exactly
};

// Runs without a readable input where the options must fail first.
const OptionCase Cases[] = {
    {{"--echo=cmd,foo", "run.inp"}, 1, "Invalid echo option: foo\n"},
    {{"-t", "65537", "run.inp"}, 1, "Invalid number of threads '65537'\n"},
    {{"-t", "-1", "run.inp"}, 1, "Invalid number of threads '-1'\n"},
    {{"-t", "4x", "run.inp"}, 1, "Invalid number of threads '4x'\n"},
    {{"--thr=99999999999999999999", "run.inp"}, 1,
     "Invalid number of threads '99999999999999999999'\n"},
    {{"run.inp", "out.log", "third"}, 1, "Invalid option: third\n"},
    {{"-d", "no/such/folder", "run.inp"}, 1,
     "Cannot change working directory to 'no/such/folder'\n"},
    {{"--bogus", "run.inp"}, 1, "vorn: unrecognized option: bogus\n"},
    {{"--bogus=1", "run.inp"}, 1, "vorn: unrecognized option: bogus=1\n"},
    {{"-x", "run.inp"}, 1, "vorn: unrecognized option: x\n"},
    {{"--help=yes", "run.inp"}, 1, "vorn: option does not take an argument: help\n"},
    {{"run.inp", "--echo"}, 1, "vorn: option requires an argument: echo\n"},
    {{"run.inp", "-t"}, 1, "vorn: option requires an argument: t\n"},
    {{"--t=1", "run.inp"}, 0, ""},
    {{"missing.inp"}, 1, "\nCannot open input file 'missing.inp'\n"},
};
} // namespace

// Each case runs in a fresh directory whose run.inp holds only STOP, so the input itself never
// causes the failure; standard error must match exactly, and an empty expectation means nothing
// may be written there.
TEST(Options, TableOfCommandLines)
{
    for (const OptionCase& c : Cases) {
        TempDir dir;
        WriteFile(dir.file("run.inp"), "STOP\n");
        ProcResult r = RunVorn(c.args, dir.path());
        std::string shown;
        // The arguments joined with blanks label every failed expectation, since one loop checks
        // all cases.
        for (const auto& a : c.args) shown += a + " ";
        // A signal would mean a crash, which no command line may cause, even one that is refused.
        EXPECT_EQ(r.signal, 0) << shown;
        EXPECT_EQ(r.status, c.status) << shown;
        EXPECT_EQ(r.err, c.err) << shown;
    }
}

TEST(Options, AmbiguousPrefixNamesTheWholeOption)
{
    // No two long options share a first letter, so only an empty name is ambiguous.
    TempDir dir;
    // The name before '=' is empty, and the message repeats the whole text after the two dashes,
    // "=x".
    ProcResult r = RunVorn({"--=x", "run.inp"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vorn: option is ambiguous: =x\n");
}

TEST(Options, HelpAloneAndNoArguments)
{
    TempDir dir;
    ProcResult help = RunVorn({"-h"}, dir.path());
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, UsageText);
    EXPECT_EQ(help.err, "");

    // With no operands the run fails with status 1 but still prints the full usage on standard
    // output, after the error line on standard error.
    ProcResult none = RunVorn({}, dir.path());
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, "Input file name must be specified. See usage info!\n\n");
    EXPECT_EQ(none.out, UsageText);
}

TEST(Options, HelpWithAnInputRunsIt)
{
    TempDir dir;
    WriteFile(dir.file("run.inp"), "STOP\n");
    // Help is not exclusive: given an input, the run goes on, standard output holds only the
    // start-up line, and the log file is written.
    ProcResult r = RunVorn({"--help", "run.inp"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Initializing VORN....Ok\n");
    EXPECT_TRUE(FileExists(dir.file("run_1.log")));
}

TEST(Options, ThreadCountsAndTheSmpLine)
{
    struct {
        const char* value;
        bool smp;
    } cases[] = {{"1", false}, {"0x10", true}, {"010", true}, {"2", true}};
    for (const auto& c : cases) {
        TempDir dir;
        WriteFile(dir.file("run.inp"), "STOP\n");
        ProcResult r = RunVorn({"-t", c.value, "run.inp"}, dir.path());
        EXPECT_EQ(r.status, 0) << c.value;
        std::string log = ReadFile(dir.file("run_1.log"));
        EXPECT_EQ(log.find(" SMP mode turned on.\n\n") != std::string::npos, c.smp) << c.value;
    }
}

TEST(Options, EchoListsSelectTheCommandCopies)
{
    struct {
        std::vector<std::string> echo;
        bool copied;
    } cases[] = {
        {{}, true},
        {{"--echo=cmd"}, true},
        {{"--echo="}, false},
        {{"--echo=cmd,none,img"}, false},
        {{"--echo=cmd", "--echo=base"}, false},
        {{"--echo", "base,cmd"}, true},
    };
    for (const auto& c : cases) {
        TempDir dir;
        WriteFile(dir.file("run.inp"), "# comment\nLABEL x\nSTOP\n");
        std::vector<std::string> args = c.echo;
        args.push_back("run.inp");
        ProcResult r = RunVorn(args, dir.path());
        ASSERT_EQ(r.status, 0);
        std::string log = ReadFile(dir.file("run_1.log"));
        // Copied commands carry their line number, here " 2> LABEL x"; comment lines are never
        // copied, whatever the echo list.
        EXPECT_EQ(log.find(" 2> LABEL x\n") != std::string::npos, c.copied) << args[0];
        EXPECT_EQ(log.find("# comment"), std::string::npos);
    }
}

TEST(Options, WorkingDirectoryComesBeforeTheInputTest)
{
    TempDir dir;
    std::filesystem::create_directory(dir.file("sub"));
    WriteFile(dir.file("sub/run.inp"), "STOP\n");
    // -d is applied before the input is opened, so run.inp is found in sub and the log is written
    // there, not in the starting directory.
    ProcResult r = RunVorn({"-d", "sub", "run.inp"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(FileExists(dir.file("sub/run_1.log")));
}
