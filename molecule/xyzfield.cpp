// Cartesian coordinate fields and the MOLXYZ and FCXYZ commands.
#include "molecule/xyzfield.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/fields.h"
#include "core/log.h"
#include "core/parser.h"
#include "core/runstate.h"
#include "molecule/atoms.h"
#include "molecule/molecule.h"
#include "molecule/periodic.h"
#include "molecule/renum.h"

namespace {
// A field line: XyzLineMax characters, one more to see that a line is too long,
// and the terminating zero.
constexpr std::size_t XyzLineBuf = XyzLineMax + 2;
// Separators of the atom lines.
constexpr const char* CardSeps = " \t\r\n";
constexpr const char* OrcaHeader = "# Atomic coordinates in Angstroem";

// The cards of a field, in field order.
struct XyzCards {
    std::vector<long> number;          // atom number written on the line, 0 none
    std::vector<std::int32_t> Z;       // atomic number (Gaussian and ORCA layouts)
    std::vector<char> sym1, sym2;
    std::vector<double> x, y, z, mass; // mass -1 when not given
    std::int64_t size() const { return static_cast<std::int64_t>(x.size()); }
    void add(long num, std::int32_t zn, char c1, char c2, double cx, double cy, double cz,
             double m)
    {
        number.push_back(num);
        Z.push_back(zn);
        sym1.push_back(c1);
        sym2.push_back(c2);
        x.push_back(cx);
        y.push_back(cy);
        z.push_back(cz);
        mass.push_back(m);
    }
};

bool InRange(double v)
{
    return std::isfinite(v) && std::fabs(v) <= XyzValueMax;
}

// A real of a Gaussian or ORCA line, as %lf reads it but whole and in range.
bool ScanReal(const std::string& tok, double& v)
{
    return TextToReal(tok.c_str(), v) && InRange(v);
}

// An integer of a Gaussian or ORCA line that fits the 32-bit fields. Their layouts
// are decimal ("%d"): 010 is 10, and 0x10 is no integer.
bool ScanInt(const std::string& tok, std::int32_t& v)
{
    long l = 0;
    if (!TextToInt(tok.c_str(), l, 10) || l < INT32_MIN || l > INT32_MAX) return false;
    v = static_cast<std::int32_t>(l);
    return true;
}

int Err()
{
    StdoutText("Err\n");
    return 1;
}

void Announce(const Molecule& mol)
{
    LogMsg("Reading xyz field for %s...\n", mol.name.c_str());
    std::printf("Reading xyz field for %s....", mol.name.c_str());
    std::fflush(stdout);
}

int Done()
{
    LogPrint("...Ok\n\n");
    StdoutText("Ok\n");
    return 0;
}

// The field is the part of path between the tags, or the whole file path when
// closeTag is null. 0 open; 1 the reader logged why not.
int FieldOpen(const char* path, const char* openTag, const char* closeTag)
{
    char unused[1];
    return ReadBlock(unused, sizeof unused, openTag, closeTag, path, closeTag ? 1 : 2, 1);
}

void FieldClose()
{
    char unused[1];
    ReadBlock(unused, sizeof unused, nullptr, nullptr, nullptr, 1, -1);
}

// The next line into buf (XyzLineBuf bytes); false at the end of the field.
bool FieldLine(char* buf)
{
    if (ReadBlock(buf, XyzLineBuf, nullptr, nullptr, nullptr, 1, 0) != 0) return false;
    if (std::strlen(buf) > XyzLineMax)
        Fatal(Msg("String '%s'\n is too long! Max allowed length is %d.", buf,
                  static_cast<int>(XyzLineMax)));
    return true;
}

bool StartsWith(const char* line, const char* word)
{
    return std::strncmp(line, word, std::strlen(word)) == 0;
}

// A symbol token: a symbol IsElement knows, optionally followed by digits (C12).
bool SymbolToken(const std::string& tok, char& c1, char& c2)
{
    const std::size_t p = tok.find_first_of("0123456789");
    const std::string letters = tok.substr(0, p);
    if (letters.empty() || letters.size() > 2 || !IsElement(letters.c_str())) return false;
    if (p != std::string::npos && tok.find_first_not_of("0123456789", p) != std::string::npos)
        return false;
    c1 = letters[0];
    c2 = letters.size() > 1 ? letters[1] : ' ';
    return true;
}

// Card numbers: when any card carries a number above 0, card k goes to atom
// number - 1, which must lie inside the field. bad(number, card) reports each
// number outside; true when the field is renumbered this way.
template <typename Bad>
bool CardNumbers(const XyzCards& c, std::vector<std::int32_t>& map, int& failed, Bad bad)
{
    const std::int64_t n = c.size();
    failed = 0;
    bool any = false;
    for (long v : c.number) any = any || v > 0;
    if (!any) return false;
    map.assign(static_cast<std::size_t>(n), 0);
    for (std::int64_t k = 0; k < n; k++) {
        const long v = c.number[static_cast<std::size_t>(k)];
        if (v < 1 || v > n) {
            failed = 1;
            bad(v, static_cast<int>(k + 1));
            continue;
        }
        map[static_cast<std::size_t>(k)] = static_cast<std::int32_t>(v - 1);
    }
    return true;
}

// Applies the RENUM pairs to the map (the identity when the field is not yet
// renumbered); ok is the text that closes the log line. A pair naming an atom
// outside the field is refused: the renumbered map would store outside the atoms.
// 0; 1 refused (logged).
int Renumber(const std::vector<RenumPair>& pairs, std::int64_t n, bool& renumbered,
             std::vector<std::int32_t>& map, const char* ok)
{
    if (pairs.empty()) return 0;
    for (const RenumPair& p : pairs)
        if (p.first >= n || p.second >= n) {
            LogMsg("XYZ> Invalid RENUM pair %ld-%ld: the field has %ld atoms.\n",
                   static_cast<long>(p.first + 1), static_cast<long>(p.second + 1),
                   static_cast<long>(n));
            return 1;
        }
    LogMsg("XYZ> Perfomimg atom renumeration (%d times) ... ", static_cast<int>(pairs.size()));
    if (!renumbered) {
        map.resize(static_cast<std::size_t>(n));
        for (std::int64_t k = 0; k < n; k++)
            map[static_cast<std::size_t>(k)] = static_cast<std::int32_t>(k);
    }
    for (std::int32_t& a : map)
        for (const RenumPair& p : pairs)
            if (p.first == a) {
                a = static_cast<std::int32_t>(p.second);
                break;
            }
    renumbered = true;
    LogPrint(ok);
    return 0;
}

// Each atom must receive exactly one card: two cards with the same number, or
// RENUM pairs that send two atoms to one, would leave another atom without
// coordinates. 0; 1 logged.
int MapIsPermutation(const std::vector<std::int32_t>& map, bool renumbered)
{
    if (!renumbered) return 0;
    std::vector<std::int64_t> card(map.size(), 0);
    for (std::size_t k = 0; k < map.size(); k++) {
        std::int64_t& first = card[static_cast<std::size_t>(map[k])];
        if (first) {
            LogMsg("XYZ> Atom %d is given by cards %ld and %ld.\n", map[k] + 1,
                   static_cast<long>(first), static_cast<long>(k + 1));
            return 1;
        }
        first = static_cast<std::int64_t>(k + 1);
    }
    return 0;
}

// Counts the cards of every element of the formula; an element written in several
// items is counted once against the sum of its items. A card whose symbol is not in
// the formula ends the run; dummy cards (dummy(k) true) are skipped. True when
// every count matches; rows gets symbol, expected and found per element.
struct CompRow {
    char c1, c2;
    int expected, found;
};
template <typename Dummy>
bool Composition(const Molecule& mol, const XyzCards& c, Dummy dummy, std::vector<CompRow>& rows)
{
    rows.clear();
    for (const FormulaItem& it : mol.formulaItems) {
        bool seen = false;
        for (CompRow& r : rows)
            if (r.c1 == it.symbol[0] && r.c2 == it.symbol[1]) {
                r.expected += it.count;
                seen = true;
            }
        if (!seen) rows.push_back({it.symbol[0], it.symbol[1], it.count, 0});
    }
    for (std::int64_t k = 0; k < c.size(); k++) {
        const auto i = static_cast<std::size_t>(k);
        if (dummy(i)) continue;
        CompRow* row = nullptr;
        for (CompRow& r : rows)
            if (r.c1 == c.sym1[i] && r.c2 == c.sym2[i]) row = &r;
        if (!row)
            Fatal(Msg("Atom %d is of unexpected type (%c%c). Check formula.\n",
                      static_cast<int>(k + 1), c.sym1[i], c.sym2[i]));
        row->found++;
    }
    for (const CompRow& r : rows)
        if (r.expected != r.found) return false;
    return true;
}

void LogCompRows(const std::vector<CompRow>& rows)
{
    for (const CompRow& r : rows)
        LogMsg("   %c%c      %d       %d \n", r.c1, r.c2, r.expected, r.found);
}

int Apply(Molecule& mol, bool renumbered, const XyzCards& c, const std::vector<std::int32_t>& map,
          bool withZ)
{
    return MolApplyXyz(&mol, renumbered ? 1 : 0, c.size(), renumbered ? map.data() : nullptr,
                       withZ ? c.Z.data() : nullptr, c.sym1.data(), c.sym2.data(), c.x.data(),
                       c.y.data(), c.z.data(), c.mass.data());
}

// The Units line of the native layout; fills bohr.
void UnitsLine(const char* buf, bool& bohr)
{
    InpLine line;
    if (ParseLine(buf, line) != 0) Fatal(Msg("Invalid units string '%s'", buf));
    if (line.name != "Units") Fatal(Msg("Invalid command units '%s'", line.name.c_str()));
    if (line.words.empty()) Fatal("Units command is given but no units defined");
    if (line.words[0] == "Ang")
        bohr = false;
    else if (line.words[0] == "Bohr")
        bohr = true;
    else
        Fatal(Msg("Invalid units '%s'", line.words[0].c_str()));
}
} // namespace

