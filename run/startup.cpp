// Program entry and run start-up.
#include "run/startup.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <new>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/fatal.h"
#include "core/fields.h"
#include "core/fpenv.h"
#include "core/log.h"
#include "core/parser.h"
#include "core/runstate.h"
#include "core/settings.h"
#include "core/signals.h"
#include "core/threads.h"
#include "intensity/scatblock.h"
#include "intensity/sector.h"
#include "molecule/molecule.h"
#include "molecule/pointgroups.h"
#include "numerics/machar.h"
#include "refine/lsqstate.h"
#include "run/interp.h"
#include "run/release.h"
#include "vibration/dynmodel.h"
#include "buildtime.h"
#include "version.h"

namespace {
// The banner warns when the run starts more than a year after the build reference.
constexpr long OutdatedAfterSeconds = 31536000;
// At most this many characters of an --echo list are read.
constexpr std::size_t EchoListMax = 99;
// Largest thread count accepted by -t.
constexpr unsigned long MaxThreads = 65536;
// The banner line, " VORN <version> for BSD", that opens every log.
constexpr char BannerHead[] = " VORN ";
constexpr char BannerTail[] = " for BSD";
// Bytes of a file read to find its first line: far more than any banner.
constexpr std::size_t FirstLineMax = 256;

[[noreturn]] void StartFail(const char* fmt, const char* arg)
{
    std::fprintf(stderr, fmt, arg);
    std::exit(1);
}

// Whether the line (without its line feed) is the banner line of a log, written by
// this version or an earlier one: the version is one word. A log that went through a
// DOS editor or transfer ends its lines with a carriage return before the line feed.
bool IsBannerLine(std::string_view line)
{
    const std::string_view head = BannerHead, tail = BannerTail;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.size() <= head.size() + tail.size() || !line.starts_with(head) || !line.ends_with(tail))
        return false;
    const std::string_view version = line.substr(head.size(), line.size() - head.size() - tail.size());
    return version.find_first_of(" \t\r") == std::string_view::npos;
}

// A log named on the command line is emptied, and so must hold nothing a user could
// lose by typing a data file's name in its place: it may be missing, empty, a device
// (/dev/null) or an earlier log, whose first line is the banner. Anything else ends
// the start-up, the file unchanged. A folder is left to the open that follows, which
// fails as for any unwritable name.
void RefuseDataFileAsLog(const char* path)
{
    struct stat st {};
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return;
    std::FILE* f = std::fopen(path, "r");
    if (!f) {
        std::fprintf(stderr,
                     "\nOutput file '%s' exists and cannot be read to check that it is a VORN log (%s): "
                     "it is left unchanged\n",
                     path, std::strerror(errno));
        std::exit(1);
    }
    char head[FirstLineMax];
    const std::size_t got = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    std::string_view line(head, got);
    const std::size_t end = line.find('\n');
    // A first line that fills the buffer without its end is no banner.
    if ((end == std::string_view::npos && got == sizeof head) || !IsBannerLine(line.substr(0, end)))
        StartFail("\nOutput file '%s' is not empty and not a VORN log (its first line is not the VORN "
                  "banner): it is left unchanged\n",
                  path);
}

// The --echo list: each option starts again from 0.
bool ApplyEcho(const char* list)
{
    char work[EchoListMax + 1];
    StrLCpy(work, list, sizeof work);
    EchoFlags = 0;
    bool ok = true;
    char* cursor = nullptr;
    for (char* w = StrTokR(work, ",", &cursor); w; w = StrTokR(nullptr, ",", &cursor)) {
        if (!std::strcmp(w, "cmd")) EchoFlags |= EchoCmd;
        else if (!std::strcmp(w, "base")) EchoFlags |= EchoBase;
        else if (!std::strcmp(w, "mol")) EchoFlags |= EchoMol;
        else if (!std::strcmp(w, "img")) EchoFlags |= EchoImg;
        else if (!std::strcmp(w, "none")) EchoFlags = 0;
        else {
            std::fprintf(stderr, "Invalid echo option: %s\n", w);
            ok = false;
        }
    }
    return ok;
}

struct LongOpt {
    const char* name;
    bool hasArg;
    char key;
};
constexpr LongOpt LongOpts[] = {
    {"help", false, 'h'}, {"echo", true, 'e'}, {"dir", true, 'd'}, {"thr", true, 't'}};

struct Options {
    bool help = false;
    bool error = false;
    const char* dir = nullptr;
    const char* threads = nullptr;
    std::vector<const char*> operands;
};

void OptError(const char* prog, const char* what, const char* opt, std::size_t len)
{
    std::fprintf(stderr, "%s%s%.*s\n", prog, what, static_cast<int>(len), opt);
}

