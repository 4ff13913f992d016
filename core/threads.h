// Worker-thread wrappers and the free-processor counter shared by the pools.
#pragma once
#include <cstddef>
#include <pthread.h>
#include <vector>

// Worker threads that may run at once; while a pool runs, the processors still free.
// Only the main thread changes it.
extern int CpuNum;

// A started worker; valid is false when no thread was started.
struct ThrHandle {
    pthread_t id{};
    bool valid = false;
};

// Stack size of every worker: the largest of 16384 bytes, the platform's minimum
// and what the sanitizer build needs.
std::size_t ThrStackSize();

// A joinable thread with the given stack size; an invalid handle when it cannot start.
ThrHandle ThrCreate(void* (*start)(void*), std::size_t stackSize, void* arg);
// Ends the calling worker.
[[noreturn]] void ThrExit();
// Waits for the worker to end.
void ThrJoin(ThrHandle& h);
// Requests the worker's cancellation (the signal handler, just before the end).
void ThrCancel(const ThrHandle& h);
// Cancels every worker started and not yet joined.
void ThrCancelAll();

// The processors this process may run on (its affinity mask; else those online).
long ThrProcessors();
// Workers a pool may keep per processor: more only take turns on the same
// processors, and a thread count from the command line must not be able to fill the
// machine's thread table.
inline constexpr long ThrPerProcessor = 4;
// The threads that run a pool of parts parts, the calling thread included: at most
// one per part, at most cpuNum and at most ThrPerProcessor per processor (none for
// no parts, at least one otherwise).
int ThrPoolSizeFor(int parts, int cpuNum, long processors);
// The same for the counter CpuNum and this machine's processors.
int ThrPoolSize(int parts);

// Runs body(task i) for parts tasks on ThrPoolSize(parts) threads: all of them in
// the calling thread when that is one, else part 0 in the calling thread first and
// every other part on whichever thread of the pool is free next (CpuNum less the
// threads while the pool runs), returning when every part is done. Parts must not
// wait for a part with a higher index. The workers are resident: once started, a
// worker waits for the next pool until the end of the run; one that cannot start
// ends the run with failMsg before any part runs. Each part runs with the caller's
// floating-point environment. Bodies return normally; they never call Fatal.
void ThrRunPool(int parts, void (*body)(void*), void* const* tasks, const char* failMsg);

// One poll of a part that waits for another part of the same pool: a pause, and
// every 256th poll a yield, so that a part whose processor went to another program
// gets it back.
void ThrRelax(int i);

// How long a waiting thread of a pool polls before it sleeps. The next part of a
// refinement step usually comes within microseconds, and waking a sleeping processor
// of a virtual machine takes a tenth of a millisecond, so polling for up to about a
// millisecond (ThrSpinMax polls) pays on a free machine. On a machine whose
// processors are all busy with other programs the parts come late, and polling
// threads only keep the working ones off their processors (a refinement of SO2 took
// 90 s instead of 3 there): the budget halves after every pool whose parts came more
// than ThrSpinWindow seconds (about one wake-up) after the polls ran out, down to 0
// below ThrSpinMin, and doubles after one whose parts came in time.
inline constexpr int ThrSpinMax = 40000;
inline constexpr int ThrSpinMin = 256;
inline constexpr double ThrSpinWindow = 1e-4;
// The polls of the next pool after one with the given budget: caught, the parts were
// done while polling; else slept seconds passed until they were.
int ThrNextSpin(int budget, bool caught, double slept);

template <class Task>
void ThrRunPool(Task* tasks, int parts, void (*body)(Task&), const char* failMsg)
{
    struct Bound {
        void (*body)(Task&);
        Task* task;
    };
    std::vector<Bound> bound(static_cast<std::size_t>(parts > 0 ? parts : 0));
    std::vector<void*> args(bound.size());
    for (std::size_t i = 0; i < bound.size(); i++) {
        bound[i] = {body, &tasks[i]};
        args[i] = &bound[i];
    }
    ThrRunPool(
        parts, [](void* p) { auto* b = static_cast<Bound*>(p); b->body(*b->task); }, args.data(),
        failMsg);
}
