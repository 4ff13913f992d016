// The Monte-Carlo refinement.
#include "refine/mcmin.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/fields.h"
#include "core/log.h"
#include "core/parser.h"
#include "core/settings.h"
#include "intensity/bglcalc.h"
#include "intensity/bgljob.h"
#include "intensity/curves.h"
#include "intensity/datasets.h"
#include "intensity/modint.h"
#include "molecule/inertia.h"
#include "molecule/molecule.h"
#include "molecule/molfield.h"
#include "molecule/molprm.h"
#include "molecule/zmxyz.h"
#include "numerics/random.h"
#include "refine/lsqstate.h"
#include "refine/mcgroups.h"
#include "refine/mcread.h"
#include "refine/mcstats.h"
#include "refine/mininit.h"
#include "refine/minfunc.h"
#include "refine/minimize.h"
#include "refine/minloop.h"
#include "refine/prmvec.h"
#include "refine/regprm.h"

namespace {
// Attempts at a seed from the clock and the process id before giving up, and the
// pause between them.
constexpr int SeedAttempts = 100;
// Pause of 0.1 s between seed attempts, so the 100 attempts span about ten seconds for the clock
// to move on.
constexpr useconds_t SeedPauseUs = 100000;
// The header line is cut at this length.
constexpr std::size_t McHeaderMax = 25100 - 1;

// Formats one value into a 64-byte buffer; snprintf cuts a longer result instead of overrunning
// it.
std::string Num(const char* fmt, double v)
{
    char b[64];
    std::snprintf(b, sizeof b, fmt, v);
    return b;
}

// The seed is the time in seconds mod 256 times the process id, kept to 31 bits; e.g. 3 and pid
// 1000 give 3000. A zero seed, as when the time is a multiple of 256, is retried after a pause up
// to SeedAttempts times before the fatal message.
int DeriveSeed(const char* fatal)
{
    for (int i = 0; i < SeedAttempts; i++) {
        const long s = static_cast<long>(std::time(nullptr) % 256) * static_cast<long>(getpid());
        const int seed = static_cast<int>(s & 0x7fffffff);
        if (seed != 0) return seed;
        usleep(SeedPauseUs);
    }
    Fatal(fatal);
}

// The axis record whose first pdf parameter is p, to reach its second one.
const RotConstAxis* AxisOfPdf(const double* p)
{
    // Matches by address, so p must point into one of the three axis records itself.
    const auto search = [p](Molecule& m) -> const RotConstAxis* {
        for (const RotConstAxis* a : {&m.rot.rotA, &m.rot.rotB, &m.rot.rotC})
            if (&a->pdfP1 == p) return a;
        return nullptr;
    };
    // Every list molecule and then its isotopologues are searched; null when p belongs to none,
    // which callers read as 0 for both pdf parameters.
    for (Molecule& m : MolList) {
        if (const RotConstAxis* a = search(m)) return a;
        for (Molecule& iso : m.isotopologueArray)
            if (const RotConstAxis* a = search(iso)) return a;
    }
    return nullptr;
}

// The data a cycle changes, as they were at the start.
struct DataCopy {
    std::vector<std::vector<double>> s, sms;   // per selected curve
    std::vector<std::vector<double>> sigma;    // per selected curve: noise deviation of each point
    std::vector<double> rot;                   // registered experimental constants
    std::vector<double> reg;                   // REGPRM targets
};

// Copies in the order of st.curves, so index k of every vector pairs with curve k; rotExp values
// are read through their pointers, and sigma is left for McMinimize to fill.
void TakeCopy(const LsqState& st, DataCopy& d)
{
    FatalOnAllocFail([&] {
        d.s.clear();
        d.sms.clear();
        for (const LsqCurve& lc : st.curves) {
            const GedCurve* c = CurveFind(lc.set, lc.curve);
            d.s.push_back(c->s);
            d.sms.push_back(c->smsExp);
        }
        d.rot.clear();
        for (double* p : st.rotExp) d.rot.push_back(*p);
        d.reg = RegPrms.value;
    });
}

void RestoreCopy(const LsqState& st, const DataCopy& d)
{
    // Both limits keep the restore within the shorter of the record's lists and the copy; the
    // REGPRM targets go back only when the set still has the copied length.
    for (std::size_t k = 0; k < st.curves.size() && k < d.s.size(); k++) {
        GedCurve* c = CurveFind(st.curves[k].set, st.curves[k].curve);
        c->s = d.s[k];
        c->smsExp = d.sms[k];
    }
    for (std::size_t k = 0; k < st.rotExp.size() && k < d.rot.size(); k++) *st.rotExp[k] = d.rot[k];
    if (d.reg.size() == RegPrms.value.size()) RegPrms.value = d.reg;
}

// Background of a curve for the sampled (or restored) Q of a background-Q group.
void BglQJob(const MinPrm& p)
{
    // Mn holds the category and Pn the curve, as the curve groups are collected; an unknown curve
    // leaves its background as it is.
    GedCurve* c = CurveFind(static_cast<int>(p.Mn), static_cast<int>(p.Pn));
    if (!c) return;
    BglJob job;
    job.ref.cat = static_cast<int>(p.Mn);
    job.ref.curve = static_cast<int>(p.Pn);
    // The background is fitted by spline to the curve's model at its current bglQ, the value the
    // group has just been given.
    job.model = c->IModel;
    job.approx = BglApproxSpline;
    job.source = BglSourceModel;
    job.CubSplQ = c->bglQ;
    job.ninflIn = -1;
    job.smoothReduced = Cfg.BglSmoothReduced;
    // A failed background calculation ends the run with its return code.
    if (const int r = BglCalc(job); r != 0) Fatal(Msg("BGL calculation failed, ret=%d", r));
}

struct XyzFile {
    Molecule* mol = nullptr;
    std::string name;
    std::FILE* f = nullptr;
};

void WriteFrame(const LsqState& st, XyzFile& x, double X2)
{
    Molecule& m = *x.mol;
    // Nothing is written without an open file or when bit 0 of geomFlags is unset.
    if (!x.f || !(m.atoms.geomFlags & 1)) return;
    if (m.kind == MolKindStatic) MolXyzRefreshAll(m);
    // One XYZ frame: the atom count, a comment line with the model rotational constants, the fit
    // figures and X2, then one line per atom with its two-character symbol.
    std::fprintf(x.f, "%ld\n", static_cast<long>(m.atoms.atomCount));
    if (Cfg.MCCalcRotConsts != 0)
        std::fprintf(x.f, "A=%.10e B=%.10e C=%.10e ", m.rot.rotA.model, m.rot.rotB.model, m.rot.rotC.model);
    if (st.funcs & FuncGedSms) std::fprintf(x.f, "TotalwRd=%.4e ", st.smsWRd);
    if (st.funcs & FuncRotConst) std::fprintf(x.f, "RotWRMSD=%.4e ", st.rotWrmsd);
    std::fprintf(x.f, "X2=%e\n", X2);
    const MolAtoms& a = m.atoms;
    for (std::size_t i = 0; i < static_cast<std::size_t>(a.atomCount) && i < a.x.size(); i++)
        std::fprintf(x.f, "%c%c  % 19.15f % 19.15f % 19.15f\n", a.atomSymbols[i][0], a.atomSymbols[i][1], a.x[i],
                     a.y[i], a.z[i]);
    // Flushed after each frame, so the file holds every finished cycle even if the run stops
    // later.
    std::fflush(x.f);
}

std::string HeaderLine(const LsqState& st)
{
    // Names the columns of a cycle's row in the order the loop writes them; e.g. groups 3 and 5,
    // one molecule with rotational constants and only sM(s) give "Niter p3 p5 mol1A mol1B mol1C
    // wRd X2".
    std::string h = "Niter";
    for (const MinPrm& p : st.groups) h += " p" + std::to_string(p.group);
    if (Cfg.MCCalcRotConsts != 0)
        for (std::size_t i = 1; i <= MolList.size(); i++) {
            const std::string k = std::to_string(i);
            h += " mol" + k + "A mol" + k + "B mol" + k + "C";
        }
    if (st.funcs & FuncGedSms) h += " wRd";
    if (st.funcs & FuncRotConst) h += " RotWRMSD";
    if (st.funcs & FuncRegPrm) h += " RegQ";
    h += " X2\n";
    if (h.size() > McHeaderMax) h.resize(McHeaderMax);
    return h;
}

// Merges the compatible data sets read by MCREAD into the samples; true when one
// was merged.
bool MergeExternal(const LsqState& st, const std::string& header, int dataSeed, int paramsSeed, McSamples& s)
{
    LogPrint("\n Trying to use additional MC data...\n");
    const std::size_t n = st.groups.size();
    // nr counts the rotational-constant columns, three per molecule; e.g. 2 groups, 3 such
    // columns, sM(s) and REGPRM give 2 + 3 + 1 + 1 + 1 = 8 columns, with X2 at index 7.
    const std::size_t nr = s.rotc.size();
    // A header cut at its length limit could match with fewer columns than a row of
    // this run holds.
    const std::size_t columns = n + nr + (st.funcs & FuncGedSms ? 1 : 0) + (st.funcs & FuncRotConst ? 1 : 0) +
                                (st.funcs & FuncRegPrm ? 1 : 0) + 1;
    bool merged = false;
    for (std::size_t k = 0; k < McDataSets.size(); k++) {
        const McDataSet& d = McDataSets[k];
        // A set is taken only with a matching header, valid data, the expected column count and
        // both seeds differing from this run's; a set with either seed equal is rejected.
        const bool ok = d.hasHeader && McHeaderMatches(d, header) && d.valid && d.dataSeed != dataSeed &&
                        d.paramsSeed != paramsSeed && d.values.size() == columns;
        if (!ok) {
            LogMsg(" Current MC simulation is incompatible with external data set #%d\n", static_cast<int>(k + 1));
            continue;
        }
        LogMsg(" Using external data set #%d (sample size %d)\n", static_cast<int>(k + 1), d.rows);
        // The rows hold the groups, the rotational constants, then wRd, RotWRMSD and
        // RegQ as selected, and X2 last.
        std::size_t c = 0;
        // Appends a whole column of the external set to the end of one sample vector.
        const auto append = [&](std::vector<double>& to, std::size_t col) {
            to.insert(to.end(), d.values[col].begin(), d.values[col].end());
        };
        FatalOnAllocFail([&] {
            for (std::size_t g = 0; g < n; g++) append(s.prm[g], c++);
            for (std::size_t r = 0; r < nr; r++) append(s.rotc[r], c++);
            if (st.funcs & FuncGedSms) append(s.wrd, c++);
            if (st.funcs & FuncRotConst) append(s.rot, c++);
            // The RegQ column is stepped over: the samples keep no vector for it.
            if (st.funcs & FuncRegPrm) c++;
            // X2 is always the last column.
            append(s.x2, c);
        });
        merged = true;
    }
    return merged;
}
} // namespace

