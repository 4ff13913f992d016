// The input line parser and the keyword-value accessors.
#include "core/parser.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/fatal.h"
#include "core/fpenv.h"
#include "core/log.h"

namespace {
// Separators of the first token (an '=' right after the command word is one) and
// of the further tokens.
constexpr const char* FirstSeps = " \t\r\n,=";
constexpr const char* RestSeps = " \t\r\n,";
} // namespace

bool TextToReal(const char* text, double& value)
{
    if (!*text) return false;
    char* end = nullptr;
    FpTrapsHeld held;
    value = std::strtod(text, &end);
    return *end == '\0';
}

bool TextToInt(const char* text, long& value, int base)
{
    if (!*text) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtol(text, &end, base);
    return *end == '\0';
}

int IsRealText(const char* text)
{
    double v;
    return std::strchr(text, '.') && TextToReal(text, v) ? 1 : 0;
}

int IsIntText(const char* text)
{
    long v;
    return TextToInt(text, v) ? 1 : 0;
}

void FreeLine(InpLine& line)
{
    line = InpLine{};
}

namespace {
// A token a-b of two whole integers.
bool ParseRange(const std::string& tok, CurveRef& ref)
{
    std::size_t dash = tok.find('-');
    if (dash == std::string::npos || dash == 0 || dash + 1 >= tok.size()) return false;
    long a, b;
    if (!TextToInt(tok.substr(0, dash).c_str(), a) || !TextToInt(tok.substr(dash + 1).c_str(), b))
        return false;
    // Numbers that do not fit a curve index are no range: the token stays a word.
    if (a <= INT_MIN || a > INT_MAX || b <= INT_MIN || b > INT_MAX) return false;
    ref.cat = static_cast<int>(a - 1);
    ref.curve = static_cast<int>(b - 1);
    return true;
}

enum class NumberKind { None, Int, Excl, Real, Range };

// The first four token classes of ParseLine, tested in its order; the value of the
// class found goes into iv, rv or ref.
NumberKind ClassifyNumber(const std::string& tok, long& iv, double& rv, CurveRef& ref)
{
    if (TextToInt(tok.c_str(), iv)) return NumberKind::Int;
    if (tok.size() > 1 && tok[0] == '!' && TextToInt(tok.c_str() + 1, iv)) return NumberKind::Excl;
    if (tok.find('.') != std::string::npos && TextToReal(tok.c_str(), rv)) return NumberKind::Real;
    if (ParseRange(tok, ref)) return NumberKind::Range;
    return NumberKind::None;
}
} // namespace

bool ReadsAsNumber(const std::string& tok)
{
    long iv;
    double rv;
    CurveRef ref;
    return ClassifyNumber(tok, iv, rv, ref) != NumberKind::None;
}

int ParseLine(const char* text, InpLine& line)
{
    FreeLine(line);
    if (!text || !*text) return 1;
    if (text[0] == '#') return 2;
    std::string work(text, strnlen(text, InpLineMax));

    std::size_t pos = work.find_first_not_of(FirstSeps);
    if (pos == std::string::npos) return 3;
    std::size_t end = work.find_first_of(FirstSeps, pos);
    if (end == std::string::npos) end = work.size();
    line.name = work.substr(pos, std::min(end - pos, InpNameMax));
    pos = end < work.size() ? end + 1 : end;

    bool targetsFollow = false;
    for (;;) {
        pos = work.find_first_not_of(RestSeps, pos);
        if (pos == std::string::npos) break;
        end = work.find_first_of(RestSeps, pos);
        if (end == std::string::npos) end = work.size();
        std::string tok = work.substr(pos, end - pos);
        pos = end;
        if (tok[0] == '#') break;
        line.tokens.push_back(tok);

        long iv;
        double rv;
        CurveRef ref;
        switch (ClassifyNumber(tok, iv, rv, ref)) {
        case NumberKind::Int:
            line.ints.push_back(iv);
            line.intTexts.push_back(tok);
            continue;
        case NumberKind::Excl:
            line.excl.push_back(iv);
            continue;
        case NumberKind::Real:
            line.reals.push_back(rv);
            line.realTexts.push_back(tok);
            continue;
        case NumberKind::Range:
            (targetsFollow ? line.targets : line.ranges).push_back(ref);
            continue;
        case NumberKind::None:
            break;
        }
        if (tok == ">") {
            targetsFollow = true;
        } else if (std::size_t eq = tok.find('='); eq != std::string::npos) {
            if (eq == 0 || eq + 1 == tok.size())
                Fatal(Msg("Invalid syntax for key=value in '%s'", tok.c_str()));
            line.keys.push_back(tok.substr(0, eq));
            line.values.push_back(tok.substr(eq + 1));
        } else {
            line.words.push_back(tok);
        }
    }
    return 0;
}

int InpLineHasInt(long value, const InpLine& line)
{
    for (long e : line.excl)
        if (e == value) return 0;
    for (long i : line.ints)
        if (i == value) return 1;
    return 0;
}

