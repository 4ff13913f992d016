// Curvista's reader of a vorn log: the banner version, and one curve table in the
// current layout or in the older one that earlier versions wrote.
#include "tools/curvista/logreader.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <sys/stat.h>

namespace {
// At most this many numbers are read from a data row.
constexpr int RowNumbersMax = 20;
// A rule of the current layout holds at least this many dashes.
constexpr const char* Rule16 = "----------------";
// The older layout ends a set with 19 '=' and the table with 19 '-'.
constexpr const char* SetEnd19 = "===================";
// ReadCurvesOld tests a line for SetEnd19 before this, so a line that holds both runs ends a set,
// not the table.
constexpr const char* TableEnd19 = "-------------------";

// FileOwner uses this to close the log on every return of the readers; unique_ptr never calls it
// for a null FILE.
struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using FileOwner = std::unique_ptr<FILE, FileCloser>;

// A directory opens for reading on Linux and then fails every read, which would pass
// for an empty log; it is refused as a missing file is.
FileOwner OpenLog(const std::string& path)
{
    FileOwner f(std::fopen(path.c_str(), "r"));
    struct stat st;
    // The check runs on the opened stream itself; reset closes it through FileCloser, and the
    // refusal is then printed like any failed open.
    if (f && fstat(fileno(f.get()), &st) == 0 && S_ISDIR(st.st_mode)) f.reset();
    if (!f) std::fprintf(stderr, "Cannot open file '%s'\n", path.c_str());
    return f;
}

// The column headers the readers know, with their type bits, in the order searched.
struct KnownHeader {
    // Each text is matched with strstr anywhere in the header line, and its trailing '|' is part
    // of the match.
    const char* text;
    unsigned bit;
};
// Each text is looked for once, so a header written twice in a line counts once. The order here
// only settles matches at the same position, which the stable sort keeps.
constexpr KnownHeader KnownHeaders[] = {
    {"   Total Int.  |", TypeInt},  {"    Red. Int.  |", TypeRint}, {"    Lvl. Int.  |", TypeLint},
    {"   Background  |", TypeBgl},  {"   Exp. sM(s)  |", TypeSms},  {"   Thr. sM(s)  |", TypeTsms},
    {"  Delta sM(s)  |", TypeDsms}, {"   Sec. Func.  |", TypeSec},  {"   At. Scat.   |", TypeIat},
    {"       S      |", TypeS},     {"    Red. Bgl   |", TypeRbgl}, {"    Lvl. Bgl   |", TypeLbgl},
    {"  sM(s) St.dev |", TypeSmss}, {"  Int. St.dev  |", TypeInts}, {"      R      |", TypeR},
    {" Thr. Tot. Int |", TypeTint}, {"   Delta Int.  |", TypeDint},
};

// Reads the header line into the column map and reports what it found. 0; 1 fewer
// than two kept columns (printed). The R column, like S, is an abscissa: it is never
// kept, so that it never becomes a curve.
int ReadHeader(const char* line, const CurvistaSettings& s, ColumnMap& map)
{
    // pos is the offset of a match in the line. Sorted by it, the i-th header found is the i-th
    // number of every data row.
    struct Found {
        std::ptrdiff_t pos;
        unsigned bit;
    };
    std::vector<Found> found;
    for (const KnownHeader& h : KnownHeaders)
        if (const char* p = std::strstr(line, h.text)) found.push_back({p - line, h.bit});
    std::stable_sort(found.begin(), found.end(),
                     [](const Found& a, const Found& b) { return a.pos < b.pos; });
    // headerCount counts every known header found, kept or not, and ReadRow requires exactly this
    // many numbers in a row.
    map.headerCount = static_cast<int>(found.size());
    map.kept.clear();
    std::printf("%d types of data have been found:\n", map.headerCount);
    for (int i = 0; i < map.headerCount; i++) {
        int row = DataTypeIndex(found[i].bit);
        std::printf(" %d %s \n", i, CurveTypeInfo[row].name);
        // Example: headers S, Total Int. and Background, with all three bits in readMask, give
        // headerCount 3 and kept columns at indexes 0, 1 and 2. A header whose bit is not in
        // readMask still counts in headerCount but leaves a gap in the indexes.
        if ((s.readMask & found[i].bit) && found[i].bit != TypeR)
            map.kept.push_back({found[i].bit, row, i});
    }
    int ncol = static_cast<int>(map.kept.size());
    std::printf("%d types of data are subject to process:\n", ncol);
    for (int k = 0; k < ncol; k++)
        std::printf(" %d %s (column %d)\n", k, CurveTypeInfo[map.kept[k].row].name,
                    map.kept[k].index);
    if (ncol <= 1) {
        std::printf("Not enough data for plotting.\n");
        return 1;
    }
    return 0;
}

// Compares bit and index pair by pair, in order; row follows from bit, so it needs no comparison.
bool SameColumns(const std::vector<KeptColumn>& a, const std::vector<KeptColumn>& b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); k++)
        if (a[k].bit != b[k].bit || a[k].index != b[k].index) return false;
    return true;
}

