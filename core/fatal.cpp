// The fatal-error exit and the normal end of a run.
#include "core/fatal.h"

#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

#include "core/fields.h"
#include "core/log.h"
#include "core/runstate.h"

int InpLineNo = 0;
std::time_t RunStartTime = 0;
double RunStartCpu = 0.0;

namespace {
FreeAllFn FreeAllHook = nullptr;
// The name of the innermost FatalScope, empty outside every scope.
std::string ScopeName;

// A rule of 78 stars frames the error block and the closing block.
constexpr const char* StarRule =
    "******************************************************************************";

// The release of all data as the end of a run begins. In the harness build the
// locals of the routines that are still running are destroyed first, as the stack
// unwinds, so the harness releases afterwards instead.
void ReleaseAtEnd()
{
#ifndef VORN_HARNESS
    CallFreeAll();
#endif
}

[[noreturn]] void EndProcess(int status)
{
#ifdef VORN_HARNESS
    throw RunEnded{status};
#else
    std::exit(status);
#endif
}
} // namespace

FatalScope::FatalScope(const char* name) : saved_(ScopeName)
{
    ScopeName = name;
}

FatalScope::~FatalScope()
{
    ScopeName.swap(saved_);
}

void SetFreeAllHook(FreeAllFn fn)
{
    FreeAllHook = fn;
}

void CallFreeAll()
{
    if (FreeAllHook) FreeAllHook();
}

void FormatRealTime(char* text, std::size_t size, long seconds)
{
    long days = seconds / 86400;
    long hours = seconds % 86400 / 3600;
    long minutes = seconds % 3600 / 60;
    long secs = seconds % 60;
    std::snprintf(text, size, "Total real time: %ld days %ld hours %ld minutes %ld seconds\n", days,
                  hours, minutes, secs);
}

double CpuTime()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec +
           ru.ru_stime.tv_usec / 1e6;
}

void Fatal(const char* message, const char* file, int line, const char* func)
{
    std::fflush(stdout);
    // Inside a scope the message names the work that failed; the text is copied
    // before the release, which may free what the name was made from.
    std::string scoped;
    if (!ScopeName.empty()) {
        scoped = ScopeName + ": " + message;
        ScopeName.clear();
        message = scoped.c_str();
    }
    ReleaseAtEnd();
    bool toLog = LogFile != nullptr;
    std::FILE* out = toLog ? LogFile : stderr;
    std::time_t now = std::time(nullptr);
    char realTime[128];
    FormatRealTime(realTime, sizeof realTime, static_cast<long>(std::difftime(now, RunStartTime)));
    std::fprintf(out, "  \n %s\n", StarRule);
    std::fprintf(out, " Error in line %d:\n", InpLineNo);
    std::fprintf(out, " %s\n", message);
    if (file) std::fprintf(out, " %s:%d (%s)\n", file, line, func ? func : "");
    std::fprintf(out, " %s", std::ctime(&now));
    std::fprintf(out, " %s", realTime);
    std::fprintf(out, " %s\n", StarRule);
    if (toLog) {
        std::fclose(LogFile);
        LogFile = nullptr;
        std::fprintf(stderr, "Error!\n%s\n", message);
    }
    EndProcess(1);
}

void NormalEnd()
{
    ReleaseAtEnd();
    double cpu = CpuTime() - RunStartCpu;
    std::time_t now = std::time(nullptr);
    double real = std::difftime(now, RunStartTime);
    LogPrint("\n \n \n");
    LogPrint(Msg("%s\n", StarRule));
    LogPrint(Msg("%s", std::ctime(&now)));
    LogPrint("Normal VORN termination.\n");
    LogPrint(Msg("Total CPU time: %1.2f seconds.\n", cpu));
    if (real != 0.0) LogPrint(Msg("Average CPU usage: %1.1f%% \n", 100.0 * cpu / real));
    char realTime[128];
    FormatRealTime(realTime, sizeof realTime, static_cast<long>(real));
    LogPrint(realTime);
    LogPrint(Msg("%s\n", StarRule));
    EndProcess(CloseLog());
}

int CloseLog()
{
    std::FILE* log = LogFile;
    LogFile = nullptr;
    if (CloseWritten(log) == 0) return 0;
    std::fprintf(stderr, "\nCannot close output file '%s'\n", LogPath);
    return 1;
}
