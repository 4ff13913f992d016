// docs/reference.md against the program's own tables: every command word, PRINT and
// PLOT word, BASE keyword and field keyword has a row of its section with a meaning,
// and no row of those sections names a word that the program does not take.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "image/imgfield.h"
#include "intensity/intread.h"
#include "molecule/molfield.h"
#include "report/printcmd.h"
#include "run/basekeys.h"
#include "run/commands.h"

namespace {
// One row of a Markdown table: its cells, trimmed.
using RefRow = std::vector<std::string>;

// The table rows of every level-2 section of the reference, by heading text.
using RefSections = std::map<std::string, std::vector<RefRow>>;

std::string RefTrim(const std::string& s)
{
    const std::size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

// Cells split at '|' outside code spans; the rule row (---) is dropped.
bool RefSplitRow(const std::string& line, RefRow& row)
{
    row.clear();
    if (line.empty() || line[0] != '|') return false;
    std::string cell;
    bool code = false;
    for (std::size_t i = 1; i < line.size(); i++) {
        const char c = line[i];
        if (c == '`') code = !code;
        if (c == '|' && !code) {
            row.push_back(RefTrim(cell));
            cell.clear();
        } else {
            cell += c;
        }
    }
    if (!row.empty() && row[0].find_first_not_of("-: ") == std::string::npos) return false;
    return !row.empty();
}

RefSections RefRead(const std::string& text)
{
    RefSections sections;
    std::istringstream in(text);
    std::string line, heading;
    bool fence = false;
    while (std::getline(in, line)) {
        if (line.rfind("```", 0) == 0) fence = !fence;
        if (fence) continue;
        if (line.rfind("## ", 0) == 0) {
            heading = RefTrim(line.substr(3));
            sections[heading];
            continue;
        }
        RefRow row;
        if (!heading.empty() && RefSplitRow(line, row)) sections[heading].push_back(row);
    }
    return sections;
}

// The texts of the code spans of a cell, in order.
std::vector<std::string> RefSpans(const std::string& cell)
{
    std::vector<std::string> spans;
    std::size_t pos = 0;
    while ((pos = cell.find('`', pos)) != std::string::npos) {
        const std::size_t end = cell.find('`', pos + 1);
        if (end == std::string::npos) break;
        spans.push_back(cell.substr(pos + 1, end - pos - 1));
        pos = end + 1;
    }
    return spans;
}

// The word a code span names: its text up to the first blank or '='.
std::string RefWordOf(const std::string& span)
{
    return span.substr(0, span.find_first_of(" ="));
}

const RefSections& Reference()
{
    static const RefSections sections = [] {
        std::ifstream f(VORN_TEST_DATA "/../docs/reference.md");
        std::stringstream text;
        text << f.rdbuf();
        return RefRead(text.str());
    }();
    return sections;
}

const std::vector<RefRow>& RefSection(const std::string& heading)
{
    static const std::vector<RefRow> none;
    const auto it = Reference().find(heading);
    return it == Reference().end() ? none : it->second;
}

// The rows of the section whose first cell has a code span naming the word.
std::vector<const RefRow*> RefRowsOf(const std::vector<RefRow>& rows, const std::string& word)
{
    std::vector<const RefRow*> found;
    for (const RefRow& r : rows)
        for (const std::string& span : RefSpans(r[0]))
            if (RefWordOf(span) == word) {
                found.push_back(&r);
                break;
            }
    return found;
}

// Every word has a row of the section whose last cell (the meaning) is not empty.
void RefExpectListed(const std::string& heading, const std::vector<std::string>& words)
{
    const std::vector<RefRow>& rows = RefSection(heading);
    ASSERT_FALSE(rows.empty()) << "no tables under '## " << heading << "'";
    for (const std::string& w : words) {
        const std::vector<const RefRow*> found = RefRowsOf(rows, w);
        EXPECT_FALSE(found.empty()) << "'" << w << "' has no row under '## " << heading << "'";
        for (const RefRow* r : found)
            EXPECT_TRUE(r->size() >= 2 && !r->back().empty())
                << "the row of '" << w << "' under '## " << heading << "' gives no meaning";
    }
}

// Every word the first cells of the section name is one the program takes.
void RefExpectKnown(const std::string& heading, const std::function<bool(const std::string&)>& known)
{
    for (const RefRow& r : RefSection(heading))
        for (const std::string& span : RefSpans(r[0]))
            EXPECT_TRUE(known(RefWordOf(span)))
                << "'" << span << "' under '## " << heading << "' is no word the program takes";
}

// The numbers written in a text.
std::vector<double> RefNumbers(const std::string& text)
{
    std::vector<double> numbers;
    for (std::size_t i = 0; i < text.size(); i++) {
        const bool digit = std::isdigit(static_cast<unsigned char>(text[i])) ||
                           ((text[i] == '-' || text[i] == '.') && i + 1 < text.size() &&
                            std::isdigit(static_cast<unsigned char>(text[i + 1])));
        if (!digit || (i > 0 && std::isalnum(static_cast<unsigned char>(text[i - 1])))) continue;
        char* end = nullptr;
        numbers.push_back(std::strtod(text.c_str() + i, &end));
        i = static_cast<std::size_t>(end - text.c_str());
    }
    return numbers;
}

std::vector<std::string> RefCommandWords()
{
    std::vector<std::string> words;
    for (const Command* c = CommandTable(); c->word; c++) words.emplace_back(c->word);
    // The interpreter handles the flow of the input itself; these have no row.
    for (const char* flow : {"GOTO", "LABEL", "STOP"}) words.emplace_back(flow);
    return words;
}

std::vector<std::string> RefBaseWords()
{
    std::vector<std::string> words;
    for (std::size_t i = 0; i < BaseKeyCount(); i++) {
        const BaseKey& k = BaseKeyTable()[i];
        words.emplace_back(k.name);
        if (k.furTwin) words.push_back(std::string("Fur") + (k.name + 3));
    }
    return words;
}

bool RefIn(const std::vector<std::string>& list, const std::string& word)
{
    for (const std::string& w : list)
        if (w == word) return true;
    return false;
}
} // namespace

TEST(Reference, EveryCommandWordHasARowInTheIndex)
{
    const std::vector<std::string> words = RefCommandWords();
    RefExpectListed("Index of commands", words);
    RefExpectKnown("Index of commands", [&](const std::string& w) { return RefIn(words, w); });
}

TEST(Reference, EveryPrintAndPlotWordHasARow)
{
    std::vector<std::string> words = PrintWords();
    for (const std::string& w : PlotWords()) words.push_back(w);
    RefExpectListed("PRINT and PLOT", words);
    RefExpectKnown("PRINT and PLOT", [&](const std::string& w) { return RefIn(words, w); });
}

TEST(Reference, EveryFieldKeywordHasARowOfItsField)
{
    struct FieldCase {
        const char* heading;
        std::vector<std::string> words;
    };
    std::vector<std::string> header = IntHeaderKeywords();
    // The category of a curve: INT followed by its number.
    header.emplace_back("INT<n>");
    const FieldCase cases[] = {
        {"The molecule field", MolFieldKeywords()},
        {"The image field", ImgFieldKeywords()},
        {"Curve header keywords", header},
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.heading);
        RefExpectListed(c.heading, c.words);
        RefExpectKnown(c.heading, [&](const std::string& w) { return RefIn(c.words, w); });
    }
}

