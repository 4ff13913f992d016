// Text graphs in the log: the PLOT SMS graphs of the experimental curves and the
// PLOT POTENTIAL graph of a potential function.
#include "report/plottext.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/fpenv.h"
#include "core/log.h"
#include "core/settings.h"
#include "intensity/curves.h"
#include "molecule/molecule.h"
#include "numerics/machar.h"
#include "report/reportfile.h"
#include "vibration/potential.h"

namespace {
// Marks of the three series, the first taking precedence in a shared cell.
constexpr char SeriesMark[3] = {'#', '*', '@'};

// The nearest cell of a scaled coordinate; an exact half goes to the lower cell.
long Nearest(double v)
{
    const double f = std::floor(v);
    return static_cast<long>(v - f <= 0.5 ? f : f + 1.0);
}

// The cell index of the scaled coordinate v in 0..top.
std::size_t Cell(double v, std::size_t top)
{
    const long c = Nearest(v);
    if (c < 0) return 0;
    return static_cast<std::size_t>(c) > top ? top : static_cast<std::size_t>(c);
}

// The empty grid of height + 1 rows of width + 1 blanks; the sizes come from the
// settings, so a grid too large for memory ends the run.
std::vector<std::string> EmptyGrid(std::size_t width, std::size_t height)
{
    try {
        return std::vector<std::string>(height + 1, std::string(width + 1, ' '));
    } catch (const std::bad_alloc&) {
        Fatal("Memory allocation error.");
    } catch (const std::length_error&) {
        Fatal("Memory allocation error.");
    }
}

// The frame line: as wide as a row of the grid.
void Frame(std::FILE* out, std::size_t width)
{
    std::fputc(' ', out);
    for (std::size_t c = 0; c <= width; c++) std::fputc('-', out);
    std::fputc('\n', out);
}

bool Present(const PlotSeries& s)
{
    return s.n > 0 && s.x && s.y;
}
} // namespace

int PlotText(const PlotSeries& s1, const PlotSeries& s2, const PlotSeries& s3)
{
    const PlotSeries* series[3] = {&s1, &s2, &s3};
    double xmin = MathInfo.xmax, xmax = -MathInfo.xmax, ymin = MathInfo.xmax, ymax = -MathInfo.xmax;
    for (const PlotSeries* s : series) {
        if (!Present(*s)) continue;
        for (int k = 0; k < s->n; k++) {
            xmin = std::fmin(xmin, s->x[k]);
            xmax = std::fmax(xmax, s->x[k]);
            ymin = std::fmin(ymin, s->y[k]);
            ymax = std::fmax(ymax, s->y[k]);
        }
    }
    const std::size_t width = static_cast<std::size_t>(Cfg.Wplot),
                      height = static_cast<std::size_t>(Cfg.Hplot);
    // A scaled coordinate is (v - min) * scale + base. Values that all coincide have
    // no range to scale by: they go to the middle column or row (scale 0, base half
    // the grid), as that is where a line of equal values reads as level.
    double xscale, yscale, xbase = 0.0, ybase = 0.0;
    {
        // A spread beyond the double range gives no scale: refused below.
        FpTrapsHeld held;
        const double xr = xmax - xmin, yr = ymax - ymin;
        if (!std::isfinite(xr) || !std::isfinite(yr) || xr < 0.0 || yr < 0.0) return 1;
        xscale = xr > 0.0 ? static_cast<double>(width) / xr : 0.0;
        yscale = yr > 0.0 ? static_cast<double>(height) / yr : 0.0;
        if (!std::isfinite(xscale) || !std::isfinite(yscale)) return 1;
        if (xr == 0.0) xbase = 0.5 * static_cast<double>(width);
        if (yr == 0.0) ybase = 0.5 * static_cast<double>(height);
    }
    std::vector<std::string> grid = EmptyGrid(width, height);
    // Later series first, so that the earlier ones overwrite them.
    for (int j = 2; j >= 0; j--) {
        const PlotSeries& s = *series[j];
        if (!Present(s)) continue;
        for (int k = 0; k < s.n; k++) {
            const std::size_t c = Cell((s.x[k] - xmin) * xscale + xbase, width);
            const std::size_t r = Cell((s.y[k] - ymin) * yscale + ybase, height);
            grid[r][c] = SeriesMark[j];
        }
    }
    std::FILE* out = ReportFile();
    Frame(out, width);
    for (std::size_t r = height + 1; r-- > 0;) std::fprintf(out, " %s\n", grid[r].c_str());
    Frame(out, width);
    return 0;
}

void PlotSmsCurves()
{
    for (int cat = 0; cat < GedCurveSetCount(); cat++) {
        const GedCurveSet& set = GedCurveSets[static_cast<std::size_t>(cat)];
        for (int curve = 0; curve < set.n(); curve++) {
            const GedCurve& c = set.curves[static_cast<std::size_t>(curve)];
            if (c.npts <= 0) continue;
            LogMsg(" Curve (%d-%d): \n", cat + 1, curve + 1);
            PlotSeries s;
            s.n = c.npts;
            s.x = c.s.data();
            s.y = c.smsExp.data();
            // Only a spread beyond the double range has no scale to place the points by.
            if (PlotText(s, PlotSeries{}, PlotSeries{}) != 0)
                Fatal(Msg("PLOT> %d-%d: Curve cannot be plotted (s from %f to %f, sM(s) from %e to %e).",
                          cat + 1, curve + 1, c.s.front(), c.s.back(),
                          *std::min_element(c.smsExp.begin(), c.smsExp.end()),
                          *std::max_element(c.smsExp.begin(), c.smsExp.end())));
        }
    }
}

void PlotMolPotential(const Molecule& mol)
{
    const std::vector<PotPoint>& curve = mol.pot.PotCurve;
    if (curve.empty()) return;
    LogPrint("\n");
    LogMsg("%s> Potential (# - input values, * - model)\n", mol.name.c_str());
    std::vector<double> x, V, mx, mV;
    double xmin = MathInfo.xmax, xmax = -MathInfo.xmax;
    const std::size_t width = static_cast<std::size_t>(Cfg.Wplot);
    try {
        for (const PotPoint& pt : curve) {
            x.push_back(pt.x);
            V.push_back(pt.V);
            xmin = std::fmin(xmin, pt.x);
            xmax = std::fmax(xmax, pt.x);
        }
        mx.resize(width);
        mV.resize(width);
    } catch (const std::bad_alloc&) {
        Fatal("Memory allocation error.");
    } catch (const std::length_error&) {
        Fatal("Memory allocation error.");
    }
    bool finite = true;
    for (std::size_t k = 0; k < width; k++) {
        // With Wplot 1 the model has its one point at xmin.
        const double step = width > 1 ? (xmax - xmin) / static_cast<double>(width - 1) : 0.0;
        mx[k] = static_cast<double>(k) * step + xmin;
        mV[k] = PotValue(&mol, mx[k]);
        finite = finite && std::isfinite(mV[k]);
    }
    PlotSeries input{static_cast<int>(x.size()), x.data(), V.data()};
    PlotSeries model{static_cast<int>(mx.size()), mx.data(), mV.data()};
    // A model value that is no number has no cell; a spread beyond the double range
    // has no scale.
    if (!finite || PlotText(input, model, PlotSeries{}) != 0)
        Fatal(Msg("PLOT> %s: Potential cannot be plotted (x from %f to %f).", mol.name.c_str(),
                  xmin * DegPerRad, xmax * DegPerRad));
}