int XyzParseCard(const char* line, long& number, char& sym1, char& sym2, double& mass, double& x,
                 double& y, double& z)
{
    if (!line[0]) return 1;
    if (line[0] == '#') return 3;
    number = 0;
    sym1 = sym2 = '\0';
    mass = -1.0;
    x = y = z = 0.0;
    const std::vector<std::string> tok = SplitWords(line, CardSeps);
    if (tok.empty()) return 101;
    std::size_t t = 0;
    long num = 0;
    if (TextToInt(tok[0].c_str(), num)) {
        number = num;
        if (tok.size() < 2) return 101;
        if (!SymbolToken(tok[1], sym1, sym2)) return 5;
        t = 2;
    } else {
        if (!SymbolToken(tok[0], sym1, sym2)) return 4;
        t = 1;
    }
    double v[4];
    int nv = 0;
    for (; t < tok.size(); t++) {
        double r = 0.0;
        if (!IsRealText(tok[t].c_str()) || !TextToReal(tok[t].c_str(), r) || !InRange(r)) return 7;
        if (nv == 4) return 6;
        v[nv++] = r;
    }
    switch (nv) {
    case 1: x = v[0]; break;
    case 2: x = v[0], y = v[1]; break;
    case 3: x = v[0], y = v[1], z = v[2]; break;
    case 4: mass = v[0], x = v[1], y = v[2], z = v[3]; break;
    default: break;
    }
    return 0;
}