int InpLineAllowsInt(long value, const InpLine& line)
{
    for (long e : line.excl)
        if (e == value) return 0;
    return 1;
}

namespace {
[[noreturn]] void NoValue(const InpLine& line)
{
    Fatal(Msg("Keyword '%s' has no value.", line.name.c_str()));
}

// With pointHint, the value is an integer given to a real keyword.
[[noreturn]] void InvalidValue(const InpLine& line, const std::string& text, bool pointHint = false)
{
    Fatal(Msg("Keyword '%s' has invalid value '%s'.%s", line.name.c_str(), text.c_str(),
              pointHint ? " A real number is written with a decimal point." : ""));
}

// strtol gives the nearest limit for an integer beyond long and says so only in errno.
bool IntOverflows(const std::string& text)
{
    long v;
    return TextToInt(text.c_str(), v) && errno == ERANGE;
}

// Returns when the value of a keyword line is the first token of its kind as the
// input wrote it; ends the run otherwise, with the messages listed in parser.h. A
// line made in code has no tokens and is taken by its lists alone.
void RequireValueToken(const InpLine& line, bool real)
{
    const std::vector<std::string>& toks = line.tokens;
    if (toks.empty()) return;
    auto isInt = [](const std::string& t) { return IsIntText(t.c_str()) != 0; };
    auto isReal = [&](const std::string& t) { return !isInt(t) && IsRealText(t.c_str()) != 0; };
    std::size_t k = 0;
    while (k < toks.size() && !(real ? isReal(toks[k]) : isInt(toks[k]))) k++;
    if (k == toks.size()) InvalidValue(line, toks[0], real && isInt(toks[0]));
    // A keyword holds one value. A number beside it is a value split by a blank or a
    // comma (1,000; 298 .15; 298. 15), a second value the keyword cannot take, or a
    // group list's excluded number or a curve range (!5, 1-2) written on the wrong
    // line: reading the value alone would drop the other without a word. Words
    // around the value stay allowed, and a word beginning with '#' ended the tokens
    // already.
    for (std::size_t i = 0; i < toks.size(); i++)
        if (i != k && ReadsAsNumber(toks[i])) InvalidValue(line, toks[i]);
}

double FirstReal(const InpLine& line)
{
    RequireValueToken(line, true);
    if (line.reals.empty()) NoValue(line);
    double v = line.reals[0];
    if (!std::isfinite(v)) KeyInvalidReal(line);
    return v;
}
} // namespace

std::string KeyRealText(const InpLine& line)
{
    if (!line.realTexts.empty()) return line.realTexts[0];
    return line.reals.empty() ? std::string() : Msg("%.17g", line.reals[0]);
}

std::string KeyIntText(const InpLine& line)
{
    if (!line.intTexts.empty()) return line.intTexts[0];
    return line.ints.empty() ? std::string() : Msg("%ld", line.ints[0]);
}

void KeyInvalidReal(const InpLine& line)
{
    InvalidValue(line, KeyRealText(line));
}

void KeyInvalidInt(const InpLine& line)
{
    InvalidValue(line, KeyIntText(line));
}

long KeyInt(const InpLine& line)
{
    RequireValueToken(line, false);
    if (line.ints.empty()) NoValue(line);
    if (!line.intTexts.empty() && IntOverflows(line.intTexts[0])) KeyInvalidInt(line);
    return line.ints[0];
}

long KeyIntPos(const InpLine& line)
{
    long v = KeyInt(line);
    if (v <= 0) KeyInvalidInt(line);
    return v;
}

long KeyIntNonNeg(const InpLine& line)
{
    long v = KeyInt(line);
    if (v < 0) KeyInvalidInt(line);
    return v;
}

double KeyReal(const InpLine& line)
{
    return FirstReal(line);
}

double KeyRealPos(const InpLine& line)
{
    double v = FirstReal(line);
    if (v <= 0.0) KeyInvalidReal(line);
    return v;
}

double KeyRealNonNeg(const InpLine& line)
{
    double v = FirstReal(line);
    if (v < 0.0) KeyInvalidReal(line);
    return v;
}

std::vector<std::string> SplitWords(const std::string& text, const char* seps)
{
    std::vector<std::string> words;
    std::size_t pos = 0;
    while ((pos = text.find_first_not_of(seps, pos)) != std::string::npos) {
        std::size_t end = text.find_first_of(seps, pos);
        if (end == std::string::npos) end = text.size();
        words.push_back(text.substr(pos, end - pos));
        pos = end;
    }
    return words;
}

char* StrTokR(char* text, const char* delims, char** cursor)
{
    char* s = text ? text : *cursor;
    if (!s) return nullptr;
    s += std::strspn(s, delims);
    if (!*s) {
        *cursor = s;
        return nullptr;
    }
    char* e = s + std::strcspn(s, delims);
    if (*e) *e++ = '\0';
    *cursor = e;
    return s;
}
