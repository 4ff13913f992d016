// The INT field reader: header keywords, categories, points, s conversions, and
// every refusal with its message.
#include "tests/unit/intensity/curve_fixture.h"

#include <cmath>

#include "intensity/intread.h"

namespace {
class IntReadTest : public CurveTest {
protected:
    // Writes the field to a file and reads it between the <D> and </D> tags, returning IntRead's
    // code.
    int Read(const std::string& field) { return IntRead(Input(field).c_str(), "<D>", "</D>"); }
};

// Three points with s = 1, 2, 3 under a header.
std::string Points3()
{
    // Three points with rising s and positive intensities, so a header alone decides whether a
    // read succeeds.
    return "1.0 10.0\n2.0 9.0\n3.0 8.0\n";
}
} // namespace

TEST_F(IntReadTest, HeaderKeywords)
{
    // Exactly one of the two member pointers is set, which tells the loop whether to compare a
    // real or an integer field.
    struct {
        const char* token;
        double GedCurve::*real;
        int GedCurve::*integer;
        double value;
    } cases[] = {
        {"Scale=2.5", &GedCurve::Scale, nullptr, 2.5},
        {"Lam=0.0486", &GedCurve::Lam, nullptr, 0.0486},
        {"NtoP=250.0", &GedCurve::NtoP, nullptr, 250.0},
        {"StoP=12.5", &GedCurve::StoP, nullptr, 12.5},
        {"Tfac=0.5", &GedCurve::Tfac, nullptr, 0.5},
        {"GStdev=0.25", &GedCurve::GStdev, nullptr, 0.25},
        {"RBPSDThr=-3.5", &GedCurve::RBPSDThr, nullptr, -3.5},
        {"RBPSDThr=0.0", &GedCurve::RBPSDThr, nullptr, 0.0},
        {"MCLamS=0.001", &GedCurve::MCLamS, nullptr, 0.001},
        {"MCBglQMin=1.5", &GedCurve::MCBglQMin, nullptr, 1.5},
        {"MCBglQMax=2.5", &GedCurve::MCBglQMax, nullptr, 2.5},
        {"VarSc=3", nullptr, &GedCurve::VarSc, 3},
        {"ReadStdev=0", nullptr, &GedCurve::ReadStdev, 0},
        {"BglNinflThr=4", nullptr, &GedCurve::BglNinflThr, 4},
        {"BglPolPow=0x10", nullptr, &GedCurve::BglPolPow, 16},  // integers in base 0
        {"MCLam=2", nullptr, &GedCurve::MCLam, 2},
        {"MCBglQG=5", nullptr, &GedCurve::MCBglQG, 5},
        {"LvlInfl=1", nullptr, &GedCurve::LvlInfl, 1},
        {"LvlPow=6", nullptr, &GedCurve::LvlPow, 6},
        {"StdModBglPow=010", nullptr, &GedCurve::StdModBglPow, 8},
        {"TypeStdev=sms", nullptr, &GedCurve::TypeStdev, 1},
        {"Std=CCl4", nullptr, &GedCurve::Std, 0},
        {"Std=CO2", nullptr, &GedCurve::Std, 3},
        {"IModel=mbgl", nullptr, &GedCurve::IModel, 1},
        {"IModel=a1bgl", nullptr, &GedCurve::IModel, 2},
        {"IModel=a2bgl", nullptr, &GedCurve::IModel, 4},
    };
    for (const auto& k : cases) {
        // A comma separates header words like a blank. Each read replaces the registry, so
        // Curve(0, 0) is always the curve just read. Integer values are parsed in base 0 (0x10
        // gives 16, 010 gives 8), and word values map to codes (Std=CO2 gives 3, IModel=a2bgl
        // gives 4).
        ASSERT_EQ(Read(std::string("INT1,") + k.token + "\n" + Points3()), 0) << k.token;
        GedCurve& c = Curve(0, 0);
        if (k.real) EXPECT_EQ(c.*k.real, k.value) << k.token;
        else EXPECT_EQ(c.*k.integer, static_cast<int>(k.value)) << k.token;
    }
    // GStdev also records that it was given; defaults elsewhere.
    ASSERT_EQ(Read("INT1 GStdev=0.25\n" + Points3()), 0);
    EXPECT_EQ(Curve(0, 0).hasGStdev, 1);
    // Without keywords, the fields keep their defaults (Std -1 and the default RBPSDThr). The
    // curve is marked as loaded and GedDataReady is set.
    ASSERT_EQ(Read("INT1\n" + Points3()), 0);
    GedCurve& d = Curve(0, 0);
    EXPECT_EQ(d.hasGStdev, 0);
    EXPECT_EQ(d.Std, -1);
    EXPECT_EQ(d.RBPSDThr, 1.123456789e308);
    EXPECT_EQ(d.loaded, 1);
    EXPECT_EQ(GedDataReady, 1);
}

