// The command interpreter: line limits, flow commands and the messages of the
// command language, through whole runs.
#include <gtest/gtest.h>

#include <regex>

#include "tests/unit/support/process.h"

namespace {
struct InterpRunOut {
    ProcResult proc;
    std::string log;
};

InterpRunOut InterpRunInput(const std::string& input)
{
    TempDir dir;
    WriteFile(dir.file("run.inp"), input);
    InterpRunOut r;
    r.proc = RunVorn({"-t", "1", "run.inp"}, dir.path());
    r.log = ReadFile(dir.file("run_1.log"));
    return r;
}

// The error block names the line being executed and the message.
std::string ErrorHead(int line, const std::string& msg)
{
    return "  \n ******************************************************************************\n"
           " Error in line " + std::to_string(line) + ":\n " + msg + "\n";
}
} // namespace

TEST(Interp, LineLengthLimit)
{
    std::string ok(499, 'x');
    ok[0] = '#';
    InterpRunOut accepted = InterpRunInput(ok + "\nSTOP\n");
    EXPECT_EQ(accepted.proc.status, 0);

    std::string longLine(500, 'x');
    longLine[0] = '#';
    InterpRunOut refused = InterpRunInput("# first\n" + longLine + "\nSTOP\n");
    EXPECT_EQ(refused.proc.status, 1);
    std::string msg = "String '" + longLine + "\n'\n is too long! Max allowed length is 500.";
    EXPECT_NE(refused.log.find(ErrorHead(2, msg)), std::string::npos) << refused.log;

    // 500 characters on a last line without a line end fit.
    InterpRunOut lastLine = InterpRunInput("# first\n" + longLine);
    EXPECT_EQ(lastLine.proc.status, 0);
}

TEST(Interp, FlowCommands)
{
    struct {
        const char* input;
        int status;
        const char* inLog;   // text the log must hold
        const char* notInLog;
    } cases[] = {
        // The STOP and the field after GOTO are skipped.
        {"GOTO end\nSTOP\nnot a command\nLABEL end\nLABEL end\nSTOP\n", 0, "Normal VORN termination.", nullptr},
        // A label that never follows skips to the end: status 0, no closing block.
        {"GOTO nowhere\nSTOP\nbogus\n", 0, " 3> bogus\n", "Normal VORN termination."},
        {"LABEL\nSTOP\n", 1, "LABEL: no label defined.", nullptr},
        {"GOTO x\nLABEL\nSTOP\n", 1, "LABEL: no label name defined.", nullptr},
        {"GOTO\n", 1, "GOTO: no label defined.", nullptr},
        {"Print INFO\n", 1, "Unknown command 'Print'", nullptr},
        {"STOP extra words\n", 0, "Normal VORN termination.", nullptr},
        // '=' after the command word is a separator.
        {"GOTO=end\nbogus\nLABEL end\nSTOP\n", 0, "Normal VORN termination.", nullptr},
        // The last line without a line end is executed.
        {"# x\nSTOP", 0, "Normal VORN termination.", nullptr},
        {"SET x=\n", 1, "Invalid syntax for key=value in 'x='", nullptr},
    };
    for (const auto& c : cases) {
        InterpRunOut r = InterpRunInput(c.input);
        EXPECT_EQ(r.proc.signal, 0) << c.input;
        EXPECT_EQ(r.proc.status, c.status) << c.input;
        EXPECT_NE(r.log.find(c.inLog), std::string::npos) << c.input << "\n" << r.log;
        if (c.notInLog) {
            EXPECT_EQ(r.log.find(c.notInLog), std::string::npos) << c.input;
        }
    }
}

TEST(Interp, FatalErrorBlockAndStandardError)
{
    InterpRunOut r = InterpRunInput("# one\n# two\n\n# four\nBOGUS 1 2\n");
    EXPECT_EQ(r.proc.status, 1);
    EXPECT_EQ(r.proc.out, "Initializing VORN....Ok\n");
    EXPECT_EQ(r.proc.err, "Error!\nUnknown command 'BOGUS'\n");
    std::size_t at = r.log.find(ErrorHead(5, "Unknown command 'BOGUS'"));
    ASSERT_NE(at, std::string::npos) << r.log;
    std::string tail = r.log.substr(at);
    // The seconds depend on the machine's load; the block must end with the time.
    EXPECT_TRUE(std::regex_search(tail, std::regex(" Total real time: 0 days 0 hours 0 minutes [0-9]+ seconds\n \\*{5}")))
        << tail;
}

TEST(Interp, ClosingBlockAfterStop)
{
    InterpRunOut r = InterpRunInput("STOP\n");
    EXPECT_EQ(r.proc.status, 0);
    const std::string rule = " ******************************************************************************\n";
    std::size_t at = r.log.find(" 1> STOP\n \n \n \n" + rule);
    ASSERT_NE(at, std::string::npos) << r.log;
    std::string tail = r.log.substr(at);
    EXPECT_NE(tail.find(" Normal VORN termination.\n Total CPU time: "), std::string::npos);
    EXPECT_EQ(tail.substr(tail.size() - rule.size()), rule);
}
