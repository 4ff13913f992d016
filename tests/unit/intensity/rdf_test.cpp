// The radial distribution function: the sine transform against closed forms, the
// merged s grid, and whole runs of CS2 whose tables are checked against the
// transform computed here independently from the first Born approximation of a
// screened Coulomb potential (the scattering factors of Born1Pot1).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "core/parser.h"
#include "core/settings.h"
#include "intensity/rdf.h"
#include "intensity/rdfcurves.h"
#include "numerics/sampler.h"
#include "tests/unit/inputfile.h"
#include "tests/unit/support/process.h"

namespace {
constexpr double RdfPi = 3.14159265358979323846;
constexpr double Ln10 = 2.302585092994045684;

// ---- the independent model of CS2 ----

// Born scattering factor of a screened Coulomb potential up to a factor common to
// all elements, which cancels in sM(s) Iat / g.
double Born(int Z, double s)
{
    const double a0 = std::sqrt(0.2800285205406577);
    const double k = std::cbrt(static_cast<double>(Z)) / (2.0 * RdfPi * a0);
    return Z / (s * s / (4.0 * RdfPi * RdfPi) + k * k);
}

// Iat / g_SS sM(s) of CS2 with the terms C-S 1.559 A (l 0.0385, twice) and S-S
// 3.114 A (l 0.043): s M / (2 f_S^2), M the sum of 2 f_a f_b exp(-l^2 s^2/2) sin(r s)/(r s).
double Cs2Reduced(double s)
{
    if (s == 0.0) return 0.0;
    const double fc = Born(6, s), fs = Born(16, s);
    auto term = [s](double fa, double fb, double r, double l) {
        return 2.0 * fa * fb * std::exp(-l * l * s * s / 2.0) * std::sin(r * s) / (r * s);
    };
    const double M = 2.0 * term(fc, fs, 1.559, 0.0385) + term(fs, fs, 3.114, 0.043);
    return s * M / (2.0 * fs * fs);
}

// r * trapz(sin(r s) v(s), s) on s = 0, 0.1, ..., smax (j * 0.1) with v = factor *
// Cs2Reduced(s) exp(-b s^2).
double Cs2Rdf(double r, double smax, double factor, double b)
{
    const int n = static_cast<int>(std::floor(smax / 0.1 + 1.0));
    double F = 0.0, prevS = 0.0, prevF = 0.0;
    for (int j = 0; j < n; j++) {
        const double s = j * 0.1;
        const double f = std::sin(r * s) * factor * Cs2Reduced(s) * std::exp(-b * s * s);
        if (j > 0) F += (0.5 * prevF + 0.5 * f) * (s - prevS);
        prevS = s;
        prevF = f;
    }
    return r * F;
}

// The r grid k dr, k = 0, 1, ..., below rmax, then rmax.
std::vector<double> UniformR(double rmax, double dr)
{
    std::vector<double> r;
    for (int k = 0; k * dr < rmax - 1e-9 * dr; k++) r.push_back(k * dr);
    r.push_back(rmax);
    return r;
}

// ---- runs ----

const char* const Cs2Fields =
    "<cs2>\nformula CS2\n</cs2>\n"
    "<xyz>\nC 0.0 0.0 0.0\nS 0.0 0.0 1.559\nS 0.0 0.0 -1.559\n</xyz>\n"
    "<gt>\nC1 S2 1.559 0.0385 0.0 0.0\nC1 S3 1.559 0.0385 0.0 0.0\nS2 S3 3.114 0.043 0.0 0.0\n</gt>\n";

struct RdfRunOut {
    ProcResult proc;
    std::string log;
};

// A run of CS2 with the BASE lines, the commands between the set-up and STOP, and
// more fields (curves) after it.
RdfRunOut RunCs2(const std::string& base, const std::string& before, const std::string& commands,
           const std::string& fields = "")
{
    TempDir dir;
    std::string in = "BASE READ <base> </base>\n" + before +
                     "MOLXYZ cs2 XYZVORN <xyz> </xyz>\nGEDTERMS cs2 GTRM <gt> </gt>\n"
                     "GF cs2 AUTO 0.05 Units=A\n" +
                     commands + "STOP\n<base>\nmolecules cs2\nEDElScatFacMethod Born1Pot1\n"
                                "EDInelScatFacMethod None\n" +
                     base + "</base>\n" + Cs2Fields + fields;
    WriteFile(dir.file("run.inp"), in);
    RdfRunOut r;
    r.proc = RunVorn({"-t", "1", "run.inp"}, dir.path());
    r.log = ReadFile(dir.file("run_1.log"));
    return r;
}

// An INT curve of category 1 at s = from/10 .. to/10 step by/10, intensity 1, with a
// third column sigma(s) when given.
std::string IntField(int from, int to, int by, const std::string& header, double (*sigma)(double) = nullptr)
{
    std::ostringstream o;
    o << "<d>\nINT1 " << header << "\n";
    char line[64];
    for (int k = from; k <= to; k += by) {
        if (sigma)
            std::snprintf(line, sizeof line, "%.1f 1.0 %.6f\n", k / 10.0, sigma(k / 10.0));
        else
            std::snprintf(line, sizeof line, "%.1f 1.0\n", k / 10.0);
        o << line;
    }
    o << "</d>\n";
    return o.str();
}

struct Row {
    double r, exp, mod, delta, esd;
};

// The rows of the n-th table "Radial distribution functions: " of the log.
std::vector<Row> Table(const std::string& log, int n = 0)
{
    std::size_t at = 0;
    for (int k = 0; k <= n; k++) {
        at = log.find(" Radial distribution functions: \n", at);
        if (at == std::string::npos) return {};
        at++;
    }
    std::istringstream in(log.substr(at));
    std::string line;
    for (int k = 0; k < 4; k++) std::getline(in, line);  // title, rule, header, rule
    std::vector<Row> rows;
    while (std::getline(in, line) && line.rfind(" -", 0) != 0) {
        Row w;
        if (std::sscanf(line.c_str(), "%lf %lf %lf %lf %lf", &w.r, &w.exp, &w.mod, &w.delta, &w.esd) != 5)
            break;
        rows.push_back(w);
    }
    return rows;
}

// |a - b| within tol of |b| (the table shows seven significant digits).
void ExpectRel(double a, double b, double tol, const std::string& what)
{
    EXPECT_LE(std::fabs(a - b), tol * std::fabs(b) + 1e-300) << what << ": " << a << " vs " << b;
}

bool RdfHas(const RdfRunOut& r, const std::string& text)
{
    return r.log.find(text) != std::string::npos;
}
} // namespace

