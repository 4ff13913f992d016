// The periodic table against the chemical symbols and published constants.
#include <gtest/gtest.h>

#include <string>

#include "molecule/periodic.h"

// Single-letter symbols are padded with a space, so 'H' with '\0' is not hydrogen. D counts as
// hydrogen and X as the dummy -1; any wrong case or unknown pair gives 0.
TEST(Periodic, ElementZIsExactAndCaseSensitive)
{
    struct Case {
        char c1, c2;
        int z;
    };
    const Case cases[] = {
        {'H', ' ', 1},  {'D', ' ', 1},  {'X', ' ', -1}, {'C', 'l', 17}, {'C', 'L', 0},
        {'c', 'l', 0},  {'H', 'x', 0},  {'H', '\0', 0}, {'O', ' ', 8},  {'L', 'r', 103},
        {'R', 'f', 0},  {'N', 'a', 11}, {'U', ' ', 92}, {'Q', ' ', 0},
    };
    // Streaming both characters names the failing symbol in the message.
    for (const Case& c : cases)
        EXPECT_EQ(ElementZ(c.c1, c.c2), c.z) << c.c1 << c.c2;
}

TEST(Periodic, SymbolsRoundTripAndUnknownAtomicNumbers)
{
    // Every Z from 1 to ElementCount must come back from its own symbol.
    for (int z = 1; z <= ElementCount; z++) {
        char c1, c2;
        ElementSymbol(z, c1, c2);
        EXPECT_EQ(ElementZ(c1, c2), z);
    }
    char c1, c2;
    ElementSymbol(1, c1, c2);
    EXPECT_EQ(std::string({c1, c2}), "H ");
    ElementSymbol(-1, c1, c2);
    EXPECT_EQ(std::string({c1, c2}), "X ");
    // Z 0, 104 and -2 have no symbol; only -1 maps to the dummy X.
    for (int z : {0, 104, -2}) {
        ElementSymbol(z, c1, c2);
        EXPECT_EQ(std::string({c1, c2}), "??") << z;
    }
}

TEST(Periodic, SymbolTextsInAnyCase)
{
    // Unlike ElementZ, the text forms ignore case: cl, CL and Cl all match, while longer texts and
    // the empty text do not.
    EXPECT_EQ(IsElement("x"), 1);
    EXPECT_EQ(IsElement("Xx"), 0);
    EXPECT_EQ(IsElement("cl"), 1);
    EXPECT_EQ(IsElement("CL"), 1);
    EXPECT_EQ(IsElement("Cl"), 1);
    EXPECT_EQ(IsElement("Cla"), 0);
    EXPECT_EQ(IsElement(""), 0);
    EXPECT_EQ(ElementZFromText("cl"), 17);
    EXPECT_EQ(ElementZFromText("FE"), 26);
    EXPECT_EQ(ElementZFromText("d"), 1);
    EXPECT_EQ(ElementZFromText("x"), -1);
    EXPECT_EQ(ElementZFromText("Qq"), 0);
    EXPECT_EQ(ElementZFromText("Cla"), 0);
}

TEST(Periodic, AtomLabels)
{
    struct Case {
        const char* text;
        int rc;
        char c1, c2;
        unsigned long long n;
    };
    // The codes by case are 1 for empty text, 2 for digits only, 3 for no number, 4 for an unknown
    // symbol and 5 for C09. The number may come before the symbol, and 012 expects 10, a leading 0
    // read as octal, so 09 fails.
    const Case cases[] = {
        {"C12", 0, 'C', ' ', 12}, {"Cl3", 0, 'C', 'l', 3}, {"12C", 0, 'C', ' ', 12},
        {"012C", 0, 'C', ' ', 10}, {"C", 3, 0, 0, 0},       {"C09", 5, 0, 0, 0},
        {"Q1", 4, 0, 0, 0},        {"", 1, 0, 0, 0},         {"123", 2, 0, 0, 0},
        {"cl7", 0, 'c', 'l', 7},
    };
    for (const Case& c : cases) {
        char c1 = 0, c2 = 0;
        unsigned long long n = 0;
        ASSERT_EQ(ParseAtomLabel(c.text, c1, c2, n), c.rc) << c.text;
        // Outputs are compared only on success; the letters keep their case as written, as cl7
        // shows.
        if (c.rc != 0) continue;
        EXPECT_EQ(c1, c.c1) << c.text;
        EXPECT_EQ(c2, c.c2) << c.text;
        EXPECT_EQ(n, c.n) << c.text;
    }
}

// Isotope masses of the most abundant isotopes (Audi and Wapstra 1995 evaluation):
// 1H 1.0078250321, 12C 12 by definition, 14N 14.0030740052, 16O 15.9949146221,
// 35Cl 34.96885271, 127I 126.904468, 238U 238.0507826.
TEST(Periodic, IsotopeMasses)
{
    // These are exact comparisons, so each table entry must equal its literal to the last bit.
    EXPECT_EQ(IsotopeMass(1), 1.0078250321);
    EXPECT_EQ(IsotopeMass(6), 12.0);
    EXPECT_EQ(IsotopeMass(7), 14.0030740052);
    EXPECT_EQ(IsotopeMass(8), 15.9949146221);
    EXPECT_EQ(IsotopeMass(17), 34.96885271);
    EXPECT_EQ(IsotopeMass(53), 126.904468);
    EXPECT_EQ(IsotopeMass(92), 238.0507826);
    // 103 is the last element with a mass; beyond it and below 1 the result is 0.0.
    EXPECT_EQ(IsotopeMass(103), 262.10969);
    EXPECT_EQ(IsotopeMass(104), 0.0);
    EXPECT_EQ(IsotopeMass(0), 0.0);
    EXPECT_EQ(IsotopeMass(-1), 0.0);
}

// Single-bond covalent radii of Pyykko and Atsumi (2009), in Angstrom.
TEST(Periodic, CovalentRadii)
{
    EXPECT_EQ(CovalentRadius(1), 0.32);
    EXPECT_EQ(CovalentRadius(6), 0.75);
    EXPECT_EQ(CovalentRadius(8), 0.63);
    EXPECT_EQ(CovalentRadius(17), 0.99);
    EXPECT_EQ(CovalentRadius(26), 1.16);
    // Radii run to Z 111; 112 and 0 give 0.0.
    EXPECT_EQ(CovalentRadius(111), 1.21);
    EXPECT_EQ(CovalentRadius(112), 0.0);
    EXPECT_EQ(CovalentRadius(0), 0.0);
}
