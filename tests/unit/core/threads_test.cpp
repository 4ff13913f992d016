// Worker pools: real threads for several parts, the main thread for one, and the
// free-processor counter restored after the joins.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cfenv>
#include <cstdlib>
#include <filesystem>
#include <sched.h>
#include <set>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/threads.h"
#include "tests/unit/support/process.h"

namespace {
struct Task {
    int index = 0;
    long tid = 0;
    int cpuNumSeen = 0;
    double sum = 0.0;
};

std::atomic<int> Arrived{0};

void Body(Task& t)
{
    t.tid = syscall(SYS_gettid);
    // Every worker waits until all four are running at once: they are real threads.
    Arrived++;
    while (Arrived.load() < 4) usleep(100);
    for (int i = 1; i <= 1000; i++) t.sum += t.index * 1.0 / i;
}

void InlineBody(Task& t)
{
    t.tid = syscall(SYS_gettid);
    t.cpuNumSeen = CpuNum;
}
} // namespace

TEST(ThrRunPool, FourPartsRunAtOnceAndRestoreTheCounter)
{
    // Twice: the second pool runs on the workers the first one started.
    std::set<long> firstWorkers;
    for (int round = 0; round < 2; round++) {
        CpuNum = 4;
        Arrived = 0;
        Task tasks[4];
        for (int i = 0; i < 4; i++) tasks[i].index = i + 1;
        ThrRunPool(tasks, 4, Body, "Test> Cannot start thread.");
        EXPECT_EQ(CpuNum, 4);
        std::set<long> tids;
        for (const Task& t : tasks) tids.insert(t.tid);
        EXPECT_EQ(tids.size(), 4u);
        // Part 0 in the calling thread, the others on workers.
        EXPECT_EQ(tasks[0].tid, syscall(SYS_gettid));
        std::set<long> workers(tids);
        workers.erase(tasks[0].tid);
        if (round == 0)
            firstWorkers = workers;
        else
            EXPECT_EQ(workers, firstWorkers);
        EXPECT_GT(tasks[3].sum, tasks[0].sum);
    }
}

// A pool runs on one thread per part, no more than CpuNum and no more than four per
// processor, however many parts or threads are asked for.
TEST(ThrPoolSize, PartsCpuNumAndFourPerProcessor)
{
    struct Case {
        int parts, cpuNum;
        long processors;
        int threads;
    };
    const Case cases[] = {
        {0, 8, 8, 0},        {1, 8, 8, 1},         {5, 8, 8, 5},          {16, 8, 8, 8},
        {16, 200, 2, 8},     {3, 200, 2, 3},       {1000, 65536, 8, 32},  {16, 1, 8, 1},
        {16, 0, 8, 1},       {16, 200, 0, 16},     {16, 200, -1, 16},     {4, 5000, 1, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ThrPoolSizeFor(c.parts, c.cpuNum, c.processors), c.threads)
            << c.parts << " " << c.cpuNum << " " << c.processors;
}

// More parts than threads: every part runs once, on at most CpuNum threads, and the
// counter is back afterwards.
TEST(ThrRunPool, MorePartsThanThreadsRunEachPartOnce)
{
    struct Part {
        long tid = 0;
        int runs = 0;
    };
    for (int cpus : {1, 3}) {
        CpuNum = cpus;
        Part parts[40];
        ThrRunPool(parts, 40, +[](Part& p) {
            p.tid = syscall(SYS_gettid);
            p.runs++;
            usleep(200);
        }, "Test> Cannot start thread.");
        EXPECT_EQ(CpuNum, cpus);
        std::set<long> tids;
        for (const Part& p : parts) {
            EXPECT_EQ(p.runs, 1);
            tids.insert(p.tid);
        }
        EXPECT_EQ(parts[0].tid, syscall(SYS_gettid));
        EXPECT_LE(tids.size(), static_cast<std::size_t>(std::min<long>(cpus, 4 * ThrProcessors())));
        if (cpus == 1) {
            EXPECT_EQ(tids.size(), 1u);
        }
    }
    CpuNum = 1;
}

// A whole run with a thread count far above four per processor, on two processors:
// the threads that vorn starts, counted in /proc while it runs (its workers stay
// until the end), are at most eight.
TEST(ThrRunPool, WholeRunStartsAtMostFourThreadsPerProcessor)
{
    cpu_set_t mine;
    CPU_ZERO(&mine);
    ASSERT_EQ(sched_getaffinity(0, sizeof mine, &mine), 0);
    cpu_set_t two;
    CPU_ZERO(&two);
    int pinned = 0;
    for (int c = 0; c < CPU_SETSIZE && pinned < 2; c++)
        if (CPU_ISSET(c, &mine)) {
            CPU_SET(c, &two);
            pinned++;
        }
    TempDir dir;
    const std::string from = std::string(VORN_TEST_DATA) + "/e2e/example_so2_image/";
    for (const char* f : {"input.inp", "so2_image.tif"}) std::filesystem::copy_file(from + f, dir.file(f));
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (chdir(dir.path().c_str()) != 0 || sched_setaffinity(0, sizeof two, &two) != 0) _exit(90);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
        }
        execl(VORN_BINARY, "vorn", "-t", "200", "input.inp", static_cast<char*>(nullptr));
        _exit(91);
    }
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    std::size_t most = 0;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        std::error_code ec;
        std::size_t n = 0;
        for (std::filesystem::directory_iterator it(tasks, ec), end; !ec && it != end; it.increment(ec)) n++;
        most = std::max(most, n);
        usleep(500);
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The image's pools have more parts than that, so without the bound the run would
    // start far more. A worker that ends before the last one starts may be missed by the
    // sampling on a loaded machine: the count must show workers, not all of them at once.
    EXPECT_LE(most, static_cast<std::size_t>(4 * pinned));
    EXPECT_GT(most, 1u);
}

