// The SECTOR and REGSEC commands through whole runs: their word checks, the failures
// of their jobs, and which record each command changes.
#include <gtest/gtest.h>

#include <string>

#include "tests/unit/support/process.h"

namespace {
// Carries the outcome of one child run (exit status, signal, standard output and standard error as
// the tests read them) together with the whole text of the run's log file.
struct SeccmdRunOut {
    ProcResult proc;
    std::string log;
};

// Fields at the end of the input: <P> four points, <U> radii out of order.
const char* SeccmdFields = "STOP\n<P>\n10.0 1.0\n20.0 1.1\n30.0 1.05\n40.0 1.2\n</P>\n"
                     "<U>\n10.0 1.0\n30.0 1.1\n20.0 1.05\n</U>\n";

// Because SeccmdFields starts with STOP, the given commands come before it and the <P> and <U>
// fields follow it, where the tags named in the commands are looked up. The log is read from
// run_1.log in the same directory as the input.
SeccmdRunOut SeccmdRunInput(const std::string& commands)
{
    TempDir dir;
    WriteFile(dir.file("run.inp"), commands + SeccmdFields);
    SeccmdRunOut r;
    r.proc = RunVorn({"-t", "1", "run.inp"}, dir.path());
    r.log = ReadFile(dir.file("run_1.log"));
    return r;
}
} // namespace

TEST(SectorCommands, Refusals)
{
    // The <X> field does not exist and the <U> field has radii 10, 30, 20, so both jobs fail. In
    // the last case REGSEC fills only its own record, so SECTOR SMOOTH still finds 0 points.
    struct {
        const char* input;
        const char* message;  // what follows "Error!\n" on standard error
    } cases[] = {
        {"SECTOR\n", "SECTOR: invalid syntax.\n"},
        {"REGSEC READTOTAL\n", "REGSEC: invalid number of tags in this mode."},
        {"SECTOR READREDUCED\n", "SECTOR: invalid number of tags in this mode."},
        {"SECTOR BOGUS <P> </P>\n", "SECTOR: invalid mode, job or format type 'BOGUS'"},
        {"REGSEC smooth\n", "REGSEC: invalid mode, job or format type 'smooth'"},
        {"SECTOR READREDUCED <X> </X>\n", "SECTOR: failed (ret=1)\n"},
        {"REGSEC READTOTAL <U> </U>\n", "REGSEC: failed (ret=1)\n"},
        {"SECTOR SMOOTH\n", "Cannot smooth sector, number of points 0 is too small."},
        {"REGSEC READREDUCED <P> </P>\nSECTOR SMOOTH\n", "Cannot smooth sector, number of points 0 is too small."},
    };
    // Each refusal must end the run normally with status 1. Standard error must be exactly
    // "Error!\n", then the message, then a newline. A message that already ends in "\n" is
    // therefore followed by an empty line.
    for (const auto& k : cases) {
        SeccmdRunOut r = SeccmdRunInput(k.input);
        EXPECT_EQ(r.proc.signal, 0) << k.input;
        EXPECT_EQ(r.proc.status, 1) << k.input;
        EXPECT_EQ(r.proc.err, std::string("Error!\n") + k.message + "\n") << k.input;
    }
}

TEST(SectorCommands, EachCommandItsRecord)
{
    // PRINT SECTOR comes after PRINT REGSEC. So any numeric representation found after the sector
    // heading could only belong to the sector record, which must stay empty.
    SeccmdRunOut r = SeccmdRunInput("REGSEC READREDUCED <P> </P>\nREGSEC SMOOTH\nPRINT REGSEC\nPRINT SECTOR\n");
    EXPECT_EQ(r.proc.status, 0);
    EXPECT_EQ(r.proc.out, "Initializing VORN....Ok\nReading sector data....Ok\nSmoothing sector....Ok\n");
    const std::size_t reg = r.log.find(" Sector regularization function:\n");
    const std::size_t sec = r.log.find(" Sector function:\n");
    ASSERT_NE(reg, std::string::npos);
    ASSERT_NE(sec, std::string::npos);
    EXPECT_NE(r.log.find(" Numeric representation:\n", reg), std::string::npos);
    EXPECT_EQ(r.log.find(" Numeric representation:\n", sec), std::string::npos);
}
