// The rotational-constant report of one molecule (PRINT ROTCONST): experimental and
// model constants, the components of the model and the agreement over the measured
// constants.
#pragma once

struct Molecule;

// Recomputes the model constants (no reorientation) and writes the report; nothing
// for a null molecule. A molecule whose constants cannot be computed ends the run.
void PrintRotConst(Molecule* mol);
