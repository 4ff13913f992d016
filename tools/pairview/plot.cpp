// Pairview's plot: the RDF curves at the top, the GED terms as sticks on a baseline just
// below them, scaled to stay under the curves, and the delta curves below the baseline.
#include "tools/pairview/plot.h"

#include <cstdio>
#include <cstring>

#include "tools/gnuplot/gnuplot.h"

namespace {
// Part of the data span kept free around the curves.
constexpr double MarginPart = 0.05;

// Colours of the first term sets; later sets get gnuplot's own.
constexpr const char* TermColours[] = {"#0072b2", "#117733", "#882255", "#999933",
                                       "#CC6677", "#AA4499", "#88CCEE"};
// Must match the number of entries in TermColours; RdfScript indexes the array only below this
// count and leaves later term sets in gnuplot's own colours.
constexpr int TermColourCount = 7;

// Any kind whose value lies from ImagePng to ImageSvg counts as an image file; PlotRdf then picks
// pngcairo for ImagePng, postscript for ImageEps and svg for any other.
bool HasImage(const PairviewSettings& s)
{
    return s.imageKind >= ImagePng && s.imageKind <= ImageSvg;
}

// The descriptor the image goes onto when it is standard output; -1 when it is written
// by its name.
int ImageFd(const PairviewSettings& s)
{
    return s.imageOnStdout ? s.drawFd : -1;
}

// Integer division of the width: at 1200 pixels SVG text gets size 40 and the other images 24,
// used for the tic labels and both axis labels.
int FontSize(const PairviewSettings& s)
{
    return s.imageKind == ImageSvg ? s.width / 30 : s.width / 50;
}

// vorn writes the largest double for a value it has not got (a point without a
// deviation); every printed form of it reads back at or above this.
constexpr double NotAValueMark = 1.79769e308;

// A value that may enter the y range: finite and not the mark.
bool EntersRange(double v)
{
    // NaN fails both comparisons and an infinity fails one, so neither reaches the extremes in
    // ScaleRdf.
    return v < NotAValueMark && v > -NotAValueMark;
}

std::string Title(const PairviewSettings& s, const std::string& text)
{
    return s.legend ? "title " + GnuplotTitle(text) : std::string("notitle");
}
}  // namespace

