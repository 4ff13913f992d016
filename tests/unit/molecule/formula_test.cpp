// Formula parsing: items in order of appearance, counts, and the refused forms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../inputfile.h"
#include "molecule/formula.h"
#include "molecule/molecule.h"

namespace {
// One parsed formula entry as the tests compare it. The symbol keeps exactly two characters, so
// one-letter symbols show up in the expected values with a trailing space, as in "C ".
struct Item {
    std::string symbol;
    int z;
    int count;
    // The defaulted equality compares symbol, atomic number and count, so EXPECT_EQ on two vectors
    // checks every field of every item, in order.
    bool operator==(const Item&) const = default;
};

// A fresh molecule named "m" per call; that name is the "m:" prefix in the refusal messages of
// RefusedForms.
std::vector<Item> Parse(const char* text)
{
    Molecule m;
    MolInit(m);
    m.name = "m";
    MolParseFormula(m, text);
    std::vector<Item> items;
    for (const FormulaItem& it : m.formulaItems)
        items.push_back({std::string(it.symbol, 2), it.atomicNumber, it.count});
    return items;
}
} // namespace

TEST(Formula, ItemsInOrderWithRepeatedElements)
{
    EXPECT_EQ(Parse("C6H6"), (std::vector<Item>{{"C ", 6, 6}, {"H ", 1, 6}}));
    // A repeated element is not merged: C and H each appear twice, in the order they are written.
    EXPECT_EQ(Parse("CH3CH2Cl"), (std::vector<Item>{{"C ", 6, 1}, {"H ", 1, 3}, {"C ", 6, 1},
                                                    {"H ", 1, 2}, {"Cl", 17, 1}}));
    EXPECT_EQ(Parse("CD3"), (std::vector<Item>{{"C ", 6, 1}, {"D ", 1, 3}}));
    EXPECT_EQ(Parse("Cl2"), (std::vector<Item>{{"Cl", 17, 2}}));
    // A count of zero is kept as an item with count 0, not dropped.
    EXPECT_EQ(Parse("C0"), (std::vector<Item>{{"C ", 6, 0}}));
    // X is accepted as a symbol and its atomic number is -1.
    EXPECT_EQ(Parse("X"), (std::vector<Item>{{"X ", -1, 1}}));
    // Leading zeros are read as decimal, so "007" gives 7.
    EXPECT_EQ(Parse("C007"), (std::vector<Item>{{"C ", 6, 7}}));
}

TEST(Formula, ReplacesEarlierItems)
{
    Molecule m;
    MolInit(m);
    MolParseFormula(m, "CCl4");
    MolParseFormula(m, "H2O");
    // A second parse replaces the earlier items: two items for H2O, not seven.
    ASSERT_EQ(m.formulaItemCount(), 2);
    EXPECT_EQ(m.formulaItems[1].atomicNumber, 8);
}

TEST(Formula, RefusedForms)
{
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"CL2", "m: invalid atom symbol 'L'"},
        {"Qx2", "m: invalid atom symbol 'Qx'"},
        {"Q", "m: invalid atom symbol 'Q'"},
        {"cl", "m: invalid atom symbol 'c'"},
        {"C-H", "m: invalid atom symbol '-'"},
        {"2H2O", "m: invalid atom symbol '2'"},
        {"", "No symbols have been found in molecular formula!"},
        {"C99999999999", "m: atom count in formula is larger than 2147483647"},
    };
    // Each refused form ends the process with exit code 1 and prints its message.
    for (const Case& c : cases)
        EXPECT_EXIT(Parse(c.text), testing::ExitedWithCode(1), Literal(c.message)) << c.text;
    Molecule m;
    // A null formula is refused with its own message.
    EXPECT_EXIT(MolParseFormula(m, nullptr), testing::ExitedWithCode(1),
                Literal("No molecular formula defined"));
}
