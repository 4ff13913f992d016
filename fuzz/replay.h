// The replay of fuzzing inputs outside libFuzzer: a table of the harnesses' entry
// points, which the build writes for each replay binary.
#pragma once
#include <cstddef>
#include <cstdint>

struct ReplayEntry {
    const char* name;  // the harness, as fuzz_<name> of the fuzzing tree
    int (*run)(const std::uint8_t* data, std::size_t size);
};

// Ends with an entry whose name is null.
extern const ReplayEntry ReplayEntries[];
