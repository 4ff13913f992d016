// Reports of the force fields and normal modes of one molecule: the quadratic
// Cartesian force field as a lower-triangle matrix, in the SHRINK layout and as a
// GAMESS $HESS group; the cubic Cartesian force field in blocks; the cubic
// constants in normal coordinates as an index list; the frequencies with the modes.
// Each writes one line and nothing else when its data are missing.
#pragma once

struct InpLine;
struct Molecule;

// PRINT F2CMATRIX: lower triangle in blocks of nine columns.
void PrintF2cMatrix(const Molecule* mol);
// PRINT F2CSHRINK: the lower triangle as one stream, five values a line.
void PrintF2cShrink(const Molecule* mol);
// PRINT F2CGAMESS: the rows of the full matrix in the GAMESS " $HESS" layout.
void PrintF2cGamess(const Molecule* mol);
// PRINT F3CBLOCKS: one block per first index, F3cBlockCols columns wide.
void PrintF3cBlocks(const Molecule* mol);
// PRINT F3NIDXLIST: the constants above 1e-8 a.u., in the units of the key Units
// of line (null: atomic units).
void PrintF3nIdxList(const Molecule* mol, const InpLine* line);
// PRINT VMODMC: each frequency with its mode, scaled by LmcS, atom by atom.
void PrintVmodMc(const Molecule* mol);
