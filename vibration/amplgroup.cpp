// Amplitude groups by distance intervals: AMPLGROUP and AUTOGROUP AMPLITUDES.
#include "vibration/amplgroup.h"

#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

#include "core/fatal.h"
#include "core/log.h"
#include "core/parser.h"
#include "core/settings.h"
#include "intensity/modint.h"
#include "molecule/gedterms.h"
#include "molecule/geometry.h"
#include "molecule/molecule.h"
#include "molecule/molprm.h"
#include "numerics/realdft.h"
#include "numerics/vector.h"
#include "vibration/vibio.h"

namespace {
// Fewest points of the s grid that give a radial curve with an interior point.
constexpr double AutoGroupMinPoints = 3.0;
// Most points of the s grid that are transformed; a finer grid could not be held.
constexpr double AutoGroupMaxPoints = 1073741824.0;

// r_a of a term from the current geometry when the molecule holds the pair's
// coordinates, else as stored.
double TermRa(const Molecule& mol, const GedTerm& t)
{
    // The larger atom index must have all three coordinates, which covers the smaller index too.
    auto hi = static_cast<std::size_t>(t.atomI > t.atomJ ? t.atomI : t.atomJ);
    const MolAtoms& a = mol.atoms;
    if (hi < a.x.size() && hi < a.y.size() && hi < a.z.size())
        return MolDist(static_cast<int>(t.atomI), static_cast<int>(t.atomJ), mol) - t.corr;
    return t.ra;
}
}  // namespace

// 0 when key.rmin lies in the closed range [rmin, rmax], -1 below, 1 above; a value on a shared
// bound matches both neighbours, and the search takes whichever it probes first.
int AmplCmpInterval(const AmplInterval& key, const AmplInterval& iv)
{
    if (key.rmin < iv.rmin) return -1;
    if (key.rmin > iv.rmax) return 1;
    return 0;
}

