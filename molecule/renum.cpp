// The RENUM line of coordinate and term fields.
#include "molecule/renum.h"

#include <string>

#include "core/log.h"
#include "core/parser.h"

namespace {
constexpr const char* RenumSeps = "=, \r\n\t";
} // namespace

int ParseRenum(const char* line, std::vector<RenumPair>& pairs)
{
    // Only a '#' in the very first character marks a comment, whatever follows it.
    if (line[0] == '#') return 3;
    const std::vector<std::string> tokens = SplitWords(line, RenumSeps);
    if (tokens.empty()) return 1;
    if (tokens.size() < 2) return 4;
    std::vector<RenumPair> found;
    for (std::size_t t = 1; t < tokens.size(); t++) {
        const std::string& tok = tokens[t];
        const std::size_t dash = tok.find('-');
        long a = 0, b = 0;
        // Without a '-' the substring is the whole token, so "5" passes this test and then fails
        // with 9, while "x" fails here with 8.
        if (!TextToInt(tok.substr(0, dash).c_str(), a)) return 8;
        if (dash == std::string::npos || !TextToInt(tok.substr(dash + 1).c_str(), b)) return 9;
        if (a < 1 || b < 1) {
            LogMsg("RENUM> Invalid pair: %ld -> %ld \n", a, b);
            return 10;
        }
        // Stored counted from 0: "3-7" becomes {2, 6}.
        found.push_back({a - 1, b - 1});
    }
    // Pairs gather in found first, so a failing token leaves pairs untouched.
    pairs.insert(pairs.end(), found.begin(), found.end());
    return 0;
}
