// The registry of experimental curves, the allocation of their points and the
// validation of a freshly read set of curves.
#include "intensity/curves.h"

#include "core/fatal.h"
#include "core/log.h"
#include "core/settings.h"
#include "molecule/molprm.h"

// Growing this vector reallocates it, which invalidates every GedCurve pointer or reference handed
// out earlier.
std::vector<GedCurveSet> GedCurveSets;
int GedDataReady = 0;

namespace {
// The first noise seed handed out by CheckInt; the next curves get the following ones.
constexpr int FirstNoiseSeed = 3330;
} // namespace

// Both indices are bounds-checked, so any out-of-range or negative pair gives null. The returned
// pointer stays valid only until the registry is resized.
GedCurve* CurveFind(int cat, int curve)
{
    if (cat < 0 || cat >= GedCurveSetCount()) return nullptr;
    GedCurveSet& set = GedCurveSets[static_cast<std::size_t>(cat)];
    if (curve < 0 || curve >= set.n()) return nullptr;
    return &set.curves[static_cast<std::size_t>(curve)];
}

// Assigning a value-initialized record also empties the point vectors, so npts 0 and the arrays
// stay consistent.
void GedCurveDefaults(GedCurve& c)
{
    c = GedCurve{};
}

// The deviations start at 1.0 rather than 0, so a curve without read deviations passes CheckInt's
// check that every deviation is positive. The modGrid and modIat caches are not touched here.
void IntAllocPoints(int cat, int curve, int npts)
{
    if (npts <= 0) Fatal("Cannot init zero ED intensity points.");
    GedCurve* c = CurveFind(cat, curve);
    if (!c) Fatal(Msg("IntAllocPoints> Data set %d-%d does not exist.", cat + 1, curve + 1));
    std::size_t n = static_cast<std::size_t>(npts);
    for (std::vector<double>* a : {&c->s, &c->I, &c->Imod, &c->bgl, &c->smsMod, &c->smsExp,
                                   &c->iat, &c->sec})
        a->assign(n, 0.0);
    c->sigI.assign(n, 1.0);
    c->sigSM.assign(n, 1.0);
    c->npts = npts;
}

// Unlike IntAllocPoints, a missing curve is silently ignored here. The model caches modGrid and
// modIat are cleared too, and shrink_to_fit asks for their memory back.
void IntFreePoints(int cat, int curve)
{
    GedCurve* c = CurveFind(cat, curve);
    if (!c) return;
    for (std::vector<double>* a : {&c->s, &c->I, &c->Imod, &c->sigI, &c->sigSM, &c->bgl,
                                   &c->smsMod, &c->smsExp, &c->iat, &c->sec}) {
        a->clear();
        a->shrink_to_fit();
    }
    c->modGrid.clear();
    c->modGrid.shrink_to_fit();
    c->modIat.clear();
    c->modIat.shrink_to_fit();
    c->npts = 0;
}

void IntFreeAll()
{
    for (int cat = 0; cat < GedCurveSetCount(); cat++) {
        GedCurveSet& set = GedCurveSets[static_cast<std::size_t>(cat)];
        for (int k = 0; k < set.n(); k++) IntFreePoints(cat, k);
        set.curves.clear();
        set.curves.shrink_to_fit();
    }
    GedCurveSets.clear();
    GedCurveSets.shrink_to_fit();
}

// Seeds advance only for curves that take one. For example, with three curves where the second
// already has seed 7, the seeds become 3330, 7 and 3331.
int CheckInt()
{
    if (GedCurveSetCount() == 0) Fatal("No ED intensity data found!");
    int seed = FirstNoiseSeed;
    for (int cat = 0; cat < GedCurveSetCount(); cat++) {
        GedCurveSet& set = GedCurveSets[static_cast<std::size_t>(cat)];
        for (int k = 0; k < set.n(); k++) {
            GedCurve& c = set.curves[static_cast<std::size_t>(k)];
            unsigned long ci = static_cast<unsigned long>(cat) + 1;
            unsigned long ki = static_cast<unsigned long>(k) + 1;
            if (c.npts == 0) Fatal(Msg("No intensity points found for the data set %lu-%lu", ci, ki));
            if (c.Scale < 0.0)
                Fatal(Msg("CheckInt> %ld-%ld curve Scale = %f\n", static_cast<long>(ci),
                          static_cast<long>(ki), c.Scale));
            // A scale refined in a group that a molecule parameter uses would move both.
            if (c.VarSc > 0 && MolGroupUsed(c.VarSc))
                Fatal(Msg("ChkInt> %ld-%ld group (%d) conflict.", static_cast<long>(ci),
                          static_cast<long>(ki), c.VarSc));
            if (c.NoiseSeed < 0) c.NoiseSeed = seed++;

            // prev starts at 0, so the first s must be above 0: s=0 fails the order check below.
            // The closeness warning also measures the first point against 0.
            double prev = 0.0;
            for (int p = 0; p < c.npts; p++) {
                std::size_t i = static_cast<std::size_t>(p);
                unsigned long pi = static_cast<unsigned long>(p) + 1;
                double s = c.s[i];
                if (s < 0.0)
                    Fatal(Msg("CheckInt> %lu-%lu: Invalid s value (%f) for point %lu\n", ci, ki, s, pi));
                if (c.sigI[i] <= 0.0)
                    Fatal(Msg("CheckInt> %lu-%lu: Invalid intensity standard deviation (%f) for point "
                              "%lu (s=%f)\n", ci, ki, c.sigI[i], pi, s));
                if (c.sigSM[i] <= 0.0)
                    Fatal(Msg("CheckInt> %lu-%lu: Invalid sM standard deviation (%f) for point %lu "
                              "(s=%f)\n", ci, ki, c.sigSM[i], pi, s));
                if (c.I[i] < 0.0)
                    Fatal(Msg("CheckInt> %lu-%lu: Invalid intensity (%f) for point %lu (s=%f)\n", ci,
                              ki, c.I[i], pi, s));
                // s must strictly increase. An equal value ends the run, while a gap of at most
                // Cfg.MinDs only logs a warning.
                if (prev >= s)
                    Fatal(Msg("CheckInt> %lu-%lu: Point %lu: s value smaller or equal than in "
                              "previous point (s=%f)\n", ci, ki, pi, prev));
                if (s - prev <= Cfg.MinDs)
                    LogMsg("CheckInt> %lu-%lu: Warning! s=%.15f and s=%.15f points are too close to "
                           "each other.\n", ci, ki, s, prev);
                prev = s;
            }
        }
    }
    return 0;
}
