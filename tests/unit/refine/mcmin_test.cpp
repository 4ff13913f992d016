// Monte-Carlo error estimation run through the real program: the linear case whose
// samples have a closed form, the rows against the printed statistics, seeds,
// MCREAD of a run's own log and the merge into a later run, the stop rules and the
// coordinate files, SO2 with noise on its sM(s) curve at 1 and 8 threads, and the
// inputs that must end the run. Reference numbers: tests/fixtures/mc_reference.py
// and tests/fixtures/so2_refine_reference.py mc.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/unit/support/process.h"

namespace {
using Rows = std::vector<std::vector<double>>;

struct VornRun {
    ProcResult proc;
    std::string log;
};

// Runs name.inp with the input text in dir at the thread count; the log is name.log.
VornRun Vorn(const TempDir& dir, const std::string& input, const std::string& name = "input",
         const std::string& threads = "1")
{
    WriteFile(dir.file(name + ".inp"), input);
    VornRun r;
    r.proc = RunVorn({"-t", threads, name + ".inp", name + ".log"}, dir.path());
    r.log = ReadFile(dir.file(name + ".log"));
    return r;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// The rows of the first Monte-Carlo section of a log, without the cycle numbers;
// intermediate blocks are skipped. Read here independently of MCREAD.
Rows LogRows(const std::string& log)
{
    Rows rows;
    int state = 0;
    for (const std::string& l : Lines(log)) {
        if (state == 0) {
            if (l.find("Collecting statistics for") != std::string::npos) state = 1;
        } else if (state == 2) {
            if (l == " <<< End of Intermediate Results <<<") state = 1;
        } else if (l == " >>> Intermediate Results >>>") {
            state = 2;
        } else if (l == " Results >>>" || l.find("Monte-Carlo done.") != std::string::npos) {
            break;
        } else {
            std::istringstream in(l);
            long cycle = 0;
            if (!(in >> cycle)) continue;
            std::vector<double> v;
            for (double x; in >> x;) v.push_back(x);
            rows.push_back(v);
        }
    }
    return rows;
}

std::vector<double> Column(const Rows& rows, std::size_t c)
{
    std::vector<double> v;
    for (const auto& r : rows) v.push_back(r.at(c));
    return v;
}

double Mean(const std::vector<double>& v)
{
    double s = 0.0;
    for (double x : v) s += x;
    return s / static_cast<double>(v.size());
}

double Sd(const std::vector<double>& v)
{
    const double m = Mean(v);
    double s = 0.0;
    for (double x : v) s += (x - m) * (x - m);
    return std::sqrt(s / static_cast<double>(v.size() - 1));
}

// The numbers of the first line after the marker line that begins with prefix.
std::vector<double> NumbersAfter(const std::string& log, const std::string& marker, const std::string& prefix)
{
    const std::size_t at = log.find(marker);
    if (at == std::string::npos) return {};
    for (const std::string& l : Lines(log.substr(at)))
        if (l.compare(0, prefix.size(), prefix) == 0) {
            std::string rest = l.substr(prefix.size());
            // The range of a confidence line is written "lo -- hi".
            if (const std::size_t d = rest.find(" -- "); d != std::string::npos) rest.replace(d, 4, "    ");
            std::istringstream in(rest);
            std::vector<double> v;
            for (double x; in >> x;) v.push_back(x);
            return v;
        }
    return {};
}

std::size_t McminCount(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) n++;
    return n;
}

std::string Fmt(const char* fmt, double v)
{
    char b[64];
    std::snprintf(b, sizeof b, fmt, v);
    return b;
}

// One bond pulled towards 1.52 (0.01) and 1.55 (0.02); the settings are added to
// the BASE field, the commands run before STOP.
std::string McminLinear(const std::string& base, const std::string& commands = "MCMIN REGPRM\n",
                   const std::string& molecule = "hcl")
{
    return "BASE READ <base> </base>\nZMATRIX " + molecule + " FREEZM <zm> </zm>\nREGPRM INPVORN <reg> </reg>\n" +
           commands + "STOP\n<base>\nmolecules " + molecule + "\nMCRandData 1\n" + base + "</base>\n<" + molecule +
           ">\nformula HCl\n</" + molecule + ">\n<zm>\nCl\nH 1 r\nr 1.50 0.0 1\n</zm>\n<reg>\n1 1.52 0.01\n1 1.55 0.02\n</reg>\n";
}

const std::string Seeds = "MCRandDataSeed 11\nMCRandParamsSeed 22\n";

// The SO2 refinement of the end-to-end case minimize_so2_noisy as an MCMIN with the
// settings added to its BASE field.
std::string So2(const std::string& base)
{
    std::ifstream in(std::string(VORN_TEST_DATA) + "/e2e/minimize_so2_noisy/input.inp");
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    text = text.substr(text.find("<base>\n"));
    text.insert(7, base);
    return "BASE READ <base> </base>\nZMATRIX so2 FREEZM <zm> </zm>\nGEDTERMS so2 GTRM <gt> </gt>\n"
           "SMS READ <sms> </sms> 1-1\nGF so2 AUTO 0.05 Units=A\nMCMIN GEDSMS 1-1\nSTOP\n" + text;
}
} // namespace

