// The line parser, the keyword-value accessors and the number converters, on every
// line of the input: the lexical rules that every reader stands on.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/parser.h"
#include "fuzz/harness.h"
#include "molecule/periodic.h"
#include "vibration/termscan.h"

namespace {
// A broken promise of the parser is a fault of its own: let the fuzzer see it.
void Require(bool ok)
{
    if (!ok) __builtin_trap();
}

void ScanAll(const std::string& text)
{
    const char* p = text.c_str();
    for (int kind = 0; *p; kind = (kind + 1) % 4) {
        const char* before = p;
        int i = 0;
        long l = 0;
        double d = 0.0;
        std::string w;
        ScanResult r = ScanNone;
        switch (kind) {
        case 0: r = ScanInt(p, i); break;
        case 1: r = ScanLong(p, l); break;
        case 2: r = ScanReal(p, d); break;
        case 3: r = ScanWord(p, w); break;
        }
        if (r == ScanOk) {
            Require(p > before);
            Require(kind != 2 || std::isfinite(d));
        } else {
            Require(p == before);
            if (kind == 3) break;  // nothing but white space is left
        }
    }
}

void Line(const std::string& text)
{
    InpLine line;
    if (ParseLine(text.c_str(), line) != 0) {
        Require(line.name.empty() && line.words.empty() && line.ints.empty());
        return;
    }
    Require(!line.name.empty() && line.name.size() <= InpNameMax);
    // A real holds a '.', so strtod can never have read a NaN from it.
    for (double v : line.reals) Require(!std::isnan(v));
    for (const std::string& w : line.words) {
        Require(!w.empty());
        Require(!IsIntText(w.c_str()));
    }
    for (long v : line.ints) Require(InpLineHasInt(v, line) == InpLineAllowsInt(v, line));
    for (std::size_t k = 0; k < line.keys.size(); k++)
        Require(!line.keys[k].empty() && !line.values[k].empty());

    for (const std::string& tok : SplitWords(text, " \t\r\n,=")) {
        double d;
        long l;
        TextToReal(tok.c_str(), d);
        TextToInt(tok.c_str(), l);
        char c1, c2;
        unsigned long long n;
        ParseAtomLabel(tok.c_str(), c1, c2, n);
        ElementZFromText(tok.c_str());
        IsElement(tok.c_str());
    }
    ScanAll(text);
    std::vector<char> copy(text.begin(), text.end());
    copy.push_back('\0');
    char* cursor = nullptr;
    for (char* t = StrTokR(copy.data(), " ,", &cursor); t; t = StrTokR(nullptr, " ,", &cursor))
        Require(*t && !std::strpbrk(t, " ,"));
}

// The keyword accessors end the run on a bad value, so the last line alone meets
// them, chosen by its first character.
void Keyword(const std::string& text)
{
    InpLine line;
    if (ParseLine(text.c_str(), line) != 0) return;
    switch (static_cast<unsigned char>(text[0]) % 6) {
    case 0: KeyInt(line); break;
    case 1: Require(KeyIntPos(line) > 0); break;
    case 2: Require(KeyIntNonNeg(line) >= 0); break;
    case 3: Require(std::isfinite(KeyReal(line))); break;
    case 4: Require(KeyRealPos(line) > 0.0); break;
    case 5: Require(KeyRealNonNeg(line) >= 0.0); break;
    }
}

void Body(const void* arg)
{
    const std::string& text = *static_cast<const std::string*>(arg);
    std::size_t start = 0;
    std::string last;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        last = text.substr(start, end - start);
        Line(last);
        start = end + 1;
    }
    if (!last.empty()) Keyword(last);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    FuzzWithTraps(Body, &text);
    return 0;
}
