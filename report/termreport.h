// Reports of a molecule's GED terms: the list sorted by r_a (PRINT RSORTU) and the
// list in stored order with refinement groups and standard deviations (PRINT TERMS).
#pragma once
#include <cstddef>

struct Molecule;

// The amplitude l times its factor of term k; the run ends when the product leaves
// the range of doubles. routine prefixes the message.
double TermScaledAmpl(const Molecule& mol, std::size_t k, const char* routine);

// RSORTU: the terms sorted by r_a; nothing without atoms, terms or a second real atom.
void PrintTermsSorted(Molecule* mol);
// TERMS: the terms with their errors after a refinement; nothing without terms or atoms.
void PrintTermsList(Molecule* mol);
