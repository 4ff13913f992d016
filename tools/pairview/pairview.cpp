// Pairview: plots the radial distribution functions of a vorn log with its GED terms as
// sticks, through gnuplot.
#include "tools/pairview/pairview.h"

#include <string>
#include <vector>

#include "tools/gnuplot/gnuplot.h"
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
    std::vector<ReadFile> reads = {{path, "the log"}};
    if (s.adfileGiven) reads.push_back({s.adfile, "the file of additional delta curves"});
    return PlotRdf(s, data, reads);
}
