// The small services around a molecule's symmetry elements that the point-group
// search, the classes and the reports share: element names, the search of an element
// by its permutation, and the atom look-up.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "molecule/molecule.h"

// Size of an element tag, terminating zero included.
inline constexpr std::size_t SymTagSize = 20;

// Position in list of the first element whose permutation equals perm (and whose
// type equals type when type is not 0); -1 when none.
int SymFindSamePerm(const std::vector<SymElement>& list, const std::vector<std::int64_t>& perm,
                    std::int64_t type = 0);
// The printable name of an element, "(C3)^(-1)" and the like, cut to length - 1
// characters; the buffer is returned untouched when length is 0 or less.
char* SymElementName(const SymElement& el, char* buffer, long length);
// The same name in a text of SymTagSize characters.
void SymElementTag(const SymElement& el, char (&tag)[SymTagSize]);
// Position in the symmetry atoms of the molecule atom atom (counted from 0); -1 when
// there are no symmetry atoms or the atom is not among them.
std::int32_t SymAtomIndex(const Molecule* mol, std::int64_t atom);
// The molecule atom onto which the element takes the molecule atom atom (both
// counted from 0); -1 when either is not among the symmetry atoms.
std::int64_t SymAtomImage(const Molecule& mol, const SymElement& el, std::int64_t atom);