// sin(r0 s) exp(-B s^2) has the transform r/4 sqrt(pi/B) (exp(-(r-r0)^2/4B) -
// exp(-(r+r0)^2/4B)); both methods reach it on a fine grid.
TEST(RdfTransform, ClosedFormForBothMethods)
{
    FreshRun();
    const double r0 = 2.0, B = 0.01;
    SmsCurve c;
    for (int j = 0; j <= 3000; j++) {
        const double s = j * 0.02;
        c.s.push_back(s);
        c.v.push_back(std::sin(r0 * s) * std::exp(-B * s * s));
    }
    const double r[] = {0.5, 1.0, 1.9, 2.0, 3.0};
    for (int method : {1, 2}) {
        for (int multR : {1, 0}) {
            Cfg.RdfIntegMethod = method;
            Cfg.RdfMultR = multR;
            double fm[5], fe[5];
            RdfSineTransform(c, c, 5, r, fm, fe);
            for (int k = 0; k < 5; k++) {
                const double I = 0.25 * std::sqrt(RdfPi / B) *
                                 (std::exp(-(r[k] - r0) * (r[k] - r0) / (4 * B)) -
                                  std::exp(-(r[k] + r0) * (r[k] + r0) / (4 * B)));
                const double want = multR ? r[k] * I : I;
                // qromb's relative accuracy of 1e-6 per interval adds up over 3000 intervals.
                EXPECT_NEAR(fm[k], want, method == 1 ? 1e-6 : 2e-5) << "method " << method << " r " << r[k];
                EXPECT_EQ(fm[k], fe[k]);
            }
        }
    }
    // Fewer than two points, or an unknown method: 0.
    SmsCurve one;
    one.s = {1.0};
    one.v = {5.0};
    double f1, f2;
    Cfg.RdfIntegMethod = 2;
    RdfSineTransform(one, one, 1, r, &f1, &f2);
    EXPECT_EQ(f1, 0.0);
    Cfg.RdfIntegMethod = 3;
    RdfSineTransform(c, c, 1, r, &f1, &f2);
    EXPECT_EQ(f1, 0.0);
}

