// Curvista's log reader: the banner version and the choice of reader, the sets and
// columns kept from a curve table in the current and the older layout, the
// adjustments of the values, and the refusals of broken tables.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/unit/tools/curvista/curvista_fixture.h"
#include "tools/curvista/logreader.h"

namespace {
// The outcome of one reader call: its return code and everything it printed to standard output and
// standard error.
struct Read {
    int rc;
    std::string out;
    std::string err;
};

// Reads text as a log with the current reader.
Read ReadTable(const std::string& text, const CurvistaSettings& s, CurveData& data,
               bool old = false)
{
    // Each call writes the text to run.log in a scratch directory of its own, so no test sees
    // another's file.
    ScratchDir dir;
    WriteText(dir.file("run.log"), text);
    // Both streams are captured before the call, so the reader's messages end up in out and err
    // rather than on the console. Each GetCaptured call ends its capture.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int rc = old ? ReadCurvesOld(dir.file("run.log"), s, data) : ReadCurves(dir.file("run.log"), s, data);
    std::string out = testing::internal::GetCapturedStdout();
    return {rc, out, testing::internal::GetCapturedStderr()};
}

// Each row is S followed by four values, one for each of the four headers used with it (sms, tsms,
// dsms, smss).
const std::vector<std::vector<double>> FourRows = {{1.0, 1.0, 0.8, 0.2, 0.1},
                                                   {2.0, -2.0, -1.6, -0.4, 0.2},
                                                   {3.0, 3.0, 3.2, -0.2, 0.3}};

TEST(CurvistaReader, BannerVersionPicksTheReader)
{
    struct Case {
        const char* firstLine;
        int layout;
        const char* printed;
    };
    // Each case holds the first banner line, the layout GetFileVersion should return, and what it
    // should print. The printed number is major × 1000000 + minor × 10000 + build, so 1.7-56 gives
    // 1070056. 1.6-986 still gives layout 1 while 1.6-987 gives 2, so 1060987 is the first version
    // that gets the current reader. 0.0-0 parses but gives layout 0. 5000.1-1 would be 5000010001,
    // which is above 2147483647.
    const Case cases[] = {
        {" VORN 1.7-56-gf0aacc7 for BSD\n", 2, "VORN version: 1070056\n"},
        {" VORN 1.7-56-gf0aacc7 for BSD\r\n", 2, "VORN version: 1070056\n"},  // a DOS line end
        {" VORN v1.6-986 for BSD\n", 1, "VORN version: 1060986\n"},
        {" VORN 1.6-987\n", 2, "VORN version: 1060987\n"},
        {" VORN 0x1.0.0\n", 1, "VORN version: 1000000\n"},  // base 0
        {" VORN 1.6\n", 0, ""},
        {" VORN 1.x-3\n", 0, ""},
        {" VORN 0.0-0\n", 0, "VORN version: 0\n"},
        {" VORN 5000.1-1\n", 0, ""},  // beyond the int range: no readable version
        {" VORN\n", 0, ""},
        {"VORN 1.7-56 for BSD\n", 0, ""},  // no blank before the name
        {"\n", 0, ""},
    };
    // One directory serves every case, and the file is overwritten each time. "more" is appended
    // so that the banner is never the last line of the file.
    ScratchDir dir;
    for (const Case& c : cases) {
        WriteText(dir.file("run.log"), std::string(c.firstLine) + "more\n");
        testing::internal::CaptureStdout();
        EXPECT_EQ(GetFileVersion(dir.file("run.log")), c.layout) << c.firstLine;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed) << c.firstLine;
    }
    // A missing file gives -1 and a message on standard error, not on standard output.
    testing::internal::CaptureStderr();
    EXPECT_EQ(GetFileVersion(dir.file("missing.log")), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Cannot open file '" + dir.file("missing.log") + "'\n");
}

TEST(CurvistaReader, ScaleSmsefAndBglp1AdjustOnlyTheirColumns)
{
    // One set 1-1 with scale 2. Its rows are S followed by the six header columns.
    std::string log = Banner +
                      CurveTable({HInt, HBgl, HSms, HTsms, HDsms, HSmss},
                                 {{1, 1, 2.0,
                                   {{1.0, 10.0, 5.0, 1.0, 0.8, 0.2, 0.1},
                                    {2.0, 20.0, 6.0, -2.0, -1.6, -0.4, 0.2}}}});
    // smsef multiplies smss on top of the division by scale, and bglp1 adds 1 to bgl. Trace for
    // the first point: smss 0.1 × 3 / 2 = 0.15, and bgl 5 + 1 = 6.
    CurvistaSettings s;
    s.smsef = 3.0;
    s.bglp1 = 1;
    CurveData data;
    Read r = ReadTable(log, s, data);
    ASSERT_EQ(r.rc, 0) << r.out;
    ASSERT_EQ(data.sets.size(), 1u);
    const PlotSet& set = data.sets[0];
    EXPECT_EQ(set.scale, 2.0);
    EXPECT_EQ(set.npts, 2);
    // S, int, bgl + 1, sms / 2, tsms / 2, dsms / 2, smss * 3 / 2
    const std::vector<std::vector<double>> expected = {{1.0, 2.0}, {10.0, 20.0}, {6.0, 7.0},
                                                       {0.5, -1.0}, {0.4, -0.8}, {0.1, -0.2},
                                                       {0.15, 0.3}};
    // values is indexed by column and then by point. Column 0 holds S and is left unchanged.
    ASSERT_EQ(set.values.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); k++)
        for (std::size_t i = 0; i < 2; i++) EXPECT_DOUBLE_EQ(set.values[k][i], expected[k][i]) << k;
    // find is used here instead of equality because the output has other lines around these two.
    EXPECT_NE(r.out.find("Scale(1-1)=2.000000e+00\n"), std::string::npos);
    EXPECT_NE(r.out.find("Set # 0 has been read. Number of data points: 2 \n"), std::string::npos);
}

