// Point-group determination of a molecule: the element search, the match against
// the point-group table, the powers and inverses of the axes.
#pragma once
#include "molecule/molecule.h"

// Runs the whole determination anew and leaves everything in mol->sym. A molecule
// without atoms, coordinates or masses ends the run.
void SymDetermine(Molecule* mol);
// Whether the molecule has Cartesian coordinates, rebuilt first when its z-matrix
// changed: the determination needs them.
bool SymHasCoordinates(Molecule& mol);
// The determination for a caller that can go on without a point group: it runs only
// on coordinates that the search takes without ending the run. 0 determined; 1 no
// coordinates; 2 atoms that the search cannot take (SymAtomsFault).
int SymDetermineIfSearchable(Molecule& mol);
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
