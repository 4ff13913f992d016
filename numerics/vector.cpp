// Index views of doubles and integers, and a few small shared utilities.
#include "numerics/vector.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <new>

#include "core/fatal.h"
#include "core/log.h"
#include "core/platform.h"
#include "numerics/machar.h"

RealVec::RealVec(long nl, long nh) : nl_(nl)
{
    if (nh >= nl) data_.assign(static_cast<std::size_t>(nh - nl + 1), 0.0);
}

IntVec::IntVec(long nl, long nh) : nl_(nl)
{
    data_.resize(static_cast<std::size_t>(nh >= nl ? nh - nl + 2 : 1));
}

RealMat::RealMat(long nrl, long nrh, long ncl, long nch) : nrl_(nrl)
{
    if (nrh < nrl) return;
    rows_.reserve(static_cast<std::size_t>(nrh - nrl + 1));
    for (long i = nrl; i <= nrh; i++) rows_.emplace_back(ncl, nch);
}

std::vector<double> MakeVec(long n, double value)
{
    if (n < 0) Fatal("Memory allocation error.");
    try {
        return std::vector<double>(static_cast<std::size_t>(n), value);
    } catch (const std::exception&) {
        Fatal("Memory allocation error.");
    }
}

RealVec dvector(long nl, long nh)
{
    try {
        return RealVec(nl, nh);
    } catch (const std::bad_alloc&) {
        Fatal("allocation failure in vector");
    } catch (const std::length_error&) {
        Fatal("allocation failure in vector");
    }
}

IntVec ivector(long nl, long nh)
{
    try {
        return IntVec(nl, nh);
    } catch (const std::bad_alloc&) {
        Fatal("allocation failure in ivector()");
    } catch (const std::length_error&) {
        Fatal("allocation failure in ivector()");
    }
}

namespace {
// The row array and the rows are made together, so a failure is reported with the
// row count and the last row, the two figures the messages carry. A matrix larger
// than the machine's memory is that failure from the start: its rows come one by
// one, each small enough to be handed out, and the system would end the process
// only once they are filled.
RealMat MakeMatrix(long nrl, long nrh, long ncl, long nch, long lastRow)
{
    const long double bytes = static_cast<long double>(std::max(nrh - nrl + 1, 0L)) *
                              static_cast<long double>(std::max(nch - ncl + 1, 0L)) * sizeof(double);
    constexpr const char* Failure = "Matrix> Memory allocation failure. (%ld col, totalcol=%ld).";
    if (PlatformMemoryExceeded(bytes)) Fatal(Msg(Failure, lastRow, lastRow));
    try {
        return RealMat(nrl, nrh, ncl, nch);
    } catch (const std::exception&) {
        Fatal(Msg(Failure, lastRow, lastRow));
    }
}
} // namespace

RealMat dmatrix(long nrl, long nrh, long ncl, long nch)
{
    return MakeMatrix(nrl, nrh, ncl, nch, nrh - nrl);
}

RealMat dmatrix1(long n, long m)
{
    return MakeMatrix(1, n, 1, m, n - 1);
}

void free_dvector(RealVec& v, long, long)
{
    v.clear();
}

void free_ivector(IntVec& v, long, long)
{
    v.clear();
}

void free_dmatrix(RealMat& m, long, long, long, long)
{
    if (m.empty()) {
        LogPrint("Warning! Can't free NULL pointer!\n");
        return;
    }
    m.clear();
}

const char* path_basename(const char* path)
{
    if (!path) return nullptr;
    const char* base = path;
    for (const char* p = path; *p; p++)
        if (*p == '/' || *p == '\\') base = p + 1;
    return base;
}

int is_blank(const char* s)
{
    for (; *s; s++) {
        unsigned char c = static_cast<unsigned char>(*s);
        if (c >= 0x80 || !std::isspace(c)) return 0;
    }
    return 1;
}

namespace {
bool IsAsciiLetter(int c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
} // namespace

char* elem_symbol(int c1, int c2, char* out, std::size_t size)
{
    if (!out) return out;
    if (!IsAsciiLetter(c1) || size < 2) {
        if (size) out[0] = '\0';
        return out;
    }
    std::size_t k = 0;
    out[k++] = static_cast<char>(c1);
    if (IsAsciiLetter(c2) && size > 2) out[k++] = static_cast<char>(c2);
    out[k] = '\0';
    return out;
}

int fcmp_rel(double* rdiff, double a, double b, double tol)
{
    if (a == b) {
        if (rdiff) *rdiff = 0.0;
        return 0;
    }
    double d = std::fabs(a - b);
    if (a != 0.0 && b != 0.0 && d >= MathInfo.xmin) d /= std::fmax(std::fabs(a), std::fabs(b));
    if (rdiff) *rdiff = d;
    if (d <= tol) return 0;
    return a > b ? 1 : -1;
}

double vnorm(const double* v, int n)
{
    double s = 0.0;
    for (int i = 0; i < n; i++) s += v[i] * v[i];
    return n < 1 ? 0.0 : std::sqrt(s);
}
