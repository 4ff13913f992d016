// Pairview's readers: the RDF and term tables of a vorn log, and the file of
// additional delta curves.
#include "tools/pairview/reader.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <sys/stat.h>

namespace {
// Rows of both tables end at a rule holding at least this many dashes.
constexpr const char* Rule33 = "---------------------------------";

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using FileOwner = std::unique_ptr<FILE, FileCloser>;

// A directory opens for reading on Linux and then fails every read, which would pass
// for an empty file; it is refused as a missing file is.
FileOwner OpenForReading(const std::string& path)
{
    FileOwner f(std::fopen(path.c_str(), "r"));
    struct stat st;
    if (f && fstat(fileno(f.get()), &st) == 0 && S_ISDIR(st.st_mode)) f.reset();
    return f;
}

bool ReadLine(FILE* f, char* buf)
{
    buf[0] = '\0';
    return std::fgets(buf, LineBufSize, f) != nullptr;
}

// Reads a number at p as sscanf's "%lf" does, moving p past it.
bool ScanNumber(const char*& p, double& v)
{
    char* end = nullptr;
    double x = std::strtod(p, &end);
    if (end == p) return false;
    v = x;
    p = end;
    return true;
}

// Reads a word at p as sscanf's "%s" does (of any length), moving p past it.
bool ScanWord(const char*& p, std::string& w)
{
    while (*p && std::isspace(static_cast<unsigned char>(*p))) p++;
    if (!*p) return false;
    w.clear();
    while (*p && !std::isspace(static_cast<unsigned char>(*p))) w += *p++;
    return true;
}

// The count of numbers at the start of line, at most n, as sscanf reads them.
int ScanNumbers(const char* line, double* v, int n)
{
    const char* p = line;
    int read = 0;
    while (read < n && ScanNumber(p, v[read])) read++;
    return read;
}
}  // namespace

int ReadRdfLog(const std::string& path, PairviewData& data)
{
    FileOwner f = OpenForReading(path);
    if (!f) {
        std::fprintf(stderr, "Can't open file '%s'\n", path.c_str());
        return 1;
    }
    char line[LineBufSize];
    int state = 0;
    bool stop = false;
    while (!stop && ReadLine(f.get(), line)) {
        switch (state) {
        case 0:
            if (std::strstr(line, "Radial distribution functions:")) {
                for (int i = 0; i < 3; i++) ReadLine(f.get(), line);
                state = 1;
            } else if (std::strstr(line, "ED terms with contributions")) {
                for (int i = 0; i < 3; i++) ReadLine(f.get(), line);
                data.terms.emplace_back();
                state = 2;
            }
            break;
        case 1:
            if (std::strstr(line, Rule33)) {
                state = 0;
            } else {
                double v[5];
                if (ScanNumbers(line, v, 5) < 5) {
                    // A row that is not five numbers ends all reading.
                    stop = true;
                    break;
                }
                data.rdf.R.push_back(v[0]);
                data.rdf.Exp.push_back(v[1]);
                data.rdf.Model.push_back(v[2]);
                data.rdf.Delta.push_back(v[3]);
                data.rdf.StDev.push_back(v[4]);
            }
            break;
        case 2:
            if (std::strstr(line, Rule33)) {
                state = 0;
            } else {
                // Every line becomes a point; the third word after the two numbers of a
                // stick line is the molecule name.
                double r = 0.0, c = 0.0;
                std::string name;
                const char* p = line;
                if (ScanNumber(p, r) && ScanNumber(p, c)) {
                    std::string w;
                    for (int i = 0; i < 3 && ScanWord(p, w); i++)
                        if (i == 2) name = w;
                }
                TermSet& set = data.terms.back();
                set.r.push_back(r);
                set.c.push_back(c);
                if (!name.empty()) set.legend = name;
            }
            break;
        }
    }
    f.reset();
    std::printf("%d point(s) has/have been found.\n", data.rdf.Count());
    std::printf("%d set(s) of terms has/have been found.\n", static_cast<int>(data.terms.size()));
    if (data.rdf.Count() == 0) {
        std::printf("No data found! Exiting...\n");
        return 1;
    }
    return 0;
}

int ReadAdCurves(const std::string& path, PairviewData& data)
{
    FileOwner f = OpenForReading(path);
    if (!f) {
        std::printf("Can't open file '%s'\n", path.c_str());
        return 1;
    }
    char line[LineBufSize];
    bool inCurve = false;
    while (ReadLine(f.get(), line)) {
        if (inCurve) {
            double v[2];
            if (ScanNumbers(line, v, 2) == 2) {
                ExtraDeltaCurve& c = data.extra.back();
                c.x.push_back(v[0]);
                c.y.push_back(v[1] * c.mult);
                continue;
            }
            // The first line that is not a point ends the curve and is consumed.
            inCurve = false;
            continue;
        }
        if (!std::strstr(line, "Curve:")) continue;
        const char* p = line;
        std::string word;
        ExtraDeltaCurve c;
        if (!ScanWord(p, word) || !ScanNumber(p, c.shift) || !ScanNumber(p, c.mult)) {
            std::printf("Cannot read shift and/or mult for the additional delta curve %d, exiting.",
                        static_cast<int>(data.extra.size()) + 1);
            return 1;
        }
        data.extra.push_back(c);
        inCurve = true;
    }
    f.reset();
    // A curve without points has no first and last abscissa for its level line.
    for (std::size_t i = 0; i < data.extra.size(); i++)
        if (data.extra[i].x.empty()) {
            std::printf("Additional delta curve %d has no points, exiting.\n", static_cast<int>(i) + 1);
            return 1;
        }
    if (data.extra.empty()) return 0;
    std::printf("%d additional delta curves has/have been read:\n", static_cast<int>(data.extra.size()));
    bool first = true;
    for (std::size_t i = 0; i < data.extra.size(); i++) {
        const ExtraDeltaCurve& c = data.extra[i];
        std::printf(" %d: Number of points:%d; Shift=%f \n", static_cast<int>(i) + 1,
                    static_cast<int>(c.x.size()), c.shift);
        for (double y : c.y)
            if (first || y + c.shift < data.addMin) {
                data.addMin = y + c.shift;
                first = false;
            }
    }
    std::printf("addFmin=%f\n", data.addMin);
    return 0;
}
