// Point-group determination of a molecule: the element search, the match against
// the point-group table, the powers and inverses of the axes, and the small
// services around the symmetry block (element names, atom look-up).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "molecule/molecule.h"

// Size of an element tag, terminating zero included.
inline constexpr std::size_t SymTagSize = 20;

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
// Position in list of the first element whose permutation equals perm (and whose
// type equals type when type is not 0); -1 when none.
int SymFindSamePerm(const std::vector<SymElement>& list, const std::vector<std::int64_t>& perm,
                    std::int64_t type = 0);
// Writes the symmetry-unique atoms into the log.
void SymPrintUniqueAtoms(const Molecule& mol);

// The printable name of an element, "(C3)^(-1)" and the like, cut to length - 1
// characters; the buffer is returned untouched when length is 0 or less.
char* SymElementName(const SymElement& el, char* buffer, long length);
// The same name in a text of SymTagSize characters.
void SymElementTag(const SymElement& el, char (&tag)[SymTagSize]);
// Position in the symmetry atoms of the molecule atom atom (counted from 0); -1 when
// there are no symmetry atoms or the atom is not among them.
std::int32_t SymAtomIndex(const Molecule* mol, std::int64_t atom);
