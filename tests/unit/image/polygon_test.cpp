// Polygons on the pixel grid: spans of a diamond against |x - cx| + |y - cy| <= r,
// hand-computed crossings, a horizontal edge inside the row range, and the refusals.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "image/polygon.h"

namespace {
struct Spans {
    long first = 0, last = 0;
    std::vector<long> s, e;
};

Spans Fill(std::vector<long> px, std::vector<long> py, long rows)
{
    Spans out;
    out.s.assign(static_cast<std::size_t>(rows), 99);
    out.e.assign(static_cast<std::size_t>(rows), 99);
    PolygonFill(static_cast<int>(px.size()), px.data(), py.data(), &out.first, &out.last, rows, out.s.data(),
                out.e.data());
    return out;
}
} // namespace

TEST(Polygon, DiamondSpans)
{
    const Spans d = Fill({110, 100, 90, 100}, {100, 110, 100, 90}, 200);
    EXPECT_EQ(d.first, 90);
    EXPECT_EQ(d.last, 110);
    for (long j = 0; j < 200; j++) {
        const long h = 10 - std::labs(j - 100);
        if (h < 0) {
            EXPECT_EQ(d.s[j], 0) << j;
            EXPECT_EQ(d.e[j], -1) << j;
        } else {
            EXPECT_EQ(d.s[j], 100 - h) << j;
            EXPECT_EQ(d.e[j], 100 + h) << j;
        }
    }
    EXPECT_EQ(d.s[95], 95);
    EXPECT_EQ(d.e[95], 105);
    int a1, b1, a2, b2;
    PolygonEdgeX(4, std::vector<long>{110, 100, 90, 100}.data(), std::vector<long>{100, 110, 100, 90}.data(), 100,
                 &a1, &b1, &a2, &b2);
    EXPECT_EQ(std::vector<int>({a1, b1, a2, b2}), std::vector<int>({0, 0, 2, 2}));
}

TEST(Polygon, CrossingsByHand)
{
    // A rectangle, rows clipped to the first 6 of them (rows 6 and 7 are not filled).
    const Spans r = Fill({2, 8, 8, 2}, {3, 3, 7, 7}, 6);
    EXPECT_EQ(r.first, 3);
    EXPECT_EQ(r.last, 7);
    EXPECT_EQ(r.s, std::vector<long>({0, 0, 0, 2, 2, 2}));
    EXPECT_EQ(r.e, std::vector<long>({-1, -1, -1, 8, 8, 8}));
    // A shallow edge, y = x / 3 from (0, 0) to (30, 10), and the edge x = 0.
    const Spans s = Fill({0, 30, 30, 0}, {0, 10, 20, 20}, 21);
    EXPECT_EQ(s.e[4], 12);
    EXPECT_EQ(s.e[5], 15);
    EXPECT_EQ(s.s[5], 0);
    EXPECT_EQ(s.e[15], 30);
    // A horizontal edge on row 5, strictly between the first and last rows: its two
    // corners are the crossings, and no slope of 0 is divided by.
    const Spans h = Fill({0, 10, 20, 10}, {0, 5, 5, 10}, 11);
    EXPECT_EQ(h.s[5], 10);
    EXPECT_EQ(h.e[5], 20);
    EXPECT_EQ(h.s[3], 3);  // the edges x = y and x = 2 y
    EXPECT_EQ(h.e[3], 6);
    // No corners: no rows.
    const Spans n = Fill({}, {}, 3);
    EXPECT_EQ(n.first, 10000000);
    EXPECT_EQ(n.last, -10000000);
    EXPECT_EQ(n.e, std::vector<long>({-1, -1, -1}));
}

TEST(Polygon, RegularPolygons)
{
    long px[6], py[6];
    Polygon(50, 40, 10, 4, px, py);
    EXPECT_EQ(std::vector<long>(px, px + 4), std::vector<long>({60, 50, 40, 50}));
    EXPECT_EQ(std::vector<long>(py, py + 4), std::vector<long>({40, 50, 40, 30}));
    // Python's math.trunc(10 cos(2 pi i / 6)): cos(2 pi / 3) is -0.4999999999999998.
    Polygon(0, 0, 10, 6, px, py);
    EXPECT_EQ(std::vector<long>(px, px + 6), std::vector<long>({10, 5, -4, -10, -5, 5}));
    EXPECT_EQ(std::vector<long>(py, py + 6), std::vector<long>({0, 8, 8, 0, -8, -8}));
}

TEST(Polygon, Refusals)
{
    long px[4] = {1, 5, 9, 3}, py[4] = {7, 7, 7, 7};
    long first, last, s[10], e[10];
    EXPECT_EXIT(PolygonFill(4, px, py, &first, &last, 10, s, e), testing::ExitedWithCode(1), "Zero polygon\\.");
    int a1, b1, a2, b2;
    long qy[4] = {0, 0, 5, 5};
    EXPECT_EXIT(PolygonEdgeX(4, px, qy, 8, &a1, &b1, &a2, &b2), testing::ExitedWithCode(1), "Bad polygon \\(1\\)\\.");
    EXPECT_EXIT(Polygon(0, 0, 0, 4, px, py), testing::ExitedWithCode(1), "Polygon> Radius!");
    EXPECT_EXIT(Polygon(0, 0, 5, 2, px, py), testing::ExitedWithCode(1), "Polygon> Corner!");
}
