// Logs with curve tables written in the layout vorn prints them, and runs of the real
// curvista for the tests.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/unit/tools/support/toolproc.h"

// One set of a curve table: its numbers, its scale and its rows (S first).
struct TableSet {
    int first = 1;
    int second = 1;
    double scale = 1.0;
    std::vector<std::vector<double>> rows;
};

constexpr const char* Banner = " VORN 1.7-56-gf0aacc7 for BSD\n";

inline std::string TableRule(std::size_t columns)
{
    return " " + std::string(16 * columns, '-') + "\n";
}

// One " GED curves." table; headers are the column texts after the S column.
inline std::string CurveTable(const std::vector<std::string>& headers,
                              const std::vector<TableSet>& sets)
{
    std::string t = " \n GED curves.\n" + TableRule(headers.size() + 1);
    char buf[128];
    for (const TableSet& s : sets) {
        std::snprintf(buf, sizeof buf, " Set: %d-%d\n", s.first, s.second);
        t += buf;
        std::snprintf(buf, sizeof buf, "  Npts=%d Smin=%.8f Smax=%.8f\n", static_cast<int>(s.rows.size()),
                      s.rows.empty() ? 0.0 : s.rows.front()[0], s.rows.empty() ? 0.0 : s.rows.back()[0]);
        t += buf;
        std::snprintf(buf, sizeof buf, "  Scale=%e VarSc=0 Tfac=1.000000e+00\n", s.scale);
        t += buf;
        t += "  NtoP=0.000000 StoP=0.000000 Lam=0.00000000\n  Std=undefined\n"
             "  sMesd=0.000000e+00 sMdDW=0.000000e+00\n"
             "  sMsigmaStatus=undefined IsigmaStatus=undefined NoiseSeed=3330\n  Int: Model=\n"
             "  Bgl: Q=0.000000e+00 Ninfl=0 NinflThr=-1 RBPSDThr=0.000000e+00 PolPow=-1 StdModBglPow=3\n"
             "  RBPSD: StrRmin=0.000000 StrRmax=0.000000 A, Bgl=0.000000 Str=0.000000 Noise=0.000000 dB\n";
        t += TableRule(headers.size() + 1);
        t += "       S      |";
        for (const std::string& h : headers) t += h;
        t += "\n" + TableRule(headers.size() + 1);
        for (const std::vector<double>& row : s.rows) {
            std::snprintf(buf, sizeof buf, "%13.8f ", row[0]);
            t += buf;
            for (std::size_t k = 1; k < row.size(); k++) {
                std::snprintf(buf, sizeof buf, " % .8e", row[k]);
                t += buf;
            }
            t += "\n";
        }
        t += TableRule(headers.size() + 1);
    }
    return t + " \n";
}

constexpr const char* HSms = "   Exp. sM(s)  |";
constexpr const char* HTsms = "   Thr. sM(s)  |";
constexpr const char* HDsms = "  Delta sM(s)  |";
constexpr const char* HSmss = "  sM(s) St.dev |";
constexpr const char* HInt = "   Total Int.  |";
constexpr const char* HBgl = "   Background  |";

// The lines of a text, without their line feeds.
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

// The inline data blocks of a script, in order: every block after a plot line up to
// its "e" line, each point as numbers.
inline std::vector<std::vector<std::vector<double>>> DataBlocks(const std::string& script)
{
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

// The plot lines of a script.
inline std::vector<std::string> PlotLines(const std::string& script)
{
    std::vector<std::string> plots;
    for (const std::string& line : Lines(script))
        if (line.rfind("plot ", 0) == 0) plots.push_back(line);
    return plots;
}

inline ToolResult RunCurvista(const std::vector<std::string>& args, const std::string& dir,
                              const std::string& pathFirst = "")
{
    return RunTool(TOOL_BINARY, "curvista", args, dir, pathFirst);
}
