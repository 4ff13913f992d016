// Pairview's readers: the RDF and term tables of a vorn log, and the same text as a
// file of additional delta curves.
#include <string>

#include "fuzz/toolinput.h"
#include "tools/pairview/reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = FuzzToolFile(data, size);
    PairviewData log, extra;
    ReadRdfLog(path, log);
    ReadAdCurves(path, extra);
    return 0;
}
