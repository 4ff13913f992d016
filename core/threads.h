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

// Runs body(task i) for parts tasks: inline when there is one part, else part 0 in
// the calling thread and part i on resident worker i (CpuNum - parts while the pool
// runs), returning when every part is done. A worker, once started, waits for the
// next pool until the end of the run; one that cannot start ends the run with
// failMsg before any part runs. Each part runs with the caller's floating-point
// environment. Bodies return normally; they never call Fatal.
void ThrRunPool(int parts, void (*body)(void*), void* const* tasks, const char* failMsg);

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
