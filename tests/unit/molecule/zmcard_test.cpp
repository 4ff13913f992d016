// The syntax of z-matrix lines: every card form, variables and the lines that are
// neither, as one table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../inputfile.h"
#include "molecule/zmcard.h"

namespace {
struct CardCase {
    const char* text;
    int result;            // 0 neither, 1 card, 2 variable
    int atomNumber;
    double mass;
    const char* symbol;    // two characters
    int ref[3];
    double value[3];
    const char* name[3];
    int variant;
    int cartesian;
    std::vector<int> centroid;
};

const CardCase Cards[] = {
    {"C", 1, 0, 0.0, "C ", {0, 0, 0}, {0, 0, 0}, {"", "", ""}, 0, 0, {}},
    {"1 C", 1, 1, 0.0, "C ", {0, 0, 0}, {0, 0, 0}, {"", "", ""}, 0, 0, {}},
    {"1 C 12.0", 1, 1, 12.0, "C ", {0, 0, 0}, {0, 0, 0}, {"", "", ""}, 0, 0, {}},
    {"C 1 1.54", 1, 0, 0.0, "C ", {1, 0, 0}, {1.54, 0, 0}, {"", "", ""}, 0, 0, {}},
    {"C 1 r1", 1, 0, 0.0, "C ", {1, 0, 0}, {0, 0, 0}, {"r1", "", ""}, 0, 0, {}},
    {"C,1,r1", 1, 0, 0.0, "C ", {1, 0, 0}, {0, 0, 0}, {"r1", "", ""}, 0, 0, {}},
    {"C 1 = r1", 1, 0, 0.0, "C ", {1, 0, 0}, {0, 0, 0}, {"r1", "", ""}, 0, 0, {}},
    {"C 1 r1 2 a1", 1, 0, 0.0, "C ", {1, 2, 0}, {0, 0, 0}, {"r1", "a1", ""}, 0, 0, {}},
    {"O 1 1.2 2 120.0 -1", 1, 0, 0.0, "O ", {1, 2, 0}, {1.2, 120.0, 0}, {"", "", ""}, -1, 0, {}},
    {"H 1 r1 2 a1 3 d1", 1, 0, 0.0, "H ", {1, 2, 3}, {0, 0, 0}, {"r1", "a1", "d1"}, 0, 0, {}},
    {"H 1 r1 2 a1 3 d1 0", 1, 0, 0.0, "H ", {1, 2, 3}, {0, 0, 0}, {"r1", "a1", "d1"}, 0, 0, {}},
    {"H 1 r1 2 a1 3 a2 1", 1, 0, 0.0, "H ", {1, 2, 3}, {0, 0, 0}, {"r1", "a1", "a2"}, 1, 0, {}},
    {"C 12.0 1 r1 2 90.0 3 120.0 1", 1, 0, 12.0, "C ", {1, 2, 3}, {0, 90.0, 120.0},
     {"r1", "", ""}, 1, 0, {}},
    {"2 H 1 1.09", 1, 2, 0.0, "H ", {1, 0, 0}, {1.09, 0, 0}, {"", "", ""}, 0, 0, {}},
    // Exactly three parameters after the symbol: x, y, z without a mass.
    {"C 0.0 0.0 1.1", 1, 0, 0.0, "C ", {0, 0, 0}, {0, 0, 1.1}, {"", "", ""}, 0, 1, {}},
    {"C 12.0 0.0 0.0 1.1", 1, 0, 12.0, "C ", {0, 0, 0}, {0, 0, 1.1}, {"", "", ""}, 0, 1, {}},
    {"H x1 -x1 1.0", 1, 0, 0.0, "H ", {0, 0, 0}, {0, 0, 1.0}, {"x1", "-x1", ""}, 0, 1, {}},
    {"X centroid 1 2 3", 1, 0, 0.0, "X ", {0, 0, 0}, {0, 0, 0}, {"", "", ""}, 0, 0, {1, 2, 3}},
    {"X centroid 0.0 0.0", 1, 0, 0.0, "X ", {0, 0, 0}, {0, 0, 0}, {"centroid", "", ""}, 0, 1, {}},
    // Integers in base 0; 08 is no integer and so a name.
    {"C 010 r1", 1, 0, 0.0, "C ", {8, 0, 0}, {0, 0, 0}, {"r1", "", ""}, 0, 0, {}},
    {"C 0x10 r1", 1, 0, 0.0, "C ", {16, 0, 0}, {0, 0, 0}, {"r1", "", ""}, 0, 0, {}},
    {"C 08 r1", 0, 0, 0, "", {0, 0, 0}, {0, 0, 0}, {"", "", ""}, 0, 0, {}},
    // A name that spells an element in any letter case is a symbol.
    {"no 1.5", 1, 0, 1.5, "no", {0, 0, 0}, {0, 0, 0}, {"", "", ""}, 0, 0, {}},
    {"Cl 1 r", 1, 0, 0.0, "Cl", {1, 0, 0}, {0, 0, 0}, {"r", "", ""}, 0, 0, {}},
    {"C 1 r1 2", 0, 0, 0, "", {0, 0, 0}, {0, 0, 0}, {"", "", ""}, 0, 0, {}},
    {"C 1 r1 2 a1 3 d1 0 5", 0, 0, 0, "", {0, 0, 0}, {0, 0, 0}, {"", "", ""}, 0, 0, {}},
    {"1 r1", 0, 0, 0, "", {0, 0, 0}, {0, 0, 0}, {"", "", ""}, 0, 0, {}},
    {"C 1.5 2.5", 0, 0, 0, "", {0, 0, 0}, {0, 0, 0}, {"", "", ""}, 0, 0, {}},
    {"C1", 0, 0, 0, "", {0, 0, 0}, {0, 0, 0}, {"", "", ""}, 0, 0, {}},
    {"X centroid a 1", 0, 0, 0, "", {0, 0, 0}, {0, 0, 0}, {"", "", ""}, 0, 0, {}},
    {"X centroid", 0, 0, 0, "", {0, 0, 0}, {0, 0, 0}, {"", "", ""}, 0, 0, {}},
    {"", 0, 0, 0, "", {0, 0, 0}, {0, 0, 0}, {"", "", ""}, 0, 0, {}},
    {" \t,=", 0, 0, 0, "", {0, 0, 0}, {0, 0, 0}, {"", "", ""}, 0, 0, {}},
    // A '#' after the first column is an ordinary token.
    {" # C 1 r", 0, 0, 0, "", {0, 0, 0}, {0, 0, 0}, {"", "", ""}, 0, 0, {}},
    // An overflowing real is no number: here it is the name of parameter 1.
    {"C 1 1.0e999", 1, 0, 0.0, "C ", {1, 0, 0}, {0, 0, 0}, {"1.0e999", "", ""}, 0, 0, {}},
};

struct VarCase {
    const char* text;
    int result;
    const char* name;
    double value, sigma;
    int group;
};

const VarCase Vars[] = {
    {"r1 1.09", 2, "r1", 1.09, 0.0, 0},
    {"r1=1.09", 2, "r1", 1.09, 0.0, 0},
    {"r1, 1.09", 2, "r1", 1.09, 0.0, 0},
    {"r1 = 1.09 0.01 2", 2, "r1", 1.09, 0.01, 2},
    {"r1 1.09 3", 2, "r1", 1.09, 0.0, 3},
    {"a -0.5 -1", 2, "a", -0.5, 0.0, -1},
    {"C1 1.5", 2, "C1", 1.5, 0.0, 0},
    {"r1 1", 0, "", 0, 0, 0},
    {"r1 1.09 0.01 2 3", 0, "", 0, 0, 0},
    {"r1 1.09 x", 0, "", 0, 0, 0},
    {"r1 1.0e999", 0, "", 0, 0, 0},
};
} // namespace

