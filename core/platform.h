// Questions to the machine the run executes on: the processor identification
// instruction, the operating system's name, its processor counts and its memory. Everything
// else of the program stays free of platform calls of this kind.
#pragma once
#include <cstdint>
#include <string>

// The four result registers of one identification leaf.
struct CpuIdRegs {
    std::uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};

// Runs the identification instruction for a leaf (sub-leaf 0). 0 with regs filled;
// 1 when the processor has no such instruction (regs then 0).
int PlatformCpuId(std::uint32_t leaf, CpuIdRegs& regs);
// A query of that form: the platform's, or a table of answers.
using CpuIdFn = int (*)(std::uint32_t leaf, CpuIdRegs& regs);

// What the operating system tells about itself; counts of -1 are not known.
struct OsInfo {
    bool named = false;          // uname succeeded
    std::string sysname, release, version;
    long cpusConf = -1;          // processors configured
    long cpusOnline = -1;        // processors online
};
void PlatformOsInfo(OsInfo& info);

// Bytes of memory the machine has, 0 when the system does not say.
std::uint64_t PlatformPhysicalMemory();
// True when a request of this many bytes exceeds the machine's memory (never when the
// system does not say how much it has). Such a request is the allocation failure it
// would become, reported before it is made: the system hands out memory that it does
// not have and ends the process only once the memory is filled. The machine is asked
// once.
bool PlatformMemoryExceeded(long double bytes);