TEST_F(IntReadTest, CategoriesAndCurves)
{
    // Text before the first header is not read; INT1, INT3 and no INT2 give three
    // categories, the second empty; two INT1 headers give 1-1 and 1-2 in order.
    ASSERT_EQ(Read("some text\n0.5 1.0\nINT1 Scale=2.0\n" + Points3() + "INT3\n1.0 1.0\n"
                   "INT1 Scale=3.0\n" + Points3()),
              0);
    // INT1 and INT3 alone still give three categories; the one in between is empty.
    ASSERT_EQ(GedCurveSetCount(), 3);
    EXPECT_EQ(GedCurveSets[0].n(), 2);
    EXPECT_EQ(GedCurveSets[1].n(), 0);
    EXPECT_EQ(GedCurveSets[2].n(), 1);
    EXPECT_EQ(Curve(0, 0).Scale, 2.0);
    EXPECT_EQ(Curve(0, 1).Scale, 3.0);
    EXPECT_EQ(Curve(2, 0).npts, 1);
    EXPECT_EQ(Curve(0, 0).s[0], 1.0);
    // Noise seeds in registry order.
    EXPECT_EQ(Curve(0, 0).NoiseSeed, 3330);
    EXPECT_EQ(Curve(0, 1).NoiseSeed, 3331);
    EXPECT_EQ(Curve(2, 0).NoiseSeed, 3332);

    // The number after INT passes the integer test and is read in base 10.
    ASSERT_EQ(Read("INT010\n" + Points3()), 0);
    EXPECT_EQ(GedCurveSetCount(), 10);
    // A second reading replaces the registry.
    ASSERT_EQ(Read("INT2\n" + Points3()), 0);
    EXPECT_EQ(GedCurveSetCount(), 2);
    EXPECT_EQ(GedCurveSets[0].n(), 0);
    EXPECT_EQ(Curve(1, 0).NoiseSeed, 3330);
}

TEST_F(IntReadTest, CommentEndsTheHeader)
{
    // A word beginning with '#' ends a header as it ends any keyword line: the words
    // after it are no settings, whether or not a blank follows the '#'.
    const char* headers[] = {
        "INT1 Scale=0.5 # comment",
        "INT1 Scale=0.5 #comment",
        "INT1,Scale=0.5,# comment",
        "INT1\tScale=0.5\t# Scale=2.0 VarSc=x",
        "INT1 Scale=0.5 # INT2",
    };
    // The last header shows that an INT word after '#' opens no category, so the count stays at
    // one.
    for (const char* h : headers) {
        ASSERT_EQ(Read(std::string(h) + "\n" + Points3()), 0) << h;
        ASSERT_EQ(GedCurveSetCount(), 1) << h;
        EXPECT_EQ(Curve(0, 0).Scale, 0.5) << h;
        EXPECT_EQ(Curve(0, 0).VarSc, 0) << h;
    }
}

TEST_F(IntReadTest, PointLines)
{
    // Comments between points are skipped, blank lines after the last point
    // ignored, anything after a third value ignored, commas and tabs separate.
    ASSERT_EQ(Read("INT1\n0.5 10.0 0.2 junk\n# a comment\n1.0,9.0\n1.5\t8.0\n\n\nINT2\n0.5 1.0\n"), 0);
    GedCurve& c = Curve(0, 0);
    ASSERT_EQ(c.npts, 3);
    EXPECT_EQ(c.s, (std::vector<double>{0.5, 1.0, 1.5}));
    EXPECT_EQ(c.I, (std::vector<double>{10.0, 9.0, 8.0}));
    EXPECT_EQ(c.sigI, (std::vector<double>{0.2, 1.0, 1.0}));
    EXPECT_EQ(c.hasSigI, 1);
    EXPECT_EQ(c.hasSigSM, 0);
}