TEST(RdfCurves, MergedGridKeepsOneValuePerMinDs)
{
    FreshRun();
    Cfg.MinDs = 1e-3;
    EXPECT_EQ(CmpDoubleMinDs(1.0, 1.001), 0);
    EXPECT_EQ(CmpDoubleMinDs(1.0, 1.0011), -1);
    EXPECT_EQ(CmpDoubleMinDs(2.0, 1.0), 1);
    std::vector<double> grid{1.0, 2.0, 3.0};
    const double more[] = {0.5, 2.0005, 2.5, 3.5, 1.0};
    MergedGridAdd(grid, more, 5);
    EXPECT_EQ(grid, (std::vector<double>{0.5, 1.0, 2.0, 2.5, 3.0, 3.5}));
    EXPECT_EQ(MergedGridFind(grid, 2.4995), 3);
    EXPECT_EQ(MergedGridFind(grid, 2.7), -1);
}

// A sampler that flags a segment but offers no position to split it would keep the
// refinement looping: the run ends instead.
TEST(RdfAdaptive, SamplerWithoutPositionsEndsTheRun)
{
    FreshRun();
    CurveSamplerOpt o;
    sampler_defaults(&o);
    auto smp = sampler_new(&o);
    sampler_add(smp.get(), 0, 0.0, 0.0);
    sampler_add(smp.get(), 0, 1.0, 0.0);
    smp->nflagged = 1;  // the bookkeeping says flagged, no score says so
    SmsCurve model;
    EXPECT_EXIT(RdfRefineGrid(smp.get(), model), testing::ExitedWithCode(1),
                Literal("RDF> The adaptive r grid cannot be refined: 1 segment(s) flagged, no "
                        "position offered."));
}

TEST(RdfRun, PureModelOfCs2)
{
    RdfRunOut run = RunCs2("RdfRto 4.0\nRdfPruneRlen 0.0\n", "", "RDF\n");
    ASSERT_EQ(run.proc.status, 0) << run.proc.err;
    EXPECT_NE(run.proc.out.find("Radial distribution functions....Ok\n"), std::string::npos);
    EXPECT_TRUE(RdfHas(run, "\n \n Radial distribution functions\n"
                         " -----------------------------------------------------------------\n"
                         " 0 set(s) of sM(s) data is (are) used.\n"
                         " Warning, no experimental sM(s) data defined,\n"
                         "  so pure model RDFs are calculated!\n"
                         " smin=0.000000, smax=60.000000, ds=0.100000 A^(-1).\n"
                         " Experimental and model sM(s) curves\n"
                         "  are divided by the g-function for pair with atomic numbers 16 and 16.\n"
                         "  This corresponds to an automatically chosen maximal g-function.\n\n"
                         " Experimental and model sM(s) curves are damped,\n"
                         "   damping function: exp(-0.000640*s*s)\n"
                         " Using trapezoidal rule for numerical integration.\n"
                         " \n Radial distribution functions: \n"
                         " ------------------------------------------------------------------------\n"
                         "      R     |  Experimental |     Model    |    Delta     |   St.Dev.    \n"
                         " ------------------------------------------------------------------------\n"
                         "    0.000000   0.000000e+00   0.000000e+00   0.000000e+00   0.000000e+00\n"))
        << run.log;

    const std::vector<Row> rows = Table(run.log);
    const std::vector<double> r = UniformR(4.0, 0.01);
    // 0.01 added 400 times is 3.99999999999996 and printed as 4.000000 before the last
    // row 4.0: the grid is k 0.01, so 4.0 is there once.
    ASSERT_EQ(rows.size(), 401u);
    ASSERT_EQ(r.size(), 401u);
    EXPECT_EQ(r[400], 4.0);
    for (std::size_t k = 1; k < rows.size(); k++) EXPECT_GT(rows[k].r, rows[k - 1].r) << k;
    const double b = Ln10 / 3600.0;
    double peak = 0.0;
    for (std::size_t k = 0; k < rows.size(); k++) {
        const double want = Cs2Rdf(r[k], 60.0, 1.0, b);
        ExpectRel(rows[k].mod, want, 1e-6, "model at r=" + std::to_string(r[k]));
        EXPECT_EQ(rows[k].exp, rows[k].mod);
        EXPECT_EQ(rows[k].delta, 0.0);
        EXPECT_EQ(rows[k].esd, 0.0);
        if (r[k] > 3.0 && r[k] < 3.2) peak = std::max(peak, rows[k].mod);
    }
    // Four rows worked out with numpy (tests/fixtures/rdf_cs2_check.py computes them all).
    EXPECT_EQ(rows[100].mod, 1.809538e-01);
    EXPECT_EQ(rows[156].mod, 1.056070e+01);
    EXPECT_EQ(rows[200].mod, 5.409783e-01);
    EXPECT_EQ(rows[312].mod, 1.116992e+01);
    // The S-S term alone is r/r0 times 1/4 sqrt(pi/B) exp(-(r-r0)^2/4B) near r0.
    const double B = b + 0.043 * 0.043 / 2.0;
    EXPECT_NEAR(peak, 0.25 * std::sqrt(RdfPi / B), 0.005 * 0.25 * std::sqrt(RdfPi / B));
}