// Folds the extremes into the starting values of sc, so sc must be freshly made; the margin,
// baseline, delta shift and y range come from them, and the term factor only ever shrinks from its
// start.
void ScaleRdf(const PairviewSettings& s, const PairviewData& data, RdfScale& sc)
{
    const RdfPoints& p = data.rdf;
    const int n = p.Count();
    for (int i = 0; i < n; i++) {
        for (double v : {p.Exp[i], p.Model[i]}) {
            if (!EntersRange(v)) continue;
            if (v < sc.Fmin) sc.Fmin = v;
            if (v > sc.Fmax) sc.Fmax = v;
        }
        // The delta range is kept apart from the RDF range; a row whose delta is the mark has
        // already given its RDF values above.
        if (!EntersRange(p.Delta[i])) continue;
        if (p.Delta[i] < sc.dFmin) sc.dFmin = p.Delta[i];
        if (p.Delta[i] > sc.dFmax) sc.dFmax = p.Delta[i];
    }
    std::printf("Fmin=%e, Fmax=%e, dFmin=%e, dFmax=%e\n", sc.Fmin, sc.Fmax, sc.dFmin, sc.dFmax);
    // Example: Fmax 2, dFmax 0.5, Fmin 0 and dFmin -0.3 give top 2 and bottom -0.3, so the margin
    // is 0.05 x 2.3 = 0.115.
    const double top = sc.Fmax > sc.dFmax ? sc.Fmax : sc.dFmax;
    const double bottom = sc.Fmin < sc.dFmin ? sc.Fmin : sc.dFmin;
    sc.margin = MarginPart * (top - bottom);
    // The sticks stand one margin under the lowest RDF value, here 0 - 0.115 = -0.115.
    sc.baseline = sc.Fmin - sc.margin;
    // The automatic shift puts the highest delta point one margin under the baseline: -0.115 - 0.5
    // - 0.115 = -0.73, so dFmax lands at -0.23.
    sc.deltaShift = s.dshift == AutoValue ? sc.baseline - sc.dFmax - sc.margin : s.dshift;
    if (s.ymin == AutoValue) {
        // The lowest delta curve, additional ones included, stays inside the range.
        double lowest = sc.dFmin;
        if (!data.extra.empty() && data.addMin < lowest) lowest = data.addMin;
        // With the numbers above and no additional curves, ylo = -0.3 - 0.73 - 0.115 = -1.145; a
        // given ymin is used as it stands.
        sc.ylo = lowest + sc.deltaShift - sc.margin;
    } else {
        sc.ylo = s.ymin;
    }
    sc.yhi = sc.Fmax + sc.margin;

    // No stick may rise above the curves at the grid points next to it.
    for (const TermSet& set : data.terms) {
        // Without two grid points there are no neighbours to probe, so the factor stays as it is.
        if (n < 2) break;
        for (std::size_t t = 0; t < set.r.size(); t++) {
            const double r = set.r[t], c = set.c[t];
            // A zero contribution cannot rise and would divide by zero below.
            if (c == 0.0) continue;
            // k becomes the first grid point at or beyond r, starting from the second, so k - 1 is
            // always a valid index; a stick before the first point is probed at points 0 and 1.
            int k = 1;
            while (k < n && p.R[k] < r) k++;
            // A stick beyond the last grid point never limits the factor.
            if (k == n) continue;
            struct Probe {
                int index;
                double v;
                const char* tag;
            };
            const Probe probes[] = {{k, p.Exp[k], "FE"},
                                    {k, p.Model[k], "FT"},
                                    {k - 1, p.Exp[k - 1], "FE"},
                                    {k - 1, p.Model[k - 1], "FT"}};
            // Only positive curve values limit, and a negative contribution never does; the factor
            // drops so that c times it equals the probed value. Example: c 0.4, factor 1 and FE
            // 0.3 give 0.75. One factor serves every set.
            for (const Probe& pr : probes)
                if (pr.v > 0 && c * sc.termsFactor >= pr.v) {
                    sc.termsFactor = pr.v / c;
                    std::printf("k=%d tf=%f %s=%f \n", pr.index, sc.termsFactor, pr.tag, pr.v);
                }
        }
    }
    std::printf("TermsFactor=%f \n", sc.termsFactor);
    std::printf("DeltaShift=%f \n", sc.deltaShift);
}

