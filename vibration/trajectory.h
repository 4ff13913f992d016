// Multi-frame XYZ trajectories: the streaming reader that hands every frame to a
// callback, and the statistics of one geometric parameter or of every parameter
// of the bond graph over all frames.
#pragma once
#include <cstddef>

struct InpLine;

// Line buffer of the trajectory reader: at most 501 characters per read.
inline constexpr std::size_t TrjLineBuf = 502;
// Longest path of an output file built from input, terminating zero included.
inline constexpr std::size_t TrjPathSize = 4096;
// Largest atom count of a frame whose arrays are made; beyond it the arrays could
// not be held, which is an exhausted memory.
inline constexpr int TrjAtomMax = 10000000;
// Largest magnitude of a coordinate (Angstrom) that an atom line may carry: the
// third and fourth powers of the distances built from it stay far from overflow.
inline constexpr double TrjCoordMax = 1e10;

// Callback kinds.
enum TrjCbKind : int {
    TrjCbAbort = -1,  // after a failure inside a frame; no arrays
    TrjCbFrame = 0,   // one frame: atomic numbers, coordinates (0-based arrays), comment
    TrjCbStart = 1,   // once, before any frame, with the atom count of the first line
    TrjCbFinish = 2,  // always last once the start succeeded; no arrays
};

// 0 to go on, anything else for failure. The arrays belong to the reader and are
// valid only during the call.
using TrjFrameCb = int (*)(int kind, int n, const int Z[], const double x[], const double y[],
                           const double z[], const char* comment, void* ctx);

// Streams the trajectory at path through cb. 0 success; 1 the file cannot be
// opened, its first line holds no integer or one below 1, the start callback
// failed, or the file cannot be closed; 3 a frame's first line holds no integer;
// 4 a frame's atom count differs from the first; 5 end of file before a comment
// line; 6 end of file before the last atom line; 7 an atom line is no symbol and
// three finite reals within TrjCoordMax; 8 a symbol of other than one or two
// characters, or the frame callback failed; 9 the abort callback failed; 10 the
// finish callback failed.
int TrjProcess(const char* path, TrjFrameCb cb, void* ctx);

// TRJXYZ DIST, ANGLE, TORSION, OOP: type 1..4, atoms 0-based (-1 unused). The
// result of TrjProcess.
int TrjGeomStat(const char* path, int type, int i, int j, int k, int l, const InpLine* line);
// TRJXYZ ALLGEOM: the table of every parameter of the first frame's bond graph.
// The result of TrjProcess.
int TrjAllGeomStat(const char* path);
