// SEARCH over grids and random points of refined groups.
#include "refine/search.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "core/fatal.h"
#include "core/fields.h"
#include "core/fpenv.h"
#include "core/log.h"
#include "core/parser.h"
#include "core/platform.h"
#include "core/runstate.h"
#include "core/settings.h"
#include "intensity/datasets.h"
#include "molecule/molprm.h"
#include "numerics/angles.h"
#include "numerics/divcheck.h"
#include "numerics/machar.h"
#include "numerics/random.h"
#include "refine/lsqstate.h"
#include "refine/mincalc.h"
#include "refine/minexpdata.h"
#include "refine/minfunc.h"
#include "refine/minstats.h"
#include "refine/mininit.h"
#include "refine/prmvec.h"
#include "refine/regprm.h"

// Set by SearchCommand to SearchScan or SearchRand before SearchEngine runs. SearchInit,
// SearchNextPoint, SearchProgress and PrintScanResults all branch on it.
int SearchMode = 0;
// Shared by every function here. It holds the ranges (in group order after SearchInit), every
// evaluated point, the best index, the statistics and the covariance. SearchFree resets it.
SearchState Search;

namespace {
constexpr const char* Banner =
    "SearchSearchSearchSearchSearchSearchSearchSearchSearchSearchSearchSearchSearch\n";
// Control lines hold at most 500 characters; the buffer takes one more, the line
// end and the terminating zero, so that a longer line shows.
constexpr std::size_t SearchLineMax = 500;
constexpr std::size_t SearchLineBuf = SearchLineMax + 3;
// Seed of the random points when the processor clock gives none.
constexpr long SearchSeedFallback = 333;
// The progress line: its width, and how many points and seconds at least lie
// between two of them.
constexpr int ProgressWidth = 23;
constexpr std::uint64_t ProgressPoints = 100;
constexpr double ProgressSeconds = 2.0;

// These types are kept in radians inside the model and shown in degrees in the input and tables.
bool Angular(int type)
{
    return type == PrmAngle || type == PrmDihedral;
}

// The factor from internal units to the units of the tables.
double Unit(const LsqState& st, int k)
{
    return Angular(st.groups[static_cast<std::size_t>(k)].type) ? DegPerRad : 1.0;
}

// Group (decimal), minimum, number of steps and maximum at the start of the line;
// further text is ignored. False when one of the four is missing, out of range or
// not finite. Converted with the traps held.
bool ParseRangeLine(const char* line, SearchRange& out)
{
    // Fields alternate: i = 0 and 2 are integers (group, steps) and i = 1 and 3 are reals
    // (minimum, maximum), each parsed from where the previous one stopped. "3 100.0 5 120.0" gives
    // group 3 from 100 to 120 in 5 steps.
    FpTrapsHeld held;
    const char* p = line;
    char* end = nullptr;
    long ints[2] = {0, 0};
    double reals[2] = {0.0, 0.0};
    for (int i = 0; i < 4; i++) {
        errno = 0;
        if (i % 2 == 0) {
            ints[i / 2] = std::strtol(p, &end, 10);
            if (end == p || errno == ERANGE) return false;
        } else {
            double& x = reals[i / 2];
            x = std::strtod(p, &end);
            // Values this large would make the functional leave the double range.
            if (end == p || errno == ERANGE || !std::isfinite(x) || std::fabs(x) > RegPrmValueMax) return false;
        }
        p = end;
    }
    out.group = ints[0];
    out.min = reals[0];
    out.nsteps = ints[1];
    out.max = reals[1];
    return true;
}

// The value of step j of a range: one step is its minimum.
double GridValue(const SearchRange& r, std::int64_t j)
{
    // Steps are evenly spaced and include both ends: minimum 100, maximum 120 and 5 steps give
    // 100, 105, 110, 115 and 120.
    if (r.nsteps < 2) return r.min;
    return r.min + (r.max - r.min) * static_cast<double>(j) / static_cast<double>(r.nsteps - 1);
}

// Used on every exit of SearchEngine after SearchInit. It releases the model, the state's contents
// and the search state, in that order.
void Release(LsqState& st)
{
    MinReleaseModel();
    LsqFree(st);
    SearchFree();
}

// Each point weighs exp(x2min - x2): the best point weighs 1, and a point 10 above it about
// 4.5e-5. Per-group mean, spread and extrema come from the RunStat helpers. covar is a 1-based n
// by n matrix, at least 1 by 1.
void WeightedStatistics(const LsqState& st, double x2min)
{
    const int n = st.groupCount();
    const auto un = static_cast<std::size_t>(n);
    FatalOnAllocFail([&] {
        Search.stats.assign(un, RunStat{});
        Search.covar = dmatrix1(n > 0 ? n : 1, n > 0 ? n : 1);
    });
    for (RunStat& s : Search.stats) stat_init(s);
    for (const SearchPoint& p : Search.points) {
        const double w = std::exp(x2min - p.x2);
        for (std::size_t k = 0; k < un; k++) stat_add_weighted(Search.stats[k], p.values[k], w);
    }
    for (RunStat& s : Search.stats) stat_finish(s);
    // Each pair of groups gets a weighted covariance in one running pass. mk and ml are running
    // weighted means, and c adds w times the deviation of k from its old mean times the deviation
    // of l from its new mean. c / sumw is then the weighted covariance, which is the variance on
    // the diagonal.
    for (int k = 1; k <= n; k++)
        for (int l = k; l <= n; l++) {
            const auto ik = static_cast<std::size_t>(k - 1), il = static_cast<std::size_t>(l - 1);
            double sumw = 0.0, mk = 0.0, ml = 0.0, c = 0.0;
            for (const SearchPoint& p : Search.points) {
                const double w = std::exp(x2min - p.x2);
                sumw += w;
                // Leading points whose weight underflows to 0 are skipped, which avoids dividing
                // by a zero sum.
                if (sumw == 0.0) continue;
                const double xk = p.values[ik], xl = p.values[il];
                const double mk1 = mk + w / sumw * (xk - mk);
                const double ml1 = ml + w / sumw * (xl - ml);
                c += w * (xk - mk) * (xl - ml1);
                mk = mk1;
                ml = ml1;
            }
            c = sumw != 0.0 ? c / sumw : 0.0;
            Search.covar[k][l] = c;
            Search.covar[l][k] = c;
        }
}

void StatisticsTable(const LsqState& st)
{
    const std::string rule(98, '-');
    // Search.best must already index the lowest X^2 when this runs.
    const SearchPoint& best = Search.points[static_cast<std::size_t>(Search.best)];
    LogPrint("\n");
    LogPrint("Weighted statistics with weights w=exp(-X^2):\n");
    LogPrint((rule + "\n").c_str());
    LogPrint(" Group     Value@min         Mean       Stdev     Skewness  Kurtosis        Min            Max    \n");
    LogPrint((rule + "\n").c_str());
    for (int k = 0; k < st.groupCount(); k++) {
        const RunStat& s = Search.stats[static_cast<std::size_t>(k)];
        const double u = Unit(st, k);
        // Angular groups print in degrees, while skewness and kurtosis have no unit and stay
        // unscaled. A variance that is not positive prints as standard deviation 0.
        const double sd = s.var > 0.0 ? std::sqrt(s.var) : 0.0;
        LogMsg("%6ld  % 13.8f  % 13.8f  %.4e % .2e % .2e  % 13.8f  % 13.8f\n",
               static_cast<long>(st.groups[static_cast<std::size_t>(k)].group),
               best.values[static_cast<std::size_t>(k)] * u, s.mean * u, sd * u, s.skew, s.kurt, s.min * u,
               s.max * u);
    }
    LogPrint((rule + "\n").c_str());
}

void CorrelationTables(const LsqState& st)
{
    const int n = st.groupCount();
    if (n < 2) return;
    RealMat& C = Search.covar;
    // A group whose variance is at most eps gets a zero row and column, so it shows no correlation
    // and is not divided by.
    for (int k = 1; k <= n; k++)
        if (C[k][k] <= MathInfo.eps)
            for (int l = 1; l <= n; l++) {
                C[k][l] = 0.0;
                C[l][k] = 0.0;
            }
    // The diagonal still holds the variances here and is set to 1 only afterwards, so each
    // off-diagonal entry is divided by the square root of two unchanged variances.
    for (int k = 1; k <= n; k++)
        for (int l = 1; l <= n; l++)
            if (k != l && C[k][k] != 0.0 && C[l][l] != 0.0) C[k][l] /= SqrtProduct(C[k][k], C[l][l]);
    for (int k = 1; k <= n; k++)
        if (C[k][k] != 0.0) C[k][k] = 1.0;
    LogPrint("\n Matrix of correlations:\n");
    const std::string rule77(77, '-');
    LogPrint((rule77 + "\n").c_str());
    bool large = false;
    const int width = std::min(n, 8);
    // The lower triangle is printed in column blocks of at most 8. Any off-diagonal magnitude
    // above 0.5 adds the large-correlation table.
    for (int first = 1; first <= n; first += width) {
        if (first > 1) LogPrint("\n");
        const int last = std::min(n, first + width - 1);
        for (int r = first; r <= n; r++) {
            std::string line;
            for (int c = first; c <= last && c <= r; c++) {
                line += Msg("% .4f", C[r][c]);
                if (c != r && std::fabs(C[r][c]) > 0.5) large = true;
            }
            LogPrint((line + "\n").c_str());
        }
    }
    LogPrint((rule77 + "\n").c_str());
    if (!large) return;
    const std::string rule93(93, '-');
    LogPrint("\n");
    LogPrint("Large correlations: \n");
    LogPrint((rule93 + "\n").c_str());
    LogPrint("       >0.5      |        >0.6       |       >0.7       |       >0.8      |       >0.9       \n");
    LogPrint((rule93 + "\n").c_str());
    MinLargeCorrelationRows(st, C);
    LogPrint((rule93 + " \n").c_str());
}
} // namespace

