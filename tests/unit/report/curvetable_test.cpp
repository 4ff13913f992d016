// The curve table of PRINT with data-type words: the exact layout of every column,
// the column order whatever the word order, the choice of curves, the digests, the
// level curve and the plate radius.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "core/parser.h"
#include "core/settings.h"
#include "intensity/curves.h"
#include "report/curvetable.h"
#include "report/printcmd.h"
#include "tests/unit/intensity/curve_fixture.h"

namespace {
class CurveTableTest : public CurveTest {
protected:
    void SetUp() override
    {
        CurveTest::SetUp();
        saved_ = Cfg;
    }
    void TearDown() override
    {
        Cfg = saved_;
        CurveTest::TearDown();
    }
    static InpLine Line(const char* text)
    {
        InpLine line;
        ParseLine(text, line);
        return line;
    }
    static void Categories(std::initializer_list<int> counts)
    {
        for (int n : counts) {
            GedCurveSets.emplace_back();
            GedCurveSets.back().curves.resize(static_cast<std::size_t>(n));
        }
    }
    GedCurve& Make(int cat, int curve, const std::vector<double>& s, const std::vector<double>& I)
    {
        IntAllocPoints(cat, curve, static_cast<int>(s.size()));
        GedCurve& c = Curve(cat, curve);
        c.s = s;
        if (!I.empty()) c.I = I;
        return c;
    }
    // The two-point curve whose every column is worked out by hand below.
    GedCurve& TwoPoints(int cat, int curve)
    {
        GedCurve& c = Make(cat, curve, {1.0, 2.0}, {10.0, 20.0});
        c.Imod = {8.0, 25.0};
        c.sigI = {0.5, 0.25};
        c.sigSM = {0.125, 0.0625};
        c.bgl = {4.0, 5.0};
        c.smsMod = {0.5, -0.25};
        c.smsExp = {1.5, -1.0};
        c.iat = {2.0, 0.0};
        c.sec = {0.5, 4.0};
        c.Scale = 2.0;
        c.VarSc = 3;
        c.Tfac = 4.0;
        c.StoP = 12.5;
        c.Lam = 0.05;
        c.Std = StdCS2;
        c.sMesd = 0.01;
        c.sMdDW = 1.5;
        c.hasSigSM = 1;
        c.NoiseSeed = 3331;
        c.IModel = ImodelMbgl | ImodelA2bgl;
        c.bglQres = 2.5;
        c.ninfl = 3;
        c.BglNinflThr = 4;
        c.RBPSDThr = -2.0;
        c.BglPolPow = 5;
        c.rbpsd = {1.5, 4.0, -20.0, -10.5, -30.25};
        // A straight level line through two points is the intensity itself.
        c.LvlPow = 1;
        return c;
    }
    // The log written since the last call.
    std::string Fresh()
    {
        const std::string all = Logged();
        const std::string out = all.substr(seen_);
        seen_ = all.size();
        return out;
    }
    static std::string Rule(int columns) { return " " + std::string(16 * (columns + 1), '-') + "\n"; }

    GlobalSettings saved_;
    std::size_t seen_ = 0;
};

const char* const AllWords = "PRINT INT BGL LINT LBGL SMS TSMS DSMS RINT SEC IAT INTS SMSS RBGL IR TINT DINT";

const std::string TwoPointsHeader =
    " Set: 1-1\n"
    "  Npts=2 Smin=1.00000000 Smax=2.00000000\n"
    "  Scale=2.000000e+00 VarSc=3 Tfac=4.000000e+00\n"
    "  NtoP=0.000000 StoP=12.500000 Lam=0.05000000\n"
    "  Std=CS2\n"
    "  sMesd=1.000000e-02 sMdDW=1.500000e+00\n"
    "  sMsigmaStatus=defined IsigmaStatus=undefined NoiseSeed=3331\n"
    "  Int: Model=mbgl|a2bgl\n"
    "  Bgl: Q=2.500000e+00 Ninfl=3 NinflThr=4 RBPSDThr=-2.000000e+00 PolPow=5 "
    "StdModBglPow=3\n"
    "  RBPSD: StrRmin=1.500000 StrRmax=4.000000 A, Bgl=-20.000000 Str=-10.500000 "
    "Noise=-30.250000 dB\n";
} // namespace