void McMinimize(LsqState* st)
{
    LogAndStdout("\n");
    LogAndStdout("Starting Monte-Carlo method for calculation of error limits...\n");
    if (Cfg.MCRandData == 0 && Cfg.MCRandParams == 0) Fatal("Nothing to randomize!");
    const bool ged = st->funcs & FuncGedSms, rot = st->funcs & FuncRotConst, reg = st->funcs & FuncRegPrm;
    // Parameters are sampled only when their randomisation is asked for and McCollectPrms found
    // groups; otherwise steps 1 and 3 and the sampling part of step 9 are skipped.
    const bool sample = Cfg.MCRandParams != 0 && !st->mcGroups.empty();
    const std::size_t nmc = st->mcGroups.size();
    const std::size_t n = st->groups.size();
    // A negative cycle limit runs no cycle.
    int maxIter = Cfg.MCMaxIter > 0 ? Cfg.MCMaxIter : 0;
#ifdef VORN_HARNESS
    // As the iterations of each refinement (MinInitDeriv).
    maxIter = std::min(maxIter, HarnessMaxMcCycles);
#endif

    // Bounds of the sampled groups.
    std::vector<double> lower(nmc, 0.0), upper(nmc, 0.0), mcStart(nmc, 0.0), mcValue(nmc, 0.0);
    // Bounds of uniform sampling: curve groups from their curve, the weights from the settings,
    // every other quantity from its molecule's minimum and maximum; Lambda keeps 0 and 0, being
    // drawn from a normal distribution instead.
    if (sample) {
        LogPrint("The following parameters are subject to random sampling:\n");
        MinPrintPrms(st->mcGroups.data(), st->mcGroupCount());
        for (std::size_t i = 0; i < nmc; i++) {
            const MinPrm& p = st->mcGroups[i];
            // c is used only by the Scale and BglQ cases.
            const GedCurve* c = CurveFind(static_cast<int>(p.Mn), static_cast<int>(p.Pn));
            switch (p.type) {
            case PrmScale: lower[i] = c->scaleMcMin; upper[i] = c->scaleMcMax; break;
            case PrmLambda: break;
            case PrmRegAlpha: lower[i] = Cfg.RegAlphaMCmin; upper[i] = Cfg.RegAlphaMCmax; break;
            case PrmRotAlpha: lower[i] = Cfg.RotAlphaMCmin; upper[i] = Cfg.RotAlphaMCmax; break;
            case PrmBglQ: lower[i] = c->MCBglQMin; upper[i] = c->MCBglQMax; break;
            default:
                lower[i] = MolQueryPrmMin(p.Mp, p.type, static_cast<std::uint64_t>(p.Pn));
                upper[i] = MolQueryPrmMax(p.Mp, p.type, static_cast<std::uint64_t>(p.Pn));
            }
        }
    }

    McSamples s;
    const std::size_t nmol = Cfg.MCCalcRotConsts != 0 ? MolList.size() : 0;
    // Each sample vector reserves room for maxIter rows; s.rotc holds three columns per molecule
    // when rotational constants are computed, none otherwise.
    FatalOnAllocFail([&] {
        const auto cap = static_cast<std::size_t>(maxIter);
        s.prm.assign(n, {});
        s.rotc.assign(3 * nmol, {});
        for (auto& v : s.prm) v.reserve(cap);
        for (auto& v : s.rotc) v.reserve(cap);
        s.x2.reserve(cap);
        if (ged) s.wrd.reserve(cap);
        if (rot) s.rot.reserve(cap);
    });
    if (nmol > 0)
        for (Molecule& m : MolList) MolCalcRotConstAll(m, 0);

    // The reference refinement: the values the biases of the fit measures refer to.
    MinInitDeriv(st);
    // MinLoopQuiet returns the final X2, and the loop's fit figures are read from the record right
    // after it.
    const double X20 = MinLoopQuiet(st);
    const double wRd0 = st->smsWRd, rot0 = st->rotWrmsd;

    if (Cfg.MCSimulateData != 0) LogPrint("Simulating experimental data on the basis of the model.\n");
    // Every cycle ends with the data as they are now, also when they were only
    // simulated.
    DataCopy copy;
    // The copy is taken after the reference refinement and before any cycle; each cycle's
    // simulation and noise act on the data and are undone from this copy in step 9.
    TakeCopy(*st, copy);
    // mcDataCount counts only randomised data: each point of every selected curve, every
    // registered rotational constant and each REGPRM entry with nonzero sigma.
    st->mcDataCount = 0;
    if (Cfg.MCRandData != 0) {
        LogPrint("Randomizing experimental data:\n");
        if (ged) {
            for (const LsqCurve& lc : st->curves)
                LogMsg(" sM(s) %d-%d, %d points\n", lc.set + 1, lc.curve + 1, CurveFind(lc.set, lc.curve)->npts);
            if (Cfg.MinAbsWeighting != 0)
                LogPrint(" Using absolute standard deviations for sM(s) data.\n");
            else if (Cfg.MCsMsSpread != 0.0)
                LogMsg(" Using user-defined standard deviation for randomization of sM(s) curves: %1.6e\n",
                       Cfg.MCsMsSpread);
            else
                LogPrint(" Using estimated standard deviations for sM(s) curves:\n");
            FatalOnAllocFail([&] {
                for (const LsqCurve& lc : st->curves) {
                    const GedCurve* c = CurveFind(lc.set, lc.curve);
                    // Per point, the deviation is the curve's sigSM under absolute weighting, else
                    // the set MCsMsSpread, else the curve's ESD from the reference refinement, the
                    // same for every point.
                    if (Cfg.MinAbsWeighting != 0)
                        copy.sigma.push_back(c->sigSM);
                    else if (Cfg.MCsMsSpread != 0.0)
                        copy.sigma.emplace_back(static_cast<std::size_t>(c->npts), Cfg.MCsMsSpread);
                    else {
                        LogMsg("  ESD(%d-%d)=%f\n", lc.set + 1, lc.curve + 1, lc.ESD);
                        copy.sigma.emplace_back(static_cast<std::size_t>(c->npts), lc.ESD);
                    }
                    st->mcDataCount += c->npts;
                }
            });
        }
        if (rot) {
            LogMsg(" %d rotational constants, with PDF:\n", st->rotCount());
            for (int k = 0; k < st->rotCount(); k++) {
                // The pdf parameters of each constant are found through the axis record that owns
                // its first one.
                const RotConstAxis* a = AxisOfPdf(st->rotPdfPrm[static_cast<std::size_t>(k)]);
                LogMsg("  %d %e %e\n", st->rotPdfType[static_cast<std::size_t>(k)], a ? a->pdfP1 : 0.0,
                       a ? a->pdfP2 : 0.0);
            }
            st->mcDataCount += st->rotCount();
        }
        if (reg && RegPrms.count > 0) {
            // The entries of the set have no sampling type: their targets are always
            // normally distributed.
            LogMsg(" %d regularization parameters.\n", RegPrms.count);
            LogPrint("  Using Gaussian distributions with standard deviations:\n");
            for (int e = 0; e < RegPrms.count; e++) {
                const auto i = static_cast<std::size_t>(e);
                LogMsg("  %6d  %e", RegPrms.group[i], RegPrms.sigma[i]);
                // A zero sigma keeps that target fixed in every cycle and out of the data count.
                if (RegPrms.sigma[i] != 0.0) {
                    LogPrint("\n");
                    st->mcDataCount++;
                } else {
                    LogPrint(" Warning, ignoring this parameter!\n");
                }
            }
        }
    }

    // dof = randomised data + sampled groups (when parameters are randomised) - refined groups;
    // e.g. 500 points, 3 sampled and 10 refined groups give 493. Below 1 it becomes 1 with a
    // warning.
    int dof = st->mcDataCount + (Cfg.MCRandParams != 0 ? st->mcGroupCount() : 0) - st->groupCount();
    if (dof < 1) {
        LogMsg("Warning! Number of degrees of freedom is %d. Setting it to 1.\n", dof);
        dof = 1;
    } else {
        LogMsg("Degrees of freedom: %d\n", dof);
    }
    st->mcDof = dof;

    // A set seed is used as given; otherwise one is derived from the clock and the process id.
    const int dataSeed = Cfg.MCRandDataSeed != 0 ? Cfg.MCRandDataSeed : DeriveSeed("Cannot init MCRandDataSeed!");
    LogMsg("Using MCRandDataSeed: %d\n", dataSeed);
    int paramsSeed = Cfg.MCRandParamsSeed;
    if (paramsSeed == 0) {
        // A second apart from the data seed, so that the two differ. Not in the
        // fuzzing harnesses, where it was a second of every such input: there the two
        // seeds may be the same, and the run warns of it.
#ifndef VORN_HARNESS
        sleep(1);
#endif
        paramsSeed = DeriveSeed("Cannot init MCRandParamsSeed!");
    }
    LogMsg("Using MCRandParamsSeed: %d\n", paramsSeed);
    if (dataSeed == paramsSeed) LogPrint("Warning! Seeds for data and parameters are identical!\n");
    RanState dataRan, prmRan;
    // Two generators keep the noise and the parameter samples as separate streams, each
    // reproducible from its own seed.
    ran_init(dataRan, RanMinStd, dataSeed);
    ran_init(prmRan, RanMinStd, paramsSeed);

    LogPrint("Refined in each cycle parameters (in internal units) follow:\n");
    const std::string header = HeaderLine(*st);
    LogPrint(header.c_str());

    std::vector<XyzFile> xyz;
    for (Molecule& m : MolList) {
        if (m.MCwriteXYZ == 0) continue;
        XyzFile x;
        x.mol = &m;
        // A plain path in the working folder: the name is never handed to a shell.
        x.name = m.name + "_" + std::to_string(dataSeed) + "_" + std::to_string(paramsSeed) + ".xyz";
        // The name carries both seeds, e.g. mol_123_456.xyz, so runs with other seeds write other
        // files; a file that cannot be opened ends the run.
        x.f = std::fopen(x.name.c_str(), "w");
        if (!x.f) Fatal(Msg("Cannot open/create file '%s'", x.name.c_str()));
        LogMsg("Cartesian coordinates for '%s' will be printed to file '%s'\n", m.name.c_str(), x.name.c_str());
        FatalOnAllocFail([&] { xyz.push_back(x); });
    }
    // The files are closed on every way out of the run.
    struct Closer {
        // The destructor closes every file still open; the end of the run closes them itself and
        // sets f to null so none is closed twice.
        std::vector<XyzFile>& files;
        ~Closer()
        {
            for (XyzFile& x : files)
                if (x.f) std::fclose(x.f);
        }
    } closer{xyz};

    LogPrint("Convergence thresholds\n");
    LogMsg(" for absolute mean:  %e\n", Cfg.MCMeanConvAbsThr);
    LogMsg(" for relative mean:  %e\n", Cfg.MCMeanConvRelThr);
    LogMsg(" for absolute stdev: %e\n", Cfg.MCStdevConvAbsThr);
    LogMsg(" for relative stdev: %e\n", Cfg.MCStdevConvRelThr);
    // The convergence test looks only at the refined groups and the three constants per molecule;
    // the logged count adds the fit figures and X2.
    const int statCols = static_cast<int>(n + 3 * nmol);
    LogMsg("Collecting statistics for %d parameters.\n", statCols + (ged ? 1 : 0) + (rot ? 1 : 0) + (reg ? 1 : 0) + 1);

    // The start vector is 1-based, with room for one entry even when no group is refined.
    RealVec start = dvector(1, n > 0 ? static_cast<long>(n) : 1);
    int cycles = 0;
    for (int cyc = 0; cyc < maxIter; cyc++) {
        // 1. Start values of the sampled groups and the links of the refined ones.
        if (sample) {
            // Each cycle starts the sampled groups from their collected values; the refined
            // groups' link distances are saved so step 9 can restore them.
            for (std::size_t i = 0; i < nmc; i++) mcStart[i] = st->mcGroups[i].startValue;
            for (MinPrm& p : st->groups)
                for (MinPrmLink& l : p.links) l.startDelta = l.Delta;
        }
        // 2. The model as data.
        if (Cfg.MCSimulateData != 0) {
            if (ged)
                for (const LsqCurve& lc : st->curves) {
                    // The simulated curve is Scale times the model at the current parameters,
                    // replacing the experimental one until step 9 restores it; the rotational
                    // constants take their model values likewise.
                    IntCalcModSms(lc.set, lc.curve);
                    GedCurve* c = CurveFind(lc.set, lc.curve);
                    for (std::size_t i = 0; i < c->smsExp.size() && i < c->smsMod.size(); i++)
                        c->smsExp[i] = c->Scale * c->smsMod[i];
                }
            if (rot) {
                for (Molecule& m : MolList) MolCalcRotConstAll(m, 0);
                for (int k = 0; k < st->rotCount(); k++)
                    *st->rotExp[static_cast<std::size_t>(k)] = *st->rotModel[static_cast<std::size_t>(k)];
            }
        }
        // 3. Sampled start values.
        if (sample) {
            for (std::size_t i = 0; i < nmc; i++) {
                const MinPrm& p = st->mcGroups[i];
                // The wavelength is drawn around its start with deviation MCLamS and clipped at 0;
                // e.g. start 0.05, MCLamS 0.001 and g1 = -2 give 0.048. The second deviate is not
                // used.
                if (p.type == PrmLambda) {
                    double g1 = 0.0, g2 = 0.0;
                    gasdev2(prmRan, g1, g2);
                    const GedCurve* c = CurveFind(static_cast<int>(p.Mn), static_cast<int>(p.Pn));
                    const double v = mcStart[i] + c->MCLamS * g1;
                    mcValue[i] = v < 0.0 ? 0.0 : v;
                } else {
                    // Every other group is uniform between its bounds: lower + (upper - lower)
                    // times the ran_uniform draw.
                    mcValue[i] = lower[i] + (upper[i] - lower[i]) * ran_uniform(prmRan);
                }
                if (Cfg.MCPrintParams != 0) LogMsg("%3d % 15.10f\n", static_cast<int>(i + 1), mcValue[i]);
            }
            // After the sampled values are set, the refined groups' Deltas are recomputed from
            // them, the mole fractions renormalised and the backgrounds of sampled Q groups
            // recomputed.
            McSetPrms(mcValue, st);
            McRefreshLinks(st);
            MolNormMoleFractions();
            for (const MinPrm& p : st->mcGroups)
                if (p.type == PrmBglQ) BglQJob(p);
        }
        // 4. Where the refinement starts.
        for (std::size_t k = 0; k < n; k++) start[static_cast<long>(k) + 1] = MinPrmValue(st->groups[k]);
        // 5. Noise.
        if (Cfg.MCRandData != 0) {
            // Only g1 of each gasdev2 pair scales the noise; g2 is discarded.
            double g1 = 0.0, g2 = 0.0;
            if (ged)
                for (std::size_t k = 0; k < st->curves.size(); k++) {
                    GedCurve* c = CurveFind(st->curves[k].set, st->curves[k].curve);
                    for (std::size_t i = 0; i < c->smsExp.size() && i < copy.sigma[k].size(); i++) {
                        gasdev2(dataRan, g1, g2);
                        // Point i of curve k gets its sigma times a standard normal deviate added
                        // to its restored value.
                        c->smsExp[i] += copy.sigma[k][i] * g1;
                    }
                }
            if (rot)
                for (int k = 0; k < st->rotCount(); k++) {
                    const auto ku = static_cast<std::size_t>(k);
                    // Only pdf type 1 is accepted; any other type ends the run.
                    if (st->rotPdfType[ku] != 1)
                        Fatal(Msg("Unknown type %d of PDF for experimental rotational constant.", st->rotPdfType[ku]));
                    // The constant is shifted by the axis's pdfP1 plus pdfP2 times the deviate,
                    // both taken as 0 when no axis owns the pdf pointer.
                    const RotConstAxis* a = AxisOfPdf(st->rotPdfPrm[ku]);
                    gasdev2(dataRan, g1, g2);
                    *st->rotExp[ku] += (a ? a->pdfP1 : 0.0) + (a ? a->pdfP2 : 0.0) * g1;
                }
            if (reg)
                for (int e = 0; e < RegPrms.count; e++) {
                    const auto i = static_cast<std::size_t>(e);
                    if (RegPrms.sigma[i] == 0.0) continue;
                    gasdev2(dataRan, g1, g2);
                    RegPrms.value[i] += RegPrms.sigma[i] * g1;
                }
        }
        // 6. The refinement of this cycle.
        MinInitDeriv(st);
        // MinInitDeriv precedes the loop, as for the reference refinement; this cycle refines from
        // the sampled starts against the randomised data.
        const double X2 = MinLoopQuiet(st);
        // 7. Its row.
        LogMsg("%8d", cyc + 1);
        // Each refined group's final value is stored in the samples and logged, following
        // HeaderLine's column order.
        for (std::size_t k = 0; k < n; k++) {
            const double v = MinPrmValue(st->groups[k]);
            s.prm[k].push_back(v);
            LogPrint(Num("% 17.10e", v).c_str());
        }
        for (std::size_t i = 0; i < nmol; i++) {
            Molecule& m = MolList[i];
            // The molecule's model rotational constants are recomputed for this cycle's geometry
            // before they are stored.
            MolCalcRotConst(m, 0);
            const double abc[3] = {m.rot.rotA.model, m.rot.rotB.model, m.rot.rotC.model};
            for (int a = 0; a < 3; a++) s.rotc[3 * i + static_cast<std::size_t>(a)].push_back(abc[a]);
            char b[96];
            std::snprintf(b, sizeof b, "% 17.10e % 17.10e % 17.10e", abc[0], abc[1], abc[2]);
            LogPrint(b);
        }
        if (ged) {
            s.wrd.push_back(st->smsWRd);
            LogPrint(Num("%.6e", st->smsWRd).c_str());
        }
        if (rot) {
            s.rot.push_back(st->rotWrmsd);
            LogPrint(Num("%.6e", st->rotWrmsd).c_str());
        }
        // RegQ (x2Reg) is only logged; no sample keeps it.
        if (reg) LogPrint(Num("%.6e", st->x2Reg).c_str());
        s.x2.push_back(X2);
        LogPrint((Num("%.6e", X2) + "\n").c_str());
        // 8. Coordinates.
        for (XyzFile& x : xyz) WriteFrame(*st, x, X2);
        // 9. Back to the start.
        MinSetPrms(start, st);
        // The refined groups are back at the values step 4 recorded; with sampling, the link
        // Deltas saved in step 1 return before the sampled groups are reset to their collected
        // values and links and fractions are made consistent again.
        if (sample) {
            for (MinPrm& p : st->groups)
                for (MinPrmLink& l : p.links) l.Delta = l.startDelta;
            McSetPrms(mcStart, st);
            McRefreshLinks(st);
            MolNormMoleFractions();
        }
        if (nmol > 0)
            for (Molecule& m : MolList) MolCalcRotConstAll(m, 0);
        // Restoring the data drops both this cycle's simulation and its noise.
        RestoreCopy(*st, copy);
        // The background of a sampled Q goes back with its Q.
        if (sample)
            for (const MinPrm& p : st->mcGroups)
                if (p.type == PrmBglQ) BglQJob(p);
        // The model curves are recomputed for the restored parameters.
        if (ged)
            for (const LsqCurve& lc : st->curves) IntCalcModSms(lc.set, lc.curve);
        cycles = cyc + 1;
        // 10. Intermediate results and the convergence test.
        const int every = Cfg.MCPrintInterResults;
        // Every MCPrintInterResults cycles after the first, intermediate statistics are shown and
        // convergence tested; at the last cycle the loop leaves instead, since the final
        // statistics follow. E.g. every 10 with 100 cycles tests at 10, 20 up to 90.
        if (every > 0 && cycles > 1 && cycles % every == 0) {
            if (cycles == maxIter) break;
            LogPrint(">>> Intermediate Results >>>\n");
            McStatistics(wRd0, rot0, X20, st, cycles, s);
            LogPrint("<<< End of Intermediate Results <<<\n");
            // The loop stops early only when every statistics column has converged, or at once
            // when there is none.
            bool all = statCols > 0;
            for (int c = 0; c < statCols; c++) all = all && s.converged[static_cast<std::size_t>(c)] != 0;
            if (statCols == 0 || all) break;
        }
    }

    // Final statistics only when at least one cycle ran.
    if (cycles > 0) {
        LogPrint("Results >>>\n");
        McStatistics(wRd0, rot0, X20, st, cycles, s);
    }
    if (Cfg.MCUseExtData != 0 && !McDataSets.empty() && MergeExternal(*st, header, dataSeed, paramsSeed, s)) {
        LogPrint("Combined results >>>\n");
        // The combined statistics count every X2 sample, this run's and the merged ones.
        McStatistics(wRd0, rot0, X20, st, static_cast<int>(s.x2.size()), s);
    }
    if (Cfg.MCApplyBias != 0) {
        RealVec dv = dvector(1, n > 0 ? static_cast<long>(n) : 1);
        // The refined groups are moved by the biases McStatistics left in them, through
        // MinAddPrms.
        for (std::size_t k = 0; k < n; k++) dv[static_cast<long>(k) + 1] = st->groups[k].bias;
        MinAddPrms(dv, st);
        LogPrint("Biases have been applied to refined parameters.\n");
    }
    if (Cfg.MCSetStdDev != 0) {
        MinStorePrmSigmas(st);
        LogPrint("Estimated standard deviations have been assigned to refined parameters.\n");
    }
    for (XyzFile& x : xyz) {
        // A failed close is only a warning.
        if (x.f && CloseWritten(x.f) != 0) LogMsg("Warning! Cannot close MC XYZ file '%s'\n", x.mol->name.c_str());
        x.f = nullptr;
    }
    LogAndStdout("Monte-Carlo done.\n\n");
}

// MCMIN runs the common MinimizeAs path with the Monte-Carlo type.
int McMinCommand(const InpLine& line) { return MinimizeAs(line, MinTypeMonteCarlo); }
