// The molecular formula: the parsed items of a formula such as CH3CH2Cl.
#pragma once
#include <cstdint>

struct Molecule;

// One element entry of a formula, in order of appearance; an element written twice
// gives two entries (CH3CH3: C 1, H 3, C 1, H 3).
struct FormulaItem {
    char symbol[2] = {' ', ' '};  // as written; a blank after one-letter symbols
    std::int32_t atomicNumber = 0; // 1 for D, -1 for X
    std::int32_t count = 0;        // the decimal number after the symbol, 1 when none
};

// Largest atom count one formula item may give; the count is a 32-bit field.
inline constexpr std::int32_t FormulaCountMax = INT32_MAX;

// Replaces the molecule's formula items by those of text and returns 0; every
// error ends the run.
int MolParseFormula(Molecule& mol, const char* text);