// Curve 1-1 holds twice the model from 2.0 to 30.0: the scale is 2, the model below
// 2.0 is added, the blend changes nothing, the grid and damping end at s = 30.
TEST(RdfRun, ClassicVariantOnTwiceTheModel)
{
    RdfRunOut run = RunCs2("RdfRto 4.0\nRdfPruneRlen 0.0\n", "INT READ <d> </d>\n",
                        "SMS COPYMODEL 1-1\nRDF 1-1\n", IntField(20, 300, 1, "Scale=2.0"));
    ASSERT_EQ(run.proc.status, 0) << run.proc.err;
    EXPECT_TRUE(RdfHas(run, " 1 set(s) of sM(s) data is (are) used.\n"
                         " ExpNdata=281 ModNdata=301\n"
                         " ExpData/ModData Scale=2.000000 St.dev=0.000000\n"
                         " 31 model sM(s) points added on the left side (11 common points).\n"
                         " Experimental and model sM(s) curves\n"))
        << run.log;
    EXPECT_FALSE(RdfHas(run, "right side"));
    EXPECT_TRUE(RdfHas(run, "   damping function: exp(-0.002558*s*s)\n"));

    const std::vector<Row> rows = Table(run.log);
    const std::vector<double> r = UniformR(4.0, 0.01);
    ASSERT_EQ(rows.size(), r.size());
    for (std::size_t k = 0; k < rows.size(); k++) {
        const double want = Cs2Rdf(r[k], 30.0, 2.0, Ln10 / 900.0);
        ExpectRel(rows[k].mod, want, 1e-6, "model at r=" + std::to_string(r[k]));
        // The data's s values are read from text, the model's are j * 0.1.
        ExpectRel(rows[k].exp, want, 2e-6, "experimental at r=" + std::to_string(r[k]));
    }
    EXPECT_EQ(rows[156].exp, 1.444807e+01);
    EXPECT_EQ(rows[156].mod, 1.444807e+01);
    EXPECT_EQ(rows[312].exp, 1.487515e+01);
    EXPECT_EQ(rows[312].mod, 1.487515e+01);
}

