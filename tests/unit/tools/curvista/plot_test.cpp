// Curvista's plots, run through the real program: a fake gnuplot first in PATH keeps
// the script, whose data blocks are checked against values and shifts worked out here;
// the grouping into plots and images; gnuplot failures; and a real gnuplot writing
// PNG files under names that must stay names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "tests/unit/tools/curvista/curvista_fixture.h"
#include "tests/unit/tools/support/toolchecks.h"
#include "tools/curvista/options.h"
#include "tools/curvista/plot.h"
#include "tools/gnuplot/gnuplot.h"

namespace {
// Exp., Thr. and Delta sM(s) of one set, as printed (before the scale).
const std::vector<std::vector<double>> SmsRows = {{2.0, 1.0, 0.8, 0.2},
                                                  {4.0, -2.0, -1.6, -0.4},
                                                  {6.0, 3.0, 3.2, -0.2},
                                                  {8.0, -1.0, -1.2, 0.2},
                                                  {10.0, 0.5, 0.4, 0.1}};

bool Has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The curve y = a x + b on s = 0 .. 0.5 .. 2, one column.
std::vector<std::vector<double>> Line(double a, double b)
{
    std::vector<std::vector<double>> rows;
    for (double s = 0.0; s <= 2.0; s += 0.5) rows.push_back({s, a * s + b});
    return rows;
}

TEST(CurvistaPlot, NumberedImageNamesKeepTheirFolder)
{
    EXPECT_EQ(NumberedImageName("x.png", 1), "1_x.png");
    EXPECT_EQ(NumberedImageName("out/x.png", 2), "out/2_x.png");
    EXPECT_EQ(NumberedImageName("/a/b/fit 1.svg", 12), "/a/b/12_fit 1.svg");
}

// One set with scale 2: the blocks are the columns halved plus the shifts, computed
// here from their definition; Exp. sM(s) comes last.
TEST(CurvistaPlot, ScriptOfOneSetWithScaleAndShifts)
{
    ScratchDir dir;
    WriteText(dir.file("run.log"),
              Banner + CurveTable({HSms, HTsms, HDsms}, {{1, 1, 2.0, SmsRows}}));
    ToolResult r = RunCurvista({"--data", "sms,tsms,dsms", "run.log"}, dir.path(), FakeGnuplot(dir));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    std::string script = ReadText(dir.file("script.gp"));
    EXPECT_EQ(ReadText(dir.file("args")), "-persist\n");

    std::vector<double> s, e, t, d;
    for (const std::vector<double>& row : SmsRows) {
        s.push_back(row[0]);
        e.push_back(row[1] / 2);
        t.push_back(row[2] / 2);
        d.push_back(row[3] / 2);
    }
    auto range = [](const std::vector<double>& v) {
        return *std::max_element(v.begin(), v.end()) - *std::min_element(v.begin(), v.end());
    };
    // Exp. and Thr. share half the Exp. range; Delta lies below both by its own range.
    const double shiftSms = 0.5 * range(e);
    double lowest = 1e300;
    for (std::size_t i = 0; i < s.size(); i++)
        lowest = std::min(lowest, std::min(e[i], t[i]) + shiftSms - d[i]);
    const double shiftDelta = lowest - range(d);

    const auto blocks = DataBlocks(script);
    ASSERT_EQ(blocks.size(), 3u);
    const std::vector<const std::vector<double>*> columns = {&t, &d, &e};
    const double shifts[] = {shiftSms, shiftDelta, shiftSms};
    for (int b = 0; b < 3; b++) {
        ASSERT_EQ(blocks[b].size(), s.size());
        for (std::size_t i = 0; i < s.size(); i++) {
            EXPECT_NEAR(blocks[b][i][0], s[i], 1e-6);
            EXPECT_NEAR(blocks[b][i][1], (*columns[b])[i] + shifts[b], 1e-6) << b << " " << i;
        }
    }
    const std::vector<std::string> plots = PlotLines(script);
    ASSERT_EQ(plots.size(), 1u);
    EXPECT_EQ(plots[0],
              "plot  '-' using 1:2 notitle with lines   lw  2.0 lc rgb \"#AA0000\", '-' using 1:2 "
              "notitle with lines   lw  2.0 lc rgb \"black\", '-' using 1:2 notitle with points pt 6 "
              "ps  0.7 lw  1.0 lc rgb \"black\"");
    EXPECT_TRUE(Has(script, "set xrange [1.600000 : 10.400000]\n"));
    EXPECT_TRUE(Has(script, "set ylabel \"Exp.sM(s), Thr.sM(s), D.sM(s)\" \n"));
    EXPECT_TRUE(Has(r.out, "AutoShift="));
    EXPECT_FALSE(Has(script, "set multiplot"));
    EXPECT_FALSE(Has(script, "set output"));
}

TEST(CurvistaPlot, StraightLinesOfTwoSetsGetTheirShifts)
{
    ScratchDir dir;
    WriteText(dir.file("run.log"),
              Banner + CurveTable({HInt}, {{1, 1, 1.0, Line(0.5, 0.0)}, {2, 1, 1.0, Line(0.5, 1.0)}}));
    ToolResult r = RunCurvista({"--curves", "1-1,2-1", "run.log"}, dir.path(), FakeGnuplot(dir));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // Range 1: the first goes up by 0.2; the second lies 1 above it and comes down to it.
    EXPECT_TRUE(Has(r.out, "Total experimental intensity (1-1) AutoShift=0.200000\n"));
    EXPECT_TRUE(Has(r.out, "Total experimental intensity (2-1) AutoShift=-0.600000\n"));
    const auto blocks = DataBlocks(ReadText(dir.file("script.gp")));
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_NEAR(blocks[0][4][1], 1.2, 1e-6);
    EXPECT_NEAR(blocks[1][4][1], 1.4, 1e-6);
}

// Without a combine mask every column is a plot of its own, and every set too without
// a combine list: four plots in one multiplot. A terminal is set before the multiplot
// (gnuplot refuses it inside). An image cannot hold them: asked for one, the run fails
// without drawing.
TEST(CurvistaPlot, MultiplotLayoutAndNoImageForSeveralPlots)
{
    ScratchDir dir;
    WriteText(dir.file("run.log"),
              Banner + CurveTable({HSms, HTsms}, {{1, 1, 1.0, {{1, 1, 2}, {2, 2, 3}}},
                                                  {2, 1, 1.0, {{1, 3, 4}, {2, 4, 5}}}}));
    ToolResult r = RunCurvista({"--term", "dumb", "run.log"}, dir.path(), FakeGnuplot(dir));
    ASSERT_EQ(r.status, 0) << r.err;
    std::string script = ReadText(dir.file("script.gp"));
    EXPECT_EQ(script.rfind("set terminal dumb\nset multiplot layout 2, 2 title \"VORN GED curves\"\n"
                           "set encoding iso_8859_1\nset xlabel",
                           0),
              0u);
    EXPECT_EQ(script.find("set terminal", 1), std::string::npos);
    EXPECT_EQ(PlotLines(script).size(), 4u);
    EXPECT_EQ(script.substr(script.size() - 16), "unset multiplot\n");
    EXPECT_FALSE(Has(script, "set output"));

    std::filesystem::remove(dir.file("script.gp"));
    r = RunCurvista({"--png", "x.png", "run.log"}, dir.path(), FakeGnuplot(dir));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "4 plots in one window cannot be written to one image: use --no-multiplot to "
                     "write one image per plot.\n");
    EXPECT_FALSE(FileExists(dir.file("script.gp")));
}

