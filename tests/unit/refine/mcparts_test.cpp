// The parts of the Monte-Carlo refinement run in this process: the collection of the
// Monte-Carlo groups from real input, the sample moments against scipy, the
// shortest interval of a histogram, the statistics of samples without spread, the
// wavelength groups, and the reader of Monte-Carlo log sections with the lines it
// must refuse. Reference numbers: tests/fixtures/mc_reference.py moments.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <random>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/parser.h"
#include "core/settings.h"
#include "intensity/bglcalc.h"
#include "intensity/bgljob.h"
#include "intensity/curves.h"
#include "intensity/modint.h"
#include "molecule/gedterms.h"
#include "molecule/molecule.h"
#include "molecule/molprm.h"
#include "numerics/vector.h"
#include "refine/lsqstate.h"
#include "refine/mcgroups.h"
#include "refine/mcread.h"
#include "refine/mcstats.h"
#include "refine/minfunc.h"
#include "refine/minloop.h"
#include "refine/prmvec.h"
#include "run/interp.h"
#include "run/release.h"
#include "tests/unit/inputfile.h"
#include "tests/unit/intensity/scat_fixture.h"
#include "tests/unit/vibration/dyn_fixture.h"
#include "vibration/potential.h"

namespace {
class McGroups : public testing::Test {
protected:
    void SetUp() override { FreshRun(); }
    void TearDown() override
    {
        LsqFree(st);
        MolFreeAll();
        IntFreeAll();
    }

    // Molecules hooh (and hooh2 when two) with the z-matrix of hydrogen peroxide and
    // the Monte-Carlo lines given; settings added to BASE.
    void Load(const std::string& mc, const std::string& base = "", bool two = false, const std::string& mol = "")
    {
        const std::string zm = "O\nO 1 roo\nH 1 roh 2 ahoo\nH 2 roh 1 ahoo 3 dih\n"
                               "roo 1.45\nroh 0.97\nahoo 100.0\ndih 115.0\n";
        std::string text = "BASE READ <base> </base>\nZMATRIX hooh FREEZM <zm> </zm>\nZMATMC hooh ABSDEV <mc> </mc>\n";
        if (two) text += "ZMATRIX hooh2 FREEZM <zm2> </zm2>\nZMATMC hooh2 ABSDEV <mc2> </mc2>\n";
        text += "GOTO end\n<base>\nmolecules hooh" + std::string(two ? " hooh2" : "") + "\n" + base +
                "</base>\n<hooh>\nformula H2O2\n" + mol + "</hooh>\n<hooh2>\nformula H2O2\n" + mol +
                "</hooh2>\n<zm>\n" + zm + "</zm>\n<mc>\n" + mc + "</mc>\n<zm2>\n" + zm +
                "</zm2>\n<mc2>\nroh 4 0.01 0.01\n</mc2>\n";
        UseInput(text);
        RunCommands(InpPath);
        TakeLog();
    }

    int Collect(std::uint32_t funcs)
    {
        st.funcs = funcs;
        return McCollectPrms(&st, nullptr);
    }

    LsqState st;
};

// The hydrogen peroxide angle in radians.
constexpr double McpartsDeg = 0.017453292519943295;
} // namespace

// An angle and a dihedral with one number form one group of the angle with the
// dihedral as a link of type 5 at their difference.
TEST_F(McGroups, AngleAndDihedralShareAGroup)
{
    Load("ahoo 5 1.0 1.0\ndih 5 2.0 2.0\n");
    ASSERT_EQ(Collect(FuncGedSms), 0);
    ASSERT_EQ(st.mcGroupCount(), 1);
    const MinPrm& g = st.mcGroups[0];
    EXPECT_EQ(g.type, PrmAngle);
    EXPECT_EQ(g.group, 5);
    EXPECT_NEAR(g.startValue, 100.0 * McpartsDeg, 1e-12);
    ASSERT_EQ(g.linkCount(), 1);
    EXPECT_EQ(g.links[0].typ, PrmDihedral);
    EXPECT_NEAR(g.links[0].Delta, 15.0 * McpartsDeg, 1e-12);
    EXPECT_EQ(g.links[0].startDelta, g.links[0].Delta);
    // Sampling sets the angle and moves the dihedral with it.
    McSetPrms({90.0 * McpartsDeg}, &st);
    EXPECT_NEAR(MolQueryPrm(&MolList[0], PrmAngle, 0), 90.0 * McpartsDeg, 1e-12);
    EXPECT_NEAR(MolQueryPrm(&MolList[0], PrmDihedral, 0), 105.0 * McpartsDeg, 1e-12);
    // The bounds of the group are the angle's Monte-Carlo range.
    EXPECT_NEAR(MolQueryPrmMin(g.Mp, PrmAngle, 0), 99.0 * McpartsDeg, 1e-12);
    EXPECT_NEAR(MolQueryPrmMax(g.Mp, PrmAngle, 0), 101.0 * McpartsDeg, 1e-12);
}

