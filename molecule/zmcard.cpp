// Z-matrix cards: tokens are classed as real, integer, element symbol or name, and
// the sequence of classes decides the form of the line.
#include "molecule/zmcard.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "core/fatal.h"
#include "core/fields.h"
#include "core/log.h"
#include "core/parser.h"
#include "molecule/periodic.h"

namespace {
// Work copy of a line: 501 characters and the terminating zero.
constexpr std::size_t ZmTextSize = 502;
constexpr const char* ZmSeparators = ", =\r\n\t";

enum TokClass { TokReal, TokInt, TokElement, TokName };

struct Token {
    std::string text;
    TokClass cls = TokName;
    double real = 0.0;
    std::int32_t integer = 0;
};

// An integer beyond the 32-bit range keeps its sign at the limit, so that it stays
// out of every atom range instead of wrapping into one. The limits are symmetric:
// the lowest, -2147483647, leaves room for the step from atom numbers counted from
// 1 to indices counted from 0.
std::int32_t ClampInt(long v)
{
    if (v > INT32_MAX) return INT32_MAX;
    if (v < -INT32_MAX) return -INT32_MAX;
    return static_cast<std::int32_t>(v);
}

// A real that overflows (1.0e999) is no real: it cannot be a value of any kind.
Token Classify(const char* text)
{
    Token t;
    t.text = text;
    double r = 0.0;
    long i = 0;
    if (std::strchr(text, '.') && TextToReal(text, r) && std::isfinite(r)) {
        t.cls = TokReal;
        t.real = r;
    } else if (TextToInt(text, i)) {
        t.cls = TokInt;
        t.integer = ClampInt(i);
    } else if (IsElement(text)) {
        t.cls = TokElement;
    } else {
        t.cls = TokName;
    }
    return t;
}

bool IsParam(const Token& t)
{
    return t.cls == TokReal || t.cls == TokName;
}

// Stores parameter k (1..3) of the card: a real as its value, a name as its name.
void SetParam(ZmCard& card, int k, const Token& t)
{
    double* value[] = {&card.value1, &card.value2, &card.value3};
    char* name[] = {card.name1, card.name2, card.name3};
    if (t.cls == TokReal)
        *value[k - 1] = t.real;
    else
        StrLCpy(name[k - 1], t.text.c_str(), ZmNameMax + 1);
}

// The body of an internal or Cartesian card (the tokens after the head); false
// when it has none of the forms.
bool ParseBody(const std::vector<Token>& b, ZmCard& card)
{
    const std::size_t n = b.size();
    if (n == 0) return true;
    if (n == 3 && IsParam(b[0]) && IsParam(b[1]) && IsParam(b[2])) {
        for (int k = 1; k <= 3; k++) SetParam(card, k, b[k - 1]);
        card.cartesian = 1;
        return true;
    }
    if (n > 7) return false;
    // I P [I P [I [P [I]]]]: integers at even places, parameters at odd places,
    // a trailing integer after two or three pairs is the definition type.
    const bool withVariant = (n == 5 || n == 7);
    const std::size_t pairs = withVariant ? (n - 1) / 2 : n / 2;
    if (!withVariant && n % 2 != 0) return false;
    if (n == 3) return false;  // I P I: an integer after one parameter
    for (std::size_t p = 0; p < pairs; p++)
        if (b[2 * p].cls != TokInt || !IsParam(b[2 * p + 1])) return false;
    if (withVariant && b[n - 1].cls != TokInt) return false;
    std::int32_t* ref[] = {&card.refAtom1, &card.refAtom2, &card.refAtom3};
    for (std::size_t p = 0; p < pairs; p++) {
        *ref[p] = b[2 * p].integer;
        SetParam(card, static_cast<int>(p) + 1, b[2 * p + 1]);
    }
    if (withVariant) card.variant = b[n - 1].integer;
    return true;
}
} // namespace

int ZmParseCard(const char* text, ZmCard& card, ZmVar& var)
{
    if (!text) return 0;
    card.name1[0] = card.name2[0] = card.name3[0] = '\0';

    char work[ZmTextSize];
    StrLCpy(work, text, sizeof work);
    std::vector<Token> tok;
    char* cursor = nullptr;
    for (char* t = StrTokR(work, ZmSeparators, &cursor); t;
         t = StrTokR(nullptr, ZmSeparators, &cursor))
        tok.push_back(Classify(t));
    if (tok.empty()) return 0;

    // Variables: a name, a value, then an optional sigma and an optional group.
    if (tok[0].cls == TokName) {
        const std::size_t n = tok.size();
        if (n < 2 || n > 4 || tok[1].cls != TokReal) return 0;
        double sigma = 0.0;
        std::int32_t group = 0;
        if (n == 3) {
            if (tok[2].cls == TokReal)
                sigma = tok[2].real;
            else if (tok[2].cls == TokInt)
                group = tok[2].integer;
            else
                return 0;
        } else if (n == 4) {
            if (tok[2].cls != TokReal || tok[3].cls != TokInt) return 0;
            sigma = tok[2].real;
            group = tok[3].integer;
        }
        StrLCpy(var.name, tok[0].text.c_str(), ZmNameMax + 1);
        var.value = tok[1].real;
        var.sigma = sigma;
        var.group = group;
        return 2;
    }

    // Cards: [I] E [R] body.
    std::size_t at = 0;
    std::int32_t number = 0;
    if (tok[0].cls == TokInt) {
        if (tok.size() < 2 || tok[1].cls != TokElement) return 0;
        number = tok[0].integer;
        at = 1;
    }
    if (tok[at].cls != TokElement) return 0;
    const std::string& sym = tok[at].text;
    at++;
    std::vector<Token> rest(tok.begin() + static_cast<long>(at), tok.end());

    // Exactly three parameters after the symbol are x, y, z without a mass.
    double mass = 0.0;
    bool cartesianNoMass =
        rest.size() == 3 && IsParam(rest[0]) && IsParam(rest[1]) && IsParam(rest[2]);
    if (!cartesianNoMass && !rest.empty() && rest[0].cls == TokReal) {
        mass = rest[0].real;
        rest.erase(rest.begin());
    }

    ZmCard parsed;
    if (rest.size() >= 2 && rest[0].text == "centroid" && rest[1].cls == TokInt) {
        for (std::size_t i = 1; i < rest.size(); i++) {
            if (rest[i].cls != TokInt)
                Fatal(Msg("Invalid centroid card, indices of reference atoms must be integers:\n%s",
                          text));
            parsed.centroidAtoms.push_back(rest[i].integer);
        }
        parsed.lineKind = 3;
    } else if (!ParseBody(rest, parsed)) {
        return 0;
    }

    parsed.atomNumber = number;
    parsed.mass = mass;
    parsed.symbol[0] = sym[0];
    parsed.symbol[1] = sym.size() > 1 ? sym[1] : ' ';
    card = std::move(parsed);
    return 1;
}
