// Pairview: plots the radial distribution functions of a vorn log with its GED terms as
// sticks, through gnuplot.
#include "tools/pairview/pairview.h"

#include <string>

#include "tools/pairview/options.h"
#include "tools/pairview/plot.h"
#include "tools/pairview/reader.h"

int PairviewMain(int argc, char** argv)
{
    PairviewSettings s;
    std::string path;
    int opt = PairviewOptions(argc, argv, s, path);
    if (opt == OptDone) return 0;
    if (opt == OptFailed) return 1;
    PairviewData data;
    if (ReadRdfLog(path, data)) return 1;
    if (s.adfileGiven && ReadAdCurves(s.adfile, data)) return 1;
    return PlotRdf(s, data);
}
