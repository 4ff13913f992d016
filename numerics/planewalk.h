// Plane geometry walks on integer pixels: convexity of a polygon, a point in a
// convex polygon, and the pixels of an axis-aligned ellipse outline.
#pragma once

// 0 for n < 3 or when every turn is zero, 1 for a convex polygon (always for n = 3),
// -1 when turns of both signs occur. Vertices 0..n-1, closing back to vertex 0.
int polygon_convexity(const long px[], const long py[], int n);
// 1 when (x, y) lies inside the convex polygon or on the line through one of its
// edges (also for n <= 0), else 0; a point that is not finite is outside.
int in_convex_polygon(int n, const long px[], const long py[], double x, double y);

// Largest semi-axis of an ellipse walk: its error terms stay within 64 bits.
inline constexpr int EllipseAxisMax = 1 << 19;

// Calls fn(x, y, ctx) for the pixels of the ellipse with centre (cx, cy) and
// semi-axes rx, ry (0..EllipseAxisMax; others, and a centre within EllipseAxisMax of
// the int range, end the run); pixels on the axes come
// more than once. Returns the first non-zero result of fn at once, else 0.
long ellipse_walk(int cx, int cy, int rx, int ry, long (*fn)(int x, int y, void* ctx), void* ctx);
// The pixels of ellipse_walk that lie in the window of columns x0..x1 and rows
// y0..y1 (x0 <= x1, y0 <= y1), in the same order, with no call for the others: the
// walk ends once its rows have left the window. A ring far larger than the window
// costs its steps, not a call for each pixel.
long ellipse_walk_window(int cx, int cy, int rx, int ry, int x0, int y0, int x1, int y1,
                         long (*fn)(int x, int y, void* ctx), void* ctx);
