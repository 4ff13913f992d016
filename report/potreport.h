// The report of a molecule's potential function (PRINT POTENTIAL): the function
// type with its coefficients and groups, and the input curve beside the model.
#pragma once

struct Molecule;

// Writes the function part when the molecule has a type and coefficients, and the
// curve part when it has an input curve; nothing for a null molecule or one
// without a potential.
void PrintMolPotential(const Molecule* mol);