// The settings and the plot line are kept apart so PlotRdf can send the plot line a second time
// for the image without the settings.
void RdfScript(const PairviewSettings& s, const PairviewData& data, const RdfScale& sc,
               std::string& settings, std::string& plotLine)
{
    const bool image = HasImage(s);
    const RdfPoints& p = data.rdf;
    std::string& o = settings;
    o += "set encoding iso_8859_1\n";
    if (s.termGiven) AppendF(o, "set terminal %s\n", s.term.c_str());
    if (!s.x2tics) o += "set xtics border nomirror\n";
    if (!s.y2tics) o += "set ytics border nomirror\n";
    if (!s.xtics) o += "set xtics scale 0\n";
    if (!s.ytics) o += "set ytics scale 0\n";
    // A ratio of 0 leaves gnuplot's own aspect.
    if (s.ratio != 0.0) AppendF(o, "set size ratio %f\n", s.ratio);
    if (image) {
        AppendF(o, "set tics font \"Arial, %d\"\n", FontSize(s));
        AppendF(o, "set xlabel \"{/Arial-Italic r}, {/Arial {\305}}\" offset char 0, char -1 font \", %d\"\n",
                FontSize(s));
        AppendF(o, "set ylabel \"{/Arial-Italic P}({/Arial-Italic r})\" font \", %d\"\n", FontSize(s));
    } else {
        o += "set xlabel \"r, A\"\n";
        o += "set ylabel \"P(r)\"\n";
    }
    // The y tic labels are blank: sticks and delta curves are drawn at shifted, scaled levels, so
    // the numbers would not read as their values.
    o += "set format y \"\"\n";
    // The x range spans the first and last RDF rows; ReadRdfLog fails on a log without rows, so
    // both exist here.
    AppendF(o, "set xrange [%f : %f] \n", p.R.front(), p.R.back());
    std::printf("yrange [%f : %f]\n", sc.ylo, sc.yhi);
    AppendF(o, "set yrange [%f : %f]\n", sc.ylo, sc.yhi);
    o += "set pointsize 1.0\n";
    o += "set samples 1000\n";
    if (s.grid) o += "set grid\n";
    AppendF(o, "set style fill transparent solid %4.1f noborder\n", s.efa);

    // Image sizes follow the width: at 1200 pixels the experiment points get size 1.0 x psf and
    // line width 2000/1200, printed as 1.7.
    const double lineBase = image ? 2.5 : 1.5;
    const double pointBase = image ? 1200.0 / s.width : 0.7;
    const double expWidth = image ? 2000.0 / s.width : 1.0;
    const double termBase = image ? 1.6 : 1.2;
    std::string& l = plotLine;
    // Each '-' entry reads the next inline block, so this order must match WriteRdfData: model,
    // experiment, optional error bars, delta, its level line, optional band, one entry per term
    // set, the baseline, then two per additional curve.
    l += "plot ";
    AppendF(l, "'-' using 1:2 smooth csplines %s with lines lw %4.1f lc rgb \"#AA0000\", ",
            Title(s, "Model").c_str(), lineBase * s.mlw);
    AppendF(l, "'-' using 1:2 %s with points pt 6 ps %4.1f lw %4.1f lc rgb \"black\", ",
            Title(s, "Experiment").c_str(), pointBase * s.psf, expWidth);
    if (s.rdfErrBars)
        AppendF(l, "'-' using 1:2:3 notitle with errorbars pt 0 lw %4.1f lc rgb \"%s\", ", 1.0, "black");
    AppendF(l, "'-' using 1:2 notitle with lines lw %4.1f lc rgb \"black\", ", lineBase * s.dlw);
    if (s.deltaLevelErrFill) {
        l += "'-' using 1:2 notitle with lines lc rgb \"black\", ";
        AppendF(l, "'-' using 1:2:3 notitle with filledcurves fillcolor \"%s\"", "black");
    } else {
        l += "'-' using 1:2 notitle with lines lc rgb \"black\"";
    }
    for (std::size_t i = 0; i < data.terms.size(); i++) {
        std::string title = Title(s, data.terms[i].legend);
        if (static_cast<int>(i) < TermColourCount)
            AppendF(l, ", '-' using 1:2 %s with lines lw %4.1f lc rgb \"%s\"", title.c_str(),
                    s.tlw * termBase, TermColours[i]);
        else AppendF(l, ", '-' using 1:2 %s with lines lw %4.1f", title.c_str(), s.tlw * termBase);
    }
    // The baseline entry exists only with term sets, as its data block does.
    if (!data.terms.empty())
        AppendF(l, ", '-' using 1:2 notitle with lines lw %4.1f lc rgb \"black\"", s.tlw * termBase);
    for (std::size_t i = 0; i < data.extra.size(); i++)
        AppendF(l,
                ", '-' using 1:2 notitle with lines lw %4.1f lc rgb \"black\", '-' using 1:2 notitle "
                "with lines lc rgb \"black\"",
                lineBase * s.dlw);
    l += "\n";
}

