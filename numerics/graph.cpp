// Adjacency-list graphs, their walks with an explicit work list instead of
// recursion, and Dijkstra's dense O(n^2) shortest paths (Dijkstra, Numer. Math. 1,
// 269, 1959).
#include "numerics/graph.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>

#include "core/fatal.h"
#include "core/log.h"
#include "numerics/machar.h"

namespace {

// Lists up to this length are scanned; longer ones are sorted and bisected.
constexpr int LinearScanMax = 9;

void CheckVertex(const Graph& g, int v, const char* who)
{
    // Stops the program through Fatal for a vertex outside 0..nvert-1; who is the public routine
    // named in the message.
    if (v < 0 || v >= g.nvert) Fatal(Msg("%s> Vertex %d out of range (%d vertices)", who, v, g.nvert));
}

// One walk: depth first takes pairs from the end of the work list, breadth first
// from the front.
void Walk(GraphWalk& t, int root, bool depthFirst)
{
    Graph& g = *t.g;
    CheckVertex(g, root, depthFirst ? "graph_dfs" : "graph_bfs");
    struct Pair {
        int parent, vertex;
    };
    std::vector<Pair> work;
    // Each visited vertex pushes its whole list exactly once, because a revisit returns at the
    // parent test before pushing, so the root plus nadd pairs bound the work list and it never
    // reallocates.
    FatalOnAllocFail([&] { work.reserve(static_cast<std::size_t>(g.nadd) + 1); });
    // The root is pushed as its own parent, which is how the depth step below recognises it and
    // gives it depth 0.
    work.push_back({root, root});
    // Only breadth first advances head; depth first pops from the back, so head stays 0 and the
    // loop ends when the list is empty.
    std::size_t head = 0;
    while (head < work.size()) {
        Pair p;
        if (depthFirst) {
            p = work.back();
            work.pop_back();
        } else {
            p = work[head++];
        }
        int d = p.vertex;
        // A parent of -1 marks an unvisited vertex. Duplicate entries, and vertices reached by an
        // earlier walk from another root, stop here.
        if (t.parent[d] != -1) continue;
        t.parent[d] = p.parent;
        t.index[d] = t.nvisited;
        t.order[t.nvisited] = d;
        t.nvisited++;
        // The parent was numbered before its pairs were pushed, so its depth is already set.
        t.depth[d] = (d == p.parent) ? 0 : t.depth[p.parent] + 1;
        // Depth first pops the last pair pushed, so the last neighbour in the list is visited
        // first.
        for (int w : g.lists[d].entries) work.push_back({d, w});
    }
}

// a + b when it is a number that does not overflow; false otherwise (such a path is
// never taken).
bool PathSum(double a, double b, double& sum)
{
    if (std::isnan(a) || std::isnan(b)) return false;
    if (std::isinf(a) || std::isinf(b)) {
        // Infinities of opposite sign would add to a NaN.
        if (std::isinf(a) && std::isinf(b) && (a > 0) != (b > 0)) return false;
        sum = std::isinf(a) ? a : b;
        return true;
    }
    // With equal signs, |a| > xmax - |b| means |a + b| would pass xmax; for example a = b = 1e308
    // is refused.
    if ((a > 0.0) == (b > 0.0) && std::fabs(a) > MathInfo.xmax - std::fabs(b)) return false;
    sum = a + b;
    return true;
}

}  // namespace

Graph graph_new(int n)
{
    if (n < 0) Fatal(Msg("graph_new> Invalid vertex count (%d)", n));
    Graph g;
    FatalOnAllocFail([&] {
        g.lists.resize(static_cast<std::size_t>(n));
        for (auto& l : g.lists) {
            // The capacity field tracks the reservation made here, and graph_add doubles it from
            // there: 1, 2, 4, and so on.
            l.entries.reserve(1);
            l.capacity = 1;
        }
    });
    g.nvert = n;
    return g;
}

void graph_free(Graph& g)
{
    g.lists.clear();
    g.lists.shrink_to_fit();
    g.nvert = 0;
    g.nadd = 0;
}

void graph_add(Graph& g, int v, int w)
{
    CheckVertex(g, v, "graph_add");
    CheckVertex(g, w, "graph_add");
    GraphList& l = g.lists[static_cast<std::size_t>(v)];
    if (l.degree == l.capacity) {
        int cap = l.capacity > 0 ? 2 * l.capacity : 1;
        FatalOnAllocFail([&] { l.entries.reserve(static_cast<std::size_t>(cap)); });
        l.capacity = cap;
    }
    l.entries.push_back(w);
    l.degree++;
    // An append can break ascending order, so the next long search sorts the list again.
    l.sorted = 0;
    g.nadd++;
}