// Replaces Search.ranges. With both tags the lines come from the tagged field, otherwise from the
// whole path. ReadField is opened with 1, read with 0 and closed with -1.
int ReadSearchData(const char* path, const char* tag1, const char* tag2)
{
    LogPrint("Reading SEARCH control data....\n");
    StdoutText("Reading SEARCH control data....");
    Search.ranges.clear();
    const bool tagged = tag1 && tag2;
    FieldStream fs(tagged ? tag1 : path, tagged ? tag2 : nullptr);
    char buf[SearchLineBuf];
    if (ReadField(buf, sizeof buf, fs, 1) != 0) {
        StdoutText("Err\n");
        return 1;
    }
    const auto fail = [&]() {
        ReadField(nullptr, 0, fs, -1);
        Search.ranges.clear();
        StdoutText("Err\n");
        return 1;
    };
    while (ReadField(buf, sizeof buf, fs, 0) == 0) {
        std::size_t len = std::strlen(buf);
        while (len > 0 && (buf[len - 1] == '\n' || buf[len - 1] == '\r')) buf[--len] = '\0';
        if (len > SearchLineMax) {
            ReadField(nullptr, 0, fs, -1);
            Fatal(Msg("String '%s'\n is too long! Max allowed length is %d.", buf, static_cast<int>(SearchLineMax)));
        }
        if (buf[0] == '#') continue;
        SearchRange r;
        if (!ParseRangeLine(buf, r)) {
            LogMsg("Invalid string: %s\n", buf);
            return fail();
        }
        // Groups are numbered from 1, and at least one step is needed. Each failure empties the
        // ranges, so no partial set survives.
        if (r.group < 1) {
            LogMsg("Invalid group number %ld\n", static_cast<long>(r.group));
            return fail();
        }
        if (r.nsteps < 1) {
            LogMsg("Invalid number of steps %ld\n", static_cast<long>(r.nsteps));
            return fail();
        }
        FatalOnAllocFail([&] { Search.ranges.push_back(r); });
    }
    ReadField(nullptr, 0, fs, -1);
    if (Search.ranges.empty()) {
        LogPrint(" ....no parameters were found.\n");
        StdoutText("Err\n");
        return 1;
    }
    StdoutText("Ok\n");
    LogPrint(" ....ok.\n");
    return 0;
}

