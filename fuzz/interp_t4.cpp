// The whole interpreter on one input file, as the interpreter harness, at four
// threads (-t 4): the jobs that split their work among workers.
#include <string>

#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzSetThreads(4);
    FuzzRunInput(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