// Transforms the model sM(s) into a radial curve, cuts it at its minima into ranges, and gives
// every ungrouped term of each static molecule the group of the range holding its r_a.
int AutoAmplGroup()
{
    StdoutText("Grouping GED vibrational amplitudes....");
    LogPrint("Grouping GED vibrational amplitudes....\n");
    // m counts the grid points: GFsmin 2, GFsmax 35 and GFstep 0.1 give 331.
    const double m = (Cfg.GFsmax - Cfg.GFsmin) / Cfg.GFstep + 1.0;
    // Written as a negation so that a NaN count also ends the run.
    if (!(m >= AutoGroupMinPoints))
        Fatal(Msg("AutoAmplGroup> The s grid has fewer than three points (GFsmin=%g, GFsmax=%g, GFstep=%g).",
                  Cfg.GFsmin, Cfg.GFsmax, Cfg.GFstep));
    if (m > AutoGroupMaxPoints) Fatal("Memory allocation error.");
    long n = 1;
    while (2.0 * n <= m) n *= 2;
    if (Cfg.debug > 0) LogMsg("AutoAmplGroup> %lu points of sM(s) will be used.\n", static_cast<unsigned long>(n));
    RealVec y;
    std::vector<double> s;
    FatalOnAllocFail([&] {
        // y is indexed 1 to n, so &y[1] hands it on as an array from 0.
        y = dvector(1, n);
        s.resize(static_cast<std::size_t>(n));
    });
    for (long i = 1; i <= n; i++)
        s[static_cast<std::size_t>(i - 1)] = Cfg.GFsmin + static_cast<double>(i - 1) * Cfg.GFstep;
    sMsPoints(s.data(), s.size(), &y[1]);
    // Only the first n grid points are used; sn is the last of them.
    const double sn = Cfg.GFsmin + static_cast<double>(n - 1) * Cfg.GFstep;
    // rmax works out as pi / GFstep whatever n is: with step 0.1 and n 256, rstep is pi / 25.5 and
    // rmax is 10 pi.
    const double rstep = std::numbers::pi / (sn - Cfg.GFsmin);
    const double rmax = static_cast<double>(n - 1) * rstep;
    if (Cfg.debug > 0) LogMsg("AutoAmplGroup> rmin=%f rmax=%f rstep=%f\n", 0.0, rmax, rstep);
    if (Cfg.debug > 2) {
        LogPrint("AutoAmplGroup> Model sM(s):\n");
        for (long i = 1; i <= n; i++) LogMsg("% e % e\n", Cfg.GFsmin + static_cast<double>(i - 1) * Cfg.GFstep, y[i]);
    }
    // The sine transform over the s values the curve has, s_i = GFsmin + (i - 1) GFstep:
    // a transform that took them for (i - 1) GFstep would shift the phase by r GFsmin
    // and split or move the peaks.
    {
        std::vector<double> F;
        int r = 0;
        FatalOnAllocFail([&] {
            F.resize(static_cast<std::size_t>(n));
            r = sinft_offset(&y[1], static_cast<int>(n), Cfg.GFsmin, Cfg.GFstep, F.data());
        });
        // A nonzero result of the transform ends the run.
        if (r != 0) Fatal("Memory allocation error.");
        for (long i = 1; i <= n; i++) {
            y[i] = F[static_cast<std::size_t>(i - 1)];
            if (!std::isfinite(y[i]))
                Fatal(Msg("AutoAmplGroup> The radial curve is out of range at r=%f.",
                          static_cast<double>(i - 1) * rstep));
        }
    }
    // Maps the 1-based index to its distance, with r(1) = 0.
    auto r = [&](long i) { return static_cast<double>(i - 1) * rstep; };
    if (Cfg.debug > 2) {
        LogPrint("AutoAmplGroup> FFT frequences:\n");
        for (long i = 1; i <= n; i++) LogMsg("% e % e\n", r(i), y[i]);
    }
    // New groups are numbered after the largest group already in use.
    const std::int64_t last = MolMaxGroup();
    if (Cfg.debug > 0) LogMsg("AutoAmplGroup> Last used group number: %d\n", static_cast<int>(last));

    std::vector<double> bounds;
    // A curve rising from r = 0 starts a range there.
    if (y[2] > y[1]) bounds.push_back(0.0);
    for (long i = 2; i < n;) {
        // A strict minimum; the point after it is higher, so it cannot be one and is skipped.
        if (y[i] < y[i - 1] && y[i] < y[i + 1]) {
            bounds.push_back(r(i));
            i += 2;
        } else {
            i += 1;
        }
    }
    // A curve still falling at rmax closes a range there.
    if (y[n - 1] > y[n]) bounds.push_back(rmax);
    if (Cfg.debug > 1) {
        LogPrint("AutoAmplGroup> Found minima on RDF:\n");
        for (double b : bounds) LogMsg("%f\n", b);
    }
    // Without a rise, a minimum or a fall the curve cuts nothing: no range exists to
    // give the terms.
    if (bounds.empty()) Fatal("AutoAmplGroup> No boundaries have been found on RDF.");
    // The bounds are made to start at 0 and end at rmax, so the ranges cover the curve without
    // gaps. Example: minima at 1.1 and 2.4 with rmax 31.4 give three ranges, groups last + 1 to
    // last + 3.
    if (bounds.front() != 0.0) bounds.insert(bounds.begin(), 0.0);
    if (bounds.back() != rmax) bounds.push_back(rmax);
    std::vector<AmplInterval> iv;
    for (std::size_t k = 0; k + 1 < bounds.size(); k++)
        iv.push_back({static_cast<int>(last + 1 + static_cast<std::int64_t>(k)), bounds[k], bounds[k + 1]});
    if (Cfg.debug > 1) {
        LogPrint("AutoAmplGroup> RDF ranges of peaks:\n");
        for (const AmplInterval& v : iv) LogMsg(" Group[%d] %e - %e\n", v.group, v.rmin, v.rmax);
    }
    for (Molecule& top : MolList) {
        // A non-static molecule is grouped through its first static one; a molecule without one is
        // skipped.
        Molecule* mol = top.kind == MolKindStatic ? &top : MolFirstStatic(&top);
        if (!mol) continue;
        for (GedTerm& t : mol->terms.terms) {
            // A term that already has a group keeps it.
            if (t.amplGroup != 0) continue;
            AmplInterval key;
            key.rmin = TermRa(*mol, t);
            std::size_t lo = 0, hi = iv.size();
            const AmplInterval* hit = nullptr;
            // The ranges are sorted and touch end to end, so a binary search on rmin of the key
            // finds the one holding r_a.
            while (lo < hi) {
                std::size_t mid = lo + (hi - lo) / 2;
                int c = AmplCmpInterval(key, iv[mid]);
                if (c == 0) {
                    hit = &iv[mid];
                    break;
                }
                if (c < 0)
                    hi = mid;
                else
                    lo = mid + 1;
            }
            // An r_a below 0 or above rmax lies in no range and ends the run.
            if (!hit) Fatal("AutoAmplGroup> Interval search has failed!");
            t.amplGroup = hit->group;
        }
    }
    StdoutText("Ok\n");
    return 0;
}