// Every card line must return 1 and fill each checked field as its table row says; lines that are
// neither card nor variable must return 0 and leave the card's symbol empty.
TEST(ZmCard, EveryFormOfTheCardTable)
{
    // Each row gets a fresh card and variable, so no field can carry over from an earlier row.
    for (const CardCase& c : Cards) {
        ZmCard card;
        ZmVar var;
        // ASSERT stops the whole test on a wrong result, because the field checks below would only
        // add noise for a line parsed as the wrong kind.
        ASSERT_EQ(ZmParseCard(c.text, card, var), c.result) << c.text;
        EXPECT_EQ(var.name[0], '\0') << c.text;  // the variable is never touched
        // For rows with result 0, only the empty symbol is checked; the card's other fields are
        // not compared.
        if (c.result != 1) {
            EXPECT_EQ(card.symbol[0], '\0') << c.text;
            continue;
        }
        EXPECT_EQ(card.atomNumber, c.atomNumber) << c.text;
        // The comparison is exact, so the parser must produce the same double that the table's
        // literal does, for example 12.0 from "C 12.0 0.0 0.0 1.1".
        EXPECT_EQ(card.mass, c.mass) << c.text;
        // Exactly two characters are compared, so a one-letter symbol must be padded with a blank
        // ("C ") and a two-letter one kept in its case ("Cl", "no").
        EXPECT_EQ(std::string(card.symbol, 2), c.symbol) << c.text;
        EXPECT_EQ(card.refAtom1, c.ref[0]) << c.text;
        EXPECT_EQ(card.refAtom2, c.ref[1]) << c.text;
        EXPECT_EQ(card.refAtom3, c.ref[2]) << c.text;
        // A parameter given as a name leaves its value at 0. In "C 12.0 1 r1 2 90.0 3 120.0 1",
        // value1 is 0 and name1 is "r1", while the two numeric parameters fill value2 and value3.
        EXPECT_EQ(card.value1, c.value[0]) << c.text;
        EXPECT_EQ(card.value2, c.value[1]) << c.text;
        EXPECT_EQ(card.value3, c.value[2]) << c.text;
        EXPECT_STREQ(card.name1, c.name[0]) << c.text;
        EXPECT_STREQ(card.name2, c.name[1]) << c.text;
        EXPECT_STREQ(card.name3, c.name[2]) << c.text;
        // The variant is the optional last integer after a full card with three references: -1 in
        // "O 1 1.2 2 120.0 -1", 1 in the rows ending in " 1", and 0 when it is absent or written
        // as 0.
        EXPECT_EQ(card.variant, c.variant) << c.text;
        // Cartesian is 1 only when exactly three parameters follow the symbol or the mass. Their
        // names, such as "x1" and "-x1", land in name1 and name2 with value 0, and the numeric z
        // lands in value3.
        EXPECT_EQ(card.cartesian, c.cartesian) << c.text;
        // Only the centroid form sets lineKind to 3. Every other accepted card in the table keeps
        // 0, including "X centroid 0.0 0.0", where "centroid" is just the name of a Cartesian
        // parameter.
        EXPECT_EQ(card.lineKind, c.centroid.empty() ? 0 : 3) << c.text;
        // The centroid atoms are copied into a std::vector<int> so they can be compared with the
        // row's list; an empty list is expected for every card that is not a centroid card.
        EXPECT_EQ(std::vector<int>(card.centroidAtoms.begin(), card.centroidAtoms.end()),
                  c.centroid)
            << c.text;
    }
}