// Gives a new set its value arrays. 0; 1 the set's columns differ from those of the
// sets before it in the table (printed): the plots take one column map for every set.
int GiveColumns(PlotSet& set, const ColumnMap& map, std::vector<KeptColumn>& used, bool first)
{
    // ReadCurves passes first for the table's first accepted set, whose columns then become the
    // reference held in used. ReadCurvesOld always passes true.
    if (!first && !SameColumns(used, map.kept)) {
        std::printf("Columns of set %d-%d differ from those of the sets before it.\n", set.first,
                    set.second);
        return 1;
    }
    used = map.kept;
    // values[k] and shift[k] line up with map.kept[k], and the shifts start at zero.
    set.values.assign(map.kept.size(), {});
    set.shift.assign(map.kept.size(), 0.0);
    return 0;
}

// Reads up to RowNumbersMax numbers as sscanf("%lf %lf ...") would: the count read,
// -1 for a line of white space only.
int ReadNumbers(const char* line, double* v)
{
    // A blank line gives -1, which never equals the headerCount of a header ReadHeader accepted
    // (at least 2). A blank row inside a set is therefore reported as a column count error.
    if (IsBlankLine(line)) return -1;
    int n = 0;
    const char* p = line;
    while (n < RowNumbersMax) {
        char* end = nullptr;
        // strtod skips leading white space and stops at the first text that is not a number: '1.5
        // 2 x 3' gives 2 numbers and ignores the rest.
        double x = std::strtod(p, &end);
        if (end == p) break;
        v[n++] = x;
        p = end;
    }
    return n;
}

// Adds one data row to the set. 0; 1 the row's number count differs from the header
// (printed).
int ReadRow(const char* line, const ColumnMap& map, const CurvistaSettings& s, PlotSet& set)
{
    set.npts++;
    double v[RowNumbersMax];
    int n = ReadNumbers(line, v);
    if (n != map.headerCount) {
        std::printf("Invalid number of columns: expected %d, read %d \n", map.headerCount, n);
        return 1;
    }
    for (std::size_t k = 0; k < map.kept.size(); k++) {
        // index is below headerCount, which equals n here, so v[index] has always been filled.
        double x = v[map.kept[k].index];
        switch (map.kept[k].bit) {
        case TypeBgl:
        case TypeRbgl:
        case TypeLbgl:
            // bglp1 raises every background column by one.
            if (s.bglp1) x += 1.0;
            break;
        case TypeSms:
        case TypeTsms:
        // Example: with scale 4, a sM(s) value of 2 is stored as 0.5. The readers accept only a
        // finite, nonzero scale, or they leave the default of 1.
        case TypeDsms: x /= set.scale; break;
        // With smsef 2 and scale 4, a deviation of 3 becomes 1.5.
        case TypeSmss: x = x * s.smsef / set.scale; break;
        default: break;
        }
        set.values[k].push_back(x);
    }
    return 0;
}

