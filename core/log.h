// The log writer and the shared message buffer: the one output channel of vorn.
#pragma once
#include <cstdio>
#include <cstddef>
#include <string>

// Size of the shared message buffer, terminating zero included.
inline constexpr std::size_t MsgBufSize = 8192;

extern std::FILE* LogFile;       // the open log, null before InitRun opens it
extern char MsgBuf[MsgBufSize];  // one message at a time; valid until the next is formatted

// Writes one blank and the text into the log; before the log is open, the text
// alone to standard output. The text is never taken as a format.
void LogPrint(const char* text);
// Flushes the log, or standard output while no log is open.
void LogFlush();
// The text on standard output, flushed: the progress a user watches while the log
// fills.
void StdoutText(const char* text);
// LogPrint of the text, then the text on standard output (flushed).
void LogAndStdout(const char* text);

// Formats into MsgBuf (cut at MsgBufSize - 1 characters) and returns MsgBuf.
const char* Msg(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Msg followed by LogPrint.
void LogMsg(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// The name of the coefficient of power j (from 0) of a polynomial in the log: the
// letters a..z, then c26, c27, ... by the power, so that no power leaves plain text.
std::string LogCoefName(int j);
