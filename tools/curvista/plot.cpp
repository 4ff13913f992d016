// Curvista's plots: every pair of a curve group (rows of sets) and a data group (kinds
// of columns) is one plot, written as a gnuplot script with inline data blocks.
#include "tools/curvista/plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "tools/curvista/shifts.h"
#include "tools/gnuplot/gnuplot.h"

namespace {
// Margins of the x and y ranges, as parts of the data span.
constexpr double RangeMargin = 0.05;

// How the standard deviations of a column are drawn.
enum ErrKind { ErrNone, ErrBars, ErrFillCurve, ErrFillLevel };

struct Entry {
    int set;
    int col;
};

bool HasImage(const CurvistaSettings& s)
{
    return s.imageKind >= ImagePng && s.imageKind <= ImageSvg;
}

// The descriptor the image goes onto when it is standard output; -1 when it is written
// by its name.
int ImageFd(const CurvistaSettings& s)
{
    return s.imageOnStdout ? s.drawFd : -1;
}

int FontSize(const CurvistaSettings& s)
{
    return s.imageKind == ImageSvg ? s.width / 30 : s.width / 50;
}

int RowStyle(const CurvistaSettings& s, int row)
{
    return row == SmsRow ? s.smsStyle : CurveTypeInfo[row].style;
}

int RowPointType(const CurvistaSettings& s, int row)
{
    return row == SmsRow ? s.smsPointType : CurveTypeInfo[row].pointType;
}

ErrKind ColumnErrKind(const CurvistaSettings& s, const PlotState& st, unsigned bit, int col)
{
    if (st.errColumn[col] == 0) return ErrNone;
    if ((bit == TypeSms && s.smsErrBars) || (bit == TypeDsms && s.dsmsErrBars)) return ErrBars;
    if ((bit == TypeSms && s.smsErrFill) || (bit == TypeDsms && s.dsmsErrFill)) return ErrFillCurve;
    if (bit == TypeDsms && s.dsmsLevelErrFill) return ErrFillLevel;
    return ErrNone;
}

// The entries of plot (g, d) in the order of the plot line: every column but
// Experimental sM(s) first, then Experimental sM(s), so that its points lie on top.
std::vector<Entry> PlotEntries(const CurvistaSettings& s, const CurveData& data,
                               const PlotState& st, int g, int d)
{
    std::vector<Entry> entries;
    const std::vector<KeptColumn>& cols = data.columns.kept;
    for (int pass = 1; pass <= 2; pass++)
        for (std::size_t i = 0; i < data.sets.size(); i++) {
            if (data.sets[i].group != g) continue;
            for (std::size_t k = 1; k < cols.size(); k++) {
                if (st.dataGroup[k] != d) continue;
                if (s.DeviationsOnTheirCurve(cols[k].bit)) continue;
                if ((pass == 2) != (cols[k].bit == TypeSms)) continue;
                entries.push_back({static_cast<int>(i), static_cast<int>(k)});
            }
        }
    return entries;
}

bool SeveralInOneWindow(const CurvistaSettings& s, const PlotState& st)
{
    return s.multiplot && st.curveGroups * st.dataGroups > 1;
}

void PlotCounts(const PlotState& st)
{
    std::printf("%d Curve groups to plot.\n", st.curveGroups);
    std::printf("%d Data  groups to plot.\n", st.dataGroups);
}

// The plots a call writes: the current one, or all of them in multiplot mode.
std::vector<std::pair<int, int>> PlotsToWrite(const CurvistaSettings& s, const PlotState& st)
{
    std::vector<std::pair<int, int>> plots;
    if (!s.multiplot) {
        plots.push_back({st.curG, st.curD});
        return plots;
    }
    for (int g = 1; g <= st.curveGroups; g++)
        for (int d = 1; d <= st.dataGroups; d++) plots.push_back({g, d});
    return plots;
}

void WriteBlocks(const CurvistaSettings& s, const CurveData& data, const PlotState& st, int g,
                 int d, std::string& out)
{
    for (const Entry& e : PlotEntries(s, data, st, g, d)) {
        const PlotSet& set = data.sets[e.set];
        const std::vector<double>& x = set.values[0];
        const std::vector<double>& v = set.values[e.col];
        const double sh = set.shift[e.col];
        ErrKind kind = ColumnErrKind(s, st, data.columns.kept[e.col].bit, e.col);
        if (kind != ErrNone) {
            const std::vector<double>& err = set.values[st.errColumn[e.col]];
            for (int i = 0; i < set.npts; i++) {
                if (kind == ErrBars) AppendF(out, "%f %f %f\n", x[i], v[i] + sh, err[i]);
                else if (kind == ErrFillCurve)
                    AppendF(out, "%f %f %f\n", x[i], v[i] + sh - err[i], v[i] + sh + err[i]);
                else AppendF(out, "%f %f %f\n", x[i], sh - err[i], sh + err[i]);
            }
            out += "e\n";
        }
        for (int i = 0; i < set.npts; i++) AppendF(out, "%f %f\n", x[i], v[i] + sh);
        out += "e\n";
    }
}

// Writes plot (g, d). 0; 1 an error (printed).
int WritePlot(const CurvistaSettings& s, CurveData& data, PlotState& st, int g, int d,
              std::string& out)
{
    const std::vector<KeptColumn>& cols = data.columns.kept;
    const bool image = HasImage(s);
    double xlo = 0, xhi = 0;
    bool any = false;
    for (const PlotSet& set : data.sets) {
        if (set.group != g) continue;
        if (!any || set.values[0][0] < xlo) xlo = set.values[0][0];
        if (!any || set.values[0][set.npts - 1] > xhi) xhi = set.values[0][set.npts - 1];
        any = true;
    }
    if (s.autoshifts && AutoShifts(s, data, st.dataGroup, g, d)) return 1;
    double ylo = 0, yhi = 0;
    bool anyY = false;
    for (const PlotSet& set : data.sets) {
        if (set.group != g) continue;
        for (std::size_t k = 1; k < cols.size(); k++) {
            if (st.dataGroup[k] != d) continue;
            for (int i = 0; i < set.npts; i++) {
                double y = set.values[k][i] + set.shift[k];
                if (!EntersRange(set.values[k][i]) || !EntersRange(y)) continue;
                if (!anyY || y < ylo) ylo = y;
                if (!anyY || y > yhi) yhi = y;
                anyY = true;
            }
        }
    }

    out += "set encoding iso_8859_1\n";
    // In a multiplot the terminal is set once before it: gnuplot refuses a change inside.
    if (s.termGiven && !SeveralInOneWindow(s, st)) AppendF(out, "set terminal %s\n", s.term.c_str());
    if (image) {
        AppendF(out, "set tics font \"Arial, %d\"\n", FontSize(s));
        AppendF(out,
                "set xlabel \"{/Arial-Italic s}, {/Arial {\305}^{-1}}\" offset char 0, char -1 "
                "font \", %d\"\n",
                FontSize(s));
    } else {
        out += "set xlabel \"s, A^{-1}\"\n";
    }
    out += "set format y \"\"\n";
    out += "set pointsize 0.5\n";
    if (!s.x2tics) out += "set xtics border nomirror\n";
    if (!s.y2tics) out += "set ytics border nomirror\n";
    if (!s.xtics) out += "set xtics scale 0\n";
    if (!s.ytics) out += "set ytics scale 0\n";
    if (s.ratio != 0.0) AppendF(out, "set size ratio %f\n", s.ratio);
    if (s.grid) out += "set grid\n";
    const double xspan = xhi - xlo;
    // gnuplot refuses an empty range: a flat curve (a background of zeros) gets a span
    // of its own size, at least 1.
    double yspan = yhi - ylo;
    if (!(yspan > 0)) yspan = std::max(std::fabs(yhi), 1.0);
    const double xmin = s.xmin > RangeUnset ? s.xmin : xlo - RangeMargin * xspan;
    const double xmax = s.xmax > RangeUnset ? s.xmax : xhi + RangeMargin * xspan;
    std::printf("xmin=%f\nxmax=%f\n", xmin, xmax);
    AppendF(out, "set xrange [%f : %f]\n", xmin, xmax);
    AppendF(out, "set yrange [%f : %f]\n", ylo - RangeMargin * yspan, yhi + RangeMargin * yspan);
    AppendF(out, "set style fill transparent solid %4.1f noborder\n", s.efa);
    out += "set bars 0.5\n";

    // The axis label names each kind of curve once; in an image rows with the same
    // axis text share it.
    bool inLabel[CurveTypeCount] = {};
    out += "set ylabel \"";
    bool firstLabel = true;
    for (std::size_t k = 1; k < cols.size(); k++) {
        if (st.dataGroup[k] != d) continue;
        if (s.DeviationsOnTheirCurve(cols[k].bit)) continue;
        const int row = cols[k].row;
        if (inLabel[row]) continue;
        bool shared = false;
        for (int r = 0; image && r < CurveTypeCount; r++)
            if (inLabel[r] && !std::strcmp(CurveTypeInfo[r].axis, CurveTypeInfo[row].axis))
                shared = true;
        if (shared) continue;
        if (!firstLabel) out += ", ";
        out += image ? CurveTypeInfo[row].axis : CurveTypeInfo[row].label;
        inLabel[row] = true;
        firstLabel = false;
    }
    out += "\" ";
    if (image) AppendF(out, "font \"Arial, %d\"", FontSize(s));
    out += "\n";

    const double errWidth = (image ? 1800.0 / s.width : 1.0) * s.elw;
    const double pointSize = (image ? 1200.0 / s.width : 0.7) * s.psf;
    const double curveWidth = (image ? 2000.0 / s.width : 1.0) * s.lw;
    std::string line = "plot ";
    bool firstEntry = true;
    for (const Entry& e : PlotEntries(s, data, st, g, d)) {
        const PlotSet& set = data.sets[e.set];
        const int row = cols[e.col].row;
        const CurveType& type = CurveTypeInfo[row];
        const char* prefix = firstEntry ? " " : ", ";
        firstEntry = false;
        std::string title = "notitle";
        if (s.legend) {
            title.clear();
            AppendF(title, "title '%s (%d-%d)'", type.label, set.first, set.second);
        }
        const int style = RowStyle(s, row);
        std::string points;
        AppendF(points, "pt %d ps %4.1f", RowPointType(s, row), pointSize);
        const char* word;
        std::string pointText;
        switch (style) {
        case 1: word = "lines"; pointText = " "; break;
        case 2: word = "points"; pointText = points; break;
        case 3: word = "linespoints"; pointText = points; break;
        case 4: word = " "; pointText = " "; break;
        default:
            std::fprintf(stderr, "Invalid plotting style %d for data type %d\n", style, row);
            return 1;
        }
        ErrKind kind = ColumnErrKind(s, st, cols[e.col].bit, e.col);
        if (kind == ErrBars) {
            AppendF(line, "%s'-' using 1:2:3 notitle with errorbars pt 0 lw %4.1f lc rgb \"%s\", ",
                    prefix, errWidth, type.colour);
            prefix = "";
        } else if (kind != ErrNone) {
            AppendF(line, "%s'-' using 1:2:3 notitle with filledcurves fillcolor \"%s\", ", prefix,
                    type.colour);
            prefix = "";
        }
        AppendF(line, "%s'-' using 1:2 %s with %s %s lw %4.1f lc rgb \"%s\"", prefix, title.c_str(),
                word, pointText.c_str(), curveWidth * type.lwFactor, type.colour);
    }
    line += "\n";
    out += line;
    st.plotLine = line;
    WriteBlocks(s, data, st, g, d, out);
    return 0;
}

// Gives every column matching the combine mask data group 1 (when one does) and every
// other column a group of its own; the same for the sets and the combine list.
void AssignGroups(const CurvistaSettings& s, CurveData& data, PlotState& st)
{
    const std::vector<KeptColumn>& cols = data.columns.kept;
    st.dataGroup.assign(cols.size(), 0);
    st.dataGroups = 0;
    // sM(s) deviations drawn with their curves are no curve: alone they would make a
    // plot without entries, which gnuplot refuses. Combined with curves their values
    // still enter the plot's range.
    auto drawn = [&](std::size_t k) { return !s.DeviationsOnTheirCurve(cols[k].bit); };
    for (std::size_t k = 1; k < cols.size(); k++)
        if ((s.combineMask & cols[k].bit) && drawn(k)) st.dataGroups = 1;
    if (st.dataGroups == 1)
        for (std::size_t k = 1; k < cols.size(); k++)
            if (s.combineMask & cols[k].bit) st.dataGroup[k] = 1;
    for (std::size_t k = 1; k < cols.size(); k++)
        if (!st.dataGroup[k] && drawn(k)) st.dataGroup[k] = ++st.dataGroups;

    st.curveGroups = 0;
    for (PlotSet& set : data.sets) set.group = 0;
    for (PlotSet& set : data.sets)
        if (s.combineList.Holds(set.first, set.second)) {
            set.group = 1;
            st.curveGroups = 1;
        }
    for (PlotSet& set : data.sets)
        if (!set.group) set.group = ++st.curveGroups;
}

int FirstColumn(const CurveData& data, unsigned bit)
{
    for (std::size_t k = 1; k < data.columns.kept.size(); k++)
        if (data.columns.kept[k].bit == bit) return static_cast<int>(k);
    return 0;
}
}  // namespace