void TakeOption(Options& o, char key, const char* arg)
{
    switch (key) {
    case 'h': o.help = true; break;
    case 'e': if (!ApplyEcho(arg)) o.error = true; break;
    case 'd': o.dir = arg; break;
    case 't': o.threads = arg; break;
    }
}

// GNU-style options: long names by unique prefix with '=' or the next word as the
// argument, short options "hd:t:", operands mixed with options, "--" ends them.
// Every argument is examined; errors set the error mark.
Options ParseOptions(int argc, char** argv)
{
    Options o;
    const char* prog = argv[0] ? argv[0] : "vorn";
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        if (!std::strcmp(a, "--")) {
            for (i++; i < argc; i++) o.operands.push_back(argv[i]);
            break;
        }
        if (a[0] == '-' && a[1] == '-') {
            const char* name = a + 2;
            const char* eq = std::strchr(name, '=');
            std::size_t len = eq ? static_cast<std::size_t>(eq - name) : std::strlen(name);
            const LongOpt* found = nullptr;
            int matches = 0;
            for (const LongOpt& lo : LongOpts) {
                if (std::strncmp(lo.name, name, len) != 0) continue;
                if (std::strlen(lo.name) == len) {
                    found = &lo;
                    matches = 1;
                    break;
                }
                found = &lo;
                matches++;
            }
            if (matches != 1) {
                OptError(prog, matches ? ": option is ambiguous: " : ": unrecognized option: ", name,
                         std::strlen(name));
                o.error = true;
                continue;
            }
            const char* arg = nullptr;
            if (eq) {
                if (!found->hasArg) {
                    OptError(prog, ": option does not take an argument: ", found->name,
                             std::strlen(found->name));
                    o.error = true;
                    continue;
                }
                arg = eq + 1;
            } else if (found->hasArg) {
                if (i + 1 >= argc) {
                    OptError(prog, ": option requires an argument: ", found->name,
                             std::strlen(found->name));
                    o.error = true;
                    continue;
                }
                arg = argv[++i];
            }
            TakeOption(o, found->key, arg);
            continue;
        }
        if (a[0] == '-' && a[1] != '\0') {
            for (const char* p = a + 1; *p; p++) {
                if (*p == 'h') {
                    TakeOption(o, 'h', nullptr);
                } else if (*p == 'd' || *p == 't') {
                    const char* arg = p[1] ? p + 1 : (i + 1 < argc ? argv[++i] : nullptr);
                    if (!arg) {
                        OptError(prog, ": option requires an argument: ", p, 1);
                        o.error = true;
                    } else {
                        TakeOption(o, *p, arg);
                    }
                    break;
                } else {
                    OptError(prog, ": unrecognized option: ", p, 1);
                    o.error = true;
                }
            }
            continue;
        }
        o.operands.push_back(a);
    }
    return o;
}

// The thread count of -t: strtol in base 0, all of the text, at most 65536.
bool ParseThreads(const char* text, long& value)
{
    char* end = nullptr;
    errno = 0;
    value = std::strtol(text, &end, 0);
    return *end == '\0' && errno == 0 && static_cast<unsigned long>(value) <= MaxThreads;
}

// Whether two paths name one file (the same text, or the same device and inode).
bool SameFile(const char* a, const char* b)
{
    if (!std::strcmp(a, b)) return true;
    struct stat sa {}, sb {};
    return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Opens the first free "<input>_<n>.log" as the log. Each name is created
// exclusively, so that runs of one input started together never share a log: a
// name that exists (another run's log, or anything else) is passed over.
void OpenNumberedLog(const char* inpPath)
{
    const std::string base = StripExt(inpPath, '.', '/');
    for (long n = 1;; n++) {
        const int len = std::snprintf(LogPath, sizeof LogPath, "%s_%ld.log", base.c_str(), n);
        const int fd = open(LogPath, O_WRONLY | O_CREAT | O_EXCL | O_APPEND, 0666);
        if (fd >= 0) {
            LogFile = fdopen(fd, "a");
            if (!LogFile) {
                close(fd);
                StartFail("\nCannot open file '%s'\n", LogPath);
            }
            return;
        }
        // A name cut to the path limit stays the same for every number: no next one.
        if (errno != EEXIST || len < 0 || static_cast<std::size_t>(len) >= sizeof LogPath)
            StartFail("\nCannot open file '%s'\n", LogPath);
    }
}

void WriteBanner(std::time_t start)
{
    std::fprintf(LogFile, "%s%s%s\n\n", BannerHead, VornVersion, BannerTail);
    std::fprintf(LogFile, " Started on %s", std::ctime(&start));
    std::fprintf(LogFile, " PID=%d\n", GetPid());
    if (CpuNum > 1) std::fprintf(LogFile, " SMP mode turned on.\n\n");
    if (VersionOutdated(start, VornBuildTime))
        std::fprintf(LogFile, " \n Warning, your VORN version is probably outdated!\n\n");
}
} // namespace