// The combine list puts 1-1 and 2-1 into one curve group; 3-1 is a group of its own.
// With multiplot off every plot gets its own gnuplot and its numbered image.
TEST(CurvistaPlot, CombineListAndOneImagePerPlot)
{
    ScratchDir dir;
    std::filesystem::create_directories(dir.file("out"));
    WriteText(dir.file("run.log"),
              Banner + CurveTable({HSms}, {{1, 1, 1.0, Line(1, 0)}, {2, 1, 1.0, Line(1, 1)},
                                           {3, 1, 1.0, Line(1, 2)}}));
    ToolResult r = RunCurvista({"--no-multiplot", "--ccombine", "1-1,2-1", "--png", "out/x.png",
                                "run.log"},
                               dir.path(), FakeGnuplot(dir));
    ASSERT_EQ(r.status, 0) << r.err;
    std::string script = ReadText(dir.file("script.gp"));
    const std::vector<std::string> plots = PlotLines(script);
    // Each plot is written for the window and again for its image.
    ASSERT_EQ(plots.size(), 4u);
    EXPECT_EQ(plots[0], plots[1]);
    EXPECT_EQ(std::count(plots[0].begin(), plots[0].end(), '\''), 4);  // two entries
    EXPECT_EQ(std::count(plots[2].begin(), plots[2].end(), '\''), 2);  // one entry
    // gnuplot draws each image into a file of the tool's own, which the tool writes under
    // the numbered name and removes.
    const std::vector<std::string> drawn = Lines(ReadText(dir.file("outputs")));
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_NE(drawn[0], drawn[1]);
    EXPECT_TRUE(Has(script, "set term pngcairo size 1200,800\nset output \"" + drawn[0] + "\"\nplot "));
    for (const std::string& f : drawn) EXPECT_FALSE(FileExists(f)) << f;
    for (const char* name : {"out/1_x.png", "out/2_x.png"})
        EXPECT_EQ(ReadText(dir.file(name)).substr(0, 4), "\x89PNG") << name;
    // The image's data blocks repeat the window's.
    const auto blocks = DataBlocks(script);
    ASSERT_EQ(blocks.size(), 6u);
    EXPECT_EQ(blocks[0], blocks[2]);
    EXPECT_EQ(blocks[4], blocks[5]);
    EXPECT_FALSE(Has(script, "set multiplot"));
    EXPECT_EQ(r.err, "");
}

TEST(CurvistaPlot, StandardDeviationsOfSms)
{
    const std::string log = Banner + CurveTable({HSms, HDsms, HSmss},
                                                {{1, 1, 1.0, {{1, 1.0, 0.1, 0.5}, {2, 3.0, -0.1, 0.25}}}});
    struct Case {
        const char* option;
        const char* entry;             // in the plot line, before the main entry
        std::vector<double> block2;    // second point of the deviation block (no shifts)
    };
    const Case cases[] = {
        {"--smserrbars",
         "'-' using 1:2:3 notitle with errorbars pt 0 lw  1.0 lc rgb \"black\", '-' using 1:2 notitle with points",
         {2, 3.0, 0.25}},
        {"--smserrfill",
         "'-' using 1:2:3 notitle with filledcurves fillcolor \"black\", '-' using 1:2 notitle with points",
         {2, 2.75, 3.25}},
        {"--dsmserrbars",
         "'-' using 1:2:3 notitle with errorbars pt 0 lw  1.0 lc rgb \"black\", '-' using 1:2 notitle with lines",
         {2, -0.1, 0.25}},
        {"--dsmslerrfill",  // around the level of the delta curve, not the curve
         "'-' using 1:2:3 notitle with filledcurves fillcolor \"black\", '-' using 1:2 notitle with lines",
         {2, -0.25, 0.25}},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        WriteText(dir.file("run.log"), log);
        ToolResult r = RunCurvista({"--data", "sms,dsms,smss", "--no-autoshifts", c.option, "run.log"},
                                   dir.path(), FakeGnuplot(dir));
        ASSERT_EQ(r.status, 0) << r.err;
        std::string script = ReadText(dir.file("script.gp"));
        EXPECT_TRUE(Has(PlotLines(script)[0], c.entry)) << c.option << "\n" << PlotLines(script)[0];
        // The deviation column is drawn with its curve, not as a curve of its own.
        EXPECT_EQ(DataBlocks(script).size(), 3u) << c.option;
        bool found = false;
        for (const auto& block : DataBlocks(script))
            if (block[0].size() == 3) {
                found = true;
                for (int k = 0; k < 3; k++) EXPECT_NEAR(block[1][k], c.block2[k], 1e-6) << c.option;
            }
        EXPECT_TRUE(found) << c.option;
    }
}

