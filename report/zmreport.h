// The z-matrix report (PRINT VORNZM / ZMATRIX): a molecule's z-matrix in the layout
// that the ZMATRIX command reads back.
#pragma once

struct Molecule;

// Nothing without a molecule, a z-matrix or atoms.
void PrintMolZmatrix(Molecule* mol);
