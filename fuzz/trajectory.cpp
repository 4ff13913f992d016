// A multi-frame XYZ trajectory (TRJXYZ): the bond-graph table, the statistics of a
// distance (with the per-frame file), an angle, a torsion and an out-of-plane angle,
// then the distance again weighted by the X2 of every comment line.
#include <string>

#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzRunWithFile("TRJXYZ ALLGEOM fz.xyz\nTRJXYZ DIST fz.xyz 1 2 Dataout=fz.dat\n"
                    "TRJXYZ ANGLE fz.xyz 2 1 3\nTRJXYZ TORSION fz.xyz 1 2 3 4\n"
                    "TRJXYZ OOP fz.xyz 1 2 3 4\nBASE READ <w> </w>\nTRJXYZ DIST fz.xyz 1 2\nSTOP\n"
                    "<w>\nTrjWeightedStats 1\nTrjScaleTotalQ 0.5\nTrjShiftTotalQ 1.0\n</w>\n",
                    "fz.xyz", data, size);
    return 0;
}
