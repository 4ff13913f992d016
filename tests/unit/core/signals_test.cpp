// The fatal-signal handler: the report in the log and on standard error, and the
// process ending by the signal itself.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "core/fields.h"
#include "core/fpenv.h"
#include "core/log.h"
#include "core/runstate.h"
#include "core/signals.h"
#include "tests/unit/support/process.h"

// SigIntToText writes the digits into buf and returns a pointer just past the last one. The cases
// include both ends of int, and -2147483648 is the one value whose magnitude does not fit in an
// int.
TEST(SigIntToText, DigitsWithoutLibraryCalls)
{
    struct {
        int value;
        const char* text;
    } cases[] = {{0, "0"}, {7, "7"}, {15, "15"}, {-8, "-8"}, {1000, "1000"}, {1000001, "1000001"},
                 {-2147483647 - 1, "-2147483648"}, {2147483647, "2147483647"}};
    for (const auto& c : cases) {
        char buf[32];
        *SigIntToText(buf, c.value) = '\0';
        EXPECT_STREQ(buf, c.text);
    }
}

// In the forked child the log path and open log file are set before the handlers are installed.
// The division goes through volatile values, so it happens at run time with the traps on. Standard
// error gets only the short line; the full report goes to the log, which the parent reads after
// the child dies.
TEST(OnSignal, DivisionByZeroDiesBySigfpeWithItsReport)
{
    TempDir dir;
    std::string log = dir.file("run.log");
    WriteFile(log, "");
    ForkedDeathTests fork;
    EXPECT_EXIT(
        {
            StrLCpy(LogPath, log.c_str(), sizeof LogPath);
            LogFile = std::fopen(log.c_str(), "a");
            InstallSignalHandlers();
            FpTrapsOn();
            volatile double zero = 0.0;
            volatile double x = 1.0 / zero;
            (void)x;
        },
        testing::KilledBySignal(SIGFPE), "^Caught signal 8 $");
    // rfind with position 0 only matches at the start, so this checks that the report is the first
    // thing in the log.
    std::string text = ReadFile(log);
    EXPECT_EQ(text.rfind("Caught signal 8 : floating point exception: floating point divide-by-zero.\n\n", 0),
              0u)
        << text;
    EXPECT_NE(text.find(" addresses in backtrace\n"), std::string::npos);
}

// Runs the real vorn binary in a child whose standard input is a pipe the parent keeps open, then
// sends SIGTERM once the run is under way.
TEST(OnSignal, TermSentToARunningVorn)
{
    // The input is a pipe that stays open, so vorn waits for its next line.
    TempDir dir;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    // The child works in the temporary folder, so run.log, stderr.txt and stdout.txt all land
    // there. Closing its copy of the write end leaves the parent as the pipe's only writer. Exit
    // code 127 marks a failed set-up or exec.
    if (pid == 0) {
        if (chdir(dir.path().c_str()) != 0) _exit(127);
        dup2(fds[0], 0);
        close(fds[1]);
        int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int out = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(err, 2);
        dup2(out, 1);
        execl(VORN_BINARY, "vorn", "-t", "1", "/dev/stdin", "run.log", nullptr);
        _exit(127);
    }
    close(fds[0]);
    const char* line = "# waiting\n";
    ASSERT_EQ(write(fds[1], line, strlen(line)), static_cast<ssize_t>(strlen(line)));
    // Wait until the run has started (the banner is in the log).
    for (int i = 0; i < 500 && ReadFile(dir.file("run.log")).find(" PID=") == std::string::npos; i++)
        usleep(10000);
    // A short extra pause after the banner appears, before the signal is sent.
    usleep(50000);
    kill(pid, SIGTERM);
    int st = 0;
    // The write end is closed only after the child has died, so vorn is killed while it is still
    // waiting for input, not ended by end of file.
    waitpid(pid, &st, 0);
    close(fds[1]);
    ASSERT_TRUE(WIFSIGNALED(st));
    EXPECT_EQ(WTERMSIG(st), SIGTERM);
    // Standard error holds the short line with no newline; the full report with the signal's name
    // is in the log, after the banner.
    EXPECT_EQ(ReadFile(dir.file("stderr.txt")), "Caught signal 15");
    std::string log = ReadFile(dir.file("run.log"));
    std::size_t at = log.find("Caught signal 15: terminated\n\n");
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_NE(log.find(" addresses in backtrace\n", at), std::string::npos);
}

// LogFile is never opened here, so the whole report, with the backtrace count padded to three
// characters, must reach standard error.
TEST(OnSignal, RemovedLogSendsTheReportToStandardError)
{
    TempDir dir;
    std::string log = dir.file("gone.log");
    ForkedDeathTests fork;
    EXPECT_EXIT(
        {
            StrLCpy(LogPath, log.c_str(), sizeof LogPath);
            InstallSignalHandlers();
            raise(SIGSEGV);
        },
        testing::KilledBySignal(SIGSEGV),
        "^Caught signal 11: invalid memory segment access\n\n[0-9 ]{3} addresses in backtrace\n");
    // The handler does not create the missing log.
    EXPECT_FALSE(FileExists(log));
}

// Each hold turns every trap off. The outer hold brings back the traps that were on before it.
// After the holds, no exception flag is set, even though both divisions raised divide-by-zero.
TEST(FpTrapsHeld, HoldsNestAndGiveBackTheTrapsWithNoFlagRaised)
{
    // The tests run with the traps on, as a run does.
    const int before = fegetexcept();
    // The check depends on divide-by-zero being trapped on entry.
    ASSERT_NE(before & FE_DIVBYZERO, 0);
    volatile double zero = 0.0;
    {
        FpTrapsHeld outer;
        EXPECT_EQ(fegetexcept(), 0);
        {
            FpTrapsHeld inner;
            volatile double x = 1.0 / zero;
            EXPECT_TRUE(std::isinf(x));
        }
        // The end of the inner hold leaves the outer one in force.
        EXPECT_EQ(fegetexcept(), 0);
        volatile double y = -1.0 / zero;
        EXPECT_TRUE(std::isinf(y));
    }
    EXPECT_EQ(fegetexcept(), before);
    EXPECT_EQ(fetestexcept(FE_ALL_EXCEPT), 0);
}
