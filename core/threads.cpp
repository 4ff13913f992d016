// Worker-thread wrappers.
#include "core/threads.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cfenv>
#include <cstdlib>
#include <exception>
#include <memory>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>
#include <vector>

#include "core/fatal.h"

int CpuNum = 1;

namespace {
// Workers started and not yet joined, for the signal handler. Main thread only.
std::vector<pthread_t> Running;

// Thread stacks of the sanitizer build hold the shadow frames too.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t SanitizerStackNeed = 1 << 20;
#else
constexpr std::size_t SanitizerStackNeed = 0;
#endif
constexpr std::size_t MinWorkerStack = 16384;

// The resident workers of the run. A model curve of a refinement step takes a
// millisecond or two: starting its workers anew for every call cost as much as the
// sums themselves, so a worker, once started, waits for the next part until the end
// of the run. Each has a slot of its own, on a cache line of its own, through which
// the main thread hands it one part; a counter tells the main thread when the last
// part is done. No lock: the hand-over is two atomics, waited on in the kernel.
struct alignas(64) Slot {
    std::atomic<unsigned> go{0};  // counts the parts handed out; the worker waits on it
    void (*body)(void*) = nullptr;  // nullptr: the worker ends
    void* task = nullptr;
    std::fenv_t env{};  // the main thread's floating-point environment, traps included
};

struct Resident {
    std::vector<std::unique_ptr<Slot>> slots;
    std::vector<ThrHandle> handles;
    alignas(64) std::atomic<int> pending{0};
    // How long a waiting thread polls in this pool: 0 while the pool has more threads
    // than the machine has processors, where a polling thread would only keep the
    // others off; else the budget below.
    std::atomic<int> spin{0};
    // The polls that the last pools suggest (main thread only), see ThrNextSpin.
    int budget = ThrSpinMax;
};

// Never destroyed: a worker may still wait on its slot while the process exits.
Resident& Workers()
{
    static auto* r = new Resident;
    return *r;
}

// Every so often a polling thread yields, so that a machine with fewer processors
// than threads is not held up.
constexpr int SpinYieldEvery = 256;

inline void Relax(int i)
{
    if (i % SpinYieldEvery == SpinYieldEvery - 1) {
        sched_yield();
        return;
    }
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

unsigned WaitChange(const std::atomic<unsigned>& a, unsigned seen, int spin)
{
    unsigned v;
    for (int i = 0; i < spin; i++) {
        if ((v = a.load(std::memory_order_acquire)) != seen) return v;
        Relax(i);
    }
    a.wait(seen, std::memory_order_acquire);
    return a.load(std::memory_order_acquire);
}

void* ResidentEntry(void* p)
{
    Slot& s = *static_cast<Slot*>(p);
    Resident& r = Workers();
    unsigned seen = 0;
    for (;;) {
        seen = WaitChange(s.go, seen, r.spin.load(std::memory_order_relaxed));
        if (!s.body) break;
        std::fesetenv(&s.env);
        s.body(s.task);
        if (r.pending.fetch_sub(1, std::memory_order_acq_rel) == 1) r.pending.notify_one();
    }
    return nullptr;
}

// Ends and joins the resident workers (at exit; every pool has joined its parts).
void StopResident()
{
    Resident& r = Workers();
    for (std::size_t i = 0; i < r.slots.size(); i++) {
        Slot& s = *r.slots[i];
        s.body = nullptr;
        s.go.fetch_add(1, std::memory_order_release);
        s.go.notify_one();
    }
    for (ThrHandle& h : r.handles) ThrJoin(h);
    r.handles.clear();
    r.slots.clear();
}

// A child of fork() has only the thread that forked (the death tests of the test
// binaries fork): it forgets the workers it does not have and starts its own when a
// pool needs them.
void ForgetResidentInChild()
{
    Resident& r = Workers();
    r.slots.clear();
    r.handles.clear();
    r.pending.store(0, std::memory_order_relaxed);
    Running.clear();
}

// At least n resident workers; false when one cannot start.
bool EnsureResident(std::size_t n)
{
    Resident& r = Workers();
    if (r.slots.size() >= n) return true;
    static const bool hooked = [] {
        std::atexit(StopResident);
        pthread_atfork(nullptr, nullptr, ForgetResidentInChild);
        return true;
    }();
    (void)hooked;
    while (r.slots.size() < n) {
        auto slot = std::make_unique<Slot>();
        ThrHandle h = ThrCreate(ResidentEntry, ThrStackSize(), slot.get());
        if (!h.valid) return false;
        r.slots.push_back(std::move(slot));
        r.handles.push_back(h);
    }
    return true;
}

// The parts of one pool run: every thread of the pool takes the next part that is
// left until none is; each part writes only its own results, so which thread runs
// it changes nothing.
struct PoolRun {
    void (*body)(void*) = nullptr;
    void* const* tasks = nullptr;
    int parts = 0;
    alignas(64) std::atomic<int> next{1};  // part 0 is the calling thread's
};

void RunParts(void* p)
{
    PoolRun& run = *static_cast<PoolRun*>(p);
    for (int i; (i = run.next.fetch_add(1, std::memory_order_relaxed)) < run.parts;) run.body(run.tasks[i]);
}
} // namespace

long ThrProcessors()
{
    // The processors this process may run on (taskset and container limits narrow
    // them), else those online.
    static const long n = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
            return static_cast<long>(CPU_COUNT(&set));
        const long online = sysconf(_SC_NPROCESSORS_ONLN);
        return online > 0 ? online : 1L;
    }();
    return n;
}

