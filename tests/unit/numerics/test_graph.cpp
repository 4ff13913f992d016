// Graph walks and shortest paths on hand-made graphs, and the plane walks on a
// square, a circle and the shapes whose answers can be counted by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "numerics/graph.h"
#include "numerics/machar.h"
#include "numerics/planewalk.h"

namespace {

void AddEdge(Graph& g, int a, int b)
{
    graph_add(g, a, b);
    graph_add(g, b, a);
}

TEST(Graph, WalksOnHandGraphs)
{
    Graph path = graph_new(3);
    AddEdge(path, 0, 1);
    AddEdge(path, 1, 2);
    GraphWalk t = graph_walk_new(path);
    graph_dfs(t, 0);
    EXPECT_EQ(t.nvisited, 3);
    EXPECT_EQ(t.order, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(t.depth, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(t.parent, (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(t.index, (std::vector<int>{0, 1, 2}));
    // A root visited before changes nothing.
    graph_dfs(t, 1);
    EXPECT_EQ(t.nvisited, 3);
    EXPECT_EQ(t.parent, (std::vector<int>{0, 0, 1}));

    Graph star = graph_new(4);
    for (int leaf : {1, 2, 3}) AddEdge(star, 0, leaf);
    GraphWalk d = graph_walk_new(star), b = graph_walk_new(star);
    graph_dfs(d, 0);
    graph_bfs(b, 0);
    EXPECT_EQ(d.order, (std::vector<int>{0, 3, 2, 1}));  // the last neighbour added first
    EXPECT_EQ(b.order, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(b.depth, (std::vector<int>{0, 1, 1, 1}));

    Graph two = graph_new(4);
    AddEdge(two, 0, 1);
    AddEdge(two, 2, 3);
    GraphWalk c = graph_walk_new(two);
    graph_dfs(c, 0);
    EXPECT_EQ(c.nvisited, 2);
    EXPECT_EQ(c.parent[2], -1);
    graph_dfs(c, 2);
    EXPECT_EQ(c.nvisited, 4);
    EXPECT_EQ(c.order, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(c.parent[2], 2);
    EXPECT_EQ(c.depth[3], 1);
    EXPECT_EQ(graph_nadd(two), 4);
    graph_walk_free(c);
    graph_free(two);
    EXPECT_EQ(graph_nvert(two), 0);
}

TEST(Graph, ListsAndMembership)
{
    Graph g = graph_new(13);
    for (int w = 12; w >= 1; w--) graph_add(g, 0, w);
    EXPECT_EQ(graph_degree(g, 0), 12);
    for (int w = 1; w <= 12; w++) EXPECT_EQ(graph_has(g, 0, w), 1) << w;
    EXPECT_EQ(graph_has(g, 0, 0), 0);
    EXPECT_EQ(g.lists[0].sorted, 1);
    graph_add(g, 0, 5);  // a new entry clears the sorted mark
    EXPECT_EQ(g.lists[0].sorted, 0);
    EXPECT_EQ(g.lists[0].capacity, 16);  // 1, doubled when full
    graph_add(g, 1, 7);
    EXPECT_EQ(graph_has(g, 1, 7), 1);
    EXPECT_EQ(graph_has(g, 1, 8), 0);

    std::vector<unsigned> seen;
    auto collect = [](Graph&, unsigned, unsigned w, unsigned long ctx) -> long {
        reinterpret_cast<std::vector<unsigned>*>(ctx)->push_back(w);
        return static_cast<long>(w);
    };
    EXPECT_EQ(graph_foreach(g, 1, collect, reinterpret_cast<unsigned long>(&seen)), 7);
    EXPECT_EQ(graph_foreach(g, 2, collect, reinterpret_cast<unsigned long>(&seen)), 0);
    EXPECT_EQ(seen, (std::vector<unsigned>{7}));
}

TEST(Graph, ShortestPaths)
{
    const double inf = MathInfo.xmax;  // no edge
    // Three vertices: the detour over 1 is shorter than the direct edge.
    RealMat w(0, 2, 0, 2);
    w[0][1] = 1.0;
    w[0][2] = 10.0;
    w[1][2] = 1.0;
    w[1][0] = w[2][0] = w[2][1] = inf;
    double dist[5];
    int pred[5];
    dijkstra(w, 3, 0, dist, pred);
    EXPECT_EQ(dist[2], 2.0);
    EXPECT_EQ(pred[2], 1);
    EXPECT_EQ(dist[0], 0.0);

    // Five vertices (Cormen et al., Introduction to Algorithms, fig. 24.6): s=0, t=1,
    // x=2, y=3, z=4; distances 0, 8, 9, 5, 7.
    RealMat g(0, 4, 0, 4);
    for (int i = 0; i < 5; i++)
        for (int k = 0; k < 5; k++) g[i][k] = (i == k) ? 0.0 : inf;
    g[0][1] = 10;
    g[0][3] = 5;
    g[1][2] = 1;
    g[1][3] = 2;
    g[2][4] = 4;
    g[3][1] = 3;
    g[3][2] = 9;
    g[3][4] = 2;
    g[4][0] = 7;
    g[4][2] = 6;
    dijkstra(g, 5, 0, dist, pred);
    EXPECT_EQ(std::vector<double>(dist, dist + 5), (std::vector<double>{0, 8, 9, 5, 7}));
    EXPECT_EQ(std::vector<int>(pred, pred + 5), (std::vector<int>{0, 3, 1, 0, 3}));

    // Huge weights whose sums overflow are simply no shorter paths.
    RealMat h(0, 2, 0, 2);
    h[0][1] = 1e308;
    h[1][2] = 1e308;
    h[0][2] = 5.0;
    dijkstra(h, 3, 0, dist, pred);
    EXPECT_EQ(dist[2], 5.0);
    EXPECT_EQ(pred[2], 0);
}

TEST(GraphDeathTest, VertexOutOfRange)
{
    Graph g = graph_new(2);
    EXPECT_EXIT(graph_add(g, 0, 2), testing::ExitedWithCode(1), "graph_add> Vertex 2 out of range \\(2 vertices\\)");
    RealMat w(0, 1, 0, 1);
    double d[2];
    int p[2];
    EXPECT_EXIT(dijkstra(w, 2, 3, d, p), testing::ExitedWithCode(1), "dijkstra> Source 3 out of range");
}

TEST(PlaneWalk, PolygonConvexity)
{
    struct Case {
        std::vector<long> x, y;
        int convex;
    };
    const Case cases[] = {
        {{0, 1, 1, 0}, {0, 0, 1, 1}, 1},          // square
        {{0, 4, 1, 0}, {0, 0, 1, 4}, -1},         // dented quadrilateral
        {{0, 1, 2}, {0, 1, 2}, 1},                // three collinear corners
        {{0, 1, 2, 3}, {0, 1, 2, 3}, 0},          // four collinear corners
        {{0, 1}, {0, 1}, 0},                      // too few corners
        {{0, 2, 3, 2, 0, -1}, {0, 0, 1, 2, 2, 1}, 1},  // hexagon
    };
    for (const auto& c : cases)
        EXPECT_EQ(polygon_convexity(c.x.data(), c.y.data(), static_cast<int>(c.x.size())), c.convex);
}

TEST(PlaneWalk, PointInSquare)
{
    const long px[] = {0, 1, 1, 0}, py[] = {0, 0, 1, 1};
    struct Case {
        double x, y;
        int inside;
    };
    const Case cases[] = {
        {0.5, 0.5, 1}, {2.0, 0.5, 0}, {2.0, 0.0, 1},  // on the line through the first edge
        {1.0, 0.5, 1}, {-0.5, 0.5, 0}, {0.5, 1.5, 0},
        {2.0, 1.0, 1},  // on the line through the third edge, met after a sign change
        {0.0, 7.0, 1},  // on the line through the last edge
        {std::nan(""), 0.5, 0}, {HUGE_VAL, 0.5, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(in_convex_polygon(4, px, py, c.x, c.y), c.inside) << c.x << "," << c.y;
    EXPECT_EQ(in_convex_polygon(0, px, py, 5.0, 5.0), 1);
}

using Pixels = std::vector<std::pair<int, int>>;

long Collect(int x, int y, void* ctx)
{
    static_cast<Pixels*>(ctx)->push_back({x, y});
    return 0;
}

TEST(PlaneWalk, EllipseOnHandShapes)
{
    Pixels dot;
    EXPECT_EQ(ellipse_walk(3, 4, 0, 0, Collect, &dot), 0);
    EXPECT_EQ(dot, (Pixels{{3, 4}, {3, 4}, {3, 4}, {3, 4}}));

    Pixels e;
    ellipse_walk(0, 0, 2, 1, Collect, &e);
    std::set<std::pair<int, int>> es(e.begin(), e.end());
    for (auto p : {std::pair{2, 0}, {-2, 0}, {0, 1}, {0, -1}}) EXPECT_TRUE(es.count(p)) << p.first << "," << p.second;
    EXPECT_EQ(e[0], (std::pair{2, 0}));  // (cx - x, cy + y) first, x = -rx

    long calls = 0;
    auto stop = [](int, int, void* ctx) -> long {
        ++*static_cast<long*>(ctx);
        return 7;
    };
    EXPECT_EQ(ellipse_walk(0, 0, 2, 1, stop, &calls), 7);
    EXPECT_EQ(calls, 1);
}

TEST(PlaneWalk, CircleOutlineIsClosedAndRound)
{
    // A circle of radius 20 about (50, 40): every pixel lies within one pixel of the
    // circle, the outline is symmetric in both axes, each of its columns and rows is
    // reached, and every pixel has a neighbour on the outline (it is closed).
    const int r = 20, cx = 50, cy = 40;
    Pixels p;
    ellipse_walk(cx, cy, r, r, Collect, &p);
    std::set<std::pair<int, int>> s(p.begin(), p.end());
    for (auto [x, y] : s) {
        double d = std::hypot(x - cx, y - cy);
        EXPECT_LT(std::fabs(d - r), 1.0) << x << "," << y;
        EXPECT_TRUE(s.count({2 * cx - x, y}) && s.count({x, 2 * cy - y}));
        int neighbours = 0;
        for (int dx = -1; dx <= 1; dx++)
            for (int dy = -1; dy <= 1; dy++)
                if ((dx || dy) && s.count({x + dx, y + dy})) neighbours++;
        EXPECT_GE(neighbours, 2) << x << "," << y;
    }
    for (int k = -r; k <= r; k++) {
        bool col = false, row = false;
        for (auto [x, y] : s) {
            col = col || x == cx + k;
            row = row || y == cy + k;
        }
        EXPECT_TRUE(col && row) << k;
    }
}

TEST(PlaneWalk, WindowKeepsTheFullWalksPixelsInOrder)
{
    // The windowed walk calls exactly the pixels of the full walk that lie in the
    // window, in the same order: windows inside, across and beside the ellipse,
    // a tall narrow strip through a large ring, and a window of one pixel.
    struct Case {
        int cx, cy, rx, ry, x0, y0, x1, y1;
    };
    const Case cases[] = {
        {50, 40, 20, 20, 0, 0, 99, 79},     {50, 40, 20, 20, 45, 10, 55, 70}, {50, 40, 30, 12, 0, 35, 200, 45},
        {78, 400, 390, 390, 0, 0, 156, 799}, {0, 0, 7, 3, -2, -9, 2, 9},       {10, 10, 5, 5, 40, 40, 60, 60},
        {10, 10, 5, 5, 15, 10, 15, 10},      {10, 10, 0, 0, 10, 10, 10, 10},   {-5, 3, 9, 40, -8, 30, 4, 100},
    };
    for (const Case& c : cases) {
        Pixels full, window;
        ellipse_walk(c.cx, c.cy, c.rx, c.ry, Collect, &full);
        EXPECT_EQ(ellipse_walk_window(c.cx, c.cy, c.rx, c.ry, c.x0, c.y0, c.x1, c.y1, Collect, &window), 0);
        Pixels want;
        for (auto [x, y] : full)
            if (x >= c.x0 && x <= c.x1 && y >= c.y0 && y <= c.y1) want.push_back({x, y});
        EXPECT_EQ(window, want) << c.cx << "," << c.cy << " " << c.rx << "x" << c.ry;
    }
    // A call that returns non-zero still ends the walk with its value.
    long calls = 0;
    auto stop = [](int, int, void* ctx) -> long { return ++*static_cast<long*>(ctx) == 3 ? 5 : 0; };
    EXPECT_EQ(ellipse_walk_window(0, 0, 10, 10, -20, -20, 20, 20, stop, &calls), 5);
    EXPECT_EQ(calls, 3);
}

TEST(PlaneWalk, WindowsAwayFromTheCentreSkipTheRingsOutsidePixelsExactly)
{
    // A window narrower than the ring, or above or below its centre, starts the walk
    // near its pixels; they must still be those of the full walk. Every ellipse up to
    // 24 x 24 with every centred and one-sided strip and every band above the centre,
    // and rings up to the largest axis with strips of the width of a narrow image and
    // bands of a few rows.
    auto check = [](int rx, int ry, int x0, int y0, int x1, int y1) {
        Pixels full, window, want;
        ellipse_walk(0, 0, rx, ry, Collect, &full);
        ellipse_walk_window(0, 0, rx, ry, x0, y0, x1, y1, Collect, &window);
        for (auto [x, y] : full)
            if (x >= x0 && x <= x1 && y >= y0 && y <= y1) want.push_back({x, y});
        return window == want;
    };
    int bad = 0;
    for (int rx = 0; rx <= 24; rx++)
        for (int ry = 0; ry <= 24; ry++) {
            for (int w = 0; w <= rx; w++)
                bad += !check(rx, ry, -w, -ry, w, ry) + !check(rx, ry, 0, -ry, w, ry);
            for (int b = 1; b <= ry; b++) bad += !check(rx, ry, -rx, b, rx, ry) + !check(rx, ry, 1, -ry, rx, -b);
        }
    EXPECT_EQ(bad, 0);
    const int big[][6] = {{EllipseAxisMax, 299999, -78, -299999, 78, 299999},
                          {100000, 5, -3, -5, 3, 5},
                          {7, 100000, -2, -100000, 2, 100000},
                          {30001, 65535, -1000, -65535, 1000, 65535},
                          {32767, 32767, -32000, -32767, 32000, 32767},
                          {48, 187000, -48, 150000, 47, 150095},
                          {EllipseAxisMax, 400000, 0, 399990, 157, 400000}};
    for (const auto& b : big)
        EXPECT_TRUE(check(b[0], b[1], b[2], b[3], b[4], b[5])) << b[0] << "x" << b[1] << " " << b[2] << " " << b[3];
    // A ring whose centre lies far below the window, as a fuzzed image centre put it.
    long calls = 0;
    auto count = [](int, int, void* ctx) -> long { return ++*static_cast<long*>(ctx), 0; };
    EXPECT_EQ(ellipse_walk_window(48, 655875587, 48, 187000, 0, 0, 95, 95, count, &calls), 0);
    EXPECT_EQ(calls, 0);
}

TEST(PlaneWalkDeathTest, BadAxes)
{
    EXPECT_EXIT(ellipse_walk(0, 0, -1, 3, Collect, nullptr), testing::ExitedWithCode(1),
                "ellipse_walk> Invalid semi-axes \\(-1, 3\\)");
}

}  // namespace
