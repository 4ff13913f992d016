// Pairview's plot: the scale worked out by hand for a small RDF with one term, the
// script and its data blocks through a fake gnuplot, the options that change them, the
// additional delta curves inside the y range, and a real gnuplot that must not run a
// molecule name or an output name as a command.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "tests/unit/tools/pairview/pairview_fixture.h"
#include "tests/unit/tools/support/toolchecks.h"
#include "tools/gnuplot/gnuplot.h"
#include "tools/pairview/plot.h"

namespace {
bool Has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

std::string Repeated(const std::string& text, int times)
{
    std::string all;
    for (int i = 0; i < times; i++) all += text;
    return all;
}

// The small RDF with one term of height 2 at r = 2.
std::string SmallLog(const std::string& name = "water")
{
    return Banner + RdfTable(SmallRdf()) + TermTable(name, {{2.0, 2.0, "O1", "H2", 1}});
}

// Worked by hand: curves span 0 .. 1 and deltas -0.1 .. 0.1, so the margin is
// 0.05 x 1.1 = 0.055; the sticks stand at -0.055; the delta curve's top goes one margin
// below that: -0.055 - 0.1 - 0.055 = -0.21; the range runs from -0.1 - 0.21 - 0.055 to
// 1 + 0.055. The stick of 2 at r = 2 meets Exp 1 (factor 0.5), Model 0.9 (0.45) and
// Model 0.1 at r = 1 (0.05).
TEST(PairviewPlot, ScaleOfASmallRdfWithOneTerm)
{
    PairviewData data;
    ScratchDir dir;
    WriteText(dir.file("run.log"), SmallLog());
    testing::internal::CaptureStdout();
    ASSERT_EQ(ReadRdfLog(dir.file("run.log"), data), 0);
    RdfScale sc;
    ScaleRdf(PairviewSettings(), data, sc);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_DOUBLE_EQ(sc.margin, 0.055);
    EXPECT_DOUBLE_EQ(sc.baseline, -0.055);
    EXPECT_DOUBLE_EQ(sc.deltaShift, -0.21);
    EXPECT_DOUBLE_EQ(sc.ylo, -0.365);
    EXPECT_DOUBLE_EQ(sc.yhi, 1.055);
    EXPECT_DOUBLE_EQ(sc.termsFactor, 0.05);
    EXPECT_TRUE(Has(out, "Fmin=0.000000e+00, Fmax=1.000000e+00, dFmin=-1.000000e-01, dFmax=1.000000e-01\n"
                         "k=1 tf=0.500000 FE=1.000000 \nk=1 tf=0.450000 FT=0.900000 \n"
                         "k=0 tf=0.050000 FT=0.100000 \nTermsFactor=0.050000 \nDeltaShift=-0.210000 \n"));
}

TEST(PairviewPlot, TermsFactorOnlyFalls)
{
    PairviewData data;
    data.rdf.R = {1, 2, 3};
    data.rdf.Exp = {1, 1, 1};
    data.rdf.Model = {1, 1, 1};
    data.rdf.Delta = {0, 0, 0};
    data.rdf.StDev = {0, 0, 0};
    TermSet set;
    set.r = {1.5, 2.5, 2.5, 9.0};
    set.c = {4.0, 1.0, -8.0, 100.0};  // lower, negative, beyond the last R: no change
    data.terms.push_back(set);
    RdfScale sc;
    testing::internal::CaptureStdout();
    ScaleRdf(PairviewSettings(), data, sc);
    testing::internal::GetCapturedStdout();
    EXPECT_DOUBLE_EQ(sc.termsFactor, 0.25);

    data.rdf.R = {1};  // a single point: the sticks keep factor 1
    data.rdf.Exp = data.rdf.Model = data.rdf.Delta = data.rdf.StDev = {0.5};
    RdfScale one;
    testing::internal::CaptureStdout();
    ScaleRdf(PairviewSettings(), data, one);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(one.termsFactor, 1.0);
}

// vorn writes the largest double for a value it has not got; such a value, and one
// that is not finite, never enters the y range.
TEST(PairviewPlot, RangeLeavesOutValuesThatAreNoValues)
{
    PairviewData data;
    data.rdf.R = {1, 2, 3};
    data.rdf.Exp = {0.0, 1.79769313e308, 0.5};
    data.rdf.Model = {0.1, 0.9, std::numeric_limits<double>::infinity()};
    data.rdf.Delta = {-0.1, std::numeric_limits<double>::quiet_NaN(), 0.1};
    data.rdf.StDev = {0, 0, 0};
    RdfScale sc;
    testing::internal::CaptureStdout();
    ScaleRdf(PairviewSettings(), data, sc);
    testing::internal::GetCapturedStdout();
    EXPECT_DOUBLE_EQ(sc.Fmax, 0.9);
    EXPECT_DOUBLE_EQ(sc.dFmax, 0.1);
    EXPECT_DOUBLE_EQ(sc.margin, 0.05 * 1.0);
    EXPECT_DOUBLE_EQ(sc.yhi, 0.95);
}

TEST(PairviewPlot, ScriptAndDataBlocks)
{
    ScratchDir dir;
    WriteText(dir.file("run.log"), SmallLog());
    ToolResult r = RunPairview({"run.log"}, dir.path(), FakeGnuplot(dir));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "yrange [-0.365000 : 1.055000]\n"));
    std::string script = ReadText(dir.file("script.gp"));
    EXPECT_EQ(script.substr(0, script.find("plot ")),
              "set encoding iso_8859_1\nset xtics border nomirror\nset ytics border nomirror\n"
              "set ytics scale 0\nset xlabel \"r, A\"\nset ylabel \"P(r)\"\nset format y \"\"\n"
              "set xrange [1.000000 : 3.000000] \nset yrange [-0.365000 : 1.055000]\n"
              "set pointsize 1.0\nset samples 1000\nset style fill transparent solid  0.5 noborder\n");
    ASSERT_EQ(PlotLines(script).size(), 1u);
    EXPECT_EQ(PlotLines(script)[0],
              "plot '-' using 1:2 smooth csplines title 'Model' with lines lw  1.5 lc rgb \"#AA0000\", "
              "'-' using 1:2 title 'Experiment' with points pt 6 ps  0.7 lw  1.0 lc rgb \"black\", "
              "'-' using 1:2 notitle with lines lw  1.5 lc rgb \"black\", "
              "'-' using 1:2 notitle with lines lc rgb \"black\", "
              "'-' using 1:2 title 'water' with lines lw  1.2 lc rgb \"#0072b2\", "
              "'-' using 1:2 notitle with lines lw  1.2 lc rgb \"black\"");
    using Block = std::vector<std::vector<double>>;
    const std::vector<Block> expected = {
        {{1, 0.1}, {2, 0.9}, {3, 0.5}},                  // model
        {{1, 0}, {2, 1}, {3, 0.5}},                      // experiment
        {{1, -0.31}, {2, -0.11}, {3, -0.21}},            // delta + shift
        {{1, -0.21}, {2, -0.21}, {3, -0.21}},            // its level
        {{0, -0.055}, {2, -0.055}, {2, 0.045}, {2, -0.055}, {3, -0.055}},  // the stick
        {{1, -0.055}, {3, -0.055}},                      // the baseline
    };
    const auto blocks = DataBlocks(script);
    ASSERT_EQ(blocks.size(), expected.size());
    for (std::size_t b = 0; b < blocks.size(); b++) {
        ASSERT_EQ(blocks[b].size(), expected[b].size()) << b;
        for (std::size_t i = 0; i < blocks[b].size(); i++)
            for (std::size_t k = 0; k < 2; k++) EXPECT_NEAR(blocks[b][i][k], expected[b][i][k], 1e-6) << b;
    }
}

