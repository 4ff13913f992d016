// The pipe into gnuplot, and the quoting of the texts that go into its script.
#include "tools/pairview/gnuplot.h"

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstring>
#include <vector>

namespace {
// The characters of a terminal name and its option words outside quotes (size 800,600,
// font "Arial,12", background "#ffffff"): none of them can call a function, name a
// macro or end the command.
bool TerminalWordChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           (c != '\0' && std::strchr(" \t,.+-_#", c));
}
}  // namespace

int CheckOutputName(const std::string& name)
{
    if (name.find('\n') != std::string::npos) return 1;
    if (!name.empty() && name[0] == '|') return 1;
    return 0;
}

int CheckTerminal(const std::string& term)
{
    // Anywhere, in quotes too: a line end, a shell command and a macro.
    if (term.find_first_of("\n\r`@") != std::string::npos) return 1;
    char quote = 0;
    for (std::size_t i = 0; i < term.size(); i++) {
        const char c = term[i];
        if (quote) {
            // In double quotes a backslash takes the next character into the text.
            if (c == '\\' && quote == '"') i++;
            else if (c == quote) quote = 0;
            continue;
        }
        if (c == '"' || c == '\'') quote = c;
        else if (!TerminalWordChar(c)) return 1;
    }
    return quote ? 1 : 0;
}

std::string GnuplotQuoted(const std::string& name)
{
    std::string q = "\"";
    for (char c : name) {
        if (c == '\\' || c == '"') q += '\\';
        if (c == '`') q += "\\140";
        else q += c;
    }
    q += '"';
    return q;
}

std::string GnuplotTitle(const std::string& text)
{
    std::string q = "'";
    for (char c : text) {
        if (c == '\n') continue;
        if (c == '\'') q += '\'';
        q += c;
    }
    q += '\'';
    return q;
}

void AppendF(std::string& out, const char* fmt, ...)
{
    char small[256];
    va_list ap;
    va_start(ap, fmt);
    va_list again;
    va_copy(again, ap);
    int n = std::vsnprintf(small, sizeof small, fmt, ap);
    va_end(ap);
    if (n >= 0 && static_cast<std::size_t>(n) < sizeof small) {
        out.append(small, static_cast<std::size_t>(n));
    } else if (n > 0) {
        std::vector<char> big(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(big.data(), big.size(), fmt, again);
        out.append(big.data(), static_cast<std::size_t>(n));
    }
    va_end(again);
}

GnuplotPipe::~GnuplotPipe()
{
    if (pipe_) pclose(pipe_);
}

int GnuplotPipe::Open()
{
    std::signal(SIGPIPE, SIG_IGN);
    // What the program printed so far comes before gnuplot's own output.
    std::fflush(stdout);
    errno = 0;
    pipe_ = popen("gnuplot -persist", "w");
    if (!pipe_) return errno ? errno : ENOMEM;
    return 0;
}

void GnuplotPipe::Write(const std::string& text)
{
    if (!pipe_ || writeError || text.empty()) return;
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), pipe_) != text.size() || std::fflush(pipe_))
        writeError = errno ? errno : EIO;
}

int GnuplotPipe::Close()
{
    if (!pipe_) return GnuplotCloseFailed;
    errno = 0;
    if (!writeError && std::fflush(pipe_)) writeError = errno ? errno : EIO;
    int status = pclose(pipe_);
    pipe_ = nullptr;
    return (status != 0 ? GnuplotCloseFailed : 0) | (writeError ? GnuplotWriteFailed : 0);
}