TEST_F(IntReadTest, StandardDeviations)
{
    struct {
        const char* header;
        double sigI, sigSM;
        int hasSigI, hasSigSM;
    } cases[] = {
        {"INT1", 0.2, 1.0, 1, 0},
        {"INT1 ReadStdev=0", 1.0, 1.0, 0, 0},
        {"INT1 ReadStdev=0 GStdev=0.5", 0.5, 1.0, 1, 0},
        {"INT1 GStdev=0.5", 0.2, 1.0, 1, 0},
        {"INT1 TypeStdev=sms", 1.0, 0.2, 0, 1},
        {"INT1 TypeStdev=sms ReadStdev=0 GStdev=0.5", 1.0, 0.5, 0, 1},
        {"INT1 TypeStdev=sms ReadStdev=0", 1.0, 1.0, 0, 0},
    };
    // Each point line reads "0.5 10.0 0.2". ReadStdev=0 ignores the third column, and then GStdev
    // (if given) fills the sigma and sets the has-flag. With ReadStdev on, the column wins over
    // GStdev (0.2). TypeStdev=sms routes the value into sigSM and leaves sigI at 1.0.
    for (const auto& k : cases) {
        ASSERT_EQ(Read(std::string(k.header) + "\n0.5 10.0 0.2\n"), 0) << k.header;
        GedCurve& c = Curve(0, 0);
        EXPECT_EQ(c.sigI[0], k.sigI) << k.header;
        EXPECT_EQ(c.sigSM[0], k.sigSM) << k.header;
        EXPECT_EQ(c.hasSigI, k.hasSigI) << k.header;
        EXPECT_EQ(c.hasSigSM, k.hasSigSM) << k.header;
    }
    // Without a third value every point takes GStdev.
    ASSERT_EQ(Read("INT1 GStdev=0.5\n0.5 10.0\n1.0 9.0 0.3\n"), 0);
    EXPECT_EQ(Curve(0, 0).sigI, (std::vector<double>{0.5, 0.3}));
}

// s recorded at one wavelength and distance, converted to others. Reference values:
// s' = (4 pi / lambda') sin(atan(tan(2 asin(lambda s / 4 pi)) NtoP / NtoP') / 2),
// the same scattering radius on a plate at the new distance (computed with numpy).
TEST_F(IntReadTest, SConversions)
{
    // At a fixed angle s scales by Lam / NewLam: 10 × 0.05 / 0.1 = 5. The recorded Lam becomes
    // 0.1.
    ASSERT_EQ(Read("INT1 Lam=0.05 NewLam=0.1\n10.0 1.0\n30.0 1.0\n"), 0);
    EXPECT_NEAR(Curve(0, 0).s[0], 5.0, 1e-14);
    EXPECT_NEAR(Curve(0, 0).s[1], 15.0, 1e-14);
    EXPECT_EQ(Curve(0, 0).Lam, 0.1);

    // Halving the distance from 500 to 250 widens the angle at the same plate radius, so s = 10
    // becomes about 19.86. Lam stays and NtoP becomes 250.
    ASSERT_EQ(Read("INT1 Lam=0.05 NtoP=500.0 NewNtoP=250.0\n10.0 1.0\n30.0 1.0\n"), 0);
    EXPECT_NEAR(Curve(0, 0).s[0], 19.8593868, 5e-8);
    EXPECT_NEAR(Curve(0, 0).s[1], 56.5584804, 5e-8);
    EXPECT_EQ(Curve(0, 0).NtoP, 250.0);
    EXPECT_EQ(Curve(0, 0).Lam, 0.05);

    // Both changed: the radius at the new distance read at the new wavelength.
    ASSERT_EQ(Read("INT1 Lam=0.05 NewLam=0.1 NtoP=500.0 NewNtoP=250.0\n10.0 1.0\n"), 0);
    // The wavelength step is applied after the distance step: 19.859 × 0.05 / 0.1.
    EXPECT_NEAR(Curve(0, 0).s[0], 19.8593868 / 2.0, 5e-8);
    EXPECT_EQ(Curve(0, 0).Lam, 0.1);
    EXPECT_EQ(Curve(0, 0).NtoP, 250.0);

    // No wavelength: s stays, but the distance is still replaced.
    ASSERT_EQ(Read("INT1 NtoP=500.0 NewNtoP=250.0 NewLam=0.1\n10.0 1.0\n"), 0);
    // Without Lam, s cannot be converted, yet NtoP is still replaced and Lam stays 0.
    EXPECT_EQ(Curve(0, 0).s[0], 10.0);
    EXPECT_EQ(Curve(0, 0).NtoP, 250.0);
    EXPECT_EQ(Curve(0, 0).Lam, 0.0);
    // NewNtoP without NtoP: no conversion, and NewLam is not applied either.
    ASSERT_EQ(Read("INT1 Lam=0.05 NewLam=0.1 NewNtoP=250.0\n10.0 1.0\n"), 0);
    // With no NtoP, s is left as read, while the recorded Lam still becomes 0.1.
    EXPECT_EQ(Curve(0, 0).s[0], 10.0);
    EXPECT_EQ(Curve(0, 0).Lam, 0.1);
}