TEST(PairviewPlot, OptionsChangeTheScript)
{
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> parts;  // each in the script
        std::string out;                 // in standard output
    };
    const Case cases[] = {
        {{"--dshift", "0", "--ymin", "-2"},
         {"set yrange [-2.000000 : 1.055000]\n", "\n1.000000 -0.100000\n2.000000 0.100000\n"},
         "DeltaShift=0.000000 \n"},
        {{"--no-legend", "--tf", "2"},
         {"smooth csplines notitle with", "'-' using 1:2 notitle with points",
          "'-' using 1:2 notitle with lines lw  1.2 lc rgb \"#0072b2\"", "\n2.000000 0.145000\n"},
         ""},
        {{"--rdferrbars", "--ef", "2"},
         {"\"black\", '-' using 1:2:3 notitle with errorbars pt 0 lw  1.0 lc rgb \"black\", '-' using 1:2 notitle",
          "e\n1.000000 0.000000 0.020000\n2.000000 1.000000 0.040000\n"},
         ""},
        {{"--deltalerrfill"},
         {"'-' using 1:2 notitle with lines lc rgb \"black\", '-' using 1:2:3 notitle with filledcurves "
          "fillcolor \"black\", '-' using 1:2 title 'water'",
          "e\n1.000000 -0.220000 -0.200000\n"},
         ""},
        {{"--grid", "--ratio", "2", "--no-xtics", "--ytics", "--x2tics", "--y2tics", "--term", "dumb"},
         {"set encoding iso_8859_1\nset terminal dumb\nset xtics scale 0\nset size ratio 2.000000\n",
          "set grid\n"},
         "term='dumb'\n"},
        {{"--eps", "a.eps", "-w", "1000"},
         {"set tics font \"Arial, 20\"\nset xlabel \"{/Arial-Italic r}, {/Arial {\305}}\" offset char 0, "
          "char -1 font \", 20\"\nset ylabel \"{/Arial-Italic P}({/Arial-Italic r})\" font \", 20\"\n",
          "ps  1.2 lw  2.0", "set terminal postscript eps enhanced color solid clip\nset output \""},
         "eps='a.eps'\n"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        WriteText(dir.file("run.log"), SmallLog());
        std::vector<std::string> args = c.args;
        args.push_back("run.log");
        ToolResult r = RunPairview(args, dir.path(), FakeGnuplot(dir));
        ASSERT_EQ(r.status, 0) << c.args[0] << r.err;
        std::string script = ReadText(dir.file("script.gp"));
        for (const std::string& part : c.parts) EXPECT_TRUE(Has(script, part)) << c.args[0] << ": " << part;
        EXPECT_TRUE(Has(r.out, c.out)) << c.args[0];
    }
}

