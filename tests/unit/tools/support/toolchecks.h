// Checks that both plot tools pass alike, on the real program with a real gnuplot: what an
// early end signal leaves behind, an image on standard output, and a gnuplot error.
#pragma once
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "tests/unit/tools/support/toolproc.h"

// Whether data is a whole image of one kind: the tool's own CompleteImage for that kind.
using WholeImage = std::function<bool(const std::string& data)>;

// An end signal in the first fifth of a second, while the tool reads, starts gnuplot or
// waits for it, with args plus "--png x.png run.log" and log as run.log: gnuplot is
// ended before the temporary image is removed (left running, it wrote the image again
// after the tool's end), and nothing is left in the temporary folder. The tool ends by
// the signal, unless it was done before; an image under the asked-for name is whole, if
// there is one.
inline void ExpectEarlyEndSignalsLeaveNothingBehind(const std::string& binary, const std::string& name,
                                                    const std::vector<std::string>& args, const std::string& log,
                                                    const WholeImage& wholePng)
{
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
        int ended = 0;
        for (double delay : {0.0, 0.05, 0.1, 0.15, 0.2}) {
            const EarlyEnd end = EndEarly(binary, name, args, log, sig, delay);
            const std::string at = "signal " + std::to_string(sig) + " after " + std::to_string(delay) + " s";
            EXPECT_TRUE(end.allGone) << at;
            EXPECT_EQ(end.tempAfter, std::vector<std::string>{}) << at;
            if (end.result.signal == sig) {
                ended++;
            } else {
                EXPECT_EQ(end.result.status, 0) << at << end.result.out << end.result.err;
            }
            if (end.imageMade) {
                EXPECT_TRUE(wholePng(end.image)) << at;
            }
        }
        EXPECT_GT(ended, 0) << sig;
    }
}

// An image on standard output is all that goes there: --png /dev/stdout into a pipe (as
// a viewer reads it) or into a file, and the window plot of a file terminal (svg). The
// tool's own lines go to standard error: its echo first, and lastLine among them. log
// is the tool's run.log.
inline void ExpectImageOnStandardOutputIsAllThatGoesThere(const std::string& binary, const std::string& name,
                                                          const std::string& log, const std::string& lastLine,
                                                          const WholeImage& wholePng, const WholeImage& wholeSvg)
{
    ScratchDir dir;
    WriteText(dir.file("run.log"), log);
    struct Case {
        std::vector<std::string> args;
        bool pipe;
        const WholeImage& whole;
    };
    const Case cases[] = {
        {{"--png", "/dev/stdout", "run.log"}, true, wholePng},
        {{"--png", "/dev/stdout", "run.log"}, false, wholePng},
        {{"--term", "svg size 300,200", "run.log"}, true, wholeSvg},
    };
    for (const Case& c : cases) {
        const std::string label = c.args[1] + (c.pipe ? " into a pipe" : " into a file");
        const ToolResult r =
            c.pipe ? RunToolIntoPipe(binary, name, c.args, dir.path()) : RunTool(binary, name, c.args, dir.path());
        EXPECT_EQ(r.status, 0) << label << r.err;
        // From the image's signature to its end, nothing before or after.
        EXPECT_TRUE(c.whole(r.out)) << label << r.out.substr(0, 100);
        EXPECT_EQ(r.err.rfind("imgw=1200, imgl=800\n", 0), 0u) << label << r.err;
        EXPECT_NE(r.err.find(lastLine), std::string::npos) << label << r.err;
    }
    EXPECT_EQ(dir.Files(), std::vector<std::string>{"run.log"});
}

// A gnuplot error (a terminal option it refuses, after which it goes on and draws the
// image) ends with status 1 and leaves the named image as it was: an earlier one byte
// for byte, a new name absent. log is the tool's run.log.
inline void ExpectGnuplotErrorLeavesTheImageAsItWas(const std::string& binary, const std::string& name,
                                                    const std::string& log)
{
    ScratchDir dir;
    WriteText(dir.file("run.log"), log);
    WriteText(dir.file("old.png"), "the image of an earlier run\n");
    for (const std::string image : {"old.png", "new.png"}) {
        const ToolResult r = RunTool(binary, name, {"--term", "svg font \"a\"b", "--png", image, "run.log"}, dir.path());
        EXPECT_EQ(r.status, 1) << image;
        for (const std::string& line :
             {std::string("unrecognized terminal option"), std::string("Unable to close GnuPlot pipe.\n"),
              "Cannot write image file '" + image + "': gnuplot ended with an error\n"})
            EXPECT_NE(r.err.find(line), std::string::npos) << line << " in " << r.err;
    }
    EXPECT_EQ(ReadText(dir.file("old.png")), "the image of an earlier run\n");
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{"old.png", "run.log"}));
}
