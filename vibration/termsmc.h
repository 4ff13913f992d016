// Monte-Carlo ranges of GED terms: the TERMSMC field and command.
#pragma once

struct InpLine;
struct Molecule;

// Quantity of a term whose range is read.
enum TermMcQuantity : int {
    TermMcRa = 1,
    TermMcAmpl = 2,
    TermMcCorr = 3,
};

// How the two numbers of a line give the range.
enum TermMcMeasure : int {
    TermMcAbs = 1,     // the limits themselves
    TermMcPerc = 2,    // percentages of the value below and above it
    TermMcAbsDev = 3,  // deviations below and above the value
};

// Reads lines "atom1 atom2 group a b" (a field between tag1 and tag2 of the file at
// path, or the whole file at path when a tag is missing) into the Monte-Carlo group
// and range of the quantity of each named term. 0 success; 1 failure (logged; the
// lines before it stay stored). An overlong line or label ends the run.
int ReadTermsMC(Molecule* mol, const char* path, const char* tag1, const char* tag2, int quantity,
                int measure);

// Handler of TERMSMC mol kind file, or TERMSMC mol kind tag1 tag2; its result is
// not looked at.
int TermsMcCommand(const InpLine& line);