// Conflicts: numbers used by quantities of different kinds end the collection with
// the message of the later quantity's row, naming the kind that holds the number.
TEST_F(McGroups, ConflictsNameTheKindThatHoldsTheNumber)
{
    Load("roo 3 0.01 0.01\nahoo 3 1.0 1.0\n");
    EXPECT_EQ(Collect(FuncGedSms), 1);
    EXPECT_NE(TakeLog().find(" Min> Groups conflict: Mol hooh, Ang 1 (Ptype=3)\n"), std::string::npos);

    LsqFree(st);
    Load("", "RegAlphaMCgroup 3\nRotAlphaMCgroup 3\n");
    EXPECT_EQ(Collect(FuncRegPrm | FuncRotConst), 1);
    EXPECT_NE(TakeLog().find(" Min> Groups conflict: RegAlpha (Ptype=19)\n"), std::string::npos);
    // Each weight alone is a group, only with its functional.
    LsqFree(st);
    EXPECT_EQ(Collect(FuncRegPrm), 0);
    ASSERT_EQ(st.mcGroupCount(), 1);
    EXPECT_EQ(st.mcGroups[0].type, PrmRegAlpha);
}

// One molecule never has a mole-fraction group; two molecules with the same MCvarx
// have one each; a bond number shared by two molecules is one group with a link.
TEST_F(McGroups, MoleFractionsAndMembersInOtherMolecules)
{
    Load("", "", false, "MCvarx 7\n");
    EXPECT_EQ(Collect(FuncGedSms), 0);
    EXPECT_EQ(st.mcGroupCount(), 0);
    EXPECT_NE(TakeLog().find(" Warning! No variables for Monte-Carlo simulation have been found.\n"),
              std::string::npos);

    LsqFree(st);
    Load("roh 4 0.01 0.01\n", "", true, "MCvarx 7\n");
    ASSERT_EQ(Collect(FuncGedSms), 0);
    ASSERT_EQ(st.mcGroupCount(), 3);
    EXPECT_EQ(st.mcGroups[0].type, PrmMolx);
    EXPECT_EQ(st.mcGroups[1].type, PrmMolx);
    EXPECT_EQ(st.mcGroups[1].Mn, 1);
    const MinPrm& bond = st.mcGroups[2];
    EXPECT_EQ(bond.type, PrmBond);
    ASSERT_EQ(bond.linkCount(), 1);
    EXPECT_EQ(bond.links[0].Mn, 1);
    EXPECT_EQ(bond.links[0].Mp, &MolList[1]);
    EXPECT_NEAR(bond.links[0].Delta, 0.0, 1e-15);
}

// Two potential coefficients with one Monte-Carlo number form one group with the
// second as a link at their difference: sampling moves both, and the group's range
// is the first coefficient's.
TEST_F(McGroups, LinkedPotentialCoefficientsMoveTogether)
{
    Molecule& d = DynInMemory({0.0, M_PI}, 0);
    d.pot.PotType = PotCos1;
    d.pot.PotCoefNum = 3;
    d.pot.potCoefs.assign(3, PotCoef{});
    const double start[3] = {0.0, 5.0, 2.0};
    for (std::size_t k = 0; k < 3; k++) d.pot.potCoefs[k].value = start[k];
    d.pot.potCoefs[1].mcGroup = 4;
    d.pot.potCoefs[2].mcGroup = 4;
    d.pot.potCoefs[1].mcMin = 4.0;
    d.pot.potCoefs[1].mcMax = 6.0;
    ASSERT_EQ(Collect(FuncGedSms), 0);
    ASSERT_EQ(st.mcGroupCount(), 1);
    const MinPrm& g = st.mcGroups[0];
    EXPECT_EQ(g.type, PrmPotCoef);
    EXPECT_EQ(g.Pn, 1);
    EXPECT_EQ(g.startValue, 5.0);
    ASSERT_EQ(g.linkCount(), 1);
    EXPECT_EQ(g.links[0].typ, PrmPotCoef);
    EXPECT_EQ(g.links[0].Pn, 2);
    EXPECT_EQ(g.links[0].Delta, -3.0);
    EXPECT_EQ(g.links[0].startDelta, -3.0);
    McSetPrms({5.75}, &st);
    EXPECT_EQ(d.pot.potCoefs[0].value, 0.0);
    EXPECT_EQ(d.pot.potCoefs[1].value, 5.75);
    EXPECT_EQ(d.pot.potCoefs[2].value, 2.75);
    EXPECT_EQ(MolQueryPrmMin(g.Mp, PrmPotCoef, 1), 4.0);
    EXPECT_EQ(MolQueryPrmMax(g.Mp, PrmPotCoef, 1), 6.0);
}

