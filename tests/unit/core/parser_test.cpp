// The line parser: token kinds, limits and the keyword accessors.
#include <gtest/gtest.h>

#include <cmath>

#include "core/parser.h"

namespace {
::testing::AssertionResult SameRefs(const std::vector<CurveRef>& got,
                                    std::initializer_list<CurveRef> want)
{
    if (got.size() != want.size()) return ::testing::AssertionFailure() << "count " << got.size();
    std::size_t i = 0;
    for (const CurveRef& w : want) {
        if (got[i].cat != w.cat || got[i].curve != w.curve)
            return ::testing::AssertionFailure() << "ref " << i;
        i++;
    }
    return ::testing::AssertionSuccess();
}
} // namespace

TEST(ParseLine, ResultCodes)
{
    InpLine l;
    EXPECT_EQ(ParseLine("", l), 1);
    EXPECT_EQ(ParseLine("#x", l), 2);
    EXPECT_EQ(ParseLine(" , ,\t\r\n", l), 3);
    EXPECT_EQ(ParseLine(" #x", l), 0);
    EXPECT_EQ(l.name, "#x");
}

TEST(ParseLine, MixedTokenKinds)
{
    InpLine l;
    ASSERT_EQ(ParseLine("PRINT 1-2 > 3-1 5 2.5 !4 w k=v # rest", l), 0);
    EXPECT_EQ(l.name, "PRINT");
    EXPECT_TRUE(SameRefs(l.ranges, {{0, 1}}));
    EXPECT_TRUE(SameRefs(l.targets, {{2, 0}}));
    EXPECT_EQ(l.ints, std::vector<long>{5});
    EXPECT_EQ(l.reals, std::vector<double>{2.5});
    EXPECT_EQ(l.excl, std::vector<long>{4});
    EXPECT_EQ(l.words, std::vector<std::string>{"w"});
    ASSERT_EQ(l.nkv(), 1);
    EXPECT_EQ(l.keys[0], "k");
    EXPECT_EQ(l.values[0], "v");
}

TEST(ParseLine, OneTokenEach)
{
    // The kind of each token after the command word.
    enum Kind { Int, Excl, Real, Range, Word, Key };
    struct {
        const char* tok;
        Kind kind;
        double value;  // integer, excluded or real value; range: cat*100+curve
    } cases[] = {
        {"-5", Int, -5},   {"+5", Int, 5},      {"0x10", Int, 16},  {"010", Int, 8},
        {"1e5", Word, 0},  {"2.", Real, 2.0},   {".5", Real, 0.5},  {"1-2", Range, 1},
        {"0x1-0x2", Range, 1}, {"1-2-3", Word, 0}, {"5-", Word, 0}, {"-1-2", Word, 0},
        {"!3", Excl, 3},   {"!x", Word, 0},     {"!", Word, 0},     {">x", Word, 0},
        {"a=b=c", Key, 0}, {"1.0.0", Word, 0},  {"1-4294967297", Word, 0},  {"-2.5e-3", Real, -2.5e-3},
    };
    for (const auto& c : cases) {
        InpLine l;
        ASSERT_EQ(ParseLine((std::string("CMD ") + c.tok).c_str(), l), 0) << c.tok;
        int total = l.nint() + l.nexcl() + l.nreal() + l.nrange() + l.nword() + l.nkv();
        EXPECT_EQ(total, 1) << c.tok;
        switch (c.kind) {
        case Int: ASSERT_EQ(l.nint(), 1) << c.tok; EXPECT_EQ(l.ints[0], c.value) << c.tok; break;
        case Excl: ASSERT_EQ(l.nexcl(), 1) << c.tok; EXPECT_EQ(l.excl[0], c.value) << c.tok; break;
        case Real: ASSERT_EQ(l.nreal(), 1) << c.tok; EXPECT_EQ(l.reals[0], c.value) << c.tok; break;
        case Range:
            ASSERT_EQ(l.nrange(), 1) << c.tok;
            EXPECT_EQ(l.ranges[0].cat * 100 + l.ranges[0].curve, c.value) << c.tok;
            break;
        case Word: EXPECT_EQ(l.nword(), 1) << c.tok; break;
        case Key: ASSERT_EQ(l.nkv(), 1) << c.tok; EXPECT_EQ(l.values[0], "b=c"); break;
        }
    }
}

TEST(ParseLine, FirstTokenRules)
{
    InpLine l;
    ASSERT_EQ(ParseLine("BASE=READ x", l), 0);
    EXPECT_EQ(l.name, "BASE");
    EXPECT_EQ(l.words, (std::vector<std::string>{"READ", "x"}));
    ASSERT_EQ(ParseLine(std::string(120, 'A').c_str(), l), 0);
    EXPECT_EQ(l.name, std::string(99, 'A'));
    // Only the first 501 characters of a line are looked at.
    std::string longLine = "CMD " + std::string(495, 'w') + " tail";
    ASSERT_EQ(ParseLine(longLine.c_str(), l), 0);
    ASSERT_EQ(l.nword(), 2);
    EXPECT_EQ(l.words[1], "t");
}

