// Coordinate reports of one molecule: XYZ blocks of the real atoms (PRINT MOL) or
// of all atoms (PRINT XMOL), a template for a Cartesian z-matrix (PRINT CZMTMPL)
// and the standard deviations of the coordinates (PRINT XYZERR).
#pragma once

struct Molecule;

// Each writes nothing for a null molecule or one without atom arrays.
// allAtoms 0: the real atoms (MOL); 1: every atom, dummies included (XMOL).
void PrintMolXyzBlock(Molecule* mol, int allAtoms);
void PrintCzmTemplate(Molecule* mol);
void PrintXyzErrors(Molecule* mol);
