// Curvista's command line: the type lists and their masks, the set lists, the option
// errors of popt and of the lists, the refused gnuplot names, and the settings echo.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/unit/tools/curvista/curvista_fixture.h"
#include "tools/curvista/options.h"
#include "tools/curvista/types.h"
#include "tools/gnuplot/gnuplot.h"

namespace {
std::string Repeated(const std::string& text, int times)
{
    std::string all;
    for (int i = 0; i < times; i++) all += text;
    return all;
}

// Runs the option phase in-process on the words after the program name.
int Options(std::vector<std::string> words, CurvistaSettings& s, std::string& path,
            std::string* out = nullptr)
{
    words.insert(words.begin(), "curvista");
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int rc = CurvistaOptions(static_cast<int>(words.size()), argv.data(), s, path);
    std::string o = testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    if (out) *out = o;
    return rc;
}

TEST(CurvistaOptions, TypeListsGiveTheirMasks)
{
    struct Case {
        std::vector<std::string> words;
        unsigned readMask;
        unsigned combineMask;
    };
    const Case cases[] = {
        {{"log"}, 0x1FFFF, 0},
        {{"--dread", "sms", "log"}, 0x104, 0},
        {{"--dread", "all,!tsms", "log"}, 0x19FF7, 0},
        {{"--data", "sms,tsms,dsms", "log"}, 0x11C, 0x11C},
        // dcombine does not add S; a later dread replaces the earlier list.
        {{"--dcombine", "sms,tsms", "log"}, 0x1FFFF, 0xC},
        {{"-d", "int", "--dread", "bgl,,dint", "log"}, 0x10102, 0},
        {{"--dread", "all,lbgl", "log"}, 0x1DFFF, 0},
    };
    for (const Case& c : cases) {
        CurvistaSettings s;
        std::string path;
        EXPECT_EQ(Options(c.words, s, path), OptRun) << c.words[0];
        EXPECT_EQ(s.readMask, c.readMask) << c.words[0] << " " << c.words[1];
        EXPECT_EQ(s.combineMask, c.combineMask) << c.words[0];
        EXPECT_EQ(path, "log");
    }
}

TEST(CurvistaOptions, BadTypeWordStopsTheListButStillReadsS)
{
    unsigned mask = 0;
    testing::internal::CaptureStdout();
    EXPECT_EQ(ParseDataTypes("sms,foo,tsms", mask), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unknown data type: foo\n");
    EXPECT_EQ(mask, 0x4u);  // tsms after the bad word is not applied

    CurvistaSettings s;
    std::string path;
    EXPECT_EQ(Options({"--dread", "bogus,sms", "log"}, s, path), OptFailed);
    EXPECT_EQ(s.readMask, 0x100u);
}

TEST(CurvistaOptions, SetLists)
{
    struct Case {
        const char* text;
        int rc;
        std::vector<int> first, second;
        const char* printed;
    };
    const Case cases[] = {
        {"1-1,,2-1", 0, {1, 2}, {1, 1}, ""},
        {"0x1-01", 0, {1}, {1}, ""},  // base 0: hexadecimal and octal
        {" 3-+4", 0, {3}, {4}, ""},
        {"1-1-2", 1, {}, {}, "Incorrect indication of intensity set: '1-1-2'\n"},
        {"1", 1, {}, {}, "Incorrect indication of intensity set: '1'\n"},
        {"-1", 1, {}, {}, "Incorrect indication of intensity set: '-1'\n"},
        {"1-", 1, {}, {}, "Incorrect indication of intensity set: '1-'\n"},
        {"1-1,2x-1", 1, {}, {}, "Incorrect indication of intensity set: '2x-1'\n"},
        {"99999999999-1", 1, {}, {}, "Incorrect indication of intensity set: '99999999999-1'\n"},
    };
    for (const Case& c : cases) {
        SetList list;
        testing::internal::CaptureStdout();
        EXPECT_EQ(ParseSetList(c.text, list), c.rc) << c.text;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed) << c.text;
        if (c.rc == 0) {
            EXPECT_EQ(list.first, c.first) << c.text;
            EXPECT_EQ(list.second, c.second) << c.text;
        }
    }
}

TEST(CurvistaOptions, CurvesSetsBothLists)
{
    CurvistaSettings s;
    std::string path;
    ASSERT_EQ(Options({"--curves", "1-1,2-1", "log"}, s, path), OptRun);
    EXPECT_EQ(s.readList.first, (std::vector<int>{1, 2}));
    EXPECT_EQ(s.combineList.first, (std::vector<int>{1, 2}));
    EXPECT_EQ(s.combineList.second, (std::vector<int>{1, 1}));
}

TEST(CurvistaOptions, EchoListsTheSettingsInOrder)
{
    CurvistaSettings s;
    std::string path, out;
    ASSERT_EQ(Options({"--png", "a.png", "--svg", "b.svg", "--grid", "--no-xtics", "--term", "dumb",
                       "--no-autoshifts", "--smsef", "3", "--cread", "1-1", "-t", "2", "log"},
                      s, path, &out),
              OptRun);
    EXPECT_EQ(out, "imgw=1200, imgl=800\n"
                   "svg='b.svg'\n"
                   "grid=yes\nlegend=no\nxtics=no\nytics=no\nx2tics=no\ny2tics=no\n"
                   "ratio=0.000000\n"
                   "term='dumb'\n"
                   "bglp1=no\nmultiplot=yes\nautoshifts=no\n"
                   "shiftmult=0.000000\nlw=1.000000\npsf=1.000000\nsmsf=3.000000\nefa=0.500000\n"
                   "cread='1-1'\n"
                   "table=2\n");
    EXPECT_EQ(s.imageKind, ImageSvg);
}

TEST(CurvistaOptions, GnuplotNamesAreQuotedToStayStrings)
{
    EXPECT_EQ(GnuplotQuoted("fit 1.png"), "\"fit 1.png\"");
    EXPECT_EQ(GnuplotQuoted("a\"b\\c'd.png"), "\"a\\\"b\\\\c'd.png\"");
    EXPECT_EQ(GnuplotQuoted("x`touch y`.png"), "\"x\\140touch y\\140.png\"");
    EXPECT_EQ(CheckOutputName("out/x.png"), 0);
    EXPECT_EQ(CheckOutputName("a|b.png"), 0);
    EXPECT_EQ(CheckOutputName("|cat"), 1);
    EXPECT_EQ(CheckOutputName("a\nb"), 1);
}

// gnuplot evaluates the option words of "set terminal" as expressions: only a terminal
// name and plain option words pass, quoted texts included, never a call or a command.
TEST(CurvistaOptions, TerminalTextsThatCannotRunAnything)
{
    const char* accepted[] = {
        "dumb",
        "pngcairo size 800,600",
        "pngcairo size 8cm, 6cm font \"Arial,12\" enhanced fontscale 1.5",
        "svg background '#ffffff' linewidth 2",
        "wxt 1 title \"fit (1)\"",          // a bracket inside quotes is text
        "png font \"a\\\"b\" title 'it''s'",  // escaped and doubled quotes
        "postscript eps color solid dashlength -1.5",
    };
    for (const char* t : accepted) EXPECT_EQ(CheckTerminal(t), 0) << t;
    const char* refused[] = {
        "pngcairo font system(\"touch x\")",
        "pngcairo font \"x\".system(\"touch x\")",
        "dumb; system 'x'",
        "dumb\nsystem 'x'",
        "dumb\rsize 60,20",
        "png font \"`x`\"",
        "png font '`x`'",
        "dumb size a=1,2",
        "dumb @m",
        "png font \"a@b\"",
        "dumb size $x,1",
        "dumb !touch x",
        "dumb \\",
        "png font \"unclosed",
        "png font \"ends in an escape\\\"",
        "png font 'x",
    };
    for (const char* t : refused) EXPECT_EQ(CheckTerminal(t), TerminalBadText) << t;
}

// Only the listed terminals, written out as one word: the lua terminals run a named
// script or one from the working folder; fontfile and jsdir copy a file into the output.
TEST(CurvistaOptions, TerminalListAndOptionsThatReadFiles)
{
    struct Case {
        std::string term;
        int code;
    };
    const Case cases[] = {
        {"  dumb  size 60,20 ansi", 0},
        {"postscript eps color nofontfiles", 0},
        {"svg mouse standalone", 0},
        {"png font \"fontfile\"", 0},  // a quoted text is no keyword
        {"x11", 0},
        {"pdf size 10cm,8cm", 0},  // gnuplot's own short names of pdfcairo and epscairo
        {"eps", 0},
        {"canvas standalone mousing", 0},
        {"lua \"evil.lua\"", TerminalNotListed},
        {"tikz", TerminalNotListed},
        {"lua tikz", TerminalNotListed},
        {"pngc", TerminalNotListed},  // gnuplot would complete it
        {"sixel", TerminalNotListed},
        {"Dumb", TerminalNotListed},
        {"\"png\"", TerminalNotListed},
        {"png,size 3,3", TerminalNotListed},
        {"", TerminalNotListed},
        {"   ", TerminalNotListed},
        {"postscript eps fontfile \"x.pfa\"", TerminalReadsFile},
        {"postscript fontfile add 'x.pfa'", TerminalReadsFile},
        {"postscript FontF \"x.pfa\"", TerminalReadsFile},
        {"svg standalone jsdir \"js\"", TerminalReadsFile},
        {"canvas jsdir 'js'", TerminalReadsFile},
        {"lua \"evil.lua\"; system 'x'", TerminalBadText},  // the characters first
        {"svg name \"" + std::string(189, 'a') + "\"", 0},  // 200 characters
        {"svg name \"" + std::string(190, 'a') + "\"", TerminalTooLong},
        // Characters, not bytes: 200 of two and of four bytes are taken. A byte that is
        // no part of a well-formed character counts as one.
        {"svg font \"" + Repeated("\xC3\xA9", 189) + "\"", 0},
        {"svg font \"" + Repeated("\xC3\xA9", 190) + "\"", TerminalTooLong},
        {"svg font \"" + Repeated("\xF0\x9F\x98\x80", 189) + "\"", 0},
        {"svg font \"" + Repeated("\xF0\x9F\x98\x80", 190) + "\"", TerminalTooLong},
        {"svg font \"" + std::string(190, '\x80') + "\"", TerminalTooLong},
        {"svg font \"" + Repeated("\xE2\x82", 95) + "\"", TerminalTooLong},     // cut short
        {"svg font \"" + Repeated("\xC0\xAF", 95) + "\"", TerminalTooLong},     // overlong
        {"svg font \"" + Repeated("\xED\xA0\x80", 64) + "\"", TerminalTooLong},  // surrogates
        {"svg font \"" + Repeated("\xE2\x82\xAC", 189) + "\"", 0},              // the euro sign
        {"lua " + std::string(197, 'a'), TerminalTooLong},  // the length first
    };
    for (const Case& c : cases) EXPECT_EQ(CheckTerminal(c.term), c.code) << c.term;
}

// The list holds every terminal of the gnuplot the tools drive but lua and tikz, which
// run a lua script: gnuplot's own list of its terminals is the judge. The other names
// of the list are gnuplot's short names pdf and eps and the window terminals of the
// builds with X11 and Qt.
TEST(CurvistaOptions, TerminalListIsThatOfTheGnuplotDriven)
{
    std::unique_ptr<FILE, decltype(&pclose)> p(popen("gnuplot -e 'print GPVAL_TERMINALS' 2>&1", "r"), &pclose);
    ASSERT_TRUE(p);
    std::set<std::string> offered;
    char word[100];
    while (std::fscanf(p.get(), "%99s", word) == 1) offered.insert(word);
    ASSERT_GT(offered.size(), 40u);  // the list of Debian 12's gnuplot-nox has 52 names
    for (const std::string& name : offered) {
        const bool runsLua = name == "lua" || name == "tikz";
        EXPECT_EQ(CheckTerminal(name), runsLua ? TerminalNotListed : 0) << name;
    }
    const std::set<std::string> otherBuilds = {"pdf", "eps", "x11", "xlib", "wxt", "qt"};
    for (const char* name : TerminalNames) EXPECT_TRUE(offered.count(name) || otherBuilds.count(name)) << name;
}

// The option phase of the real program: messages, streams and exit status.
TEST(CurvistaOptions, CommandLineErrorsAndUsage)
{
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;  // standard output starts with this
        std::string err;  // standard error equals this
    };
    const Case cases[] = {
        {{}, 0, "Usage: curvista [-v?] [-v|--version] [--png=filename]", ""},
        {{"--usage"}, 0, "Usage: curvista [-v?] [-v|--version]", ""},
        {{"--help"}, 0, "Usage: curvista [options...] inputfile\n  -v, --version             Print version\n", ""},
        {{"--version"}, 1, "Curvista version 1.7-56-gf0aacc7\n", "No input file defined.\n"},
        {{"--bogus", "x.log"}, 1, "", "--bogus: unknown option (-11)\n"},
        {{"-w", "abc", "x.log"}, 1, "", "abc: invalid numeric value (-17)\n"},
        {{"--imgl", "99999999999", "x.log"}, 1, "", "99999999999: number too large or too small (-18)\n"},
        {{"x.log", "--table"}, 1, "", "--table: missing argument (-10)\n"},
        // Every bad list is reported before the program stops.
        {{"--dread", "foo", "--ccombine", "1", "--curves", "", "x.log"},
         1,
         "Unknown data type: foo\nIncorrect indication of intensity set: '1'\n",
         "dread: wrong data type description: 'foo'\nccombine: wrong data description: '1'\n"
         "curves: wrong data description: ''\n"},
        {{"--png", "|touch y", "x.log"}, 1, "", "png: wrong file name (a line feed or a leading '|'): '|touch y'\n"},
        {{"--eps", "a\nb", "x.log"}, 1, "", "eps: wrong file name (a line feed or a leading '|'): 'a\nb'\n"},
        {{"--term", "dumb;!touch y", "x.log"}, 1, "",
         "term: wrong terminal description (a terminal name and option words of letters, digits, "
         "blanks, ',', '.', '+', '-', '_', '#' and closed quotes without '`' or '@'): 'dumb;!touch y'\n"},
        {{"--term", "lua \"evil.lua\"", "x.log"}, 1, "",
         "term: wrong terminal (one of " + TerminalList() + ", with its option words): 'lua \"evil.lua\"'\n"},
        {{"--term", "svg font \"" + std::string(1000, 'A') + "\"", "x.log"}, 1, "",
         "term: wrong terminal description (more than 200 characters): 'svg font \"" + std::string(1000, 'A') +
             "\"'\n"},
        {{"--term", "postscript fontfile \"a.pfa\"", "x.log"}, 1, "",
         "term: wrong terminal option (fontfile and jsdir read a file): 'postscript fontfile \"a.pfa\"'\n"},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        ToolResult r = RunCurvista(c.args, dir.path());
        std::string label = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(r.signal, 0) << label;
        EXPECT_EQ(r.status, c.status) << label;
        EXPECT_EQ(r.out.substr(0, c.out.size()), c.out) << label;
        EXPECT_EQ(r.err, c.err) << label;
    }
    EXPECT_EQ(dir.Files(), std::vector<std::string>{});  // nothing was written, no y
}
}  // namespace
