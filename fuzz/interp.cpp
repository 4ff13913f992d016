// The whole interpreter on one input file: command lines, BASE and every field that
// the commands read from it.
#include <string>

#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzRunInput(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
