// Curvista's settings record and its option phase: the popt table, the checks of the
// names that go into a gnuplot script, and the echo of the settings.
#pragma once
#include <string>

#include "tools/curvista/types.h"
#include "tools/gnuplot/gnuplot.h"

// A value of xmin or xmax at or below this is "not set".
constexpr double RangeUnset = -1e100;

struct CurvistaSettings {
    int imageKind = ImageNone;
    std::string imageName;
    int width = 1200;
    int height = 800;
    int grid = 0;
    int legend = 0;
    int xtics = 1;
    int ytics = 0;
    int x2tics = 0;
    int y2tics = 0;
    int termGiven = 0;
    int bglp1 = 0;
    int multiplot = 1;
    int autoshifts = 1;
    int smsErrBars = 0;
    int dsmsErrBars = 0;
    int smsErrFill = 0;
    int dsmsErrFill = 0;
    int dsmsLevelErrFill = 0;
    double ratio = 0.0;
    double shiftmult = 0.0;  // 0 acts as 1
    double lw = 1.0;
    double elw = 1.0;
    double psf = 1.0;
    double smsef = 1.0;
    double efa = 0.5;
    double xmin = RangeUnset;
    double xmax = RangeUnset;
    std::string term;
    // The list texts as written, with a flag for each that was given.
    std::string dread, dcombine, data, cread, ccombine, curves;
    bool dreadGiven = false, dcombineGiven = false, dataGiven = false;
    bool creadGiven = false, ccombineGiven = false, curvesGiven = false;
    int table = 1;
    unsigned readMask = TypeAllBits;
    unsigned combineMask = 0;
    SetList readList;
    SetList combineList;
    // Style and point type of the Experimental sM(s) row.
    int smsStyle = 2;
    int smsPointType = 6;
    // Not options; the option phase sets them. The standard output the tool was started
    // with, where gnuplot draws and an image on standard output goes (another descriptor
    // than 1 when the tool's own lines go to standard error), and whether the image file
    // is it.
    int drawFd = 1;
    bool imageOnStdout = false;

    // Any of the five standard-deviation flags.
    bool AnyStdDev() const
    {
        return smsErrBars || dsmsErrBars || smsErrFill || dsmsErrFill || dsmsLevelErrFill;
    }
    // A column of sM(s) deviations that is drawn as the bars or bands of its curve,
    // not as a curve of its own.
    bool DeviationsOnTheirCurve(unsigned bit) const { return bit == TypeSmss && AnyStdDev(); }
};

// Outcome of the option phase.
constexpr int OptRun = 0;     // settings and input path are ready
constexpr int OptDone = 1;    // nothing more to do, exit status 0 (usage shown)
constexpr int OptFailed = 2;  // exit status 1, the messages are printed

// Parses the command line into s and path and echoes the settings. When gnuplot draws
// onto standard output, a pipe or a file (the image file is standard output, or a file
// terminal writes its window plot there), the echo and every later line of the tool go
// to standard error. OptRun, OptDone or OptFailed.
int CurvistaOptions(int argc, char** argv, CurvistaSettings& s, std::string& path);
