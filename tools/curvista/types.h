// The data types Curvista knows (one bit per column of the curve table) and the lists
// of data types and of sets that its options take.
#pragma once
#include <string>
#include <vector>

// Type bits: Curvista's own, unrelated to the column flags vorn writes the table with.
constexpr unsigned TypeInt = 0x1;
constexpr unsigned TypeBgl = 0x2;
constexpr unsigned TypeSms = 0x4;
constexpr unsigned TypeTsms = 0x8;
constexpr unsigned TypeDsms = 0x10;
constexpr unsigned TypeRint = 0x20;
constexpr unsigned TypeSec = 0x40;
constexpr unsigned TypeIat = 0x80;
constexpr unsigned TypeS = 0x100;
constexpr unsigned TypeRbgl = 0x200;
constexpr unsigned TypeSmss = 0x400;
constexpr unsigned TypeInts = 0x800;
constexpr unsigned TypeR = 0x1000;
constexpr unsigned TypeLint = 0x2000;
constexpr unsigned TypeLbgl = 0x4000;
constexpr unsigned TypeTint = 0x8000;
constexpr unsigned TypeDint = 0x10000;
// Every type bit: the initial read mask.
constexpr unsigned TypeAllBits = 0x1FFFF;
// What "all" stands for: every type but S, lint and lbgl.
constexpr unsigned TypeAllWord = 0x19EFF;

constexpr int CurveTypeCount = 17;
// Row of the Experimental sM(s) type, whose style and point type the options change.
constexpr int SmsRow = 4;

// Plot styles of a row: 1 lines, 2 points, 3 lines and points, 4 no style words.
struct CurveType {
    unsigned bit;
    const char* token;   // word of the type lists, nullptr for S and R
    const char* name;    // long name
    const char* label;   // short label
    const char* axis;    // axis label in gnuplot enhanced text
    const char* colour;
    int style;
    int pointType;
    double lwFactor;
};

extern const CurveType CurveTypeInfo[CurveTypeCount];

// Row of CurveTypeInfo holding the bit; -1 for a bit without a row.
int DataTypeIndex(unsigned bit);

// Applies a comma-separated list of type words to mask. 0; 1 unknown word (printed,
// the words after it are not applied).
int ParseDataTypes(const std::string& text, unsigned& mask);

// Sets written i-j, in the order given.
struct SetList {
    std::vector<int> first;
    std::vector<int> second;
    int Count() const { return static_cast<int>(first.size()); }
    bool Holds(int a, int b) const;
};

// Reads one set i-j. 0; 1 not of that form (printed).
int ParseSetId(const std::string& text, int& first, int& second);

// Reads a comma-separated list of sets into list. 0; 1 an item is not a set.
int ParseSetList(const std::string& text, SetList& list);