// The uniform grid drops rows where both functions hardly change; its first row,
// the row at RdfRto and every local maximum and minimum of the function on the full
// grid stay.
TEST(RdfRun, PrunedUniformGrid)
{
    RdfRunOut run = RunCs2("RdfRto 5.0\n", "", "RDF\n");
    ASSERT_EQ(run.proc.status, 0) << run.proc.err;
    const std::vector<Row> rows = Table(run.log);
    ASSERT_GT(rows.size(), 20u);
    EXPECT_LT(rows.size(), 300u);
    EXPECT_EQ(rows.front().r, 0.0);
    EXPECT_EQ(rows.front().mod, 0.0);
    EXPECT_EQ(rows.back().r, 5.0);
    bool gap = false;
    for (std::size_t k = 1; k < rows.size(); k++) {
        gap = gap || rows[k].r - rows[k - 1].r > 0.015;
        ExpectRel(rows[k].mod, Cs2Rdf(rows[k].r, 60.0, 1.0, Ln10 / 3600.0), 2e-6,
                  "r=" + std::to_string(rows[k].r));
    }
    EXPECT_TRUE(gap);
    const std::vector<double> full = UniformR(5.0, 0.01);
    std::vector<double> f;
    for (double r : full) f.push_back(Cs2Rdf(r, 60.0, 1.0, Ln10 / 3600.0));
    int turns = 0;
    for (std::size_t k = 1; k + 1 < full.size(); k++) {
        if ((f[k] - f[k - 1]) * (f[k + 1] - f[k]) >= 0.0) continue;
        turns++;
        bool kept = false;
        for (const Row& row : rows) kept = kept || std::fabs(row.r - full[k]) < 1e-9;
        EXPECT_TRUE(kept) << "turn at r=" << full[k];
    }
    EXPECT_GT(turns, 10);
}

namespace {
double Sigma(double s)
{
    return 0.01 * (1.0 + 0.1 * s);
}
// The settings under which the experimental function is linear in the data: the old
// variant (no scale, no extension), no g-function, no damping.
const char* const LinearBase = "RdfRto 4.0\nRdfPruneRlen 0.0\nRdfType old\nRdfDivGf 0\nRdfDamp 0.0\n";
} // namespace

// Error propagation: the function is r trapz(sin(r s) y, s), so its derivative by
// point j is r sin(r s_j) w_j with w_j the trapezoid weight of s_j.
TEST(RdfRun, DeviationsByErrorPropagation)
{
    RdfRunOut run = RunCs2(std::string(LinearBase) + "RdfCalcStdevs 1\n", "INT READ <d> </d>\n",
                     "SMS COPYMODEL 1-1\nRDF 1-1\n",
                     IntField(20, 300, 5, "Scale=2.0 TypeStdev=sms", Sigma));
    ASSERT_EQ(run.proc.status, 0) << run.proc.err;
    EXPECT_TRUE(RdfHas(run, " Calculating standard deviations for the experimental radial distribution "
                         "function...\n  Using error propagation formula...\n"));
    EXPECT_FALSE(RdfHas(run, "Warning! No meaningful"));
    std::vector<double> s;
    for (int k = 20; k <= 300; k += 5) s.push_back(k / 10.0);
    const std::vector<Row> rows = Table(run.log);
    const std::vector<double> r = UniformR(4.0, 0.01);
    ASSERT_EQ(rows.size(), r.size());
    for (std::size_t k = 1; k < rows.size(); k++) {
        double var = 0.0;
        for (std::size_t j = 0; j < s.size(); j++) {
            const double lo = j > 0 ? s[j] - s[j - 1] : 0.0, hi = j + 1 < s.size() ? s[j + 1] - s[j] : 0.0;
            const double d = r[k] * std::sin(r[k] * s[j]) * (lo + hi) / 2.0;
            var += d * d * Sigma(s[j]) * Sigma(s[j]);
        }
        ExpectRel(rows[k].esd, std::sqrt(var), 1e-6, "esd at r=" + std::to_string(r[k]));
    }
}