// The steps run in this order: functional, derivatives, then the model for exactly the range
// groups (through a copy of the command whose ints are those group numbers). Then every range
// group is checked to have been collected, and finally the data are set up.
int SearchInit(LsqState* st, const InpLine& line)
{
    st->kind = LsqStructure;
    Search.st = st;
    InpLine command = line;
    FatalOnAllocFail([&] {
        command.ints.clear();
        for (const SearchRange& r : Search.ranges) command.ints.push_back(static_cast<long>(r.group));
    });
    st->funcs = MinInitFunc(line.word(1));
    if (st->funcs == 0) {
        LogPrint("SEARCH> Initialization of functional failed.\n");
        return 1;
    }
    MinInitDeriv(st);
    int r = MinInitModelSearch(st, &command);
    if (r != 0) {
        LogMsg("SEARCH> Initialization of model failed (ret=%d)\n", r);
        return r;
    }
    for (const SearchRange& range : Search.ranges)
        if (MinRegGroup(st, range.group) < 0) {
            LogMsg("SEARCH> Cannot find parameters in group %ld.\n", static_cast<long>(range.group));
            return 1;
        }
    r = MinInitExpData(st, &command);
    if (r != 0) {
        LogMsg("SEARCH> Initialization of data failed (ret=%d)\n", r);
        return r;
    }
    // The ranges are rebuilt in the order of st->groups, so range i drives group i through v[i +
    // 1]. When two lines name one group, the first wins. Angular limits move from degrees to
    // radians.
    std::vector<SearchRange> byGroup;
    FatalOnAllocFail([&] { byGroup.resize(static_cast<std::size_t>(st->groupCount())); });
    for (int k = 0; k < st->groupCount(); k++) {
        const MinPrm& p = st->groups[static_cast<std::size_t>(k)];
        SearchRange& out = byGroup[static_cast<std::size_t>(k)];
        out.group = p.group;
        for (const SearchRange& range : Search.ranges)
            if (range.group == p.group) {
                out = range;
                break;
            }
        if (out.nsteps < 1) {
            // Every refined group has a range; should one not, it stays where it is.
            out.nsteps = 1;
            out.min = out.max = MinPrmValue(p);
            continue;
        }
        if (Angular(p.type)) {
            out.min /= DegPerRad;
            out.max /= DegPerRad;
        }
    }
    Search.ranges.swap(byGroup);
    // gridPoints is the product of all step counts: ranges with 5, 10 and 4 steps give 200 points.
    Search.gridPoints = 1.0;
    // A product beyond the double range stays at the largest double: such a grid is
    // refused for its memory before its first point.
    for (const SearchRange& range : Search.ranges) {
        const auto steps = static_cast<double>(range.nsteps);
        Search.gridPoints = ProdOverflows(Search.gridPoints, steps) ? MathInfo.xmax : Search.gridPoints * steps;
    }
    Search.evaluated = 0;
    Search.evaluatedAtLine = 0;
    if (SearchMode == SearchScan) {
        for (SearchRange& range : Search.ranges) range.counter = 0;
        // The last counter starts at -1, so the first SearchNextPoint raises it to 0 and returns
        // the point with every range at its minimum.
        if (!Search.ranges.empty()) Search.ranges.back().counter = -1;
    } else {
        long seed = Cfg.SearchRngSeed;
        // A seed of 0 in the settings means one is taken from the processor clock.
        if (seed == 0) {
            const std::clock_t c = std::clock();
            seed = c > 0 ? static_cast<long>(c % LONG_MAX) : SearchSeedFallback;
        }
        ran_global(seed, RanSeedOnly);
    }
    return 0;
}