// Each cycle's bond is the weighted mean of the two noisy targets: mean 1.526 and
// standard deviation (1/0.01^2 + 1/0.02^2)^(-1/2); X^2 is non-central chi-square
// with one degree of freedom and lambda 1.8, mean 2.8. The printed statistics are
// those of the logged rows, and the results go back into the model.
TEST(McMinimize, LinearCaseMatchesTheWeightedMeanOfTheNoisyTargets)
{
    TempDir dir;
    const VornRun r = Vorn(dir, McminLinear("MCMaxIter 4000\n" + Seeds));
    ASSERT_EQ(r.proc.status, 0) << r.proc.err;
    EXPECT_NE(r.log.find(" Degrees of freedom: 1\n"), std::string::npos);
    // No Monte-Carlo group numbers: a warning, and the data alone are randomised.
    EXPECT_NE(r.log.find(" Warning! No variables for Monte-Carlo simulation have been found.\n"), std::string::npos);
    EXPECT_NE(r.log.find(" Niter p1 RegQ X2\n"), std::string::npos);
    EXPECT_NE(r.log.find(" Collecting statistics for 3 parameters.\n"), std::string::npos);
    const Rows rows = LogRows(r.log);
    ASSERT_EQ(rows.size(), 4000u);
    const std::vector<double> x = Column(rows, 0), x2 = Column(rows, 2);
    EXPECT_NEAR(Mean(x), 1.526, 6e-4);
    EXPECT_NEAR(Sd(x), 0.0089443, 5e-4);
    EXPECT_NEAR(Mean(x2), 2.8, 0.25);
    // RegQ is the whole X^2 of this problem.
    EXPECT_EQ(Column(rows, 1), x2);
    // Intermediate reports after 1000, 2000 and 3000 cycles, the final one after 4000.
    EXPECT_EQ(McminCount(r.log, " >>> Intermediate Results >>>\n"), 3u);
    EXPECT_NE(r.log.find(" Results >>>\n Sample size = 4000\n"), std::string::npos);

    // Minimum, maximum and mean of the report are those of the rows.
    const std::vector<double> line = NumbersAfter(r.log, "\n Results >>>\n", "      1         R ");
    ASSERT_EQ(line.size(), 7u);
    double mn = x[0], mx = x[0];
    for (double v : x) {
        mn = std::fmin(mn, v);
        mx = std::fmax(mx, v);
    }
    EXPECT_EQ(Fmt("%.6e", line[0]), Fmt("%.6e", mn));
    EXPECT_EQ(Fmt("%.6e", line[1]), Fmt("%.6e", mx));
    EXPECT_NEAR(line[2], Mean(x), 2e-6);
    EXPECT_NEAR(line[4], Sd(x), 1e-4);
    // Bias: the mean minus the refined value, the weighted mean of the targets.
    EXPECT_NEAR(line[3], Mean(x) - 1.526, 2e-6);
    const std::vector<double> chi = NumbersAfter(r.log, "\n Results >>>\n", "               X2 ");
    ASSERT_EQ(chi.size(), 7u);
    EXPECT_NEAR(chi[2], Mean(x2), 1e-5 * Mean(x2));
    EXPECT_NEAR(chi[3], chi[2] - 1.8, 1e-5);

    // The shortest interval holding 68.3 % of a normal sample is about 2 sigma wide.
    const std::vector<double> conf = NumbersAfter(r.log.substr(r.log.find("\n Results >>>\n")), "for P=68.30% (Nbins=1000)", "      1         R ");
    ASSERT_EQ(conf.size(), 5u);
    EXPECT_NEAR(conf[2], 2.0 * Sd(x), 0.1 * Sd(x));
    EXPECT_NEAR(conf[4], Sd(x), 1e-4);

    // The bias moves the bond to the Monte-Carlo mean, the deviation becomes its
    // standard deviation.
    EXPECT_NE(r.log.find(" Biases have been applied to refined parameters.\n"), std::string::npos);
    EXPECT_NE(r.log.find(" Estimated standard deviations have been assigned to refined parameters.\n"),
              std::string::npos);
    EXPECT_NE(r.log.find(" Monte-Carlo done.\n"), std::string::npos);
}