int XyzReadNative(Molecule& mol, const char* path, const char* openTag, const char* closeTag,
                  int checkOnly)
{
    Announce(mol);
    if (FieldOpen(path, openTag, closeTag) != 0) return Err();
    char buf[XyzLineBuf];
    XyzCards cards;
    std::vector<RenumPair> pairs;
    bool bohr = false;
    while (FieldLine(buf)) {
        if (buf[0] == '#') continue;
        if (StartsWith(buf, "RENUM")) {
            if (int rc = ParseRenum(buf, pairs); rc != 0)
                Fatal(Msg("  Invalid RENUM command (ret=%d)", rc));
            continue;
        }
        if (StartsWith(buf, "Units")) {
            UnitsLine(buf, bohr);
            continue;
        }
        long number = 0;
        char c1 = 0, c2 = 0;
        double mass = 0.0, x = 0.0, y = 0.0, z = 0.0;
        if (XyzParseCard(buf, number, c1, c2, mass, x, y, z) != 0)
            Fatal(Msg("Invalid card> %s", buf));
        const double f = bohr ? AngPerBohr : 1.0;
        cards.add(number, 0, c1, c2, x * f, y * f, z * f, mass);
    }
    FieldClose();
    const std::int64_t n = cards.size();
    if (n == 0) {
        LogPrint("  No atoms found.\n");
        return Err();
    }

    std::vector<std::int32_t> map;
    int failed = 0;
    bool renumbered = CardNumbers(cards, map, failed, [](long v, int card) {
        Fatal(Msg("  Invalid atom number %ld in card %d \n", v, card));
    });
    if (Renumber(pairs, n, renumbered, map, "Ok \n") != 0) return Err();
    if (MapIsPermutation(map, renumbered) != 0) return Err();

    std::vector<CompRow> rows;
    const auto dummy = [&](std::size_t i) { return cards.sym1[i] == 'X' && cards.sym2[i] == ' '; };
    if (!Composition(mol, cards, dummy, rows)) {
        LogPrint("\n");
        LogPrint(" AtSymb/Expected/Found\n");
        LogCompRows(rows);
        StdoutText("Err\n");
        Fatal(" Incorrect number of atoms in XYZ field.");
    }
    if (!checkOnly && Apply(mol, renumbered, cards, map, false) != 0) {
        StdoutText("Err\n");
        Fatal("Cannot apply XYZ data to molecule.");
    }
    return Done();
}

