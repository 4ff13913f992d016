// Pairview's settings record and its option phase: the popt table, the checks of the
// names that go into a gnuplot script, and the echo of the settings.
#pragma once
#include <string>

#include "tools/gnuplot/gnuplot.h"

// The value of dshift and ymin that means "automatic".
constexpr double AutoValue = 1e100;

struct PairviewSettings {
    int imageKind = ImageNone;
    std::string imageName;
    int width = 1200;
    int height = 800;
    double tf = 1.0;
    double psf = 1.0;
    double ef = 1.0;
    double efa = 0.5;
    double mlw = 1.0;
    double dlw = 1.0;
    double tlw = 1.0;
    double ratio = 0.0;
    int grid = 0;
    int legend = 1;
    int xtics = 1;
    int ytics = 0;
    int x2tics = 0;
    int y2tics = 0;
    int termGiven = 0;
    int rdfErrBars = 0;
    int deltaLevelErrFill = 0;
    double dshift = AutoValue;
    double ymin = AutoValue;
    std::string adfile;
    bool adfileGiven = false;
    std::string term;
    // Not options; the option phase sets them. The standard output the tool was started
    // with, where gnuplot draws and an image on standard output goes (another descriptor
    // than 1 when the tool's own lines go to standard error), and whether the image file
    // is it.
    int drawFd = 1;
    bool imageOnStdout = false;
};

// Outcome of the option phase.
constexpr int OptRun = 0;     // settings and input path are ready
constexpr int OptDone = 1;    // nothing more to do, exit status 0 (usage shown)
constexpr int OptFailed = 2;  // exit status 1, the messages are printed

// Parses the command line into s and path and echoes the settings. When gnuplot draws
// onto standard output, a pipe or a file (the image file is standard output, or a file
// terminal writes its window plot there), the echo and every later line of the tool go
// to standard error. OptRun, OptDone or OptFailed.
int PairviewOptions(int argc, char** argv, PairviewSettings& s, std::string& path);
