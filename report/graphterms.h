// The term table of PRINT GRAPHTERMS: every GED term of a molecule as a stick at its
// distance, with a height proportional to its share of the radial distribution.
// The plot tool reads the table from the log, so its layout is fixed to the byte.
#pragma once

struct Molecule;

// Writes the table of the molecule; nothing at all without a term array, ready r_a
// or atom arrays.
void PrintTermsTable(Molecule* mol);
