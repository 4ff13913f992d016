// Field readers: tag lines, whole files, missing tags and the process-wide block reader.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>

#include "core/fields.h"
#include "core/log.h"
#include "core/runstate.h"
#include "tests/unit/support/process.h"

namespace {
// Captures what the readers log while the fixture lives.
class FieldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        logPath_ = dir_.file("log.txt");
        LogFile = std::fopen(logPath_.c_str(), "w");
    }
    void TearDown() override
    {
        if (LogFile) std::fclose(LogFile);
        LogFile = nullptr;
    }
    std::string Logged()
    {
        std::fflush(LogFile);
        return ReadFile(logPath_);
    }
    void SetInput(const std::string& text)
    {
        WriteFile(dir_.file("input.inp"), text);
        StrLCpy(InpPath, dir_.file("input.inp").c_str(), sizeof InpPath);
    }
    // Every data line of a tagged field of the input file.
    std::vector<std::string> Lines(const char* open, const char* close, int* rc = nullptr)
    {
        FieldStream fs(open, close);
        char buf[502];
        std::vector<std::string> out;
        int r = ReadField(buf, sizeof buf, fs, 1);
        if (rc) *rc = r;
        if (r == 0)
            while (ReadField(buf, sizeof buf, fs, 0) == 0) out.push_back(buf);
        ReadField(buf, sizeof buf, fs, -1);
        return out;
    }
    TempDir dir_;
    std::string logPath_;
};
} // namespace

TEST_F(FieldTest, TagLinesMatchTheWholeTag)
{
    SetInput("<MOL10>\nten\n</MOL10>\n<MOL1>  \none\n</MOL1> trailing\ntwo\n</MOL1>\n<MOL1>\nsecond\n</MOL1>\n");
    EXPECT_EQ(Lines("<MOL1>", "</MOL1>"),
              (std::vector<std::string>{"one\n", "</MOL1> trailing\n", "two\n"}));
    EXPECT_EQ(Lines("<MOL10>", "</MOL10>"), (std::vector<std::string>{"ten\n"}));
}

// A field whose end tag never comes ends the run when it is opened, before any of
// its lines is handed out (they would all be read as the field's own to the end of
// the file). A line that only starts like the end tag does not end the field.
TEST_F(FieldTest, AFieldWithoutItsEndTagEndsTheRunWhenOpened)
{
    ForkedDeathTests fast;
    SetInput("STOP\n<f>\na\n</f> not a tag line\n</f1>\nb");
    EXPECT_EXIT({ Lines("<f>", "</f>"); std::exit(0); }, testing::ExitedWithCode(1),
                "Field '</f>' has no end tag\\.");
    SetInput("STOP\n<b>\n1\n</b1>\n2\n");
    EXPECT_EXIT(
        {
            char buf[64];
            ReadBlock(buf, sizeof buf, "<b>", "</b>", InpPath, 1, 1);
            std::exit(0);
        },
        testing::ExitedWithCode(1), "Field '</b>' has no end tag\\.");
    // The same fields with their end tags: the check leaves both readers on the first line.
    SetInput("STOP\n<f>\na\n</f> not a tag line\n</f>\n<b>\n1\n</b1>\n</b> closes\n");
    EXPECT_EQ(Lines("<f>", "</f>"), (std::vector<std::string>{"a\n", "</f> not a tag line\n"}));
    char buf[64];
    ASSERT_EQ(ReadBlock(buf, sizeof buf, "<b>", "</b>", InpPath, 1, 1), 0);
    EXPECT_EQ(ReadBlock(buf, sizeof buf, nullptr, nullptr, nullptr, 1, 0), 0);
    EXPECT_STREQ(buf, "1\n");
    EXPECT_EQ(ReadBlock(buf, sizeof buf, nullptr, nullptr, nullptr, 1, 0), 0);
    EXPECT_STREQ(buf, "</b1>\n");
    EXPECT_EQ(ReadBlock(buf, sizeof buf, nullptr, nullptr, nullptr, 1, 0), 1);
    ReadBlock(buf, sizeof buf, nullptr, nullptr, nullptr, 1, -1);
}

TEST_F(FieldTest, OpenFailures)
{
    SetInput("STOP\n");
    struct {
        const char* open;
        const char* close;
        int rc;
        const char* logged;
    } cases[] = {
        {"<f>", "</f>", 3, " Opening tag '<f>' has not been found.\n"},
        {"", "</f>", 1, " Opening and closing tags must be defined.\n"},
        {"<f>", "<f>", 1, " Opening and closing tags must be different.\n"},
        {nullptr, nullptr, 1, " Input file name is not defined.\n"},
    };
    for (const auto& c : cases) {
        std::string before = Logged();
        int rc = -1;
        Lines(c.open, c.close, &rc);
        EXPECT_EQ(rc, c.rc);
        EXPECT_EQ(Logged().substr(before.size()), c.logged);
    }
    FieldStream fs("<a>", "</a>");
    char small[3];
    EXPECT_EQ(ReadField(small, sizeof small, fs, 1), 1);
    EXPECT_NE(Logged().find("Buffer size must be larger"), std::string::npos);
}

TEST_F(FieldTest, WholeFile)
{
    std::string path = dir_.file("data.txt");
    WriteFile(path, "x\n</f>\n");
    FieldStream fs(path.c_str(), nullptr);
    char buf[64];
    ASSERT_EQ(ReadField(buf, sizeof buf, fs, 1), 0);
    std::vector<std::string> lines;
    while (ReadField(buf, sizeof buf, fs, 0) == 0) lines.push_back(buf);
    EXPECT_EQ(lines, (std::vector<std::string>{"x\n", "</f>\n"}));
    EXPECT_EQ(ReadField(buf, sizeof buf, fs, -1), 0);

    std::string missing = dir_.file("nope.txt");
    FieldStream none(missing.c_str(), nullptr);
    EXPECT_EQ(ReadField(buf, sizeof buf, none, 1), 2);
    EXPECT_NE(Logged().find(" Cannot open file " + missing + "\n"), std::string::npos);
}

