// Labels of irreducible representations (IrrepFlags) and the vibrational
// representation Gvib of a molecule reduced over its point group.
#pragma once
#include <cstddef>

#include "molecule/molecule.h"

// The label of flags: letter, index, parity, prime. Clears size bytes first.
void SymIrrepLabel(int flags, char* buffer, long size);
// The same label; the buffer is returned untouched when size is 0 or less.
char* SymIrrepLabelNew(int flags, char* buffer, long size);
// The IrrepFlags of a label such as A1g, E' or B2"; 0 for an invalid label.
int SymIrrepParse(const char* text);

// The character of the vibrational representation under one element of the
// molecule's symmetry block (3N - 6 for the identity).
long SymVibCharacter(const SymState& st, const SymElement& el);
// Determines the point group when it is not known yet and computes Gvib when the
// group's table holds characters and the group is not linear.
void SymGvib(Molecule& mol);
// Characters of the vibrational representation and their reduction into the
// molecule's Gvib lists.
void SymCalcGvib(Molecule& mol);
