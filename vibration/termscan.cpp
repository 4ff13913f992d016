// Items of term-field lines read as scanf conversions read them.
#include "vibration/termscan.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "core/fpenv.h"

namespace {
// Skips only the characters isspace accepts, read as unsigned char so a byte above 127 does not
// give isspace a negative value; the readers below call it first, the way a scanf conversion skips
// leading white space.
const char* SkipSpace(const char* p)
{
    while (*p && std::isspace(static_cast<unsigned char>(*p))) p++;
    return p;
}
} // namespace

ScanResult ScanLong(const char*& p, long& v)
{
    const char* s = SkipSpace(p);
    char* end = nullptr;
    // errno is cleared first, so an ERANGE left by an earlier call is not taken for an overflow of
    // this number; on ScanNone or ScanRange neither v nor p changes.
    errno = 0;
    const long x = std::strtol(s, &end, 10);
    if (end == s) return ScanNone;
    if (errno == ERANGE) return ScanRange;
    v = x;
    p = end;
    return ScanOk;
}

ScanResult ScanInt(const char*& p, int& v)
{
    const char* q = p;
    long x = 0;
    const ScanResult r = ScanLong(q, x);
    if (r != ScanOk) return r;
    // The long is read on a copy of p, so a refused value leaves p where it was; 99999999999 gives
    // ScanRange here or in strtol, depending on the width of long.
    if (x < INT_MIN || x > INT_MAX) return ScanRange;
    v = static_cast<int>(x);
    p = q;
    return ScanOk;
}

ScanResult ScanReal(const char*& p, double& v)
{
    const char* s = SkipSpace(p);
    char* end = nullptr;
    double x = 0.0;
    {
        FpTrapsHeld held;
        x = std::strtod(s, &end);
    }
    if (end == s) return ScanNone;
    // strtod also accepts "inf", "nan" and 1e999, the last giving HUGE_VAL; all three are refused
    // as ScanRange and p stays put.
    if (!std::isfinite(x)) return ScanRange;
    v = x;
    p = end;
    return ScanOk;
}

ScanResult ScanWord(const char*& p, std::string& w)
{
    const char* s = SkipSpace(p);
    const char* e = s;
    while (*e && !std::isspace(static_cast<unsigned char>(*e))) e++;
    if (e == s) return ScanNone;
    w.assign(s, static_cast<std::size_t>(e - s));
    p = e;
    return ScanOk;
}
