// Worker-thread wrappers.
#include "core/threads.h"

#include <algorithm>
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

struct PoolArg {
    void (*body)(void*);
    void* task;
};

void* PoolEntry(void* p)
{
    auto* a = static_cast<PoolArg*>(p);
    a->body(a->task);
    ThrExit();
}
} // namespace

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

void ThrRunPool(int parts, void (*body)(void*), void* const* tasks, const char* failMsg)
{
    if (parts < 1) return;
    if (parts == 1) {
        body(tasks[0]);
        return;
    }
    std::vector<PoolArg> args(static_cast<std::size_t>(parts));
    std::vector<ThrHandle> handles(static_cast<std::size_t>(parts));
    for (int i = 0; i < parts; i++) {
        args[i] = {body, tasks[i]};
        handles[i] = ThrCreate(PoolEntry, ThrStackSize(), &args[i]);
        if (!handles[i].valid) {
            // Workers already started still read the shared problem: wait for them
            // before the fatal exit releases it.
            for (int j = 0; j < i; j++) {
                ThrJoin(handles[j]);
                CpuNum++;
            }
            Fatal(failMsg);
        }
        CpuNum--;
    }
    for (int i = 0; i < parts; i++) {
        ThrJoin(handles[i]);
        CpuNum++;
    }
}
