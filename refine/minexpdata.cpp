// Experimental data of a structure refinement.
#include "refine/minexpdata.h"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>

#include "core/fatal.h"
#include "core/log.h"
#include "core/parser.h"
#include "core/settings.h"
#include "intensity/curves.h"
#include "intensity/modint.h"
#include "intensity/sgrid.h"
#include "molecule/geomprm.h"
#include "molecule/molecule.h"
#include "numerics/angles.h"
#include "numerics/machar.h"
#include "refine/lsqstate.h"
#include "refine/prmvec.h"
#include "refine/regprm.h"

namespace {
// Largest experimental rotational constant or standard deviation (MHz) and smallest
// standard deviation a refinement takes.
constexpr double RotValueMax = 1e10;
// With |value| up to 1e10 and sigma at least 1e-100, each term w d^2 stays below about 4e220,
// within the double range.
constexpr double RotSigmaMin = 1e-100;

// Call only for curves that MinInitExpData has already found; the pointer is used without a null
// test.
const GedCurve& CurveOf(const LsqCurve& c)
{
    return *CurveFind(c.set, c.curve);
}
} // namespace

// For each chunk, maps every data point to its index on the molecule's g-function grid. A dynamic
// molecule maps its children and returns 0 whatever they return. Kinds other than static and
// dynamic are left alone. Returns 1 when the molecule has fewer than two real atoms.
int MolChunkMaps(Molecule* mol, const LsqState* st)
{
    if (!mol || !st) return 0;
    if (mol->kind == MolKindDynamic) {
        for (Molecule& c : mol->children) MolChunkMaps(&c, st);
        return 0;
    }
    if (mol->kind != MolKindStatic) return 0;
    mol->refine.chunkMaps.assign(st->chunks.size(), ChunkMap{});
    // The first two real atoms: every g-function of the molecule lies on the same
    // grid, so one pair finds the grid index of every point.
    long a = -1, b = -1;
    for (long i = 0; i < mol->atoms.atomCount && b < 0; i++) {
        // An atom with a negative atomic number is not real and is passed over.
        if (mol->atoms.atomicNumbers[static_cast<std::size_t>(i)] < 0) continue;
        if (a < 0)
            a = i;
        else
            b = i;
    }
    for (std::size_t q = 0; q < st->chunks.size(); q++) {
        const LsqChunk& ch = st->chunks[q];
        ChunkMap& map = mol->refine.chunkMaps[q];
        map.gridIndex.assign(ch.count, 0);
        // The test runs inside the loop, so the first chunk's map is already sized, with zeros,
        // when 1 is returned.
        if (b < 0) {
            LogPrint("Min> Not found two real atoms.\n");
            return 1;
        }
        for (std::size_t p = 0; p < ch.count; p++) {
            const GedCurve* c = CurveFind(static_cast<int>(ch.set[p]), static_cast<int>(ch.curve[p]));
            const double s = c->s[ch.point[p]];
            long k = MolGfGridPoint(mol, s);
            if (k < 0) {
                MolGetGf(mol, b, a, s);  // ends the run with the look-up's own message
                k = 0;
            }
            map.gridIndex[p] = k;
        }
    }
    return 0;
}

