// The data side of a structure refinement: the selected sM(s) curves, their points
// dealt out into one chunk per worker, each molecule's map from chunk points to its
// s grid, the count of the data and the summary that opens the report.
#pragma once

struct InpLine;
struct LsqState;
struct Molecule;

// 0 set up; 1 no refined group, no usable data or a refused curve (a "Min>" line
// was logged).
int MinInitExpData(LsqState* st, const InpLine* command);
// The chunk maps of a static molecule (or of each pseudoconformer of a dynamic
// one): per chunk point the grid index of its s. 0; 1 when the molecule has no two
// real atoms (logged).
int MolChunkMaps(Molecule* mol, const LsqState* st);
// The "Experimental data:" summary, into the log.
void MinPrintExpData(const LsqState* st);
