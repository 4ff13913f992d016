// GED terms from trajectories: TRJXYZ EDTERMS with its convergence windows, term
// files, symmetrisation of equivalent pairs and comparison with the old terms.
#include "vibration/trjterms.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <numbers>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/fields.h"
#include "core/log.h"
#include "core/parser.h"
#include "core/settings.h"
#include "molecule/atoms.h"
#include "molecule/gedterms.h"
#include "molecule/geometry.h"
#include "molecule/geomprm.h"
#include "molecule/molecule.h"
#include "molecule/pointgroups.h"
#include "molecule/symelem.h"
#include "molecule/symmetry.h"
#include "numerics/angles.h"
#include "numerics/machar.h"
#include "numerics/runstat.h"
#include "numerics/vector.h"
#include "vibration/trajectory.h"
#include "vibration/vibio.h"

namespace {
// Longest Mols value that is kept, terminating zero included.
constexpr std::size_t MolsBuf = 502;

// Rule printed above and below the table header and before each convergence summary; its width
// matches the header that follows.
const char* const ResultRule =
    " ------------------------------------------------------------------------------------------------------"
    "------------------------------------\n";
// Column titles of the rows printed by ResultRow, in the same order as its format fields; re is
// the term's ra and rg is the mean distance.
const char* const ResultHeader =
    " At1 At2          re         rg         l       re-ra     kappa*10^6 Skewness  Kurtosis  "
    "Convergence(l,cor,kappa)  Converged?       Groups\n";

// How a trajectory term uses the fields of its GedTerm record: the three
// not-converged flags (1 = not converged) and the last convergence figures.
std::int32_t& KappaFlag(GedTerm& t) { return t.raMcFlag; }
std::int32_t& AmplFlag(GedTerm& t) { return t.amplMcFlag; }
std::int32_t& CorrFlag(GedTerm& t) { return t.corrMcFlag; }
// The figures are the relative spreads written by TestWindow: the standard deviation of a window's
// running estimate divided by its mean, or the plain deviation when the mean is below eps.
double& KappaFig(GedTerm& t) { return t.raMcMin; }
double& AmplFig(GedTerm& t) { return t.amplMcMin; }
double& CorrFig(GedTerm& t) { return t.corrMcMin; }
// Molecule group and global group of a term; the group record counts its
// contributions of the current frame in the bond-group field.
std::int64_t& MolGroup(GedTerm& t) { return t.amplGroup; }
// A 1-based index into job.groups, so 0 marks a term not yet placed in a global group and index =
// GlobalGroup - 1.
std::int64_t& GlobalGroup(GedTerm& t) { return t.raGroup; }
// Reset to 0 at the start of every frame and raised once for each member term whose distance is
// used in that frame.
std::int64_t& FrameCount(GedTerm& t) { return t.zmBondGroup; }

// Four cumulative accumulators (1/r, r, r^2, r^3) and three window accumulators
// of the running estimates (l, correction, kappa).
struct TermStats {
    // s[0..3] gather 1/r, r, r^2 and r^3 over every used frame; their means give the final l,
    // correction and kappa.
    RunStat s[4];
    // w[0..2] gather the running estimates of each frame since the last window test; TestWindow
    // reads and then clears them.
    RunStat w[3];
};

// Each accumulator must be set up through stat_init before its first stat_add.
void InitStats(TermStats& st)
{
    for (RunStat& s : st.s) stat_init(s);
    for (RunStat& s : st.w) stat_init(s);
}

struct Estimate {
    double l = 0.0, corr = 0.0, kappa = 0.0;
};

// The estimates from the cumulative means; l = 0 where rounding makes
// <r^2> - <r>^2 negative for a nearly rigid pair.
Estimate Estimates(const TermStats& st, double re)
{
    // The four cumulative means in the order AddDistance fills them.
    double inv = st.s[0].mean, r = st.s[1].mean, r2 = st.s[2].mean, r3 = st.s[3].mean;
    Estimate e;
    // var is <r^2> - <r>^2. Example with distances 1.0 and 2.0: <r^2> = 2.5, <r>^2 = 2.25, var =
    // 0.25 and l = 0.5.
    double var = r2 - r * r;
    e.l = var > 0.0 ? std::sqrt(var) : 0.0;
    // The correction is re minus the harmonic mean 1/<1/r>. For distances 1.0 and 2.0, <1/r> =
    // 0.75, so with re = 1.5 the result is 1.5 - 1.3333 = 0.1667. When <1/r> is at most eps, re
    // itself is used.
    e.corr = inv <= MathInfo.eps ? re : re - 1.0 / inv;
    // kappa is the third central moment divided by 6. For 1.0 and 2.0: 4.5 - 3*2.5*1.5 + 2*3.375 =
    // 0, so a symmetric spread gives kappa 0.
    e.kappa = (r3 - 3.0 * r2 * r + 2.0 * r * r * r) / 6.0;
    return e;
}

// Callers pass only d above eps, so 1/d stays finite.
void AddDistance(TermStats& st, double d)
{
    stat_add(st.s[0], 1.0 / d);
    stat_add(st.s[1], d);
    stat_add(st.s[2], d * d);
    stat_add(st.s[3], d * d * d);
}

// Receives the estimates computed after the current distance was added, so the window tracks how
// much the running result still moves.
void AddWindow(TermStats& st, const Estimate& e)
{
    stat_add(st.w[0], e.l);
    stat_add(st.w[1], e.corr);
    stat_add(st.w[2], e.kappa);
}

// One molecule of the job. terms is sorted by ra and stats is indexed in parallel with it.
// basinFrames comes from the counting pass. processed and inWindow advance in the accumulation
// pass.
struct TrjMol {
    Molecule* mol = nullptr;
    std::vector<GedTerm> terms;
    std::vector<TermStats> stats;
    int basinFrames = 0;
    int processed = 0;
    int inWindow = 0;
    std::FILE* file = nullptr;
    std::string fileName;
    int groups = 0;  // molecule groups of this molecule
};

// One global group. rec holds the reference ra, the flags, the figures and the per-frame count.
// groupFrames is the number of counting-pass frames in which at least one member distance was
// used.
struct TrjGroup {
    GedTerm rec;
    TermStats stats;
    int groupFrames = 0;
    int processed = 0;
    int inWindow = 0;
};

// The state shared by both passes through the context pointer. total and frame count every frame
// of the file. window and the three thresholds drive the convergence tests. molGroupCounter
// numbers molecule groups job-wide so that they never collide across molecules.
struct TrjEdJob {
    int total = 0;
    int frame = 0;
    std::vector<TrjMol> mols;
    int window = 1000;
    double thrAmpl = 0.01, thrCorr = 0.01, thrKappa = 0.01, symMaxDr = 1e-5;
    int symmetrize = 0;
    int cmpOld = 0;
    std::vector<TrjGroup> groups;
    std::int64_t molGroupCounter = 0;
    std::FILE* symFile = nullptr;
    std::string symName;
    std::string dumpfile;
    // Progress prints once this decile of the second pass is reached; it starts at 1, meaning 10
    // %.
    int nextDecile = 1;
    std::time_t lastTime = 0;