// The refined groups' links follow their members after sampling moved them.
TEST_F(McGroups, RefreshedLinksFollowTheirMembers)
{
    Load("");
    MinPrm g;
    g.type = PrmBond;
    g.Mp = &MolList[0];
    g.Pn = 0;
    MinPrmLink l;
    l.Mp = &MolList[0];
    l.Pn = 1;
    l.typ = PrmBond;
    g.links.push_back(l);
    st.groups.push_back(g);
    MolSetPrm(&MolList[0], PrmBond, 1, 1.01);
    McRefreshLinks(&st);
    EXPECT_NEAR(st.groups[0].links[0].Delta, 1.01 - 1.45, 1e-12);
}

// A wavelength group with MCLamS 0 keeps the grid; another wavelength rescales it
// by old over new; a wavelength that is not positive ends the run with the curve
// and the value.
TEST(McSetPrmsTest, WavelengthRescalesTheGrid)
{
    FreshRun();
    IntFreeAll();
    GedCurveSets.assign(1, GedCurveSet{});
    GedCurveSets[0].curves.resize(1);
    IntAllocPoints(0, 0, 3);
    GedCurve& c = GedCurveSets[0].curves[0];
    c.s = {2.0, 3.0, 4.0};
    c.Lam = 0.05;
    LsqState st;
    MinPrm p;
    p.type = PrmLambda;
    p.Mn = 0;
    p.Pn = 0;
    st.mcGroups.push_back(p);
    McSetPrms({0.05}, &st);
    EXPECT_EQ(c.s, (std::vector<double>{2.0, 3.0, 4.0}));
    McSetPrms({0.04}, &st);
    EXPECT_DOUBLE_EQ(c.s[2], 5.0);
    EXPECT_EQ(c.Lam, 0.04);
    EXPECT_EXIT(McSetPrms({0.0}, &st), testing::ExitedWithCode(1),
                Literal("McSetPrms> 1-1: Invalid wavelength (0.000000)"));
    EXPECT_EXIT(McSetPrms({-0.01}, &st), testing::ExitedWithCode(1),
                Literal("McSetPrms> 1-1: Invalid wavelength (-0.010000)"));
    IntFreeAll();
}