// A scale that the values can be divided by.
bool UsableScale(double scale)
{
    // strtod reads texts such as 'inf' or '0' without setting errno, so these values are refused
    // here.
    return std::isfinite(scale) && scale != 0.0;
}

void SetRead(const CurveData& data)
{
    // This is called only after a set was pushed, so back() exists and the printed number is that
    // set's position in sets.
    std::printf("Set # %d has been read. Number of data points: %d \n",
                static_cast<int>(data.sets.size()) - 1, data.sets.back().npts);
}

bool Accepted(const CurvistaSettings& s, int a, int b)
{
    // An empty read list takes every set.
    return s.readList.Count() == 0 || s.readList.Holds(a, b);
}

std::string WithoutLineFeed(const char* text)
{
    // Used only for the error message: trailing line feeds and carriage returns are cut.
    std::string t = text;
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
    return t;
}
}  // namespace

int IsBlankLine(const char* text)
{
    // An empty text has no character to fail the test, so it counts as blank.
    for (const char* p = text; *p; p++)
        if (!std::strchr(" \t\n\v\f\r", *p)) return 0;
    return 1;
}

bool ReadLine(FILE* f, char* buf, int size)
{
    // fgets leaves buf untouched at the end of the file. Emptying it first means a caller that
    // ignores the result sees an empty line, not the line before.
    buf[0] = '\0';
    return std::fgets(buf, size, f) != nullptr;
}

int GetFileVersion(const std::string& path)
{
    FileOwner f = OpenLog(path);
    if (!f) return -1;
    char line[LineBufSize];
    // A missing first line, or one without ' VORN ', gives 0, and the log then goes to the older
    // reader.
    if (!ReadLine(f.get(), line, LineBufSize) || !std::strstr(line, " VORN ")) return 0;
    // The second word of the banner is the version text.
    const char* p = line;
    // These are the first two runs of non-blank characters; a line with fewer runs leaves words[1]
    // empty.
    std::string words[2];
    for (std::string& w : words) {
        while (*p && std::isspace(static_cast<unsigned char>(*p))) p++;
        while (*p && !std::isspace(static_cast<unsigned char>(*p))) w += *p++;
    }
    if (words[1].empty()) return 0;
    std::string part[3];
    int current = 0;
    // Every 'v' is dropped, and '.' or '-' starts the next part. A third separator ends the scan,
    // so 'v1.7.3-rc' gives the parts 1, 7 and 3.
    for (char c : words[1]) {
        if (c == 'v') continue;
        if (c == '.' || c == '-') {
            if (++current == 3) break;
            continue;
        }
        part[current] += c;
    }
    long long num[3];
    for (int i = 0; i < 3; i++) {
        if (part[i].empty()) return 0;
        errno = 0;
        char* end = nullptr;
        // Base 0 reads a leading 0 as octal and 0x as hex, so the part '010' counts as 8. Any
        // trailing character that is not part of the number makes the version unreadable.
        num[i] = std::strtol(part[i].c_str(), &end, 0);
        if (*end != '\0' || errno == ERANGE) return 0;
    }
    // Parts that make the number leave the int range are no readable version either.
    const long long limit = INT_MAX / 1000000;
    for (long long n : num)
        if (n > limit || n < -limit) return 0;
    // Example: 1.7.3 gives 1000000 + 70000 + 3 = 1070003, which is above NewestOldLayout, so
    // layout 2. 1.6.986 gives exactly 1060986, so layout 1. The parts overlap: 1.100.0 equals
    // 2.0.0.
    long long version = num[0] * 1000000 + num[1] * 10000 + num[2];
    if (version > INT_MAX || version < INT_MIN) return 0;
    std::printf("VORN version: %d\n", static_cast<int>(version));
    if (version == 0) return 0;
    return version > NewestOldLayout ? 2 : 1;
}

