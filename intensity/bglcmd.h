// The BGL command: background lines of intensity curves computed, read or adjusted.
#pragma once

struct InpLine;

// BGL [READ tag1 tag2 | SET | CALCRBPSD] sets [n] [keys]: one background job per
// curve, its smoothing criterion from n, the keys, the curve's and the global
// settings. path is the file of the READ field. 0 success; 1 no set or a faulty
// key; 2 READ without tags; 3 READ with more than one set; 4 CALCRBPSD with a model
// other than mbgl; 5 an unknown job word; 6 no smoothing criterion or an invalid
// approximation type; otherwise the first non-zero result of a background routine.
// Each failure is logged. A missing curve ends the run.
int BglCommand(const char* path, const InpLine& line);
// The same with the input file as path: the handler of the command table.
int BglCommand(const InpLine& line);