int ThrPoolSizeFor(int parts, int cpuNum, long processors)
{
    if (parts < 1) return 0;
    long cap = cpuNum < 1 ? 1 : cpuNum;
    if (processors > 0) cap = std::min(cap, ThrPerProcessor * processors);
    return static_cast<int>(std::min<long>(parts, cap));
}

int ThrPoolSize(int parts)
{
    return ThrPoolSizeFor(parts, CpuNum, ThrProcessors());
}

std::size_t ThrStackSize()
{
    long platformMin = sysconf(_SC_THREAD_STACK_MIN);
    std::size_t size = std::max(MinWorkerStack, SanitizerStackNeed);
    if (platformMin > 0) size = std::max(size, static_cast<std::size_t>(platformMin));
    return size;
}

ThrHandle ThrCreate(void* (*start)(void*), std::size_t stackSize, void* arg)
{
    ThrHandle h;
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return h;
    bool ok = pthread_attr_setstacksize(&attr, stackSize) == 0 &&
              pthread_create(&h.id, &attr, start, arg) == 0;
    pthread_attr_destroy(&attr);
    if (ok) {
        h.valid = true;
        Running.push_back(h.id);
    }
    return h;
}

void ThrExit()
{
    pthread_exit(nullptr);
}

void ThrJoin(ThrHandle& h)
{
    if (!h.valid) return;
    pthread_join(h.id, nullptr);
    auto it = std::find_if(Running.begin(), Running.end(),
                           [&](pthread_t t) { return pthread_equal(t, h.id); });
    if (it != Running.end()) Running.erase(it);
    h.valid = false;
}

void ThrCancel(const ThrHandle& h)
{
    if (h.valid) pthread_cancel(h.id);
}

void ThrCancelAll()
{
    for (pthread_t t : Running)
        if (!pthread_equal(t, pthread_self())) pthread_cancel(t);
}

void ThrRelax(int i)
{
    Relax(i);
}

int ThrNextSpin(int budget, bool caught, double slept)
{
    if (caught || slept < ThrSpinWindow) return std::min(ThrSpinMax, std::max(2 * budget, ThrSpinMin));
    return budget / 2 < ThrSpinMin ? 0 : budget / 2;
}

void ThrRunPool(int parts, void (*body)(void*), void* const* tasks, const char* failMsg)
{
    if (parts < 1) return;
    const int threads = ThrPoolSize(parts);
    if (threads <= 1) {
        for (int i = 0; i < parts; i++) body(tasks[i]);
        return;
    }
    // The calling thread runs part 0 itself (a caller that waited would only take a
    // processor from the workers), then takes further parts as the workers do.
    const auto workers = static_cast<std::size_t>(threads - 1);
    // No part has been handed out yet: the workers that did start only wait.
    if (!EnsureResident(workers)) Fatal(failMsg);
    Resident& r = Workers();
    const long processors = ThrProcessors();
    const int spin = threads <= processors ? r.budget : 0;
    r.spin.store(spin, std::memory_order_relaxed);
    std::fenv_t env;
    std::fegetenv(&env);
    PoolRun run;
    run.body = body;
    run.tasks = tasks;
    run.parts = parts;
    r.pending.store(threads - 1, std::memory_order_relaxed);
    CpuNum -= threads;
    for (std::size_t i = 0; i < workers; i++) {
        Slot& s = *r.slots[i];
        s.body = RunParts;
        s.task = &run;
        s.env = env;
        s.go.fetch_add(1, std::memory_order_release);
        s.go.notify_one();
    }
    // Bodies return normally; should one throw all the same, the workers still read
    // the shared problem, so the exception waits for them.
    std::exception_ptr thrown;
    try {
        body(tasks[0]);
        RunParts(&run);
    } catch (...) {
        thrown = std::current_exception();
    }
    bool caught = r.pending.load(std::memory_order_acquire) == 0;
    for (int i = 0; i < spin && !caught; i++) {
        Relax(i);
        caught = r.pending.load(std::memory_order_acquire) == 0;
    }
    double slept = 0.0;
    if (!caught) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int left; (left = r.pending.load(std::memory_order_acquire)) != 0;)
            r.pending.wait(left, std::memory_order_acquire);
        slept = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    if (threads <= processors) r.budget = ThrNextSpin(r.budget, caught, slept);
    CpuNum += threads;
    if (thrown) std::rethrow_exception(thrown);
}