TEST(RdfRun, DeviationsByMonteCarlo)
{
    const std::string field = IntField(20, 300, 5, "Scale=2.0 TypeStdev=sms", Sigma);
    const std::string base = std::string(LinearBase) + "RdfCalcStdevs 1\n";
    RdfRunOut prop = RunCs2(base, "INT READ <d> </d>\n", "SMS COPYMODEL 1-1\nRDF 1-1\n", field);
    RdfRunOut mc = RunCs2(base + "RdfMCEsdIter 400\n", "INT READ <d> </d>\n",
                    "SMS COPYMODEL 1-1\nRDF 1-1\nRDF 1-1\n", field);
    ASSERT_EQ(mc.proc.status, 0) << mc.proc.err;
    EXPECT_TRUE(RdfHas(mc, "  Using Monte-Carlo method...\n  Number of iterations: 400\n"));
    const std::vector<Row> p = Table(prop.log), a = Table(mc.log, 0), b = Table(mc.log, 1);
    ASSERT_EQ(a.size(), p.size());
    ASSERT_EQ(b.size(), p.size());
    double sum = 0.0;
    int used = 0;
    for (std::size_t k = 0; k < p.size(); k++) {
        // The generator starts from 3333 at every command; the data are restored.
        EXPECT_EQ(a[k].esd, b[k].esd);
        EXPECT_EQ(a[k].exp, b[k].exp);
        if (p[k].esd > 1e-3) {
            // 400 draws: each ratio within about 1/sqrt(800) (0.035) times a few ...
            EXPECT_NEAR(a[k].esd / p[k].esd, 1.0, 0.2) << p[k].r;
            sum += a[k].esd / p[k].esd;
            used++;
        }
    }
    // ... and their mean close to 1.
    ASSERT_GT(used, 300);
    EXPECT_NEAR(sum / used, 1.0, 0.03);

    // One iteration has no spread; a curve without deviations gets the warning.
    RdfRunOut one = RunCs2(std::string(LinearBase) + "RdfCalcStdevs 1\nRdfMCEsdIter 1\n",
                     "INT READ <d> </d>\n", "SMS COPYMODEL 1-1\nRDF 1-1\n", IntField(20, 300, 5, "Scale=2.0"));
    ASSERT_EQ(one.proc.status, 0) << one.proc.err;
    EXPECT_TRUE(RdfHas(one, " Warning! No meaningful standard deviations have been found for sM(s) 1-1!\n"));
    for (const Row& w : Table(one.log)) EXPECT_EQ(w.esd, 0.0);
}

namespace {
// Two curves of five points each, 1-1 with deviations 1 and 1-2 with 2, overlapping
// from s = 3.0 to 4.0; their sM(s) values are a and b.
const char* const TwoCurves =
    "<d>\nINT1 TypeStdev=sms\n2.0 1.0 1.0\n2.5 1.0 1.0\n3.0 1.0 1.0\n3.5 1.0 1.0\n4.0 1.0 1.0\n"
    "INT1 TypeStdev=sms\n3.0 1.0 2.0\n3.5 1.0 2.0\n4.0 1.0 2.0\n4.5 1.0 2.0\n5.0 1.0 2.0\n</d>\n"
    "<a>\n2.0 1.0\n2.5 2.0\n3.0 3.0\n3.5 4.0\n4.0 5.0\n</a>\n"
    "<b>\n3.0 8.0\n3.5 4.0\n4.0 0.0\n4.5 -1.0\n5.0 -2.0\n</b>\n";
const char* const TwoCurvesRead = "INT READ <d> </d>\nSMS READ <a> </a> 1-1\nSMS READ <b> </b> 1-2\n";
} // namespace

// The merged curve, as debug logs it before the transform: one curve's values where
// it is alone, the mean weighted by 1/sigma^2 where both lie.
TEST(RdfRun, MergesCurvesWithTheirWeights)
{
    RdfRunOut run = RunCs2(std::string(LinearBase) + "debug 1\n", TwoCurvesRead, "RDF 1-1 1-2\n", TwoCurves);
    ASSERT_EQ(run.proc.status, 0) << run.proc.err;
    const double w = 0.25;  // 1/2^2 against 1/1^2
    auto mean = [w](double a, double b) { return (a + w * b) / (1.0 + w); };
    char want[512];
    std::snprintf(want, sizeof want,
                  " RDF> Experimental curve to be Fourier-transformed:\n"
                  "  2.00000000e+00   1.00000000e+00\n  2.50000000e+00   2.00000000e+00\n"
                  "  3.00000000e+00  % .8e\n  3.50000000e+00  % .8e\n  4.00000000e+00  % .8e\n"
                  "  4.50000000e+00  -1.00000000e+00\n  5.00000000e+00  -2.00000000e+00\n",
                  mean(3.0, 8.0), mean(4.0, 4.0), mean(5.0, 0.0));
    EXPECT_TRUE(RdfHas(run, want)) << run.log;
}

