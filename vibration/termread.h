// GED term input: the fields of GEDTERMS (the program's own term lines, GTRM) and
// AMPLITUDES (the FREEU, SHRINKU and SORVEL layouts) with their RENUM and a-Units
// lines, and the two commands.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct InpLine;
struct Molecule;

// Unit of the asymmetry column of a term field, from its last a-Units line.
enum AUnitsCode : int {
    AUnitsNone = 0,
    AUnitsKA3 = 1,    // "kA3": kappa in cubic Angstrom
    AUnitsKpm3 = 2,   // "kpm3": kappa in cubic picometres
    AUnitsC3pm3 = 3,  // "c3pm3": the cubic coefficient 6 kappa in cubic picometres
    AUnitsMoAm1 = 4,  // "MoAm1": Morse parameter a in reciprocal Angstrom
};

// Layouts of AMPLITUDES.
enum AmplFormat : int {
    AmplFreeU = 1,
    AmplShrinkU = 2,
    AmplSorvel = 3,
};

// Longest atom label (and SORVEL pair token) of the SHRINKU and SORVEL layouts.
inline constexpr std::size_t TermLabelMax = 31;

// One term line as read: atoms as written (counted from 1) with their symbol
// characters (the second a blank after a one-letter symbol), and the values; a
// group of -1 was not given.
struct TermLine {
    char i1 = ' ', i2 = ' ';
    std::int64_t atomI = 0;
    char j1 = ' ', j2 = ' ';
    std::int64_t atomJ = 0;
    double ra = 0.0;
    double ampl = 0.0;
    double corr = 0.0;
    double asym = 0.0;
    std::int64_t raGroup = -1;
    std::int64_t amplGroup = -1;
};

// An atom label of a term line: a symbol of the periodic table as written (C, Cl)
// followed by the atom number. False for anything else.
bool TermAtomLabel(const char* text, char& c1, char& c2, std::int64_t& number);

// GTRM line: i j r_a l corr [a | gr] [gr | gl] [gl]. 0 success; 1 empty text; 3 '#'
// in the first column; 4 to 8 token 1 to 5 missing; 9, 10 atom label 1, 2 invalid;
// 11, 12, 13 token 3, 4, 5 not a real.
int ParseTermString(const char* line, TermLine& t);
// FREEU line: i j r l corr [a] [gl] (r is not read). 0 success; 1 empty text; 3 '#'
// in the first column; 4 to 8 token 1 to 5 missing; 9, 10 atom label 1, 2 invalid;
// 11 token 4 not a real; 12 token 5 not a real; 13 token 6 not a real while token 7
// follows; 14 token 7 not an integer; 15 a single token 6 neither real nor integer.
int ParseTermStringU(const char* line, TermLine& t);
// SHRINKU line: index i j r_a l (two unused numbers) corr [gl]. 0 success; 1 fewer
// than eight items; 2 an atom label that is none (bad holds it). A label longer than
// TermLabelMax ends the run.
int ParseShrinkLine(const char* line, TermLine& t, std::string& bad);
// SORVEL line: "i-j", then after the first ')' nine numbers and an optional group.
// 0 success; 1 not in that layout; 2 an atom label that is none (bad holds it). A
// first token longer than TermLabelMax ends the run.
int ParseSorvelLine(const char* line, TermLine& t, std::string& bad);
// a-Units line: the keyword, then kA3, kpm3, c3pm3 or MoAm1, stored as its AUnitsCode.
// 0 success; 1 no command on the line; 2 another first word; 3 no value; 4 another
// value.
int ParseAUnits(const char* line, const char* keyword, int& code);

// GEDTERMS: the GTRM field between the tag lines tag1 and tag2 of the input file,
// or the whole file tag1 when tag2 is null, becomes the molecule's terms; the r_a of
// the field stand until the geometry changes. 0 success; 1 failure (logged).
int ReadGedTerms(Molecule* mol, const char* tag1, const char* tag2);
// AMPLITUDES: amplitudes, corrections and asymmetry parameters in the AmplFormat
// layout; r_a then follow the current geometry. 0 success; 1 failure (logged).
int ReadGedAmpl(Molecule* mol, const char* tag1, const char* tag2, int format);

// Handlers of the command table; their results are tested.
// GEDTERMS mol GTRM tag1 [tag2].
int GedTermsCommand(const InpLine& line);
// AMPLITUDES mol FREEU|SHRINKU|SORVEL tag1 [tag2].
int AmplitudesCommand(const InpLine& line);