TEST_F(CurveTableTest, EveryColumnInItsPlace)
{
    Categories({1});
    TwoPoints(0, 0);
    const InpLine line = Line(AllWords);
    CurveTable(PrintTypeFlags(line), &line, false);
    // By hand, in column order: R is 0 without NtoP; DINT = I - Imod; RINT and RBGL
    // divide by t = 4, sec and iat (iat 0 skipped); LINT and LBGL by the level line,
    // which is I; TSMS = 2 smsMod; DSMS = smsExp - 2 smsMod.
    const std::string expected =
        " \n GED curves.\n" + Rule(16) + TwoPointsHeader + Rule(16) +
        "       S      |      R      |   Total Int.  | Thr. Tot. Int |   Delta Int.  |    Red. Int.  |"
        "    Lvl. Int.  |   Background  |    Red. Bgl   |    Lvl. Bgl   |   Exp. sM(s)  |   Thr. sM(s)  |"
        "  Delta sM(s)  |   Sec. Func.  |   At. Scat.   |  Int. St.dev  |  sM(s) St.dev |\n" +
        Rule(16) +
        "   1.00000000    0.00000000   1.00000000e+01  8.00000000e+00  2.00000000e+00  2.50000000e+00"
        "  1.00000000e+00  4.00000000e+00  1.00000000e+00  4.00000000e-01  1.50000000e+00  1.00000000e+00"
        "  5.00000000e-01  5.00000000e-01  2.00000000e+00  5.00000000e-01  1.25000000e-01\n"
        "   2.00000000    0.00000000   2.00000000e+01  2.50000000e+01 -5.00000000e+00  1.25000000e+00"
        "  1.00000000e+00  5.00000000e+00  3.12500000e-01  2.50000000e-01 -1.00000000e+00 -5.00000000e-01"
        " -5.00000000e-01  4.00000000e+00  0.00000000e+00  2.50000000e-01  6.25000000e-02\n" +
        Rule(16) + " \n";
    EXPECT_EQ(Logged(), expected);
}

TEST_F(CurveTableTest, EachWordAloneGivesItsColumn)
{
    struct Case {
        const char* word;
        const char* header;
        const char* row1;  // the value text of point 1
    };
    const Case cases[] = {
        {"IR", "      R      |", "   0.00000000 "},       {"INT", "   Total Int.  |", "  1.00000000e+01"},
        {"TINT", " Thr. Tot. Int |", "  8.00000000e+00"}, {"DINT", "   Delta Int.  |", "  2.00000000e+00"},
        {"RINT", "    Red. Int.  |", "  2.50000000e+00"}, {"LINT", "    Lvl. Int.  |", "  1.00000000e+00"},
        {"BGL", "   Background  |", "  4.00000000e+00"},  {"RBGL", "    Red. Bgl   |", "  1.00000000e+00"},
        {"LBGL", "    Lvl. Bgl   |", "  4.00000000e-01"}, {"SMS", "   Exp. sM(s)  |", "  1.50000000e+00"},
        {"TSMS", "   Thr. sM(s)  |", "  1.00000000e+00"}, {"DSMS", "  Delta sM(s)  |", "  5.00000000e-01"},
        {"SEC", "   Sec. Func.  |", "  5.00000000e-01"},  {"IAT", "   At. Scat.   |", "  2.00000000e+00"},
        {"INTS", "  Int. St.dev  |", "  5.00000000e-01"}, {"SMSS", "  sM(s) St.dev |", "  1.25000000e-01"},
    };
    Categories({1});
    TwoPoints(0, 0);
    for (const Case& k : cases) {
        const InpLine line = Line((std::string("PRINT ") + k.word).c_str());
        CurveTable(PrintTypeFlags(line), &line, false);
        const std::string log = Fresh();
        const std::string table = Rule(1) + "       S      |" + k.header + "\n" + Rule(1) + "   1.00000000 " +
                                  k.row1 + "\n   2.00000000 ";
        EXPECT_NE(log.find(" \n GED curves.\n" + Rule(1) + TwoPointsHeader + table), std::string::npos)
            << k.word << "\n" << log;
    }
}