TEST(CurvistaReader, ReadMaskKeepsColumnsButRowsCarryAll)
{
    std::string log = Banner + CurveTable({HSms, HTsms, HDsms, HSmss}, {{1, 1, 1.0, FourRows}});
    CurvistaSettings s;
    // The report lists all five types found but only the two in the mask as processed.
    s.readMask = TypeS | TypeSms;
    CurveData data;
    Read r = ReadTable(log, s, data);
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.out, "Scale(1-1)=1.000000e+00\n"
                     "5 types of data have been found:\n"
                     " 0 S-values \n 1 Experimental sM(s) \n 2 Theoretical sM(s) \n"
                     " 3 Delta sM(s) \n 4 sM(s) Std. dev \n"
                     "2 types of data are subject to process:\n"
                     " 0 S-values (column 0)\n 1 Experimental sM(s) (column 1)\n"
                     "Set # 0 has been read. Number of data points: 3 \n");
    ASSERT_EQ(data.columns.kept.size(), 2u);
    // values[1] is the sms column, which is the second entry of each FourRows row.
    EXPECT_EQ(data.sets[0].values[1], (std::vector<double>{1.0, -2.0, 3.0}));
}

// The R column, like S, is an abscissa: it never becomes a kept column, whatever
// the read mask, so that no plot tries to draw it.
TEST(CurvistaReader, RColumnIsNeverKept)
{
    // Rows are S, R and Int. R sits at position 1 and is skipped, so Int is kept with index 2 (its
    // place in the row) while being only the second kept column.
    std::string log = Banner + CurveTable({"      R      |", HInt}, {{1, 1, 1.0, {{1.0, 3.9, 100.0}, {1.5, 5.9, 300.0}}}});
    CurvistaSettings s;
    CurveData data;
    Read r = ReadTable(log, s, data);
    ASSERT_EQ(r.rc, 0);
    ASSERT_EQ(data.columns.kept.size(), 2u);
    EXPECT_EQ(data.columns.kept[1].bit, TypeInt);
    EXPECT_EQ(data.columns.kept[1].index, 2);
    EXPECT_EQ(data.sets[0].values[1], (std::vector<double>{100.0, 300.0}));
}

TEST(CurvistaReader, TableNumberAndReadListSelect)
{
    // The first table holds one set and the second holds three. Sets are given as {first, second,
    // scale, rows}.
    std::string log = std::string(Banner) + CurveTable({HSms}, {{1, 1, 1.0, {{1, 1}, {2, 2}}}}) +
                      CurveTable({HSms}, {{1, 1, 1.0, {{1, 3}, {2, 4}}},
                                          {2, 1, 1.0, {{1, 5}, {2, 6}, {3, 7}}},
                                          {3, 1, 1.0, {{1, 8}, {2, 9}}}});
    CurvistaSettings s;
    // The sets picked are (3,1) and (2,1) from the second table. They come out in file order, so
    // sets[0] is 2 even though the list names 3 first.
    s.table = 2;
    s.readList.first = {3, 2};
    s.readList.second = {1, 1};
    CurveData data;
    Read r = ReadTable(log, s, data);
    ASSERT_EQ(r.rc, 0);
    ASSERT_EQ(data.sets.size(), 2u);
    EXPECT_EQ(data.sets[0].first, 2);
    EXPECT_EQ(data.sets[0].values[1], (std::vector<double>{5, 6, 7}));
    EXPECT_EQ(data.sets[1].first, 3);
    // Set # 1 is set 3-1, which has two points.
    EXPECT_NE(r.out.find("Set # 1 has been read. Number of data points: 2 \n"), std::string::npos);

    s.table = 3;  // no third table: an empty set table
    CurveData none;
    EXPECT_EQ(ReadTable(log, s, none).rc, 0);
    EXPECT_TRUE(none.sets.empty());
}

