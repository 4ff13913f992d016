// Runs a plot tool as a child process, with a fake gnuplot first in PATH when asked,
// and the scratch folders and files of those runs.
#include "tests/unit/tools/support/toolproc.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// No extra environment and no time limit; the tool's standard output and error come from the files
// that StartTool's child writes.
ToolResult RunTool(const std::string& binary, const std::string& name,
                   const std::vector<std::string>& args, const std::string& dir,
                   const std::string& pathFirst)
{
    return FinishTool(StartTool(binary, name, args, dir, pathFirst, {}, 0));
}

// Forks; the child moves into dir, sends standard output and error into dir/.proc.stdout and
// dir/.proc.stderr, takes standard input from /dev/null and execs binary with argv[0] set to name.
// The parent returns at once with the pid and dir, and FinishTool reads the files back, so two
// tools started at once in one dir would write the same files.
ToolProcess StartTool(const std::string& binary, const std::string& name,
                      const std::vector<std::string>& args, const std::string& dir,
                      const std::string& pathFirst, const std::vector<std::string>& env,
                      unsigned timeLimit, int stdoutFd)
{
    std::string outPath = dir + "/.proc.stdout", errPath = dir + "/.proc.stderr";
    // With no PATH in the test's environment, /usr/bin:/bin is the base that pathFirst goes in
    // front of.
    std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    if (!pathFirst.empty()) path = pathFirst + ":" + path;
    pid_t pid = fork();
    if (pid == 0) {
        // Status 127 means the child could not enter dir, or execv failed, before the tool ran.
        if (chdir(dir.c_str()) != 0) _exit(127);
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int nul = open("/dev/null", O_RDONLY);
        // .proc.stdout is still created and truncated when stdoutFd is given, so FinishTool reads
        // it back empty.
        dup2(stdoutFd >= 0 ? stdoutFd : out, 1);
        dup2(err, 2);
        dup2(nul, 0);
        setenv("PATH", path.c_str(), 1);
        // As from an interactive shell, whatever the test runner ignores.
        for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) signal(sig, SIG_DFL);
        // A tool that SIGQUIT ends leaves no core file.
        const struct rlimit noCore = {0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        // Each setting is added after PATH, so a PATH in env would override the one built above;
        // putenv keeps pointers into env's strings, which stay valid up to execv.
        for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> argv;
        // execv needs writable char*, so argv points into argv0 and copy, local strings that live
        // until the exec.
        std::string argv0 = name;
        argv.push_back(argv0.data());
        std::vector<std::string> copy = args;
        for (std::string& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        // A pending alarm stays across the exec.
        if (timeLimit) alarm(timeLimit);
        execv(binary.c_str(), argv.data());
        // Reached only when execv fails.
        _exit(127);
    }
    return {pid, dir};
}

// Blocks until the child ends: status stays -1 when a signal ended it, and signal stays 0 when it
// exited. The capture files are removed after reading, so dir holds only what the tool itself
// left.
ToolResult FinishTool(const ToolProcess& tool)
{
    ToolResult r;
    int st = 0;
    waitpid(tool.pid, &st, 0);
    if (WIFEXITED(st)) r.status = WEXITSTATUS(st);
    if (WIFSIGNALED(st)) r.signal = WTERMSIG(st);
    const std::string outPath = tool.dir + "/.proc.stdout", errPath = tool.dir + "/.proc.stderr";
    r.out = ReadText(outPath);
    r.err = ReadText(errPath);
    std::remove(outPath.c_str());
    std::remove(errPath.c_str());
    return r;
}

namespace {
// Reads fd to its end, for at most seconds: what came.
std::string ReadToEnd(int fd, int seconds, bool* ended = nullptr)
{
    std::string text;
    char buf[4096];
    for (;;) {
        pollfd p = {fd, POLLIN, 0};
        // A timeout or poll error ends the loop with what came so far; seconds bounds each wait
        // between chunks, not the whole read.
        if (poll(&p, 1, seconds * 1000) <= 0) break;
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) {
            // ended is set only here: true at end of file, false on a read error; a timeout leaves
            // it as it was.
            if (ended) *ended = n == 0;
            break;
        }
        text.append(buf, static_cast<std::size_t>(n));
    }
    return text;
}
}  // namespace

ToolResult RunToolIntoPipe(const std::string& binary, const std::string& name,
                           const std::vector<std::string>& args, const std::string& dir)
{
    int ends[2];
    // With O_CLOEXEC neither end reaches the tool itself; the writing end reaches it only as the
    // dup2 copy on descriptor 1, which does not keep the flag.
    if (pipe2(ends, O_CLOEXEC) != 0) return {};
    ToolProcess tool = StartTool(binary, name, args, dir, "", {}, 30, ends[1]);
    // The parent's copy of the writing end is closed so that end of file comes once the tool and
    // every process sharing its standard output are gone.
    close(ends[1]);
    const std::string out = ReadToEnd(ends[0], 30);
    close(ends[0]);
    // The tool is reaped only after the pipe has ended; the empty capture file's text is then
    // replaced by what came through the pipe.
    ToolResult r = FinishTool(tool);
    r.out = out;
    return r;
}