int XyzReadGaussian(Molecule& mol, const char* path, const char* openTag, const char* closeTag,
                    int checkOnly)
{
    Announce(mol);
    if (FieldOpen(path, openTag, closeTag) != 0) return Err();
    char buf[XyzLineBuf];
    std::vector<std::string> rowsText;  // the atom lines, in field order
    std::string endLine;                // the line that ended the table, if any
    bool ended = false;
    std::vector<RenumPair> pairs;
    while (FieldLine(buf)) {
        if (buf[0] == '#') continue;
        if (StartsWith(buf, "RENUM")) {
            if (int rc = ParseRenum(buf, pairs); rc != 0) {
                FieldClose();
                LogMsg("  Invalid RENUM command (ret=%d)", rc);
                return Err();
            }
            continue;
        }
        const std::vector<std::string> tok = SplitWords(buf, CardSeps);
        const std::size_t nt = tok.size() < 6 ? tok.size() : 6;
        if (nt != 5 && nt != 6) {
            LogMsg(" Invalid card> %s\n", buf);
            endLine = buf;
            ended = true;
            break;
        }
        std::int32_t i1 = 0, i2 = 0, i3 = 0;
        double r = 0.0;
        bool ok = ScanInt(tok[0], i1) && ScanInt(tok[1], i2);
        if (nt == 6) ok = ok && ScanInt(tok[2], i3);
        for (std::size_t t = nt - 3; t < nt; t++) ok = ok && ScanReal(tok[t], r);
        if (!ok) {
            FieldClose();
            LogMsg(" Invalid card> %s\n", buf);
            return Err();
        }
        rowsText.push_back(buf);
    }
    FieldClose();
    if (rowsText.empty()) {
        LogPrint("  No atoms were found.\n");
        return Err();
    }

    // The atom lines a second time, now into the cards.
    XyzCards cards;
    for (const std::string& text : rowsText) {
        const std::vector<std::string> tok = SplitWords(text, CardSeps);
        const std::size_t nt = tok.size() < 6 ? tok.size() : 6;
        std::int32_t centre = 0, zn = 0;
        double c[3];
        ScanInt(tok[0], centre);
        ScanInt(tok[1], zn);
        for (int k = 0; k < 3; k++) ScanReal(tok[nt - 3 + static_cast<std::size_t>(k)], c[k]);
        char c1 = '?', c2 = '?';
        ElementSymbol(zn, c1, c2);
        cards.add(centre, zn, c1, c2, c[0], c[1], c[2], -1.0);
    }
    if (ended) LogMsg(" Invalid card> %s\n", endLine.c_str());
    const std::int64_t n = cards.size();

    std::vector<std::int32_t> map;
    int failed = 0;
    bool renumbered = CardNumbers(cards, map, failed, [](long v, int card) {
        LogMsg("  Incorrect atom number %ld in card %d \n", v, card);
    });
    if (failed) return Err();
    if (Renumber(pairs, n, renumbered, map, "Ok\n") != 0) return Err();
    if (MapIsPermutation(map, renumbered) != 0) return Err();

    std::vector<CompRow> rows;
    if (!Composition(mol, cards, [&](std::size_t i) { return cards.Z[i] == -1; }, rows)) {
        LogPrint("\n");
        LogPrint(" Incorrect number of atoms in XYZ field.\n");
        LogPrint(" AtSymb/Expected/Found \n");
        LogCompRows(rows);
        return Err();
    }
    if (!checkOnly && Apply(mol, renumbered, cards, map, true) != 0) {
        StdoutText("Err\n");
        Fatal("  ReadXYZ> Error!");
    }
    return Done();
}

