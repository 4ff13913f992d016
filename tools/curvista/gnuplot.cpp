// The pipe into gnuplot, and the quoting of the texts that go into its script.
#include "tools/curvista/gnuplot.h"

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>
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

// The characters of a gnuplot keyword.
bool KeywordChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// An option word that makes a listed terminal copy a file into its output: postscript's
// fontfile (gnuplot takes any of "fontf" to "fontfile") and svg's jsdir. Compared in
// lower case, so that no spelling slips through.
bool ReadsFile(const std::string& lowerWord)
{
    return lowerWord.rfind("fontf", 0) == 0 || lowerWord.rfind("jsd", 0) == 0;
}

// The most links followed from an image file name, as the system allows.
constexpr int MaxImageLinks = 40;

int CheckImageFileAt(const std::string& name, int links)
{
    // Non-blocking: a FIFO opens at once; without a reader yet (ENXIO) gnuplot waits for one.
    int fd = open(name.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0 || errno == ENXIO) {
        if (fd >= 0) close(fd);
        return 0;
    }
    if (errno != ENOENT) return errno;
    // Created only when it is new, so that what is removed is what the check made.
    fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd >= 0) {
        close(fd);
        unlink(name.c_str());
        return 0;
    }
    if (errno != EEXIST) return errno;
    // A link to a file that does not exist: gnuplot creates the file it points at.
    if (links >= MaxImageLinks) return ELOOP;
    std::error_code ec;
    std::filesystem::path link(name);
    std::filesystem::path target = std::filesystem::read_symlink(link, ec);
    if (ec) return EEXIST;
    if (target.is_relative()) target = link.parent_path() / target;
    return CheckImageFileAt(target.string(), links + 1);
}
}  // namespace

std::string TerminalList()
{
    std::string list;
    for (const char* name : TerminalNames) {
        if (!list.empty()) list += ", ";
        list += name;
    }
    return list;
}

int CheckImageFile(const std::string& name)
{
    return CheckImageFileAt(name, 0);
}

int CheckOutputName(const std::string& name)
{
    if (name.find('\n') != std::string::npos) return 1;
    if (!name.empty() && name[0] == '|') return 1;
    return 0;
}

int CheckTerminal(const std::string& term)
{
    // Anywhere, in quotes too: a line end, a shell command and a macro.
    if (term.find_first_of("\n\r`@") != std::string::npos) return TerminalBadText;
    // The keywords outside quotes, in lower case.
    std::vector<std::string> words;
    std::string word;
    char quote = 0;
    for (std::size_t i = 0; i < term.size(); i++) {
        const char c = term[i];
        if (quote) {
            // In double quotes a backslash takes the next character into the text.
            if (c == '\\' && quote == '"') i++;
            else if (c == quote) quote = 0;
            continue;
        }
        if (KeywordChar(c)) {
            word += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            continue;
        }
        if (!word.empty()) words.push_back(word);
        word.clear();
        if (c == '"' || c == '\'') quote = c;
        else if (!TerminalWordChar(c)) return TerminalBadText;
    }
    if (quote) return TerminalBadText;
    if (!word.empty()) words.push_back(word);

    // The name is the whole first word, as written: gnuplot would complete a part of a
    // name, and a quoted or joined one is no name of the list.
    const std::size_t from = term.find_first_not_of(" \t");
    const std::string name =
        from == std::string::npos ? std::string() : term.substr(from, term.find_first_of(" \t", from) - from);
    bool listed = false;
    for (const char* known : TerminalNames)
        if (name == known) listed = true;
    if (!listed) return TerminalNotListed;
    for (const std::string& w : words)
        if (ReadsFile(w)) return TerminalReadsFile;
    return 0;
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