TEST(RdfRun, AdaptiveGridFollowsTheModel)
{
    RdfRunOut run = RunCs2("RdfRto 4.0\nRdfAdaptiveR 1\n", "", "FUR\n");
    ASSERT_EQ(run.proc.status, 0) << run.proc.err;
    const std::vector<Row> rows = Table(run.log);
    ASSERT_GT(rows.size(), 20u);
    EXPECT_LT(rows.size(), 402u);
    EXPECT_EQ(rows.front().r, 0.0);
    EXPECT_EQ(rows.back().r, 4.0);
    for (std::size_t k = 1; k < rows.size(); k++) {
        EXPECT_GT(rows[k].r, rows[k - 1].r);
        ExpectRel(rows[k].mod, Cs2Rdf(rows[k].r, 60.0, 1.0, Ln10 / 3600.0), 2e-6,
                  "r=" + std::to_string(rows[k].r));
    }
}

TEST(RdfRun, Refusals)
{
    const std::string two = IntField(20, 300, 1, "Scale=2.0");
    struct {
        const char* name;
        std::string base, before, commands, fields;
        const char* message;
    } cases[] = {
        {"missing curve", "", "", "RDF 1-1\n", "", "Error in ED data set."},
        {"zero scale", "RdfRto 4.0\n", "SMS READ <z> </z> 1-1\n", "RDF 1-1\n",
         "<z>\n2.0 0.0\n3.0 0.0\n4.0 0.0\n5.0 0.0\n</z>\n",
         "Cannot calculate radial distribution functions!"},
        // AVERAGE of a curve with itself leaves deviations of 0, which cannot weigh
        // the overlap with another curve.
        {"zero deviation", LinearBase, TwoCurvesRead, "AVERAGE SMSS 1-1 1-1\nRDF 2-1 1-2\n", TwoCurves,
         "RDF> Curve 2-1: standard deviation 0.000000e+00 at s=3.000000 cannot weigh the overlapping "
         "curves."},
        // The blend weights step by 1/(N-1).
        {"RdfNconcat 1", "RdfRto 4.0\nRdfNconcat 1\n", "INT READ <d> </d>\n",
         "SMS COPYMODEL 1-1\nRDF 1-1\n", two,
         "RDF> RdfNconcat=1: at least 2 points are needed to blend the model into the data on the "
         "left side."},
        {"too few points", "RdfRto 4.0\n", "INT READ <d> </d>\n", "SMS COPYMODEL 1-1\nRDF 1-1\n",
         IntField(20, 60, 10, "Scale=2.0"),
         "RDF> Too few points to blend the model into the data on the left side (RdfNconcat=11, 5 "
         "experimental points, 41 model points over the data)."},
        {"too few model points", "RdfRto 4.0\nRdfType modern\nGFsmax 2.5\n", "INT READ <d> </d>\n",
         "SMS COPYMODEL 1-1\nRDF 1-1\n", two,
         "RDF> Too few points to blend the model into the data on the left side (RdfNconcat=11, "
         "281 experimental points, 6 model points over the data)."},
    };
    for (const auto& c : cases) {
        RdfRunOut run = RunCs2(c.base, c.before, c.commands, c.fields);
        EXPECT_EQ(run.proc.signal, 0) << c.name;
        EXPECT_EQ(run.proc.status, 1) << c.name;
        EXPECT_EQ(run.proc.err, std::string("Error!\n") + c.message + "\n") << c.name << "\n" << run.log;
    }

    // A molecule without terms has no longest distance to give the largest r.
    TempDir dir;
    WriteFile(dir.file("run.inp"),
              "BASE READ <base> </base>\nMOLXYZ ar XYZVORN <xyz> </xyz>\nGF ar AUTO 0.05 Units=A\n"
              "RDF\nSTOP\n<base>\nmolecules ar\nEDElScatFacMethod Born1Pot1\nEDInelScatFacMethod "
              "None\nRdfDivGf 0\n</base>\n<ar>\nformula Ar\n</ar>\n<xyz>\nAr 0.0 0.0 0.0\n</xyz>\n");
    ProcResult ar = RunVorn({"-t", "1", "run.inp"}, dir.path());
    EXPECT_EQ(ar.status, 1);
    EXPECT_EQ(ar.err, "Error!\nRDF> Cannot determine Rmax.\n");
}
