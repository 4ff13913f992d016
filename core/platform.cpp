// The platform queries: the x86 identification instruction through the compiler's
// <cpuid.h>, uname and sysconf.
#include "core/platform.h"

#include <sys/utsname.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

int PlatformCpuId(std::uint32_t leaf, CpuIdRegs& regs)
{
    // Cleared first, so regs holds zeros on the non-x86 path that returns 1.
    regs = CpuIdRegs{};
#if defined(__x86_64__) || defined(__i386__)
    unsigned a, b, c, d;
    // Sub-leaf 0 fixes the ecx input for leaves that read one.
    __cpuid_count(leaf, 0, a, b, c, d);
    regs.eax = a;
    regs.ebx = b;
    regs.ecx = c;
    regs.edx = d;
    return 0;
#else
    (void)leaf;
    return 1;
#endif
}

void PlatformOsInfo(OsInfo& info)
{
    // Reset so that a failed uname leaves named false and the name texts empty.
    info = OsInfo{};
    struct utsname u;
    if (uname(&u) == 0) {
        info.named = true;
        info.sysname = u.sysname;
        info.release = u.release;
        info.version = u.version;
    }
    // sysconf returns -1 when a count is unknown, matching the OsInfo default.
    info.cpusConf = sysconf(_SC_NPROCESSORS_CONF);
    info.cpusOnline = sysconf(_SC_NPROCESSORS_ONLN);
}

std::uint64_t PlatformPhysicalMemory()
{
    const long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGE_SIZE);
    // A failed or zero answer gives 0, the result for memory the system does not report.
    if (pages <= 0 || size <= 0) return 0;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(size);
}

bool PlatformMemoryExceeded(long double bytes)
{
    // A function-local static, so memory is queried once on the first call; with mem 0 no request
    // counts as exceeding.
    static const std::uint64_t mem = PlatformPhysicalMemory();
    return mem > 0 && bytes > static_cast<long double>(mem);
}
