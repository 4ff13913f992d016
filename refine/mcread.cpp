// The reader of Monte-Carlo log sections.
#include "refine/mcread.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/fatal.h"
#include "core/fields.h"
#include "core/fpenv.h"
#include "core/log.h"
#include "core/parser.h"
#include "core/runstate.h"

// Each McRead appends one data set here, in the order of the MCREAD commands; McDataSetsFree
// empties the list.
std::vector<McDataSet> McDataSets;

namespace {
void CloseBlock()
{
    // The call with a last argument of -1 ends the block reading that McRead begins with 1 and
    // continues with 0.
    ReadBlock(nullptr, 0, nullptr, nullptr, nullptr, 0, -1);
}

[[noreturn]] void Refuse(const char* fmt, const char* line)
{
    // The block reading is ended before Fatal stops the run; fmt takes the line as its only
    // argument.
    CloseBlock();
    Fatal(Msg(fmt, line));
}

// The blank-separated words of a line (blanks, tabs, line ends).
std::vector<std::string> Words(const char* line)
{
    // Runs of blanks count as one separator, so " 7  1.5\t-2\n" gives the three words "7", "1.5"
    // and "-2", and a blank line gives none.
    std::vector<std::string> w;
    const char* p = line;
    for (;;) {
        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') p++;
        if (!*p) break;
        const char* q = p;
        while (*q && *q != ' ' && *q != '\t' && *q != '\n' && *q != '\r') q++;
        w.emplace_back(p, static_cast<std::size_t>(q - p));
        p = q;
    }
    return w;
}

// A decimal int, the whole word; false otherwise.
bool WordToInt(const std::string& w, int& v)
{
    char* end = nullptr;
    errno = 0;
    const long x = std::strtol(w.c_str(), &end, 10);
    // The whole word must be used, so "12x" stops at 'x' and is refused; the range test matters
    // where long is wider than int.
    if (end == w.c_str() || *end || errno == ERANGE || x < INT_MIN || x > INT_MAX) return false;
    v = static_cast<int>(x);
    return true;
}

// A finite number, the whole word, converted with the traps held; false otherwise.
bool WordToReal(const std::string& w, double& v)
{
    FpTrapsHeld held;
    char* end = nullptr;
    errno = 0;
    v = std::strtod(w.c_str(), &end);
    // "1e999" sets ERANGE and gives infinity; either test refuses it, and "nan" is refused as not
    // finite.
    return end != w.c_str() && !*end && errno != ERANGE && std::isfinite(v);
}

// The number of the line "<word> <word> <number> ..." at position pos.
void IntAt(const char* line, std::size_t pos, int& out)
{
    const std::vector<std::string> w = Words(line);
    // pos counts from 0: "Using MCRandDataSeed: 42" splits into three words and position 2 gives
    // 42.
    if (w.size() <= pos || !WordToInt(w[pos], out)) Refuse("Invalid string '%.50s'", line);
}

bool Blank(const char* line)
{
    for (const char* p = line; *p; p++)
        if (*p != ' ' && *p != '\r' && *p != '\n' && *p != '\t') return false;
    return true;
}

// The header line this program writes begins with "Niter" after the log's blank.
bool IsHeader(const char* line)
{
    if (std::strstr(line, "Niter/First parameters in groups:")) return true;
    const char* p = line;
    while (*p == ' ') p++;
    // The character after "Niter" must end the word, so a line that begins with "Niterations" is
    // not a header.
    return std::strncmp(p, "Niter", 5) == 0 && (p[5] == ' ' || p[5] == '\n' || p[5] == '\r' || p[5] == '\0');
}

void Row(McDataSet& d, const char* line)
{
    const std::vector<std::string> w = Words(line);
    // With 3 columns, the row "7 1.0 2.0 3.0" has four words and found is 3.
    const int found = static_cast<int>(w.size()) - 1;  // the cycle number is not a value
    if (found > d.columns) {
        CloseBlock();
        Fatal(Msg("Unexpected number of values (expected %d, found more then %d) in string:\n %.50s", d.columns,
                  d.columns, line));
    }
    // A row with fewer values would leave its other columns without a value.
    if (found < d.columns) Refuse("Expected value was not found in string '%.50s'", line);
    // Every column grows by one zero first, so all columns stay rows long; a value that fails to
    // convert then ends the run.
    FatalOnAllocFail([&] {
        for (auto& c : d.values) c.push_back(0.0);
    });
    d.rows++;
    for (int k = 0; k < found; k++) {
        double v = 0.0;
        if (!WordToReal(w[static_cast<std::size_t>(k) + 1], v)) Refuse("Expected value was not found in string '%.50s'", line);
        d.values[static_cast<std::size_t>(k)].back() = v;
    }
}
} // namespace

