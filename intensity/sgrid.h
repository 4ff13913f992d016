// The s grid of a molecule's scattering data and the look-ups of Iat and the
// g-functions at the s values of the curves.
#pragma once

struct Molecule;

// Largest number of points of one molecule's s grid: the base grid and every curve
// point together. Far above any experiment (a few thousand), it keeps the arrays
// of a molecule within memory.
inline constexpr long SgridMaxPoints = 10000000;

// Exact order of two doubles: -1, 0, 1 (for sorting the grid).
int CmpDouble(const double* a, const double* b);
// 0 when key and element lie within 0.01 MinDs of each other, else 1 when key >
// element and -1 otherwise (for searching the grid).
int CmpDoubleTol(const double* key, const double* elem);

// Builds the molecule's grid: GFsmin + k GFstep for k = 0 .. (GFsmax-GFsmin)/GFstep,
// then every s of every curve that is not yet in it; sizes Iat and the g-function
// records to it and drops the cached voltage. A grid without points, or one too
// large, ends the run.
void MolInitSgrid(Molecule& mol);

// Iat at the grid point within MinDs of s; 0 at s = 0. A dynamic molecule answers
// through its first static pseudoconformer. Starts at the molecule's look-up index
// and leaves the index of the match there; safe to call from several threads at
// once on a grid that nobody changes. No grid point near s ends the run.
double MolGetIat(Molecule* mol, double s);
// The same look-up without ending the run: 0 with iat set, or 1 when no grid point
// lies within MinDs of s (best then holds the smallest distance to the grid). With
// warn, the warning of a search from the start of the grid goes to the log (main
// thread only); without, it writes nothing and is safe in worker threads.
int MolIatAt(Molecule* mol, double s, double& iat, double& best, bool warn = false);
// Ends the run with MolGetIat's message for s, best as MolIatAt left it.
[[noreturn]] void MolIatFatal(Molecule* mol, double s, double best);
// The grid point of the molecule itself (no replacement of a dynamic one) within
// MinDs of s, searched as MolGetGf does (with its warning) and left in the look-up
// index; -1 when there is none. Main thread only.
long MolGfGridPoint(Molecule* mol, double s);
// The g-function of atoms i and j (from 0) at the grid point within MinDs of s, as
// MolGetIat finds it; 0 at s = 0. No grid point near s, no atom-pair table or a
// pair without a g-function ends the run. Main thread only.
double MolGetGf(Molecule* mol, long i, long j, double s);
// The same from the spline of the pair's g-function at any s; 0 at s = 0.
double MolGetGfSpline(Molecule* mol, long i, long j, double s);
// The g-function of the element pair c1c2-c3c4 (either order) at the grid point of s,
// remembering the record found; 0 at s = 0.
double MolGetGfTerm(Molecule* mol, char c1, char c2, char c3, char c4, double s);

// The pair of atoms whose g-function divides sM(s) before the radial distribution.
// With Z1 or Z2 below 1 the g-function of the largest product of atomic numbers over
// every molecule (first static pseudoconformer for a dynamic one), and Z1, Z2 become
// its atomic numbers; else the first g-function of Z1 and Z2. mol, ai, aj: the
// molecule and the first atom pair with that g-function. Failures end the run;
// returns 0.
int GfMaxPair(int& Z1, int& Z2, Molecule*& mol, long& ai, long& aj);
