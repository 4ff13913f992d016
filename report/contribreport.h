// Internal geometrical parameters after a refinement: the shares of the
// least-squares functionals in each (PRINT GEOMFUNCW1, GEOMFUNCW2) and the list for
// statistics with the symmetry copies marked (PRINT MYGEOMSTAT).
#pragma once

struct Molecule;

// w1 != 0: the W1 shares, else W2. Nothing without a refinement, coordinates or
// parameters.
void PrintGeomContrib(Molecule* mol, int w1);
void PrintMyGeomStat(Molecule* mol);
