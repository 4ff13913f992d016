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
// The state of the walk at pixel (x, y) of the quadrant x <= 0, y >= 0: dx and dy
// are the changes of err for a step in x and in y, and err is the error term of the
// diagonal pixel, ry^2 (x+1)^2 + rx^2 (y+1)^2 - rx^2 ry^2, which every step keeps.
struct WalkState {
    std::int64_t x, y, dx, dy, err;
};

__int128 ErrAt(std::int64_t rx2, std::int64_t ry2, std::int64_t x, std::int64_t y)
{
    return static_cast<__int128>(ry2) * ((x + 1) * (x + 1)) + static_cast<__int128>(rx2) * ((y + 1) * (y + 1)) -
           static_cast<__int128>(rx2) * ry2;
}

// At a pixel of the walk the error term fits the walk's 64 bits.
WalkState StateAt(std::int64_t rx2, std::int64_t ry2, std::int64_t x, std::int64_t y)
{
    return {x, y, ry2 * (2 * x + 1), rx2 * (2 * y + 1), static_cast<std::int64_t>(ErrAt(rx2, ry2, x, y))};
}

// The walk steps in y at (x, y) when 2 err <= dy, and in x when 2 err >= dx (one
// of them always holds); for x <= -1 the first holds from a column h(y) on and the
// second up to a column G(y), and the walk leaves row y at h(y) when it enters the
// row at h(y) or before (it steps in x alone until then).
bool StepsX(std::int64_t rx2, std::int64_t ry2, std::int64_t x, std::int64_t y)
{
    return 2 * ErrAt(rx2, ry2, x, y) >= static_cast<__int128>(ry2) * (2 * x + 1);
}

bool StepsY(std::int64_t rx2, std::int64_t ry2, std::int64_t x, std::int64_t y)
{
    return 2 * ErrAt(rx2, ry2, x, y) <= static_cast<__int128>(rx2) * (2 * y + 1);
}