int GroupPlots(CurvistaSettings& s, CurveData& data, PlotState& st)
{
    st.errColumn.assign(data.columns.kept.size(), 0);
    const int smss = FirstColumn(data, TypeSmss);
    if (smss) {
        if (int k = FirstColumn(data, TypeSms)) st.errColumn[k] = smss;
        if (int k = FirstColumn(data, TypeDsms)) st.errColumn[k] = smss;
    } else if (s.AnyStdDev()) {
        // Without the column there is nothing to draw the deviations from.
        std::fprintf(stderr, "Warning! No sM(s) standard deviations have been read: they are not "
                             "drawn.\n");
        s.smsErrBars = s.dsmsErrBars = s.smsErrFill = s.dsmsErrFill = s.dsmsLevelErrFill = 0;
    }
    AssignGroups(s, data, st);
    bool empty = false;
    for (std::size_t i = 0; i < data.sets.size(); i++)
        if (data.sets[i].npts == 0) {
            std::printf("No data found in data set # %d\n", static_cast<int>(i));
            empty = true;
        }
    return empty ? 1 : 0;
}

int PlotGroup(const CurvistaSettings& s, CurveData& data, PlotState& st, std::string& out)
{
    PlotCounts(st);
    for (auto [g, d] : PlotsToWrite(s, st))
        if (WritePlot(s, data, st, g, d, out)) return 1;
    return 0;
}