// Moments of 40 normal deviates (numpy default_rng(20261214).normal(1.5, 0.25)),
// plain and with weights, against numpy and scipy.stats (kurtosis plain, 3 for a
// normal distribution).
TEST(SampleStatsTest, MomentsAgainstScipy)
{
    const std::vector<double> x = {
        1.3160884110506359, 1.5577510906281071, 1.7762805059274098, 1.7571129121428055, 1.3272734690178414,
        1.7144618271313796, 1.1821171837669675, 1.4709528037329151, 1.3851491136813121, 1.4065969795470965,
        1.5491623941495982, 1.5206949892397388, 1.1539141282287029, 1.374454325589066,  1.7626383279027387,
        1.3738677406194419, 1.6202237929350005, 1.1952663379280257, 1.700471942932321,  1.9203982947071436,
        1.2065569659270015, 0.93112390407521528, 1.5317581647161962, 1.4856407523610891, 1.0497993282596543,
        1.7371926152589192, 2.0007427620913347, 1.3671249842014159, 1.2408814851739858, 2.0129936641323392,
        1.5898980532470659, 1.2725313797975968, 1.6976323711426724, 1.6521519494131593, 1.436426382027602,
        1.6709948678694624, 2.2611297796258034, 1.5114619922070951, 1.9931755406264344, 1.6891534196427085};
    const std::vector<double> w = {
        0.83863749685660216, 0.95866120347923345, 1.5912229833899785, 1.5017025814404008, 1.6753357436522478,
        0.64739707751952524, 0.53850764224033343, 1.6700172325543294, 0.77889256382379024, 0.76014347929305282,
        0.58610959462392653, 1.3198821276473813, 0.99251169280127793, 0.99749765103051469, 1.7150846456763724,
        1.8147798982703307, 1.4336068591683151, 1.2009817023875595, 0.55859563624074671, 1.4173642183628514,
        1.589773661674915,  1.260688163073072,  1.7222305736443444, 1.5621594773761127, 0.86919258641542074,
        1.065135789969532,  1.1353156322129245, 1.0324074139128419, 1.5152850853466355, 1.5492197224284219,
        1.1551673816979329, 0.78864253821692865, 1.32246738025616,  1.7538286770808602, 0.76047922293370551,
        0.77292861159320325, 1.9878200304377132, 0.98768382778673058, 1.6598328729576612, 1.2981249519875266};
    double mn, mx, mean, sd, skew, kurt;
    int count = 0;
    const double k = SampleStats(x.data(), nullptr, 40, mn, mx, mean, sd, skew, kurt, count);
    EXPECT_EQ(count, 40);
    EXPECT_EQ(mn, 0.93112390407521528);
    EXPECT_EQ(mx, 2.2611297796258034);
    EXPECT_NEAR(mean, 1.5350811733163749, 1e-14);
    EXPECT_NEAR(sd, 0.28464413458945742, 1e-14);
    EXPECT_NEAR(skew, 0.25084639601050235, 1e-12);
    EXPECT_NEAR(kurt, 2.9105020129247396, 1e-12);
    EXPECT_EQ(k, kurt);
    SampleStats(x.data(), w.data(), 40, mn, mx, mean, sd, skew, kurt, count);
    EXPECT_NEAR(mean, 1.5653394349287519, 1e-14);
    EXPECT_NEAR(sd, 0.29518137356355928, 1e-14);
    EXPECT_NEAR(skew, 0.2631102019919016, 1e-12);
    EXPECT_NEAR(kurt, 2.8343054117498796, 1e-12);
    // All values equal: no spread and no shape, never 0/0.
    const std::vector<double> same(10, 1.25);
    SampleStats(same.data(), nullptr, 10, mn, mx, mean, sd, skew, kurt, count);
    EXPECT_EQ(mean, 1.25);
    EXPECT_EQ(sd, 0.0);
    EXPECT_EQ(skew, 0.0);
    EXPECT_EQ(kurt, 0.0);
}

// The shortest run of bins whose sum exceeds p W: a single heavy bin needs a
// neighbour (the run has two ends); the whole range when no run exceeds it.
TEST(McShortestRunTest, Runs)
{
    struct Case {
        std::vector<double> h;
        double p;
        int lo, hi;
    };
    const Case cases[] = {
        {{0, 1, 2, 10, 2, 1, 0}, 0.5, 2, 3},
        {{0, 1, 2, 10, 2, 1, 0}, 0.8, 1, 3},
        {{5, 0, 0, 0, 5}, 0.9, 0, 4},
        {{1, 1, 1, 1}, 1.0, 0, 3},
        {{0, 0, 4, 0}, 0.5, 1, 2},
    };
    for (const Case& c : cases) {
        double W = 0.0;
        for (double v : c.h) W += v;
        int lo = -1, hi = -1;
        McShortestRun(c.h, c.p, W, lo, hi);
        EXPECT_EQ(lo, c.lo) << c.p;
        EXPECT_EQ(hi, c.hi) << c.p;
    }
}

namespace {
// The search by its definition: from every start bin, the bins added one by one
// until the sum passes p W, a run kept only when strictly shorter than the best.
void ShortestRunByDefinition(const std::vector<double>& h, double p, double W, int& lo, int& hi)
{
    const int B = static_cast<int>(h.size());
    lo = 0;
    hi = B > 0 ? B - 1 : 0;
    for (int a = 0; a < B; a++) {
        double sum = 0.0;
        for (int b = a; b < B && b - a < hi - lo; b++) {
            sum += h[static_cast<std::size_t>(b)];
            if (sum > p * W && b > a) {
                lo = a;
                hi = b;
                break;
            }
        }
    }
}
} // namespace