int XyzReadOrcaVpt2(Molecule& mol, const char* path, const char* openTag, const char* closeTag)
{
    Announce(mol);
    if (FieldOpen(path, openTag, closeTag) != 0) return Err();
    char buf[XyzLineBuf];
    const auto invalid = [] {
        FieldClose();
        LogPrint(" Invalid format.\n");
        return Err();
    };
    bool header = false;
    while (!header && FieldLine(buf)) {
        std::string text = buf;
        if (!text.empty() && text.back() == '\n') text.pop_back();
        header = text == OrcaHeader;
    }
    long count = 0;
    if (!header || !FieldLine(buf)) return invalid();
    {
        const std::vector<std::string> tok = SplitWords(buf, CardSeps);
        if (tok.size() != 1 || !TextToInt(tok[0].c_str(), count, 10) || count < 1) return invalid();
    }

    XyzCards cards;
    std::vector<RenumPair> pairs;
    while (cards.size() < count && FieldLine(buf)) {
        if (buf[0] == '#') continue;
        if (StartsWith(buf, "RENUM")) {
            if (int rc = ParseRenum(buf, pairs); rc != 0) {
                LogMsg("  Invalid RENUM command (ret=%d)", rc);
                return invalid();
            }
            continue;
        }
        const std::vector<std::string> tok = SplitWords(buf, CardSeps);
        std::int32_t zn = 0;
        double v[4];
        bool ok = tok.size() >= 6 && ScanInt(tok[1], zn);
        for (std::size_t t = 2; ok && t < 6; t++) ok = ScanReal(tok[t], v[t - 2]);
        if (!ok) {
            LogMsg(" Invalid card> %s\n", buf);
            return invalid();
        }
        char c1 = '?', c2 = '?';
        ElementSymbol(zn, c1, c2);
        cards.add(0, zn, c1, c2, v[1], v[2], v[3], v[0]);
    }
    FieldClose();
    const std::int64_t n = cards.size();
    if (n == 0) {
        LogPrint(" No atoms were found.\n");
        return Err();
    }
    if (n < count) {
        LogPrint(" Invalid number of atoms have been red.\n");
        return Err();
    }

    std::vector<std::int32_t> map;
    bool renumbered = false;
    if (Renumber(pairs, n, renumbered, map, "Ok\n") != 0) return Err();
    if (MapIsPermutation(map, renumbered) != 0) return Err();

    std::vector<CompRow> rows;
    if (!Composition(mol, cards, [&](std::size_t i) { return cards.Z[i] == -1; }, rows)) {
        LogPrint("\n");
        LogPrint(" Incorrect number of atoms in XYZ field.\n");
        LogPrint(" AtSymb/Expected/Found \n");
        LogCompRows(rows);
        return Err();
    }
    if (Apply(mol, renumbered, cards, map, true) != 0) return Err();
    return Done();
}

namespace {
// The path form of a field: the file w2 alone, or the tags w2 and w3 of the input
// file.
struct FieldRef {
    const char* path;
    const char* open;
    const char* close;
};

FieldRef PathForm(const InpLine& line)
{
    if (line.nword() == 3) return {line.word(2), nullptr, nullptr};
    return {InpPath, line.word(2), line.word(3)};
}

// The molecule of w0 after the word-count check, or null after the warning.
Molecule* XyzMolecule(const InpLine& line)
{
    const char* cmd = line.name.c_str();
    if (line.nword() != 3 && line.nword() != 4) Fatal(Msg("%s: incorrect syntax\n", cmd));
    return MolOfCommand(line, 0);
}
} // namespace

int MolXyzCommand(const InpLine& line)
{
    Molecule* mol = XyzMolecule(line);
    if (!mol) return 0;
    const FieldRef f = PathForm(line);
    if (line.words[1] == "XYZVORN") return XyzReadNative(*mol, f.path, f.open, f.close, 0);
    if (line.words[1] == "XYZGAUSSIAN") return XyzReadGaussian(*mol, f.path, f.open, f.close, 0);
    if (line.words[1] == "ORCAVPT2") return XyzReadOrcaVpt2(*mol, f.path, f.open, f.close);
    Fatal(Msg("%s: invalid field type '%s'", line.name.c_str(), line.word(1)));
}

int FcXyzCommand(const InpLine& line)
{
    Molecule* mol = XyzMolecule(line);
    if (!mol) return 0;
    if (line.words[1] != "XYZVORN")
        Fatal(Msg("%s: invalid field type '%s'", line.name.c_str(), line.word(1)));
    const FieldRef f = PathForm(line);
    return XyzReadNative(*mol, f.path, f.open, f.close, 1);
}
