// Polygons on the pixel grid.
#include "image/polygon.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/fatal.h"

namespace {
// The column where the edge from corner a to corner b crosses row j: the corner's x
// when the pair names one corner or a vertical edge, else the x of the line through
// both corners, truncated.
long Crossing(const long px[], const long py[], int a, int b, long j)
{
    if (a == b || px[a] == px[b]) return px[a];
    // A horizontal edge meets its own row only in its corners, which PolygonEdgeX
    // reports as corners; its line has no single crossing (its slope is 0).
    if (py[a] == py[b]) return px[a];
    const double k = static_cast<double>(py[a] - py[b]) / static_cast<double>(px[a] - px[b]);
    return static_cast<long>(std::trunc((static_cast<double>(j) - (py[a] - k * px[a])) / k));
}
} // namespace

// The crossings are found from the y of the corners alone; the x stay with the caller.
void PolygonEdgeX(int n, [[maybe_unused]] const long px[], const long py[], long row, int* a1, int* b1,
                  int* a2, int* b2)
{
    int pa[2] = {0, 0}, pb[2] = {0, 0};
    int found = 0;
    for (int i = 0; i < n && found < 2; i++) {
        const int c0 = i, c1 = (i + 1) % n;
        if (row < std::min(py[c0], py[c1]) || row > std::max(py[c0], py[c1])) continue;
        // The lower corner first; with equal y the first in edge order.
        int a = py[c0] <= py[c1] ? c0 : c1;
        int b = a == c0 ? c1 : c0;
        if (py[a] == row)
            b = a;
        else if (py[b] == row)
            a = b;
        // Two edges meet at a corner on the row: it is one crossing.
        if (a == b && found > 0 && pa[0] == a && pb[0] == a) continue;
        pa[found] = a;
        pb[found] = b;
        found++;
    }
    if (found < 2) Fatal("Bad polygon (1).");
    *a1 = pa[0];
    *b1 = pb[0];
    *a2 = pa[1];
    *b2 = pb[1];
}

void PolygonFill(int n, const long px[], const long py[], long* firstRow, long* lastRow, long rows,
                 long spanStart[], long spanEnd[])
{
    for (long j = 0; j < rows; j++) {
        spanStart[j] = 0;
        spanEnd[j] = -1;
    }
    if (n <= 0) {
        *firstRow = PolygonNoFirstRow;
        *lastRow = PolygonNoLastRow;
        return;
    }
    const long ymin = *std::min_element(py, py + n);
    const long ymax = *std::max_element(py, py + n);
    if (ymin == ymax) Fatal("Zero polygon.");
    *firstRow = ymin;
    *lastRow = ymax;
    for (long j = std::max(ymin, 0L); j <= std::min(ymax, rows - 1); j++) {
        if (j == ymin || j == ymax) {
            long lo = 0, hi = -1;
            bool any = false;
            for (int i = 0; i < n; i++) {
                if (py[i] != j) continue;
                lo = any ? std::min(lo, px[i]) : px[i];
                hi = any ? std::max(hi, px[i]) : px[i];
                any = true;
            }
            spanStart[j] = lo;
            spanEnd[j] = hi;
            continue;
        }
        int a1, b1, a2, b2;
        PolygonEdgeX(n, px, py, j, &a1, &b1, &a2, &b2);
        const long x1 = Crossing(px, py, a1, b1, j), x2 = Crossing(px, py, a2, b2, j);
        spanStart[j] = std::min(x1, x2);
        spanEnd[j] = std::max(x1, x2);
    }
}

void Polygon(long cx, long cy, long radius, int n, long px[], long py[])
{
    if (radius < 1) Fatal("Polygon> Radius!");
    if (n < 3) Fatal("Polygon> Corner!");
    for (int i = 0; i < n; i++) {
        const double phi = 2.0 * std::numbers::pi * i / n;
        px[i] = cx + static_cast<long>(std::trunc(radius * std::cos(phi)));
        py[i] = cy + static_cast<long>(std::trunc(radius * std::sin(phi)));
    }
}
