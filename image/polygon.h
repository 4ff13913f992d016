// Polygons on the pixel grid: the scan-line fill of a convex polygon into per-row
// column spans, the boundary crossings of one row, and regular polygons.
#pragma once

// Row of the first and last row of a polygon without corners.
inline constexpr long PolygonNoFirstRow = 10000000;
inline constexpr long PolygonNoLastRow = -10000000;

// Fills firstRow, lastRow and, for the rows 0..rows-1, spanStart and spanEnd (the first
// and last column inside the polygon of the n corners px, py; 0 and -1 for a row
// outside it). Columns are not clipped. All corners on one row end the run ("Zero
// polygon."), as does a row inside the polygon with fewer than two crossings.
void PolygonFill(int n, const long px[], const long py[], long* firstRow, long* lastRow, long rows,
                 long spanStart[], long spanEnd[]);
// The first two crossings of the row with the polygon's edges, each as a pair of corner
// indices (a corner on the row is given twice and counted once). Fewer than two
// crossings end the run ("Bad polygon (1).").
void PolygonEdgeX(int n, const long px[], const long py[], long row, int* a1, int* b1, int* a2, int* b2);
// The n corners of the regular polygon of the radius around (cx, cy), corner 0 at
// (cx + radius, cy). A radius below 1 or fewer than 3 corners end the run.
void Polygon(long cx, long cy, long radius, int n, long px[], long py[]);