// Deviations asked for without the sM(s) deviation column are not drawn, and a warning
// says so (the abscissae would otherwise be drawn as deviations).
TEST(CurvistaPlot, DeviationsWithoutTheirColumnAreNotDrawn)
{
    ScratchDir dir;
    WriteText(dir.file("run.log"), Banner + CurveTable({HSms, HSmss}, {{1, 1, 1.0, {{1, 1, 0.5}, {2, 3, 0.5}}}}));
    ToolResult r = RunCurvista({"--dread", "sms", "--smserrbars", "run.log"}, dir.path(), FakeGnuplot(dir));
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "Warning! No sM(s) standard deviations have been read: they are not drawn.\n");
    std::string script = ReadText(dir.file("script.gp"));
    EXPECT_FALSE(Has(script, "errorbars"));
    EXPECT_EQ(DataBlocks(script).size(), 1u);
}

TEST(CurvistaPlot, LegendAndImageSettings)
{
    ScratchDir dir;
    WriteText(dir.file("run.log"), Banner + CurveTable({HSms, HTsms}, {{1, 1, 1.0, {{1, 1, 2}, {2, 2, 3}}}}));
    ToolResult r = RunCurvista({"--data", "sms,tsms", "--legend", "--svg", "a.svg", "-w", "600",
                                "--grid", "--ratio", "0.5", "--term", "dumb", "run.log"},
                               dir.path(), FakeGnuplot(dir));
    ASSERT_EQ(r.status, 0) << r.err;
    std::string script = ReadText(dir.file("script.gp"));
    EXPECT_EQ(script.rfind("set encoding iso_8859_1\nset terminal dumb\nset tics font \"Arial, 20\"\n"
                           "set xlabel \"{/Arial-Italic s}, {/Arial {\305}^{-1}}\" offset char 0, char -1 font \", 20\"\n",
                           0),
              0u);
    EXPECT_TRUE(Has(script, "set size ratio 0.500000\nset grid\n"));
    // Both rows share one axis text in an image: it is written once.
    EXPECT_TRUE(Has(script, "set ylabel \"{/Arial-Italic sM}({/Arial-Italic s})\" font \"Arial, 20\"\n"));
    EXPECT_TRUE(Has(script, "title 'Exp.sM(s) (1-1)' with points pt 6 ps  2.0 lw  3.3 lc rgb \"black\""));
    const std::string drawn = ReadText(dir.file("outputs"));
    EXPECT_TRUE(Has(script, "set terminal svg size 600,800 dynamic enhanced\nset output \"" + drawn.substr(0, drawn.size() - 1) +
                                "\"\nplot "));
    EXPECT_EQ(ReadText(dir.file("a.svg")).substr(0, 5), "<?xml");
}

TEST(CurvistaPlot, StyleOutsideTheKnownOnesIsRefused)
{
    ScratchDir dir;
    WriteText(dir.file("run.log"), Banner + CurveTable({HSms}, {{1, 1, 1.0, {{1, 1}, {2, 2}}}}));
    ToolResult ok = RunCurvista({"--style_sms", "3", "--ptype_sms", "7", "run.log"}, dir.path(), FakeGnuplot(dir));
    ASSERT_EQ(ok.status, 0);
    EXPECT_TRUE(Has(ReadText(dir.file("script.gp")), "with linespoints pt 7 ps  0.7 lw  1.0"));
    std::filesystem::remove(dir.file("script.gp"));
    ToolResult r = RunCurvista({"--style_sms", "7", "run.log"}, dir.path(), FakeGnuplot(dir));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Invalid plotting style 7 for data type 4\n");
    EXPECT_EQ(ReadText(dir.file("script.gp")), "");  // no half-written plot reached gnuplot
}

// A table that vorn writes with the plate radius (IR): R is an abscissa and is never
// drawn, so the default read mask plots it without a style error.
TEST(CurvistaPlot, VornLogWithRColumnPlots)
{
    ScratchDir dir;
    ToolResult r = RunCurvista({std::string(VORN_TEST_DATA) + "/e2e/curve_jobs_table/expected.log"}, dir.path(),
                               FakeGnuplot(dir));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(Has(r.out, "VORN version: 1070056\n"));
    EXPECT_FALSE(Has(r.out, " R-values (column"));
    EXPECT_EQ(PlotLines(ReadText(dir.file("script.gp"))).size(), 6u);  // 2 sets x 3 columns
}

