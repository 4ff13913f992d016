// Logs with RDF and term tables written in the layout vorn prints them, and runs of the
// real pairview for the tests.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/unit/tools/support/toolproc.h"

constexpr const char* Banner = " VORN 1.7-56-gf0aacc7 for BSD\n";

// One RDF row: R, experiment, model, delta, deviation.
using RdfRow = std::vector<double>;

inline std::string RdfTable(const std::vector<RdfRow>& rows)
{
    // The table is a blank line, a title, a rule of 72 dashes, the header, a second rule, the
    // rows, and a closing rule.
    const std::string rule = " " + std::string(72, '-') + "\n";
    std::string t = " \n Radial distribution functions: \n" + rule +
                    "      R     |  Experimental |     Model    |    Delta     |   St.Dev.    \n" + rule;
    char buf[160];
    for (const RdfRow& r : rows) {
        // R is printed in fixed notation. The other four columns use "% .6e", which leaves room
        // for a sign so the columns line up.
        std::snprintf(buf, sizeof buf, "  %10.6f  % .6e  % .6e  % .6e  % .6e\n", r[0], r[1], r[2], r[3], r[4]);
        t += buf;
    }
    return t + rule;
}

// One stick of a term table.
struct Stick {
    double r;
    double c;
    const char* at1;
    const char* at2;
    int mult;
};

// Every stick is placed between two zero-contribution rows at its own r, so it plots as a spike.
// The table opens with a zero row at r 0 and ends with one at rto, or at the last stick's r + 1
// when rto is not beyond it. For sticks at 1.5 and 2.5 with rto -1, the last row is at 3.5. The
// name appears in both the title and the Mol name column.
inline std::string TermTable(const std::string& name, const std::vector<Stick>& sticks, double rto = -1.0)
{
    const std::string rule = " " + std::string(66, '-') + "\n";
    char buf[400];
    std::snprintf(buf, sizeof buf, " %s> ED terms with contributions. Xmol=%.2e\n", name.c_str(), 1.0);
    std::string t = std::string(" \n") + buf + rule +
                    "       r    |  Contribution  |   At1   At2   |   Mol name   | Mult \n" + rule +
                    "   0.000000       0.000000       ---   ---       --------     ---- \n";
    // foot writes into the shared buf and returns a copy, so the next snprintf cannot overwrite a
    // row that has already been added.
    auto foot = [&](double r) {
        char rs[32];
        std::snprintf(rs, sizeof rs, "%.6f", r);
        std::snprintf(buf, sizeof buf, " %10s       %f                     \n", rs, 0.0);
        return std::string(buf);
    };
    double last = 0.0;
    for (const Stick& s : sticks) {
        char rs[32], cs[32];
        std::snprintf(rs, sizeof rs, "%.6f", s.r);
        std::snprintf(cs, sizeof cs, "%.6e", s.c);
        t += foot(s.r);
        std::snprintf(buf, sizeof buf, " %10s   %12s     %5s %5s        %s       %3d\n", rs, cs, s.at1, s.at2,
                      name.c_str(), s.mult);
        t += buf;
        t += foot(s.r);
        last = s.r;
    }
    t += foot(rto > last ? rto : last + 1.0);
    return t + rule + " \n";
}

// R 1, 2, 3 with Exp 0, 1, 0.5, Model 0.1, 0.9, 0.5 and Delta -0.1, 0.1, 0.
inline std::vector<RdfRow> SmallRdf()
{
    // In each row, Delta is Exp minus Model: 0 - 0.1 = -0.1 and 1 - 0.9 = 0.1.
    return {{1.0, 0.0, 0.1, -0.1, 0.01}, {2.0, 1.0, 0.9, 0.1, 0.02}, {3.0, 0.5, 0.5, 0.0, 0.03}};
}

// Lines are split on '\n' only, so a CR stays at the end of its line. Text that ends with a
// newline gives no trailing empty line.
inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t nl = text.find('\n', at);
        if (nl == std::string::npos) nl = text.size();
        lines.push_back(text.substr(at, nl - at));
        at = nl + 1;
    }
    return lines;
}

// The inline data blocks after each plot line, each point as numbers.
inline std::vector<std::vector<std::vector<double>>> DataBlocks(const std::string& script)
{
    // These are gnuplot inline data blocks. A line starting with "plot " opens data mode and each
    // "e" closes one block, so a plot of several curves gives several blocks. A line that starts
    // with no number, such as an empty one, leaves data mode.
    std::vector<std::vector<std::vector<double>>> blocks;
    bool inData = false;
    std::vector<std::vector<double>> block;
    for (const std::string& line : Lines(script)) {
        if (line.rfind("plot ", 0) == 0) {
            inData = true;
            continue;
        }
        if (!inData) continue;
        if (line == "e") {
            blocks.push_back(block);
            block.clear();
            continue;
        }
        std::vector<double> v;
        const char* p = line.c_str();
        char* end = nullptr;
        // strtod leaves end equal to p when nothing converts, which ends the row.
        for (double x = std::strtod(p, &end); end != p; x = std::strtod(p, &end)) {
            v.push_back(x);
            p = end;
        }
        if (v.empty()) {
            inData = false;
            continue;
        }
        block.push_back(v);
    }
    return blocks;
}

inline std::vector<std::string> PlotLines(const std::string& script)
{
    std::vector<std::string> plots;
    for (const std::string& line : Lines(script))
        if (line.rfind("plot ", 0) == 0) plots.push_back(line);
    return plots;
}

// The pairview binary named by TOOL_BINARY is run through RunTool in dir with args, and pathFirst
// is passed on unchanged.
inline ToolResult RunPairview(const std::vector<std::string>& args, const std::string& dir,
                              const std::string& pathFirst = "")
{
    return RunTool(TOOL_BINARY, "pairview", args, dir, pathFirst);
}