TEST(ParseLine, ReuseReleasesThePreviousLine)
{
    InpLine l;
    ParseLine("A 1 2 x", l);
    ParseLine("B", l);
    EXPECT_EQ(l.name, "B");
    EXPECT_EQ(l.nint() + l.nword(), 0);
    EXPECT_EQ(ParseLine("", l), 1);
    EXPECT_TRUE(l.name.empty());
}

TEST(ParseLine, OutOfRangeRealNeverTraps)
{
    // The traps are on in this binary: converting 1.0e999 must not raise a signal.
    InpLine l;
    ASSERT_EQ(ParseLine("Temperature 1.0e999", l), 0);
    ASSERT_EQ(l.nreal(), 1);
    EXPECT_TRUE(std::isinf(l.reals[0]));
    EXPECT_EXIT(KeyReal(l), testing::ExitedWithCode(1),
                "Keyword 'Temperature' has invalid value '1\\.0e999'\\.");
}

TEST(ParseLine, KeyValueSyntaxErrors)
{
    InpLine l;
    EXPECT_EXIT(ParseLine("SET x=", l), testing::ExitedWithCode(1),
                "Invalid syntax for key=value in 'x='");
    EXPECT_EXIT(ParseLine("SET =y", l), testing::ExitedWithCode(1),
                "Invalid syntax for key=value in '=y'");
}

TEST(KeyValues, AccessorsAndTheirMessages)
{
    InpLine l;
    ParseLine("MaxIter 0", l);
    EXPECT_EXIT(KeyIntPos(l), testing::ExitedWithCode(1), "Keyword 'MaxIter' has invalid value '0'\\.");
    EXPECT_EQ(KeyIntNonNeg(l), 0);
    // Refused values are quoted as written, in their base and with their digits.
    ParseLine("MaxIter 0x0", l);
    EXPECT_EXIT(KeyIntPos(l), testing::ExitedWithCode(1), "Keyword 'MaxIter' has invalid value '0x0'\\.");
    ParseLine("X -4.9e-324", l);
    EXPECT_EXIT(KeyRealNonNeg(l), testing::ExitedWithCode(1), "Keyword 'X' has invalid value '-4\\.9e-324'\\.");
    // A line built without its texts shows the value in full.
    InpLine built;
    built.name = "X";
    built.reals = {-1.0000000000000002};
    EXPECT_EXIT(KeyRealNonNeg(built), testing::ExitedWithCode(1),
                "Keyword 'X' has invalid value '-1\\.0000000000000002'\\.");
    ParseLine("X -1.5", l);
    EXPECT_EQ(KeyReal(l), -1.5);
    EXPECT_EXIT(KeyRealNonNeg(l), testing::ExitedWithCode(1),
                "Keyword 'X' has invalid value '-1\\.5'\\.");
    ParseLine("X 0.0", l);
    EXPECT_EQ(KeyRealNonNeg(l), 0.0);
    EXPECT_EXIT(KeyRealPos(l), testing::ExitedWithCode(1), "Keyword 'X' has invalid value '0\\.0'\\.");
}

TEST(KeyValues, ReadAsWritten)
{
    // The value is the first token of its kind; "has no value" only for a line with
    // nothing after the keyword. Every refusal quotes a token as written.
    const char* const hint = " A real number is written with a decimal point\\.";
    struct {
        const char* text;
        bool real;
        const char* quoted;  // null: no value
        bool hint;
    } refused[] = {
        {"X", true, nullptr, false},
        {"X # 1.0", true, nullptr, false},
        {"N", false, nullptr, false},
        // A stray blank: 298 would be dropped and the line read as 0.15 K.
        {"Temperature 298 .15", true, "298", false},
        {"X 1 2 3.0", true, "1", false},
        {"X 0x10 3.0", true, "0x10", false},
        // Tokens, but no real: the first of them.
        {"LsqAddTol 1.0e", true, "1\\.0e", false},
        {"LsqAddTol 0x1p-3", true, "0x1p-3", false},
        {"LsqAddTol 1e-3", true, "1e-3", false},
        {"LsqAddTol 1,5", true, "1", true},
        {"NozToPlate 100", true, "100", true},
        {"NozToPlate 010 mm", true, "010", true},
        {"X abc 5", true, "abc", false},
        // The same for an integer: a real before it, or no integer at all.
        {"MaxIter 20.0", false, "20\\.0", false},
        {"MaxIter 2.5 20", false, "2\\.5", false},
        {"MaxIter twenty", false, "twenty", false},
        // Beyond long: strtol's limit is no value that was written.
        {"Xc 99999999999999999999", false, "99999999999999999999", false},
        {"Xc -0x8000000000000001", false, "-0x8000000000000001", false},
    };
    for (const auto& c : refused) {
        InpLine l;
        ParseLine(c.text, l);
        const std::string want = c.quoted ? "Keyword '" + l.name + "' has invalid value '" + c.quoted + "'\\." +
                                                (c.hint ? hint : "")
                                          : "Keyword '" + l.name + "' has no value\\.";
        if (c.real) {
            EXPECT_EXIT(KeyReal(l), testing::ExitedWithCode(1), want) << c.text;
        } else {
            EXPECT_EXIT(KeyInt(l), testing::ExitedWithCode(1), want) << c.text;
        }
    }

    // Words around the value are not numbers and stay ignored.
    InpLine l;
    ParseLine("Temperature K 298.15 K", l);
    EXPECT_EQ(KeyReal(l), 298.15);
    ParseLine("MaxIter x 20 y", l);
    EXPECT_EQ(KeyInt(l), 20);
    ParseLine("Xc 9223372036854775807", l);
    EXPECT_EQ(KeyInt(l), 9223372036854775807L);
    ParseLine("X 1.0 # 2", l);
    EXPECT_EQ(KeyReal(l), 1.0);
}

