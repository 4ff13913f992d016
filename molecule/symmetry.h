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
// The point group of the coordinates as they stand, for a caller that needs one: the
// determination runs again unless the block holds the group of these very atoms,
// coordinates, masses and SymTol, so that a group never outlives its geometry.
// Fails as SymDetermine does.
void SymRefresh(Molecule& mol);
// The same for a caller that can go on without a point group: the search runs only
// on coordinates that it takes without ending the run. 0 the block holds the group
// of the coordinates as they stand; 1 no coordinates; 2 atoms that the search cannot
// take (SymAtomsFault). For 1 and 2 the block is emptied and the point-group row
// becomes -1: whatever it held belongs to other coordinates.
int SymRefreshIfSearchable(Molecule& mol);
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