// Gives each ungrouped term the group g0 + k of the first pair k with low <= ra < high; a term in
// no pair stays ungrouped. Example: g0 5 and pairs 0.9 1.2 1.2 2.0 give ra 1.2 group 6.
void AmplGroupByR(Molecule* mol, const InpLine& line)
{
    if (line.nint() < 1) Fatal("Cannot group amplitudes. Starting group number should be defined.\n");
    if (line.nreal() < 2) Fatal("Cannot group amplitudes. Distance intervals were not given.\n");
    if (line.nreal() % 2) Fatal("Cannot group amplitudes. Distance intervals should be defined with even number of values.\n");
    // MolUpdateTerms runs before any ra is compared with the pairs.
    MolUpdateTerms(mol);
    const std::int64_t g0 = line.ints[0];
    const std::size_t pairs = line.reals.size() / 2;
    for (GedTerm& t : mol->terms.terms) {
        if (t.amplGroup != 0) continue;
        for (std::size_t k = 0; k < pairs; k++)
            if (line.reals[2 * k] <= t.ra && t.ra < line.reals[2 * k + 1]) {
                t.amplGroup = g0 + static_cast<std::int64_t>(k);
                break;
            }
    }
}

int AmplGroup(Molecule* mol, const InpLine& line)
{
    // Without a molecule nothing is grouped and nothing is printed.
    if (!mol) return 0;
    std::printf("Grouping GED amplitudes for %s....", mol->name.c_str());
    // Flushed so the message shows before the work.
    std::fflush(stdout);
    LogMsg("Grouping GED amplitudes for %s\n", mol->name.c_str());
    if (mol->kind == MolKindStatic) {
        AmplGroupByR(mol, line);
    } else if (mol->kind == MolKindDynamic) {
        if (!mol->pot.DynVibrDone) Fatal("Amplitudes have not been defined in dynamic model.\n");
        // Only the first pseudoconformer is grouped by distance; the others copy its groups index
        // by index, up to the shorter term list.
        if (!mol->children.empty()) {
            Molecule& first = mol->children.front();
            AmplGroupByR(&first, line);
            // Every pseudoconformer holds the terms in the order of the first one.
            for (std::size_t c = 1; c < mol->children.size(); c++) {
                std::vector<GedTerm>& terms = mol->children[c].terms.terms;
                for (std::size_t k = 0; k < terms.size() && k < first.terms.terms.size(); k++)
                    terms[k].amplGroup = first.terms.terms[k].amplGroup;
            }
        }
    }
    StdoutText("Ok\n");
    return 0;
}

int AutoGroupCommand(const InpLine& line)
{
    const char* cmd = line.name.c_str();
    if (line.nword() < 1) Fatal(Msg("%s: invalid syntax.\n", cmd));
    // The one mode accepted is AMPLITUDES; anything else ends the run.
    if (line.words[0] != "AMPLITUDES") Fatal(Msg("%s: invalid mode, job or format type '%s'", cmd, line.word(0)));
    return AutoAmplGroup();
}

int AmplGroupCommand(const InpLine& line)
{
    if (line.nword() < 1) Fatal(Msg("%s: invalid syntax.\n", line.name.c_str()));
    Molecule* mol = MolOfCommand(line, 0);
    // Without a molecule for the command nothing is done.
    if (!mol) return 0;
    return AmplGroup(mol, line);
}
