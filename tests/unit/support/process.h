// Runs the real vorn binary as a child process for the tests of whole runs.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

struct ProcResult {
    int status = -1;     // exit status when the process exited
    int signal = 0;      // the signal that ended it, 0 when it exited
    std::string out;     // standard output
    std::string err;     // standard error
};

// Runs vorn (argv[0] "vorn") with args in dir and waits for it.
ProcResult RunVorn(const std::vector<std::string>& args, const std::string& dir);

// While this lives, the child of a death test is forked without re-running the test
// ("fast" style): it shares the test's state, such as a TempDir, which then the test
// removes. A child that ends by a signal runs no exit handler, so one that re-ran the
// test would leave the folder it made behind.
struct ForkedDeathTests {
    ForkedDeathTests() { GTEST_FLAG_SET(death_test_style, "fast"); }
    ~ForkedDeathTests() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
    ForkedDeathTests(const ForkedDeathTests&) = delete;
    ForkedDeathTests& operator=(const ForkedDeathTests&) = delete;
};

// A fresh empty directory under the system's temporary directory, removed by the destructor.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& text);
bool FileExists(const std::string& path);
