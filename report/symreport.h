// The symmetry reports: the symmetry elements of a molecule, its point group and its
// vibrational representation; its symmetry coordinates.
#pragma once

struct Molecule;

// PRINT SYMMETRY (report code 24): determines the point group of a molecule that has
// coordinates, then writes the table.
void PrintSymmetry(Molecule& mol);
// The table from the molecule's symmetry block as it stands.
void PrintSymmetryTable(Molecule& mol);
// PRINT SYMCOORDS (report code 29): the symmetry coordinates read by SYMCOORDS;
// nothing when the molecule has none.
void PrintSymCoords(const Molecule& mol);