// Returns 1 on any refused input and 0 otherwise. It builds the curve list from the command
// ranges, checks the curves and splits their points into one chunk per thread before mapping them.
// It then gathers rotational constants, regularisation and restraint counts. dataCount ends as the
// total number of data of every selected functional.
int MinInitExpData(LsqState* st, const InpLine* command)
{
    st->dataCount = 0;
    if (st->groups.empty()) return 1;
    if (st->funcs & FuncGedSms) {
        if (GedDataReady == 0) {
            LogPrint("Min> GED data were not initialized.\n");
            return 1;
        }
        st->curves.clear();
        if (command)
            for (const CurveRef& r : command->ranges) {
                LsqCurve c;
                c.set = r.cat;
                c.curve = r.curve;
                st->curves.push_back(c);
            }
        // At least one chunk is made even when cpuCount is 0 or negative.
        const int threads = st->cpuCount > 0 ? st->cpuCount : 1;
        if (st->curves.empty()) {
            // The chunks are sized to the thread count even on this failure.
            st->chunks.assign(static_cast<std::size_t>(threads), LsqChunk{});
            LogPrint("Min> Experimental GED data not found.\n");
            return 1;
        }
        std::uint64_t total = 0;
        for (const LsqCurve& lc : st->curves) {
            const GedCurve* c = CurveFind(lc.set, lc.curve);
            // A curve is set when any value is not zero; a sum of the values could
            // overflow (and would take values that cancel for none at all).
            bool set = false;
            if (c)
                for (int k = 0; k < c->npts && !set; k++) set = c->smsExp[static_cast<std::size_t>(k)] != 0.0;
            if (!c || c->npts < 1 || !set) {
                LogMsg("Min> Experimental sM(s) %d-%d has not been initialized.\n", lc.set + 1, lc.curve + 1);
                return 1;
            }
            // The model divides by s: a point at s = 0 has no sM(s) to compare with.
            for (int k = 0; k < c->npts; k++)
                if (c->s[static_cast<std::size_t>(k)] == 0.0) {
                    LogMsg("Min> Experimental sM(s) %d-%d has a point at s=0 (point %d).\n", lc.set + 1,
                           lc.curve + 1, k + 1);
                    return 1;
                }
            total += static_cast<std::uint64_t>(c->npts);
            // A missing standard deviation under absolute weighting only draws a warning; the run
            // goes on.
            if (Cfg.MinAbsWeighting != 0 && c->hasSigSM != 1)
                LogMsg("WARNING! Absolute weighting has been requested, but no standard deviations have been "
                       "defined for sM(s) %d-%d!\n",
                       lc.set + 1, lc.curve + 1);
        }
        if (total < 2) {
            LogPrint("Min> Experimental GED data not found.\n");
            return 1;
        }
        st->dataCount += total;
        // Chunk k of n gets floor(total / n) points, the last one the rest; points in
        // curve order, the chunks filled one after the other.
        const auto n = static_cast<std::uint64_t>(threads);
        // Example: 10 points over 3 threads give share 3, so the chunks hold 3, 3 and 4 points.
        const std::uint64_t share = total / n;
        st->chunks.assign(static_cast<std::size_t>(threads), LsqChunk{});
        const std::size_t groups = st->groups.size();
        FatalOnAllocFail([&] {
            for (std::uint64_t q = 0; q < n; q++) {
                LsqChunk& ch = st->chunks[q];
                ch.count = q + 1 < n ? share : total - (n - 1) * share;
                ch.set.assign(ch.count, 0);
                ch.curve.assign(ch.count, 0);
                ch.point.assign(ch.count, 0);
                ch.resid.assign(ch.count, 0.0);
                // deriv has one row per group plus an empty row 0, so it is indexed 1..groups like
                // the additions.
                ch.deriv.assign(groups + 1, {});
                for (std::size_t g = 1; g <= groups; g++) ch.deriv[g].assign(ch.count, 0.0);
            }
        });
        // The while loop moves on to the next chunk once the current one is full, passing over
        // empty ones. Example: 2 points over 4 threads give share 0, so the chunks hold 0, 0, 0
        // and 2.
        std::uint64_t q = 0, p = 0;
        for (const LsqCurve& lc : st->curves) {
            const GedCurve& c = CurveOf(lc);
            for (int k = 0; k < c.npts; k++) {
                while (p >= st->chunks[q].count) {
                    q++;
                    p = 0;
                }
                LsqChunk& ch = st->chunks[q];
                ch.set[p] = static_cast<std::uint32_t>(lc.set);
                ch.curve[p] = static_cast<std::uint32_t>(lc.curve);
                ch.point[p] = static_cast<std::uint64_t>(k);
                p++;
            }
        }
        for (Molecule& m : MolList) MolChunkMaps(&m, st);
        // The curves' Iat are computed once here. Later they are recomputed only when mole
        // fractions are refined.
        for (const LsqCurve& lc : st->curves) IntCalcIat(lc.set, lc.curve);
    }
    // The rotational arrays are cleared on every call, even when constants are not selected, so no
    // stale entries carry over.
    st->rotExp.clear();
    st->rotSigma.clear();
    st->rotModel.clear();
    st->rotPdfPrm.clear();
    st->rotPdfType.clear();
    st->rotDeriv.clear();
    if (st->funcs & FuncRotConst) {
        for (Molecule& m : MolList) {
            // Constants are gathered from every molecule and from each of its isotopologues.
            MinAddRotConsts(&m, st);
            for (Molecule& iso : m.isotopologueArray) MinAddRotConsts(&iso, st);
        }
        for (int j = 0; j < st->rotCount(); j++) {
            const auto q = static_cast<std::size_t>(j);
            const double v = *st->rotExp[q], sigma = *st->rotSigma[q];
            // The weight (1/sigma)^2 and the squared deviations must stay far from
            // overflow; a huge deviation (an outlier of a robust refinement) only
            // weighs 0.
            if (std::fabs(v) > RotValueMax || !(sigma >= RotSigmaMin)) {
                LogMsg("Min> Invalid experimental rotational constant %e (stdev %e).\n", v, sigma);
                return 1;
            }
        }
        if (st->rotCount() > 0)
            FatalOnAllocFail([&] {
                // rotDeriv has one row per group, indexed from 0, unlike the 1-based deriv rows of
                // the chunks.
                st->rotDeriv.assign(st->groups.size(), std::vector<double>(static_cast<std::size_t>(st->rotCount()), 0.0));
            });
        st->dataCount += static_cast<std::uint64_t>(st->rotCount());
    }
    st->regPrmCount = 0;
    if (st->funcs & FuncRegPrm) {
        // Only parameters attached to a refined group count, matching the groups that
        // RegPrmStatistics sums.
        for (int e = 0; e < RegPrms.count; e++)
            if (MinRegGroup(st, RegPrms.group[static_cast<std::size_t>(e)]) >= 0) st->regPrmCount++;
        st->dataCount += static_cast<std::uint64_t>(st->regPrmCount);
    }
    st->restrTotal = 0;
    if (st->funcs & FuncRestrGeom) {
        for (Molecule& m : MolList) {
            const std::vector<GeomPrm>& list = m.lists.restrGeom;
            // Every restraint counts, including those with zero sigma, which are listed and
            // weighted 1.
            st->restrTotal += static_cast<std::int32_t>(list.size());
            bool warned = false;
            for (std::size_t k = 0; k < list.size(); k++) {
                const GeomPrm& g = list[k];
                if (g.inSigma != 0.0) continue;
                // The header is printed once per molecule, before its first zero-sigma restraint.
                if (!warned)
                    LogMsg("Warning! The following restraining geometrical parameters of '%s'\n have zero standard "
                           "deviations, which will be assumed as equal to 1.0:\n",
                           m.name.c_str());
                warned = true;
                std::string text = Msg(" %ld %s", static_cast<long>(k) + 1, GeomPrmTypeName(g.type));
                switch (g.type) {
                case GeomPrmDistance: text += Msg(" %d %d", g.atoms[0] + 1, g.atoms[1] + 1); break;
                case GeomPrmAngle: text += Msg(" %d %d %d", g.atoms[0] + 1, g.atoms[1] + 1, g.atoms[2] + 1); break;
                case GeomPrmTorsion:
                case GeomPrmOop:
                    text += Msg(" %d %d %d %d", g.atoms[0] + 1, g.atoms[1] + 1, g.atoms[2] + 1, g.atoms[3] + 1);
                    break;
                default: text += " "; break;
                }
                // Distances are printed as stored. Other types are converted from radians to
                // degrees.
                text += Msg(" % e\n", g.type == GeomPrmDistance ? g.inValue : g.inValue * DegPerRad);
                LogPrint(text.c_str());
            }
        }
        st->dataCount += static_cast<std::uint64_t>(st->restrTotal);
    }
    return 0;
}

