// The fatal-error exit and the normal end of a run.
#pragma once
#include <cstddef>
#include <ctime>
#include <new>
#include <stdexcept>
#include <string>

extern int InpLineNo;            // 1-based number of the input line being executed; 0 before the first
extern std::time_t RunStartTime; // wall-clock start of the run
extern double RunStartCpu;       // CPU seconds used by the process at start-up

// The release of every process-wide table; run/ installs it at start-up so that
// the end of a run can reach the owners of all registries.
using FreeAllFn = void (*)();
void SetFreeAllHook(FreeAllFn fn);
void CallFreeAll();

#ifdef VORN_HARNESS
// The fuzzing harnesses are built with VORN_HARNESS: there the end of a run (Fatal
// or STOP) ends the one input being tried instead of the process, by throwing this
// record, and the harness releases all data once the stack has unwound.
struct RunEnded {
    int status;
};
#endif

// Ends the run after any error: releases all data, writes the error block with the
// current input line into the log (standard error while no log is open), repeats
// the message on standard error, exits with status 1. Never returns.
[[noreturn]] void Fatal(const char* message, const char* file = nullptr, int line = 0,
                        const char* func = nullptr);

// The work of a command on one curve or molecule, named for the failures of the
// general routines it calls (minimisers, splines, fits, transforms), whose messages
// name neither: while a scope lives, Fatal's message becomes "<name>: <message>".
// An inner scope takes the place of an outer one until it ends.
class FatalScope {
public:
    explicit FatalScope(const char* name);
    ~FatalScope();
    FatalScope(const FatalScope&) = delete;
    FatalScope& operator=(const FatalScope&) = delete;

private:
    std::string saved_;
};

// STOP: releases all data, writes the closing block, exits with status 0, or 1 when
// the log could not be written (see CloseLog).
[[noreturn]] void NormalEnd();

// Closes the log of a run that ends well: 0, or 1 after "Cannot close output file"
// on standard error when a write or the close failed (a full disk), so that a log
// that was cut short never ends a run with success.
int CloseLog();

// User plus system CPU time of the process in seconds.
double CpuTime();

// Writes " Total real time: ..." for a span of whole seconds into text (size bytes).
void FormatRealTime(char* text, std::size_t size, long seconds);

// Runs fn, whose only failure can be an allocation that cannot be made (memory
// exhausted, or a size no container can hold); that ends the run with the
// standard message.
template <class Fn>
void FatalOnAllocFail(Fn&& fn)
{
    try {
        fn();
    } catch (const std::bad_alloc&) {
        Fatal("Memory allocation error.");
    } catch (const std::length_error&) {
        Fatal("Memory allocation error.");
    }
}
