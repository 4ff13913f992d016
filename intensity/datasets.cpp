// Data-set lists and the group questions over molecules and curves.
#include "intensity/datasets.h"

#include "core/fatal.h"
#include "core/log.h"
#include "core/parser.h"
#include "intensity/curves.h"
#include "molecule/molprm.h"

// Every reference is looked at before the fatal check, so each missing curve is logged once before
// the run ends.
int CheckDataSets(int n, const CurveRef* refs, int print, int fatal, const InpLine& line)
{
    int missing = 0;
    for (int k = 0; k < n; k++) {
        if (CurveFind(refs[k].cat, refs[k].curve)) continue;
        missing++;
        if (print)
            LogPrint(Msg("%s: Data set %d-%d does not exist.", line.name.c_str(), refs[k].cat + 1,
                         refs[k].curve + 1));
    }
    if (fatal && missing) Fatal("Error in ED data set.");
    return missing;
}

int CurveListed(const InpLine* line, int cat, int curve)
{
    // A null line or an empty list selects every curve.
    if (!line || line->ranges.empty()) return 1;
    for (const CurveRef& r : line->ranges)
        if (r.cat == cat && r.curve == curve) return 1;
    return 0;
}

int PrmGroupUsed(std::int64_t group)
{
    if (MolGroupUsed(group)) return 1;
    // Until GedDataReady is set, the curves' VarSc values are not consulted.
    if (!GedDataReady) return 0;
    for (const GedCurveSet& set : GedCurveSets)
        for (const GedCurve& c : set.curves)
            if (c.VarSc == group) return 1;
    return 0;
}

// Starts from the molecules' maximum, and a curve's VarSc only raises it.
std::int64_t PrmMaxGroup()
{
    std::int64_t top = MolMaxGroup();
    if (!GedDataReady) return top;
    for (const GedCurveSet& set : GedCurveSets)
        for (const GedCurve& c : set.curves)
            if (c.VarSc > top) top = c.VarSc;
    return top;
}