// Reads the first and last s of each curve, so it depends on MinInitExpData having accepted every
// curve.
void MinPrintExpData(const LsqState* st)
{
    LogPrint("\n");
    LogPrint("Experimental data:\n");
    LogPrint("--------------------------------------------------------------\n");
    if (st->funcs & FuncGedSms) {
        LogPrint("Electron diffraction intensities:\n");
        double smin = MathInfo.xmax, smax = -MathInfo.xmax, spans = 0.0;
        long steps = 0;
        for (const LsqCurve& lc : st->curves) {
            const GedCurve& c = CurveOf(lc);
            const double first = c.s.front(), last = c.s[static_cast<std::size_t>(c.npts) - 1];
            LogMsg(" sM(s) %d-%d  N=%d  s_min=%f  s_max=%f A^(-1)\n", lc.set + 1, lc.curve + 1, c.npts, first, last);
            smin = std::fmin(smin, first);
            smax = std::fmax(smax, last);
            spans += last - first;
            steps += c.npts - 1;
        }
        // dr = 2 pi / (smax - smin) over all curves. Example: a range of 30 A^(-1) gives 0.21 A.
        if (smax - smin > MathInfo.eps)
            LogMsg(" Structural resolution: dr=%.2f A\n", 2.0 * std::numbers::pi / (smax - smin));
        // r_max = pi divided by the mean step between points. Example: spans of 30 A^(-1) over 300
        // steps give a step of 0.1 and r_max = 31.42 A.
        if (steps > 0 && spans > 0.0)
            LogMsg(" Maximal structural distance: r_max=%.2f A\n",
                   std::numbers::pi / (spans / static_cast<double>(steps)));
    }
    if (st->funcs & FuncRotConst) LogMsg("Rotational constants: N=%d  Alpha=%e\n", st->rotCount(), Cfg.RotConstAlpha);
    if (st->funcs & FuncRegPrm) {
        LogMsg("Regularization parameters: N=%d  Alpha=%e\n", st->regPrmCount, Cfg.RegAlpha);
        if (st->regPrmCount == 0)
            LogPrint(" Warning, regularization has been requested but no regularization parameters\n          were "
                     "found for any of the currently refined parameters!\n");
    }
    if (st->funcs & FuncRestrGeom) {
        LogPrint("Restraining geometrical parameters:\n");
        bool any = false;
        for (const Molecule& m : MolList)
            if (!m.lists.restrGeom.empty()) {
                LogMsg(" N=%d for %s\n", static_cast<int>(m.lists.restrGeom.size()), m.name.c_str());
                any = true;
            }
        if (any)
            LogMsg(" RestrGeomAlpha=%e\n", Cfg.RestrGeomAlpha);
        else
            LogPrint(" Warning, restraining of geometrical parameters has been requested\n          but no "
                     "parameters have been found!\n");
    }
    LogPrint("--------------------------------------------------------------\n");
}
