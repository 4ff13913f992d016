// What every fuzzing harness shares.
#include "fuzz/harness.h"
#include "fuzz/tempname.h"

#include <cfenv>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

#include "core/fatal.h"
#include "core/fields.h"
#include "core/fpenv.h"
#include "core/log.h"
#include "core/runstate.h"
#include "intensity/curves.h"
#include "run/interp.h"
#include "run/release.h"
#include "run/startup.h"

namespace {
// A run happens in a directory of the harness's own, removed at exit, where its
// input file lies and where the files that an input names are looked for. The
// fuzzer itself keeps the directory it was started in (its corpus paths are relative).
std::filesystem::path WorkDir;
std::filesystem::path InputFile;
int StartDir = -1;
long Threads = 1;

void RemoveWorkDir()
{
    std::error_code ec;
    std::filesystem::remove_all(WorkDir, ec);
}

// Once per process: the work directory, progress lines that go nowhere, one
// thread, the hooks.
void SetUp()
{
    static bool done = false;
    if (done) return;
    done = true;
    // In memory where the system has it: the input file is written for every input.
    // A crash ends the process without the exit hook, so run.sh names a directory of
    // its own (TMPDIR) that it removes itself.
    StartDir = open(".", O_RDONLY | O_DIRECTORY);
    std::string dir = FuzzTempName("vorn-fuzz-XXXXXX");
    bool made = mkdtemp(dir.data()) != nullptr;
    if (!made && !std::getenv("TMPDIR")) {
        dir = "/tmp/vorn-fuzz-XXXXXX";
        made = mkdtemp(dir.data()) != nullptr;
    }
    if (StartDir < 0 || !made) {
        std::perror("vorn fuzz: work directory");
        std::abort();
    }
    WorkDir = dir;
    InputFile = WorkDir / "fuzz.inp";
    std::atexit(RemoveWorkDir);
    if (!std::freopen("/dev/null", "w", stdout)) std::abort();
    InstallRunHooks();
    InitRunState();
    StrLCpy(InpPath, InputFile.c_str(), sizeof InpPath);
    StrLCpy(LogPath, "/dev/null", sizeof LogPath);
}

void WriteFile(const std::filesystem::path& path, const void* data, std::size_t size)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) {
        std::perror("vorn fuzz: input file");
        std::abort();
    }
}

void WriteInput(const std::string& text)
{
    WriteFile(InputFile, text.data(), text.size());
}

// The work directory while a run lasts.
struct InWorkDir {
    InWorkDir()
    {
        if (chdir(WorkDir.c_str()) != 0) std::abort();
    }
    ~InWorkDir()
    {
        if (fchdir(StartDir) != 0) std::abort();
    }
};

// The traps of a run, off again when the run is over.
struct TrapsOn {
    TrapsOn() { FpTrapsOn(); }
    ~TrapsOn()
    {
        fedisableexcept(FE_ALL_EXCEPT);
        feclearexcept(FE_ALL_EXCEPT);
    }
};

void RunFile(const void*)
{
    RunCommands(InpPath);
}
} // namespace

int FuzzWithTraps(void (*body)(const void* arg), const void* arg)
{
    SetUp();
    OptThreads = Threads;
    ResetRunSettings();
    // Not part of any registry: the mark that curves have been read.
    GedDataReady = 0;
    LogFile = std::fopen("/dev/null", "w");
    int status = 0;
    {
        InWorkDir here;
        TrapsOn traps;
        try {
            body(arg);
        } catch (const RunEnded& end) {
            status = end.status;
        }
        // The release runs with the traps on, as it does at the end of a run.
        FreeAll();
    }
    ReadBlock(nullptr, 0, nullptr, nullptr, nullptr, 0, -1);
    if (LogFile) {
        std::fclose(LogFile);
        LogFile = nullptr;
    }
    return status;
}

int FuzzRunInput(const std::string& text)
{
    return FuzzWithInput(text, RunFile, nullptr);
}

int FuzzRunWithFile(const std::string& text, const char* name, const std::uint8_t* data,
                    std::size_t size)
{
    SetUp();
    WriteFile(WorkDir / name, data, size);
    return FuzzRunInput(text);
}

int FuzzRunWithFiles(const std::string& text, const std::vector<FuzzFile>& files)
{
    SetUp();
    for (const FuzzFile& f : files) WriteFile(WorkDir / f.name, f.data.data(), f.data.size());
    return FuzzRunInput(text);
}

void FuzzSetThreads(long threads)
{
    Threads = threads;
}

int FuzzWithInput(const std::string& text, void (*body)(const void* arg), const void* arg)
{
    SetUp();
    WriteInput(text);
    return FuzzWithTraps(body, arg);
}

std::string FuzzFieldText(const char* commands, const char* fields, const std::uint8_t* data,
                          std::size_t size)
{
    std::string text = commands;
    text += "STOP\n";
    text += fields;
    text += "<fz>\n";
    text.append(reinterpret_cast<const char*>(data), size);
    if (size > 0 && data[size - 1] != '\n') text += '\n';
    text += "</fz>\n";
    return text;
}

int FuzzRunField(const char* commands, const char* fields, const std::uint8_t* data,
                 std::size_t size)
{
    return FuzzRunInput(FuzzFieldText(commands, fields, data, size));
}
