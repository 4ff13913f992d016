// SEARCH control data: the ranges read on their own, then, when the grid they span
// is small, the scan of water over them (rotational constants and targets of both
// groups, cheap at every point) with its tables. The number of points is the
// user's to choose: a large grid only takes long, and is left out here.
#include <cstdint>
#include <string>

#include "fuzz/harness.h"
#include "core/runstate.h"
#include "refine/search.h"

namespace {
// Most grid points of a scan that the harness runs.
constexpr double MaxPoints = 1000.0;

const char* const Commands = "BASE READ <base> </base>\nZMATRIX water FREEZM <zw> </zw>\n"
                             "REGPRM INPVORN <reg> </reg>\nSEARCH SCAN ROTCONST+REGPRM <fz> </fz>\n";
const char* const Fields =
    "<base>\nmolecules water\nShowSearchInfo 0\n</base>\n<water>\nformula H2O\nRotConstModel rrpatm\n"
    "RotA_exp_value 835840.288\nRotB_exp_value 435351.717\nRotC_exp_value 278138.700\n"
    "RotA_exp_stdev 50.0\nRotB_exp_stdev 30.0\nRotC_exp_stdev 20.0\n</water>\n"
    "<zw>\nO\nH 1 roh\nH 1 roh 2 ahoh\nroh 0.96 0.0 1\nahoh 104.0 0.0 2\n</zw>\n"
    "<reg>\n1 0.958 0.01\n2 104.5 1.0\n</reg>\n";

// The ranges alone; the points of the grid they span into *points.
void ReadRanges(const void* arg)
{
    double& points = *static_cast<double*>(const_cast<void*>(arg));
    points = -1.0;
    if (ReadSearchData(InpPath, "<fz>", "</fz>") != 0) return;
    points = 1.0;
    for (const SearchRange& r : Search.ranges) points *= static_cast<double>(r.nsteps);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text = FuzzFieldText(Commands, Fields, data, size);
    double points = -1.0;
    if (FuzzWithInput(text, ReadRanges, &points) == 0 && points >= 1.0 && points <= MaxPoints)
        FuzzRunInput(text);
    return 0;
}