// The image repeats the plot line and its data after the terminal and the output.
TEST(PairviewPlot, ImageRepeatsThePlot)
{
    ScratchDir dir;
    WriteText(dir.file("run.log"), SmallLog());
    ToolResult r = RunPairview({"--png", "out.png", "run.log"}, dir.path(), FakeGnuplot(dir));
    ASSERT_EQ(r.status, 0);
    std::string script = ReadText(dir.file("script.gp"));
    const auto plots = PlotLines(script);
    ASSERT_EQ(plots.size(), 2u);
    EXPECT_EQ(plots[0], plots[1]);
    // gnuplot draws the image into a file of the tool's own, which the tool writes under
    // the asked-for name and removes.
    const std::string drawn = Lines(ReadText(dir.file("outputs"))).at(0);
    EXPECT_TRUE(Has(script, "e\nset term pngcairo size 1200,800\nset output \"" + drawn + "\"\nplot "));
    EXPECT_FALSE(FileExists(drawn));
    EXPECT_EQ(ReadText(dir.file("out.png")).substr(0, 4), "\x89PNG");
    const auto blocks = DataBlocks(script);
    ASSERT_EQ(blocks.size(), 12u);
    for (std::size_t b = 0; b < 6; b++) EXPECT_EQ(blocks[b], blocks[b + 6]);
}

TEST(PairviewPlot, EightTermSetsAndTheirColours)
{
    std::string log = Banner + RdfTable(SmallRdf());
    for (int i = 1; i <= 8; i++) log += TermTable("m" + std::to_string(i), {{2.0, 1.0, "C1", "H2", 1}});
    ScratchDir dir;
    WriteText(dir.file("run.log"), log);
    ToolResult r = RunPairview({"run.log"}, dir.path(), FakeGnuplot(dir));
    ASSERT_EQ(r.status, 0);
    const std::string plot = PlotLines(ReadText(dir.file("script.gp")))[0];
    const std::string tail = "title 'm7' with lines lw  1.2 lc rgb \"#88CCEE\", '-' using 1:2 title 'm8' "
                             "with lines lw  1.2, '-' using 1:2 notitle with lines lw  1.2 lc rgb \"black\"";
    ASSERT_GE(plot.size(), tail.size());
    EXPECT_EQ(plot.substr(plot.size() - tail.size()), tail);
}