// Skewness and plain kurtosis of the Gaussian rows against scipy's, whose inputs are
// the rows themselves: the program must print the moments of what it logged.
TEST(McMinimize, SkewnessAndKurtosisOfTheRowsAreTheSampleMoments)
{
    TempDir dir;
    const VornRun r = Vorn(dir, McminLinear("MCMaxIter 3000\nMCPrintInterResults 100000\n" + Seeds));
    ASSERT_EQ(r.proc.status, 0);
    const std::vector<double> x = Column(LogRows(r.log), 0);
    ASSERT_EQ(x.size(), 3000u);
    const double m = Mean(x);
    double m2 = 0.0, m3 = 0.0, m4 = 0.0;
    for (double v : x) {
        m2 += (v - m) * (v - m);
        m3 += std::pow(v - m, 3);
        m4 += std::pow(v - m, 4);
    }
    const double n = static_cast<double>(x.size());
    // scipy.stats.skew and kurtosis(fisher=False), both with bias=True.
    const double skew = (m3 / n) / std::pow(m2 / n, 1.5), kurt = (m4 / n) / ((m2 / n) * (m2 / n));
    const std::vector<double> line = NumbersAfter(r.log, "\n Results >>>\n", "      1         R ");
    ASSERT_EQ(line.size(), 7u);
    EXPECT_EQ(Fmt("% .1e", line[5]), Fmt("% .1e", skew));
    EXPECT_EQ(Fmt("% .1e", line[6]), Fmt("% .1e", kurt));
    // A normal sample: kurtosis about 3, skewness about 0 within their printed errors.
    EXPECT_NEAR(kurt, 3.0, 3.0 * std::sqrt(24.0 / n));
    EXPECT_NEAR(skew, 0.0, 3.0 * std::sqrt(6.0 / n));
    EXPECT_NE(r.log.find(Fmt(" Standard deviation for kurtosis: %e\n", std::sqrt(24.0 / n))), std::string::npos);
}

// The same seeds give the same rows; another data seed gives others.
TEST(McMinimize, SeedsReproduceEveryRow)
{
    TempDir dir;
    const VornRun a = Vorn(dir, McminLinear("MCMaxIter 50\n" + Seeds), "a");
    const VornRun b = Vorn(dir, McminLinear("MCMaxIter 50\n" + Seeds), "b");
    const VornRun c = Vorn(dir, McminLinear("MCMaxIter 50\nMCRandDataSeed 12\nMCRandParamsSeed 22\n"), "c");
    ASSERT_EQ(LogRows(a.log).size(), 50u);
    EXPECT_EQ(LogRows(a.log), LogRows(b.log));
    EXPECT_NE(LogRows(a.log), LogRows(c.log));
    EXPECT_NE(c.log.find(" Using MCRandDataSeed: 12\n Using MCRandParamsSeed: 22\n"), std::string::npos);
    const VornRun same = Vorn(dir, McminLinear("MCMaxIter 2\nMCRandDataSeed 7\nMCRandParamsSeed 7\n"), "same");
    EXPECT_NE(same.log.find(" Warning! Seeds for data and parameters are identical!\n"), std::string::npos);
}

