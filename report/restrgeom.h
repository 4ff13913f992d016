// The report of a molecule's restraining geometrical parameters (PRINT RESTRGEOM):
// targets, standard deviations, model values and the agreement per kind.
#pragma once

struct Molecule;

// Writes nothing without a RESTRGEOM list or without coordinates.
void PrintRestrGeom(Molecule* mol);
