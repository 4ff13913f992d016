// What the harnesses of the plot tools share: the tools are programs of their own
// that read a file, so each input becomes the content of one file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "fuzz/tempname.h"

// Writes data into the harness's file (in memory where the system has a tmpfs) and
// returns its path (see FuzzTempName). Standard output, where the tools report, goes nowhere.
inline std::string FuzzToolFile(const std::uint8_t* data, std::size_t size)
{
    static std::string path = [] {
        if (!std::freopen("/dev/null", "w", stdout)) std::abort();
        std::string p = FuzzTempName("vorn-tool-XXXXXX");
        int fd = mkstemp(p.data());
        if (fd < 0 && !std::getenv("TMPDIR")) {
            p = "/tmp/vorn-tool-XXXXXX";
            fd = mkstemp(p.data());
        }
        if (fd < 0) {
            std::perror("vorn fuzz: tool file");
            std::abort();
        }
        close(fd);
        static std::string removed = p;
        std::atexit([] { std::remove(removed.c_str()); });
        return p;
    }();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) {
        std::perror("vorn fuzz: tool file");
        std::abort();
    }
    return path;
}
