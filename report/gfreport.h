// Reports of a molecule's scattering data: the g-functions (GF), the scattering
// factors of the atom pairs (ATPSFAC) and the atomic intensity (FULLIAT).
#pragma once

struct Molecule;

// code 5: the g-functions; code 51: the g-functions divided by Iat. Columns of five
// functions over the molecule's s grid.
void PrintGfTable(int code, const Molecule* mol);
// Iat and Iat s^4 over the molecule's s grid.
void PrintFullIat(const Molecule* mol);
