// The pipe into gnuplot, and the quoting of the texts that go into its script; both
// plot tools drive gnuplot through it.
#include "tools/gnuplot/gnuplot.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdarg>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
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

// The characters of text: its UTF-8 code points, and one for each byte that is no
// part of a well-formed one, so that no text counts fewer characters than a quarter of
// its bytes.
std::size_t CharacterCount(const std::string& text)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); count++) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        unsigned low = 0x80, high = 0xBF;  // the range of the byte after the lead
        if (lead >= 0xC2 && lead <= 0xDF) extra = 1;
        else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            if (lead == 0xE0) low = 0xA0;   // no overlong form
            if (lead == 0xED) high = 0x9F;  // no surrogate
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            if (lead == 0xF0) low = 0x90;   // no overlong form
            if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
        }
        std::size_t len = 1;
        for (; len <= extra && i + len < text.size(); len++) {
            const auto next = static_cast<unsigned char>(text[i + len]);
            if (next < (len == 1 ? low : 0x80) || next > (len == 1 ? high : 0xBF)) break;
        }
        i += len == extra + 1 ? len : 1;
    }
    return count;
}

// What the end signals (SIGTERM, SIGINT, SIGHUP, SIGQUIT) clean up before they end the
// tool: the gnuplot that runs and the temporary image. The handler may only read what
// was prepared before, so both are recorded here while the signals are held.
constexpr int EndSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};
volatile std::sig_atomic_t GnuplotPid = 0;  // 0 when none runs
static_assert(sizeof(pid_t) <= sizeof(std::sig_atomic_t), "a process id fits the handler's record");
char TempImagePath[PATH_MAX];
volatile std::sig_atomic_t TempImageSet = 0;

extern "C" void EndToolCleanly(int sig)
{
    // gnuplot first: left running, it would write the temporary image again after its
    // removal. Killed, it writes nothing more; the wait makes sure of that.
    if (const pid_t pid = GnuplotPid; pid > 0) {
        kill(pid, SIGKILL);
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        GnuplotPid = 0;
    }
    if (TempImageSet) unlink(TempImagePath);
    TempImageSet = 0;
    // The handler was installed with SA_RESETHAND: the signal, raised again, takes its
    // default action once the handler returns, and ends the tool as it would have.
    raise(sig);
}

// Holds the end signals while it lives, so that what the handler cleans up and its
// record change together, and a file is written whole.
class EndSignalsHeld {
public:
    EndSignalsHeld()
    {
        sigset_t hold;
        sigemptyset(&hold);
        for (int sig : EndSignals) sigaddset(&hold, sig);
        sigprocmask(SIG_BLOCK, &hold, &before_);
    }
    ~EndSignalsHeld() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
    EndSignalsHeld(const EndSignalsHeld&) = delete;
    EndSignalsHeld& operator=(const EndSignalsHeld&) = delete;
    // The signal mask from before.
    const sigset_t& Before() const { return before_; }

private:
    sigset_t before_;
};

// Lets the end signals clean up before they end the tool. A signal that the tool was
// started to ignore (a background job of a script ignores SIGINT and SIGQUIT, nohup
// SIGHUP) stays ignored.
void CatchEndSignals()
{
    for (int sig : EndSignals) {
        struct sigaction now;
        if (sigaction(sig, nullptr, &now) != 0 || now.sa_handler == SIG_IGN) continue;
        struct sigaction act {};
        act.sa_handler = EndToolCleanly;
        sigemptyset(&act.sa_mask);
        for (int held : EndSignals) sigaddset(&act.sa_mask, held);
        act.sa_flags = SA_RESETHAND;
        sigaction(sig, &act, nullptr);
    }
}

// Waits for gnuplot to end and reaps it: its wait status, -1 when it cannot be had. The
// end is awaited without reaping, and the reap and the clearing of the record happen
// with the end signals held, so that the handler never signals a process id that has
// been given to another process since.
int ReapGnuplot(pid_t pid)
{
    siginfo_t info;
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    EndSignalsHeld held;
    int status = -1;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            status = -1;
            break;
        }
    }
    GnuplotPid = 0;
    return status;
}