int graph_nvert(const Graph& g)
{
    return g.nvert;
}

int graph_nadd(const Graph& g)
{
    return g.nadd;
}

int graph_degree(const Graph& g, int v)
{
    CheckVertex(g, v, "graph_degree");
    return g.lists[static_cast<std::size_t>(v)].degree;
}

int cmp_uint(const unsigned* a, const unsigned* b)
{
    return (*a > *b) - (*a < *b);
}

int graph_has(Graph& g, int v, int w)
{
    CheckVertex(g, v, "graph_has");
    GraphList& l = g.lists[static_cast<std::size_t>(v)];
    if (l.degree <= LinearScanMax) return std::find(l.entries.begin(), l.entries.end(), w) != l.entries.end();
    if (!l.sorted) {
        // All entries passed CheckVertex and are non-negative, so unsigned order is int order,
        // which binary_search relies on. The sort reorders the list in place, which changes the
        // order later walks and graph_foreach see.
        std::sort(l.entries.begin(), l.entries.end(), [](int a, int b) {
            unsigned ua = static_cast<unsigned>(a), ub = static_cast<unsigned>(b);
            return cmp_uint(&ua, &ub) < 0;
        });
        l.sorted = 1;
    }
    return std::binary_search(l.entries.begin(), l.entries.end(), w);
}

long graph_foreach(Graph& g, int v, long (*fn)(Graph& g, unsigned v, unsigned w, unsigned long ctx),
                   unsigned long ctx)
{
    CheckVertex(g, v, "graph_foreach");
    long r = 0;
    // Each call overwrites r, so only the last result is returned.
    for (int w : g.lists[static_cast<std::size_t>(v)].entries)
        r = fn(g, static_cast<unsigned>(v), static_cast<unsigned>(w), ctx);
    return r;
}

GraphWalk graph_walk_new(Graph& g)
{
    GraphWalk t;
    t.g = &g;
    FatalOnAllocFail([&] {
        std::size_t n = static_cast<std::size_t>(g.nvert);
        // Every slot starts at -1, because Walk reads a parent of -1 as unvisited.
        t.order.assign(n, -1);
        t.index.assign(n, -1);
        t.parent.assign(n, -1);
        t.depth.assign(n, -1);
    });
    return t;
}

void graph_walk_free(GraphWalk& t)
{
    t = GraphWalk{};
}

void graph_dfs(GraphWalk& t, int root)
{
    Walk(t, root, true);
}

void graph_bfs(GraphWalk& t, int root)
{
    Walk(t, root, false);
}

void dijkstra(const RealMat& w, int n, int source, double dist[], int pred[])
{
    // For n <= 0, dist and pred are left untouched.
    if (n <= 0) return;
    if (source < 0 || source >= n) Fatal(Msg("dijkstra> Source %d out of range (%d vertices)", source, n));
    if (w.rlo() > 0 || w.rhi() < n - 1) Fatal(Msg("dijkstra> Weight matrix smaller than %d rows", n));
    for (int i = 0; i < n; i++)
        if (w[i].lo() > 0 || w[i].hi() < n - 1) Fatal(Msg("dijkstra> Weight matrix smaller than %d columns", n));
    std::vector<char> done;
    FatalOnAllocFail([&] { done.assign(static_cast<std::size_t>(n), 0); });
    for (int k = 0; k < n; k++) {
        // The direct edge weight is the first estimate, with the source as predecessor.
        dist[k] = w[source][k];
        pred[k] = source;
    }
    dist[source] = 0.0;
    done[static_cast<std::size_t>(source)] = 1;
    // With two vertices, the direct weight is already final. In general the last vertex left needs
    // no round, because nothing remains for it to improve.
    if (n < 3) return;
    const double xmax = MathInfo.xmax;
    for (int round = 0; round < n - 2; round++) {
        int sel = -1;
        // isless is false for NaN and for values at or above xmax, so such distances are never
        // selected.
        double best = xmax;
        for (int k = 0; k < n; k++)
            if (!done[static_cast<std::size_t>(k)] && std::isless(dist[k], best)) {
                best = dist[k];
                sel = k;
            }
        // Every vertex left is unreachable: nothing more can change.
        if (sel < 0) break;
        done[static_cast<std::size_t>(sel)] = 1;
        for (int k = 0; k < n; k++) {
            double sum;
            if (!done[static_cast<std::size_t>(k)] && PathSum(dist[sel], w[sel][k], sum) && std::isless(sum, dist[k])) {
                dist[k] = sum;
                pred[k] = sel;
            }
        }
    }
}
