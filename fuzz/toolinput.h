// What the harnesses of the plot tools share: the tools are programs of their own
// that read a file, so each input becomes the content of one file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

// Writes data into the harness's file (in memory where the system has a tmpfs) and
// returns its path. Standard output, where the tools report, goes nowhere.
inline std::string FuzzToolFile(const std::uint8_t* data, std::size_t size)
{
    static std::string path = [] {
        if (!std::freopen("/dev/null", "w", stdout)) std::abort();
        char shm[] = "/dev/shm/vorn-tool-XXXXXX";
        char tmp[] = "/tmp/vorn-tool-XXXXXX";
        int fd = mkstemp(shm);
        std::string p = shm;
        if (fd < 0) {
            fd = mkstemp(tmp);
            p = tmp;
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
