// The symmetry report: the symmetry elements of a molecule, its point group and its
// vibrational representation.
#pragma once

struct Molecule;

// PRINT SYMMETRY (report code 24): determines the point group of a molecule that has
// coordinates, then writes the table.
void PrintSymmetry(Molecule& mol);
// The table from the molecule's symmetry block as it stands.
void PrintSymmetryTable(Molecule& mol);