TEST(CurvistaReader, BlankLineBetweenSetsEndsTheTable)
{
    std::string table = CurveTable({HSms}, {{1, 1, 1.0, {{1, 1}, {2, 2}}}, {2, 1, 1.0, {{1, 3}, {2, 4}}}});
    // A newline is inserted just before the second set's line. The reader stops at that blank line
    // and keeps only 1-1.
    std::size_t second = table.find(" Set: 2-1");
    table.insert(second, "\n");
    CurvistaSettings s;
    CurveData data;
    ASSERT_EQ(ReadTable(Banner + table, s, data).rc, 0);
    EXPECT_EQ(data.sets.size(), 1u);
}

TEST(CurvistaReader, BrokenTablesAreRefused)
{
    // S, sms and tsms make three columns per row.
    std::string good = Banner + CurveTable({HSms, HTsms}, {{1, 1, 1.0, {{1, 1, 2}, {2, 2, 3}}}});
    // Only the first occurrence is replaced, and the text being replaced must be present.
    auto replace = [&](const std::string& from, const std::string& to) {
        std::string t = good;
        t.replace(t.find(from), from.size(), to);
        return t;
    };
    // The log with its second data row replaced by row.
    auto row2 = [&](const std::string& row) {
        std::string t = good;
        // The leading newline makes the match start at the beginning of a line. The replacement
        // takes in that line's own newline.
        std::size_t at = t.find("\n   2.00000000 ") + 1;
        t.replace(at, t.find('\n', at) + 1 - at, row);
        return t;
    };
    struct Case {
        std::string log;
        std::string out;  // the last line of standard output
        std::string err;
    };
    // The row with "x" counts as 1 because parsing stops at the first field that is not a number.
    // An empty row counts as -1. Cases with an empty out check only standard error. The last case
    // renames both data headers, which leaves nothing to plot. Its second replace reuses the
    // offset of HSms in good, which is still right because HTsms comes after HSms and both headers
    // are 16 characters long.
    const Case cases[] = {
        {row2("   2.00000000  2.0e+00\n"), "Invalid number of columns: expected 3, read 2 \n", ""},
        {row2("   2.00000000  2.0e+00  3.0 4.0\n"), "Invalid number of columns: expected 3, read 4 \n", ""},
        {row2("   2.00000000  x 3.0\n"), "Invalid number of columns: expected 3, read 1 \n", ""},
        {row2("\n"), "Invalid number of columns: expected 3, read -1 \n", ""},
        {replace("Set: 1-1", "Set: 1x1"),
         "Incorrect format of curve representation: '1x1'\n", ""},
        {replace("Scale=1.000000e+00", "Scale=abc"), "", "No digits were found for ScaleFactor of curve 1-1\n"},
        {replace("Scale=1.000000e+00", "Scale=1e999"), "", "Invalid scale factor for curve 1-1: '1e999'\n"},
        {replace("Scale=1.000000e+00", "Scale=0.000000e+00"), "",
         "Invalid scale factor for curve 1-1: '0.000000e+00'\n"},
        {replace(HTsms, "   Nothing     |").replace(good.find(HSms), 16, "   Nothing     |"),
         "Not enough data for plotting.\n", ""},
    };
    for (const Case& c : cases) {
        CurvistaSettings s;
        CurveData data;
        Read r = ReadTable(c.log, s, data);
        EXPECT_EQ(r.rc, 1) << c.out << c.err;
        // Searching from size - 2 skips the final newline. If there is no earlier newline, rfind
        // gives npos, npos + 1 wraps to 0, and the whole output is compared.
        std::string last = r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1);
        if (!c.out.empty()) {
            EXPECT_EQ(last, c.out);
        }
        EXPECT_EQ(r.err, c.err);
    }
}

