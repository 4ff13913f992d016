// Point-group determination of a molecule: the element search, the match against
// the point-group table, the powers and inverses of the axes.
#pragma once
#include "molecule/molecule.h"

// Runs the whole determination anew and leaves everything in mol->sym. A molecule
// without atoms, coordinates or masses ends the run.
void SymDetermine(Molecule* mol);
// The row of the point-group table whose element kinds the primary elements fill
// exactly; -1 when none does.
int SymMatchPointGroup(const SymState& st);
// Appends the inverses and the further powers of the proper and improper axes that
// are not in the lists yet.
void SymAddSecondary(Molecule& mol);
// Pushes the identity as the next primary element.
void SymPushIdentity(SymState& st);
// Writes the symmetry-unique atoms into the log.
void SymPrintUniqueAtoms(const Molecule& mol);