TEST(CurvistaPlot, LogsThatGiveNoPlot)
{
    struct Case {
        std::string log;
        std::vector<std::string> args;
        int status;
        std::string out;  // standard output ends with this
        std::string err;
        bool gnuplotStarted;
    };
    const std::string table = CurveTable({HSms}, {{1, 1, 1.0, {{1, 1}, {2, 2}}}});
    const Case cases[] = {
        {"", {"missing.log"}, 1, "table=1\n", "Cannot open file 'missing.log'\n", false},
        // A directory reads as an empty file on Linux: refused as a missing one.
        {"", {"adir"}, 1, "table=1\n", "Cannot open file 'adir'\n", false},
        // The selected table is missing, or no set of it is read: nothing to plot, said
        // as Pairview says it.
        {Banner + table, {"-t", "2", "run.log"}, 1, "VORN version: 1070056\nNo data found! Exiting...\n", "",
         false},
        {Banner + table, {"-c", "5-1", "run.log"}, 1, "VORN version: 1070056\nNo data found! Exiting...\n", "",
         false},
        {Banner + table, {"--curves", "5-1", "run.log"}, 1, "VORN version: 1070056\nNo data found! Exiting...\n",
         "", false},
        {"no table here\n", {"run.log"}, 1, "table=1\nNo data found! Exiting...\n", "", false},
        // Asked for an image, the same runs fail: no file would be written.
        {Banner + table, {"-t", "2", "--png", "x.png", "run.log"}, 1, "VORN version: 1070056\n",
         "Curve table 2 was not found: no image is written.\n", false},
        {Banner + table, {"--curves", "5-1", "--svg", "x.svg", "run.log"}, 1, "VORN version: 1070056\n",
         "No set of curve table 1 was selected: no image is written.\n", false},
        {"no table here\n", {"--eps", "x.eps", "run.log"}, 1, "table=1\n",
         "Curve table 1 was not found: no image is written.\n", false},
        {Banner + CurveTable({HSms}, {{1, 1, 1.0, {}}, {2, 1, 1.0, {}}}), {"run.log"}, 1,
         "No data found in data set # 0\nNo data found in data set # 1\n", "", false},
        {Banner + table, {"--dread", "int", "run.log"}, 1, "Not enough data for plotting.\n", "", false},
        {Banner + CurveTable({HSms}, {{1, 1, 1.0, {{1, 1}, {2}}}}), {"run.log"}, 1,
         "Invalid number of columns: expected 2, read 1 \n", "", false},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        if (!c.log.empty()) WriteText(dir.file("run.log"), c.log);
        std::filesystem::create_directory(dir.file("adir"));
        ToolResult r = RunCurvista(c.args, dir.path(), FakeGnuplot(dir));
        EXPECT_EQ(r.status, c.status) << c.args[0];
        EXPECT_EQ(r.signal, 0);
        ASSERT_GE(r.out.size(), c.out.size());
        EXPECT_EQ(r.out.substr(r.out.size() - c.out.size()), c.out) << c.args[0];
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(FileExists(dir.file("script.gp")), c.gnuplotStarted);
    }
}

// A log whose lines end in CR LF (through a DOS editor or transfer) plots as the log
// itself: the same report, the same script.
TEST(CurvistaPlot, CrLfLogPlotsAsTheLogItself)
{
    const std::string log = ReadText(std::string(VORN_TEST_DATA) + "/e2e/example_so2/expected.log");
    std::string crlf;
    for (char c : log) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    ASSERT_NE(crlf.find(" VORN 1.7-56-gf0aacc7 for BSD\r\n"), std::string::npos);
    std::string scripts[2], outs[2];
    const std::string* texts[] = {&log, &crlf};
    for (int i = 0; i < 2; i++) {
        ScratchDir dir;
        WriteText(dir.file("so2.log"), *texts[i]);
        ToolResult r = RunCurvista({"--data", "sms,tsms,dsms", "so2.log"}, dir.path(), FakeGnuplot(dir));
        EXPECT_EQ(r.status, 0) << i << r.err;
        EXPECT_EQ(r.err, "") << i;
        scripts[i] = ReadText(dir.file("script.gp"));
        outs[i] = r.out;
    }
    EXPECT_TRUE(Has(outs[0], "VORN version: 1070056\n"));
    ASSERT_EQ(PlotLines(scripts[0]).size(), 1u);
    EXPECT_EQ(DataBlocks(scripts[0]).size(), 3u);
    EXPECT_EQ(outs[1], outs[0]);
    EXPECT_EQ(scripts[1], scripts[0]);
}

// A FIFO named as the image gets the image when its reader comes. The check before
// gnuplot starts does not open it: an open and close handed a reader that waits on it
// an end of file, and left the tool waiting for a reader for ever. No temporary image
// stays behind.
TEST(CurvistaPlot, ImageIntoAFifoReachesItsReader)
{
    const FifoImageRun run = PlotIntoFifo(TOOL_BINARY, "curvista", Banner + CurveTable({HSms}, {{1, 1, 1.0, Line(1, 0)}}));
    ASSERT_TRUE(run.fifoMade);
    const ToolResult& r = run.result;
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(run.readerStatus, 0);
    EXPECT_EQ(run.seen, FakePng());
    EXPECT_TRUE(run.stillFifo);
    EXPECT_EQ(run.tempAfter, std::vector<std::string>{});
}

// SIGTERM, SIGINT, SIGHUP or SIGQUIT that ends the tool while it waits (here for a
// reader of its FIFO) removes the temporary image first; the tool ends by that signal.
TEST(CurvistaPlot, EndSignalRemovesTheTemporaryImage)
{
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
        const FifoImageRun run = EndWhileWaitingOnFifo(TOOL_BINARY, "curvista", Banner + CurveTable({HSms}, {{1, 1, 1.0, Line(1, 0)}}), sig);
        ASSERT_TRUE(run.fifoMade) << sig;
        ASSERT_TRUE(run.drawn) << sig;
        ASSERT_EQ(run.tempDuring.size(), 1u) << sig;
        EXPECT_EQ(run.tempDuring[0].rfind("curvista-", 0), 0u) << sig;
        EXPECT_EQ(run.result.signal, sig);
        EXPECT_EQ(run.tempAfter, std::vector<std::string>{}) << sig;
    }
}

