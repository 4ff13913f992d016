// Runs files through a harness's entry point, as libFuzzer runs its inputs, in a
// build without libFuzzer (g++ with the sanitizers): the seeds and the corpus of a
// fuzzing run meet the other compiler's code there.
//
//   fuzz_replay HARNESS PATH...
//
// A PATH is a file or a folder whose files are run in the order of their names. Each
// input's name goes to standard error before it runs, so that the last one named
// before a sanitizer's report or a trap is the input that caused it. Exit status 0
// after every input, 2 on a usage error or a path that cannot be read.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/replay.h"

namespace {
int Usage()
{
    std::fprintf(stderr, "usage: fuzz_replay HARNESS PATH...\nharnesses:");
    for (const ReplayEntry* e = ReplayEntries; e->name; e++) std::fprintf(stderr, " %s", e->name);
    std::fprintf(stderr, "\n");
    return 2;
}

// The files of path: itself, or the regular files directly in it, sorted.
bool Inputs(const std::filesystem::path& path, std::vector<std::filesystem::path>& files)
{
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec)) {
        files.push_back(path);
        return true;
    }
    if (!std::filesystem::is_directory(path, ec)) return false;
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(path, ec))
        if (entry.is_regular_file(ec)) found.push_back(entry.path());
    if (ec) return false;
    std::sort(found.begin(), found.end());
    files.insert(files.end(), found.begin(), found.end());
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) return Usage();
    const ReplayEntry* entry = ReplayEntries;
    while (entry->name && std::strcmp(entry->name, argv[1]) != 0) entry++;
    if (!entry->name) return Usage();
    std::vector<std::filesystem::path> files;
    for (int i = 2; i < argc; i++)
        if (!Inputs(argv[i], files)) {
            std::fprintf(stderr, "fuzz_replay: cannot read '%s'\n", argv[i]);
            return 2;
        }
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad()) {
            std::fprintf(stderr, "fuzz_replay: cannot read '%s'\n", file.c_str());
            return 2;
        }
        std::fprintf(stderr, "fuzz_replay: %s\n", file.c_str());
        // As libFuzzer does, the input in a block of exactly its size, so that a read
        // past its end is found (the vector read from the stream may hold more).
        const std::vector<std::uint8_t> exact(data.begin(), data.end());
        entry->run(exact.data(), exact.size());
    }
    std::fprintf(stderr, "fuzz_replay: %s: %zu inputs\n", entry->name, files.size());
    return 0;
}
