// Where the harnesses keep the files they write for every input.
#pragma once
#include <cstdlib>
#include <string>

// A mkstemp/mkdtemp template for name (ending in XXXXXX): in TMPDIR when it is set,
// else in memory (/dev/shm). The caller falls back to /tmp when that fails and
// TMPDIR is not set.
inline std::string FuzzTempName(const char* name)
{
    const char* dir = std::getenv("TMPDIR");
    std::string path = dir && *dir ? dir : "/dev/shm";
    return path + "/" + name;
}
