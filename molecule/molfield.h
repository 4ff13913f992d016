// The molecule field: formula, model and settings of one molecule, and the child
// records (pseudoconformers, isotopologues) that it names.
#pragma once
#include <string>
#include <vector>

struct Molecule;

// Reads the field <name> ... </name> of the input file into the record and creates
// its children, which read their own fields. 0 success; 1 a format error in the
// field or in a child's field; 3 no such field. Bad numbers and formulas end the run.
int MolReadField(Molecule& mol);
// Parses the formula and creates the pseudoconformers and isotopologues; 0, or 1
// when a child's field had an error.
int MolExpand(Molecule& mol);
// Makes the mole fractions of the molecule list sum to 1: the last molecule gets
// what the others leave.
void MolNormMoleFractions();
// The keywords of the field, from the table the reader looks them up in.
std::vector<std::string> MolFieldKeywords();
