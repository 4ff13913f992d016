// Curvista's reader of a vorn log: the banner's version picks the layout, and the
// reader keeps the sets and columns of the first curve table, as a run without
// options asks for them.
#include <string>

#include "fuzz/toolinput.h"
#include "tools/curvista/logreader.h"
#include "tools/curvista/options.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string file = FuzzToolFile(data, size);
    char prog[] = "curvista";
    char* argv[] = {prog, file.data(), nullptr};
    CurvistaSettings s;
    std::string path;
    if (CurvistaOptions(2, argv, s, path) != OptRun) return 0;
    const int layout = GetFileVersion(path);
    if (layout < 0) return 0;
    CurveData curves;
    if (layout == 2)
        ReadCurves(path, s, curves);
    else
        ReadCurvesOld(path, s, curves);
    return 0;
}
