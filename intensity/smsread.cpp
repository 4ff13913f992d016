// The reader of an experimental sM(s) field: pairs of s and sM(s) stored into a
// curve that is created, resized or kept as the number of points requires.
#include "intensity/smsread.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "core/fatal.h"
#include "core/fields.h"
#include "core/fpenv.h"
#include "core/log.h"
#include "intensity/curves.h"
#include "intensity/intread.h"

namespace {
// The two leading numbers of a data line; false when there are not two finite ones.
bool ReadPair(const char* line, double& s, double& sm)
{
    // Traps are held during the conversion so that a number beyond the double range becomes a
    // non-finite value, which the isfinite tests below reject, instead of stopping in the
    // conversion.
    FpTrapsHeld held;
    // Only the two leading numbers are checked, so anything after them is ignored: "0.25 1.3e-2
    // extra" is accepted as s = 0.25, sM = 0.013.
    return std::sscanf(line, "%lf %lf \n", &s, &sm) == 2 && std::isfinite(s) && std::isfinite(sm);
}
} // namespace

int SmsRead(const char* path, int cat, int curve, const char* openTag, const char* closeTag)
{
    // Both indices are 0-based here and are printed from 1, so cat 0, curve 2 appears as 1-3.
    if (cat < 0 || curve < 0 || cat >= CurveMaxNumber || curve >= CurveMaxNumber)
        Fatal(Msg("SmsRead> Invalid data set %d-%d.", cat + 1, curve + 1));
    std::printf("Reading experimental sM(s) %d-%d....", cat + 1, curve + 1);
    std::fflush(stdout);
    LogMsg("Reading experimental sM(s) %d-%d....\n", cat + 1, curve + 1);
    char line[CurveLineBuf];
    if (ReadBlock(line, sizeof line, openTag, closeTag, path, 1, 1) != 0) {
        std::printf("Err\n");
        std::fflush(stdout);
        return 1;
    }
    std::vector<double> s, sm;
    long nlines = 0;
    // Comment lines are counted in nlines but not stored, so a field holding only comments still
    // ends the run in the emptiness check below.
    while (CurveFieldLine(line)) {
        nlines++;
        if (line[0] == '#') continue;
        double a, b;
        if (!ReadPair(line, a, b)) Fatal(Msg("Invalid format of string: `%s`", line));
        s.push_back(a);
        sm.push_back(b);
    }
    // Ends the block read opened above before any of the checks below can end the run.
    ReadBlock(line, sizeof line, nullptr, nullptr, nullptr, 1, -1);
    if (nlines == 0 || s.empty()) Fatal("No data found!");
    // Every s must be positive and strictly increasing: 0.1, 0.2, 0.2 ends the run at the third
    // point.
    for (std::size_t i = 0; i < s.size(); i++) {
        int ii = static_cast<int>(i);
        if (s[i] <= 0.0) Fatal(Msg("Invalid s[%d]: %f\n", ii, s[i]));
        if (i > 0 && s[i] <= s[i - 1])
            Fatal(Msg("s[%d]=%f less than or equal s[%d]=%f\n", ii, s[i], ii - 1, s[i - 1]));
    }
    // The point count is stored as int (npts), so a larger count cannot be represented.
    if (s.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        Fatal("Memory allocation error.");
    int n = static_cast<int>(s.size());

    GedCurve* c = CurveFind(cat, curve);
    // With the same count, only sM(s) is replaced; the curve keeps its own s and other point data,
    // and the s values just read are not stored.
    if (c && c->npts == n) {
        c->smsExp = sm;
    } else {
        // With a different count, the curve's points are freed and allocated anew for n, and the s
        // and sM(s) read are stored below.
        if (c) {
            LogMsg("  Curve %d-%d had originally %d points,\n", cat + 1, curve + 1, c->npts);
            LogMsg("  but %d points have been read for sM(s).\n", n);
            LogMsg("  Reinitializing complete %d-%d data.\n", cat + 1, curve + 1);
            IntFreePoints(cat, curve);
            IntAllocPoints(cat, curve, n);
        } else {
            // Resizing to cat + 1 also creates every missing category below cat, and likewise
            // every missing curve below curve in the set.
            if (cat >= GedCurveSetCount()) GedCurveSets.resize(static_cast<std::size_t>(cat) + 1);
            GedCurveSet& set = GedCurveSets[static_cast<std::size_t>(cat)];
            // New curve records start from the defaults, as value-initialised records do.
            if (curve >= set.n()) set.curves.resize(static_cast<std::size_t>(curve) + 1);
            IntAllocPoints(cat, curve, n);
            LogMsg("  New curve %d-%d has been initialized (VarSc=%d).\n", cat + 1, curve + 1,
                   CurveFind(cat, curve)->VarSc);
        }
        // On the new-curve path c is null, and the resizes and reallocation can move curve
        // records, so the curve is looked up again before its s and sM(s) are stored.
        c = CurveFind(cat, curve);
        c->s = s;
        c->smsExp = sm;
    }
    // The flag is raised on both paths, whether the points were kept or allocated anew.
    GedDataReady = 1;
    std::printf("Ok\n");
    std::fflush(stdout);
    return 0;
}
