// The log writer, the fatal exit and the normal end inside one process.
#include <gtest/gtest.h>

#include <cstring>

#include "core/fatal.h"
#include "core/log.h"
#include "tests/unit/support/process.h"

TEST(LogPrint, StandardOutputBeforeTheLogThenOneBlank)
{
    // LogPrint goes to standard output only while LogFile is null, so this test needs no log open
    // when it starts.
    ASSERT_EQ(LogFile, nullptr);
    testing::internal::CaptureStdout();
    LogPrint("abc\n");
    // The text is written as it stands, not used as a format: '%' and "%s" come out unchanged.
    LogPrint("100% sure %s\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "abc\n100% sure %s\n");

    TempDir dir;
    std::string path = dir.file("log");
    LogFile = std::fopen(path.c_str(), "w");
    LogPrint("abc\n");
    LogMsg("%d%%\n", 5);
    std::fclose(LogFile);
    LogFile = nullptr;
    // Once the log is open, each written line gets one leading blank, and LogMsg formats its
    // arguments first.
    EXPECT_EQ(ReadFile(path), " abc\n 5%\n");
}

TEST(Msg, LongMessagesAreCut)
{
    std::string big(MsgBufSize + 100, 'x');
    Msg("%s", big.c_str());
    // The message is cut to fit MsgBuf with its terminator, so MsgBufSize - 1 characters remain.
    EXPECT_EQ(std::strlen(MsgBuf), MsgBufSize - 1);
}

TEST(Fatal, WithoutALogTheBlockGoesToStandardError)
{
    InpLineNo = 7;
    EXPECT_EXIT(Fatal("Something> is wrong (3)"), testing::ExitedWithCode(1),
                "^  \n \\*{78}\n Error in line 7:\n Something> is wrong \\(3\\)\n .*\n"
                " Total real time: .*\n \\*{78}\n$");
    // Reset so that later tests see no line number.
    InpLineNo = 0;
}

TEST(Fatal, ReleasesAllDataFirst)
{
    static int released = 0;
    SetFreeAllHook([] { released++; std::fprintf(stderr, "released\n"); });
    // The hook's output comes before the error block, so the release happens first.
    EXPECT_EXIT(Fatal("x"), testing::ExitedWithCode(1), "^released\n  \n");
    // NormalEnd exits with status 0, also calls the hook, and writes nothing else to standard
    // error.
    EXPECT_EXIT(NormalEnd(), testing::ExitedWithCode(0), "^released\n$");
    SetFreeAllHook(nullptr);
}

TEST(FormatRealTime, SplitsDaysHoursMinutesSeconds)
{
    char text[128];
    // 90061 seconds split as 1 day, 1 hour, 1 minute and 1 second.
    FormatRealTime(text, sizeof text, 86400 + 3600 + 60 + 1);
    EXPECT_STREQ(text, "Total real time: 1 days 1 hours 1 minutes 1 seconds\n");
    FormatRealTime(text, sizeof text, 0);
    EXPECT_STREQ(text, "Total real time: 0 days 0 hours 0 minutes 0 seconds\n");
}
