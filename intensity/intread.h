// The reader of the INT field: experimental intensity curves into the registry.
#pragma once
#include <string>
#include <vector>

// Replaces the registry by the curves of the field between the lines that begin
// with openTag and closeTag in the file path, then checks them.
// 0; 1 field not found, no curves in it, or the table cannot be made; 3 a header's
// category is not an integer; 4 a header gives no category or one below 1.
int IntRead(const char* path, const char* openTag, const char* closeTag);


// A line of a curve data field holds at most this many characters, line end included.
inline constexpr unsigned CurveLineMax = 500;
// Room for one more character than allowed, so that a longer line shows.
inline constexpr unsigned CurveLineBuf = CurveLineMax + 2;

// The next line of the block open in ReadBlock into buf (CurveLineBuf bytes):
// true with a line, false at the closing tag or the end of the file. A longer
// line ends the run.
bool CurveFieldLine(char* buf);

// The keywords of a curve's header line besides INT<n>, from the tables the reader
// looks them up in.
std::vector<std::string> IntHeaderKeywords();