// The last v of lo..hi for which holds(v), where holds(lo) and holds does not hold
// again once it has stopped.
template <class Pred>
std::int64_t LastHolding(std::int64_t lo, std::int64_t hi, Pred holds)
{
    while (lo < hi) {
        const std::int64_t mid = lo + (hi - lo + 1) / 2;
        if (holds(mid))
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

// rx^2 (2 ry^2 - 2y^2 - 2y - 1): row y (0 <= y < ry) steps in y at the columns
// x <= -1 with 2 ry^2 (x+1)^2 at most this.
__int128 RowReach(std::int64_t rx2, std::int64_t ry2, std::int64_t y)
{
    return static_cast<__int128>(rx2) * (2 * static_cast<__int128>(ry2) - 2 * y * y - 2 * y - 1);
}

// h(y) = -1 - m with m the largest integer whose 2 ry^2 m^2 is within RowReach.
std::int64_t RowLeave(std::int64_t rx2, std::int64_t ry2, std::int64_t y)
{
    const __int128 reach = RowReach(rx2, ry2, y);
    const __int128 twoRy2 = 2 * static_cast<__int128>(ry2);
    auto fits = [&](std::int64_t m) { return twoRy2 * m * m <= reach; };
    auto m = static_cast<std::int64_t>(std::sqrt(static_cast<long double>(reach) / static_cast<long double>(twoRy2)));
    while (m > 0 && !fits(m)) m--;
    while (fits(m + 1)) m++;
    return -1 - m;
}

// Moves the walk, at its start, to the pixel where it leaves the last row whose
// columns all lie more than xEnd from the centre, when the rows up to it are steps
// the walk would only make beyond the window: a window far narrower than the ring
// then costs the steps near it, not the whole quadrant. The pixel is found in
// closed form: the walk enters that row y at most one column after it left row
// y - 1, which it left at h(y - 1), at its entry column, or, having entered by a
// step in x, at a column where that step still holds, G(y - 1) + 1 at most; when
// h(y) lies beyond all of these, it leaves row y at h(y). Returns false, leaving the
// state as it is, where that does not hold (windows as wide as much of the ring).
bool SkipOutsideColumns(std::int64_t rx, std::int64_t ry, std::int64_t xEnd, WalkState& s)
{
    if (ry < 2 || xEnd >= rx) return false;
    const std::int64_t rx2 = rx * rx, ry2 = ry * ry;
    // h(y) < -xEnd exactly when 2 ry^2 xEnd^2 <= RowReach(y), which falls with y.
    const __int128 need = 2 * static_cast<__int128>(ry2) * xEnd * xEnd;
    auto outside = [&](std::int64_t y) { return need <= RowReach(rx2, ry2, y); };
    if (!outside(1)) return false;
    const std::int64_t y = LastHolding(1, ry - 1, outside), h = RowLeave(rx2, ry2, y), hPrev = RowLeave(rx2, ry2, y - 1);
    // The entry column of row y is at most max(-rx, h(y-1), G(y-1) + 1) + 1; G(y-1)
    // lies below h(y) - 1 exactly when row y - 1 does not step in x at h(y) - 1.
    if (h < -rx + 1 || h <= hPrev || StepsX(rx2, ry2, h - 1, y - 1)) return false;
    s = StateAt(rx2, ry2, h, y);
    return true;
}

// g(x), the first row at which column x (<= -1) steps in x: the step in x holds
// from g(x) up, so the estimate from the error term is moved to the exact row.
std::int64_t ColumnLeave(std::int64_t rx2, std::int64_t ry2, std::int64_t x)
{
    const __int128 t = static_cast<__int128>(ry2) * (2 * x + 1) - 2 * static_cast<__int128>(ry2) * ((x + 1) * (x + 1)) +
                       2 * static_cast<__int128>(rx2) * ry2;
    std::int64_t y = 0;
    if (t > 0) y = static_cast<std::int64_t>(std::sqrt(static_cast<long double>(t) / (2.0L * rx2)));
    while (y > 0 && StepsX(rx2, ry2, x, y - 1)) y--;
    while (!StepsX(rx2, ry2, x, y)) y++;
    return y;
}

// The same for rows: moves the walk, at its start, to the pixel where it leaves the
// last column whose rows all lie less than yBegin from the centre, so that a window
// far above or below the centre costs the steps near it. Any pixel of the walk in a
// column x - 1 at a row y >= 1 lies at most one row above a row that steps in y at
// x - 1, so the walk enters column x at most two rows above the last such row; when
// g(x) lies at or above that entry, the walk climbs column x to g(x) and leaves it
// there. Returns false, leaving the state as it is, where that does not hold.
bool SkipOutsideRows(std::int64_t rx, std::int64_t ry, std::int64_t yBegin, WalkState& s)
{
    if (rx < 1 || yBegin < 1 || yBegin > ry) return false;
    const std::int64_t rx2 = rx * rx, ry2 = ry * ry;
    // Column x has all its pixels below yBegin exactly when it steps in x at row
    // yBegin - 1, which holds up to a column and not after it.
    auto below = [&](std::int64_t x) { return StepsX(rx2, ry2, x, yBegin - 1); };
    if (!below(-rx)) return false;
    const std::int64_t x = LastHolding(-rx, -1, below), g = ColumnLeave(rx2, ry2, x);
    // The first column is entered at row 0; any other at most two rows above the
    // last row that steps in y at the column before it.
    if (x > -rx && (g < 1 || StepsY(rx2, ry2, x - 1, g - 1))) return false;
    s = StateAt(rx2, ry2, x, g);
    return true;
}

// The walk of ellipse_walk; fn is called only at the pixels that keep(x, y) accepts,
// none is looked at while the columns lie more than xEnd from the centre, the walk
// ends once the rows it reaches lie more than yEnd from it, and it starts past the
// pixels whose rows all lie less than yBegin from it, or whose columns lie beyond
// xEnd, where it can find that pixel; with xBegin or yBegin beyond the semi-axis no
// pixel is looked at.
template <class Keep>
long Walk(int cx, int cy, int rx, int ry, std::int64_t xBegin, std::int64_t xEnd, std::int64_t yBegin,
          std::int64_t yEnd, Keep keep, long (*fn)(int x, int y, void* ctx), void* ctx)
{
    if (rx < 0 || ry < 0 || rx > EllipseAxisMax || ry > EllipseAxisMax)
        Fatal(Msg("ellipse_walk> Invalid semi-axes (%d, %d)", rx, ry));
    // The pixel coordinates cx +- rx and cy +- ry must be ints.
    if (cx < -EllipseCentreMax || cx > EllipseCentreMax || cy < -EllipseCentreMax || cy > EllipseCentreMax)
        Fatal(Msg("ellipse_walk> Invalid centre (%d, %d)", cx, cy));
    const std::int64_t rx2 = static_cast<std::int64_t>(rx) * rx;
    const std::int64_t ry2 = static_cast<std::int64_t>(ry) * ry;
    // A window beside or beyond the whole ellipse meets none of its pixels.
    if (xBegin > rx || yBegin > ry) return 0;
    WalkState s = StateAt(rx2, ry2, -rx, 0), t = s;
    if (SkipOutsideRows(rx, ry, yBegin, t)) s = t;
    // Both skips land on pixels of the walk: the later one is the one further right.
    if (SkipOutsideColumns(rx, ry, xEnd, t) && (t.x > s.x || (t.x == s.x && t.y > s.y))) s = t;
    std::int64_t x = s.x, y = s.y, dx = s.dx, dy = s.dy, err = s.err;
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
    return Walk(cx, cy, rx, ry, 0, INT64_MAX, 0, INT64_MAX, [](int, int) { return true; }, fn, ctx);
}

long ellipse_walk_window(int cx, int cy, int rx, int ry, int x0, int y0, int x1, int y1,
                         long (*fn)(int x, int y, void* ctx), void* ctx)
{
    const std::int64_t xEnd = std::max(std::llabs(static_cast<std::int64_t>(x0) - cx),
                                       std::llabs(static_cast<std::int64_t>(x1) - cx));
    const std::int64_t yEnd = std::max(std::llabs(static_cast<std::int64_t>(y0) - cy),
                                       std::llabs(static_cast<std::int64_t>(y1) - cy));
    // The nearest distance of the window's columns and rows from the centre: 0 when
    // the centre lies between them.
    auto nearest = [](std::int64_t lo, std::int64_t hi, std::int64_t c) -> std::int64_t {
        return c < lo ? lo - c : c > hi ? c - hi : 0;
    };
    const std::int64_t xBegin = nearest(x0, x1, cx), yBegin = nearest(y0, y1, cy);
    return Walk(
        cx, cy, rx, ry, xBegin, xEnd, yBegin, yEnd,
        [=](int x, int y) { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }, fn, ctx);
}