// In scan mode the counters run like an odometer, with the last range fastest: ranges of 2 and 3
// steps give (0,0), (0,1), (0,2), (1,0) and so on. After the last point every counter wraps to 0
// and 0 is returned. Random mode always returns 1, so its run ends only on time.
int SearchNextPoint(LsqState*, RealVec& v)
{
    const int n = static_cast<int>(Search.ranges.size());
    if (SearchMode == SearchScan) {
        int k = n - 1;
        for (; k >= 0; k--) {
            SearchRange& r = Search.ranges[static_cast<std::size_t>(k)];
            if (++r.counter < r.nsteps) break;
            r.counter = 0;
        }
        if (k < 0) return 0;
        for (int i = 0; i < n; i++) {
            const SearchRange& r = Search.ranges[static_cast<std::size_t>(i)];
            v[i + 1] = GridValue(r, r.counter);
        }
        return 1;
    }
    for (int i = 0; i < n; i++) {
        const SearchRange& r = Search.ranges[static_cast<std::size_t>(i)];
        // Each group takes its minimum plus the span times one ran_global draw.
        v[i + 1] = r.min + (r.max - r.min) * ran_global(0, RanCombined);
    }
    return 1;
}

void SearchProgress()
{
    const std::uint64_t p = Search.evaluated - Search.evaluatedAtLine;
    const double t = std::difftime(Search.lastPoint, Search.lastLine);
    // Both the point count and the seconds since the last line must exceed their thresholds before
    // a new line is written.
    if (p <= ProgressPoints || t <= ProgressSeconds) return;
    Search.lastLine = Search.lastPoint;
    double percent;
    // Scan progress is the share of grid points evaluated. Random progress is the share of
    // SearchTime elapsed, or 100 when no time is set.
    if (SearchMode == SearchScan)
        percent = 100.0 * static_cast<double>(Search.evaluated) / Search.gridPoints;
    else
        percent = Cfg.SearchTime > 0.0 ? 100.0 * std::difftime(Search.lastPoint, Search.start) / Cfg.SearchTime : 100.0;
    char pct[32], rate[32];
    std::snprintf(pct, sizeof pct, "%3.1f%c", percent, '%');
    std::snprintf(rate, sizeof rate, "%5.1f pts/sec", static_cast<double>(p) / t);
    // The backspaces erase the previous line, which is ProgressWidth characters wide: 6 + 2 + 15 =
    // 23.
    std::printf("%s%6s  %15s", std::string(ProgressWidth, '\b').c_str(), pct, rate);
    std::fflush(stdout);
    Search.evaluatedAtLine = Search.evaluated;
}