TEST(KeyValues, OneValueALine)
{
    // A number after the value is refused as one before it: blanks, commas and tabs
    // separate tokens, so each of these lines would otherwise run with one of its
    // numbers and drop the rest. A word beginning with '#' ends the line.
    struct {
        const char* text;
        bool real;
        const char* quoted;  // null: accepted
        double value;
    } cases[] = {
        {"MaxIter 1,000", false, "000", 0},
        {"MaxIter 1 000", false, "000", 0},
        {"MaxIter 1\t000", false, "000", 0},
        {"MaxIter 1 2", false, "2", 0},
        {"MaxIter 1 2.5", false, "2\\.5", 0},
        {"MaxIter 1 x 2", false, "2", 0},
        {"MaxIter 1 2 # 3", false, "2", 0},
        {"MaxIter 1,000 # one thousand", false, "000", 0},
        {"X 0.5 15", true, "15", 0},
        {"X 0.5 1.5", true, "1\\.5", 0},
        {"Temperature 298. 15", true, "15", 0},
        {"Temperature 298.,15", true, "15", 0},
        {"Temperature 298. 15 # K", true, "15", 0},
        // An excluded number or a range beside the value is refused as a number is,
        // before or after it: read alone, the value would drop it without a word.
        {"MaxIter !5 6", false, "!5", 0},
        {"MaxIter 6 !5", false, "!5", 0},
        {"MaxIter 1-2 6", false, "1-2", 0},
        {"MaxIter 6,1-2", false, "1-2", 0},
        {"MaxIter 6 > 1-2", false, "1-2", 0},
        {"MaxIter !5", false, "!5", 0},
        {"Temperature !298 .15", true, "!298", 0},
        {"Temperature 298.15 !0x10", true, "!0x10", 0},
        {"X 1-2 0.5", true, "1-2", 0},
        {"X 0.5 3-1", true, "3-1", 0},
        // Words that only look alike stay words.
        {"MaxIter !x 6 5- 1-2-3 ! > # !7", false, nullptr, 6},
        {"X -1-2 0.5 !0.5 1e5", true, nullptr, 0.5},
        {"MaxIter 5 # 10 tries", false, nullptr, 5},
        {"MaxIter 5 #10", false, nullptr, 5},
        {"MaxIter 1,#000", false, nullptr, 1},
        {"X 0.5 # 15", true, nullptr, 0.5},
        {"Temperature 298. #15", true, nullptr, 298.0},
    };
    for (const auto& c : cases) {
        InpLine l;
        ParseLine(c.text, l);
        if (c.quoted) {
            const std::string want = "Keyword '" + l.name + "' has invalid value '" + c.quoted + "'\\.";
            if (c.real) {
                EXPECT_EXIT(KeyReal(l), testing::ExitedWithCode(1), want) << c.text;
                EXPECT_EXIT(KeyRealPos(l), testing::ExitedWithCode(1), want) << c.text;
            } else {
                EXPECT_EXIT(KeyInt(l), testing::ExitedWithCode(1), want) << c.text;
                EXPECT_EXIT(KeyIntNonNeg(l), testing::ExitedWithCode(1), want) << c.text;
            }
        } else if (c.real) {
            EXPECT_EQ(KeyRealPos(l), c.value) << c.text;
        } else {
            EXPECT_EQ(KeyIntPos(l), static_cast<long>(c.value)) << c.text;
        }
    }
}

TEST(KeyValues, GroupLists)
{
    InpLine l;
    ParseLine("G 1 2 3 !3", l);
    EXPECT_EQ(InpLineHasInt(3, l), 0);
    EXPECT_EQ(InpLineHasInt(2, l), 1);
    ParseLine("G 1 2 3", l);
    EXPECT_EQ(InpLineHasInt(3, l), 1);
    ParseLine("G !3", l);
    EXPECT_EQ(InpLineAllowsInt(5, l), 1);
    EXPECT_EQ(InpLineAllowsInt(3, l), 0);
}

TEST(StrTokR, BehavesLikeStrtokR)
{
    char text[] = ",,a,bc,,d,";
    char* cur = nullptr;
    std::vector<std::string> got;
    for (char* t = StrTokR(text, ",", &cur); t; t = StrTokR(nullptr, ",", &cur)) got.push_back(t);
    EXPECT_EQ(got, (std::vector<std::string>{"a", "bc", "d"}));
    char empty[] = ",,,";
    EXPECT_EQ(StrTokR(empty, ",", &cur), nullptr);
}
