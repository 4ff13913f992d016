// Conjugacy classes of the symmetry elements of a molecule, their columns in the
// character table of its point group, the element kinds of a group as text and the
// multiplication table of the elements.
#pragma once
#include <cstddef>

#include "molecule/molecule.h"
#include "molecule/pointgroups.h"

// Class number of every element, from 1, by conjugation of the permutations.
void SymFindClasses(Molecule& mol);
// Character-table column of every element whose class the group's table holds.
void SymFindCharacters(Molecule& mol);
// The element kinds of a row as text, such as "C3,3C2,S3,3P,Pm,E"; the buffer is
// returned untouched when length is 0 or row is null.
char* SymClassLabel(const PointGroup* row, char* buffer, std::size_t length);
// Writes the products of every pair of primary elements into the log.
void SymPrintMultTable(const Molecule& mol);