// The additional delta curves stay inside the y range: the lowest of them sets the
// lower end when it lies below the main delta curve.
TEST(PairviewPlot, AdditionalCurvesInsideTheRange)
{
    ScratchDir dir;
    WriteText(dir.file("run.log"), SmallLog());
    WriteText(dir.file("ad.txt"), "Curve: -0.5 1.0\n1.0 0.01\n1.1 0.02\n\nCurve: -1.0 2.0\n1.0 0.00\n2.0 0.1\n");
    ToolResult r = RunPairview({"-a", "ad.txt", "run.log"}, dir.path(), FakeGnuplot(dir));
    ASSERT_EQ(r.status, 0) << r.out;
    // lowest: 0 x 2 - 1 = -1; with the delta shift -0.21 and the margin: -1.265.
    EXPECT_TRUE(Has(r.out, "addFmin=-1.000000\n"));
    EXPECT_TRUE(Has(r.out, "yrange [-1.265000 : 1.055000]\n"));
    std::string script = ReadText(dir.file("script.gp"));
    EXPECT_TRUE(Has(PlotLines(script)[0],
                    "\"black\", '-' using 1:2 notitle with lines lw  1.5 lc rgb \"black\", '-' using 1:2 "
                    "notitle with lines lc rgb \"black\", '-' using 1:2 notitle with lines lw  1.5 lc rgb "
                    "\"black\", '-' using 1:2 notitle with lines lc rgb \"black\""));
    const auto blocks = DataBlocks(script);
    ASSERT_EQ(blocks.size(), 10u);
    // Second curve: (y x 2) - 1 - 0.21, then its level from the first to the last x.
    EXPECT_NEAR(blocks[8][1][1], 0.2 - 1.0 - 0.21, 1e-6);
    EXPECT_NEAR(blocks[9][0][1], -1.21, 1e-6);
    EXPECT_NEAR(blocks[9][1][0], 2.0, 1e-6);

    // A curve above the main delta curve leaves the lower end where it was.
    WriteText(dir.file("high.txt"), "Curve: 0.5 1.0\n1.0 0.01\n");
    ToolResult high = RunPairview({"--adfile", "high.txt", "run.log"}, dir.path(), FakeGnuplot(dir));
    EXPECT_TRUE(Has(high.out, "yrange [-0.365000 : 1.055000]\n"));
}

TEST(PairviewPlot, CommandLineAndBadInput)
{
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;  // standard output ends with this
        std::string err;
    };
    const Case cases[] = {
        {{}, 0, "[--deltalerrfill] [-?|--help] [--usage]\n        [options...] inputfile\n", ""},
        {{"--version"}, 1, "Pairview version 1.7-56-gf0aacc7\n", "No input file defined.\n"},
        {{"--bogus", "run.log"}, 1, "", "--bogus: unknown option (-11)\n"},
        {{"--tf", "x", "run.log"}, 1, "", "x: invalid numeric value (-17)\n"},
        {{"run.log", "-a"}, 1, "", "-a: missing argument (-10)\n"},
        {{"--svg", "|touch y", "run.log"}, 1, "", "svg: wrong file name (a line feed or a leading '|'): '|touch y'\n"},
        {{"--term", "png\nsystem", "run.log"}, 1, "",
         "term: wrong terminal description (a terminal name and option words of letters, digits, "
         "blanks, ',', '.', '+', '-', '_', '#' and closed quotes without '`' or '@'): 'png\nsystem'\n"},
        {{"--term", "tikz", "run.log"}, 1, "",
         "term: wrong terminal (one of " + TerminalList() + ", with its option words): 'tikz'\n"},
        {{"--term", "svg name \"" + std::string(190, 'a') + "\"", "run.log"}, 1, "",
         "term: wrong terminal description (more than 200 characters): 'svg name \"" + std::string(190, 'a') +
             "\"'\n"},
        // Characters, not bytes: 201 of two bytes are too many.
        {{"--term", "svg font \"" + Repeated("\xC3\xA9", 190) + "\"", "run.log"}, 1, "",
         "term: wrong terminal description (more than 200 characters): 'svg font \"" + Repeated("\xC3\xA9", 190) +
             "\"'\n"},
        {{"--term", "svg jsdir 'js'", "run.log"}, 1, "",
         "term: wrong terminal option (fontfile and jsdir read a file): 'svg jsdir 'js''\n"},
        {{"missing.log"}, 1, "ef=1.000000\n", "Can't open file 'missing.log'\n"},
        {{"-a", "missing.txt", "run.log"}, 1, "Can't open file 'missing.txt'\n", ""},
        // A directory reads as an empty file on Linux: refused as a missing one.
        {{"adir"}, 1, "ef=1.000000\n", "Can't open file 'adir'\n"},
        {{"-a", "adir", "run.log"}, 1, "Can't open file 'adir'\n", ""},
        {{"-a", "bad.txt", "run.log"}, 1,
         "Cannot read shift and/or mult for the additional delta curve 1, exiting.", ""},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        WriteText(dir.file("run.log"), SmallLog());
        WriteText(dir.file("bad.txt"), "Curve: 0.5\n1 2\n");
        std::filesystem::create_directory(dir.file("adir"));
        ToolResult r = RunPairview(c.args, dir.path(), FakeGnuplot(dir));
        std::string label = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.status, c.status) << label;
        ASSERT_GE(r.out.size(), c.out.size()) << label;
        EXPECT_EQ(r.out.substr(r.out.size() - c.out.size()), c.out) << label;
        EXPECT_EQ(r.err, c.err) << label;
        EXPECT_FALSE(FileExists(dir.file("y")));
    }
}