// The X^2 values here are those left after SearchEngine's scaling. Random mode lists every point,
// and a one-group scan lists each value with its X^2. With two or more groups, the last group's
// grid values form the columns and the next-to-last group's values start the rows. With three or
// more, a block header shows the other groups whenever the third-from-last value changes.
void PrintScanResults(LsqState* st)
{
    std::FILE* out = LogFile ? LogFile : stdout;
    const int n = st->groupCount();
    const auto un = static_cast<std::size_t>(n);
    const bool ged = st->funcs & FuncGedSms, rot = st->funcs & FuncRotConst, reg = st->funcs & FuncRegPrm;
    const auto titles = [&]() {
        if (ged) std::fputs("         wRd        ", out);
        if (rot) std::fputs("        WRMSD       ", out);
        if (reg) std::fputs("         RegQ        ", out);
    };
    if (SearchMode == SearchRand) {
        const std::string rule = " " + std::string(79, '-') + ">>>\n";
        std::fputs(" Sampling results:\n", out);
        std::fputs(rule.c_str(), out);
        std::fputs("       X^2      ", out);
        titles();
        std::fputs(" prm. values in group(s):", out);
        for (const MinPrm& p : st->groups) std::fprintf(out, " %ld", static_cast<long>(p.group));
        std::fputs("\n", out);
        std::fputs(rule.c_str(), out);
        for (const SearchPoint& p : Search.points) {
            std::fprintf(out, " %.10e  ", p.x2);
            if (ged) std::fprintf(out, " %.10e  ", p.smsWRd);
            if (rot) std::fprintf(out, " %.10e  ", p.rotWrmsd);
            if (reg) std::fprintf(out, " %.10e  ", p.x2Reg);
            for (int k = 0; k < n; k++) std::fprintf(out, " % .8e", p.values[static_cast<std::size_t>(k)] * Unit(*st, k));
            std::fputs("\n", out);
        }
        std::fprintf(out, " %s\n \n", std::string(82, '-').c_str());
        return;
    }
    if (n == 1) {
        const std::string rule = " " + std::string(88, '-') + ">>>\n";
        std::fputs(" Results of one-dimensional scan:\n", out);
        std::fputs(rule.c_str(), out);
        std::fprintf(out, " Prm. in group %ld", static_cast<long>(st->groups[0].group));
        std::fputs("         X^2      ", out);
        titles();
        std::fputs("\n", out);
        std::fputs(rule.c_str(), out);
        const double u = Unit(*st, 0);
        for (const SearchPoint& p : Search.points) {
            std::fprintf(out, " % .8e  ", p.values[0] * u);
            std::fprintf(out, " %.10e", p.x2);
            if (ged) std::fprintf(out, "   %.10e", p.smsWRd);
            if (rot) std::fprintf(out, "   %.10e", p.rotWrmsd);
            if (reg) std::fprintf(out, "   %.10e", p.x2Reg);
            std::fputs("\n", out);
        }
        std::fprintf(out, " %s\n \n", std::string(91, '-').c_str());
        return;
    }
    if (n < 2) return;
    const SearchRange& last = Search.ranges[un - 1];
    std::string dashes;
    for (std::int64_t j = 0; j < last.nsteps; j++) dashes += "------------";
    const auto head = [&]() {
        std::fprintf(out, " =================== %s\n", dashes.c_str());
        std::fputs("        BLOCS       ", out);
        for (std::int64_t j = 0; j < last.nsteps; j++) std::fprintf(out, "%12.4e", GridValue(last, j) * Unit(*st, n - 1));
        std::fputs(" \n", out);
        std::fprintf(out, " =================== %s", dashes.c_str());
    };
    std::fputs(" Multi-dimensional scan results (total functional X^2):\n \n", out);
    std::fprintf(out, " Par. %4d values:   Parameter %d values: \n", n - 1, n);
    head();
    bool blockWritten = false, rowWritten = false;
    double blockValue = 0.0, rowValue = 0.0;
    for (const SearchPoint& p : Search.points) {
        if (n > 2 && (!blockWritten || p.values[un - 3] != blockValue)) {
            std::fputs("\n", out);
            for (int k = 0; k < n - 2; k++)
                std::fprintf(out, " Par(%lu)=%f", static_cast<unsigned long>(st->groups[static_cast<std::size_t>(k)].group),
                             p.values[static_cast<std::size_t>(k)] * Unit(*st, k));
            blockWritten = true;
            blockValue = p.values[un - 3];
            rowWritten = false;
        }
        // Scan points arrive in odometer order, so a new row starts exactly when the next-to-last
        // group's value changes.
        if (!rowWritten || p.values[un - 2] != rowValue) {
            std::fprintf(out, "\n % 19.8e", p.values[un - 2] * Unit(*st, n - 2));
            rowWritten = true;
            rowValue = p.values[un - 2];
        }
        std::fprintf(out, "%12.4e", p.x2);
    }
    std::fputs("\n", out);
    head();
    std::fputs("\n \n", out);
}