// The checks both tools pass alike: an early end signal leaves nothing behind, an image
// on standard output is all that goes there, a gnuplot error leaves the image as it was.
TEST(CurvistaPlot, RealGnuplotEarlyEndSignalsLeaveNothingBehind)
{
    ExpectEarlyEndSignalsLeaveNothingBehind(TOOL_BINARY, "curvista", {"-d", "sms"},
                                            Banner + CurveTable({HSms}, {{1, 1, 1.0, Line(1, 0)}}),
                                            [](const std::string& d) { return CompleteImage(ImagePng, d); });
}

TEST(CurvistaPlot, RealGnuplotImageOnStandardOutputIsAllThatGoesThere)
{
    ExpectImageOnStandardOutputIsAllThatGoesThere(
        TOOL_BINARY, "curvista", Banner + CurveTable({HSms}, {{1, 1, 1.0, Line(1, 0)}}), "1 Data  groups to plot.\n",
        [](const std::string& d) { return CompleteImage(ImagePng, d); },
        [](const std::string& d) { return CompleteImage(ImageSvg, d); });
}

TEST(CurvistaPlot, RealGnuplotErrorLeavesTheImageAsItWas)
{
    ExpectGnuplotErrorLeavesTheImageAsItWas(TOOL_BINARY, "curvista",
                                            Banner + CurveTable({HSms}, {{1, 1, 1.0, Line(1, 0)}}));
}

// A gnuplot that fails makes the run fail; one that dies before reading the script
// does not kill the program by SIGPIPE.
TEST(CurvistaPlot, GnuplotFailuresEndWithStatusOne)
{
    ScratchDir dir;
    WriteText(dir.file("run.log"), Banner + CurveTable({HSms}, {{1, 1, 1.0, Line(1, 0)}}));
    ToolResult r = RunCurvista({"run.log"}, dir.path(), FakeGnuplot(dir, "exit 1"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Unable to close GnuPlot pipe.\n");

    std::vector<std::vector<double>> rows;
    for (int i = 0; i < 20000; i++) rows.push_back({0.001 * i, std::sin(0.001 * i)});
    WriteText(dir.file("big.log"), Banner + CurveTable({HSms}, {{1, 1, 1.0, rows}}));
    const std::string bin = dir.file("deaf");
    std::filesystem::create_directories(bin);
    WriteText(bin + "/gnuplot", "#!/bin/sh\nexec 0<&-\nexit 0\n");
    std::filesystem::permissions(bin + "/gnuplot", std::filesystem::perms::owner_all);
    ToolResult dead = RunCurvista({"big.log"}, dir.path(), bin);
    EXPECT_EQ(dead.signal, 0);
    EXPECT_EQ(dead.status, 1);
    EXPECT_EQ(dead.err, "Cannot write to gnuplot pipe: Broken pipe\n");
}

// vorn writes the largest double as the deviation of a point that robust fitting set
// aside; such a value, and one that is not finite, never enters a range. A flat curve
// (a background of zeros) gets a range gnuplot takes. Deviations drawn with their curve
// make no plot of their own.
TEST(CurvistaPlot, RangesLeaveOutValuesThatAreNoValues)
{
    ScratchDir dir;
    const double mark = 1.79769313e308;  // the largest double as the log prints it
    WriteText(dir.file("run.log"),
              Banner + CurveTable({HBgl, HSms, HSmss},
                                  {{1, 1, 1.0, {{1, 0, 1.0, 0.5}, {2, 0, -1.0, mark}, {3, 0, 0.5, 0.25}}}}));
    ToolResult r = RunCurvista({"--no-autoshifts", "--dcombine", "sms,smss", "--smserrbars", "run.log"},
                               dir.path(), FakeGnuplot(dir));
    ASSERT_EQ(r.status, 0) << r.err;
    std::string script = ReadText(dir.file("script.gp"));
    EXPECT_TRUE(Has(script, "set multiplot layout 1, 2 "));
    // sM(s) and its deviations -1 .. 1 without the mark; the zeros of the background.
    EXPECT_TRUE(Has(script, "set yrange [-1.100000 : 1.100000]\n"));
    EXPECT_TRUE(Has(script, "set yrange [-0.050000 : 0.050000]\n"));
    EXPECT_FALSE(Has(script, "inf"));

    std::filesystem::remove(dir.file("script.gp"));
    r = RunCurvista({"--no-autoshifts", "--smserrbars", "run.log"}, dir.path(), FakeGnuplot(dir));
    ASSERT_EQ(r.status, 0) << r.err;
    script = ReadText(dir.file("script.gp"));
    EXPECT_EQ(script.rfind("set multiplot layout 1, 2 ", 0), 0u);  // background, sM(s)
    EXPECT_EQ(PlotLines(script).size(), 2u);
    EXPECT_TRUE(Has(script, "set yrange [-1.100000 : 1.100000]\n"));

    // A value that is not finite leaves the range of the automatic shifts too.
    std::vector<std::vector<double>> first = Line(0.5, 0.0);
    first[2][1] = std::numeric_limits<double>::infinity();
    WriteText(dir.file("inf.log"), Banner + CurveTable({HInt}, {{1, 1, 1.0, first}, {2, 1, 1.0, Line(0.5, 1.0)}}));
    r = RunCurvista({"--curves", "1-1,2-1", "inf.log"}, dir.path(), FakeGnuplot(dir));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "Total experimental intensity (1-1) AutoShift=0.200000\n"));
    EXPECT_TRUE(Has(r.out, "Total experimental intensity (2-1) AutoShift=-0.600000\n"));
}

