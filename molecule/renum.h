// Renumbering of atoms: the RENUM lines of coordinate and term fields.
#pragma once
#include <cstdint>
#include <vector>

// One pair of a renumbering: the atom first goes to the atom second (both 0-based).
struct RenumPair {
    std::int64_t first = 0;
    std::int64_t second = 0;
};

// Reads a line "RENUM a-b c-d ..." (separators '=', ',', blank, tab, CR, LF; the
// first token is the keyword, each further token two integers joined by '-',
// counted from 1) and appends its pairs to pairs, which may hold pairs of earlier
// lines. The atom numbers are not compared with any atom count. 0 success; 1 empty
// line; 3 comment line; 4 no pair after the keyword; 8 the part before '-' is no
// integer; 9 the part after it is no integer; 10 an atom number below 1 (logged).
// Nothing is appended unless the whole line is read.
int ParseRenum(const char* line, std::vector<RenumPair>& pairs);