// The system opens a directory and then fails every read: read as a file, it would
// be an empty one, and the command that reads it would report success.
TEST_F(FieldTest, ADirectoryIsRefusedLikeAMissingFile)
{
    const std::string path = dir_.file("terms.dat");
    std::filesystem::create_directory(path);
    WriteFile(path + "/inside.txt", "x\n");
    errno = 0;
    EXPECT_EQ(OpenForReading(path.c_str()), nullptr);
    EXPECT_EQ(errno, EISDIR);

    char buf[64];
    FieldStream fs(path.c_str(), nullptr);
    EXPECT_EQ(ReadField(buf, sizeof buf, fs, 1), 2);
    EXPECT_NE(Logged().find(" Cannot open file " + path + "\n"), std::string::npos);
    EXPECT_EQ(ReadBlock(buf, sizeof buf, nullptr, nullptr, path.c_str(), 2, 1), 1);
    EXPECT_NE(Logged().find("Cannot open file '" + path + "'"), std::string::npos);

    std::FILE* file = OpenForReading((path + "/inside.txt").c_str());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(std::fgetc(file), 'x');
    std::fclose(file);
}

// /proc/self/mem opens, but its first read fails (an I/O error): each reader ends the
// run with the file's name instead of taking the error for the end of the file.
TEST_F(FieldTest, AReadThatFailsEndsTheRun)
{
    const char* mem = "/proc/self/mem";
    const std::function<void()> reads[] = {
        [&] {
            char buf[64];
            FieldStream fs(mem, nullptr);
            if (ReadField(buf, sizeof buf, fs, 1) == 0) ReadField(buf, sizeof buf, fs, 0);
        },
        [&] {
            char buf[64];
            StrLCpy(InpPath, mem, sizeof InpPath);
            FieldStream fs("<f>", "</f>");
            ReadField(buf, sizeof buf, fs, 1);
        },
        [&] {
            char buf[64];
            if (ReadBlock(buf, sizeof buf, nullptr, nullptr, mem, 2, 1) == 0)
                ReadBlock(buf, sizeof buf, nullptr, nullptr, mem, 2, 0);
        },
        [&] {
            char buf[64];
            ReadBlock(buf, sizeof buf, "<f>", "</f>", mem, 1, 1);
        },
    };
    for (const auto& read : reads)
        EXPECT_EXIT({ read(); std::exit(0); }, testing::ExitedWithCode(1), "Cannot read file '/proc/self/mem'");
}

TEST_F(FieldTest, LongLinesComeInParts)
{
    SetInput("<f>\nabcdefgh\n</f>\n");
    FieldStream fs("<f>", "</f>");
    char buf[5];
    ASSERT_EQ(ReadField(buf, sizeof buf, fs, 1), 0);
    std::vector<std::string> parts;
    while (ReadField(buf, sizeof buf, fs, 0) == 0) parts.push_back(buf);
    EXPECT_EQ(parts, (std::vector<std::string>{"abcd", "efgh", "\n"}));
    ReadField(buf, sizeof buf, fs, -1);
}

TEST_F(FieldTest, BlockReaderAllowsTextAfterTheTag)
{
    // <b1> is another tag; text after a tag and a blank is allowed on both tag lines.
    SetInput("<b1>\n0\n</b1>\n<b> extra\n1\n</b> also closes\n2\n");
    char buf[502];
    ASSERT_EQ(ReadBlock(buf, sizeof buf, "<b>", "</b>", InpPath, 1, 1), 0);
    EXPECT_EQ(ReadBlock(buf, sizeof buf, nullptr, nullptr, nullptr, 1, 0), 0);
    EXPECT_STREQ(buf, "1\n");
    EXPECT_EQ(ReadBlock(buf, sizeof buf, nullptr, nullptr, nullptr, 1, 0), 1);
    EXPECT_EQ(ReadBlock(buf, sizeof buf, nullptr, nullptr, nullptr, 1, -1), 0);

    EXPECT_EQ(ReadBlock(buf, sizeof buf, "<none>", "</none>", InpPath, 1, 1), 1);
    EXPECT_NE(Logged().find("  Opening tag '<none>' has not been found!\n"), std::string::npos);
}

TEST_F(FieldTest, BlockReaderOnAWholeFile)
{
    std::string path = dir_.file("whole.txt");
    WriteFile(path, "a\nb\n");
    char buf[502];
    ASSERT_EQ(ReadBlock(buf, sizeof buf, nullptr, nullptr, path.c_str(), 2, 1), 0);
    std::vector<std::string> lines;
    while (ReadBlock(buf, sizeof buf, nullptr, nullptr, nullptr, 2, 0) == 0) lines.push_back(buf);
    ReadBlock(buf, sizeof buf, nullptr, nullptr, nullptr, 2, -1);
    // The end of the file is reported without an empty line that is not in the file.
    EXPECT_EQ(lines, (std::vector<std::string>{"a\n", "b\n"}));
}

TEST(StrLCpy, BoundedCopyAndConcatenation)
{
    char d[6];
    EXPECT_EQ(StrLCpy(d, "abcdefgh", sizeof d), 8u);
    EXPECT_STREQ(d, "abcde");
    StrLCpy(d, "ab", sizeof d);
    EXPECT_EQ(StrLCat(d, "cdefg", sizeof d), 7u);
    EXPECT_STREQ(d, "abcde");
    EXPECT_EQ(StrLCpy(d, "xyz", 0), 3u);
}
