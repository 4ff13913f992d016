// Graphs as growable adjacency lists with depth-first and breadth-first walks, and
// single-source shortest paths in a dense weight matrix. Vertices count from 0.
#pragma once
#include <vector>

#include "numerics/vector.h"

// The neighbours of one vertex in the order they were added.
struct GraphList {
    int degree = 0;
    int capacity = 0;
    unsigned char sorted = 1;  // 1 while the entries are known to ascend
    std::vector<int> entries;
};

struct Graph {
    int nvert = 0;
    int nadd = 0;  // neighbour entries added, summed over all lists
    std::vector<GraphList> lists;
};

// The visits of one or more walks over a graph. All arrays start at -1; a root is its
// own parent. Walks from successive roots continue the counts, so that they number
// the connected components one after the other.
struct GraphWalk {
    Graph* g = nullptr;
    int nvisited = 0;
    std::vector<int> order;   // vertices in the order of their visits
    std::vector<int> index;   // position of each vertex in order
    std::vector<int> parent;  // vertex each was reached from
    std::vector<int> depth;   // edges from the root
};

// A graph of n >= 0 vertices with empty lists.
Graph graph_new(int n);
void graph_free(Graph& g);
// Appends w to the list of v (one direction; no duplicate test).
void graph_add(Graph& g, int v, int w);
int graph_nvert(const Graph& g);
int graph_nadd(const Graph& g);
int graph_degree(const Graph& g, int v);
// 1 when w is in the list of v, else 0; a long list is sorted on the way.
int graph_has(Graph& g, int v, int w);
// Calls fn for every entry of v's list in order; the last result (0 for none).
long graph_foreach(Graph& g, int v, long (*fn)(Graph& g, unsigned v, unsigned w, unsigned long ctx),
                   unsigned long ctx);

GraphWalk graph_walk_new(Graph& g);
void graph_walk_free(GraphWalk& t);
// Depth-first walk from root: the last neighbour added is visited first.
void graph_dfs(GraphWalk& t, int root);
// Breadth-first walk from root.
void graph_bfs(GraphWalk& t, int root);

// Dijkstra's shortest distances from source over the dense weights w[i][k] (edge i
// to k, rows and columns 0..n-1) into dist[0..n-1], and each vertex's predecessor
// into pred[0..n-1]. A path whose length would overflow, or a NaN weight, is never taken.
void dijkstra(const RealMat& w, int n, int source, double dist[], int pred[]);

// Ascending order of non-negative vertex numbers.
int cmp_uint(const unsigned* a, const unsigned* b);
