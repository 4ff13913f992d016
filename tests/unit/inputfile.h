// Test support: an input file on disk that the field readers open through InpPath,
// a log in a temporary file, and a reset of the settings and the molecule list.
#pragma once
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/fields.h"
#include "core/log.h"
#include "core/runstate.h"
#include "core/settings.h"
#include "core/threads.h"
#include "intensity/sector.h"
#include "molecule/molecule.h"

// Input files written by this process, removed when it ends.
struct InputFiles {
    std::vector<std::filesystem::path> paths;
    ~InputFiles()
    {
        std::error_code ec;
        for (const auto& p : paths) std::filesystem::remove(p, ec);
    }
};

// Writes text into a fresh file and makes it the input file of the run.
inline std::string UseInput(const std::string& text)
{
    static InputFiles files;
    static int serial = 0;
    std::filesystem::path p = std::filesystem::temp_directory_path() /
                              ("vorn_unit_" + std::to_string(getpid()) + "_" +
                               std::to_string(serial++) + ".inp");
    std::ofstream(p, std::ios::binary) << text;
    files.paths.push_back(p);
    StrLCpy(InpPath, p.c_str(), sizeof InpPath);
    return p.string();
}

// Everything the log got since the last call, and empties it.
inline std::string TakeLog()
{
    if (!LogFile) return {};
    std::fflush(LogFile);
    std::rewind(LogFile);
    std::string text;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, LogFile)) > 0) text.append(buf, n);
    std::fclose(LogFile);
    LogFile = std::tmpfile();
    return text;
}

// The state of a fresh run: default settings, no molecules, a temporary log, no echo.
inline void FreshRun()
{
    MolFreeAll();
    Cfg = GlobalSettings{};
    SettingsStartup();
    SecInitAll();
    OptThreads = 0;
    CpuNum = 1;
    EchoFlags = 0;
    if (LogFile) std::fclose(LogFile);
    LogFile = std::tmpfile();
}

// A literal text as an extended regular expression.
inline std::string Literal(const std::string& text)
{
    std::string re;
    for (char c : text) {
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) re += '\\';
        re += c;
    }
    return re;
}
