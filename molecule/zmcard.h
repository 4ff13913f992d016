// Z-matrix cards: the syntax of one line of a z-matrix field, an atom card or a
// variable.
#pragma once
#include <cstdint>
#include <vector>

// Longest name of a parameter or variable that is kept (characters).
inline constexpr int ZmNameMax = 99;

// One atom line as written. The reader keeps the reference atoms counted from 0
// (-1 when not written); atomNumber and centroidAtoms stay counted from 1.
struct ZmCard {
    std::int32_t atomNumber = 0;       // written before the symbol; 0 when none
    double mass = 0.0;                 // written right after the symbol; 0 when none
    char symbol[2] = {'\0', '\0'};     // as written, a blank after a one-letter symbol
    std::int32_t refAtom1 = 0, refAtom2 = 0, refAtom3 = 0;
    double value1 = 0.0, value2 = 0.0, value3 = 0.0;  // parameters written as numbers
    char name1[ZmNameMax + 1] = {}, name2[ZmNameMax + 1] = {}, name3[ZmNameMax + 1] = {};
    std::int32_t variant = 0;          // the definition type, the card's last integer
    std::int32_t cartesian = 0;        // 1 for x y z
    std::int32_t lineKind = 0;         // 3 for a centroid card
    std::vector<std::int32_t> centroidAtoms;
    std::int32_t centroidCount() const { return static_cast<std::int32_t>(centroidAtoms.size()); }
};

// One variable line: a named value with its standard deviation and group.
struct ZmVar {
    char name[ZmNameMax + 5] = {};
    double value = 0.0;
    double sigma = 0.0;
    std::int32_t group = 0;            // 0 fixed, > 0 refined together, -1 large-amplitude
    std::int32_t paramIndex = -1;      // index in its family once bound to a parameter
};

// Recognises one line: 1 a card (card filled), 2 a variable (var filled), 0 neither
// or no token (nothing filled). The three names of the card are cleared whenever
// text is not null. A centroid card with a non-integer atom ends the run.
int ZmParseCard(const char* text, ZmCard& card, ZmVar& var);
