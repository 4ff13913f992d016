// What every fuzzing harness shares: one input run through the interpreter as a
// whole input file, with the floating-point traps on, in a directory of its own,
// and everything released before the next input.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Runs text as the input file of one run: the settings at their defaults before,
// the release of all data after. Returns the status the run would end the process
// with (0 at its end or STOP, 1 after a fatal error).
int FuzzRunInput(const std::string& text);

// Runs text as FuzzRunInput does, with data as the file name in the directory of the
// run (an outside file that the input names).
int FuzzRunWithFile(const std::string& text, const char* name, const std::uint8_t* data,
                    std::size_t size);

// A file that a harness puts into the directory of the run before each input.
struct FuzzFile {
    std::string name;
    std::vector<std::uint8_t> data;
};

// Runs text as FuzzRunInput does, with the files in the directory of the run.
int FuzzRunWithFiles(const std::string& text, const std::vector<FuzzFile>& files);

// The number of threads that the runs of this harness use (-t), 1 unless set.
void FuzzSetThreads(long threads);

// Runs a field reader on data: the commands, then STOP, the fixed fields, and data
// as the field <fz> ... </fz> that one of the commands reads.
int FuzzRunField(const char* commands, const char* fields, const std::uint8_t* data,
                 std::size_t size);

// The input text that FuzzRunField runs.
std::string FuzzFieldText(const char* commands, const char* fields, const std::uint8_t* data,
                          std::size_t size);

// Runs body as FuzzWithTraps does, with text as the input file of the run (InpPath):
// a harness that calls a reader on a field of the input itself.
int FuzzWithInput(const std::string& text, void (*body)(const void* arg), const void* arg);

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

// The molecule m of the force-field and normal-mode harnesses: water with the
// coordinates of a Gaussian log, and its force field as a FREEFC field <ff>.
#define VORN_FUZZ_WATER_COMMANDS "BASE READ <base> </base>\nMOLXYZ m XYZGAUSSIAN <xyz> </xyz>\n"
#define VORN_FUZZ_WATER_FIELDS                                                                 \
    "<base>\nmolecules m\n</base>\n<m>\nformula H2O\n</m>\n<xyz>\n"                            \
    "      1          8           0       -0.000000    0.000000   -0.000000\n"                 \
    "      2          1           0       -0.000000   -0.000000    0.965929\n"                 \
    "      3          1           0        0.937752    0.000000   -0.231605\n"                 \
    "</xyz>\n<ff>\n0.53964069\n0. 0.00000006\n-0.10989989 0. 0.59392658\n"                    \
    "-0.04255058 0. -0.03332001 0.04765389\n0. -0.00000003 0. 0. 0.00000004\n"                 \
    "0.03095827 0. -0.52423305 -0.01702614 0. 0.53832986\n"                                    \
    "-0.49709011 0. 0.1432199 -0.00510331 0. -0.01393213 0.50219342\n"                         \
    "0. -0.00000003 0. 0. -0.00000001 0. 0. 0.00000004\n"                                      \
    "0.07894162 0. -0.06969352 0.05034616 0. -0.01409681 -0.12928778 0. 0.08379033\n</ff>\n"
// The force field of <ff> and the modes made from it.
#define VORN_FUZZ_WATER_MODES "F2C m FREEFC <ff> </ff>\nVMOD m DIAGF2MC\n"
