// Pairview's readers: RDF rows of every table in log order, one point set per term
// table with its molecule name, the stop at a broken RDF row, and the file of
// additional delta curves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/unit/tools/pairview/pairview_fixture.h"
#include "tools/pairview/reader.h"

namespace {
// What one reader call gave: its return code and the text it printed on standard output and
// standard error.
struct Read {
    int rc;
    std::string out;
    std::string err;
};

// Writes text as run.log in a fresh scratch folder and runs ReadRdfLog on it with both streams
// captured; the folder and the log are removed when dir goes out of scope, after the reader is
// done.
Read ReadLog(const std::string& text, PairviewData& data)
{
    ScratchDir dir;
    WriteText(dir.file("run.log"), text);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int rc = ReadRdfLog(dir.file("run.log"), data);
    std::string out = testing::internal::GetCapturedStdout();
    return {rc, out, testing::internal::GetCapturedStderr()};
}

// Same as ReadLog for ReadAdCurves, but only standard output is captured, so err is always empty.
Read ReadCurves(const std::string& text, PairviewData& data)
{
    ScratchDir dir;
    WriteText(dir.file("ad.txt"), text);
    testing::internal::CaptureStdout();
    int rc = ReadAdCurves(dir.file("ad.txt"), data);
    return {rc, testing::internal::GetCapturedStdout(), ""};
}

// RDF tables and term tables alternate in the log: the rows of both RDF tables go into one series,
// and each term table gives its own point set.
TEST(PairviewReader, RdfTablesAndTermTables)
{
    const std::string log = Banner + RdfTable(SmallRdf()) +
                            TermTable("water", {{0.965934, 231.8841, "O1", "H2", 2}, {1.531615, 9.090909, "H2", "H3", 1}}) +
                            RdfTable({{4.0, 0.25, 0.2, 0.05, 0.0}}) +
                            TermTable("CCl4", {{1.77, 120.5, "C1", "Cl2", 4}});
    PairviewData data;
    Read r = ReadLog(log, data);
    ASSERT_EQ(r.rc, 0);
    // R 1, 2 and 3 come from SmallRdf and R 4 from the second RDF table, so four points in all.
    EXPECT_EQ(r.out, "4 point(s) has/have been found.\n2 set(s) of terms has/have been found.\n");
    EXPECT_EQ(data.rdf.R, (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(data.rdf.Exp, (std::vector<double>{0, 1, 0.5, 0.25}));
    EXPECT_EQ(data.rdf.Model, (std::vector<double>{0.1, 0.9, 0.5, 0.2}));
    EXPECT_EQ(data.rdf.Delta, (std::vector<double>{-0.1, 0.1, 0, 0.05}));
    EXPECT_EQ(data.rdf.StDev, (std::vector<double>{0.01, 0.02, 0.03, 0}));
    ASSERT_EQ(data.terms.size(), 2u);
    // n terms give 3n + 2 points: the zero line, a foot, the stick and a foot per term,
    // and the closing line.
    EXPECT_EQ(data.terms[0].r, (std::vector<double>{0, 0.965934, 0.965934, 0.965934, 1.531615, 1.531615,
                                                    1.531615, 2.531615}));
    // Heights follow r: 0 at the zero line and at every foot, the term's value on its stick; the
    // closing line ends one past the last term (1.531615 + 1 = 2.531615).
    EXPECT_EQ(data.terms[0].c, (std::vector<double>{0, 0, 231.8841, 0, 0, 9.090909, 0, 0}));
    EXPECT_EQ(data.terms[0].legend, "water");
    // One term gives 3·1 + 2 = 5 points.
    EXPECT_EQ(data.terms[1].r.size(), 5u);
    EXPECT_EQ(data.terms[1].legend, "CCl4");
}

TEST(PairviewReader, BrokenRdfRowEndsAllReading)
{
    std::string rdf = RdfTable(SmallRdf());
    // Puts x in place of the 0.9 model value of SmallRdf's second row, so that row cannot be
    // parsed.
    rdf.replace(rdf.find(" 9.000000e-01"), 13, " x");
    PairviewData data;
    Read r = ReadLog(Banner + RdfTable({{0.5, 1, 1, 0, 0}}) + rdf + TermTable("water", {{1, 2, "O1", "H2", 1}}), data);
    ASSERT_EQ(r.rc, 0);
    // Only the row of the first table and SmallRdf's first row are kept; the term table after the
    // broken row is never read, yet the return code is still 0.
    EXPECT_EQ(r.out, "2 point(s) has/have been found.\n0 set(s) of terms has/have been found.\n");
}

TEST(PairviewReader, LogWithoutRdfRows)
{
    PairviewData data;
    Read r = ReadLog(Banner + TermTable("water", {{1, 2, "O1", "H2", 1}}), data);
    // Term tables alone are not enough: with no RDF row both counts are printed, then the exit
    // line, and the return code is 1.
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.out, "0 point(s) has/have been found.\n1 set(s) of terms has/have been found.\n"
                     "No data found! Exiting...\n");

    // Standard output is captured only to keep it out of the test output and is dropped; the open
    // failure is checked on standard error.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_EQ(ReadRdfLog("/nonexistent/run.log", data), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Can't open file '/nonexistent/run.log'\n");
}

// A legend of any length is kept whole (no fixed buffer).
TEST(PairviewReader, LongMoleculeNameIsKeptWhole)
{
    const std::string name(300, 'n');
    PairviewData data;
    ASSERT_EQ(ReadLog(Banner + RdfTable(SmallRdf()) + TermTable(name, {{1, 2, "O1", "H2", 1}}), data).rc, 0);
    EXPECT_EQ(data.terms[0].legend, name);
}

TEST(PairviewReader, AdditionalCurves)
{
    PairviewData data;
    // Two curves split by a blank line, each a Curve: line with shift and multiplier followed by x
    // y lines.
    Read r = ReadCurves("Curve: -0.5 1.0\n1.0 0.01\n1.1 0.02\n\nCurve: -1.0 2.0\n1.0 0.00\n", data);
    ASSERT_EQ(r.rc, 0);
    ASSERT_EQ(data.extra.size(), 2u);
    EXPECT_EQ(data.extra[0].shift, -0.5);
    EXPECT_EQ(data.extra[0].x, (std::vector<double>{1.0, 1.1}));
    EXPECT_EQ(data.extra[1].shift, -1.0);
    EXPECT_EQ(data.extra[1].y, (std::vector<double>{0.0}));
    EXPECT_EQ(r.out, "2 additional delta curves has/have been read:\n"
                     " 1: Number of points:2; Shift=-0.500000 \n"
                     " 2: Number of points:1; Shift=-1.000000 \n"
                     "addFmin=-1.000000\n");
    // addMin is the least shift plus multiplier times y over all points: curve 2 gives -1.0 +
    // 2.0·0.00 = -1.0, below curve 1's -0.5 + 1.0·0.01.
    EXPECT_DOUBLE_EQ(data.addMin, -1.0);

    // A "Curve:" line right after a point line only ends the curve before it.
    PairviewData one;
    // The leading junk line is skipped, and the second Curve: line with its point is not read as a
    // new curve.
    ASSERT_EQ(ReadCurves("junk\nCurve: 0.5 0.5\n1.0 2.0\nCurve: -1.0 2.0\n1.0 0.00\n", one).rc, 0);
    ASSERT_EQ(one.extra.size(), 1u);
    EXPECT_EQ(one.extra[0].x, (std::vector<double>{1.0}));
    EXPECT_EQ(one.extra[0].y, (std::vector<double>{1.0}));  // 2.0 multiplied by 0.5
    // 0.5 + 0.5·2.0 = 1.5 from the only point kept.
    EXPECT_DOUBLE_EQ(one.addMin, 1.5);

    PairviewData none;
    // A file with no Curve: line is no error: no curves are read and addMin stays 0.
    ASSERT_EQ(ReadCurves("nothing here\n", none).rc, 0);
    EXPECT_EQ(none.addMin, 0.0);
}

TEST(PairviewReader, BadAdditionalCurves)
{
    struct Case {
        const char* text;
        const char* out;
    };
    // Curve 1 lacks its multiplier, curve 2 has a shift that is no number, and curve 2 has no
    // points; the number in each message is the curve's 1-based place in the file.
    const Case cases[] = {
        {"Curve: -0.5\n1 2\n", "Cannot read shift and/or mult for the additional delta curve 1, exiting."},
        {"Curve: 1 1\n1 2\n\nCurve: x 1\n", "Cannot read shift and/or mult for the additional delta curve 2, exiting."},
        // A curve without points has no ends for its level line.
        {"Curve: 1 1\n1 2\n\nCurve: 1 1\n\n", "Additional delta curve 2 has no points, exiting.\n"},
    };
    for (const Case& c : cases) {
        PairviewData data;
        Read r = ReadCurves(c.text, data);
        EXPECT_EQ(r.rc, 1) << c.text;
        EXPECT_EQ(r.out, c.out);
    }
    PairviewData data;
    testing::internal::CaptureStdout();
    // Unlike ReadRdfLog, the open failure message of this reader goes to standard output.
    EXPECT_EQ(ReadAdCurves("/nonexistent/ad.txt", data), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Can't open file '/nonexistent/ad.txt'\n");
}
}  // namespace
