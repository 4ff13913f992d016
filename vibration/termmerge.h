// The merge of the term records read from a GEDTERMS or AMPLITUDES field into a
// molecule: units of the asymmetry column, plausibility warnings, renumbering, the
// checks against the molecule, storage, and the averaging of terms that the
// molecule's symmetry makes equivalent.
#pragma once
#include <vector>

#include "molecule/gedterms.h"
#include "molecule/renum.h"

struct Molecule;

// Element symbols of the read atoms, one entry per record: first and second
// character of atom i and of atom j (the second a blank after a one-letter symbol).
struct TermSymbols {
    std::vector<char> i1, j1, i2, j2;
};

// Makes the records the molecule's terms. A record holds atoms i and j (from 0, as
// in the field), r_a, l, correction, asymmetry and the r_a and amplitude groups (-1
// not given); aunits is the field's AUnitsCode. Results: 0 success; 1 wrong number
// of terms; 2 an atom number, pair or element symbol does not fit the molecule; 3 a
// pair is missing from the molecule's terms (the records before it are stored); 4
// the atom numbering of a molecule without atoms is invalid. Results 1, 2 and 4
// change no term. The records are converted and renumbered in place.
int UpdEdTerms(Molecule* mol, std::vector<GedTerm>& recs, const TermSymbols& sym,
               const std::vector<RenumPair>& pairs, int aunits);