EarlyEnd EndEarly(const std::string& binary, const std::string& name, const std::vector<std::string>& args,
                  const std::string& logText, int sig, double delay)
{
    EarlyEnd end;
    ScratchDir dir, tmp;
    WriteText(dir.file("run.log"), logText);
    // A pipe whose writing end the tool and every process it starts hold: its end of
    // file says they have all ended.
    int alive[2];
    // Clearing close-on-exec on the writing end alone lets the tool and whatever it execs inherit
    // it, while the reading end stays with the test.
    if (pipe2(alive, O_CLOEXEC) != 0 || fcntl(alive[1], F_SETFD, 0) != 0) return end;
    std::vector<std::string> all = args;
    for (const char* a : {"--png", "x.png", "run.log"}) all.push_back(a);
    ToolProcess tool = StartTool(binary, name, all, dir.path(), "", {"TMPDIR=" + tmp.path()}, 30);
    // While the parent holds the writing end, end of file could never come.
    close(alive[1]);
    // delay is in seconds, so 0.15 sleeps 150000 microseconds before the signal.
    usleep(static_cast<useconds_t>(delay * 1e6));
    kill(tool.pid, sig);
    end.result = FinishTool(tool);
    // allGone stays false if the 10 s wait between chunks runs out or the read fails.
    ReadToEnd(alive[0], 10, &end.allGone);
    close(alive[0]);
    end.tempAfter = tmp.Files();
    end.imageMade = FileExists(dir.file("x.png"));
    end.image = ReadText(dir.file("x.png"));
    return end;
}

// The child's open blocks until a writer opens the FIFO, so the alarm is set before it and ends a
// reader no writer ever comes to. It copies until read returns 0 and exits 0, or exits 1 when a
// file cannot be opened or a write is short.
pid_t StartFifoReader(const std::string& fifo, const std::string& copy, unsigned timeLimit)
{
    pid_t pid = fork();
    if (pid == 0) {
        alarm(timeLimit);
        int in = open(fifo.c_str(), O_RDONLY);
        int out = open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0) _exit(1);
        char buf[4096];
        for (ssize_t n; (n = read(in, buf, sizeof buf)) > 0;)
            if (write(out, buf, static_cast<std::size_t>(n)) != n) _exit(1);
        _exit(0);
    }
    return pid;
}

int WaitProcess(pid_t pid)
{
    int st = 0;
    // Also -1 when waitpid fails.
    if (waitpid(pid, &st, 0) != pid || !WIFEXITED(st)) return -1;
    return WEXITSTATUS(st);
}

bool WaitForFile(const std::string& path, int seconds)
{
    // Looks every tenth of a second, 10 × seconds times, then once more after the last sleep.
    for (int tenth = 0; tenth < 10 * seconds; tenth++) {
        if (FileExists(path)) return true;
        usleep(100000);
    }
    return FileExists(path);
}