int ReadCurves(const std::string& path, const CurvistaSettings& s, CurveData& data)
{
    FileOwner f = OpenLog(path);
    if (!f) return 1;
    char line[LineBufSize];
    // state goes through these steps: 0 finds the table, 1 a set line, 2 its scale, 3 the rule
    // above the header, 4 the header and 5 the rows. tables counts 'GED curves.' lines from 1.
    int tables = 0, state = 0;
    std::vector<KeptColumn> used;
    while (ReadLine(f.get(), line, LineBufSize)) {
        switch (state) {
        case 0:
            if (std::strstr(line, "GED curves.")) {
                tables++;
                ReadLine(f.get(), line, LineBufSize);
                data.sets.clear();
                // Only the s.table-th table is read, because from state 1 on the reader never
                // returns to 0. If the log has fewer tables, the loop runs to the end of the file
                // and returns 0 with tableFound still false.
                if (tables == s.table) {
                    state = 1;
                    data.tableFound = true;
                }
            }
            break;
        case 1:
            // A set that the read list refuses leaves the state at 1. Its scale, header and rows
            // are then passed over until the next 'Set: ' line, though a blank line among them
            // still ends the table.
            if (const char* p = std::strstr(line, "Set: ")) {
                std::string text = p + 5;
                // The set id runs from after 'Set: ' to the first white space.
                text = text.substr(0, text.find_first_of(" \t\n\v\f\r"));
                int a = 0, b = 0;
                if (ParseSetId(text, a, b)) {
                    std::printf("Incorrect format of curve representation: '%s'\n", text.c_str());
                    return 1;
                }
                if (Accepted(s, a, b)) {
                    PlotSet set;
                    set.first = a;
                    set.second = b;
                    data.sets.push_back(set);
                    state = 2;
                }
            } else if (IsBlankLine(line)) {
                return 0;
            }
            break;
        case 2:
            if (const char* p = std::strstr(line, "Scale=")) {
                PlotSet& set = data.sets.back();
                std::string text = p + 6;
                std::size_t blank = text.find_first_of(" \t\n\v\f\r");
                // fgets keeps the line feed, so a blank is found unless the buffer cut the line or
                // the file ends without a line feed; the scale is then 1.
                if (blank != std::string::npos) {
                    text.resize(blank);
                    errno = 0;
                    char* end = nullptr;
                    set.scale = std::strtod(text.c_str(), &end);
                    // errno catches an out-of-range text such as '1e999'. A value that is read but
                    // is zero, infinite or NaN is refused here, and a text with no number at all
                    // is refused below.
                    if (errno || (end != text.c_str() && !UsableScale(set.scale))) {
                        std::fprintf(stderr, "Invalid scale factor for curve %d-%d: '%s'\n",
                                     set.first, set.second, text.c_str());
                        return 1;
                    }
                    if (end == text.c_str()) {
                        std::fprintf(stderr, "No digits were found for ScaleFactor of curve %d-%d\n",
                                     set.first, set.second);
                        return 1;
                    }
                } else {
                    set.scale = 1.0;
                }
                std::printf("Scale(%d-%d)=%e\n", set.first, set.second, set.scale);
                state = 3;
            }
            break;
        case 3:
            // Lines between the scale and the first line of 16 or more dashes are ignored.
            if (std::strstr(line, Rule16)) state = 4;
            break;
        case 4:
            // Every set has its own header. ReadHeader rewrites data.columns and prints its lists
            // each time, and GiveColumns checks them against the first accepted set.
            if (ReadHeader(line, s, data.columns)) return 1;
            if (GiveColumns(data.sets.back(), data.columns, used, data.sets.size() == 1)) return 1;
            ReadLine(f.get(), line, LineBufSize);
            state = 5;
            break;
        case 5:
            // A rule closes the set, and the next set line or a blank line follows it.
            if (std::strstr(line, Rule16)) {
                SetRead(data);
                state = 1;
            } else if (ReadRow(line, data.columns, s, data.sets.back())) {
                return 1;
            }
            break;
        }
    }
    // The end of the file ends the read with 0 in any state, including the middle of a set.
    return 0;
}