    // Copying is removed because the job owns FILE handles, which two copies would both close.
    TrjEdJob() = default;
    TrjEdJob(const TrjEdJob&) = delete;
    TrjEdJob& operator=(const TrjEdJob&) = delete;
    // Closes the dump files still open when the command stops early. CloseOut clears the pointers
    // first, so files closed there are not closed again.
    ~TrjEdJob()
    {
        for (TrjMol& m : mols)
            if (m.file) std::fclose(m.file);
        if (symFile) std::fclose(symFile);
    }
};

// Window test of one term or group: figures and flags of the three quantities from
// the window's accumulators, which are cleared. True when all three converged.
bool TestWindow(const TrjEdJob& job, TermStats& st, GedTerm& rec)
{
    // The thresholds, figures and flags are listed in the same order as w: amplitude, correction,
    // kappa.
    const double thr[3] = {job.thrAmpl, job.thrCorr, job.thrKappa};
    double* fig[3] = {&AmplFig(rec), &CorrFig(rec), &KappaFig(rec)};
    std::int32_t* flag[3] = {&AmplFlag(rec), &CorrFlag(rec), &KappaFlag(rec)};
    bool all = true;
    for (int q = 0; q < 3; q++) {
        RunStat& w = st.w[q];
        // The window statistics are read only after stat_finish.
        stat_finish(w);
        // A variance that rounding left slightly negative is taken as 0 before the square root.
        // Example: a window of l estimates with mean 0.05 and deviation 0.0002 gives a figure of
        // 0.004, which is below 0.01, so the flag is 0.
        double sd = std::sqrt(w.var > 0.0 ? w.var : 0.0);
        double m = std::fabs(w.mean);
        *fig[q] = m > MathInfo.eps ? sd / m : sd;
        *flag[q] = *fig[q] < thr[q] ? 0 : 1;
        if (*flag[q]) all = false;
        // The window is emptied whatever the outcome, so the next test sees only the frames that
        // come after this one.
        stat_init(w);
    }
    return all;
}

void ClearWindow(TermStats& st)
{
    for (RunStat& s : st.w) stat_init(s);
}

// The join of the parts as a file name; a name beyond the path limit is refused
// rather than cut, so that no other file is written.
std::string FileName(const std::string& a, const char* b, const char* c, const char* d)
{
    // The limit includes the terminating zero, so a name of exactly TrjPathSize characters is
    // refused.
    std::string name = a + b + c + d;
    if (name.size() >= TrjPathSize)
        Fatal(Msg("TRJXYZ> File name is longer than %d characters: '%.200s...'",
                  static_cast<int>(TrjPathSize) - 1, name.c_str()));
    return name;
}

std::FILE* OpenOut(const std::string& name)
{
    // Mode "w" truncates any file that already exists under the name.
    std::FILE* f = std::fopen(name.c_str(), "w");
    if (!f) Fatal(Msg("Cannot open file '%s' for writing!", name.c_str()));
    return f;
}

// The end of a term file: one that a full disk cut short fails the command, as one
// that cannot be opened does.
void CloseOut(std::FILE*& f, const std::string& name)
{
    // The owner's pointer is cleared before closing, so the job destructor never closes the same
    // handle a second time.
    std::FILE* done = f;
    f = nullptr;
    if (CloseWritten(done) != 0) Fatal(Msg("Cannot close file '%s'", name.c_str()));
}

// ---------------------------------------------------------------------------
// Keys.

bool BoolOf(const std::string& v, int& out)
{
    // Only the exact lowercase words are accepted. On any other text, out keeps its value and
    // false is returned.
    if (v == "true") out = 1;
    else if (v == "false") out = 0;
    else return false;
    return true;
}

bool NonNegReal(const std::string& v, double& out)
{
    // NaN, infinities and negative values are rejected, and out keeps its default in that case.
    double d = 0.0;
    if (!TextToReal(v.c_str(), d) || !std::isfinite(d) || d < 0.0) return false;
    out = d;
    return true;
}

// 0 or the command's result.
int ReadKeys(const InpLine& line, TrjEdJob& job)
{
    // Keys are handled in line order. A repeated scalar key keeps its last value, while each Mols
    // key appends its molecules.
    for (int q = 0; q < line.nkv(); q++) {
        const std::string& key = line.keys[static_cast<std::size_t>(q)];
        const std::string& val = line.values[static_cast<std::size_t>(q)];
        bool ok = true;
        if (key == "Mols") {
            // The value is copied into a writable buffer of MolsBuf bytes so that StrTokR can
            // split it in place at each ';'.
            char buf[MolsBuf];
            StrLCpy(buf, val.c_str(), sizeof buf);
            char* cursor = nullptr;
            for (char* tok = StrTokR(buf, ";", &cursor); tok; tok = StrTokR(nullptr, ";", &cursor)) {
                // Each name must name an existing molecule. An unknown name stops the command with
                // result 1.
                Molecule* mol = MolFind(nullptr, tok);
                if (!mol) {
                    LogMsg("Molecule '%s' has not been found!\n", tok);
                    return 1;
                }
                TrjMol m;
                m.mol = mol;
                job.mols.push_back(std::move(m));
            }
        } else if (key == "Dumpfile") {
            // The same bound is checked again by FileName once the suffixes are added.
            ok = val.size() < TrjPathSize;
            if (ok) job.dumpfile = val;
        } else if (key == "NwinTstFr") {
            long v = 0;
            // The window must be at least 1 and fit an int. With 0, inWindow would never equal
            // window and only the final test would run.
            ok = TextToInt(val.c_str(), v) && v >= 1 && v <= 0x7fffffffL;
            if (ok) job.window = static_cast<int>(v);
        } else if (key == "AmplThrEps") {
            ok = NonNegReal(val, job.thrAmpl);
        } else if (key == "CorrThrEps") {
            ok = NonNegReal(val, job.thrCorr);
        } else if (key == "KappaThrEps") {
            ok = NonNegReal(val, job.thrKappa);
        } else if (key == "SymMaxDr") {
            ok = NonNegReal(val, job.symMaxDr);
        } else if (key == "Symmetrize") {
            ok = BoolOf(val, job.symmetrize);
        } else if (key == "CmpOldTerms") {
            ok = BoolOf(val, job.cmpOld);
        } else {
            LogMsg("Invalid keyword '%s'\n", key.c_str());
            return 1;
        }
        if (!ok) {
            LogMsg("Invalid %s value '%s'\n", key.c_str(), val.c_str());
            return 1;
        }
    }
    // Result 2 when no molecule was listed; TrjEdTerms gives the same result for a missing line.
    if (job.mols.empty()) {
        LogMsg("No molecules have been defined!\n");
        return 2;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Set-up of one molecule.

int TermCmp(const GedTerm& a, const GedTerm& b)
{
    // Terms are ordered by their reference distance ra alone. With stable_sort, equal distances
    // keep their pair order (a, then b).
    if (a.ra < b.ra) return -1;
    if (a.ra > b.ra) return 1;
    return 0;
}

// Logs one parameter of the conformational basin: its lower limit inValue, its upper limit
// inSigma, the molecule's current value and whether that value lies between them. Angles are shown
// in degrees.
void BasinValueLine(const Molecule& mol, const GeomPrm& g)
{
    const std::int32_t* a = g.atoms;
    double lo = g.inValue, hi = g.inSigma;
    double v = 0.0;
    switch (g.type) {
    case GeomPrmDistance: v = MolDist(a[0], a[1], mol); break;
    case GeomPrmAngle: v = MolAngle(a[0], a[1], a[2], mol); break;
    case GeomPrmTorsion:
        v = MolTorsion(a[0], a[1], a[2], a[3], mol);
        // When the upper limit is above pi, a negative torsion is moved up by 2*pi, just as
        // TrjInBasin does. Example: -170 degrees becomes 190 degrees, which lies inside 150..210.
        if (hi > std::numbers::pi && v < 0.0) v += TwoPi;
        break;
    case GeomPrmOop: v = MolOop(a[0], a[1], a[2], a[3], mol); break;
    default: break;
    }
    const char* ok = lo <= v && v <= hi ? "ok" : "warning!";
    switch (g.type) {
    case GeomPrmDistance:
        LogMsg("  distance %d %d %f %f (conf=%f, %s)\n", a[0] + 1, a[1] + 1, lo, hi, v, ok);
        break;
    case GeomPrmAngle:
        LogMsg("  angle %d %d %d %f %f (conf=%f, %s)\n", a[0] + 1, a[1] + 1, a[2] + 1, lo * DegPerRad,
               hi * DegPerRad, v * DegPerRad, ok);
        break;
    case GeomPrmTorsion:
        LogMsg("  torsion %d %d %d %d %f %f (conf=%f, %s)\n", a[0] + 1, a[1] + 1, a[2] + 1, a[3] + 1,
               lo * DegPerRad, hi * DegPerRad, v * DegPerRad, ok);
        break;
    default:
        LogMsg("  oop %d %d %d %d %f %f (conf=%f, %s)\n", a[0] + 1, a[1] + 1, a[2] + 1, a[3] + 1,
               lo * DegPerRad, hi * DegPerRad, v * DegPerRad, ok);
        break;
    }
}

// Molecule groups of symmetrically equivalent terms. 0, or 5 without elements.
int SymMolGroups(TrjEdJob& job, TrjMol& m)
{
    // The terms must already be built and sorted; group numbers come from job.molGroupCounter.
    Molecule& mol = *m.mol;
    // Elements determined before, for coordinates changed since, are found again.
    if (!mol.sym.primary.empty()) SymRefreshIfSearchable(mol);
    if (mol.sym.primary.empty()) {
        LogMsg(" Cannot symmetrize terms in '%s'\n", mol.name.c_str());
        LogMsg(" Symmetry elements must be determined first!\n");
        return 5;
    }
    LogMsg(" Symmetrizing terms within the molecule.\n");
    std::vector<GedTerm>& terms = m.terms;
    // Maps both atoms of term t through one element. The first later term with the image pair, in
    // either order, takes t's group. A negative image means the element gives no atom, and the
    // term is skipped.
    auto apply = [&](std::size_t t, const SymElement& el) {
        std::int64_t a = SymAtomImage(mol, el, terms[t].atomI);
        std::int64_t b = SymAtomImage(mol, el, terms[t].atomJ);
        if (a < 0 || b < 0) return;
        for (std::size_t u = t + 1; u < terms.size(); u++)
            if ((terms[u].atomI == a && terms[u].atomJ == b) || (terms[u].atomI == b && terms[u].atomJ == a)) {
                MolGroup(terms[u]) = MolGroup(terms[t]);
                return;
            }
    };
    // A term that no earlier term has reached opens a new group numbered from the job-wide
    // counter, so numbers start at 1 and 0 keeps meaning "no group".
    for (std::size_t t = 0; t < terms.size(); t++) {
        if (MolGroup(terms[t])) continue;
        MolGroup(terms[t]) = ++job.molGroupCounter;
        m.groups++;
        // The identity is left out because it maps each term onto itself; every secondary element
        // is applied.
        for (const SymElement& el : mol.sym.primary)
            if (el.type != SymIdentity) apply(t, el);
        for (const SymElement& el : mol.sym.secondary) apply(t, el);
    }
    LogMsg("  Determined %d group(s) of symmetrically-equivalent terms.\n", m.groups);
    return 0;
}

// 0, or the command's result.
int InitMolecule(TrjEdJob& job, TrjMol& m)
{
    Molecule& mol = *m.mol;
    const char* name = mol.name.c_str();
    LogMsg("Initializing molecule '%s'\n", name);
    // Terms cover the pairs of real atoms, since frames carry only those atoms.
    std::int64_t n = mol.atoms.realAtomCount;
    if (n < 2) {
        LogMsg("Molecule '%s' has invalid number of atoms: %ld\n", name, static_cast<long>(n));
        return 3;
    }
    std::int64_t na = mol.atoms.atomCount;
    auto una = static_cast<std::size_t>(na);
    // Every per-atom array must cover atomCount before any distance or mass is read.
    if (na < 1 || mol.atoms.x.size() < una || mol.atoms.y.size() < una || mol.atoms.z.size() < una ||
        mol.atoms.masses.size() < una || mol.atoms.atomicNumbers.size() < una) {
        LogMsg("Molecule '%s' has no coordinates.\n", name);
        return 3;
    }
    // A frame holds the real atoms only, so the molecule's atom numbers can index
    // it only when the molecule has no dummy atoms.
    for (std::int64_t a = 0; a < na; a++)
        if (MolIsDummyAtom(&mol, a)) {
            LogMsg("Molecule '%s' has dummy atoms, which trajectory frames do not hold.\n", name);
            return 4;
        }
    // One term for each unordered pair of real atoms. Example: n = 4 gives 4*3/2 = 6 terms.
    std::int64_t want = n * (n - 1) / 2;
    FatalOnAllocFail([&] { m.terms.reserve(static_cast<std::size_t>(want)); });
    for (std::int64_t a = 0; a < na; a++)
        for (std::int64_t b = a + 1; b < na; b++) {
            // Stops as soon as atomCount yields more pairs than the real atom count allows. The
            // check after the loop catches the case with fewer pairs.
            if (static_cast<std::int64_t>(m.terms.size()) >= want) {
                LogMsg("Molecule '%s' has inconsistent total number of atoms and number of real atoms.\n", name);
                return 4;
            }
            GedTerm t;
            t.atomI = a;
            t.atomJ = b;
            // ra is the reference distance taken from the molecule's own coordinates. It is used
            // as re in the estimates and is the sort key.
            t.ra = MolDist(static_cast<int>(a), static_cast<int>(b), mol);
            // Every term starts as not converged, so a term that never reaches a window test is
            // reported as "No".
            AmplFlag(t) = CorrFlag(t) = KappaFlag(t) = 1;
            m.terms.push_back(t);
        }
    if (static_cast<std::int64_t>(m.terms.size()) != want) {
        LogMsg("Molecule '%s' has inconsistent total number of atoms and number of real atoms.\n", name);
        return 4;
    }
    std::stable_sort(m.terms.begin(), m.terms.end(),
                     [](const GedTerm& a, const GedTerm& b) { return TermCmp(a, b) < 0; });
    // The accumulators are made only after the sort, so that index k of stats belongs to index k
    // of terms.
    FatalOnAllocFail([&] { m.stats.assign(m.terms.size(), TermStats{}); });
    for (TermStats& st : m.stats) InitStats(st);
    if (!job.dumpfile.empty()) {
        // The dump file is named dumpfile + "_terms_" + molecule name + ".dat" and receives one
        // row per used frame.
        m.fileName = FileName(job.dumpfile, "_terms_", name, ".dat");
        m.file = OpenOut(m.fileName);
    }
    if (job.symmetrize) {
        int rc = SymMolGroups(job, m);
        if (rc) return rc;
    }
    if (!mol.lists.confGeom.empty()) {
        LogMsg(" Internal parameters defining the conformational basin:\n");
        for (const GeomPrm& g : mol.lists.confGeom) {
            // Types are checked here before logging; an early return leaves any open dump file to
            // the job destructor.
            if (g.type < GeomPrmDistance || g.type > GeomPrmOop) {
                LogMsg("Unknown parameter type: %d\n", g.type);
                return 5;
            }
            BasinValueLine(mol, g);
        }
    }
    return 0;
}

bool SameMass(double a, double b)
{
    // Masses count as equal when fcmp_rel finds them equal within a relative tolerance of eps.
    return fcmp_rel(nullptr, a, b, MathInfo.eps) == 0;
}

// Global groups across the molecules, their records and accumulators.
void SymGlobalGroups(TrjEdJob& job)
{
    LogMsg("Symmetrizing terms within all molecules, SymMaxDr=%e\n", job.symMaxDr);
    // H counts global groups, so the numbers run from 1 to H.
    std::int64_t H = 0;
    // Gives global group h to every later term of the molecule that shares the given molecule
    // group. This keeps symmetry-equivalent terms of one molecule together.
    auto joinMolGroup = [](TrjMol& m, std::size_t from, std::int64_t group, std::int64_t h) {
        for (std::size_t k = from; k < m.terms.size(); k++)
            if (MolGroup(m.terms[k]) == group) GlobalGroup(m.terms[k]) = h;
    };
    for (std::size_t mi = 0; mi < job.mols.size(); mi++) {
        TrjMol& m = job.mols[mi];
        const MolAtoms& A = m.mol->atoms;
        for (std::size_t t = 0; t < m.terms.size(); t++) {
            GedTerm& tt = m.terms[t];
            if (GlobalGroup(tt)) continue;
            H++;
            GlobalGroup(tt) = H;
            joinMolGroup(m, t + 1, MolGroup(tt), H);
            auto ti = static_cast<std::size_t>(tt.atomI), tj = static_cast<std::size_t>(tt.atomJ);
            // Terms are matched only against later molecules and only while still ungrouped.
            // Within one molecule, terms join only through their molecule groups.
            for (std::size_t mj = mi + 1; mj < job.mols.size(); mj++) {
                TrjMol& o = job.mols[mj];
                const MolAtoms& B = o.mol->atoms;
                for (std::size_t u = 0; u < o.terms.size(); u++) {
                    GedTerm& uu = o.terms[u];
                    if (GlobalGroup(uu)) continue;
                    auto ui = static_cast<std::size_t>(uu.atomI), uj = static_cast<std::size_t>(uu.atomJ);
                    // Atomic numbers and masses must each match, in either atom order. The two
                    // orders are checked separately for numbers and for masses.
                    bool zSame = A.atomicNumbers[ti] == B.atomicNumbers[ui] && A.atomicNumbers[tj] == B.atomicNumbers[uj];
                    bool zSwap = A.atomicNumbers[ti] == B.atomicNumbers[uj] && A.atomicNumbers[tj] == B.atomicNumbers[ui];
                    bool mSame = SameMass(A.masses[ti], B.masses[ui]) && SameMass(A.masses[tj], B.masses[uj]);
                    bool mSwap = SameMass(A.masses[ti], B.masses[uj]) && SameMass(A.masses[tj], B.masses[ui]);
                    if (!(zSame || zSwap) || !(mSame || mSwap)) continue;
                    // Reference distances must agree within symMaxDr. Example: 1.090000 and
                    // 1.090004 differ by 4e-6, which is within the default 1e-5, so they share a
                    // group.
                    if (std::fabs(tt.ra - uu.ra) > job.symMaxDr) continue;
                    GlobalGroup(uu) = H;
                    joinMolGroup(o, u + 1, MolGroup(uu), H);
                }
            }
        }
    }
    LogMsg(" Determined %d global group(s) of symmetrically-equivalent terms.\n", static_cast<int>(H));
    // One record for each group, indexed by GlobalGroup - 1.
    FatalOnAllocFail([&] { job.groups.assign(static_cast<std::size_t>(H), TrjGroup{}); });
    // A group's reference ra is taken from the first member met, scanning molecules in list order
    // and then the sorted terms.
    std::vector<char> seen(static_cast<std::size_t>(H), 0);
    for (TrjMol& m : job.mols)
        for (GedTerm& t : m.terms) {
            auto g = static_cast<std::size_t>(GlobalGroup(t) - 1);
            if (!seen[g]) {
                seen[g] = 1;
                job.groups[g].rec.ra = t.ra;
            }
        }
    for (TrjGroup& g : job.groups) {
        AmplFlag(g.rec) = CorrFlag(g.rec) = KappaFlag(g.rec) = 1;
        InitStats(g.stats);
    }
    if (!job.dumpfile.empty()) {
        // The symmetrised dump is named dumpfile + "_symterms.dat" and receives one row per frame.
        job.symName = FileName(job.dumpfile, "_symterms", "", ".dat");
        job.symFile = OpenOut(job.symName);
    }
}

// ---------------------------------------------------------------------------
// The two passes.

int TrjCountFrame(int kind, int n, const int* /*Z*/, const double x[], const double y[],
                  const double z[], const char* /*comment*/, void* ctx)
{
    // Start, finish and abort calls have nothing to count and always succeed.
    if (kind != TrjCbFrame) return 0;
    auto* job = static_cast<TrjEdJob*>(ctx);
    job->total++;
    for (TrjGroup& g : job->groups) FrameCount(g.rec) = 0;
    for (TrjMol& m : job->mols) {
        // Every molecule's real atom count must equal the frame's atom count. A mismatch fails the
        // frame callback, which makes TrjProcess return 8.
        if (n != m.mol->atoms.realAtomCount) {
            LogMsg("Inconsistent number of atoms!\n");
            return 1;
        }
        // basinFrames counts the frames that the accumulation pass will use for this molecule.
        if (!TrjInBasin(m.mol, x, y, z)) continue;
        m.basinFrames++;
        if (!job->symmetrize) continue;
        for (GedTerm& t : m.terms) {
            double d = GeomDist(static_cast<int>(t.atomI), static_cast<int>(t.atomJ), x, y, z);
            // Coincident atoms (distance at most eps) are skipped here in the same way
            // AccumMolecule skips them, so both passes count alike.
            if (d > MathInfo.eps && GlobalGroup(t) > 0)
                FrameCount(job->groups[static_cast<std::size_t>(GlobalGroup(t) - 1)].rec)++;
        }
    }
    // groupFrames tells AccumGroups which frame is a group's last one.
    for (TrjGroup& g : job->groups)
        if (FrameCount(g.rec)) g.groupFrames++;
    return 0;
}

void Progress(TrjEdJob& job)
{
    // On the first frame of the second pass, output moves to a new line and the timer starts.
    if (job.frame == 1) {
        StdoutText("\n");
        job.lastTime = std::time(nullptr);
    }
    // total comes from the counting pass. Example: with 250 frames, frame 25 gives 10 % and
    // prints, and frame 50 gives the 20 % line.
    double p = 100.0 * job.frame / job.total;
    if (p >= 10.0 * job.nextDecile) {
        std::time_t now = std::time(nullptr);
        std::printf("%.0f%% done (%.1f sec)\n", p, std::difftime(now, job.lastTime));
        std::fflush(stdout);
        job.nextDecile++;
        job.lastTime = now;
    }
}

void AccumMolecule(TrjEdJob& job, TrjMol& m, const double x[], const double y[], const double z[])
{
    // Each dump row starts with the 1-based number of this molecule's used frame, followed by
    // three columns per term.
    if (m.file) std::fprintf(m.file, "%ld", static_cast<long>(m.processed) + 1);
    for (std::size_t k = 0; k < m.terms.size(); k++) {
        GedTerm& t = m.terms[k];
        TermStats& st = m.stats[k];
        double d = GeomDist(static_cast<int>(t.atomI), static_cast<int>(t.atomJ), x, y, z);
        // A distance at most eps (coinciding atoms) would make 1/d unbounded, so the frame adds
        // nothing to this term.
        if (d <= MathInfo.eps) {
            // The term keeps its columns with the estimates it had, so that the
            // columns of the file never shift.
            if (m.file) {
                Estimate e = Estimates(st, t.ra);
                std::fprintf(m.file, " %e %e %e", e.l, e.corr, e.kappa);
            }
            continue;
        }
        AddDistance(st, d);
        Estimate e = Estimates(st, t.ra);
        if (m.file) std::fprintf(m.file, " %e %e %e", e.l, e.corr, e.kappa);
        AddWindow(st, e);
        // The same distance also feeds the term's global group. That group's running estimates use
        // this term's own ra as re.
        if (job.symmetrize && GlobalGroup(t) > 0) {
            TrjGroup& g = job.groups[static_cast<std::size_t>(GlobalGroup(t) - 1)];
            AddDistance(g.stats, d);
            AddWindow(g.stats, Estimates(g.stats, t.ra));
            FrameCount(g.rec)++;
        }
    }
    if (m.file) std::fputc('\n', m.file);
    m.processed++;
    m.inWindow++;
    // A test runs when the window is full or on the molecule's last basin frame. Example: 2500
    // frames with window 1000 are tested after frame 1000; the window is cleared after frame 1500;
    // the last test covers frames 1501..2500.
    if (m.processed == m.basinFrames || m.inWindow == job.window) {
        bool all = true;
        for (std::size_t k = 0; k < m.terms.size(); k++)
            if (!TestWindow(job, m.stats[k], m.terms[k])) all = false;
        m.inWindow = 0;
        if (all)
            LogMsg("All terms are converged in '%s' after %d total frames!\n", m.mol->name.c_str(), m.processed);
    } else if (m.basinFrames - m.processed == job.window) {
        for (TermStats& st : m.stats) ClearWindow(st);
        m.inWindow = 0;
    }
}

void AccumGroups(TrjEdJob& job)
{
    // The dump row holds every group's running estimates, including those of groups that no term
    // touched in this frame.
    if (job.symFile) {
        for (TrjGroup& g : job.groups) {
            Estimate e = Estimates(g.stats, g.rec.ra);
            std::fprintf(job.symFile, " %e %e %e", e.l, e.corr, e.kappa);
        }
        std::fputc('\n', job.symFile);
    }
    // allTested starts false when there are no groups, so the message never appears for an empty
    // group set.
    bool allTested = !job.groups.empty(), allConverged = true;
    for (TrjGroup& g : job.groups) {
        // A group that no member touched in this frame neither advances its counters nor counts as
        // tested.
        if (!FrameCount(g.rec)) {
            allTested = false;
            continue;
        }
        g.processed++;
        g.inWindow++;
        // This is the same window rule as in AccumMolecule, driven by the group's own frame
        // counts.
        if (g.inWindow == job.window || g.processed == g.groupFrames) {
            if (!TestWindow(job, g.stats, g.rec)) allConverged = false;
            g.inWindow = 0;
        } else {
            allTested = false;
            if (g.groupFrames - g.processed == job.window) {
                ClearWindow(g.stats);
                g.inWindow = 0;
            }
        }
    }
    // Logged only on a frame in which every group ran a test and every test passed.
    if (allTested && allConverged)
        LogMsg("All global symmetrically-equivalent terms are converged after %d total frames!\n", job.frame);
}

int TrjAccumFrame(int kind, int /*n*/, const int* /*Z*/, const double x[], const double y[],
                  const double z[], const char* /*comment*/, void* ctx)
{
    if (kind != TrjCbFrame) return 0;
    auto* job = static_cast<TrjEdJob*>(ctx);
    // frame counts every frame of the file, used or not, so progress and the sym dump follow the
    // whole trajectory.
    job->frame++;
    Progress(*job);
    if (job->symmetrize) {
        // The counts are cleared before the molecules add to them, and AccumGroups reads them
        // after all molecules are done.
        for (TrjGroup& g : job->groups) FrameCount(g.rec) = 0;
        if (job->symFile) std::fprintf(job->symFile, "%d", job->frame);
    }
    for (TrjMol& m : job->mols)
        if (TrjInBasin(m.mol, x, y, z)) AccumMolecule(*job, m, x, y, z);
    if (job->symmetrize) AccumGroups(*job);
    return 0;
}

// ---------------------------------------------------------------------------
// Results.

std::string Label(const Molecule& mol, const GedTerm& t)
{
    // Three bytes hold a one- or two-letter symbol plus its zero.
    char s1[3], s2[3];
    const auto& A = mol.atoms.atomSymbols;
    elem_symbol(A[static_cast<std::size_t>(t.atomI)][0], A[static_cast<std::size_t>(t.atomI)][1], s1, sizeof s1);
    elem_symbol(A[static_cast<std::size_t>(t.atomJ)][0], A[static_cast<std::size_t>(t.atomJ)][1], s2, sizeof s2);
    char buf[64];
    // Atom numbers are printed 1-based next to their symbols, for example "C1 H5".
    std::snprintf(buf, sizeof buf, "%s%ld %s%ld", s1, static_cast<long>(t.atomI) + 1, s2,
                  static_cast<long>(t.atomJ) + 1);
    return buf;
}

const char* YesNo(std::int32_t notConverged)
{
    // A flag of 1 means not converged, which is shown as "No".
    return notConverged ? "No" : "Yes";
}

void ResultRow(const std::string& label, double re, const RunStat& r, const Estimate& e, GedTerm& figs,
               std::int64_t molGroup, std::int64_t globalGroup)
{
    // Skewness and kurtosis come from the distance accumulator passed as r. The three figures and
    // flags come from figs, which is either the term itself or its group record.
    LogMsg(" %-12s %9.6f  %9.6f  %.6f  % .6f  % .4e % .1e  %.1e  %.1e  %.1e  %.1e %3s %3s %3s %6ld %6ld\n",
           label.c_str(), re, r.mean, e.l, e.corr, e.kappa * 1e6, r.skew, r.kurt, AmplFig(figs), CorrFig(figs),
           KappaFig(figs), YesNo(AmplFlag(figs)), YesNo(CorrFlag(figs)), YesNo(KappaFlag(figs)),
           static_cast<long>(molGroup), static_cast<long>(globalGroup));
}

// Worst and rms of the three figures over a set of records.
void ConvergenceSummary(const std::vector<GedTerm*>& recs)
{
    // worst starts at -1, so an empty set prints -1 for it.
    double worst[3] = {-1.0, -1.0, -1.0}, sum[3] = {0.0, 0.0, 0.0};
    for (GedTerm* r : recs) {
        double f[3] = {AmplFig(*r), CorrFig(*r), KappaFig(*r)};
        for (int q = 0; q < 3; q++) {
            worst[q] = std::max(worst[q], f[q]);
            sum[q] += f[q] * f[q];
        }
    }
    // n is 1 for an empty set so the rms avoids dividing by zero. Example: figures 0.003 and 0.004
    // give rms = sqrt((9e-6 + 16e-6) / 2) = 3.5e-03 and worst = 4.0e-03.
    double n = recs.empty() ? 1.0 : static_cast<double>(recs.size());
    LogPrint(ResultRule);
    LogMsg(" Convergence of amplitudes:      worst=%.1e rms=%.1e\n", worst[0], std::sqrt(sum[0] / n));
    LogMsg(" Convergence of corrections:     worst=%.1e rms=%.1e\n", worst[1], std::sqrt(sum[1] / n));
    LogMsg(" Convergence of kappa constants: worst=%.1e rms=%.1e\n", worst[2], std::sqrt(sum[2] / n));
}

double Percent(int part, int total)
{
    // Gives 0 instead of dividing by zero when no frame was counted.
    return total > 0 ? 100.0 * part / total : 0.0;
}

void MoleculeResults(const TrjEdJob& job, TrjMol& m)
{
    const Molecule& mol = *m.mol;
    LogMsg("Results for '%s':\n", mol.name.c_str());
    LogMsg(" Number of used frames: %d (%.1f%% of the total number of frames %d)\n", m.basinFrames,
           Percent(m.basinFrames, job.total), job.total);
    LogMsg(" Convergence thresholds for amplitudes/corrections/asymkappa: %.1e/%.1e/%.1e\n", job.thrAmpl,
           job.thrCorr, job.thrKappa);
    // The reported window is the smaller of the set size and the number of used frames, which
    // matches the rule in AccumMolecule.
    LogMsg(" Actual convergence testing window size: %d frames\n", std::min(job.window, m.basinFrames));
    LogPrint(ResultRule);
    LogPrint(ResultHeader);
    LogPrint(ResultRule);
    std::vector<GedTerm*> recs;
    for (std::size_t k = 0; k < m.terms.size(); k++) {
        GedTerm& t = m.terms[k];
        TermStats& st = m.stats[k];
        // The cumulative accumulators are finished once here, before the final estimates and the
        // skewness and kurtosis are read.
        for (RunStat& s : st.s) stat_finish(s);
        Estimate e = Estimates(st, t.ra);
        // The final results are stored in the term records with an amplitude factor of 1.
        // CompareOld later reads them from there.
        t.ampl = e.l;
        t.amplFactor = 1.0;
        t.corr = e.corr;
        t.asym = e.kappa;
        ResultRow(Label(mol, t), t.ra, st.s[1], e, t, MolGroup(t), GlobalGroup(t));
        recs.push_back(&t);
    }
    ConvergenceSummary(recs);
}

void SymResults(TrjEdJob& job)
{
    LogMsg("Symmetrizing terms for all molecules.\n");
    // Groups are shared between molecules, so their accumulators are finished once, before any
    // molecule's table is printed.
    for (TrjGroup& g : job.groups)
        for (RunStat& s : g.stats.s) stat_finish(s);
    for (TrjMol& m : job.mols) {
        const Molecule& mol = *m.mol;
        LogMsg("Symmetrized results for '%s':\n", mol.name.c_str());
        LogPrint(ResultRule);
        LogPrint(ResultHeader);
        LogPrint(ResultRule);
        std::vector<GedTerm*> recs;
        std::vector<char> seen(job.groups.size(), 0);
        for (GedTerm& t : m.terms) {
            auto gi = static_cast<std::size_t>(GlobalGroup(t) - 1);
            TrjGroup& g = job.groups[gi];
            // The group's pooled distances are combined with this term's own ra. These values
            // overwrite the ones MoleculeResults stored, so CompareOld then sees the symmetrised
            // terms.
            Estimate e = Estimates(g.stats, t.ra);
            t.ampl = e.l;
            t.amplFactor = 1.0;
            t.corr = e.corr;
            t.asym = e.kappa;
            AmplFig(t) = AmplFig(g.rec);
            CorrFig(t) = CorrFig(g.rec);
            KappaFig(t) = KappaFig(g.rec);
            ResultRow(Label(mol, t), t.ra, g.stats.s[1], e, g.rec, MolGroup(t), GlobalGroup(t));
            // Each group enters a molecule's convergence summary only once, even when several of
            // its terms belong to that molecule.
            if (!seen[gi]) {
                seen[gi] = 1;
                recs.push_back(&g.rec);
            }
        }
        ConvergenceSummary(recs);
    }
}

// Figure times |value| when |value| > eps, else the figure.
double Deviation(double fig, double value)
{
    // Turns a relative figure into an absolute spread. Example: a figure of 0.004 on l = 0.05
    // gives 2e-4. Near zero the figure already is an absolute deviation, as TestWindow computes
    // it.
    return std::fabs(value) > MathInfo.eps ? fig * std::fabs(value) : fig;
}

void CompareOld(TrjEdJob& job)
{
    double anhFactor = 0.0;
    // Only models 1 and 2 are known; any other setting ends the run.
    if (Cfg.ImolAnhTermModel != 1 && Cfg.ImolAnhTermModel != 2) Fatal("Unknown setting of ImolAnhTermModel");
    LogMsg("Comparison with old terms.\n");
    for (TrjMol& m : job.mols) {
        Molecule& mol = *m.mol;
        // Molecules whose old ED terms were never made are reported and skipped.
        if (!(mol.terms.termFlags & TermsMade)) {
            LogMsg(" Molecule '%s' has no initialized ED terms!\n", mol.name.c_str());
            continue;
        }
        LogMsg(" For molecule: %s\n", mol.name.c_str());
        LogPrint(ResultRule);
        LogPrint(" At1 At2            re           new l    stdev l     new corr  stdev corr  new kappa  stdev kappa"
                 "    old l        old corr     old kappa  \n");
        LogPrint(ResultRule);
        bool stopped = false;
        for (GedTerm& t : m.terms) {
            GedTerm* old = MolFindTerm(&mol, t.atomI, t.atomJ);
            // A pair that has no old term ends this molecule's table, and the closing rule is left
            // out.
            if (!old) {
                LogMsg("  Cannot find pair (%ld,%ld) in the list of old terms.\n", static_cast<long>(t.atomI),
                       static_cast<long>(t.atomJ));
                stopped = true;
                break;
            }
            // The old amplitude is compared after its amplitude factor is applied.
            double oldL = old->ampl * old->amplFactor;
            double oldKappa = old->asym;
            // Under model 2 the old asymmetry is scaled by l^4 / 6 to match kappa. Example: l =
            // 0.05 gives l^4 = 6.25e-6, so an asym of 2 becomes 2.083e-6.
            if (Cfg.ImolAnhTermModel == 2) {
                anhFactor = oldL * oldL * oldL * oldL;
                oldKappa = old->asym * anhFactor / 6.0;
            }
            LogMsg(" %-12s % .6e % .6e %.1e  % .6e %.1e  % .6e %.1e   % .6e % .6e % .6e\n", Label(mol, t).c_str(),
                   t.ra, t.ampl, Deviation(AmplFig(t), t.ampl), t.corr, Deviation(CorrFig(t), t.corr), t.asym,
                   Deviation(KappaFig(t), t.asym), oldL, old->corr, oldKappa);
        }
        if (!stopped) LogPrint(ResultRule);
    }
}

// The whole command once the keys are read; 0 or its result.
int Run(const char* path, TrjEdJob& job)
{
    // Molecules are set up in list order, and the first failure returns its result without reading
    // the trajectory.
    for (TrjMol& m : job.mols) {
        int rc = InitMolecule(job, m);
        if (rc) return rc;
    }
    // Global groups can be formed only once every molecule has its terms and molecule groups.
    if (job.symmetrize) SymGlobalGroups(job);

    LogMsg("Starting processing of trajectory...\n");
    LogMsg(" Calculating number of frames...\n");
    // The counting pass must come first: the window tests need basinFrames and groupFrames to
    // recognise each set's last frame.
    int rc = TrjProcess(path, TrjCountFrame, &job);
    if (rc) {
        LogMsg("Processing of trajectory has failed!\n");
        return rc;
    }
    LogMsg("  Total number of frames: %d\n", job.total);
    LogMsg("  Number of frames for each molecule:\n");
    for (const TrjMol& m : job.mols) LogMsg("   %s   %d\n", m.mol->name.c_str(), m.basinFrames);
    if (job.symmetrize) {
        LogMsg("  Number of frames for each symmetry group:\n");
        for (std::size_t g = 0; g < job.groups.size(); g++)
            LogMsg("   %6d   %d\n", static_cast<int>(g) + 1, job.groups[g].groupFrames);
    }
    LogMsg("  Note, the defined convergence testing window size is %d frames,\n", job.window);
    LogMsg("   but may be smaller depending on the actual available number of frames (see above).\n");
    LogMsg(" Calculating terms...\n");

    // The second pass reads the same file again and accumulates the terms.
    rc = TrjProcess(path, TrjAccumFrame, &job);
    if (rc) {
        LogMsg("Processing of trajectory has failed!\n");
        return rc;
    }
    LogMsg(" ...done\n");

    // used adds up the basin frames of all molecules. A frame that lies in several basins counts
    // once per molecule, so the percentage can exceed 100.
    int used = 0;
    for (TrjMol& m : job.mols) {
        MoleculeResults(job, m);
        used += m.basinFrames;
    }
    LogMsg("Number of frames used for all molecules: %d (%.1f%% of the total number of frames %d)\n", used,
           Percent(used, job.total), job.total);
    if (job.symmetrize) SymResults(job);
    if (job.cmpOld) CompareOld(job);
    // Dump files are closed only after every result is printed; a close failure ends the run
    // through CloseOut.
    for (TrjMol& m : job.mols) CloseOut(m.file, m.fileName);
    CloseOut(job.symFile, job.symName);
    return 0;
}
}  // namespace

int TrjInBasin(const Molecule* mol, const double x[], const double y[], const double z[])
{
    // A frame lies in the basin only when every parameter falls within inValue..inSigma, so an
    // empty list accepts every frame. The parameter's atom indices index the frame arrays
    // directly.
    for (const GeomPrm& g : mol->lists.confGeom) {
        const std::int32_t* a = g.atoms;
        double v = 0.0;
        switch (g.type) {
        case GeomPrmDistance: v = GeomDist(a[0], a[1], x, y, z); break;
        case GeomPrmAngle: v = GeomAngle(a[0], a[1], a[2], x, y, z); break;
        case GeomPrmTorsion:
            v = GeomTorsion(a[0], a[1], a[2], a[3], x, y, z);
            // Torsions are moved up by 2*pi here for the same case and reason as in
            // BasinValueLine.
            if (v < 0.0 && g.inSigma > std::numbers::pi) v += TwoPi;
            break;
        case GeomPrmOop: v = GeomOop(a[0], a[1], a[2], a[3], x, y, z); break;
        default: Fatal(Msg("Unknown parameter type: %d\n", g.type));
        }
        if (!(g.inValue <= v && v <= g.inSigma)) return 0;
    }
    return 1;
}

int TrjEdTerms(const char* path, const InpLine* line)
{
    StdoutText("Trajectory processing....");
    LogMsg("Trajectory processing.\n");
    TrjEdJob job;
    // A missing line gives result 2, the same as a line that names no molecule.
    int rc = line ? ReadKeys(*line, job) : 2;
    // The trajectory is read only after every key has been accepted.
    if (!rc) rc = Run(path, job);
    // Whatever the result, the job destructor closes any dump file that is still open.
    StdoutText(rc ? "Err\n" : "Ok\n");
    return rc;
}