TEST_F(IntReadTest, RefusedHeadersReturnCodes)
{
    struct {
        const char* field;
        int rc;
        const char* logged;
    } cases[] = {
        {"INT0\n1.0 1.0\n", 4, " IntRead> Incorrect (ret=4) line: INT0\n \n"},
        {"INT-1\n1.0 1.0\n", 4, " IntRead> Incorrect (ret=4) line: INT-1\n \n"},
        {"INT0x2\n1.0 1.0\n", 4, "(ret=4) line: INT0x2\n"},
        {"INT1\n1.0 1.0\nINTX Scale=1.0\n", 3, " IntRead> Incorrect (ret=3) line: INTX Scale=1.0\n \n"},
        {"INT\n1.0 1.0\n", 3, "(ret=3)"},
        {"Scale=1.0 #INT\n", 4, "(ret=4)"},
        {"1.0 1.0\n# INT1\n", 1, " Intensity data were not found!\n"},
        {"", 1, " Intensity data were not found!\n"},
    };
    // Code 4 covers category words that are not a positive base-10 integer (INT0, INT-1, INT0x2)
    // and a header whose first word is not INT. Code 3 covers INT with no number or with letters.
    // Code 1 means no header was found.
    for (const auto& k : cases) {
        // A valid registry is loaded first, so the case with code 1 shows that a failed read
        // empties it.
        ASSERT_EQ(Read("INT1\n" + Points3()), 0);
        EXPECT_EQ(Read(k.field), k.rc) << k.field;
        EXPECT_NE(Logged().find(k.logged), std::string::npos) << k.field << "\n" << Logged();
        if (k.rc == 1) {
            EXPECT_EQ(GedCurveSetCount(), 0) << k.field;
        }
    }
    std::string path = Input("INT1\n1.0 1.0\n");
    // A start tag that is not in the file, and a file that does not exist, both return 1.
    EXPECT_EQ(IntRead(path.c_str(), "<none>", "</D>"), 1);
    EXPECT_EQ(IntRead(dir_.file("missing.inp").c_str(), "<D>", "</D>"), 1);
}