// Sets of one table must keep the same columns: the plots use one column map.
TEST(CurvistaReader, SetsWithOtherColumnsAreRefused)
{
    std::string a = CurveTable({HSms, HTsms}, {{1, 1, 1.0, {{1, 1, 2}, {2, 2, 3}}}});
    std::string b = CurveTable({HSms}, {{2, 1, 1.0, {{1, 1}, {2, 2}}}});
    // The second set, with its own header, inside the first table.
    std::string log = Banner + a.substr(0, a.rfind(" \n")) + b.substr(b.find(" Set:"));
    CurvistaSettings s;
    CurveData data;
    Read r = ReadTable(log, s, data);
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.out.find("Columns of set 2-1 differ from those of the sets before it.\n"),
              std::string::npos);
}

TEST(CurvistaReader, OlderLayout)
{
    // In the older layout, each "Curve:" line gives the set in parentheses and its scale. A line
    // of "=" signs separates curves and a line of "-" signs ends the table, so the 9.0 row after
    // it is never read. Values are divided by the scale: Exp 4 and 6 at scale 2 become 2 and 3,
    // and Delta 2 and -2 become 1 and -1.
    const std::string log = " old banner\n"
                            " GED curves.\n"
                            " ========\n"
                            "       S      |   Exp. sM(s)  |  Delta sM(s)  |\n"
                            " --------\n"
                            " Curve: 1 (1-1) Scale=2.0 VarSc=0\n"
                            " ---\n"
                            "  1.0  4.0  2.0\n"
                            "  2.0  6.0  -2.0\n"
                            " ===================\n"
                            " Curve: 2 (2-1) Scale=1.0 VarSc=0\n"
                            " ---\n"
                            "  1.0  1.0  0.5\n"
                            " -------------------\n"
                            "  9.0  9.0  9.0\n";
    CurvistaSettings s;
    // Lines ending in CR LF read as the same lines.
    std::string crlf;
    // Each newline becomes CR LF and every other character is copied unchanged.
    for (char c : log) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    for (const std::string& text : {log, crlf}) {
        CurveData data;
        Read r = ReadTable(text, s, data, true);
        ASSERT_EQ(r.rc, 0) << r.out << r.err;
        ASSERT_EQ(data.sets.size(), 2u);
        EXPECT_EQ(data.sets[0].values[1], (std::vector<double>{2.0, 3.0}));
        EXPECT_EQ(data.sets[0].values[2], (std::vector<double>{1.0, -1.0}));
        EXPECT_EQ(data.sets[1].first, 2);
        EXPECT_EQ(data.sets[1].npts, 1);
        EXPECT_NE(r.out.find("Set # 1 has been read. Number of data points: 1 \nEnd of data table.\n"),
                  std::string::npos);
    }

    struct Bad {
        const char* from;
        const char* to;
        const char* out;
        const char* err;
    };
    // Without parentheses, the message repeats the whole Curve line. Scale errors are reported on
    // standard error only.
    const Bad bad[] = {
        {"(1-1)", "(1_1)", "Incorrect format of curve representation: 1_1 \n", ""},
        {"(1-1)", "1-1", "Incorrect format of curve representation:  Curve: 1 1-1 Scale=2.0 VarSc=0 \n", ""},
        {"Scale=2.0 ", "Scale=x ", "", "No digits were found for ScaleFactor of curve (1-1)!\n"},
        {"Scale=2.0 ", "Scale=1e999 ", "", "Invalid scale factor (strtod failed) for curve (1-1): 1e999 \n"},
    };
    for (const Bad& b : bad) {
        std::string t = log;
        t.replace(t.find(b.from), std::strlen(b.from), b.to);
        CurveData d;
        Read rb = ReadTable(t, s, d, true);
        EXPECT_EQ(rb.rc, 1) << b.to;
        // An empty out means standard output is not checked for that case.
        if (*b.out) {
            EXPECT_NE(rb.out.find(b.out), std::string::npos) << rb.out;
        }
        EXPECT_EQ(rb.err, b.err);
    }
}

TEST(CurvistaReader, BlankLineTest)
{
    // Empty text and text made only of whitespace, including \v and \f, count as blank. Any other
    // character makes the line not blank.
    EXPECT_EQ(IsBlankLine(""), 1);
    EXPECT_EQ(IsBlankLine(" \t\r\n\v\f"), 1);
    EXPECT_EQ(IsBlankLine("  x\n"), 0);
}
}  // namespace