TEST(ThrRunPool, PartsRunWithTheCallersTraps)
{
    struct Env {
        int traps = -1;
    };
    Env parts[3];
    CpuNum = 3;
    const int before = fegetexcept();
    feenableexcept(FE_DIVBYZERO | FE_INVALID);
    ThrRunPool(parts, 3, +[](Env& e) { e.traps = fegetexcept(); }, "Test> Cannot start thread.");
    const int on = fegetexcept();
    fedisableexcept(FE_ALL_EXCEPT);
    feenableexcept(before);
    for (const Env& e : parts) EXPECT_EQ(e.traps, on);
    CpuNum = 1;
}

TEST(ThrRunPool, OnePartRunsInTheMainThread)
{
    CpuNum = 1;
    Task t;
    ThrRunPool(&t, 1, InlineBody, "Test> Cannot start thread.");
    EXPECT_EQ(t.tid, syscall(SYS_gettid));
    EXPECT_EQ(t.cpuNumSeen, 1);
    EXPECT_EQ(CpuNum, 1);
}

// The polling budget: parts done while polling, or soon after, double it (from 0
// to the least budget, never above the most); parts that came late halve it, and a
// budget that would fall below the least becomes 0, so that threads stop polling
// while a busy machine keeps delaying them.
TEST(ThrNextSpin, DoublesWhenPartsComeInTimeAndHalvesWhenLate)
{
    struct Case {
        int budget;
        bool caught;
        double slept;
        int next;
    };
    const Case cases[] = {
        {ThrSpinMax, true, 0.0, ThrSpinMax},
        {1000, true, 0.0, 2000},
        {0, false, ThrSpinWindow / 2, ThrSpinMin},
        {1000, false, ThrSpinWindow / 2, 2000},
        {ThrSpinMax, false, 10 * ThrSpinWindow, ThrSpinMax / 2},
        {2 * ThrSpinMin, false, 1.0, ThrSpinMin},
        {ThrSpinMin, false, 1.0, 0},
        {0, false, 1.0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ThrNextSpin(c.budget, c.caught, c.slept), c.next) << c.budget << " " << c.slept;
}

TEST(ThrCreate, RefusedThreadGivesAnInvalidHandle)
{
    // A stack size below the platform's minimum cannot be set.
    ThrHandle h = ThrCreate([](void*) -> void* { return nullptr; }, 1, nullptr);
    EXPECT_FALSE(h.valid);
    EXPECT_GE(ThrStackSize(), 16384u);
}

// A forked child (as a death test is) has none of the parent's workers: its pools start
// their own instead of waiting for threads it does not have.
TEST(ThrRunPoolDeathTest, ForkedChildStartsItsOwnWorkers)
{
    Task before[3];
    CpuNum = 3;
    ThrRunPool(before, 3, InlineBody, "Test> Cannot start thread.");
    // A plain fork, not a fresh run of the test binary.
    ForkedDeathTests fork;
    EXPECT_EXIT(
        {
            // Each part waits for the other two: three threads run them at once.
            Task tasks[3];
            Arrived = 0;
            ThrRunPool(tasks, 3, +[](Task& t) {
                t.tid = syscall(SYS_gettid);
                Arrived++;
                while (Arrived.load() < 3) usleep(100);
            }, "Test> Cannot start thread.");
            std::_Exit(std::set<long>{tasks[0].tid, tasks[1].tid, tasks[2].tid}.size() == 3 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    CpuNum = 1;
}
