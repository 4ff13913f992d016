// Curvista's reader of a vorn log: the version in the banner picks the reader, and the
// reader keeps the selected sets and columns of one curve table.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "tools/curvista/options.h"

// Banner versions after this number are read in the current layout.
constexpr int NewestOldLayout = 1060986;

// One kept column: its type bit, its row of CurveTypeInfo and the position of its
// number in a data row.
struct KeptColumn {
    unsigned bit;
    int row;
    int index;
};

// The columns of the last header line read. Kept column 0 is the abscissa (S).
struct ColumnMap {
    int headerCount = 0;
    std::vector<KeptColumn> kept;
};

// One accepted set: one value array and one shift per kept column.
struct PlotSet {
    int first = 0;
    int second = 0;
    double scale = 1.0;
    int npts = 0;
    std::vector<std::vector<double>> values;
    std::vector<double> shift;
    int group = 0;
};

struct CurveData {
    ColumnMap columns;
    std::vector<PlotSet> sets;
    // The table asked for was found in the log.
    bool tableFound = false;
};

// vorn writes the largest double for a point that has no standard deviation (a point
// that robust fitting set aside); every printed form of it reads back at or above this.
constexpr double NoDeviationMark = 1.79769e308;

// A value that may enter a plot's range: finite and not the no-deviation mark.
inline bool EntersRange(double v)
{
    return v < NoDeviationMark && v > -NoDeviationMark;
}

// Reading outcome: 0 read; 1 an error, printed (exit status 1).

// 0 no readable version, 1 older layout, 2 current layout; -1 the file cannot be opened
// (printed).
int GetFileVersion(const std::string& path);

// Reads the selected table in the current layout. 0; 1 an error (printed).
int ReadCurves(const std::string& path, const CurvistaSettings& s, CurveData& data);

// Reads the selected table in the older layout. 0; 1 an error (printed).
int ReadCurvesOld(const std::string& path, const CurvistaSettings& s, CurveData& data);

// 1 when text holds only white space or nothing.
int IsBlankLine(const char* text);

// Reads the next line into buf as fgets does: a longer line comes in parts of
// size - 1 characters. false at the end of the file.
bool ReadLine(FILE* f, char* buf, int size);

// The line buffer of the readers: a longer line is read in parts.
constexpr int LineBufSize = 400;