// Each BASE keyword and each Fur spelling has a row; a word keyword's row names every
// word it takes; a number's default stands in the row's default column (the third)
// where it is a fixed number rather than one measured at start-up.
TEST(Reference, EveryBaseKeywordHasARowWithItsWordsAndDefault)
{
    const std::string heading = "BASE settings";
    RefExpectListed(heading, RefBaseWords());
    RefExpectKnown(heading, [](const std::string& w) { return FindBaseKey(w.c_str()) != nullptr; });

    const std::vector<RefRow>& rows = RefSection(heading);
    for (std::size_t i = 0; i < BaseKeyCount(); i++) {
        const BaseKey& k = BaseKeyTable()[i];
        const std::vector<const RefRow*> found = RefRowsOf(rows, k.name);
        if (found.empty()) continue;  // reported above
        const RefRow& r = *found.front();
        ASSERT_GE(r.size(), 4u) << k.name << ": keyword, values, default, meaning";
        std::set<std::string> spans;
        for (const std::string& cell : r)
            for (const std::string& s : RefSpans(cell)) spans.insert(s);
        if (k.words) {
            for (const KeyWordCode* w = k.words; w->word; w++)
                EXPECT_TRUE(spans.count(w->word)) << k.name << " takes '" << w->word << "'";
        }

        const bool fixed = k.when == KeyDefault::Fixed || k.when == KeyDefault::Startup;
        if (!fixed) continue;
        const std::string& def = r[2];
        if (k.kind == KeyKind::Word || k.kind == KeyKind::Damp) {
            const KeyWordCode* d = k.words;
            while (d->word && d->code != static_cast<int>(k.def)) d++;
            if (d->word) {
                EXPECT_NE(def.find(d->word), std::string::npos) << k.name << " default " << d->word;
            }
            continue;
        }
        if (k.kind != KeyKind::Int && k.kind != KeyKind::Long && k.kind != KeyKind::Real &&
            k.kind != KeyKind::Bit)
            continue;
        bool match = false;
        for (double v : RefNumbers(def))
            match |= std::fabs(v - k.def) <= 1e-4 * std::fabs(k.def) + 1e-300;
        EXPECT_TRUE(match) << k.name << ": default " << k.def << " is not in '" << def << "'";
    }
}