// The sliding window finds the run the definition finds, on random histograms:
// counts with many empty bins and many runs of equal width (ties), counts whose
// run sums meet p W exactly, and weights.
TEST(McShortestRunTest, SameRunAsTheDefinition)
{
    std::mt19937 gen(20261217);
    const double ps[] = {0.683, 0.954, 0.9973, 0.5, 0.25, 1.0};
    int checked = 0;
    for (int trial = 0; trial < 600; trial++) {
        const int B = static_cast<int>(gen() % 60);
        std::vector<double> h(static_cast<std::size_t>(B));
        const int kind = trial % 3;
        for (double& v : h) {
            if (kind == 0) v = static_cast<double>(gen() % 4 == 0 ? gen() % 3 : 0);
            else if (kind == 1) v = static_cast<double>(gen() % 5);
            else v = std::exp(-static_cast<double>(gen() % 1000) / 100.0);
        }
        double W = 0.0;
        for (double v : h) W += v;
        for (double p : ps) {
            // Besides p W, a target that some run's sum equals exactly.
            for (double target : {p * W, std::floor(p * W)}) {
                int lo = -1, hi = -1, rlo = -1, rhi = -1;
                McShortestRun(h, target, 1.0, lo, hi);
                ShortestRunByDefinition(h, target, 1.0, rlo, rhi);
                EXPECT_EQ(lo, rlo) << "trial " << trial << " target " << target;
                EXPECT_EQ(hi, rhi) << "trial " << trial << " target " << target;
                checked++;
            }
        }
    }
    EXPECT_EQ(checked, 600 * 6 * 2);
}

namespace {
// A fresh run with one molecule and the given number of groups, of a type without
// a value in the model, for the statistics of made-up samples.
void StatsRun(LsqState& st, int groups)
{
    FreshRun();
    MolAllocAll(1);
    MolList[0].name = "m";
    st.funcs = FuncRegPrm;
    st.mcDof = 1;
    for (int k = 0; k < groups; k++) {
        MinPrm p;
        p.type = PrmBglQ;
        p.group = k + 1;
        st.groups.push_back(p);
    }
}
} // namespace