FifoImageRun PlotIntoFifo(const std::string& binary, const std::string& name, const std::string& logText)
{
    FifoImageRun run;
    ScratchDir dir, tmp;
    WriteText(dir.file("run.log"), logText);
    run.fifoMade = mkfifo(dir.file("view.png").c_str(), 0600) == 0;
    if (!run.fifoMade) return run;
    // The reader starts before the tool, so the FIFO has a reader waiting when the tool writes its
    // image.
    const pid_t reader = StartFifoReader(dir.file("view.png"), dir.file("seen.png"), 15);
    run.result = FinishTool(StartTool(binary, name, {"--png", "view.png", "run.log"}, dir.path(), FakeGnuplot(dir),
                                      {"TMPDIR=" + tmp.path()}, 15));
    // Reaped after the tool; seen.png holds the bytes that came through view.png.
    run.readerStatus = WaitProcess(reader);
    run.seen = ReadText(dir.file("seen.png"));
    struct stat st;
    run.stillFifo = stat(dir.file("view.png").c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
    run.tempAfter = tmp.Files();
    return run;
}

FifoImageRun EndWhileWaitingOnFifo(const std::string& binary, const std::string& name, const std::string& logText,
                                   int sig)
{
    FifoImageRun run;
    ScratchDir dir, tmp;
    WriteText(dir.file("run.log"), logText);
    run.fifoMade = mkfifo(dir.file("view.png").c_str(), 0600) == 0;
    if (!run.fifoMade) return run;
    const std::string drawn = dir.file("drawn");
    // No reader is started; the fake gnuplot's tail touches drawn, and the test waits up to 10 s
    // for that file before it lists the temporary folder and sends sig.
    ToolProcess tool = StartTool(binary, name, {"--png", "view.png", "run.log"}, dir.path(),
                                 FakeGnuplot(dir, "touch '" + drawn + "'"), {"TMPDIR=" + tmp.path()}, 15);
    run.drawn = WaitForFile(drawn, 10);
    run.tempDuring = tmp.Files();
    kill(tool.pid, sig);
    run.result = FinishTool(tool);
    run.tempAfter = tmp.Files();
    return run;
}

ScratchDir::ScratchDir()
{
    // mkdtemp replaces the XXXXXX in place and creates the folder; on failure path_ is empty and
    // the destructor removes nothing.
    std::string tmpl = (std::filesystem::temp_directory_path() / "vorn-tool-XXXXXX").string();
    char* made = mkdtemp(tmpl.data());
    path_ = made ? made : "";
}

ScratchDir::~ScratchDir()
{
    std::error_code ec;
    // The error_code overload lets a failed removal throw nothing out of the destructor.
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

std::vector<std::string> ScratchDir::Files() const
{
    std::vector<std::string> names;
    // Only file names, not paths; the sort makes a comparison with an expected vector independent
    // of directory order.
    for (const auto& e : std::filesystem::directory_iterator(path_))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReadText(const std::string& path)
{
    // Binary mode keeps the bytes as they are, which image checks rely on.
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream f(path, std::ios::binary);
    f << text;
}

bool FileExists(const std::string& path)
{
    return std::filesystem::exists(path);
}

// The script overwrites args with its arguments, saves its input to run.gp and appends it to
// script.gp, then scans the saved lines: a terminal line sets kind, and each quoted set output
// line adds its name to outputs and writes the image of the last kind seen; before any terminal
// line kind is empty and nothing is written.
std::string FakeGnuplot(const ScratchDir& dir, const std::string& tail, FakeImage image)
{
    std::string bin = dir.file("bin");
    // create_directories does not fail when bin already exists, so a second call for one dir
    // replaces the script.
    std::filesystem::create_directories(bin);
    // The images: a PNG of signature and IEND chunk, an EPS with its title and trailer,
    // an SVG of its declaration and tags.
    const std::string draw =
        image == FakeImage::None
            ? std::string(":")
            : std::string("case $kind in\n"
                          "    png) printf '\\211PNG\\r\\n\\032\\n\\000\\000\\000\\000IEND\\256B`\\202' > \"$f\" ;;\n"
                          "    eps) printf '%%!PS-Adobe-2.0 EPSF-2.0\\n%%%%Title: %s\\nshowpage\\n%%%%Trailer\\n' \"$f\" > \"$f\" ;;\n"
                          "    svg) printf '<?xml version=\"1.0\"?>\\n<svg>\\n</svg>\\n' > \"$f\" ;;\n"
                          "    esac");
    std::string script = "#!/bin/sh\n"
                         "printf '%s\\n' \"$*\" > '" + dir.file("args") + "'\n"
                         "run='" + dir.file("run.gp") + "'\n"
                         "cat > \"$run\"\n"
                         "cat \"$run\" >> '" + dir.file("script.gp") + "'\n"
                         "kind=\n"
                         "while IFS= read -r line; do\n"
                         "  case \"$line\" in\n"
                         "  'set term pngcairo'*) kind=png ;;\n"
                         "  'set terminal postscript'*) kind=eps ;;\n"
                         "  'set terminal svg'*) kind=svg ;;\n"
                         "  'set output \"'*)\n"
                         "    f=${line#set output \\\"}; f=${f%\\\"}\n"
                         "    printf '%s\\n' \"$f\" >> '" + dir.file("outputs") + "'\n"
                         "    " + draw + " ;;\n"
                         "  esac\n"
                         "done < \"$run\"\n"
                         "rm -f \"$run\"\n" +
                         tail + "\n";
    WriteText(bin + "/gnuplot", script);
    // Mode 0755 makes the script runnable when PATH finds it.
    chmod((bin + "/gnuplot").c_str(), 0755);
    return bin;
}

std::string FakePng()
{
    // The length is given because the bytes hold NULs that would end a C string; the split literal
    // stops B from being read as part of the hex escape before it.
    return std::string("\x89PNG\r\n\x1a\n\0\0\0\0IEND\xae" "B`\x82", 20);
}

bool PngSize(const std::string& path, int& width, int& height)
{
    std::string d = ReadText(path);
    // 24 bytes is the least that holds both fields read below; only bytes 1 to 3 are checked.
    if (d.size() < 24 || d.compare(1, 3, "PNG") != 0) return false;
    // The four bytes at at, read as one big-endian unsigned value.
    auto be32 = [&](std::size_t at) {
        return (static_cast<unsigned char>(d[at]) << 24) | (static_cast<unsigned char>(d[at + 1]) << 16) |
               (static_cast<unsigned char>(d[at + 2]) << 8) | static_cast<unsigned char>(d[at + 3]);
    };
    // Offsets 16 and 20 are where the PNG standard puts width and height in the IHDR chunk.
    width = static_cast<int>(be32(16));
    height = static_cast<int>(be32(20));
    return true;
}
