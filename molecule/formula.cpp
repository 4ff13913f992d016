// The molecular formula: symbols with optional counts, such as CH3CH2Cl or CD3.
#include "molecule/formula.h"

#include <cctype>
#include <cstring>
#include <string>

#include "core/fatal.h"
#include "core/log.h"
#include "molecule/molecule.h"
#include "molecule/periodic.h"

namespace {
// A formula is read with at most this many characters.
constexpr std::size_t FormulaTextMax = 501;

bool IsUpper(char c)
{
    return std::isupper(static_cast<unsigned char>(c)) != 0;
}
bool IsLower(char c)
{
    return std::islower(static_cast<unsigned char>(c)) != 0;
}
bool IsDigit(char c)
{
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// One scan of the formula. With items null it only checks and counts the symbols;
// otherwise it also fills items with symbol, Z and count. Every error is fatal.
int ScanFormula(const Molecule& mol, const std::string& text, std::vector<FormulaItem>* items)
{
    const char* name = mol.name.c_str();
    int found = 0;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        char c = text[i];
        if (IsDigit(c)) {
            // Digits before the first symbol have no item to belong to.
            if (found == 0) Fatal(Msg("%s: invalid atom symbol '%c'", name, c));
            i++;
            continue;
        }
        if (!IsUpper(c)) Fatal(Msg("%s: invalid atom symbol '%c'", name, c));
        char next = i + 1 < n ? text[i + 1] : '\0';
        FormulaItem item;
        if (next == '\0' || IsUpper(next) || IsDigit(next)) {
            item.symbol[0] = c;
            item.symbol[1] = ' ';
            i++;
        } else if (IsLower(next)) {
            item.symbol[0] = c;
            item.symbol[1] = next;
            i += 2;
        } else {
            // The letter stays uncounted; the character after it fails as a symbol.
            i++;
            continue;
        }
        item.atomicNumber = ElementZ(item.symbol[0], item.symbol[1]);
        if (item.atomicNumber == 0) {
            if (item.symbol[1] == ' ') Fatal(Msg("%s: invalid atom symbol '%c'", name, c));
            Fatal(Msg("%s: invalid atom symbol '%c%c'", name, c, next));
        }
        found++;
        std::size_t d = i;
        long long count = 0;
        while (d < n && IsDigit(text[d])) {
            count = count * 10 + (text[d] - '0');
            if (count > FormulaCountMax)
                Fatal(Msg("%s: atom count in formula is larger than %d", name, FormulaCountMax));
            d++;
        }
        item.count = d > i ? static_cast<std::int32_t>(count) : 1;
        i = d;
        if (items) items->push_back(item);
    }
    return found;
}
} // namespace

int MolParseFormula(Molecule& mol, const char* text)
{
    if (!text) Fatal("No molecular formula defined");
    std::string copy(text, strnlen(text, FormulaTextMax));
    if (ScanFormula(mol, copy, nullptr) == 0) {
        mol.formulaItems.clear();
        Fatal("No symbols have been found in molecular formula!");
    }
    std::vector<FormulaItem> items;
    ScanFormula(mol, copy, &items);
    mol.formulaItems = std::move(items);
    return 0;
}