// MCREAD takes the rows of the run's own log back, skipping the intermediate blocks;
// reading the same log twice deactivates the second set; a later MCMIN with other
// seeds merges the first set and its sample sizes add up.
TEST(McMinimize, McReadOfItsOwnLogIsMergedByALaterRun)
{
    TempDir dir;
    const VornRun first = Vorn(dir, McminLinear("MCMaxIter 4000\n" + Seeds), "first");
    ASSERT_EQ(first.proc.status, 0);
    const Rows rows = LogRows(first.log);
    const std::string commands = "MCREAD VORNMC first.log\nMCREAD VORNMC first.log\nMCMIN REGPRM\n";
    const VornRun second = Vorn(dir, McminLinear("MCMaxIter 1000\nMCRandDataSeed 33\nMCRandParamsSeed 44\n", commands), "second");
    ASSERT_EQ(second.proc.status, 0) << second.proc.err;
    EXPECT_EQ(McminCount(second.log, " Reading MC data....\n  4000 data set(s) has/have been read for 3 parameter(s).\n"), 2u);
    EXPECT_EQ(McminCount(second.log, " Warning! Duplicate seed(s) for data and/or params has/have been detected. MC data "
                                "set deactivated.\n"),
              1u);
    EXPECT_NE(second.log.find(" \n Trying to use additional MC data...\n"
                              "  Using external data set #1 (sample size 4000)\n"
                              "  Current MC simulation is incompatible with external data set #2\n"
                              " Combined results >>>\n"
                              " Sample size = 5000\n"),
              std::string::npos);
    // The combined statistics are those of both runs' rows together.
    std::vector<double> all = Column(rows, 0);
    const std::vector<double> own = Column(LogRows(second.log.substr(second.log.find("MCMIN REGPRM"))), 0);
    ASSERT_EQ(own.size(), 1000u);
    all.insert(all.end(), own.begin(), own.end());
    const std::vector<double> line = NumbersAfter(second.log, " Combined results >>>", "      1         R ");
    ASSERT_EQ(line.size(), 7u);
    EXPECT_NEAR(line[2], Mean(all), 2e-6);
    EXPECT_NEAR(line[4], Sd(all), 1e-4);

    // Seeds of the set equal to the run's: not merged.
    const VornRun third = Vorn(dir, McminLinear("MCMaxIter 10\n" + Seeds, "MCREAD VORNMC first.log\nMCMIN REGPRM\n"), "third");
    EXPECT_NE(third.log.find("  Current MC simulation is incompatible with external data set #1\n"), std::string::npos);
    EXPECT_EQ(third.log.find("Combined results"), std::string::npos);
    // Without MCUseExtData nothing is tried.
    const VornRun fourth = Vorn(dir, McminLinear("MCMaxIter 10\nMCUseExtData 0\nMCRandDataSeed 5\nMCRandParamsSeed 6\n",
                                        "MCREAD VORNMC first.log\nMCMIN REGPRM\n"),
                            "fourth");
    EXPECT_EQ(fourth.log.find("Trying to use additional MC data"), std::string::npos);
}

// MCMaxIter 0 runs the reference refinement only; MCPrintInterResults 1000 ends the
// run at the first report where every statistic has converged.
TEST(McMinimize, CycleCountAndEarlyStop)
{
    TempDir dir;
    const VornRun none = Vorn(dir, McminLinear("MCMaxIter 0\n" + Seeds), "none");
    ASSERT_EQ(none.proc.status, 0);
    EXPECT_TRUE(LogRows(none.log).empty());
    EXPECT_EQ(none.log.find("Results >>>"), std::string::npos);
    EXPECT_EQ(none.log.find("Sample size"), std::string::npos);
    EXPECT_NE(none.log.find(" Monte-Carlo done.\n"), std::string::npos);

    const VornRun stop = Vorn(dir, McminLinear("MCMaxIter 100000\nMCPrintInterResults 1000\n" + Seeds), "stop");
    ASSERT_EQ(stop.proc.status, 0);
    const std::size_t n = LogRows(stop.log).size();
    EXPECT_LT(n, 100000u);
    EXPECT_EQ(n % 1000, 0u);
    // The last intermediate report is the converged one and covers every row.
    const std::size_t last = stop.log.rfind(" >>> Intermediate Results >>>\n");
    ASSERT_NE(last, std::string::npos);
    const std::string block = stop.log.substr(last, stop.log.find("<<< End", last) - last);
    EXPECT_NE(block.find(" Sample size = " + std::to_string(n) + "\n"), std::string::npos);
    EXPECT_NE(block.find("Converged!"), std::string::npos);
    EXPECT_NE(stop.log.find(" Results >>>\n Sample size = " + std::to_string(n) + "\n"), std::string::npos);
}