// Writes all of data to fd. 0; otherwise the errno.
int WriteAll(int fd, const std::string& data)
{
    for (std::size_t at = 0; at < data.size();) {
        ssize_t n = write(fd, data.data() + at, data.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return EIO;
        at += static_cast<std::size_t>(n);
    }
    return 0;
}

// Whether standard output is a pipe, a FIFO, a socket or a file, where a drawing is
// read as a whole; st is what it is.
bool StdoutTakesDrawing(struct stat& st)
{
    return fstat(STDOUT_FILENO, &st) == 0 &&
           (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || S_ISREG(st.st_mode));
}

// The most links followed from an image file name, as the system allows.
constexpr int MaxImageLinks = 40;

int CheckImageFileAt(const std::string& name, int links)
{
    // A FIFO (also standard output into a pipe) is not opened: the open and close would
    // hand a reader that waits on it an end of file before the image. It is written as
    // a file is, when its reader comes.
    struct stat st;
    if (stat(name.c_str(), &st) == 0 && S_ISFIFO(st.st_mode))
        return faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
    // Non-blocking, should a FIFO have taken the name since.
    int fd = open(name.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
        close(fd);
        return 0;
    }
    if (errno != ENOENT) return errno;
    {
        // Created only when it is new, so that what is removed is what the check made;
        // no end signal comes between, so none leaves it behind.
        EndSignalsHeld held;
        fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd >= 0) {
            close(fd);
            unlink(name.c_str());
            return 0;
        }
        if (errno != EEXIST) return errno;
    }
    // A link to a file that does not exist: gnuplot creates the file it points at.
    if (links >= MaxImageLinks) return ELOOP;
    std::error_code ec;
    std::filesystem::path link(name);
    std::filesystem::path target = std::filesystem::read_symlink(link, ec);
    if (ec) return EEXIST;
    if (target.is_relative()) target = link.parent_path() / target;
    return CheckImageFileAt(target.string(), links + 1);
}

constexpr const char* NumberedLinkReason =
    "it is a symbolic link, and a numbered image is never written through one";

// The file read that st is, or nullptr.
const ReadFile* ReadFileOf(const struct stat& st, const std::vector<ReadFile>& reads)
{
    for (const ReadFile& r : reads) {
        struct stat rs;
        if (stat(r.path.c_str(), &rs) == 0 && rs.st_dev == st.st_dev && rs.st_ino == st.st_ino) return &r;
    }
    return nullptr;
}

std::string BeingRead(const ReadFile& r)
{
    return "it is " + r.what + " being read";
}

// text inside a PostScript string: '(', ')' and '\' escaped, as gnuplot writes it.
std::string PsText(const std::string& text)
{
    std::string t;
    for (char c : text) {
        if (c == '(' || c == ')' || c == '\\') t += '\\';
        t += c;
    }
    return t;
}

void ReplaceFirst(std::string& text, const std::string& from, const std::string& to)
{
    std::size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
}