// The log of vorn's robust fit with a point set aside, through a real gnuplot: a
// terminal given with four plots in one window, and one image per plot.
TEST(CurvistaPlot, RealGnuplotOnARobustFitLog)
{
    ScratchDir dir;
    const std::string log = std::string(VORN_TEST_DATA) + "/e2e/robustm_so2_outlier/expected.log";
    ToolResult r = RunCurvista({"--term", "dumb size 100,30", log}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    r = RunCurvista({"--no-multiplot", "--png", "so2.png", "--smserrfill", log}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{"1_so2.png", "2_so2.png", "3_so2.png"}));
}

// A terminal text that would run a command through gnuplot is refused before gnuplot
// starts: nothing is created.
TEST(CurvistaPlot, RealGnuplotRunsNoCommandFromTheTerminal)
{
    ScratchDir dir;
    WriteText(dir.file("run.log"), Banner + CurveTable({HSms}, {{1, 1, 1.0, Line(1, 0)}}));
    for (const char* term : {"pngcairo font system(\"touch x\")", "dumb size 60,20 font \"`touch x`\"",
                             "dumb size 60,20; system \"touch x\""}) {
        ToolResult r = RunCurvista({"--term", term, "run.log"}, dir.path());
        EXPECT_EQ(r.status, 1) << term;
    }
    EXPECT_EQ(dir.Files(), std::vector<std::string>{"run.log"});
}

// The lua terminals run a script: a named one, or gnuplot-tikz.lua of the working
// folder for tikz; postscript's fontfile and svg's jsdir copy a file into the output.
// All are refused before gnuplot starts: no script runs, nothing is written or shown.
// A listed terminal with its option words still draws.
TEST(CurvistaPlot, RealGnuplotRunsNoScriptAndCopiesNoFileFromTheTerminal)
{
    ScratchDir dir;
    WriteText(dir.file("run.log"), Banner + CurveTable({HSms}, {{1, 1, 1.0, Line(1, 0)}}));
    WriteText(dir.file("evil.lua"), "io.open(\"marker\", \"w\"):close()\n");
    WriteText(dir.file("gnuplot-tikz.lua"), "io.open(\"marker\", \"w\"):close()\n");
    WriteText(dir.file("secret.pfa"), "SECRET-FONT-TEXT\n");
    std::filesystem::create_directory(dir.file("js"));
    WriteText(dir.file("js/gnuplot_svg.js"), "SECRET-SCRIPT-TEXT\n");
    const std::vector<std::string> planted = dir.Files();
    for (const char* term : {"lua \"evil.lua\"", "tikz", "lua tikz", "postscript eps fontfile \"secret.pfa\"",
                             "postscript fontf 'secret.pfa'", "svg standalone jsdir \"js\""}) {
        ToolResult r = RunCurvista({"--term", term, "--png", "out.png", "run.log"}, dir.path());
        EXPECT_EQ(r.status, 1) << term;
        EXPECT_EQ(r.err.rfind("term: wrong terminal", 0), 0u) << term << ": " << r.err;
        EXPECT_FALSE(Has(r.out, "SECRET")) << term;
        EXPECT_EQ(dir.Files(), planted) << term;
    }
    ToolResult r = RunCurvista({"--term", "postscript eps color fontscale 1.2 nofontfiles", "--png", "out.png",
                                "run.log"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "%!PS-Adobe"));
    std::vector<std::string> withImage = planted;
    withImage.push_back("out.png");
    std::sort(withImage.begin(), withImage.end());
    EXPECT_EQ(dir.Files(), withImage);

    ToolResult help = RunCurvista({"--help"}, dir.path());
    EXPECT_TRUE(Has(help.out, "Set terminal to 'tname' (x11, wxt, qt, dumb,"));
    EXPECT_TRUE(Has(help.out, "tandy_60dpi, unknown)"));
}