// Every block ends with a line "e", which closes one '-' entry of the plot line.
void WriteRdfData(const PairviewSettings& s, const PairviewData& data, const RdfScale& sc,
                  std::string& out)
{
    const RdfPoints& p = data.rdf;
    const int n = p.Count();
    // Values are written as read; the mark that ScaleRdf keeps out of the range is not filtered
    // here.
    for (int i = 0; i < n; i++) AppendF(out, "%f %f\n", p.R[i], p.Model[i]);
    out += "e\n";
    for (int i = 0; i < n; i++) AppendF(out, "%f %f\n", p.R[i], p.Exp[i]);
    out += "e\n";
    if (s.rdfErrBars) {
        for (int i = 0; i < n; i++) AppendF(out, "%f %f %f\n", p.R[i], p.Exp[i], s.ef * p.StDev[i]);
        out += "e\n";
    }
    for (int i = 0; i < n; i++) AppendF(out, "%f %f\n", p.R[i], p.Delta[i] + sc.deltaShift);
    out += "e\n";
    for (int i = 0; i < n; i++) AppendF(out, "%f %f\n", p.R[i], sc.deltaShift);
    out += "e\n";
    if (s.deltaLevelErrFill) {
        for (int i = 0; i < n; i++)
            AppendF(out, "%f %f %f\n", p.R[i], sc.deltaShift - s.ef * p.StDev[i],
                    sc.deltaShift + s.ef * p.StDev[i]);
        out += "e\n";
    }
    for (const TermSet& set : data.terms) {
        for (std::size_t t = 0; t < set.r.size(); t++)
            AppendF(out, "%f %f\n", set.r[t], sc.baseline + s.tf * sc.termsFactor * set.c[t]);
        out += "e\n";
    }
    if (!data.terms.empty()) {
        AppendF(out, "%f %f\n", p.R.front(), sc.baseline);
        AppendF(out, "%f %f\n", p.R.back(), sc.baseline);
        out += "e\n";
    }
    for (const ExtraDeltaCurve& c : data.extra) {
        for (std::size_t i = 0; i < c.x.size(); i++)
            AppendF(out, "%f %f\n", c.x[i], c.y[i] + c.shift + sc.deltaShift);
        out += "e\n";
        // The level line runs from the curve's first to last abscissa; ReadAdCurves refuses a
        // curve without points, so both exist.
        AppendF(out, "%f %f\n%f %f\ne\n", c.x.front(), c.shift + sc.deltaShift, c.x.back(),
                c.shift + sc.deltaShift);
    }
}

int PlotRdf(const PairviewSettings& s, const PairviewData& data, const std::vector<ReadFile>& reads)
{
    // The image file is tried before gnuplot starts: a run that cannot write it draws
    // nothing and changes no file.
    ImageOutput image;
    if (HasImage(s)) {
        std::string why = ImageFileProblem(s.imageName, false, reads, ImageFd(s));
        if (why.empty()) why = image.Make("pairview");
        if (!why.empty()) {
            std::fprintf(stderr, "Cannot write image file '%s': %s\n", s.imageName.c_str(), why.c_str());
            return 1;
        }
    }
    RdfScale sc;
    ScaleRdf(s, data, sc);
    GnuplotPipe pipe;
    // The pipe is given drawFd, the standard output gnuplot draws onto; a nonzero result ends the
    // run.
    if (pipe.Open(s.drawFd)) {
        std::printf("Cannot connect to gnuplot pipe\n");
        return 1;
    }
    std::string settings, plotLine, out;
    RdfScript(s, data, sc, settings, plotLine);
    out = settings + plotLine;
    WriteRdfData(s, data, sc, out);
    if (HasImage(s)) {
        // The terminal changes only after the first plot, so with an image the plot is drawn
        // twice, the second time into image.DrawnName() rather than into s.imageName.
        if (s.imageKind == ImagePng) AppendF(out, "set term pngcairo size %d,%d\n", s.width, s.height);
        else if (s.imageKind == ImageEps) out += "set terminal postscript eps enhanced color solid clip\n";
        else AppendF(out, "set terminal svg size %d,%d dynamic enhanced\n", s.width, s.height);
        AppendF(out, "set output %s\n", GnuplotQuoted(image.DrawnName()).c_str());
        // The plot line itself, not "replot": gnuplot 5 replots inline data from
        // memory and would take the data blocks sent again for commands.
        out += plotLine;
        WriteRdfData(s, data, sc, out);
    }
    // Everything goes in one write; a failure shows up in the bit flags Close returns, and any bit
    // gives status 1.
    pipe.Write(out);
    int rc = pipe.Close();
    if (rc & GnuplotWriteFailed)
        std::printf("Cannot write to gnuplot pipe: %s\n", std::strerror(pipe.writeError));
    if (rc & GnuplotCloseFailed) std::printf("Unable to close GnuPlot pipe.\n");
    int status = rc ? 1 : 0;
    if (HasImage(s)) {
        // A gnuplot that failed leaves the named file as it was.
        const std::string why =
            rc ? GnuplotFailure(rc) : image.Deliver(s.imageKind, s.imageName, false, reads, ImageFd(s));
        if (!why.empty()) {
            std::fprintf(stderr, "Cannot write image file '%s': %s\n", s.imageName.c_str(), why.c_str());
            status = 1;
        }
    }
    return status;
}
