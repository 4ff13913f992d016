// Worker pools: real threads for several parts, the main thread for one, and the
// free-processor counter restored after the joins.
#include <gtest/gtest.h>

#include <atomic>
#include <cfenv>
#include <cstdlib>
#include <set>
#include <sys/syscall.h>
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

TEST(ThrRunPool, PartsRunWithTheCallersTraps)
{
    struct Env {
        int traps = -1;
    };
    Env parts[3];
    const int before = fegetexcept();
    feenableexcept(FE_DIVBYZERO | FE_INVALID);
    ThrRunPool(parts, 3, +[](Env& e) { e.traps = fegetexcept(); }, "Test> Cannot start thread.");
    const int on = fegetexcept();
    fedisableexcept(FE_ALL_EXCEPT);
    feenableexcept(before);
    for (const Env& e : parts) EXPECT_EQ(e.traps, on);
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
    ThrRunPool(before, 3, InlineBody, "Test> Cannot start thread.");
    // A plain fork, not a fresh run of the test binary.
    ForkedDeathTests fork;
    EXPECT_EXIT(
        {
            Task tasks[3];
            ThrRunPool(tasks, 3, InlineBody, "Test> Cannot start thread.");
            std::_Exit(tasks[2].tid != 0 && tasks[2].tid != tasks[0].tid ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
