// Curvista: plots the curve tables of a vorn log through gnuplot.
#include "tools/curvista/curvista.h"

#include <string>

#include "tools/curvista/logreader.h"
#include "tools/curvista/options.h"
#include "tools/curvista/plot.h"

int CurvistaMain(int argc, char** argv)
{
    CurvistaSettings s;
    std::string path;
    int opt = CurvistaOptions(argc, argv, s, path);
    if (opt == OptDone) return 0;
    if (opt == OptFailed) return 1;
    // A negative layout means the log could not be opened, and OpenLog has already printed why.
    int layout = GetFileVersion(path);
    if (layout < 0) return 1;
    CurveData data;
    // Only layout 2 goes to the current reader; 1, and also 0 for a log without a readable banner
    // version, go to the older one.
    int rc = layout == 2 ? ReadCurves(path, s, data) : ReadCurvesOld(path, s, data);
    if (rc) return 1;
    return PlotAll(s, data, path);
}
