// The state of the run that every layer reads, and the process queries.
#include "core/runstate.h"

#include <unistd.h>

char InpPath[PathSize];
char LogPath[PathSize];
// Every echo bit starts set (1|2|4|8 = 15).
int EchoFlags = EchoCmd | EchoBase | EchoMol | EchoImg;
long OptThreads = 0;

std::string StripExt(const char* name, char mark, char stop)
{
    if (!name) return {};
    std::string s(name);
    std::size_t at = s.rfind(mark);
    if (at == std::string::npos) return s;
    // A stop after the mark keeps the name whole, e.g. "a.b/c" with mark '.' and stop '/' is
    // returned unchanged.
    if (stop && s.find(stop, at) != std::string::npos) return s;
    return s.substr(0, at);
}

int CpuCount()
{
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    // A failed or zero query counts as one processor.
    return n > 0 ? static_cast<int>(n) : 1;
}

int GetPid()
{
    return static_cast<int>(getpid());
}

void SleepUs(unsigned long us)
{
    usleep(static_cast<useconds_t>(us));
}