bool VersionOutdated(long start, long buildTime)
{
    return start - buildTime > OutdatedAfterSeconds;
}

void Usage(const char* prog)
{
    std::printf("VORN %s\n\n", VornVersion);
    std::printf("Usage:\n");
    std::printf("%s [options] <inpfile> [outfile]\n\n", prog);
    std::printf("Process commands and data from inpfile and\nprint results to outfile (if provided)\n"
                "or to an automatically assigned output file.\n");
    std::printf("Options:\n");
    std::printf(" -h (--help)               Print this usage information.\n");
    std::printf(" -d (--dir) <dirname>      Change working directory to dirname.\n");
    std::printf(" -t (--thr) <number>       Number of execution threads.\n");
    std::printf(" --echo cmd,base,mol,img,none Enable (cmd,base,mol,img) or disable (none) printing\n");
    std::printf("                           of input commands and data to the output file.\n");
}

void InitRunState()
{
    MathInfoInit();
    RunStartTime = std::time(nullptr);
    RunStartCpu = CpuTime();
    InitPointGroupTables();
    ResetRunSettings();
}

void ResetRunSettings()
{
    CpuNum = OptThreads != 0 ? static_cast<int>(OptThreads) : CpuCount();
    Cfg = GlobalSettings{};
    SettingsStartup();
    DerTol = DerTolStart;
    SecInitAll();
}

void InitRun(const char* inpPath, const char* logPath)
{
    std::printf("Initializing VORN....");
    InitRunState();

    if (std::FILE* f = OpenForReading(inpPath)) {
        if (std::fclose(f) != 0) {
            std::fprintf(stderr, "\nCannot close input file '%s'\n", inpPath);
            std::exit(1);
        }
    } else {
        std::printf("\n");
        std::fflush(stdout);
        StartFail("\nCannot open input file '%s'\n", inpPath);
    }

    if (logPath) {
        RefuseDataFileAsLog(logPath);
        std::FILE* f = std::fopen(logPath, "w");
        if (!f) StartFail("\nCannot open/create output file '%s'\n", logPath);
        if (std::fclose(f) != 0) StartFail("\nCannot close output file '%s'\n", logPath);
        StrLCpy(LogPath, logPath, sizeof LogPath);
        LogFile = std::fopen(LogPath, "a");
        if (!LogFile) StartFail("\nCannot open file '%s'\n", LogPath);
    } else {
        OpenNumberedLog(inpPath);
    }
    WriteBanner(RunStartTime);
    std::fflush(LogFile);
    std::printf("Ok\n");
    std::fflush(stdout);
}

void InstallRunHooks()
{
    SetFreeAllHook(FreeAll);
    // Exhausted memory anywhere ends the run with the standard message.
    std::set_new_handler([] { Fatal("Memory allocation error."); });
    SetMolScatHooks(MolFreeScat, GfMatrix);
    SetMolDynHook(DynZmatrixRead);
}

int VornMain(int argc, char** argv)
{
    InstallSignalHandlers();
    FpTrapsOn();
    InstallRunHooks();

    Options o = ParseOptions(argc, argv);
    for (std::size_t k = 2; k < o.operands.size(); k++) {
        std::fprintf(stderr, "Invalid option: %s\n", o.operands[k]);
        o.error = true;
    }
    if (o.error) return 1;
    if (o.dir && chdir(o.dir) != 0) StartFail("Cannot change working directory to '%s'\n", o.dir);
    if (o.threads && !ParseThreads(o.threads, OptThreads))
        StartFail("Invalid number of threads '%s'\n", o.threads);

    if (o.operands.empty()) {
        if (o.help) {
            Usage(argv[0]);
            return 0;
        }
        std::fprintf(stderr, "Input file name must be specified. See usage info!\n\n");
        std::fflush(stderr);
        Usage(argv[0]);
        return 1;
    }
    StrLCpy(InpPath, o.operands[0], sizeof InpPath);
    // The log may not be the input itself: emptying it would lose the input.
    const char* logArg = o.operands.size() > 1 ? o.operands[1] : nullptr;
    if (logArg && SameFile(InpPath, logArg))
        StartFail("Input and output files must be different: '%s'\n", logArg);
    InitRun(InpPath, logArg);
    RunCommands(InpPath);
    return CloseLog();
}