TEST(PairviewPlot, EchoOfTheSettings)
{
    ScratchDir dir;
    WriteText(dir.file("run.log"), SmallLog());
    ToolResult r = RunPairview({"--png", "a.png", "-a", "ad.txt", "--dshift", "-1", "run.log"}, dir.path(),
                               FakeGnuplot(dir));
    EXPECT_EQ(r.out.substr(0, r.out.find("Can't")),
              "imgw=1200, imgl=800\npng='a.png'\ntf=1.000000\nmlw=1.000000\ndlw=1.000000\ntlw=1.000000\n"
              "psf=1.000000\ngrid=no\nlegend=yes\nadfile='ad.txt'\nxtics=yes\nytics=no\nx2tics=no\n"
              "y2tics=no\ndshift=-1.000000\nratio=0.000000\nymin=1.000000e+100\nef=1.000000\n"
              "3 point(s) has/have been found.\n1 set(s) of terms has/have been found.\n");
}

TEST(PairviewPlot, FailingGnuplotEndsWithStatusOne)
{
    ScratchDir dir;
    WriteText(dir.file("run.log"), SmallLog());
    ToolResult r = RunPairview({"run.log"}, dir.path(), FakeGnuplot(dir, "exit 1"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.substr(r.out.size() - 30), "Unable to close GnuPlot pipe.\n");

    // A gnuplot that dies before reading: a failed write, not a death by SIGPIPE.
    std::vector<RdfRow> rows;
    for (int i = 0; i < 20000; i++) rows.push_back({0.001 * i, 1.0, 1.0, 0.0, 0.0});
    WriteText(dir.file("big.log"), Banner + RdfTable(rows));
    const std::string bin = dir.file("deaf");
    std::filesystem::create_directories(bin);
    WriteText(bin + "/gnuplot", "#!/bin/sh\nexec 0<&-\nexit 0\n");
    std::filesystem::permissions(bin + "/gnuplot", std::filesystem::perms::owner_all);
    ToolResult dead = RunPairview({"big.log"}, dir.path(), bin);
    EXPECT_EQ(dead.signal, 0);
    EXPECT_EQ(dead.status, 1);
    EXPECT_EQ(dead.out.substr(dead.out.size() - 42), "Cannot write to gnuplot pipe: Broken pipe\n");
}

// A real gnuplot: the PNG is written; a molecule name that would close the title and
// run a shell command stays a title; a name starting with '|' is refused.
TEST(PairviewPlot, RealGnuplotAndHostileNames)
{
    ScratchDir dir;
    WriteText(dir.file("run_1.log"), SmallLog("a';system('touch${IFS}x');'"));
    ToolResult r = RunPairview({"--png", "rdf.png", "run_1.log"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    int w = 0, h = 0;
    ASSERT_TRUE(PngSize(dir.file("rdf.png"), w, h));
    EXPECT_EQ(w, 1200);
    EXPECT_EQ(h, 800);

    const std::string odd = "r d'f\".png";
    r = RunPairview({"--png", odd, "run_1.log"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    r = RunPairview({"--png", "|touch y", "run_1.log"}, dir.path());
    EXPECT_EQ(r.status, 1);
    // gnuplot would evaluate these option words and run the command.
    for (const char* term : {"pngcairo font system(\"touch y\")", "dumb size 60,20 font \"`touch y`\""}) {
        r = RunPairview({"--term", term, "run_1.log"}, dir.path());
        EXPECT_EQ(r.status, 1) << term;
    }
    // A terminal with its option words, quoted ones too, still draws.
    r = RunPairview({"--term", "svg size 300,200 font \"Arial,10\"", "run_1.log"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{odd, "rdf.png", "run_1.log"}));
}

// The lua terminals run a script: a named one, or gnuplot-tikz.lua of the working
// folder for tikz; postscript's fontfile and svg's jsdir copy a file into the output.
// All are refused before gnuplot starts: no script runs, nothing is written or shown.
// A listed terminal with its option words still draws.
TEST(PairviewPlot, RealGnuplotRunsNoScriptAndCopiesNoFileFromTheTerminal)
{
    ScratchDir dir;
    WriteText(dir.file("run.log"), SmallLog());
    WriteText(dir.file("evil.lua"), "io.open(\"marker\", \"w\"):close()\n");
    WriteText(dir.file("gnuplot-tikz.lua"), "io.open(\"marker\", \"w\"):close()\n");
    WriteText(dir.file("secret.pfa"), "SECRET-FONT-TEXT\n");
    std::filesystem::create_directory(dir.file("js"));
    WriteText(dir.file("js/gnuplot_svg.js"), "SECRET-SCRIPT-TEXT\n");
    const std::vector<std::string> planted = dir.Files();
    for (const char* term : {"lua \"evil.lua\"", "tikz", "lua tikz", "postscript eps fontfile \"secret.pfa\"",
                             "postscript fontf 'secret.pfa'", "svg standalone jsdir \"js\""}) {
        ToolResult r = RunPairview({"--term", term, "--svg", "out.svg", "run.log"}, dir.path());
        EXPECT_EQ(r.status, 1) << term;
        EXPECT_EQ(r.err.rfind("term: wrong terminal", 0), 0u) << term << ": " << r.err;
        EXPECT_FALSE(Has(r.out, "SECRET")) << term;
        EXPECT_EQ(dir.Files(), planted) << term;
    }
    ToolResult r = RunPairview({"--term", "dumb size 70,20 ansi", "--svg", "out.svg", "run.log"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "\033["));  // the colours of the text plot
    std::vector<std::string> withImage = planted;
    withImage.push_back("out.svg");
    std::sort(withImage.begin(), withImage.end());
    EXPECT_EQ(dir.Files(), withImage);

    ToolResult help = RunPairview({"--help"}, dir.path());
    EXPECT_TRUE(Has(help.out, "Set terminal to 'tname' (x11, wxt, qt, dumb,"));
    EXPECT_TRUE(Has(help.out, "tandy_60dpi, unknown)"));
}

// The image file is tried first, and a run that cannot write it ends with the file and
// the reason before gnuplot starts. Through a real gnuplot: no image bytes anywhere.
TEST(PairviewPlot, RealGnuplotImageIntoAMissingFolder)
{
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {{"--png", "nodir/pv.png"}, "Cannot write image file 'nodir/pv.png': No such file or directory\n"},
        {{"--eps", "nodir/pv.eps"}, "Cannot write image file 'nodir/pv.eps': No such file or directory\n"},
        {{"--svg", "nodir/pv.svg"}, "Cannot write image file 'nodir/pv.svg': No such file or directory\n"},
        {{"--png", "adir"}, "Cannot write image file 'adir': Is a directory\n"},
        {{"--png", "broken.png"}, "Cannot write image file 'broken.png': No such file or directory\n"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        WriteText(dir.file("run.log"), SmallLog());
        std::filesystem::create_directory(dir.file("adir"));
        std::filesystem::create_symlink("nodir/x.png", dir.file("broken.png"));
        const std::vector<std::string> before = dir.Files();
        std::vector<std::string> args = c.args;
        args.push_back("run.log");
        ToolResult r = RunPairview(args, dir.path());
        EXPECT_EQ(r.status, 1) << c.err;
        EXPECT_EQ(r.err, c.err);
        for (const char* image : {"PNG", "%!PS", "<svg", "gnuplot", "GnuPlot"}) {
            EXPECT_FALSE(Has(r.out, image)) << c.err << image;
            EXPECT_FALSE(Has(r.err, image)) << c.err << image;
        }
        EXPECT_EQ(dir.Files(), before) << c.err;
    }
}

// A gnuplot that writes no image fails the run, naming the file, and leaves nothing
// behind: the try of a new file before gnuplot starts removes it again, and the file
// asked for is never made. With a whole image, a link to a file yet to be made gets
// it, as it would from gnuplot.
TEST(PairviewPlot, NoImageFromGnuplotLeavesNothingBehind)
{
    ScratchDir dir;
    WriteText(dir.file("run.log"), SmallLog());
    std::filesystem::create_symlink("made.png", dir.file("link.png"));
    const std::string bin = FakeGnuplot(dir, "exit 0", FakeImage::None);
    const std::vector<std::string> before = dir.Files();
    for (const char* name : {"out.png", "link.png"}) {
        ToolResult r = RunPairview({"--png", name, "run.log"}, dir.path(), bin);
        EXPECT_EQ(r.status, 1) << name;
        const std::string drawn = Lines(ReadText(dir.file("outputs"))).at(0);
        EXPECT_EQ(r.err, "Cannot write image file '" + std::string(name) + "': gnuplot wrote no complete image into '" +
                             drawn + "'\n");
        EXPECT_FALSE(FileExists(drawn));
        for (const char* f : {"script.gp", "args", "outputs"}) std::filesystem::remove(dir.file(f));
        EXPECT_EQ(dir.Files(), before) << name;
    }
    ToolResult r = RunPairview({"--png", "link.png", "run.log"}, dir.path(), FakeGnuplot(dir));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadText(dir.file("made.png")).substr(0, 4), "\x89PNG");
}

// The image never replaces a file the tool reads: the log (also through a link, or
// named through one) and the file of additional delta curves. Refused before gnuplot
// starts; no file changes.
TEST(PairviewPlot, ImageNeverReplacesAFileRead)
{
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {{"--png", "run.log", "run.log"}, "Cannot write image file 'run.log': it is the log being read\n"},
        {{"--eps", "loglink", "run.log"}, "Cannot write image file 'loglink': it is the log being read\n"},
        {{"--svg", "run.log", "loglink"}, "Cannot write image file 'run.log': it is the log being read\n"},
        {{"-a", "ad.txt", "--png", "ad.txt", "run.log"},
         "Cannot write image file 'ad.txt': it is the file of additional delta curves being read\n"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        WriteText(dir.file("run.log"), SmallLog());
        WriteText(dir.file("ad.txt"), "Curve: -0.5 1.0\n1.0 0.01\n2.0 0.02\n");
        std::filesystem::create_symlink("run.log", dir.file("loglink"));
        const std::vector<std::string> before = dir.Files();
        const std::string log = ReadText(dir.file("run.log")), ad = ReadText(dir.file("ad.txt"));
        ToolResult r = RunPairview(c.args, dir.path(), FakeGnuplot(dir));
        EXPECT_EQ(r.status, 1) << c.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_FALSE(FileExists(dir.file("script.gp"))) << c.err;
        std::filesystem::remove_all(dir.file("bin"));
        EXPECT_EQ(dir.Files(), before) << c.err;
        EXPECT_EQ(ReadText(dir.file("run.log")), log) << c.err;
        EXPECT_EQ(ReadText(dir.file("ad.txt")), ad) << c.err;
    }
}

// Through a real gnuplot: the sixel and canvas terminals draw (onto standard output),
// and so does a terminal text of 200 characters of four bytes each; an image onto
// /dev/full, whose failed write gnuplot does not report, ends with the reason.
TEST(PairviewPlot, RealGnuplotNewTerminalsAndAFullDevice)
{
    ScratchDir dir;
    WriteText(dir.file("run.log"), SmallLog());
    const std::string wide = "svg font \"" + Repeated("\xF0\x9F\x98\x80", 189) + "\"";  // U+1F600
    for (const auto& [term, mark] : {std::pair<std::string, const char*>{"sixelgd size 300,200", "\033Pq"},
                                     {"canvas", "<canvas"}, {wide, "<svg"}}) {
        ToolResult r = RunPairview({"--term", term, "run.log"}, dir.path());
        EXPECT_EQ(r.status, 0) << term << r.err;
        EXPECT_TRUE(Has(r.out, mark)) << term;
    }
    ToolResult r = RunPairview({"--term", "dumb", "--png", "/dev/full", "run.log"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Cannot write image file '/dev/full': No space left on device\n");
    EXPECT_EQ(dir.Files(), std::vector<std::string>{"run.log"});
}

// A log whose lines end in CR LF (through a DOS editor or transfer) plots as the log
// itself: the same report, the same script.
TEST(PairviewPlot, CrLfLogPlotsAsTheLogItself)
{
    const std::string log = ReadText(std::string(VORN_TEST_DATA) + "/e2e/example_so2/expected.log");
    std::string crlf;
    for (char c : log) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    std::string scripts[2], outs[2];
    const std::string* texts[] = {&log, &crlf};
    for (int i = 0; i < 2; i++) {
        ScratchDir dir;
        WriteText(dir.file("so2.log"), *texts[i]);
        ToolResult r = RunPairview({"so2.log"}, dir.path(), FakeGnuplot(dir));
        EXPECT_EQ(r.status, 0) << i << r.err;
        EXPECT_EQ(r.err, "") << i;
        scripts[i] = ReadText(dir.file("script.gp"));
        outs[i] = r.out;
    }
    ASSERT_EQ(PlotLines(scripts[0]).size(), 1u);
    EXPECT_TRUE(Has(PlotLines(scripts[0])[0], "title 'so2'"));
    EXPECT_EQ(outs[1], outs[0]);
    EXPECT_EQ(scripts[1], scripts[0]);
}

// A FIFO named as the image gets the image when its reader comes. The check before
// gnuplot starts does not open it: an open and close handed a reader that waits on it
// an end of file, and left the tool waiting for a reader for ever. No temporary image
// stays behind.
TEST(PairviewPlot, ImageIntoAFifoReachesItsReader)
{
    const FifoImageRun run = PlotIntoFifo(TOOL_BINARY, "pairview", SmallLog());
    ASSERT_TRUE(run.fifoMade);
    const ToolResult& r = run.result;
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(run.readerStatus, 0);
    EXPECT_EQ(run.seen, FakePng());
    EXPECT_EQ(run.tempAfter, std::vector<std::string>{});
}

// SIGTERM, SIGINT, SIGHUP or SIGQUIT that ends the tool while it waits (here for a
// reader of its FIFO) removes the temporary image first; the tool ends by that signal.
TEST(PairviewPlot, EndSignalRemovesTheTemporaryImage)
{
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
        const FifoImageRun run = EndWhileWaitingOnFifo(TOOL_BINARY, "pairview", SmallLog(), sig);
        ASSERT_TRUE(run.fifoMade) << sig;
        ASSERT_TRUE(run.drawn) << sig;
        ASSERT_EQ(run.tempDuring.size(), 1u) << sig;
        EXPECT_EQ(run.tempDuring[0].rfind("pairview-", 0), 0u) << sig;
        EXPECT_EQ(run.result.signal, sig);
        EXPECT_EQ(run.tempAfter, std::vector<std::string>{}) << sig;
    }
}

// The checks both tools pass alike: an early end signal leaves nothing behind, an image
// on standard output is all that goes there, a gnuplot error leaves the image as it was.
TEST(PairviewPlot, RealGnuplotEarlyEndSignalsLeaveNothingBehind)
{
    ExpectEarlyEndSignalsLeaveNothingBehind(TOOL_BINARY, "pairview", {}, SmallLog(),
                                            [](const std::string& d) { return CompleteImage(ImagePng, d); });
}

TEST(PairviewPlot, RealGnuplotImageOnStandardOutputIsAllThatGoesThere)
{
    ExpectImageOnStandardOutputIsAllThatGoesThere(
        TOOL_BINARY, "pairview", SmallLog(), "DeltaShift=-0.210000 \n",
        [](const std::string& d) { return CompleteImage(ImagePng, d); },
        [](const std::string& d) { return CompleteImage(ImageSvg, d); });
}

TEST(PairviewPlot, RealGnuplotErrorLeavesTheImageAsItWas)
{
    ExpectGnuplotErrorLeavesTheImageAsItWas(TOOL_BINARY, "pairview", SmallLog());
}
}  // namespace
