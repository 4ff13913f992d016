// The log writer and the shared message buffer.
#include "core/log.h"

#include <cstdarg>

std::FILE* LogFile = nullptr;
char MsgBuf[MsgBufSize];

void LogPrint(const char* text)
{
    if (LogFile) {
        std::fputc(' ', LogFile);
        std::fputs(text, LogFile);
    } else {
        std::fputs(text, stdout);
    }
}

void StdoutText(const char* text)
{
    std::fputs(text, stdout);
    std::fflush(stdout);
}

void LogAndStdout(const char* text)
{
    LogPrint(text);
    StdoutText(text);
}

void LogFlush()
{
    // Flushes whichever stream LogPrint is writing to at the moment, so output sent before the log
    // opened reaches standard output.
    std::fflush(LogFile ? LogFile : stdout);
}

const char* Msg(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(MsgBuf, MsgBufSize, fmt, ap);
    va_end(ap);
    // The caller gets MsgBuf itself, so the text lasts only until the next call to Msg or LogMsg.
    return MsgBuf;
}

void LogMsg(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(MsgBuf, MsgBufSize, fmt, ap);
    va_end(ap);
    LogPrint(MsgBuf);
}

std::string LogCoefName(int j)
{
    constexpr int Letters = 26;
    // For example, j = 0 gives "a" and j = 25 gives "z".
    if (j >= 0 && j < Letters) return std::string(1, static_cast<char>('a' + j));
    // For example, j = 26 gives "c26"; a negative j also lands here.
    return "c" + std::to_string(j);
}