// Every image file is tried first, and a run that cannot write one ends with the file
// and the reason before gnuplot starts. Through a real gnuplot: no image bytes anywhere.
TEST(CurvistaPlot, RealGnuplotImageIntoAMissingFolder)
{
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {{"--png", "nodir/x.png"}, "Cannot write image file 'nodir/x.png': No such file or directory\n"},
        {{"--eps", "nodir/x.eps"}, "Cannot write image file 'nodir/x.eps': No such file or directory\n"},
        {{"--svg", "nodir/x.svg"}, "Cannot write image file 'nodir/x.svg': No such file or directory\n"},
        {{"--no-multiplot", "--png", "nodir/x.png"},
         "Cannot write image file 'nodir/1_x.png': No such file or directory\n"},
        {{"--png", "adir"}, "Cannot write image file 'adir': Is a directory\n"},
        {{"--png", "broken.png"}, "Cannot write image file 'broken.png': No such file or directory\n"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        WriteText(dir.file("run.log"), Banner + CurveTable({HSms}, {{1, 1, 1.0, Line(1, 0)}}));
        std::filesystem::create_directory(dir.file("adir"));
        std::filesystem::create_symlink("nodir/x.png", dir.file("broken.png"));
        const std::vector<std::string> before = dir.Files();
        std::vector<std::string> args = c.args;
        args.push_back("run.log");
        ToolResult r = RunCurvista(args, dir.path());
        EXPECT_EQ(r.status, 1) << c.err;
        EXPECT_EQ(r.err, c.err);
        for (const char* image : {"PNG", "%!PS", "<svg", "gnuplot"}) {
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
TEST(CurvistaPlot, NoImageFromGnuplotLeavesNothingBehind)
{
    ScratchDir dir;
    WriteText(dir.file("run.log"), Banner + CurveTable({HSms}, {{1, 1, 1.0, Line(1, 0)}, {2, 1, 1.0, Line(2, 0)}}));
    std::filesystem::create_symlink("made.png", dir.file("link.png"));
    const std::string bin = FakeGnuplot(dir, "exit 0", FakeImage::None);
    const std::vector<std::string> before = dir.Files();
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> names;  // the image files asked for
    };
    const Case cases[] = {
        {{"--png", "out.png", "-c", "1-1", "run.log"}, {"out.png"}},
        {{"--no-multiplot", "--svg", "out.svg", "run.log"}, {"1_out.svg", "2_out.svg"}},
        {{"--eps", "link.png", "-c", "2-1", "run.log"}, {"link.png"}},
    };
    for (const Case& c : cases) {
        ToolResult r = RunCurvista(c.args, dir.path(), bin);
        EXPECT_EQ(r.status, 1) << c.args[1];
        const std::vector<std::string> drawn = Lines(ReadText(dir.file("outputs")));
        ASSERT_EQ(drawn.size(), c.names.size()) << c.args[1];
        std::string err;
        for (std::size_t i = 0; i < drawn.size(); i++) {
            err += "Cannot write image file '" + c.names[i] + "': gnuplot wrote no complete image into '" + drawn[i] + "'\n";
            EXPECT_FALSE(FileExists(drawn[i]));
        }
        EXPECT_EQ(r.err, err);
        for (const char* f : {"script.gp", "args", "outputs"}) std::filesystem::remove(dir.file(f));
        EXPECT_EQ(dir.Files(), before) << c.args[1];
    }
    ToolResult r = RunCurvista({"--eps", "link.png", "-c", "2-1", "run.log"}, dir.path(), FakeGnuplot(dir));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadText(dir.file("made.png")).substr(0, 10), "%!PS-Adobe");
}

// A real gnuplot: the image is written under exactly the given name; names cannot run
// commands.
TEST(CurvistaPlot, RealGnuplotWritesThePng)
{
    ScratchDir dir;
    WriteText(dir.file("run_1.log"), Banner + CurveTable({HSms, HTsms, HDsms}, {{1, 1, 2.0, SmsRows}}));
    ToolResult r = RunCurvista({"--data", "sms,tsms,dsms", "--png", "fit 1.png", "run_1.log"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    int w = 0, h = 0;
    ASSERT_TRUE(PngSize(dir.file("fit 1.png"), w, h));
    EXPECT_EQ(w, 1200);
    EXPECT_EQ(h, 800);

    const std::string odd = "a b'c\"d`touch z`.png";
    r = RunCurvista({"--data", "sms", "--no-multiplot", "--png", odd, "run_1.log"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(PngSize(dir.file("1_" + odd), w, h));
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{"1_" + odd, "fit 1.png", "run_1.log"}));
}

// gnuplot says nothing when the write of its image fails, and ends with status 0: the
// tool writes the image itself and sees the failure. /dev/full takes the open and
// refuses every byte.
TEST(CurvistaPlot, RealGnuplotImageOntoAFullDevice)
{
    ScratchDir dir;
    WriteText(dir.file("run.log"), Banner + CurveTable({HSms}, {{1, 1, 1.0, Line(1, 0)}}));
    for (const char* option : {"--png", "--eps", "--svg"}) {
        ToolResult r = RunCurvista({"--term", "dumb", option, "/dev/full", "run.log"}, dir.path());
        EXPECT_EQ(r.status, 1) << option;
        EXPECT_EQ(r.err, "Cannot write image file '/dev/full': No space left on device\n") << option;
    }
    EXPECT_EQ(dir.Files(), std::vector<std::string>{"run.log"});
}

// An EPS image names its file in its title; drawn under the tool's own file first, it
// still carries the name asked for, as gnuplot writes it (brackets and backslashes
// escaped in the PostScript string).
TEST(CurvistaPlot, RealGnuplotEpsKeepsItsTitle)
{
    ScratchDir dir;
    WriteText(dir.file("run.log"), Banner + CurveTable({HSms}, {{1, 1, 1.0, Line(1, 0)}}));
    const std::string name = "fit (1)\\b.eps";
    ToolResult r = RunCurvista({"--term", "dumb", "--eps", name, "run.log"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string eps = ReadText(dir.file(name));
    EXPECT_TRUE(Has(eps, "\n%%Title: fit (1)\\b.eps\n"));
    EXPECT_TRUE(Has(eps, "/Title (fit \\(1\\)\\\\b.eps)"));
    EXPECT_FALSE(Has(eps, "curvista-"));
}

// What counts as a whole image, on images of the real gnuplot: each kind whole, and
// none cut short where a failed write of gnuplot's buffered output would cut it, nor
// one of another kind.
TEST(CurvistaPlot, CompleteImagesAsGnuplotWritesThem)
{
    ScratchDir dir;
    const std::string script = "set term pngcairo size 300,200\nset output 'a.png'\nplot x\n"
                               "set terminal postscript eps enhanced color solid clip\nset output 'a.eps'\nplot x\n"
                               "set terminal svg size 300,200 dynamic enhanced\nset output 'a.svg'\nplot x\n";
    WriteText(dir.file("a.gp"), script);
    ASSERT_EQ(std::system(("cd '" + dir.path() + "' && gnuplot a.gp").c_str()), 0);
    const std::pair<int, const char*> kinds[] = {{ImagePng, "a.png"}, {ImageEps, "a.eps"}, {ImageSvg, "a.svg"}};
    for (auto [kind, file] : kinds) {
        const std::string image = ReadText(dir.file(file));
        ASSERT_GT(image.size(), 4096u) << file;
        EXPECT_TRUE(CompleteImage(kind, image)) << file;
        for (std::size_t cut : {image.size() - 7, image.size() - 12, (image.size() - 1) / 4096 * 4096,
                                std::size_t{4096}, std::size_t{0}})
            EXPECT_FALSE(CompleteImage(kind, image.substr(0, cut))) << file << " cut at " << cut;
        for (auto [other, otherFile] : kinds) {
            if (other == kind) continue;
            EXPECT_FALSE(CompleteImage(other, image)) << file << " as " << otherFile;
        }
    }
}

// The image never replaces a file the tool reads: the log, also through a link or as a
// hard link, and also when the log is named through a link. A numbered name the tool
// made (1_x.png) is never written through a symbolic link, which would write a file the
// user never named. All are refused before gnuplot starts, and no file changes.
TEST(CurvistaPlot, ImagesNeverReplaceTheLogNorFollowANumberedLink)
{
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const std::string linked = "': it is a symbolic link, and a numbered image is never written through one\n";
    const Case cases[] = {
        {{"-d", "sms", "--png", "run.log", "run.log"}, "Cannot write image file 'run.log': it is the log being read\n"},
        {{"-d", "sms", "--png", "run.log", "loglink"}, "Cannot write image file 'run.log': it is the log being read\n"},
        {{"-d", "sms", "--svg", "loglink", "run.log"}, "Cannot write image file 'loglink': it is the log being read\n"},
        {{"-d", "sms", "--eps", "hard.png", "run.log"}, "Cannot write image file 'hard.png': it is the log being read\n"},
        {{"-d", "sms,tsms", "--no-multiplot", "--png", "a.png", "run.log"}, "Cannot write image file '1_a.png" + linked},
        // The second name is a link to no file: the first is not made either.
        {{"-d", "sms,tsms", "--no-multiplot", "--png", "b.png", "run.log"}, "Cannot write image file '2_b.png" + linked},
        {{"-d", "sms,tsms", "--no-multiplot", "--png", "b.png", "loglink"}, "Cannot write image file '2_b.png" + linked},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        WriteText(dir.file("run.log"), Banner + CurveTable({HSms, HTsms}, {{1, 1, 1.0, {{1, 1, 2}, {2, 2, 3}}}}));
        std::filesystem::create_symlink("run.log", dir.file("loglink"));
        std::filesystem::create_hard_link(dir.file("run.log"), dir.file("hard.png"));
        std::filesystem::create_directory(dir.file("other"));
        WriteText(dir.file("other/target.png"), "not to be replaced\n");
        std::filesystem::create_symlink("other/target.png", dir.file("1_a.png"));
        std::filesystem::create_symlink("other/gone.png", dir.file("2_b.png"));
        const std::vector<std::string> before = dir.Files();
        const std::string log = ReadText(dir.file("run.log"));
        ToolResult r = RunCurvista(c.args, dir.path(), FakeGnuplot(dir));
        EXPECT_EQ(r.status, 1) << c.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_FALSE(FileExists(dir.file("script.gp"))) << c.err;
        std::filesystem::remove_all(dir.file("bin"));
        EXPECT_EQ(dir.Files(), before) << c.err;
        EXPECT_EQ(ReadText(dir.file("run.log")), log) << c.err;
        EXPECT_EQ(ReadText(dir.file("other/target.png")), "not to be replaced\n") << c.err;
        EXPECT_FALSE(FileExists(dir.file("other/gone.png"))) << c.err;
    }
}

// Terminals that neither run nor read a file draw through a real gnuplot: a sixel
// picture for a remote shell, an HTML canvas, a metafile, and gnuplot's short names
// pdf and eps; the window plot goes onto standard output. A terminal text of 200
// characters is taken, also of characters of four bytes; a longer one, which made
// gnuplot abort, is refused.
TEST(CurvistaPlot, RealGnuplotDrawsOnTheListedTerminals)
{
    ScratchDir dir;
    WriteText(dir.file("run.log"), Banner + CurveTable({HSms}, {{1, 1, 1.0, Line(1, 0)}}));
    const std::string font200 = "svg font \"" + std::string(189, 'A') + "\"";
    ASSERT_EQ(font200.size(), 200u);
    std::string wide;
    for (int i = 0; i < 189; i++) wide += "\xF0\x9F\x98\x80";  // U+1F600, four bytes
    const std::pair<std::string, std::string> cases[] = {
        {"sixelgd size 300,200", "\033Pq"}, {"canvas", "<canvas"}, {"emf", " EMF"}, {"pdf", "%PDF-"},
        {"eps", "%!PS-Adobe"}, {font200, "<svg"}, {"svg font \"" + wide + "\"", "<svg"},
    };
    for (const auto& [term, mark] : cases) {
        ToolResult r = RunCurvista({"--term", term, "run.log"}, dir.path());
        EXPECT_EQ(r.status, 0) << term << r.err;
        EXPECT_EQ(r.signal, 0) << term;
        EXPECT_TRUE(Has(r.out, mark)) << term;
    }
    const std::string font201 = "svg font \"" + std::string(190, 'A') + "\"";
    const std::string font1000 = "svg font \"" + std::string(1000, 'A') + "\"";
    for (const std::string& term : {font201, font1000}) {
        ToolResult r = RunCurvista({"--term", term, "--svg", "x.svg", "run.log"}, dir.path());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "term: wrong terminal description (more than 200 characters): '" + term + "'\n");
    }
    EXPECT_EQ(dir.Files(), std::vector<std::string>{"run.log"});
}
}  // namespace