// Returns Search to its state before SearchInit, with best at -1 and scale at 1.
void SearchFree()
{
    Search.points.clear();
    Search.points.shrink_to_fit();
    Search.stats.clear();
    Search.covar = RealMat();
    Search.ranges.clear();
    Search.gridPoints = 0.0;
    Search.evaluated = 0;
    Search.evaluatedAtLine = 0;
    Search.best = -1;
    Search.scale = 1.0;
    Search.st = nullptr;
}

// The state is owned here and released through Release on every return after SearchInit. The loop
// stores each point with its functional parts, and afterwards the best point is found, X^2 is
// scaled, the statistics are computed, the best point is re-evaluated and the tables are printed.
int SearchEngine(const InpLine& line)
{
    std::unique_ptr<LsqState> own;
    FatalOnAllocFail([&] { own = std::make_unique<LsqState>(); });
    LsqState* st = own.get();
    StdoutText("SEARCH engine started....");
    LogPrint("\n");
    LogPrint(Banner);
    const int r = SearchInit(st, line);
    if (r != 0) {
        LogMsg("SEARCH> Initialization failed (ret=%d).\n", r);
        Release(*st);
        return 1;
    }
    const int n = st->groupCount();
    const auto un = static_cast<std::size_t>(n);
    MinPrintExpData(st);
    MinPrintPrms(st->groups.data(), n);
    if (SearchMode == SearchScan) {
        // Every point of the grid stays in memory: a grid beyond the machine's memory
        // would fill it for hours before it failed. The size is taken in long double,
        // where a number of points near the largest double still has one.
        const long double need = (8.0L * n + 24.0L) * static_cast<long double>(Search.gridPoints);
        const long double mb = need / 1048576.0L;
        LogMsg("Number of points: %.6e\n", Search.gridPoints);
        LogMsg("Extra memory needed: %1.4Lf Mb\n", mb);
        if (PlatformMemoryExceeded(need))
            Fatal(Msg("SEARCH> Extra memory needed (%1.4Lf Mb) exceeds the memory of the machine.", mb));
    }
    RealVec v;
    FatalOnAllocFail([&] { v = dvector(1, n > 0 ? n : 1); });
    Search.points.clear();
    if (Cfg.ShowSearchInfo != 0) StdoutText(std::string(ProgressWidth, ' ').c_str());
    Search.start = Search.lastLine = std::time(nullptr);
    double x2max = -MathInfo.xmax;
    while (SearchNextPoint(st, v) != 0) {
        const double x2 = MinCalcFuncSearch(v, 0, 0, st, MathInfo.xmax);
        if (x2 > x2max) x2max = x2;
        FatalOnAllocFail([&] {
            SearchPoint p;
            p.values.resize(un);
            for (std::size_t k = 0; k < un; k++) p.values[k] = v[static_cast<int>(k) + 1];
            p.x2 = x2;
            p.smsWRd = st->smsWRd;
            p.rotWrmsd = st->rotWrmsd;
            p.x2Reg = st->x2Reg;
            Search.points.push_back(std::move(p));
        });
        Search.evaluated++;
        Search.lastPoint = std::time(nullptr);
        const double elapsed = std::difftime(Search.lastPoint, Search.start);
        // Time is checked only after the point is stored, so at least one point exists for the
        // search for the best below.
        if (elapsed > Cfg.SearchTime) {
            LogMsg("Time %1.2f seconds.\n", elapsed);
            break;
        }
        if (Cfg.ShowSearchInfo != 0) SearchProgress();
    }
    StdoutText("\nDone! \n");
    // The first of equal minima wins; the x2min and x2max logged next are taken before scaling.
    Search.best = 0;
    for (std::size_t i = 1; i < Search.points.size(); i++)
        if (Search.points[i].x2 < Search.points[static_cast<std::size_t>(Search.best)].x2)
            Search.best = static_cast<std::int64_t>(i);
    const double x2min = Search.points[static_cast<std::size_t>(Search.best)].x2;
    LogMsg("Total functional X^2: min=%.10e max=%.10e\n", x2min, x2max);
    double scaledMin = x2min;
    // With relative weighting, the scale makes the minimum equal N - n: 500 data, 3 groups and
    // x2min = 994 give a scale of 0.5 and a minimum of 497. A minimum of 0, or n >= N, keeps the
    // scale at 1.
    if (Cfg.MinAbsWeighting == 0) {
        const auto N = st->dataCount;
        Search.scale = x2min != 0.0 && un < N ? static_cast<double>(N - un) / x2min : 1.0;
        for (SearchPoint& p : Search.points) {
            // A point far above the minimum may leave the double range when scaled:
            // it has weight 0 either way.
            FpTrapsHeld held;
            const double s = p.x2 * Search.scale;
            p.x2 = std::isfinite(s) ? s : MathInfo.xmax;
        }
        scaledMin = Search.points[static_cast<std::size_t>(Search.best)].x2;
        LogMsg("X^2 has been scaled (factor=%e).\n", Search.scale);
    }
    // The weights use the scaled values, so the best point still weighs 1.
    WeightedStatistics(*st, scaledMin);
    if (Cfg.PrintSearchResults != 0) PrintScanResults(st);
    LogMsg("Total %lu points tested.\n", static_cast<unsigned long>(Search.evaluated));
    const SearchPoint& best = Search.points[static_cast<std::size_t>(Search.best)];
    for (int k = 1; k <= n; k++) v[k] = best.values[static_cast<std::size_t>(k - 1)];
    // Re-evaluating the best point leaves the model and st's smsWRd, rotWrmsd and x2Reg at that
    // point for the lines below.
    const double x2best = MinCalcFuncSearch(v, 0, 0, st, MathInfo.xmax);
    LogMsg("Total functional @ min: %.4e\n", x2best);
    if (st->funcs & FuncGedSms) LogMsg("Total sM(s) wRd @ min: %.4f\n", st->smsWRd);
    if (st->funcs & FuncRotConst) LogMsg("Rot. const. WRMSD @ min: %.4e\n", st->rotWrmsd);
    if (st->funcs & FuncRegPrm) LogMsg("Reg. prm. Q @ min: %.4e\n", st->x2Reg);
    StatisticsTable(*st);
    CorrelationTables(*st);
    Release(*st);
    LogPrint(Banner);
    return 0;
}

// The words are the type (SCAN or RAND), the functional (word 1, read by SearchInit) and the two
// tags of the control field. Every failure ends the run, so 0 is the only return.
int SearchCommand(const InpLine& line)
{
    const char* cmd = line.name.c_str();
    if (line.nword() < 2) Fatal(Msg("%s: incorrect syntax", cmd));
    if (line.words[0] == "SCAN")
        SearchMode = SearchScan;
    else if (line.words[0] == "RAND")
        SearchMode = SearchRand;
    else
        Fatal(Msg("%s: invalid type '%s'", cmd, line.word(0)));
    if (line.nword() < 4) Fatal(Msg("%s=%s: tags and functional must be defined", cmd, line.word(0)));
    CheckDataSets(line.nrange(), line.ranges.data(), 1, 1, line);
    if (ReadSearchData(InpPath, line.word(2), line.word(3)) != 0)
        Fatal(Msg("%s: reading of control data failed", cmd));
    const int r = SearchEngine(line);
    if (r != 0) Fatal(Msg("%s failed (ret=%d)", cmd, r));
    return 0;
}
