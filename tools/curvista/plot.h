// Curvista's plots: the grouping of columns and sets into plots, the gnuplot script
// with its inline data blocks, and the pipe loop.
#pragma once
#include <string>
#include <vector>

#include "tools/curvista/logreader.h"

// Working state of the plot writer.
struct PlotState {
    std::vector<int> dataGroup;  // per kept column, 0 for the abscissa
    std::vector<int> errColumn;  // per kept column: its standard-deviation column, or 0
    int dataGroups = 0;
    int curveGroups = 0;
    // The plot written when multiplot is off.
    int curG = 0;
    int curD = 0;
    int images = 0;
    // The plot line of the last plot written, sent again for its image.
    std::string plotLine;
};

// Assigns data groups, curve groups and error columns. 0; 1 a set without points
// (printed).
int GroupPlots(CurvistaSettings& s, CurveData& data, PlotState& st);

// Writes the script and data of the current plot (multiplot off) or of every plot into
// out, computing the automatic shifts. 0; 1 an error (printed).
int PlotGroup(const CurvistaSettings& s, CurveData& data, PlotState& st, std::string& out);

// The data blocks of the same plot(s) once more, for the image.
void PlotData(const CurvistaSettings& s, const CurveData& data, const PlotState& st,
              std::string& out);

// The image file of the n-th plot when multiplot is off: the counter goes in front of
// the file's own name, after its directory.
std::string NumberedImageName(const std::string& name, int n);

// Draws every plot through gnuplot; no image may overwrite the log at logPath. The exit
// status: 0; 1 no set was read, a plot could not be drawn or an image not written.
int PlotAll(CurvistaSettings& s, CurveData& data, const std::string& logPath);