// Each variable line must return 2, leave the card's symbol empty, and fill the name, value,
// optional sigma and optional group. A freshly parsed variable has paramIndex -1.
TEST(ZmCard, Variables)
{
    for (const VarCase& v : Vars) {
        ZmCard card;
        ZmVar var;
        ASSERT_EQ(ZmParseCard(v.text, card, var), v.result) << v.text;
        // Parsing a variable must not start a card, so the symbol stays empty.
        EXPECT_EQ(card.symbol[0], '\0') << v.text;
        EXPECT_STREQ(var.name, v.name) << v.text;
        EXPECT_EQ(var.value, v.value) << v.text;
        EXPECT_EQ(var.sigma, v.sigma) << v.text;
        EXPECT_EQ(var.group, v.group) << v.text;
        EXPECT_EQ(var.paramIndex, -1) << v.text;
    }
}

// Parsing a variable still clears the card's names, a null line is neither kind, and over-long
// input is cut rather than refused.
TEST(ZmCard, NamesAreClearedAndLongLinesCut)
{
    ZmCard card;
    ZmVar var;
    // A leftover name placed in name2 before the call shows that the variable parse at the next
    // line wipes it.
    std::strcpy(card.name2, "old");
    EXPECT_EQ(ZmParseCard("r 1.0", card, var), 2);
    EXPECT_STREQ(card.name2, "");
    EXPECT_EQ(ZmParseCard(nullptr, card, var), 0);

    // A name of 120 characters keeps 99; a line is read as its first 501 characters.
    const std::string longName(120, 'q');
    // A 120-character name after "C 1 " still gives a card, but name1 keeps only its first 99
    // characters.
    ASSERT_EQ(ZmParseCard(("C 1 " + longName).c_str(), card, var), 1);
    EXPECT_EQ(std::string(card.name1), longName.substr(0, 99));
    // "r 1.5 " is 6 characters; with 494 blanks the line reaches 500, so the "7" is read as the
    // group.
    const std::string line = "r 1.5 " + std::string(494, ' ') + "7";  // the 7 is character 501
    ZmVar v2;
    ASSERT_EQ(ZmParseCard(line.c_str(), card, v2), 2);
    EXPECT_EQ(v2.group, 7);
    ZmVar v3;
    // Appending "9" puts it at character 502, past the 501 that are read, so the group stays 7 and
    // is not 79.
    ASSERT_EQ(ZmParseCard((line + "9").c_str(), card, v3), 2);
    EXPECT_EQ(v3.group, 7);  // the 9 lies beyond the work copy
}

// A centroid card whose later index is not an integer ends the process with status 1 and this
// exact message. In the table, "X centroid a 1" only returns 0, because its first index already
// fails.
TEST(ZmCardDeath, CentroidWithANonInteger)
{
    ZmCard card;
    ZmVar var;
    EXPECT_EXIT(ZmParseCard("X centroid 1 2 a", card, var), testing::ExitedWithCode(1),
                Literal("Invalid centroid card, indices of reference atoms must be integers:\n"
                        "X centroid 1 2 a"));
}
