// Symmetry coordinates of a molecule: the SYMCOORDS field of coefficient rows with
// their species, checked for orthogonality and sorted by species, and the automatic
// construction, which is not finished and always ends the run.
#pragma once

struct InpLine;
struct Molecule;

// Longest line of the field, line end excluded.
inline constexpr int SymCoordsLineMax = 500;
// Longest token; longer ones are cut.
inline constexpr int SymCoordsTokenMax = 49;

// Reads the coefficient rows (both tags: the field of path between them; else the
// whole file path) into the molecule's symmetry-coordinate block. 0 success; 1
// failure (logged, "Err" on standard output). A line that is too long ends the run.
int ReadSymCoords(Molecule* mol, const char* path, const char* tag1, const char* tag2);
// The automatic construction when the molecule has vibrational internal
// coordinates, else a log line.
void SymCoords(Molecule* mol);
// The automatic construction: classes of the internal coordinates and their
// projections; it is unfinished and ends the run with "SymCoords".
[[noreturn]] void SymCoordsAuto(Molecule* mol);
// SYMCOORDS mol MATRIX file, or SYMCOORDS mol MATRIX tag1 tag2.
int SymCoordsCommand(const InpLine& line);
