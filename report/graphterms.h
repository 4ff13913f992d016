// The term table of PRINT GRAPHTERMS: every GED term of a molecule as a stick at its
// distance, with a height proportional to its share of the radial distribution.
// The plot tool reads the table from the log, so its layout is fixed to the byte.
#pragma once
#include <cstddef>
#include <cstdint>

struct Molecule;

// Room for an atom label: two symbol characters, the atom number and the end.
inline constexpr std::size_t AtomLabelSize = 16;
// "%c%d" or "%c%c%d": the atom's symbol with its number counted from 1.
void AtomLabel(char (&buf)[AtomLabelSize], const Molecule& m, std::int64_t a);

// Writes the table of the molecule; nothing at all without a term array, ready r_a
// or atom arrays.
void PrintTermsTable(Molecule* mol);
