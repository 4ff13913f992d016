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
// Mass of deuterium, 2H, in amu (AME2020: M. Wang et al., Chinese Phys. C 45 (2021)
// 030003).
inline constexpr double DeuteriumMass = 2.01410177812;
// The mass of an atom written with the symbol c1 c2 whose input gives it none: the
// isotope mass of its element, and deuterium's for D (heavy hydrogen, Z 1).
double SymbolMass(char c1, char c2);
// Covalent radius in Angstrom of Z = 1..111, else 0.
double CovalentRadius(int z);