// gnuplot puts the name of its output file into an EPS image's title (the comment line
// and the PDF mark); the image was drawn under the temporary name and gets the asked-for
// one.
void RetitleEps(std::string& image, const std::string& drawn, const std::string& name)
{
    ReplaceFirst(image, "%%Title: " + drawn + "\n", "%%Title: " + name + "\n");
    ReplaceFirst(image, "/Title (" + PsText(drawn) + ")", "/Title (" + PsText(name) + ")");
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

std::string ImageFileProblem(const std::string& name, bool numbered, const std::vector<ReadFile>& reads, int fd)
{
    struct stat st;
    if (fd >= 0) {
        if (fstat(fd, &st) != 0) return std::strerror(errno);
        if (const ReadFile* r = ReadFileOf(st, reads)) return BeingRead(*r);
        return "";
    }
    if (numbered && lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return NumberedLinkReason;
    if (stat(name.c_str(), &st) == 0)
        if (const ReadFile* r = ReadFileOf(st, reads)) return BeingRead(*r);
    if (int err = CheckImageFileAt(name, 0)) return std::strerror(err);
    return "";
}

bool ImageIsStandardOutput(const std::string& name)
{
    struct stat out, st;
    return StdoutTakesDrawing(out) && stat(name.c_str(), &st) == 0 && st.st_dev == out.st_dev &&
           st.st_ino == out.st_ino;
}

bool TerminalImageOnStandardOutput(const std::string& term)
{
    struct stat out;
    if (!StdoutTakesDrawing(out)) return false;
    const std::size_t from = term.find_first_not_of(" \t");
    const std::string name =
        from == std::string::npos ? std::string() : term.substr(from, term.find_first_of(" \t", from) - from);
    for (const char* screen : ScreenTerminals)
        if (name == screen) return false;
    return true;
}

int KeepStandardOutputForDrawing()
{
    const int kept = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (kept < 0) return STDOUT_FILENO;
    if (dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        close(kept);
        return STDOUT_FILENO;
    }
    return kept;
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
    if (CharacterCount(term) > MaxTerminalText) return TerminalTooLong;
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
    if (!pid_) return;
    close(fd_);
    ReapGnuplot(pid_);
}

int GnuplotPipe::Open(int stdoutFd)
{
    std::signal(SIGPIPE, SIG_IGN);
    CatchEndSignals();
    // What the program printed so far comes before gnuplot's own output.
    std::fflush(stdout);
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return errno;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[0], STDIN_FILENO);
    if (stdoutFd != STDOUT_FILENO) posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Held until gnuplot's process id is recorded for the handler; gnuplot itself starts
    // with the signal mask from before.
    EndSignalsHeld held;
    posix_spawnattr_setsigmask(&attr, &held.Before());
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
    char program[] = "gnuplot", persist[] = "-persist";
    char* args[] = {program, persist, nullptr};
    pid_t pid = 0;
    const int err = posix_spawnp(&pid, program, &actions, &attr, args, environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[0]);
    if (err) {
        close(ends[1]);
        return err;
    }
    fd_ = ends[1];
    pid_ = pid;
    GnuplotPid = pid;
    return 0;
}

void GnuplotPipe::Write(const std::string& text)
{
    if (!pid_ || writeError || text.empty()) return;
    writeError = WriteAll(fd_, text);
}

int GnuplotPipe::Close()
{
    if (!pid_) return GnuplotCloseFailed;
    close(fd_);
    const int status = ReapGnuplot(pid_);
    pid_ = 0;
    return (status != 0 ? GnuplotCloseFailed : 0) | (writeError ? GnuplotWriteFailed : 0);
}

std::string GnuplotFailure(int rc)
{
    return rc & GnuplotCloseFailed ? "gnuplot ended with an error" : "gnuplot did not read the whole script";
}

bool CompleteImage(int kind, const std::string& data)
{
    if (kind == ImagePng) {
        static const char signature[] = "\x89PNG\r\n\x1a\n";
        // The empty IEND chunk with its CRC closes every PNG file.
        static const char iend[] = "\0\0\0\0IEND\xae\x42\x60\x82";
        return data.size() >= 20 && data.compare(0, 8, signature, 8) == 0 &&
               data.compare(data.size() - 12, 12, iend, 12) == 0;
    }
    if (kind == ImageEps) {
        if (data.rfind("%!PS-Adobe", 0) != 0 || data.back() != '\n') return false;
        // After the trailer come only comment lines of the document structure.
        const std::size_t trailer = data.rfind("\n%%Trailer\n");
        if (trailer == std::string::npos) return false;
        for (std::size_t at = trailer + 11; at < data.size(); at = data.find('\n', at) + 1)
            if (data.compare(at, 2, "%%") != 0) return false;
        return true;
    }
    if (kind == ImageSvg) {
        const std::size_t end = data.find_last_not_of(" \t\r\n");
        return data.rfind("<?xml", 0) == 0 && end != std::string::npos && end >= 5 &&
               data.compare(end - 5, 6, "</svg>") == 0;
    }
    return false;
}

ImageOutput::~ImageOutput()
{
    if (temp_.empty()) return;
    EndSignalsHeld held;
    unlink(temp_.c_str());
    TempImageSet = 0;
}

std::string ImageOutput::Make(const char* tool)
{
    std::error_code ec;
    std::string folder = std::filesystem::temp_directory_path(ec).string();
    // The name goes into a line of gnuplot's script.
    if (ec || folder.empty() || CheckOutputName(folder)) folder = "/tmp";
    std::string name = folder + "/" + tool + "-XXXXXX";
    CatchEndSignals();
    EndSignalsHeld held;
    int fd = mkstemp(name.data());
    if (fd < 0) return "no temporary file in '" + folder + "': " + std::strerror(errno);
    close(fd);
    temp_ = name;
    // mkstemp takes no name longer than the longest path.
    if (name.size() < sizeof TempImagePath) {
        std::memcpy(TempImagePath, name.c_str(), name.size() + 1);
        TempImageSet = 1;
    }
    return "";
}

std::string ImageOutput::Deliver(int kind, const std::string& name, bool numbered,
                                 const std::vector<ReadFile>& reads, int fd)
{
    std::ifstream in(temp_, std::ios::binary);
    std::ostringstream drawn;
    drawn << in.rdbuf();
    std::string image = drawn.str();
    if (!CompleteImage(kind, image)) return "gnuplot wrote no complete image into '" + temp_ + "'";
    if (kind == ImageEps) RetitleEps(image, temp_, name);

    // An image sent to standard output comes after the lines printed so far.
    std::fflush(stdout);
    // A file is made and written with the end signals held, so that none leaves part of
    // an image behind; they are not held while an existing FIFO waits for its reader.
    std::optional<EndSignalsHeld> held;
    std::string created;  // the file this write made, removed again when it fails
    const bool named = fd < 0;
    if (named) {
        const int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC | (numbered ? O_NOFOLLOW : 0);
        held.emplace();
        fd = open(name.c_str(), flags | O_CREAT | O_EXCL, 0666);
        if (fd >= 0) {
            created = name;
        } else if (errno == EEXIST) {
            held.reset();
            // Not truncated: a file of the old image stays whole until the new one fits.
            fd = open(name.c_str(), flags);
            // A link to a file yet to be made, which gnuplot would have made.
            if (fd < 0 && errno == ENOENT && !numbered) {
                held.emplace();
                fd = open(name.c_str(), flags | O_CREAT, 0666);
                std::error_code ec;
                if (fd >= 0) created = std::filesystem::canonical(name, ec).string();
            }
        }
        if (fd < 0) return numbered && errno == ELOOP ? NumberedLinkReason : std::strerror(errno);
    }
    // Standard output stays open; it ends with the tool.
    auto release = [&] { return named ? close(fd) : 0; };
    struct stat st;
    if (fstat(fd, &st) != 0) {
        const int err = errno;
        release();
        return std::strerror(err);
    }
    if (const ReadFile* r = ReadFileOf(st, reads)) {
        release();
        return BeingRead(*r);
    }
    const bool regular = S_ISREG(st.st_mode);
    if (!regular) held.reset();
    else if (!held) held.emplace();
    // A named file gets the image from its start; standard output gets it where it
    // stands (after what a script wrote into it before, or at the end of a file it
    // appends to).
    const bool wholeFile = named && regular;
    const auto size = static_cast<off_t>(image.size());
    int err = 0;
#ifdef FALLOC_FL_KEEP_SIZE
    // The room for the whole image first: on a full disk the old image is not lost. A
    // file system without the call writes as it goes.
    if (wholeFile && fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) != 0 &&
        (errno == ENOSPC || errno == EDQUOT || errno == EFBIG))
        err = errno;
#endif
    if (!err) err = WriteAll(fd, image);
    if (!err && wholeFile && ftruncate(fd, size) != 0) err = errno;
    if (release() != 0 && !err) err = errno;
    if (err && !created.empty()) unlink(created.c_str());
    return err ? std::strerror(err) : "";
}