int McHeaderMatches(const McDataSet& d, const std::string& header)
{
    if (d.header.empty()) return 0;
    const auto trim = [](std::string t) {
        while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
        return t;
    };
    // The first character is dropped, which is the log's leading blank; trailing CR and LF are
    // ignored on both sides.
    return trim(d.header.substr(1)) == trim(header) ? 1 : 0;
}

void McDataSetsFree()
{
    McDataSets.clear();
    McDataSets.shrink_to_fit();
}

int McRead(const char* path, const char* tag1, const char* tag2)
{
    LogPrint("Reading MC data....\n");
    std::printf("Reading MC data....");
    std::fflush(stdout);
    // The set is appended before the file is opened, so when the open fails and 1 is returned, an
    // empty set with valid 0 stays in the list.
    FatalOnAllocFail([] { McDataSets.emplace_back(); });
    // The position is kept, and the reference is taken only after ReadBlock.
    const std::size_t index = McDataSets.size() - 1;
    const bool tagged = tag1 && tag2;
    if (ReadBlock(nullptr, 0, tag1, tag2, path, tagged ? 1 : 0, 1) != 0) {
        std::printf("Err\n");
        std::fflush(stdout);
        return 1;
    }
    McDataSet& d = McDataSets[index];
    std::vector<char> buf(McLineBuf);
    // 0 reads the preamble (header, seeds, column count), 1 reads rows, 2 skips an
    // intermediate-results block.
    int state = 0;
    while (ReadBlock(buf.data(), buf.size(), nullptr, nullptr, nullptr, 0, 0) == 0) {
        const char* line = buf.data();
        if (std::strlen(line) >= McLineBuf - 1) {
            CloseBlock();
            Fatal(Msg("String '%.30s'\n is too long! Max allowed length is %d.", line,
                      static_cast<int>(McLineBuf) - 2));
        }
        // Lines starting with '#' are skipped in every state.
        if (line[0] == '#') continue;
        if (state == 0) {
            if (IsHeader(line)) {
                d.header = line;
                d.hasHeader = 1;
            } else if (std::strstr(line, "Using MCRandDataSeed:")) {
                IntAt(line, 2, d.dataSeed);
            } else if (std::strstr(line, "Using MCRandParamsSeed:")) {
                IntAt(line, 2, d.paramsSeed);
            } else if (std::strstr(line, "Collecting statistics for")) {
                int cols = 0;
                const std::vector<std::string> w = Words(line);
                // In "Collecting statistics for N ...", the fourth word is the column count, and
                // at least five words are required.
                if (w.size() < 5 || !WordToInt(w[3], cols) || cols < 0 || cols > McColumnsMax)
                    Refuse("Invalid string '%.50s'", line);
                d.columns = cols;
                FatalOnAllocFail([&] { d.values.assign(static_cast<std::size_t>(cols), {}); });
                state = 1;
            }
        } else if (state == 1) {
            // This test comes before the "Results >>>" test, since the intermediate marker also
            // contains that text.
            if (std::strstr(line, ">>> Intermediate Results >>>")) {
                state = 2;
            } else if (std::strstr(line, "Results >>>") || Blank(line)) {
                break;
            } else {
                Row(d, line);
            }
        } else if (std::strstr(line, "<<< End of Intermediate Results <<<")) {
            state = 1;
        }
    }
    CloseBlock();
    LogMsg(" %d data set(s) has/have been read for %d parameter(s).\n", d.rows, d.columns);
    d.valid = 1;
    // A data set whose data seed or params seed equals that of any earlier set is kept with its
    // rows but marked invalid.
    for (std::size_t k = 0; k < index; k++)
        if (McDataSets[k].dataSeed == d.dataSeed || McDataSets[k].paramsSeed == d.paramsSeed) {
            LogPrint(" Warning! Duplicate seed(s) for data and/or params has/have been detected. MC data set "
                     "deactivated.\n");
            d.valid = 0;
            break;
        }
    std::printf("Ok\n");
    std::fflush(stdout);
    LogPrint("...Ok\n\n");
    return 0;
}

int McReadCommand(const InpLine& line)
{
    const char* cmd = line.name.c_str();
    // Two words name a file; three name two tags of a field in the input file InpPath.
    if (line.nword() != 2 && line.nword() != 3) Fatal(Msg("%s: incorrect syntax.", cmd));
    if (line.words[0] != "VORNMC") Fatal(Msg("%s: invalid field type '%s'", cmd, line.word(0)));
    if (line.nword() == 2) return McRead(line.word(1), nullptr, nullptr);
    return McRead(InpPath, line.word(1), line.word(2));
}
