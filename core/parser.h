// The input line parser and the keyword-value accessors: the lexical rules of the
// whole input language.
#pragma once
#include <string>
#include <vector>

// One experimental curve, both numbers counted from 0 (written "cat-curve" from 1).
struct CurveRef {
    int cat = 0;
    int curve = 0;
};

// Longest first token kept in InpLine::name.
inline constexpr std::size_t InpNameMax = 99;
// A working copy of a line holds at most this many characters.
inline constexpr std::size_t InpLineMax = 501;

// One parsed line: the first token, then the other tokens sorted by their form.
struct InpLine {
    std::string name;                 // first token, at most 99 characters
    std::vector<double> reals;        // tokens with a '.' that strtod takes whole
    std::vector<std::string> words;   // tokens of no other class
    std::vector<long> ints;           // whole integers for strtol in base 0
    std::vector<std::string> realTexts;  // the tokens of reals and ints as written
    std::vector<std::string> intTexts;
    std::vector<std::string> tokens;  // every token after the first, in order, as written
    std::vector<long> excl;           // '!' followed by an integer
    std::vector<CurveRef> ranges;     // a-b before a lone '>'
    std::vector<CurveRef> targets;    // a-b after a lone '>'
    std::vector<std::string> keys;    // key=value split at the first '='
    std::vector<std::string> values;

    int nreal() const { return static_cast<int>(reals.size()); }
    int nword() const { return static_cast<int>(words.size()); }
    int nint() const { return static_cast<int>(ints.size()); }
    int nexcl() const { return static_cast<int>(excl.size()); }
    int nrange() const { return static_cast<int>(ranges.size()); }
    int ntarget() const { return static_cast<int>(targets.size()); }
    int nkv() const { return static_cast<int>(keys.size()); }
    // The word at i, or null past the end.
    const char* word(int i) const { return i < nword() ? words[i].c_str() : nullptr; }
};

// 0 with the record filled; 1 empty text; 2 '#' in the first column; 3 only
// separators. In cases 1-3 the record is left empty.
int ParseLine(const char* text, InpLine& line);
void FreeLine(InpLine& line);

// The two token tests of ParseLine: a real (non-empty, holds a '.', strtod takes
// all of it) and an integer (non-empty, strtol in base 0 takes all of it).
int IsRealText(const char* text);
int IsIntText(const char* text);
// Checked converters behind the tests; the traps are held while they run. A value
// out of range converts (to +-inf, or the long limits) and is refused by the
// range checks of the accessors. Integers are read in base 0 (010 is 8, 0x10 is
// 16); field lines whose layout is a decimal format ("%d") pass base 10.
bool TextToReal(const char* text, double& value);
bool TextToInt(const char* text, long& value, int base = 0);
// True when ParseLine files the token as a number: an integer, an excluded integer
// (!5), a real or a range (1-2). Nothing of these may stand beside a keyword's value.
bool ReadsAsNumber(const std::string& token);

// 1 when value stands among the integers and not among the excluded ones.
int InpLineHasInt(long value, const InpLine& line);
// 0 when value stands among the excluded integers, else 1.
int InpLineAllowsInt(long value, const InpLine& line);

// Keyword values, read as written: the value is the first token of its kind (an
// integer, or a real written with a '.'). Every failure ends the run with the line's
// name in the message: "has no value" for a line with nothing after the keyword; the
// invalid-value message for a line that holds tokens but none of the kind (quoting
// the first token, and for an integer given to a real keyword saying that a real is
// written with a decimal point), for any other number, excluded number or range on
// the line, quoting it (Temperature 298 .15 is refused at 298, not read as 0.15;
// MaxIter 1,000 at 000, not read as 1; MaxIter !5 6 at !5, not read as 6), and for
// a value out of range (an integer beyond long, a real beyond double, or the
// accessor's bound). A word beginning with '#' ends the line.
long KeyInt(const InpLine& line);
long KeyIntPos(const InpLine& line);
long KeyIntNonNeg(const InpLine& line);
double KeyReal(const InpLine& line);
double KeyRealPos(const InpLine& line);
double KeyRealNonNeg(const InpLine& line);
// The first real or integer of a keyword line as the input wrote it, so that a
// refused value is shown as given, never rounded into one that reads as allowed
// (a line built without its texts gives the value in full).
std::string KeyRealText(const InpLine& line);
std::string KeyIntText(const InpLine& line);
// The run ends with "Keyword '%s' has invalid value '%s'." quoting the first real or
// integer of the line as written.
[[noreturn]] void KeyInvalidReal(const InpLine& line);
[[noreturn]] void KeyInvalidInt(const InpLine& line);

// The tokens of text between any of the separator characters, in order.
std::vector<std::string> SplitWords(const std::string& text, const char* seps);

// The re-entrant tokenizer with the semantics of strtok_r.
char* StrTokR(char* text, const char* delims, char** cursor);