void PlotData(const CurvistaSettings& s, const CurveData& data, const PlotState& st,
              std::string& out)
{
    PlotCounts(st);
    for (auto [g, d] : PlotsToWrite(s, st)) WriteBlocks(s, data, st, g, d, out);
}

std::string NumberedImageName(const std::string& name, int n)
{
    std::size_t slash = name.rfind('/');
    std::size_t at = slash == std::string::npos ? 0 : slash + 1;
    return name.substr(0, at) + std::to_string(n) + "_" + name.substr(at);
}

int PlotAll(CurvistaSettings& s, CurveData& data, const std::string& logPath)
{
    const std::vector<ReadFile> reads = {{logPath, "the log"}};
    PlotState st;
    if (GroupPlots(s, data, st)) return 1;
    const int plots = st.curveGroups * st.dataGroups;
    // Exit status 0 means every image asked for has been written.
    if (HasImage(s) && plots == 0) {
        if (!data.tableFound)
            std::fprintf(stderr, "Curve table %d was not found: no image is written.\n", s.table);
        else
            std::fprintf(stderr, "No set of curve table %d was selected: no image is written.\n",
                         s.table);
        return 1;
    }
    // A log without the table asked for, or without a set of the read list, is no plot:
    // said as Pairview says it of a log without an RDF table.
    if (data.sets.empty()) {
        std::printf("No data found! Exiting...\n");
        return 1;
    }
    if (HasImage(s) && SeveralInOneWindow(s, st)) {
        std::fprintf(stderr, "%d plots in one window cannot be written to one image: use "
                             "--no-multiplot to write one image per plot.\n", plots);
        return 1;
    }
    // Every image file is tried before gnuplot starts: a run that cannot write one
    // draws nothing and changes no file.
    for (int n = 1; HasImage(s) && n <= (s.multiplot ? 1 : plots); n++) {
        const std::string name = s.multiplot ? s.imageName : NumberedImageName(s.imageName, n);
        const std::string why = ImageFileProblem(name, !s.multiplot, reads, ImageFd(s));
        if (!why.empty()) {
            std::fprintf(stderr, "Cannot write image file '%s': %s\n", name.c_str(), why.c_str());
            return 1;
        }
    }
    int status = 0;
    for (int g = 1; g <= st.curveGroups; g++)
        for (int d = 1; d <= st.dataGroups; d++) {
            ImageOutput image;
            std::string imageName;
            if (HasImage(s)) {
                imageName = s.multiplot ? s.imageName : NumberedImageName(s.imageName, ++st.images);
                const std::string why = image.Make("curvista");
                if (!why.empty()) {
                    std::fprintf(stderr, "Cannot write image file '%s': %s\n", imageName.c_str(),
                                 why.c_str());
                    return 1;
                }
            }
            GnuplotPipe pipe;
            if (int err = pipe.Open(s.drawFd)) {
                std::printf("Cannot connect to gnuplot pipe: %s\n", std::strerror(err));
                return 1;
            }
            std::string out;
            if (s.multiplot) {
                if (SeveralInOneWindow(s, st)) {
                    if (s.termGiven) AppendF(out, "set terminal %s\n", s.term.c_str());
                    AppendF(out, "set multiplot layout %d, %d title \"VORN GED curves\"\n",
                            st.curveGroups, st.dataGroups);
                }
            } else {
                st.curG = g;
                st.curD = d;
            }
            if (PlotGroup(s, data, st, out)) return 1;
            pipe.Write(out);
            if (HasImage(s)) {
                out.clear();
                if (s.imageKind == ImagePng)
                    AppendF(out, "set term pngcairo size %d,%d\n", s.width, s.height);
                else if (s.imageKind == ImageEps)
                    out += "set terminal postscript eps enhanced color solid clip\n";
                else AppendF(out, "set terminal svg size %d,%d dynamic enhanced\n", s.width, s.height);
                AppendF(out, "set output %s\n", GnuplotQuoted(image.DrawnName()).c_str());
                // The plot line itself, not "replot": gnuplot 5 replots inline data
                // from memory and would take the data blocks sent again for commands.
                out += st.plotLine;
                PlotData(s, data, st, out);
                pipe.Write(out);
            }
            if (SeveralInOneWindow(s, st)) pipe.Write("unset multiplot\n");
            int rc = pipe.Close();
            if (rc & GnuplotWriteFailed) {
                std::fprintf(stderr, "Cannot write to gnuplot pipe: %s\n",
                             std::strerror(pipe.writeError));
                status = 1;
            }
            if (rc & GnuplotCloseFailed) {
                std::fprintf(stderr, "Unable to close GnuPlot pipe.\n");
                status = 1;
            }
            if (HasImage(s)) {
                // A gnuplot that failed leaves the named file as it was.
                const std::string why =
                    rc ? GnuplotFailure(rc)
                       : image.Deliver(s.imageKind, imageName, !s.multiplot, reads, ImageFd(s));
                if (!why.empty()) {
                    std::fprintf(stderr, "Cannot write image file '%s': %s\n", imageName.c_str(),
                                 why.c_str());
                    status = 1;
                }
            }
            if (s.multiplot) return status;
        }
    return status;
}
