// Plane geometry walks: the sign of the cross product at every corner of a polygon,
// and the integer error-term ellipse of Zingl ("A Rasterizing Algorithm for Drawing
// Curves", 2012, section 2.2).
#include "numerics/planewalk.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "core/fatal.h"
#include "core/log.h"

namespace {
constexpr int EllipseCentreMax = 0x7fffffff - EllipseAxisMax;
}

int polygon_convexity(const long px[], const long py[], int n)
{
    if (n < 3) return 0;
    // Three corners always make a convex polygon, three on one line included.
    if (n == 3) return 1;
    int flags = 0;
    for (int i = 1; i <= n; i++) {
        int a = i % n, b = (i + 1) % n;
        // 128-bit products: no coordinates of 64 bits can overflow them.
        __int128 p1 = static_cast<__int128>(py[b] - static_cast<__int128>(py[a])) *
                      (static_cast<__int128>(px[a]) - px[i - 1]);
        __int128 p2 = static_cast<__int128>(px[b] - static_cast<__int128>(px[a])) *
                      (static_cast<__int128>(py[a]) - py[i - 1]);
        double t = static_cast<double>(p1) - static_cast<double>(p2);
        if (t < 0.0) flags |= 1;
        if (t > 0.0) flags |= 2;
        if (flags == 3) return -1;
    }
    return flags ? 1 : 0;
}

int in_convex_polygon(int n, const long px[], const long py[], double x, double y)
{
    if (!std::isfinite(x) || !std::isfinite(y)) return 0;
    // A point on the line through any edge counts as inside, whichever edge comes
    // first; so every edge is looked at before the signs decide. Long double holds
    // the products of any finite point with 64-bit corners.
    int sign = 0;
    bool mixed = false;
    for (int i = 0; i < n; i++) {
        int j = (i + 1 < n) ? i + 1 : 0;
        long double d = (static_cast<long double>(x) - px[i]) * (static_cast<long double>(py[j]) - y) -
                        (static_cast<long double>(y) - py[i]) * (static_cast<long double>(px[j]) - x);
        if (d == 0.0L) return 1;
        int s = d > 0.0L ? 1 : -1;
        if (sign == 0)
            sign = s;
        else if (s != sign)
            mixed = true;
    }
    return mixed ? 0 : 1;
}

namespace {
// The walk of ellipse_walk; fn is called only at the pixels that keep(x, y) accepts,
// none is looked at while the columns lie more than xEnd from the centre, and the
// walk ends once the rows it reaches lie more than yEnd from it.
template <class Keep>
long Walk(int cx, int cy, int rx, int ry, std::int64_t xEnd, std::int64_t yEnd, Keep keep,
          long (*fn)(int x, int y, void* ctx), void* ctx)
{
    if (rx < 0 || ry < 0 || rx > EllipseAxisMax || ry > EllipseAxisMax)
        Fatal(Msg("ellipse_walk> Invalid semi-axes (%d, %d)", rx, ry));
    // The pixel coordinates cx +- rx and cy +- ry must be ints.
    if (cx < -EllipseCentreMax || cx > EllipseCentreMax || cy < -EllipseCentreMax || cy > EllipseCentreMax)
        Fatal(Msg("ellipse_walk> Invalid centre (%d, %d)", cx, cy));
    const std::int64_t rx2 = static_cast<std::int64_t>(rx) * rx;
    const std::int64_t ry2 = static_cast<std::int64_t>(ry) * ry;
    std::int64_t x = -rx, y = 0;
    std::int64_t dx = ry2 * (2 * x + 1), dy = rx2, err = dx + dy;
    long r;
    auto visit = [&](int px, int py) { return keep(px, py) ? fn(px, py, ctx) : 0L; };
    do {
        if (y > yEnd) return 0;
        if (-x <= xEnd) {
            int ix = static_cast<int>(x), iy = static_cast<int>(y);
            if ((r = visit(cx - ix, cy + iy)) != 0) return r;
            if ((r = visit(cx + ix, cy + iy)) != 0) return r;
            if ((r = visit(cx + ix, cy - iy)) != 0) return r;
            if ((r = visit(cx - ix, cy - iy)) != 0) return r;
        }
        std::int64_t e2 = 2 * err;
        if (e2 >= dx) {
            x++;
            dx += 2 * ry2;
            err += dx;
        }
        if (e2 <= dy) {
            y++;
            dy += 2 * rx2;
            err += dy;
        }
    } while (x <= 0);
    while (y < ry && y < yEnd) {
        y++;
        int iy = static_cast<int>(y);
        if ((r = visit(cx, cy + iy)) != 0) return r;
        if ((r = visit(cx, cy - iy)) != 0) return r;
    }
    return 0;
}
} // namespace

long ellipse_walk(int cx, int cy, int rx, int ry, long (*fn)(int x, int y, void* ctx), void* ctx)
{
    return Walk(cx, cy, rx, ry, INT64_MAX, INT64_MAX, [](int, int) { return true; }, fn, ctx);
}

long ellipse_walk_window(int cx, int cy, int rx, int ry, int x0, int y0, int x1, int y1,
                         long (*fn)(int x, int y, void* ctx), void* ctx)
{
    const std::int64_t xEnd = std::max(std::llabs(static_cast<std::int64_t>(x0) - cx),
                                       std::llabs(static_cast<std::int64_t>(x1) - cx));
    const std::int64_t yEnd = std::max(std::llabs(static_cast<std::int64_t>(y0) - cy),
                                       std::llabs(static_cast<std::int64_t>(y1) - cy));
    return Walk(
        cx, cy, rx, ry, xEnd, yEnd, [=](int x, int y) { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }, fn, ctx);
}