TEST_F(IntReadTest, FatalInput)
{
    // A point line of exactly 500 characters, counting the line end, is accepted; one of 501 is
    // fatal.
    std::string longLine(499, ' ');
    longLine = "1.0 1.0" + longLine.substr(7) + "\n";  // 500 characters with the line end
    ASSERT_EQ(longLine.size(), 500u);
    ASSERT_EQ(Read("INT1\n" + longLine), 0);
    std::string tooLong = "1.0 1.0" + std::string(493, ' ') + "\n";
    ASSERT_EQ(tooLong.size(), 501u);

    struct {
        const char* what;
        std::string field;
        std::string message;
    } cases[] = {
        {"real without a point", "INT1 Scale=1\n1.0 1.0\n",
         "Keyword 'Scale' has invalid value '1'. A real number is written with a decimal point."},
        {"real cut short", "INT1 Scale=1.0e\n1.0 1.0\n", "Keyword 'Scale' has invalid value '1.0e'."},
        {"no value", "INT1 Lam=\n1.0 1.0\n", "Keyword 'Lam' has no value."},
        {"negative real", "INT1 Lam=-0.05\n1.0 1.0\n", "Keyword 'Lam' has invalid value '-0.05'."},
        {"real out of range", "INT1 Tfac=1.0e999\n1.0 1.0\n", "Keyword 'Tfac' has invalid value '1.0e999'."},
        {"negative integer", "INT1 VarSc=-2\n1.0 1.0\n", "Keyword 'VarSc' has invalid value '-2'."},
        {"integer too large", "INT1 VarSc=4294967296\n1.0 1.0\n",
         "Keyword 'VarSc' has invalid value '4294967296'."},
        {"integer in hexadecimal too large", "INT1 VarSc=0x100000000\n1.0 1.0\n",
         "Keyword 'VarSc' has invalid value '0x100000000'."},
        {"integer as real", "INT1 LvlPow=2.0\n1.0 1.0\n", "Keyword 'LvlPow' has invalid value '2.0'."},
        {"integer beyond long", "INT1 LvlPow=99999999999999999999\n1.0 1.0\n",
         "Keyword 'LvlPow' has invalid value '99999999999999999999'."},
        {"word missing", "INT1 IModel\n1.0 1.0\n", "Keyword 'IModel' has no value(s)"},
        {"word unknown", "INT1 IModel=a3bgl\n1.0 1.0\n", "Keyword 'IModel' has invalid value 'a3bgl'"},
        {"word case", "INT1 TypeStdev=INT\n1.0 1.0\n", "Keyword 'TypeStdev' has invalid value 'INT'"},
        {"unknown keyword", "INT2 scale=1.0\n1.0 1.0\n", "Unknown keyword 'scale' for INT2"},
        // A number standing alone after a value is refused as on any keyword line,
        // whatever its form; a word there stays an unknown keyword.
        {"number after a value", "INT1 Scale=0.5 7\n1.0 1.0\n", "Keyword 'Scale' has invalid value '7'."},
        {"real after a value", "INT1 Scale=0.5,.25\n1.0 1.0\n", "Keyword 'Scale' has invalid value '.25'."},
        {"excluded number after a value", "INT1 VarSc=2 !3\n1.0 1.0\n",
         "Keyword 'VarSc' has invalid value '!3'."},
        {"range after a word value", "INT1 IModel=mbgl 1-2\n1.0 1.0\n",
         "Keyword 'IModel' has invalid value '1-2'."},
        {"number after the category", "INT1 2\n1.0 1.0\n", "Keyword 'INT1' has invalid value '2'."},
        {"unknown before INT", "Sclae=1.0 INT2\n1.0 1.0\n", "Unknown keyword 'Sclae' for INT0"},
        {"category too large", "INT10001\n1.0 1.0\n",
         "INT: category 10001 is too large! Max allowed category is 10000."},
        {"blank line among points", "INT1\n1.0 1.0\n\n2.0 1.0\n",
         "INT: invalid input format for ED intensity data in line:\n\n"},
        {"text among points", "INT1\n1.0 1.0\nabc\n2.0 1.0\n",
         "INT: invalid input format for ED intensity data in line:\nabc\n"},
        {"value out of range", "INT1\n1.0 1.0\n2.0 1.0e999\n",
         "INT: invalid input format for ED intensity data in line:\n2.0 1.0e999\n"},
        {"s not increasing", "INT1\n1.0 1.0\n2.0 1.0\n2.0 1.0\n",
         "CheckInt> 1-1: Point 3: s value smaller or equal than in previous point (s=2.000000)\n"},
        {"first s zero", "INT1\n0.0 1.0\n",
         "CheckInt> 1-1: Point 1: s value smaller or equal than in previous point (s=0.000000)\n"},
        {"zero sigma", "INT1\n1.0 1.0\n2.0 1.0 0.0\n",
         "CheckInt> 1-1: Invalid intensity standard deviation (0.000000) for point 2 (s=2.000000)\n"},
        {"negative sM sigma", "INT1 TypeStdev=sms\n1.0 1.0 -0.5\n",
         "CheckInt> 1-1: Invalid sM standard deviation (-0.500000) for point 1 (s=1.000000)\n"},
        {"zero GStdev", "INT1 GStdev=0.0\n1.0 1.0\n",
         "CheckInt> 1-1: Invalid intensity standard deviation (0.000000) for point 1 (s=1.000000)\n"},
        {"negative intensity", "INT1\n1.0 -1.0\n",
         "CheckInt> 1-1: Invalid intensity (-1.000000) for point 1 (s=1.000000)\n"},
        {"curve without points", "INT1\n1.0 1.0\nINT1\n",
         "No intensity points found for the data set 1-2"},
        {"s beyond the wavelength", "INT1 Lam=0.5 NtoP=500.0 NewNtoP=250.0\n1.0 1.0\n30.0 1.0\n",
         "IntRead> 1-1: Cannot convert s value (30.000000) of point 2 (Lam=0.5)"},
        {"converted s overflows", "INT1 Lam=1.0e200 NewLam=1.0e-200\n1.0 1.0\n",
         "IntRead> 1-1: Cannot convert s value (1.000000) of point 1 (Lam=1e+200)"},
        {"line too long", "INT1\n1.0 1.0\n" + tooLong,
         "String '" + tooLong + "'\n is too long! Max allowed length is 500."},
        {"long header", "INT1 " + std::string(495, 'x') + "\n",
         "String 'INT1 " + std::string(495, 'x') + "\n'\n is too long! Max allowed length is 500."},
    };
    for (const auto& k : cases) {
        // Each case runs in a child process and must exit with code 1. Real values need a decimal
        // point. Integers refuse negatives, values from 4294967296 up, reals and overflow. Word
        // values and keyword names are case-sensitive. A keyword met before any INT is reported
        // for INT0. Points go through CheckInt after reading. At Lam = 0.5, s = 30 gives λs/4π ≈
        // 1.19, whose arcsine does not exist, so that conversion fails.
        EXPECT_EXIT(Read(k.field), testing::ExitedWithCode(1), Quoted(k.message)) << k.what;
    }
}
