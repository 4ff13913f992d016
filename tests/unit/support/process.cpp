// Child-process runner and temporary directories for tests of whole runs.
#include "tests/unit/support/process.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

ProcResult RunVorn(const std::vector<std::string>& args, const std::string& dir)
{
    std::string outPath = dir + "/.proc.stdout", errPath = dir + "/.proc.stderr";
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int nul = open("/dev/null", O_RDONLY);
        dup2(out, 1);
        dup2(err, 2);
        dup2(nul, 0);
        std::vector<char*> argv;
        std::string name = "vorn";
        argv.push_back(name.data());
        std::vector<std::string> copy = args;
        for (std::string& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(VORN_BINARY, argv.data());
        _exit(127);
    }
    ProcResult r;
    int st = 0;
    waitpid(pid, &st, 0);
    if (WIFEXITED(st)) r.status = WEXITSTATUS(st);
    if (WIFSIGNALED(st)) r.signal = WTERMSIG(st);
    r.out = ReadFile(outPath);
    r.err = ReadFile(errPath);
    std::remove(outPath.c_str());
    std::remove(errPath.c_str());
    return r;
}

namespace {
// The child of a death test ends through exit() in the code under test, without the
// destructors of its fixture: the directories that it made itself (a child of the
// "fast" style shares its parent's, which stay) are removed when it exits.
struct LiveDirs {
    std::mutex lock;
    std::map<std::string, pid_t> made;  // directory, the process that made it
};

void RemoveOwnDirs();

LiveDirs& Live()
{
    // Registered after the registry is made, so the handler runs before it goes.
    static LiveDirs live;
    static const bool registered = std::atexit(RemoveOwnDirs) == 0;
    (void)registered;
    return live;
}

void RemoveOwnDirs()
{
    LiveDirs& live = Live();
    std::lock_guard<std::mutex> hold(live.lock);
    std::error_code ec;
    for (const auto& [path, pid] : live.made)
        if (pid == getpid()) std::filesystem::remove_all(path, ec);
    live.made.clear();
}
}  // namespace

TempDir::TempDir()
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "vorn-test-XXXXXX").string();
    char* made = mkdtemp(tmpl.data());
    path_ = made ? made : "";
    if (path_.empty()) return;
    LiveDirs& live = Live();
    std::lock_guard<std::mutex> hold(live.lock);
    live.made[path_] = getpid();
}

TempDir::~TempDir()
{
    if (path_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
    LiveDirs& live = Live();
    std::lock_guard<std::mutex> hold(live.lock);
    live.made.erase(path_);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream f(path, std::ios::binary);
    f << text;
}

bool FileExists(const std::string& path)
{
    return std::filesystem::exists(path);
}
