// The trajectory reader and the geometry statistics of TRJXYZ DIST, ANGLE,
// TORSION, OOP and ALLGEOM.
#include "vibration/trajectory.h"

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "core/fatal.h"
#include "core/fields.h"
#include "core/fpenv.h"
#include "core/log.h"
#include "core/parser.h"
#include "core/settings.h"
#include "molecule/bondgraph.h"
#include "molecule/geometry.h"
#include "molecule/geomprm.h"
#include "molecule/periodic.h"
#include "numerics/angles.h"
#include "numerics/runstat.h"

namespace {
// The integer at the start of line (after white space), as "%d" reads it; false
// when there is none or it leaves the int range.
bool LeadInt(const char* line, int& value)
{
    const char* p = line;
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '\v' || *p == '\f') p++;
    const char* d = p;
    if (*d == '+' || *d == '-') d++;
    if (*d < '0' || *d > '9') return false;
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(p, &end, 10);
    if (errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
    value = static_cast<int>(v);
    return true;
}

// The next white-space separated token of line from pos into tok (size bytes,
// cut); false when the line has none.
bool NextToken(const char* line, std::size_t& pos, char* tok, std::size_t size, std::size_t& len)
{
    while (line[pos] && std::strchr(" \t\r\n\v\f", line[pos])) pos++;
    if (!line[pos]) return false;
    std::size_t start = pos;
    while (line[pos] && !std::strchr(" \t\r\n\v\f", line[pos])) pos++;
    len = pos - start;
    std::size_t copy = len < size - 1 ? len : size - 1;
    std::memcpy(tok, line + start, copy);
    tok[copy] = '\0';
    return true;
}

// An atom line: symbol, x, y, z. 0 read; 7 no symbol and three finite reals within
// TrjCoordMax; 8 a symbol of other than one or two characters.
int ScanAtomLine(const char* line, int& Z, double& x, double& y, double& z)
{
    char tok[TrjLineBuf];
    std::size_t pos = 0, len = 0;
    if (!NextToken(line, pos, tok, sizeof tok, len)) return 7;
    std::size_t symLen = len;
    char c1 = tok[0], c2 = symLen > 1 ? tok[1] : ' ';
    double v[3];
    for (double& value : v) {
        std::size_t l = 0;
        if (!NextToken(line, pos, tok, sizeof tok, l)) return 7;
        if (!TextToReal(tok, value) || !std::isfinite(value) || std::fabs(value) > TrjCoordMax) return 7;
    }
    if (symLen < 1 || symLen > 2) return 8;
    Z = ElementZ(c1, c2);
    x = v[0];
    y = v[1];
    z = v[2];
    return 0;
}

// One line into buf, cleared first; false at end of file.
bool ReadLine(char* buf, std::FILE* f)
{
    std::memset(buf, 0, TrjLineBuf);
    return std::fgets(buf, static_cast<int>(TrjLineBuf), f) != nullptr;
}

// A read of the file that failed (an I/O error) ends the run, after the callback's
// abort when it was started: taken for the end of the file, it would cut the
// trajectory short without a word.
[[noreturn]] void ReadFailed(std::FILE* f, const char* path, int n, TrjFrameCb cb, void* ctx, bool started)
{
    std::fclose(f);
    if (started) cb(TrjCbAbort, n, nullptr, nullptr, nullptr, nullptr, nullptr, ctx);
    Fatal(Msg("Cannot read file '%s'", path));
}

// Returned by ReadFrames when the arrays could not grow to the atoms of a frame.
constexpr int NoMemory = -1;

// The arrays of n atoms (n checked against TrjAtomMax) grow while the first frame
// is read rather than all at once: a first line that declares millions of atoms
// costs memory only when the file holds them. false when memory is exhausted.
bool HoldAtom(std::size_t m, std::vector<int>& Z, std::vector<double>& x, std::vector<double>& y,
              std::vector<double>& z)
{
    if (m < Z.size()) return true;
    try {
        Z.push_back(0);
        x.push_back(0.0);
        y.push_back(0.0);
        z.push_back(0.0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// The frames of an open file after its first line was checked: 0, 3 to 8 or
// NoMemory.
int ReadFrames(std::FILE* f, int n, TrjFrameCb cb, void* ctx, std::vector<int>& Z,
               std::vector<double>& x, std::vector<double>& y, std::vector<double>& z)
{
    char line[TrjLineBuf];
    char comment[TrjLineBuf];
    for (;;) {
        if (!ReadLine(line, f) || line[0] == '\0') return 0;
        int count = 0;
        if (!LeadInt(line, count)) return 3;
        if (count != n) return 4;
        if (!ReadLine(line, f)) return 5;
        StrLCpy(comment, line, sizeof comment);
        for (int m = 0; m < n; m++) {
            if (!ReadLine(line, f)) return 6;
            auto mi = static_cast<std::size_t>(m);
            if (!HoldAtom(mi, Z, x, y, z)) return NoMemory;
            int rc = ScanAtomLine(line, Z[mi], x[mi], y[mi], z[mi]);
            if (rc) return rc;
        }
        if (cb(TrjCbFrame, n, Z.data(), x.data(), y.data(), z.data(), comment, ctx)) return 8;
        if (std::feof(f)) return 0;
    }
}
}  // namespace

int TrjProcess(const char* path, TrjFrameCb cb, void* ctx)
{
    std::FILE* f = OpenForReading(path);
    if (!f) {
        LogMsg("Cannot open file '%s'\n", path);
        return 1;
    }
    char line[TrjLineBuf];
    int n = 0;
    if (!ReadLine(line, f) || !LeadInt(line, n)) {
        if (std::ferror(f)) ReadFailed(f, path, n, cb, ctx, false);
        LogMsg("TrjProcess> Invalid format of trajectory file '%s'\n", path);
        std::fclose(f);
        return 1;
    }
    if (n < 1) {
        LogMsg("TrjProcess> Invalid number of defined atoms (%d) in trajectory file '%s'\n", n, path);
        std::fclose(f);
        return 1;
    }
    int rc = cb(TrjCbStart, n, nullptr, nullptr, nullptr, nullptr, nullptr, ctx);
    if (rc) {
        LogMsg("TrjProcess> cb init failed, ret=%d\n", rc);
        std::fclose(f);
        return 1;
    }
    std::vector<int> Z;
    std::vector<double> x, y, z;
    int code = n <= TrjAtomMax ? 0 : NoMemory;
    if (code == 0) {
        std::rewind(f);
        code = ReadFrames(f, n, cb, ctx, Z, x, y, z);
    }
    if (code == NoMemory) {
        std::fclose(f);
        cb(TrjCbAbort, n, nullptr, nullptr, nullptr, nullptr, nullptr, ctx);
        Fatal("Memory allocation error.");
    }
    if (std::ferror(f)) ReadFailed(f, path, n, cb, ctx, true);
    std::vector<int>().swap(Z);
    std::vector<double>().swap(x);
    std::vector<double>().swap(y);
    std::vector<double>().swap(z);
    if (code >= 3 && code <= 8 && cb(TrjCbAbort, n, nullptr, nullptr, nullptr, nullptr, nullptr, ctx))
        code = 9;
    rc = cb(TrjCbFinish, n, nullptr, nullptr, nullptr, nullptr, nullptr, ctx);
    if (rc) {
        LogMsg("TrjProcess> cb fin failed, ret=%d\n", rc);
        code = 10;
    }
    if (std::fclose(f) != 0) {
        LogMsg("TrjProcess> Cannot close file '%s'\n", path);
        code = 1;
    }
    return code;
}

// ---------------------------------------------------------------------------
// One parameter over the frames.

namespace {
struct TrjGeomJob {
    int type = 0;
    int atoms[4] = {-1, -1, -1, -1};
    RunStat stats;     // distance, angle or out-of-plane angle
    WrapStat torsion;  // torsion
    char dataout[TrjPathSize] = {0};
    std::FILE* file = nullptr;
};

int AtomsOfType(int type)
{
    switch (type) {
    case GeomPrmDistance: return 2;
    case GeomPrmAngle: return 3;
    case GeomPrmTorsion:
    case GeomPrmOop: return 4;
    default: return 0;
    }
}

// The number after "X2=" of the comment as the weight of the frame; false with the
// message logged.
bool FrameWeight(const char* comment, double& w)
{
    const char* key = std::strstr(comment, "X2=");
    if (!key) {
        LogMsg("Comment line '%s' does not contain the X2 keyword!\n", comment);
        return false;
    }
    double x2 = 0.0;
    char* end = nullptr;
    {
        FpTrapsHeld held;
        x2 = std::strtod(key + 3, &end);
    }
    // The weight exp(-(X2 * scale - shift)) must be a finite double: the exponent is
    // formed in extended precision and refused beyond the double range.
    long double arg = 0.0L;
    bool valid = end != key + 3 && std::isfinite(x2);
    if (valid) {
        arg = -(static_cast<long double>(x2) * Cfg.TrjScaleTotalQ - Cfg.TrjShiftTotalQ);
        valid = arg <= static_cast<long double>(std::log(DBL_MAX));
    }
    if (!valid) {
        LogMsg("The X2 keyword in the comment line '%s' does not contain a valid number!\n", comment);
        return false;
    }
    w = arg < -800.0L ? 0.0 : std::exp(static_cast<double>(arg));
    return true;
}

int trjp_geom_cb(int kind, int n, const int* /*Z*/, const double x[], const double y[],
                 const double z[], const char* comment, void* ctx)
{
    auto* job = static_cast<TrjGeomJob*>(ctx);
    const int* a = job->atoms;
    switch (kind) {
    case TrjCbStart: {
        int count = AtomsOfType(job->type);
        if (!count) {
            LogMsg("Error: unknown parameter type=%d\n", job->type);
            return 1;
        }
        bool low = false, high = false;
        for (int k = 0; k < count; k++) {
            if (a[k] < 0) low = true;
            if (a[k] >= n) high = true;
        }
        // Atom numbers below 1 would index before the frame's arrays.
        const char* what = low ? "smaller than 1" : "larger than available number of atoms in trajectory";
        if (low || high) {
            if (count == 2)
                LogMsg("Error: one or more atom numbers (%d,%d) are %s (%d) \n", a[0] + 1, a[1] + 1, what, n);
            else if (count == 3)
                LogMsg("Error: one or more atom numbers (%d,%d,%d) are %s (%d) \n", a[0] + 1, a[1] + 1,
                       a[2] + 1, what, n);
            else
                LogMsg("Error: one or more atom numbers (%d,%d,%d,%d) are %s (%d) \n", a[0] + 1,
                       a[1] + 1, a[2] + 1, a[3] + 1, what, n);
            return 1;
        }
        if (job->dataout[0]) {
            job->file = std::fopen(job->dataout, "w");
            if (!job->file) {
                LogMsg("Cannot open file '%s' for writing!\n", job->dataout);
                return 1;
            }
        }
        return 0;
    }
    case TrjCbFrame: {
        double v = 0.0, v2 = 0.0;
        switch (job->type) {
        case GeomPrmDistance: v = GeomDist(a[0], a[1], x, y, z); break;
        case GeomPrmAngle: v = GeomAngle(a[0], a[1], a[2], x, y, z); break;
        case GeomPrmTorsion:
            v = GeomTorsion(a[0], a[1], a[2], a[3], x, y, z);
            v2 = TurnAngle(v);
            break;
        default: v = GeomOop(a[0], a[1], a[2], a[3], x, y, z); break;
        }
        if (job->file) {
            if (job->type == GeomPrmDistance)
                std::fprintf(job->file, "% 20.10f\n", v);
            else if (job->type == GeomPrmTorsion)
                std::fprintf(job->file, "% 20.10f % 20.10f\n", v * DegPerRad, v2 * DegPerRad);
            else
                std::fprintf(job->file, "% 20.10f\n", v * DegPerRad);
        }
        const bool torsion = job->type == GeomPrmTorsion;
        if (Cfg.TrjWeightedStats != 1) {
            if (torsion) wrapstat_add(job->torsion, v);
            else stat_add(job->stats, v);
            return 0;
        }
        double w = 0.0;
        if (!FrameWeight(comment, w)) return 1;
        if (torsion) wrapstat_add_weighted(job->torsion, v, w);
        else stat_add_weighted(job->stats, v, w);
        return 0;
    }
    case TrjCbFinish:
        if (job->file) {
            int rc = CloseWritten(job->file);
            job->file = nullptr;
            if (rc != 0) {
                LogMsg("trjp_geom_cb> Cannot close file '%s'\n", job->dataout);
                return 1;
            }
        }
        return 0;
    default: return 0;
    }
}

// ALLGEOM: the parameters of the first frame's bond graph and their moments.
struct TrjAllGeomState {
    int count = 0;
    std::vector<GeomPrm> list;
    std::vector<RunStat> stats;     // per entry; torsions use their entry of torsions
    std::vector<WrapStat> torsions;
};

int trjp_allgeom_cb(int kind, int n, const int Z[], const double x[], const double y[],
                    const double z[], const char* /*comment*/, void* ctx)
{
    if (kind != TrjCbFrame) return 0;
    auto* st = static_cast<TrjAllGeomState*>(ctx);
    if (st->list.empty()) {
        std::vector<std::int32_t> z32(Z, Z + n);
        if (MolBondGraph(n, z32.data(), x, y, z, 0, nullptr, nullptr, st->list)) return 1;
        if (st->list.empty()) return 1;
        FatalOnAllocFail([&] {
            st->stats.assign(st->list.size(), RunStat{});
            st->torsions.assign(st->list.size(), WrapStat{});
        });
        for (RunStat& s : st->stats) stat_init(s);
        for (WrapStat& s : st->torsions) wrapstat_init(s);
        st->count = static_cast<int>(st->list.size());
    }
    for (std::size_t p = 0; p < st->list.size(); p++) {
        GeomPrm& g = st->list[p];
        const std::int32_t* a = g.atoms;
        switch (g.type) {
        case GeomPrmDistance: g.value = GeomDist(a[0], a[1], x, y, z); break;
        case GeomPrmAngle: g.value = GeomAngle(a[0], a[1], a[2], x, y, z); break;
        case GeomPrmTorsion: g.value = GeomTorsion(a[0], a[1], a[2], a[3], x, y, z); break;
        case GeomPrmOop: g.value = GeomOop(a[0], a[1], a[2], a[3], x, y, z); break;
        default: break;
        }
        if (g.type == GeomPrmTorsion) wrapstat_add(st->torsions[p], g.value);
        else stat_add(st->stats[p], g.value);
    }
    return 0;
}
}  // namespace

int TrjGeomStat(const char* path, int type, int i, int j, int k, int l, const InpLine* line)
{
    TrjGeomJob job;
    job.type = type;
    job.atoms[0] = i;
    job.atoms[1] = j;
    job.atoms[2] = k;
    job.atoms[3] = l;
    if (line)
        for (int q = 0; q < line->nkv(); q++)
            if (line->keys[static_cast<std::size_t>(q)] == "Dataout")
                StrLCpy(job.dataout, line->values[static_cast<std::size_t>(q)].c_str(), sizeof job.dataout);
    stat_init(job.stats);
    wrapstat_init(job.torsion);
    int rc = TrjProcess(path, trjp_geom_cb, &job);
    if (job.file) std::fclose(job.file);  // only after a start that failed past the open
    if (rc) return rc;
    stat_finish(job.stats);
    const RunStat* s = type == GeomPrmTorsion ? &wrapstat_finish(job.torsion) : &job.stats;
    double f = type == GeomPrmDistance ? 1.0 : DegPerRad;
    int n = static_cast<int>(s->n);
    double sd = std::sqrt(s->var > 0.0 ? s->var : 0.0) * f;
    switch (type) {
    case GeomPrmDistance:
        LogMsg("Trj> Distance(%d,%d): Mean=%.6f Stdev=%.1e Skew=%.4f Kurt=%.4f (SSize=%d, TrjWeightedStats=%d)\n",
               i + 1, j + 1, s->mean, sd, s->skew, s->kurt, n, Cfg.TrjWeightedStats);
        break;
    case GeomPrmAngle:
        LogMsg("Trj> Angle(%d,%d,%d): Mean=%.6f Stdev=%.1e Skew=%.4f Kurt=%.4f (SSize=%d, TrjWeightedStats=%d)\n",
               i + 1, j + 1, k + 1, s->mean * f, sd, s->skew, s->kurt, n, Cfg.TrjWeightedStats);
        break;
    case GeomPrmTorsion:
        LogMsg("Trj> Torsion(%d,%d,%d,%d): Mean=%.6f Stdev=%.1e Skew=%.4f Kurt=%.4f (SSize=%d, "
               "TrjWeightedStats=%d)\n",
               i + 1, j + 1, k + 1, l + 1, s->mean * f, sd, s->skew, s->kurt, n, Cfg.TrjWeightedStats);
        break;
    default:
        LogMsg("Trj> Oop(%d,%d,%d,%d): Mean=%.6f Stdev=%.1e Skew=%.4f Kurt=%.4f (SSize=%d, TrjWeightedStats=%d)\n",
               i + 1, j + 1, k + 1, l + 1, s->mean * f, sd, s->skew, s->kurt, n, Cfg.TrjWeightedStats);
        break;
    }
    return 0;
}

int TrjAllGeomStat(const char* path)
{
    TrjAllGeomState st;
    int rc = TrjProcess(path, trjp_allgeom_cb, &st);
    if (rc) return rc;
    std::FILE* out = LogFile ? LogFile : stdout;
    const char* rule = " ------------------------------------------------------------------------\n";
    std::fputs(rule, out);
    std::fputs("  No.  Type       i    j    k    l       Mean     Stdev.    Skew.   Kurt.\n", out);
    std::fputs(rule, out);
    for (std::size_t p = 0; p < st.list.size(); p++) {
        const GeomPrm& g = st.list[p];
        stat_finish(st.stats[p]);
        // A torsion from the branch with the smaller spread, as TRJXYZ TORSION: a
        // trans torsion reads 180, not a mean near 0 with a spread of 170 degrees.
        const RunStat& s = g.type == GeomPrmTorsion ? wrapstat_finish(st.torsions[p]) : st.stats[p];
        const std::int32_t* a = g.atoms;
        int no = static_cast<int>(p) + 1;
        double sd = std::sqrt(s.var > 0.0 ? s.var : 0.0);
        switch (g.type) {
        case GeomPrmDistance:
            std::fprintf(out, " %4d dist     %4d %4d             %10.6f  %.1e  % 6.2f  % 6.2f\n", no, a[0] + 1,
                         a[1] + 1, s.mean, sd, s.skew, s.kurt);
            break;
        case GeomPrmAngle:
            std::fprintf(out, " %4d angle    %4d %4d %4d        %10.6f  %.1e  % 6.2f  % 6.2f\n", no, a[0] + 1,
                         a[1] + 1, a[2] + 1, s.mean * DegPerRad, sd * DegPerRad, s.skew, s.kurt);
            break;
        case GeomPrmTorsion:
            std::fprintf(out, " %4d torsion  %4d %4d %4d %4d  % 11.6f  %.1e  % 6.2f  % 6.2f\n", no, a[0] + 1,
                         a[1] + 1, a[2] + 1, a[3] + 1, s.mean * DegPerRad, sd * DegPerRad, s.skew, s.kurt);
            break;
        case GeomPrmOop:
            std::fprintf(out, " %4d o-o-p    %4d %4d %4d %4d  % 11.6f  %.1e  % 6.2f  % 6.2f\n", no, a[0] + 1,
                         a[1] + 1, a[2] + 1, a[3] + 1, s.mean * DegPerRad, sd * DegPerRad, s.skew, s.kurt);
            break;
        default: std::fprintf(out, "Unknown parameter type=%d\n", g.type); break;
        }
    }
    std::fprintf(out, "%s\n", rule);
    std::fflush(out);
    return 0;
}
