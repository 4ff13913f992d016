// The periodic table: symbols and atomic numbers, isotope masses, covalent radii.
// A symbol is two characters, the second a blank for one-letter symbols; D is
// hydrogen (Z 1) and X a dummy atom (Z -1).
#pragma once

// Elements with a symbol and a mass: Z = 1 (H) .. 103 (Lr).
inline constexpr int ElementCount = 103;
// Elements with a covalent radius: Z = 1 .. 111.
inline constexpr int CovalentRadiusCount = 111;

// Z of the symbol c1 c2, compared exactly (case-sensitive); 0 when it is none.
int ElementZ(char c1, char c2);
// The symbol of Z (never "D "); -1 gives "X ", anything unknown "??".
void ElementSymbol(int z, char& c1, char& c2);
// 1 when the text (first 19 characters) is a symbol of one or two characters as
// written or with its first letter upper-cased and/or its second lower-cased.
int IsElement(const char* text);
// Z of a one- or two-character text read with the first letter upper-cased and the
// second lower-cased; 0 otherwise.
int ElementZFromText(const char* text);
// Splits an atom label such as C12 or Cl3 into its symbol (as written) and number.
// 0 success; 1 empty text; 2 no letters; 3 no digits; 4 the letters are no symbol;
// 5 the digits are not one whole integer.
int ParseAtomLabel(const char* text, char& c1, char& c2, unsigned long long& number);
// Mass in amu of Z = 1..103, else 0.
double IsotopeMass(int z);
// Covalent radius in Angstrom of Z = 1..111, else 0.
double CovalentRadius(int z);
