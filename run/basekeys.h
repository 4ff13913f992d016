// The keyword table of the BASE field: one row per global setting with its value
// kind, accepted range, storage and default. The BASE reader applies lines through
// it; the rows point at the settings every subsystem reads.
#pragma once
#include <cstddef>
#include <string>

struct InpLine;

// How a keyword takes its value from a line.
enum class KeyKind {
    Int,        // the first integer, stored as int
    Long,       // the first integer, stored as long
    Real,       // the first real (written with a '.')
    Word,       // the first word, one of the row's words, stored as its code
    Names,      // every word, appended to a text joined by ','
    Text,       // the first word, replacing the text
    Threads,    // CpuNum: a positive integer unless -t fixed the thread count
    Damp,       // a word sigma or linear, or a real >= 0
    Bit,        // an integer >= 0: 0 clears the row's bit, anything else sets it
    AtomPair,   // two element symbols, stored as atomic numbers
};

// Accepted range of a number.
enum class KeyRange {
    Any,
    NonNeg,  // >= 0
    Pos,     // > 0
    Weight,  // 0 .. FuncAlphaMax
};

// Largest weight of a least-squares functional (RegAlpha, RotConstAlpha,
// RestrGeomAlpha, and the Monte-Carlo bounds of the first two): with the smallest
// standard deviations the readers take (1e-100) and deviations of 1e10 the weighted
// squares stay far below overflow.
inline constexpr double FuncAlphaMax = 1e50;

// Where a default comes from.
enum class KeyDefault {
    Fixed,       // the row's value, from the start of the process
    Startup,     // the row's value, set at start-up
    EpsScaled,   // start-up: the row's value times |eps|
    EpsPower,    // start-up: eps to the power of the row's value
    Threads,     // start-up: the -t value, else the processors online
    None,        // a text that starts empty
};

struct KeyWordCode {
    const char* word;
    int code;
};

struct BaseKey {
    const char* name;
    KeyKind kind;
    KeyRange range = KeyRange::Any;
    int* ip = nullptr;            // Int, Word, Threads, Bit, AtomPair (two ints)
    long* lp = nullptr;           // Long
    double* dp = nullptr;         // Real, Damp (the value)
    std::string* sp = nullptr;    // Names, Text
    const KeyWordCode* words = nullptr;  // Word: the accepted words, ended by a null word
    int bit = 0;                  // Bit
    double def = 0.0;             // default value, word code or bit state (0 or 1)
    KeyDefault when = KeyDefault::Fixed;
    bool furTwin = false;         // also spelled with Fur in place of Rdf
    int* given = nullptr;         // set to 1 whenever the row is applied
    double max = 0.0;             // Real: when above 0, the largest accepted value
};

// The table and its length.
const BaseKey* BaseKeyTable();
std::size_t BaseKeyCount();
// The row of a keyword (exact, with case; FurX finds RdfX when that row has a Fur
// twin), or null.
const BaseKey* FindBaseKey(const char* name);
// Applies a parsed keyword line to the row's setting; wrong values end the run.
void ApplyBaseKey(const BaseKey& key, const InpLine& line);
// The default of a number row, with the machine constants of the start-up.
double BaseKeyDefault(const BaseKey& key);