// Samples without spread (their value as both limits), one or no histogram bin, and
// weighted statistics with an X^2 of 0 never divide by 0 (the traps are on).
TEST(McStatisticsTest, SamplesWithoutSpread)
{
    LsqState st;
    StatsRun(st, 2);
    Cfg.MCWeightedStats = 1;
    McSamples s;
    s.x2.assign(5, 0.0);
    s.prm = {std::vector<double>(5, 2.0), {1.0, 2.0, 3.0, 4.0, 5.0}};
    for (int bins : {0, 1, 1000}) {
        Cfg.MCHistBins = bins;
        st.covar = RealMat();
        EXPECT_EXIT(McStatistics(0.0, 0.0, 0.0, &st, 5, s), testing::ExitedWithCode(1),
                    Literal("Covar is not initialized!"));
        st.covar = dmatrix1(2, 2);
        McStatistics(0.0, 0.0, 0.0, &st, 5, s);
        const std::string log = TakeLog();
        EXPECT_EQ(log.find("Confidence limits") != std::string::npos, bins == 1000) << bins;
        if (bins == 1000) {
            // Every sample is 2: its value at both ends of its range.
            EXPECT_NE(log.find("      1              2.000000e+00 --  2.000000e+00   0.000000e+00  0.0e+00  0.0e+00\n"),
                      std::string::npos)
                << log;
        }
        // Weights of 1 (every X^2 is 0): the weighted variance is the sum of squares
        // over the weight sum.
        EXPECT_EQ(st.groups[0].esd, 0.0);
        EXPECT_NEAR(st.groups[1].esd, std::sqrt(2.0), 1e-12);
        EXPECT_EQ(st.covar[1][2], 0.0);
        EXPECT_NEAR(st.covar[2][2], 2.0, 1e-12);
        EXPECT_NE(log.find(" Weighted statistics are used!\n"), std::string::npos);
    }
    // X^2 values a denormal apart: the weights are formed without overflow.
    s.x2 = {0.0, 4.9e-324, 1.0, 2.0, 3.0};
    s.prm = {{-1e3, 1e3, 0.0, 1.0, 2.0}, {1.0, 2.0, 3.0, 4.0, 5.0}};
    s.prevMean.clear();
    s.prevStd.clear();
    s.converged.clear();
    Cfg.MCWeightedStats = 1;
    Cfg.MCHistBins = 2;
    st.covar = dmatrix1(2, 2);
    EXPECT_EXIT(
        {
            McStatistics(0.0, 0.0, 0.0, &st, 5, s);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
    MolFreeAll();
}

namespace {
class McReadTest : public testing::Test {
protected:
    void SetUp() override
    {
        FreshRun();
        McDataSetsFree();
    }
    void TearDown() override { McDataSetsFree(); }
    static int Read(const std::string& lines)
    {
        UseInput("STOP\n<mc>\n" + lines + "</mc>\n");
        return McRead(InpPath, "<mc>", "</mc>");
    }
};

const std::string Head = " Using MCRandDataSeed: 11\n Using MCRandParamsSeed: 22\n"
                         " Refined in each cycle parameters (in internal units) follow:\n Niter p1 RegQ X2\n"
                         " Collecting statistics for 3 parameters.\n";
} // namespace

// A section with comments and an intermediate block: the rows before and after the
// block, the header and the seeds; the final results end the reading.
TEST_F(McReadTest, RowsAroundIntermediateBlocks)
{
    ASSERT_EQ(Read(Head + "        1  1.5e+00 2.0e+00 2.0e+00\n# a comment\n >>> Intermediate Results >>>\n"
                          " Sample size = 1\n        7  9.9 9.9\n <<< End of Intermediate Results <<<\n"
                          "        2  1.6e+00 3.0e+00 3.0e+00\n Results >>>\n        3  9 9 9\n"),
              0);
    ASSERT_EQ(McDataSets.size(), 1u);
    const McDataSet& d = McDataSets[0];
    EXPECT_EQ(d.rows, 2);
    EXPECT_EQ(d.columns, 3);
    EXPECT_EQ(d.values[0], (std::vector<double>{1.5, 1.6}));
    EXPECT_EQ(d.values[2], (std::vector<double>{2.0, 3.0}));
    EXPECT_EQ(d.dataSeed, 11);
    EXPECT_EQ(d.paramsSeed, 22);
    EXPECT_EQ(d.valid, 1);
    EXPECT_EQ(McHeaderMatches(d, "Niter p1 RegQ X2\n"), 1);
    EXPECT_EQ(McHeaderMatches(d, "Niter p1 X2\n"), 0);
    EXPECT_NE(TakeLog().find("  2 data set(s) has/have been read for 3 parameter(s).\n"), std::string::npos);
    // Without the statistics line: no columns and no rows.
    ASSERT_EQ(Read(" Using MCRandDataSeed: 1\n Using MCRandParamsSeed: 2\n        1  1.0\n"), 0);
    EXPECT_EQ(McDataSets[1].rows, 0);
    EXPECT_EQ(McDataSets[1].columns, 0);
    EXPECT_EQ(McDataSets[1].hasHeader, 0);
    // A missing file: 1, and the set stays empty.
    EXPECT_EQ(McRead("/nonexistent/mc.log", nullptr, nullptr), 1);
    // The release of the run frees the sets, also twice.
    FreeAll();
    EXPECT_TRUE(McDataSets.empty());
    FreeAll();
    EXPECT_TRUE(McDataSets.empty());
}

// Lines the reader refuses, each with its message.
TEST_F(McReadTest, RefusedLines)
{
    struct Case {
        std::string lines;
        std::string message;
    };
    const Case cases[] = {
        {Head + "        1  1.5 2.0 x\n", "Expected value was not found in string '        1  1.5 2.0 x"},
        {Head + "        1  1.5 2.0\n", "Expected value was not found in string '        1  1.5 2.0"},
        {Head + "        1  1.5 2.0 1e999\n", "Expected value was not found in string '        1  1.5 2.0 1e999"},
        {Head + "        1  1.5 2.0 3.0 4.0\n",
         "Unexpected number of values (expected 3, found more then 3) in string:\n         1  1.5 2.0 3.0 4.0"},
        // "Combined results" is not the end of the rows.
        {Head + "        1  1.5 2.0 3.0\n Combined results >>>\n",
         "Expected value was not found in string ' Combined results >>>"},
        {" Using MCRandDataSeed: x\n", "Invalid string ' Using MCRandDataSeed: x"},
        {" Using MCRandParamsSeed:\n", "Invalid string ' Using MCRandParamsSeed:"},
        {" Collecting statistics for -1 parameters.\n", "Invalid string ' Collecting statistics for -1 parameters."},
        {" Collecting statistics for 3\n", "Invalid string ' Collecting statistics for 3"},
        {Head + std::string(9998, '1') + "\n", "String '111111111111111111111111111111'\n is too long! Max allowed length is 9998."},
    };
    for (const Case& c : cases)
        EXPECT_EXIT(Read(c.lines), testing::ExitedWithCode(1), Literal(c.message)) << c.lines.substr(0, 80);
    // A line of 9997 characters and its end is read.
    EXPECT_EQ(Read(" Collecting statistics for 1 parameters.\n        1 " + std::string(9986, ' ') + "1\n"), 0);
    EXPECT_EQ(McDataSets.back().rows, 1);
}

namespace {
// SO2 of the end-to-end case minimize_so2_noisy loaded in this process, ready for
// an MCMIN command given later.
class McSo2 : public ScatTest {
protected:
    void SetUp() override
    {
        ScatTest::SetUp();
        GedModelReady = 0;
        McDataSetsFree();
        std::ifstream in(std::string(VORN_TEST_DATA) + "/e2e/minimize_so2_noisy/input.inp");
        std::stringstream ss;
        ss << in.rdbuf();
        const std::string text = ss.str();
        UseInput("BASE READ <base> </base>\nZMATRIX so2 FREEZM <zm> </zm>\nGEDTERMS so2 GTRM <gt> </gt>\n"
                 "SMS READ <sms> </sms> 1-1\nGF so2 AUTO 0.05 Units=A\nGOTO end\n" +
                 text.substr(text.find("<base>\n")));
        RunCommands(InpPath);
        TakeLog();
    }
    void TearDown() override
    {
        LsqFreeLast();
        MinReleaseModel();
        ScatTest::TearDown();
    }
    // Runs MCMIN GEDSMS 1-1 with the settings; its log.
    static std::string McMin(int maxIter, int randData, int randParams, int simulate)
    {
        Cfg.MCMaxIter = maxIter;
        Cfg.MCRandData = randData;
        Cfg.MCRandParams = randParams;
        Cfg.MCSimulateData = simulate;
        Cfg.MCRandDataSeed = 11;
        Cfg.MCRandParamsSeed = 22;
        Cfg.MCApplyBias = 0;
        Cfg.MCSetStdDev = 0;
        const std::string path = InpPath;
        UseInput("MCMIN GEDSMS 1-1\nGOTO end\n");
        RunCommands(InpPath);
        StrLCpy(InpPath, path.c_str(), sizeof InpPath);
        return TakeLog();
    }
    static GedCurve& Curve() { return GedCurveSets[0].curves[0]; }
};

// The rows of a log section as text, the cycle numbers included.
std::vector<std::string> RowTexts(const std::string& log)
{
    std::vector<std::string> rows;
    std::istringstream in(log.substr(log.find("Collecting statistics for")));
    std::string l;
    std::getline(in, l);
    while (std::getline(in, l) && l.compare(0, 4, "    ") == 0) rows.push_back(l);
    return rows;
}
} // namespace

// After MCMIN the curve holds its read data, also when the data were only simulated
// from the model; a wavelength group with MCLamS 0 leaves the s grid as it is, so the
// rows are those of a run without it.
TEST_F(McSo2, CurvesKeepTheirDataAndAZeroWavelengthSpreadChangesNothing)
{
    const std::vector<double> s = Curve().s, sms = Curve().smsExp;
    const std::string plain = McMin(5, 1, 0, 0);
    ASSERT_EQ(RowTexts(plain).size(), 5u);
    EXPECT_EQ(Curve().s, s);
    EXPECT_EQ(Curve().smsExp, sms);

    Curve().MCLam = 9;
    Curve().MCLamS = 0.0;
    Curve().Lam = 0.05;
    const std::string lambda = McMin(5, 1, 1, 0);
    EXPECT_NE(lambda.find(" The following parameters are subject to random sampling:\n"), std::string::npos);
    EXPECT_NE(lambda.find("Lambda"), std::string::npos);
    EXPECT_EQ(RowTexts(lambda), RowTexts(plain));
    EXPECT_EQ(Curve().s, s);
    EXPECT_EQ(Curve().Lam, 0.05);

    const std::string simulated = McMin(3, 0, 1, 1);
    EXPECT_NE(simulated.find(" Simulating experimental data on the basis of the model.\n"), std::string::npos);
    EXPECT_EQ(Curve().s, s);
    EXPECT_EQ(Curve().smsExp, sms);
    // Nothing is randomised but the wavelength, which does not move: the data are
    // the model, and the refined values stay at the start of the cycle.
    EXPECT_NE(simulated.find(" Warning! Number of degrees of freedom is -2. Setting it to 1.\n"), std::string::npos);
}

// Noise on a rotational constant whose distribution is not the normal one (type 1,
// the only one the molecule field can name) ends the run at the first cycle.
TEST(McRotConst, OnlyNormalDistributionsGetNoise)
{
    FreshRun();
    UseInput("BASE READ <base> </base>\nZMATRIX water FREEZM <zm> </zm>\nGOTO end\n<base>\nmolecules water\n"
             "MaxIter 3\nMCRandData 1\nMCMaxIter 2\nMCRandDataSeed 11\nMCRandParamsSeed 22\n</base>\n"
             "<water>\nformula H2O\nRotConstModel rrpatm\nRotA_exp_value 835840.288\nRotA_exp_stdev 50.0\n"
             "RotA_exp_pdf_type snormal\nRotA_exp_pdf_p2 50.0\n</water>\n"
             "<zm>\nO\nH 1 roh\nH 1 roh 2 ahoh\nroh 0.9600 0.0 1\nahoh 104.00 0.0 2\n</zm>\n");
    RunCommands(InpPath);
    ASSERT_EQ(MolList[0].rot.rotA.pdfType, 1);
    MolList[0].rot.rotA.pdfType = 2;
    UseInput("MCMIN ROTCONST 1\nGOTO end\n");
    EXPECT_EXIT(RunCommands(InpPath), testing::ExitedWithCode(1),
                Literal("Unknown type 2 of PDF for experimental rotational constant."));
    LsqFreeLast();
    MolFreeAll();
}

// A sampled background Q changes the curve's background only within its cycle: after
// MCMIN the background is the one of the restored Q again.
TEST_F(McSo2, BackgroundOfTheRestoredQ)
{
    GedCurve& c = Curve();
    IntCalcModSms(0, 0);
    for (int k = 0; k < c.npts; k++) {
        const std::size_t i = static_cast<std::size_t>(k);
        const double s = c.s[i];
        c.I[i] = (0.3 + 0.02 * s - 5e-4 * s * s) * (1.0 + c.smsMod[i] / s);
        c.sigI[i] = 0.01;
    }
    c.IModel = ImodelMbgl;
    c.bglQ = 300.0;
    BglJob job;
    job.ref.cat = 0;
    job.ref.curve = 0;
    job.model = ImodelMbgl;
    job.CubSplQ = c.bglQ;
    ASSERT_EQ(BglCalc(job), 0);
    c.MCBglQG = 6;
    c.MCBglQMin = 1.0;
    c.MCBglQMax = 5.0;
    Cfg.MaxIter = 2;
    const std::string log = McMin(2, 0, 1, 0);
    ASSERT_NE(log.find("BglQ"), std::string::npos);
    EXPECT_EQ(c.bglQ, 300.0);
    // The background of Q = 300 for the model as MCMIN left it.
    const std::vector<double> after = c.bgl;
    ASSERT_EQ(BglCalc(job), 0);
    const std::vector<double> before = c.bgl;
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < before.size(); i++) EXPECT_NEAR(after[i], before[i], 1e-12 * std::fabs(before[i])) << i;
}

// The list of large correlations of the samples: perfectly (anti)correlated groups
// give exact +-1, listed from the first pair met, each cell written on its own
// (so the log sets a blank before every cell and before the line end).
TEST(McStatisticsTest, LargeCorrelationList)
{
    LsqState st;
    StatsRun(st, 3);
    Cfg.MCWeightedStats = 0;
    Cfg.MCHistBins = 0;
    McSamples s;
    s.x2.assign(5, 1.0);
    s.prm = {{1.0, 2.0, 3.0, 4.0, 5.0}, {2.0, 4.0, 6.0, 8.0, 10.0}, {5.0, 4.0, 3.0, 2.0, 1.0}};
    st.covar = dmatrix1(3, 3);
    McStatistics(0.0, 0.0, 0.0, &st, 5, s);
    const std::string log = TakeLog();
    const auto row = [](const std::string& cell) {
        std::string r;
        for (int c = 0; c < 5; c++) r += " " + cell;
        return r + " \n";
    };
    const std::string rule(93, '-');
    const std::string expected = " Large linear correlations:\n " + rule + "\n" +
                                 "        >0.5      |        >0.6       |       >0.7       |       >0.8      |       >0.9       \n " +
                                 rule + "\n" + row("[  2:  1]-> 1.000 ") + row("[  3:  1]->-1.000 ") +
                                 row("[  3:  2]->-1.000 ") + " " + rule + " \n";
    EXPECT_NE(log.find(expected), std::string::npos) << log;
    MolFreeAll();
}