// A molecule named benz with seeds 11 and 22 writes its frames to benz_11_22.xyz in
// the working folder: the atom count, the X^2 of the cycle and the coordinates.
TEST(McMinimize, CoordinatesOfEveryCycleGoToTheMoleculesFile)
{
    TempDir dir;
    std::string input = McminLinear("MCMaxIter 3\n" + Seeds, "MCMIN REGPRM\n", "benz");
    input.insert(input.find("formula HCl\n"), "MCwriteXYZ 1\n");
    const VornRun r = Vorn(dir, input);
    ASSERT_EQ(r.proc.status, 0) << r.proc.err;
    EXPECT_NE(r.log.find(" Cartesian coordinates for 'benz' will be printed to file 'benz_11_22.xyz'\n"),
              std::string::npos);
    ASSERT_TRUE(FileExists(dir.file("benz_11_22.xyz")));
    const std::vector<std::string> xyz = Lines(ReadFile(dir.file("benz_11_22.xyz")));
    ASSERT_EQ(xyz.size(), 12u);
    const Rows rows = LogRows(r.log);
    for (int f = 0; f < 3; f++) {
        EXPECT_EQ(xyz[static_cast<std::size_t>(4 * f)], "2");
        EXPECT_EQ(xyz[static_cast<std::size_t>(4 * f + 1)], Fmt("X2=%e", rows[static_cast<std::size_t>(f)][2]));
        EXPECT_EQ(xyz[static_cast<std::size_t>(4 * f + 2)].substr(0, 2), "Cl");
        // The bond of the cycle is the distance of the two atoms.
        std::istringstream a(xyz[static_cast<std::size_t>(4 * f + 2)].substr(2)),
            b(xyz[static_cast<std::size_t>(4 * f + 3)].substr(2));
        double ax, ay, az, bx, by, bz;
        a >> ax >> ay >> az;
        b >> bx >> by >> bz;
        EXPECT_NEAR(std::sqrt((ax - bx) * (ax - bx) + (ay - by) * (ay - by) + (az - bz) * (az - bz)),
                    rows[static_cast<std::size_t>(f)][0], 1e-9);
    }
}

// SO2 with noise of the curve's ESD on its sM(s) points: the spread of the refined
// values approaches the linearised standard deviations (1.250e-4 A, 0.1015 deg,
// 1.641e-4 A; a numpy Monte-Carlo of 400 cycles gives 1.310e-4, 0.1010, 1.625e-4),
// and every row is the same with 1 and 8 threads.
TEST(McMinimize, So2NoiseOnTheCurveAtOneAndEightThreads)
{
    TempDir dir;
    const std::string input = So2("MCMaxIter 400\nMCRandData 1\nMCPrintInterResults 100000\n" + Seeds);
    const VornRun one = Vorn(dir, input, "one", "1");
    ASSERT_EQ(one.proc.status, 0) << one.proc.err;
    const VornRun eight = Vorn(dir, input, "eight", "8");
    ASSERT_EQ(eight.proc.status, 0) << eight.proc.err;
    const Rows rows = LogRows(one.log);
    ASSERT_EQ(rows.size(), 400u);
    EXPECT_EQ(rows, LogRows(eight.log));
    EXPECT_NE(one.log.find(" Niter p1 p2 p3 wRd X2\n"), std::string::npos);
    EXPECT_NE(one.log.find(" Degrees of freedom: 288\n"), std::string::npos);
    EXPECT_NE(one.log.find("  Using estimated standard deviations for sM(s) curves:\n   ESD(1-1)=0.018957\n"), std::string::npos);
    const double ref[3] = {1.250e-4, 0.1015 * 0.017453292519943295, 1.641e-4};
    for (std::size_t k = 0; k < 3; k++) EXPECT_NEAR(Sd(Column(rows, k)), ref[k], 0.12 * ref[k]) << "group " << k + 1;
    EXPECT_NEAR(Mean(Column(rows, 0)), 1.4308176, 3e-5);
}