int ReadCurvesOld(const std::string& path, const CurvistaSettings& s, CurveData& data)
{
    FileOwner f = OpenLog(path);
    if (!f) return 1;
    char line[LineBufSize];
    int tables = 0, state = 0;
    std::vector<KeptColumn> used;
    while (ReadLine(f.get(), line, LineBufSize)) {
        switch (state) {
        case 0:
            if (std::strstr(line, "GED curves.")) {
                tables++;
                ReadLine(f.get(), line, LineBufSize);
                // The older layout has one header per table, read right after the skipped title
                // line, so the map is reset with each table.
                data.columns = ColumnMap();
                data.sets.clear();
                if (tables == s.table) {
                    state = 1;
                    data.tableFound = true;
                }
            }
            break;
        case 1:
            if (ReadHeader(line, s, data.columns)) return 1;
            ReadLine(f.get(), line, LineBufSize);
            state = 2;
            break;
        case 2:
            if (std::strstr(line, "Curve: ")) {
                // The set is the text in the parentheses closed by the first ')'.
                const char* close = std::strchr(line, ')');
                const char* open = nullptr;
                // open becomes the last '(' before the first ')': 'Curve: 3 (2-5) Scale=0.5 '
                // gives the text 2-5.
                for (const char* p = line; close && p < close; p++)
                    if (*p == '(') open = p;
                // Without a ')', or a '(' before it, the whole line stands in the message.
                std::string setText = open ? std::string(open + 1, close) : WithoutLineFeed(line);
                int a = 0, b = 0;
                if (!open || ParseSetId(setText, a, b)) {
                    std::printf("Incorrect format of curve representation: %s \n", setText.c_str());
                    return 1;
                }
                // The scale stands between the last '=' before the first blank that
                // follows an '=', and that blank.
                const char* eq = std::strchr(line, '=');
                const char* blank = eq ? std::strchr(eq, ' ') : nullptr;
                if (!blank) {
                    std::fprintf(stderr, "No digits were found for ScaleFactor of curve (%d-%d)!\n",
                                 a, b);
                    return 1;
                }
                const char* from = eq;
                // For 'Scale=0.5 ' the text is 0.5. For 'a=Scale=0.5 ' the last '=' before the
                // blank still leaves 0.5.
                for (const char* p = eq; p < blank; p++)
                    if (*p == '=') from = p;
                std::string text(from + 1, blank);
                errno = 0;
                char* end = nullptr;
                double scale = std::strtod(text.c_str(), &end);
                if (errno || (end != text.c_str() && !UsableScale(scale))) {
                    std::fprintf(stderr, "Invalid scale factor (strtod failed) for curve (%d-%d): %s \n",
                                 a, b, text.c_str());
                    return 1;
                }
                if (end == text.c_str()) {
                    std::fprintf(stderr, "No digits were found for ScaleFactor of curve (%d-%d)!\n",
                                 a, b);
                    return 1;
                }
                // The scale is checked before the read list, so a refused set with a bad scale
                // still fails the read. A refused set stays in state 2, and its rows are passed
                // over until the next 'Curve: ' line.
                if (!Accepted(s, a, b)) break;
                PlotSet set;
                set.first = a;
                set.second = b;
                set.scale = scale;
                std::printf("Scale(%d-%d)=%e\n", a, b, scale);
                data.sets.push_back(set);
                // With first set to true no comparison is made and the call cannot fail; all sets
                // of the table share its one header.
                GiveColumns(data.sets.back(), data.columns, used, true);
                ReadLine(f.get(), line, LineBufSize);
                state = 3;
            }
            break;
        case 3:
            // Each set ends with the run of '='. The table ends with the run of '-', which also
            // closes the last set.
            if (std::strstr(line, SetEnd19)) {
                SetRead(data);
                state = 2;
            } else if (std::strstr(line, TableEnd19)) {
                SetRead(data);
                std::printf("End of data table.\n");
                return 0;
            } else if (ReadRow(line, data.columns, s, data.sets.back())) {
                return 1;
            }
            break;
        }
    }
    // Reaching the end of the file without the table's closing run still returns 0.
    return 0;
}