TEST_F(CurveTableTest, WordOrderAndRepeatsDoNotMatterAndReferencesChoose)
{
    Categories({1, 3});
    TwoPoints(0, 0);
    TwoPoints(1, 0);
    TwoPoints(1, 1);
    TwoPoints(1, 2);
    // Columns without model quantities, so that the command's recomputation of the
    // model is not needed here.
    EXPECT_EQ(PrintCommand(Line("PRINT SMSS INT IR SMS INTS INT BGL 2-2")), 0);
    const std::string first = Fresh();
    EXPECT_EQ(PrintCommand(Line("PRINT IR INT BGL SMS INTS SMSS 2-2")), 0);
    const std::string log = Fresh();
    EXPECT_EQ(log, first);
    // Six columns: rules of 112 dashes; only the block of 2-2, in column order.
    EXPECT_EQ(log.find(" Set: "), log.rfind(" Set: "));
    EXPECT_NE(log.find(" \n GED curves.\n" + Rule(6) + " Set: 2-2\n"), std::string::npos) << log;
    EXPECT_EQ(Rule(6).size(), 114u);
    EXPECT_NE(log.find("       S      |      R      |   Total Int.  |   Background  |   Exp. sM(s)  |"
                       "  Int. St.dev  |  sM(s) St.dev |\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.substr(log.size() - Rule(6).size() - 2), Rule(6) + " \n");

    // References that select no curve leave the frame alone; no column word, nothing.
    const InpLine none = Line("PRINT INT 3-1");
    CurveTable(PrintTypeFlags(none), &none, false);
    EXPECT_EQ(Fresh(), " \n GED curves.\n" + Rule(1) + " \n");
    CurveTable(0, nullptr, false);
    EXPECT_EQ(Fresh(), "");
}

TEST_F(CurveTableTest, DigestsOfTheRoundedArrays)
{
    Categories({1});
    TwoPoints(0, 0);
    Cfg.PrintEDIntHash = 1;
    Cfg.HashEpsDInt = 1e-3;
    Cfg.HashEpsDsMs = 0.1;
    // SHA-1 by hashlib (tests/fixtures/curvetable_reference.py).
    const std::string all = "  S:sha1=84838cc3f82e61d03b42fea0046c60291fe94b0f\n"
                            "  I:sha1=e6736c142dfce60e90b0eb84f6bc63b449d8cf5c\n"
                            "  TI:sha1=01fc4914cbbfda2e3624ef0868f2ae96dd9a66c9\n"
                            "  DI:sha1=0e36e1dac277f49164e0bf6101a8f383bcea6fe6\n"
                            "  Bgl:sha1=70f9f664a1e6930ce021d6a0f7ba0980108d9ee6\n"
                            "  sMs:sha1=912358e256a663e658bacdf05449f0351d8f625b\n"
                            "  TsMs:sha1=097eeac5e399878103cc3458dd793d6435f67422\n"
                            "  DsMs:sha1=d293bf1add8a3caaa21d4d5624f3c025cdd2cdfb\n"
                            "  Sec:sha1=fa3e2c35243b119309eb9f9a3d64811765970167\n"
                            "  Iat:sha1=dfa6a54f8be705d1641121df2faa7fea6b66447b\n"
                            "  Isig:sha1=73b92d8e5d06bdfe7471076361207a226837dc99\n"
                            "  sMsig:sha1=ca6bc11fd63238a732ff8777122414cb8b39e12b\n";
    const InpLine line = Line(AllWords);
    CurveTable(PrintTypeFlags(line), &line, false);
    EXPECT_NE(Logged().find(TwoPointsHeader + all + Rule(16)), std::string::npos);

    // Only the lines that the requested columns ask for.
    struct Case {
        const char* words;
        std::vector<const char*> tags;
    };
    const Case cases[] = {
        {"PRINT INT", {"S", "I"}},
        {"PRINT LINT", {"S", "I"}},
        {"PRINT TINT", {"S", "TI"}},
        {"PRINT DINT", {"S", "I", "TI", "DI"}},
        {"PRINT LBGL", {"S", "Bgl"}},
        {"PRINT DSMS", {"S", "sMs", "TsMs", "DsMs"}},
        {"PRINT TSMS", {"S", "TsMs"}},
        {"PRINT RINT", {"S", "I", "Sec", "Iat"}},
        {"PRINT RBGL", {"S", "Bgl", "Sec", "Iat"}},
        {"PRINT SEC IR", {"S", "Sec"}},
        {"PRINT IAT SMSS", {"S", "Iat", "sMsig"}},
        {"PRINT INTS", {"S", "Isig"}},
    };
    Fresh();
    for (const Case& k : cases) {
        const InpLine l = Line(k.words);
        CurveTable(PrintTypeFlags(l), &l, false);
        std::string want;
        for (const char* tag : k.tags) {
            const std::string key = std::string("  ") + tag + ":sha1=";
            const std::size_t at = all.find(key);
            want += all.substr(at, all.find('\n', at) + 1 - at);
        }
        const std::string log = Fresh();
        EXPECT_NE(log.find("Noise=-30.250000 dB\n" + want + " -"), std::string::npos)
            << k.words << "\n" << log;
    }
}

TEST_F(CurveTableTest, LevelCurveThatDipsBecomesOne)
{
    // The least-squares line through (1, 0), (2, 0), (3, 3) is 1 + 1.5 (s - 2),
    // negative at s = 1: every level value becomes 1.0.
    Categories({2});
    GedCurve& c = Make(0, 0, {1.0, 2.0, 3.0}, {0.0, 0.0, 3.0});
    c.LvlPow = 1;
    c.bgl = {0.5, 0.25, 2.0};
    const InpLine line = Line("PRINT LBGL LINT INT");
    CurveTable(PrintTypeFlags(line), &line, false);
    const std::string log = Logged();
    EXPECT_NE(log.find("   1.00000000   0.00000000e+00  0.00000000e+00  5.00000000e-01\n"
                       "   2.00000000   0.00000000e+00  0.00000000e+00  2.50000000e-01\n"
                       "   3.00000000   3.00000000e+00  3.00000000e+00  2.00000000e+00\n"),
              std::string::npos)
        << log;

    // Without a power, a smoothing spline with at most LvlInfl inflection points: the
    // interpolating spline of exp(-s) has none, so the level curve is I itself.
    GedCurve& d = Make(0, 1, {1.0, 2.0, 3.0, 4.0, 5.0}, {});
    for (std::size_t k = 0; k < 5; k++) d.I[k] = std::exp(-d.s[k]);
    const InpLine lint = Line("PRINT LINT 1-2");
    CurveTable(PrintTypeFlags(lint), &lint, false);
    const std::string ones = Logged().substr(log.size());
    for (const char* row : {"   1.00000000   1.00000000e+00\n", "   5.00000000   1.00000000e+00\n"})
        EXPECT_NE(ones.find(row), std::string::npos) << ones;
}

// The level polynomial is fitted in s scaled onto [-1, 1]: on s = 2..34 an intensity
// that is a polynomial of power 6 is its own level curve (every LINT 1), where raw
// powers of s dropped their small singular values; a power beyond the points
// interpolates them.
TEST_F(CurveTableTest, LevelPolynomialOfPowerSix)
{
    Categories({1});
    std::vector<double> s, I;
    for (int k = 0; k <= 64; k++) {
        s.push_back(2.0 + 0.5 * k);
        I.push_back(100.0 + 1400.0 * std::pow(1.0 - (s.back() - 2.0) / 40.0, 6));
    }
    GedCurve& c = Make(0, 0, s, I);
    for (int power : {6, 80}) {
        c.LvlPow = power;
        const InpLine line = Line("PRINT LINT");
        CurveTable(PrintTypeFlags(line), &line, false);
        const std::string log = Fresh();
        std::size_t rows = 0;
        std::istringstream in(log);
        for (std::string row; std::getline(in, row);) {
            double sv, lint;
            char rest;
            if (std::sscanf(row.c_str(), " %lf %lf %c", &sv, &lint, &rest) != 2) continue;
            EXPECT_EQ(lint, 1.0) << power << " s=" << sv;
            rows++;
        }
        EXPECT_EQ(rows, 65u) << power;
    }
}

TEST_F(CurveTableTest, PlateRadius)
{
    // NtoP tan(2 asin(Lam s / 4 pi)) by numpy (tests/fixtures/curvetable_reference.py).
    Categories({2});
    GedCurve& c = Make(0, 0, {1.0, 2.0, 25.0}, {1.0, 1.0, 1.0});
    c.Lam = 0.05;
    c.NtoP = 500.0;
    // A curve without points: its header only.
    const InpLine line = Line("PRINT IR");
    CurveTable(PrintTypeFlags(line), &line, false);
    const std::string log = Logged();
    EXPECT_NE(log.find(Rule(1) +
                       "   1.00000000    3.97896807 \n   2.00000000    7.95850314 \n"
                       "  25.00000000  100.97675534 \n" +
                       Rule(1) + " Set: 1-2\n  Npts=0 Smin=0.00000000 Smax=0.00000000\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("       S      |      R      |\n" + Rule(1) + Rule(1) + " \n"), std::string::npos)
        << log;

    // Lam s / 4 pi above 1 has no scattering angle.
    c.Lam = 1.0;
    EXPECT_EXIT(CurveTable(PrintTypeFlags(line), &line, false), testing::ExitedWithCode(1),
                Quoted("CurveTable> 1-1: Value of column IR out of range at point 3 (s=25.000000)."));
}
