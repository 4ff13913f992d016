// The data-type table of Curvista, and the readers of type lists and set lists.
#include "tools/curvista/types.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Rows are found through DataTypeIndex, not by bit order, and SmsRow must stay the row of TypeSms.
// S and R have no token, so no type list can name them. The fields follow the order of CurveType.
const CurveType CurveTypeInfo[CurveTypeCount] = {
    {TypeS, nullptr, "S-values", "S", "S", "black", 0, 0, 1.5},
    {TypeInt, "int", "Total experimental intensity", "Tot.Exp.Int.",
     "{/Arial-Italic I}({/Arial-Italic s})", "black", 1, 6, 2.0},
    {TypeRint, "rint", "Reduced experimental intensity", "Red.Exp.Int.",
     "{/Arial-Italic I}({/Arial-Italic s})", "black", 1, 6, 2.0},
    {TypeBgl, "bgl", "Background", "Bgl.", "{/Arial-Italic B}({/Arial-Italic s})", "black", 1, 6, 2.0},
    {TypeSms, "sms", "Experimental sM(s)", "Exp.sM(s)", "{/Arial-Italic sM}({/Arial-Italic s})",
     "black", 2, 6, 1.0},
    {TypeTsms, "tsms", "Theoretical sM(s)", "Thr.sM(s)", "{/Arial-Italic sM}({/Arial-Italic s})",
     "#AA0000", 1, 6, 2.0},
    {TypeDsms, "dsms", "Delta sM(s)", "D.sM(s)", "{/Arial-Italic sM}({/Arial-Italic s})", "black",
     1, 6, 2.0},
    {TypeSec, "sec", "Sector function", "Sec.", "{/Arial-Italic K}({/Arial-Italic s})", "black", 1,
     6, 2.0},
    {TypeIat, "iat", "Atomic scattering intensity", "Iat.",
     "{/Arial-Italic sM}({/Arial-Italic s})_{at}", "black", 1, 6, 2.0},
    {TypeRbgl, "rbgl", "Reduced background", "Rbgl", "{/Arial-Italic B}({/Arial-Italic s})", "black",
     1, 6, 2.0},
    {TypeSmss, "smss", "sM(s) Std. dev", "sMsS", "{/Arial-Italic S}({/Arial-Italic s})", "black", 1,
     6, 2.0},
    {TypeInts, "ints", "Int Std. dev", "IntS", "{/Arial-Italic S}({/Arial-Italic s})", "black", 1, 6,
     2.0},
    {TypeR, nullptr, "R-values", "R", "R", "black", 0, 0, 1.5},
    {TypeLint, "lint", "Levelled experimental intensity", "Lvl.Exp.Int.",
     "{/Arial-Italic I}({/Arial-Italic s})", "black", 1, 6, 2.0},
    {TypeLbgl, "lbgl", "Levelled background", "Lbgl", "{/Arial-Italic B}({/Arial-Italic s})",
     "black", 1, 6, 2.0},
    {TypeTint, "tint", "Theoretical intensity", "Tot.Thr.I", "{/Arial-Italic I}({/Arial-Italic s})",
     "#AA0000", 1, 6, 2.0},
    {TypeDint, "dint", "Delta intensity", "Delta.I", "{/Arial-Italic I}({/Arial-Italic s})", "black",
     1, 6, 2.0},
};

int DataTypeIndex(unsigned bit)
{
    // This is a linear search; a mask of several bits matches no row and gives -1.
    for (int i = 0; i < CurveTypeCount; i++)
        if (CurveTypeInfo[i].bit == bit) return i;
    return -1;
}

namespace {
// The items of a comma-separated list; empty items between commas are skipped.
std::vector<std::string> SplitCommas(const std::string& text)
{
    std::vector<std::string> items;
    std::size_t start = 0;
    // The <= takes the item after the last comma: "a,,b" gives a and b, a trailing comma adds
    // nothing, and an empty text gives no items.
    while (start <= text.size()) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        if (comma > start) items.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    return items;
}

// A whole integer by the rules of strtol with base 0, nothing left over, within int.
bool WholeInt(const std::string& text, int& value)
{
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    // Base 0 reads 0x1F as 31 and 010 as 8; strtol skips leading blanks, while anything after the
    // digits is refused.
    long v = std::strtol(text.c_str(), &end, 0);
    if (end == text.c_str() || *end != '\0' || errno == ERANGE) return false;
    // This check matters where long is wider than int, since ERANGE only covers the range of long.
    if (v < INT_MIN || v > INT_MAX) return false;
    value = static_cast<int>(v);
    return true;
}
}  // namespace

int ParseDataTypes(const std::string& text, unsigned& mask)
{
    // Words apply in order, and "all" replaces the mask instead of adding to it: "lint,all" ends
    // without lint, while "all,!sms" ends without sms.
    for (const std::string& word : SplitCommas(text)) {
        if (word == "all") {
            mask = TypeAllWord;
            continue;
        }
        // SplitCommas leaves no empty word, so word[0] exists; a lone "!" leaves an empty token
        // that matches nothing.
        bool clear = word[0] == '!';
        const char* token = word.c_str() + (clear ? 1 : 0);
        int row = -1;
        for (int i = 0; i < CurveTypeCount; i++)
            if (CurveTypeInfo[i].token && !std::strcmp(CurveTypeInfo[i].token, token)) row = i;
        if (row < 0) {
            std::printf("Unknown data type: %s\n", word.c_str());
            return 1;
        }
        // Words before an unknown one have already changed mask.
        if (clear) mask &= ~CurveTypeInfo[row].bit;
        else mask |= CurveTypeInfo[row].bit;
    }
    return 0;
}

bool SetList::Holds(int a, int b) const
{
    // Pairs match by position in the two vectors.
    for (std::size_t i = 0; i < first.size(); i++)
        if (first[i] == a && second[i] == b) return true;
    return false;
}

int ParseSetId(const std::string& text, int& first, int& second)
{
    // Everything before the first dash is i and the rest is j. A lone number leaves j empty and
    // "1-2-3" leaves "2-3", and both are refused, while "1--2" reads j as -2.
    std::size_t dash = text.find('-');
    std::string a = text.substr(0, dash);
    std::string b = dash == std::string::npos ? std::string() : text.substr(dash + 1);
    int x = 0, y = 0;
    if (!WholeInt(a, x) || !WholeInt(b, y)) {
        std::printf("Incorrect indication of intensity set: '%s'\n", text.c_str());
        return 1;
    }
    // first and second change only on success.
    first = x;
    second = y;
    return 0;
}

int ParseSetList(const std::string& text, SetList& list)
{
    // The items are read into a copy, so list stays as it was when an item fails; a text without
    // items empties it.
    SetList read;
    for (const std::string& item : SplitCommas(text)) {
        int a = 0, b = 0;
        if (ParseSetId(item, a, b)) return 1;
        read.first.push_back(a);
        read.second.push_back(b);
    }
    list = read;
    return 0;
}
