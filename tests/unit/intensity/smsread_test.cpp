// The sM(s) field reader: new, grown, kept and reinitialised curves, and its refusals.
#include "tests/unit/intensity/curve_fixture.h"

#include "intensity/intread.h"
#include "intensity/smsread.h"

namespace {
// The fixture adds two helpers to CurveTest: one feeds a field to SmsRead, and one fills the curve
// registry through INT READ before SmsRead is tried.
class SmsReadTest : public CurveTest {
protected:
    // cat and curve are 0-based, so Sms(2, 0) is logged as curve 3-1. The field goes through Input
    // and is read between the tags <D> and </D>. The helper returns the SmsRead result, which is 0
    // on success.
    int Sms(int cat, int curve, const std::string& field)
    {
        return SmsRead(Input(field).c_str(), cat, curve, "<D>", "</D>");
    }
    // The registry as INT READ leaves it: category 1 with two curves of three points.
    void TwoCurves()
    {
        ASSERT_EQ(IntRead(Input("INT1 Scale=2.0\n1.0 1.0\n2.0 1.0\n3.0 1.0\nINT1\n1.0 1.0\n2.0 1.0\n3.0 1.0\n")
                              .c_str(),
                          "<D>", "</D>"),
                  0);
        // The ready flag is cleared so that the tests show SmsRead setting it back to 1.
        GedDataReady = 0;
    }
};
} // namespace

TEST_F(SmsReadTest, NewCategoriesAndCurves)
{
    TwoCurves();
    // 3-1 creates categories 2 and 3: 2 empty, 3 with one curve of defaults.
    ASSERT_EQ(Sms(2, 0, "# s and sM\n0.5 0.1\n1.0 -0.2 7.0\n1.5 0.3\n"), 0);
    EXPECT_EQ(GedDataReady, 1);
    ASSERT_EQ(GedCurveSetCount(), 3);
    // Only 3-1 was asked for, so category 2 is created as a gap with no curves.
    EXPECT_EQ(GedCurveSets[1].n(), 0);
    ASSERT_EQ(GedCurveSets[2].n(), 1);
    GedCurve& c = Curve(2, 0);
    EXPECT_EQ(c.npts, 3);
    EXPECT_EQ(c.s, (std::vector<double>{0.5, 1.0, 1.5}));
    // The second data line has a third column, 7.0, which is dropped. Only the second column
    // becomes sM(s), and the line starting with # is skipped.
    EXPECT_EQ(c.smsExp, (std::vector<double>{0.1, -0.2, 0.3}));
    EXPECT_EQ(c.I, std::vector<double>(3, 0.0));
    EXPECT_EQ(c.sigSM, std::vector<double>(3, 1.0));
    EXPECT_EQ(c.Scale, 1.0);
    EXPECT_EQ(c.Tfac, 1.0);
    EXPECT_EQ(c.Std, -1);
    EXPECT_EQ(c.NoiseSeed, -1);
    EXPECT_NE(Logged().find(" Reading experimental sM(s) 3-1....\n   New curve 3-1 has been initialized (VarSc=0).\n"),
              std::string::npos)
        << Logged();

    // 1-4 when category 1 has two curves: 1-3 empty with defaults, 1-4 read.
    ASSERT_EQ(Sms(0, 3, "1.0 0.5\n"), 0);
    // Indices 0 and 1 exist and index 3 is asked for, so index 2 is filled as an empty curve with
    // default settings. The category grows to 4.
    ASSERT_EQ(GedCurveSets[0].n(), 4);
    EXPECT_EQ(Curve(0, 2).npts, 0);
    EXPECT_EQ(Curve(0, 2).Scale, 1.0);
    EXPECT_EQ(Curve(0, 3).npts, 1);
    // Curve 1-1 keeps the Scale=2.0 it got from INT READ.
    EXPECT_EQ(Curve(0, 0).Scale, 2.0);
}

TEST_F(SmsReadTest, ExistingCurves)
{
    TwoCurves();
    // The same number of points: only sM(s) changes, s stays as it was.
    ASSERT_EQ(Sms(0, 1, "1.5 0.1\n2.5 0.2\n3.5 0.3\n"), 0);
    GedCurve& c = Curve(0, 1);
    // Three points were read for a curve of three points, so the field's s values 1.5, 2.5, 3.5
    // are not used.
    EXPECT_EQ(c.s, (std::vector<double>{1.0, 2.0, 3.0}));
    EXPECT_EQ(c.smsExp, (std::vector<double>{0.1, 0.2, 0.3}));
    EXPECT_EQ(c.I, std::vector<double>(3, 1.0));

    // Another number of points: the curve is made anew with the values read.
    ASSERT_EQ(Sms(0, 0, "1.5 0.1\n2.5 0.2\n"), 0);
    GedCurve& d = Curve(0, 0);
    EXPECT_EQ(d.npts, 2);
    EXPECT_EQ(d.s, (std::vector<double>{1.5, 2.5}));
    EXPECT_EQ(d.I, std::vector<double>(2, 0.0));
    EXPECT_EQ(d.Scale, 2.0);  // the settings stay
    EXPECT_NE(Logged().find("   Curve 1-1 had originally 3 points,\n   but 2 points have been read for sM(s).\n"
                            "   Reinitializing complete 1-1 data.\n"),
              std::string::npos)
        << Logged();
}

TEST_F(SmsReadTest, Refusals)
{
    // An opening tag missing from the input gives result 1 without ending the run. No category is
    // created and the ready flag stays 0.
    EXPECT_EQ(SmsRead(Input("1.0 1.0\n").c_str(), 0, 0, "<none>", "</D>"), 1);
    EXPECT_EQ(GedCurveSetCount(), 0);
    EXPECT_EQ(GedDataReady, 0);

    // Each field must end the run with exit code 1 and a message that Quoted(message) matches. For
    // the long-line case, "1.0 1.0" plus 493 spaces makes 500 characters, and the newline takes it
    // to 501, one over the limit.
    struct {
        const char* what;
        std::string field;
        std::string message;
    } cases[] = {
        {"empty field", "", "No data found!"},
        {"only comments", "# one\n# two\n", "No data found!"},
        {"blank line", "1.0 1.0\n\n2.0 1.0\n", "Invalid format of string: `\n`"},
        {"one number", "1.0\n", "Invalid format of string: `1.0\n`"},
        {"comma", "1.0,2.0\n", "Invalid format of string: `1.0,2.0\n`"},
        {"out of range", "1.0 1e999\n", "Invalid format of string: `1.0 1e999\n`"},
        {"not a number", "nan 1.0\n", "Invalid format of string: `nan 1.0\n`"},
        {"zero s", "0.0 1.0\n", "Invalid s[0]: 0.000000\n"},
        {"negative s", "1.0 1.0\n-2.0 1.0\n", "Invalid s[1]: -2.000000\n"},
        {"s not increasing", "1.0 1.0\n2.0 1.0\n2.0 1.0\n", "s[2]=2.000000 less than or equal s[1]=2.000000\n"},
        {"line too long", "1.0 1.0" + std::string(493, ' ') + "\n",
         "String '1.0 1.0" + std::string(493, ' ') + "\n'\n is too long! Max allowed length is 500."},
    };
    for (const auto& k : cases) {
        EXPECT_EXIT(Sms(0, 0, k.field), testing::ExitedWithCode(1), Quoted(k.message)) << k.what;
    }
    // A negative category is refused with exit code 1, and the message shows it 1-based as 0-1.
    EXPECT_EXIT(Sms(-1, 0, "1.0 1.0\n"), testing::ExitedWithCode(1), "SmsRead> Invalid data set 0-1\\.");
}
