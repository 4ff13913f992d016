// What every fuzzing harness shares: one input run through the interpreter as a
// whole input file, with the floating-point traps on, in a directory of its own,
// and everything released before the next input.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Runs text as the input file of one run: the settings at their defaults before,
// the release of all data after. Returns the status the run would end the process
// with (0 at its end or STOP, 1 after a fatal error).
int FuzzRunInput(const std::string& text);

// Runs a field reader on data: the commands, then STOP, the fixed fields, and data
// as the field <fz> ... </fz> that one of the commands reads.
int FuzzRunField(const char* commands, const char* fields, const std::uint8_t* data,
                 std::size_t size);

// Runs body with the traps on, as the whole of a run has them; a fatal end inside
// it ends only this call. Returns the status as FuzzRunInput does. The fuzzer's own
// code between inputs runs without the traps.
int FuzzWithTraps(void (*body)(const void* arg), const void* arg);

// A field harness is one file that names its commands and fixed fields:
//   VORN_FIELD_HARNESS("ZMATRIX m FREEZM <fz> </fz>\n", "<m>\nformula H2O\n</m>\n")
#define VORN_FIELD_HARNESS(commands, fields)                                           \
    extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)  \
    {                                                                                  \
        FuzzRunField(commands, fields, data, size);                                    \
        return 0;                                                                      \
    }