// SO2 whose GEDTERMS r_a (1.45 and 1.47 A, one r_a group) differ from its geometry
// (1.4308 A both): the refinement starts from the model's 1.4308 (the old value),
// and with nothing sampled and no noise every cycle starts from that same model and
// gives the same row; after the run without the bias the linked terms keep the
// refined offset 0, not the input's 0.02.
TEST(McMinimize, EveryCycleStartsFromTheModelOfTheSetUp)
{
    std::string input = So2("MCMaxIter 3\nMCRandParams 1\nMCApplyBias 0\n" + Seeds);
    input.replace(input.find("MCMIN GEDSMS 1-1\n"), 17, "MCMIN GEDSMS 1-1\nPRINT TERMS so2\n");
    const std::size_t zm = input.find("<zm>\n") + 5;
    input.replace(zm, input.find("</zm>", zm) - zm, "S\nO 1 1.4308\nO 1 1.4308 2 119.33\n");
    const std::size_t gt = input.find("<gt>\n") + 5;
    input.replace(gt, input.find("</gt>", gt) - gt,
                  "S1 O2 1.45 0.035 0.0 0.0 1 0\nS1 O3 1.47 0.035 0.0 0.0 1 0\nO2 O3 2.47 0.056 0.0 0.0 0 0\n");
    TempDir dir;
    const VornRun r = Vorn(dir, input);
    ASSERT_EQ(r.proc.status, 0) << r.proc.err;
    EXPECT_NE(r.log.find("\n      1      R_a+   1.4308000000e+00   1.43081"), std::string::npos) << r.log;
    const Rows rows = LogRows(r.log);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1], rows[0]);
    EXPECT_EQ(rows[2], rows[0]);
    const std::vector<double> so2 = NumbersAfter(r.log, "PRINT TERMS so2", " S1  O2 ");
    const std::vector<double> so3 = NumbersAfter(r.log, "PRINT TERMS so2", " S1  O3 ");
    ASSERT_FALSE(so2.empty());
    ASSERT_FALSE(so3.empty());
    EXPECT_NEAR(so2[0], 1.43082, 1e-5);
    EXPECT_EQ(so3[0], so2[0]);
}

// With MCCalcRotConsts every row carries A, B, C of each molecule: for the linear
// HCl B = C and B r^2 is the same in every cycle (B is inversely proportional to the
// moment of inertia mu r^2).
TEST(McMinimize, RotationalConstantsOfEveryCycle)
{
    TempDir dir;
    const VornRun r = Vorn(dir, McminLinear("MCMaxIter 20\nMCCalcRotConsts 1\n" + Seeds));
    ASSERT_EQ(r.proc.status, 0) << r.proc.err;
    EXPECT_NE(r.log.find(" Niter p1 mol1A mol1B mol1C RegQ X2\n"), std::string::npos);
    EXPECT_NE(r.log.find(" Collecting statistics for 6 parameters.\n"), std::string::npos);
    EXPECT_NE(r.log.find(" mol1=hcl\n"), std::string::npos);
    const Rows rows = LogRows(r.log);
    ASSERT_EQ(rows.size(), 20u);
    const double k = rows[0][2] * rows[0][0] * rows[0][0];
    for (const auto& row : rows) {
        ASSERT_EQ(row.size(), 6u);
        EXPECT_EQ(row[2], row[3]);
        EXPECT_NEAR(row[2] * row[0] * row[0], k, 1e-9 * k);
    }
    const std::vector<double> b = NumbersAfter(r.log, "\n Results >>>\n", "           mol1:B ");
    ASSERT_EQ(b.size(), 7u);
    EXPECT_NEAR(b[2], Mean(Column(rows, 2)), 1e-6 * b[2]);
}
