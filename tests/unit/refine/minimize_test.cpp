// The structure refinement against sM(s) curves, run in this process on SO2
// (the curves of the end-to-end cases minimize_so2_*): the normal equations against
// a numpy Jacobian, their independence of the thread count, the split of the points
// into chunks, the set-up refusals, the damping schedules, the functional words,
// the golden-section sweep and the mole-fraction limit. Reference numbers:
// tests/fixtures/so2_refine_reference.py.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/parser.h"
#include "core/threads.h"
#include "intensity/curves.h"
#include "intensity/modint.h"
#include "molecule/geomprm.h"
#include "molecule/molecule.h"
#include "molecule/molprm.h"
#include "numerics/machar.h"
#include "refine/contrib.h"
#include "refine/depesd.h"
#include "refine/goldsec.h"
#include "refine/lsqengine.h"
#include "refine/lsqstate.h"
#include "refine/mincalc.h"
#include "refine/minexpdata.h"
#include "refine/minfunc.h"
#include "refine/minimize.h"
#include "refine/mingroups.h"
#include "refine/mininit.h"
#include "refine/minstats.h"
#include "refine/prmvec.h"
#include "refine/regprm.h"
#include "run/interp.h"
#include "tests/unit/inputfile.h"
#include "tests/unit/intensity/scat_fixture.h"

namespace {
// The <sms> field of an end-to-end case, tags included.
std::string SmsField(const char* caseName)
{
    std::ifstream in(std::string(VORN_TEST_DATA) + "/e2e/" + caseName + "/input.inp");
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    const std::size_t a = text.find("<sms>\n"), b = text.find("</sms>\n");
    return text.substr(a, b + 7 - a);
}

const char* const StartZm = "S\nO 1 rso\nO 1 rso 2 aoso\nrso 1.45 0.0 1\naoso 117.0 0.0 2\n";
const char* const StartTerms = "S1 O2 1.45 0.040 0.0 0.0 0 3\nS1 O3 1.45 0.040 0.0 0.0 0 3\n"
                               "O2 O3 2.47 0.056 0.0 0.0 0 0\n";

class MinimizeTest : public ScatTest {
protected:
    void SetUp() override
    {
        ScatTest::SetUp();
        GedModelReady = 0;
    }
    void TearDown() override
    {
        LsqFree(st);
        MinReleaseModel();
        ScatTest::TearDown();
        CpuNum = 1;
    }

    // SO2 with the z-matrix and terms given, the curve of caseName as 1-1 and its
    // scattering factors; the fields follow a GOTO to a label that never comes.
    static void Load(const char* caseName, const char* zm = StartZm, const char* terms = StartTerms,
                     const std::string& more = "")
    {
        LoadCurve(SmsField(caseName), zm, terms, more);
    }
    // The same with the <sms> field given.
    static void LoadCurve(const std::string& sms, const char* zm = StartZm, const char* terms = StartTerms,
                          const std::string& more = "")
    {
        UseInput("BASE READ <base> </base>\nZMATRIX so2 FREEZM <zm> </zm>\nGEDTERMS so2 GTRM <gt> </gt>\n"
                 "SMS READ <sms> </sms> 1-1\n" + more + "GF so2 AUTO 0.05 Units=A\nGOTO fields\n"
                 "<base>\nmolecules so2\nEDElScatFacMethod Born1Pot1\nEDInelScatFacMethod None\n</base>\n"
                 "<so2>\nformula SO2\n</so2>\n<zm>\n" + std::string(zm) + "</zm>\n<gt>\n" + terms + "</gt>\n" +
                 sms);
        RunCommands(InpPath);
    }

    // The refinement of every group against 1-1 set up on `parts` chunks, with the
    // model at the current values; 0 or the first failing step's result.
    int SetUpProblem(int parts, const char* command = "MINIMIZE GEDSMS 1-1")
    {
        LsqFree(st);
        st = LsqState{};
        ParseLine(command, line);
        st.funcs = FuncGedSms;
        CpuNum = parts;
        MinInitDeriv(&st);
        if (int r = MinCollectPrms(&st, 0, &line); r != 0) return r;
        if (int r = MinInitModel(&st); r != 0) return 10 + r;
        if (int r = MinInitExpData(&st, &line); r != 0) return 20 + r;
        RealVec zero = dvector(1, st.groupCount());
        MinCalcFunc(zero, 0, &st, MathInfo.xmax);
        return 0;
    }

    // The data set-up alone for one curve 1-1 made here, one refined group.
    static int CurveOnly(const std::vector<double>& sv, const std::vector<double>& y, int parts, LsqState& s)
    {
        s.funcs = FuncGedSms;
        s.cpuCount = parts;
        s.groups.resize(1);
        GedCurveSets.assign(1, GedCurveSet{});
        GedCurveSets[0].curves.resize(1);
        IntAllocPoints(0, 0, static_cast<int>(sv.size()));
        GedCurveSets[0].curves[0].s = sv;
        GedCurveSets[0].curves[0].smsExp = y;
        GedDataReady = 1;
        InpLine l;
        ParseLine("MINIMIZE GEDSMS 1-1", l);
        return MinInitExpData(&s, &l);
    }

    LsqState st;
    InpLine line;
};
} // namespace

// J^T W J and J^T W r at the start (1.45 A, 117 deg, l 0.040 A) against central
// differences of the independent numpy model, the angle in radians.
TEST_F(MinimizeTest, NormalEquationsMatchAFiniteDifferenceJacobian)
{
    Load("minimize_so2_noisy");
    ASSERT_EQ(SetUpProblem(1), 0);
    ASSERT_EQ(st.groupCount(), 3);
    RealMat alpha = dmatrix1(3, 3);
    RealVec beta = dvector(1, 3);
    LsqAlphaBeta(3, alpha, beta, &st);
    const double JtJ[3][3] = {{19531.138529016866, 310.766495417339, 170.020405241816},
                              {310.766495417339, 130.505997503567, -66.1208542175},
                              {170.020405241816, -66.1208542175, 13490.733004468882}};
    const double Jtr[3] = {-389.835697414571, -1.001010144358, -3.223787017946};
    for (int i = 0; i < 3; i++) {
        EXPECT_NEAR(beta[i + 1], Jtr[i], 1e-6 * std::fabs(Jtr[i]) + 1e-8) << i;
        for (int j = 0; j < 3; j++) {
            EXPECT_NEAR(alpha[i + 1][j + 1], JtJ[i][j], 1e-6 * std::fabs(JtJ[i][i])) << i << "," << j;
            EXPECT_EQ(alpha[i + 1][j + 1], alpha[j + 1][i + 1]);
        }
    }
}

// Points are summed in curve order whatever the split: 1, 2, 3 and 8 chunks (blocks
// of points cut in different places) give the same bits, and the free-processor
// counter comes back to its value.
TEST_F(MinimizeTest, NormalEquationsDoNotDependOnTheThreadCount)
{
    Load("minimize_so2_noisy");
    RealMat ref;
    RealVec refBeta;
    for (int parts : {1, 2, 3, 8}) {
        ASSERT_EQ(SetUpProblem(parts), 0);
        ASSERT_EQ(st.chunkCount(), parts);
        RealMat alpha = dmatrix1(3, 3);
        RealVec beta = dvector(1, 3);
        LsqAlphaBeta(3, alpha, beta, &st);
        EXPECT_EQ(CpuNum, parts);
        EXPECT_EQ(ThrTasks, nullptr);
        EXPECT_EQ(ThrTaskCount, 0);
        if (parts == 1) {
            ref = alpha;
            refBeta = beta;
            continue;
        }
        for (int i = 1; i <= 3; i++) {
            EXPECT_EQ(std::memcmp(&beta[i], &refBeta[i], sizeof(double)), 0) << parts;
            for (int j = 1; j <= 3; j++) EXPECT_EQ(std::memcmp(&alpha[i][j], &ref[i][j], sizeof(double)), 0) << parts;
        }
    }
}

// A curve long enough (36 000 points) that the rows of the normal equations go to
// the workers in parts: 2, 3 and 8 chunks give the bits of one chunk, in alpha, beta
// and the functional's shares alike.
TEST_F(MinimizeTest, NormalEquationRowsDividedAmongWorkersKeepTheirBits)
{
    std::string sms = "<sms>\n";
    for (int i = 0; i < 36000; i++) {
        const double sv = 2.0 + 0.0008 * i;
        char text[64];
        std::snprintf(text, sizeof text, "%.4f %.12e\n", sv, 2.0 * std::sin(1.45 * sv) * std::exp(-0.0008 * sv * sv) / sv);
        sms += text;
    }
    LoadCurve(sms + "</sms>\n");
    Cfg.CalcFuncProportion = 3;
    RealMat ref, refShare;
    RealVec refBeta, refGrad;
    const auto same = [](const RealVec& u, const RealVec& v, int n) {
        return std::memcmp(u.data(), v.data(), static_cast<std::size_t>(n) * sizeof(double)) == 0;
    };
    for (int parts : {1, 2, 3, 8}) {
        ASSERT_EQ(SetUpProblem(parts), 0);
        const int n = st.groupCount();
        ASSERT_EQ(n, 3);
        RealMat alpha = dmatrix1(n, n);
        RealVec beta = dvector(1, n);
        st.alphaGed = dmatrix1(n, n);
        st.gradGed = dvector(1, n);
        LsqAlphaBeta(n, alpha, beta, &st);
        EXPECT_EQ(CpuNum, parts);
        if (parts == 1) {
            ref = alpha;
            refBeta = beta;
            refShare = st.alphaGed;
            refGrad = st.gradGed;
            EXPECT_GT(alpha[1][1], 0.0);
            EXPECT_NE(st.alphaGed[1][2], 0.0);
            continue;
        }
        EXPECT_TRUE(same(beta, refBeta, n)) << parts;
        EXPECT_TRUE(same(st.gradGed, refGrad, n)) << parts;
        for (int i = 1; i <= n; i++) {
            EXPECT_TRUE(same(alpha[i], ref[i], n)) << parts << " row " << i;
            EXPECT_TRUE(same(st.alphaGed[i], refShare[i], n)) << parts << " row " << i;
        }
    }
}

// Chunk k of n gets floor(N / n) points, the last one the rest, dealt in curve order;
// the data summary gives dr = 2 pi / (s_max - s_min) and r_max = pi / mean step.
TEST_F(MinimizeTest, PointsAreDealtIntoChunks)
{
    Load("minimize_so2_noisy");
    ASSERT_EQ(SetUpProblem(4), 0);
    std::vector<std::uint64_t> counts;
    for (const LsqChunk& ch : st.chunks) counts.push_back(ch.count);
    EXPECT_EQ(counts, (std::vector<std::uint64_t>{72, 72, 72, 75}));
    EXPECT_EQ(st.chunks[1].point[0], 72u);
    EXPECT_EQ(st.chunks[3].point[74], 290u);
    TakeLog();
    MinPrintExpData(&st);
    const std::string log = TakeLog();
    EXPECT_NE(log.find(" Structural resolution: dr=0.22 A\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" Maximal structural distance: r_max=31.42 A\n"), std::string::npos);

    // The split alone, on curves made here: 1001 points and 3 points on 4 chunks.
    for (auto [points, expected] : {std::pair{1001, std::vector<std::uint64_t>{250, 250, 250, 251}},
                                    std::pair{3, std::vector<std::uint64_t>{0, 0, 0, 3}}}) {
        std::vector<double> sv(static_cast<std::size_t>(points)), y(sv.size(), 1.0);
        for (int k = 0; k < points; k++) sv[static_cast<std::size_t>(k)] = 1.0 + k;
        LsqState s;
        MolList.clear();
        ASSERT_EQ(CurveOnly(sv, y, 4, s), 0);
        std::vector<std::uint64_t> got;
        for (const LsqChunk& ch : s.chunks) got.push_back(ch.count);
        EXPECT_EQ(got, expected) << points;
    }
}

// Curves the refinement cannot use are refused at set-up with a "Min>" line: all
// sM(s) 0, a point at s = 0 (the model divides by s), a single point in all.
TEST_F(MinimizeTest, UnusableCurvesAreRefused)
{
    struct Case {
        std::vector<double> s, y;
        const char* message;
    };
    const Case cases[] = {
        {{1.0, 2.0}, {0.0, 0.0}, "Min> Experimental sM(s) 1-1 has not been initialized.\n"},
        {{0.0, 2.0}, {0.1, 0.2}, "Min> Experimental sM(s) 1-1 has a point at s=0 (point 1).\n"},
        {{2.0}, {0.2}, "Min> Experimental GED data not found.\n"},
    };
    for (const Case& c : cases) {
        LsqState s;
        TakeLog();
        EXPECT_EQ(CurveOnly(c.s, c.y, 2, s), 1);
        EXPECT_NE(TakeLog().find(c.message), std::string::npos) << c.message;
    }
    // A curve holds data when any value is not 0: values whose sum leaves the range
    // of doubles, or cancels, pass this test (the squares of the first are refused
    // later by the agreement sums).
    for (const std::vector<double>& y : {std::vector<double>{1.0e308, 1.0e308, 0.5}, {0.5, -0.5, 0.0}}) {
        LsqState s;
        EXPECT_EQ(CurveOnly({1.0, 2.0, 3.0}, y, 2, s), 0) << y[0];
    }
}

// A curve of one point beside the full one: its ESD is 0 (no spread), not 0/0.
TEST_F(MinimizeTest, OnePointCurveHasZeroEsd)
{
    Load("minimize_so2_noisy", StartZm, StartTerms, "SMS READ <one> </one> 2-1\nGOTO past\n<one>\n10.0 0.5\n</one>\nLABEL past\n");
    ASSERT_EQ(SetUpProblem(1, "MINIMIZE GEDSMS 1-1 2-1"), 0);
    ASSERT_EQ(st.curveCount(), 2);
    EXPECT_EQ(st.curves[1].ESD, 0.0);
    EXPECT_GT(st.curves[0].ESD, 0.0);
    EXPECT_EQ(st.dataCount, 292u);
}

// The damping schedules with MaxIter 20 (hand computation, to the digits given:
// 0.1 b^(k(k+1)/2 - 20k),
// b = exp(-ln 100 / 380); 0.1 + 0.9 k / 20), and sigma with MaxIter 1 kept at 0.1.
TEST_F(MinimizeTest, DampingSchedules)
{
    const int ks[] = {0, 1, 5, 10, 19};
    const double sigma[] = {0.1, 0.12589, 0.28013, 0.57964, 1.0};
    const double linear[] = {0.1, 0.145, 0.325, 0.55, 0.955};
    Cfg.MaxIter = 20;
    Cfg.dampKind = DampSigma;
    MinInitDeriv(&st);
    for (int i = 0; i < 5; i++) EXPECT_NEAR(LsqDamp(ks[i], st), sigma[i], 1e-5) << ks[i];
    Cfg.dampKind = DampLinear;
    MinInitDeriv(&st);
    for (int i = 0; i < 5; i++) EXPECT_NEAR(LsqDamp(ks[i], st), linear[i], 1e-12) << ks[i];
    Cfg.MaxIter = 1;
    Cfg.dampKind = DampSigma;
    MinInitDeriv(&st);
    EXPECT_EQ(LsqDamp(0, st), 0.1);
    Cfg.dampKind = DampConstant;
    Cfg.dampValue = 0.5;
    MinInitDeriv(&st);
    EXPECT_EQ(LsqDamp(7, st), 0.5);
}

TEST_F(MinimizeTest, FunctionalWords)
{
    struct Case {
        const char* text;
        std::uint32_t flags;
        const char* log;
    };
    const Case cases[] = {
        {"GEDSMS+ROTCONST", 3, ""},
        {"gedsms", 0, " Unknown functional type: 'gedsms'\n"},
        {"GEDSMS++REGPRM", 5, ""},
        {"RESTRGEOMX+RESTRGEOM", 8, " Unknown functional type: 'RESTRGEOMX'\n"},
        {"", 0, ""},
    };
    for (const Case& c : cases) {
        TakeLog();
        EXPECT_EQ(MinInitFunc(c.text), c.flags) << c.text;
        EXPECT_EQ(TakeLog(), c.log) << c.text;
    }
}

// X^2 of the scale alone is a parabola whose vertex is the least-squares scale of
// the model: at the structure that made the curve it is 1, from a start of 1.5.
TEST_F(MinimizeTest, GoldenSweepFindsTheVertexOfTheScaleParabola)
{
    Load("minimize_so2_exact", "S\nO 1 rso\nO 1 rso 2 aoso\nrso 1.4308\naoso 119.33\n",
         "S1 O2 1.4308 0.035 0.0 0.0\nS1 O3 1.4308 0.035 0.0 0.0\nO2 O3 2.4677 0.056 0.0 0.0\n");
    GedCurveSets[0].curves[0].VarSc = 7;
    GedCurveSets[0].curves[0].Scale = 1.5;
    ASSERT_EQ(SetUpProblem(1), 0);
    ASSERT_EQ(st.groupCount(), 1);
    ASSERT_EQ(st.groups[0].type, PrmScale);
    const double x2 = MinGoldSecQuiet(&st, 1.0);
    EXPECT_NEAR(GedCurveSets[0].curves[0].Scale, 1.0, 1e-7);
    EXPECT_LT(x2, 1e-12);
    EXPECT_GT(st.maxRelAdd, 0.3);
    EXPECT_EQ(st.goldKeep, 0);
}

// The golden-section loop writes its header as a text of its own, so that the line
// begins with the log's blank after the empty line; ROBUSTM and MCMIN run the same
// loop for their refinement.
TEST_F(MinimizeTest, GoldenSectionHeaderIsALineOfTheLog)
{
    for (const char* command : {"MINIMIZE", "ROBUSTM", "MCMIN"}) {
        SetUp();
        UseInput("BASE READ <base> </base>\nZMATRIX so2 FREEZM <zm> </zm>\nGEDTERMS so2 GTRM <gt> </gt>\n"
                 "SMS READ <sms> </sms> 1-1\nGF so2 AUTO 0.05 Units=A\n" + std::string(command) +
                 " GEDSMS 1-1\nGOTO fields\n<base>\nmolecules so2\nEDElScatFacMethod Born1Pot1\n"
                 "EDInelScatFacMethod None\nMinMethod goldsec\nMaxIter 1\nMinRobMaxIter 1\nMCMaxIter 1\n"
                 "MCRandData 1\nMCRandDataSeed 1\nMCRandParamsSeed 2\n</base>\n<so2>\nformula SO2\n</so2>\n"
                 "<zm>\n" + std::string(StartZm) + "</zm>\n<gt>\n" + StartTerms + "</gt>\n" +
                 SmsField("minimize_goldsec"));
        RunCommands(InpPath);
        const std::string log = TakeLog();
        EXPECT_NE(log.find("\n \n Iter.    Rel. X^2           wRd  \n    1  "), std::string::npos) << command;
        EXPECT_EQ(log.find("\nIter."), std::string::npos) << command;
        LsqFreeLast();
        TearDown();
    }
    SetUp();
}

// The set-up replaces the r_a of a molecule with coordinates by its distances: the
// group of the two S-O terms (read as 1.45 and 1.47 A, 1.4308 A both in the geometry)
// starts from the model's value with its link at the model's offset, and setting
// the groups to their start values (as a Monte-Carlo restore, a SEARCH point and
// OPTALPHA's return do) leaves the model as the set-up made it.
TEST_F(MinimizeTest, GroupsStartFromTheModelOfTheSetUp)
{
    Load("minimize_so2_noisy", "S\nO 1 1.4308\nO 1 1.4308 2 119.33\n",
         "S1 O2 1.45 0.035 0.0 0.0 1 0\nS1 O3 1.47 0.035 0.0 0.0 1 0\nO2 O3 2.47 0.056 0.0 0.0 0 0\n");
    ASSERT_EQ(SetUpProblem(1), 0);
    ASSERT_EQ(st.groupCount(), 1);
    const MinPrm& g = st.groups[0];
    ASSERT_EQ(g.type, PrmRa);
    ASSERT_EQ(g.links.size(), 1u);
    const std::vector<GedTerm>& terms = MolList[0].terms.terms;
    const double so2 = terms[0].ra, so3 = terms[1].ra;
    EXPECT_NEAR(so2, 1.4308, 1e-12);
    EXPECT_NEAR(so3, 1.4308, 1e-12);
    EXPECT_EQ(g.startValue, so2);
    EXPECT_EQ(g.links[0].Delta, so3 - so2);
    EXPECT_EQ(g.links[0].startDelta, g.links[0].Delta);
    RealVec start = dvector(1, 1);
    start[1] = g.startValue;
    MinSetPrms(start, &st);
    EXPECT_EQ(terms[0].ra, so2);
    EXPECT_EQ(terms[1].ra, so3);
}

// Additions of two mole fractions that sum to 0 need no scaling of their sum (which
// would be 0/0 at a fraction of 1); the single limit keeps the fraction at 1.
TEST_F(MinimizeTest, MoleFractionAdditionsSummingToZero)
{
    UseInput("BASE READ <base> </base>\nZMATRIX a FREEZM <zm> </zm>\nZMATRIX b FREEZM <zm> </zm>\n"
             "GOTO fields\n<base>\nmolecules a b\n</base>\n<a>\nformula SO2\nmolx 1.0\nvarx 5\n</a>\n"
             "<b>\nformula SO2\nmolx 0.0\nvarx 6\n</b>\n<zm>\n" + std::string(StartZm) + "</zm>\n");
    RunCommands(InpPath);
    st.kind = LsqStructure;
    ASSERT_EQ(MinCollectPrms(&st, 0, nullptr), 0);
    ASSERT_EQ(st.groupCount(), 4);  // two mole fractions, the bond and the angle
    RealVec add = dvector(1, 4);
    add[1] = 0.1;
    add[2] = -0.1;
    MinCalcFunc(add, 0, &st, MathInfo.xmax);
    EXPECT_EQ(MolList[0].molx, 1.0);
    EXPECT_EQ(MolList[1].molx, 0.0);
    EXPECT_EQ(add[1], 0.0);
    EXPECT_EQ(add[2], 0.0);
}

// Ten groups print their correlations in two blocks (columns 1-8 for rows 1-10, then
// 9-10 for rows 9-10); a correlation of -0.95 between groups 7 and 3 is listed five
// times on its line.
TEST_F(MinimizeTest, CorrelationsOfTenGroups)
{
    st.groups.resize(10);
    for (int k = 0; k < 10; k++) st.groups[static_cast<std::size_t>(k)].group = k + 1;
    RealMat C = dmatrix1(10, 10);
    for (int k = 1; k <= 10; k++) C[k][k] = 4.0;
    C[7][3] = C[3][7] = -0.95 * 4.0;
    TakeLog();
    MinPrintCorrelations(st, C);
    const std::string log = TakeLog();
    std::istringstream in(log);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_GE(lines.size(), 16u);
    EXPECT_EQ(lines[3], "  1.0000");
    EXPECT_EQ(lines[9], "  0.0000 0.0000-0.9500 0.0000 0.0000 0.0000 1.0000");
    EXPECT_EQ(lines[12], "  0.0000 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000");
    EXPECT_EQ(lines[13], " ");
    EXPECT_EQ(lines[14], "  1.0000");
    EXPECT_EQ(lines[15], "  0.0000 1.0000");
    EXPECT_NE(log.find(" Sum of non-diagonal absolute values: 0.950\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\n [  7:  3]->-0.950 [  7:  3]->-0.950 [  7:  3]->-0.950 [  7:  3]->-0.950 "
                       "[  7:  3]->-0.950 \n"),
              std::string::npos)
        << log;
}

// A group whose direction the solver dropped (its kept singular-vector components
// are 1e-9) has a variance of rounding, 1e-20, and a covariance of 1e-9 with group 1:
// the quotient, -10.66, is no correlation. It prints 0 with every group, its own
// diagonal included, and stays out of the sums and the list of large correlations;
// groups 1 and 3 keep their 0.6. A group of ESD 0 is treated alike.
TEST_F(MinimizeTest, UndeterminedGroupHasNoCorrelation)
{
    st.groups.resize(3);
    for (int k = 0; k < 3; k++) st.groups[static_cast<std::size_t>(k)].group = k + 1;
    st.svdV = {{1.0, 0.0, 1e-9}, {-1e-9, 0.0, 1.0}, {0.0, 1.0, 0.0}};
    st.svdInvW = {0.5, 0.25, MathInfo.xmax};
    RealMat C = dmatrix1(3, 3);
    C[1][1] = 1.0;
    C[2][2] = 1e-20;
    C[3][3] = 4.0;
    C[2][1] = C[1][2] = -1.066e-9;
    C[3][1] = C[1][3] = 0.6 * 2.0;
    C[3][2] = C[2][3] = 3e-10;
    TakeLog();
    MinPrintCorrelations(st, C);
    std::string log = TakeLog();
    EXPECT_NE(log.find("\n  1.0000\n  0.0000 0.0000\n  0.6000 0.0000 1.0000\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" Sum of non-diagonal absolute values: 0.600\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\n [  3:  1]-> 0.600 \n"), std::string::npos) << log;
    EXPECT_EQ(log.find("[  2:"), std::string::npos) << log;

    // Without the solver's vectors, a variance of 0 alone marks the group.
    st.svdV.clear();
    st.svdInvW.clear();
    C[2][2] = 0.0;
    MinPrintCorrelations(st, C);
    log = TakeLog();
    EXPECT_NE(log.find("\n  1.0000\n  0.0000 0.0000\n  0.6000 0.0000 1.0000\n"), std::string::npos) << log;
}

// Faults met inside the workers are recorded there and reported by the main thread
// after the join, with their own messages.
TEST_F(MinimizeTest, WorkerFaultsEndTheRunAfterTheJoin)
{
    Load("minimize_so2_noisy");
    ASSERT_EQ(SetUpProblem(2), 0);
    RealMat alpha = dmatrix1(3, 3);
    RealVec beta = dvector(1, 3);
    Cfg.ImolAnhTermModel = 3;
    EXPECT_EXIT(LsqAlphaBeta(3, alpha, beta, &st), testing::ExitedWithCode(1), Literal("Unknown SMSModel."));
    Cfg.ImolAnhTermModel = 1;
    // An angle group whose number is also the bond group of a term's pair.
    MolList[0].terms.terms[0].zmBondGroup = st.groups[1].group;
    EXPECT_EXIT(LsqAlphaBeta(3, alpha, beta, &st), testing::ExitedWithCode(1), Literal("Groups conflict!"));
}

// A step that is taken back leaves the model of the restored point: the terms and
// the model sM(s) are those of the parameters kept, bit for bit.
TEST_F(MinimizeTest, UndoneStepRestoresTheModel)
{
    Load("minimize_so2_noisy");
    ASSERT_EQ(SetUpProblem(1), 0);
    const std::vector<double> model = GedCurveSets[0].curves[0].smsMod;
    const double ra = MolList[0].terms.terms[0].ra;
    RealVec add = dvector(1, 3);
    add[1] = 0.05;
    add[3] = -0.01;
    MinCalcFunc(add, 1, &st, -1.0);  // every X^2 is above -1: always undone
    EXPECT_EQ(add[1], -0.05);
    EXPECT_EQ(MolList[0].terms.terms[0].ra, ra);
    EXPECT_EQ(GedCurveSets[0].curves[0].smsMod, model);
}

// The analytic derivatives of the model by bond, angle and amplitude groups against
// central differences of the model itself, for both anharmonic models and for
// amplitudes (l) and amplitude factors (sl). The curve's Scale of 1.25 multiplies
// every row, those of one term's additions included (the angle's, which moves r(O,O)
// alone, and the Morse amplitude of O...O alone, its damping and its shift).
TEST_F(MinimizeTest, DerivativesMatchFiniteDifferences)
{
    struct Case {
        int anh;
        int amplScale;
        const char* terms;
    };
    const Case cases[] = {
        {1, 0, "S1 O2 1.45 0.040 0.0 2.0e-6 0 3\nS1 O3 1.45 0.040 0.0 2.0e-6 0 3\nO2 O3 2.47 0.056 0.0 0.0 0 0\n"},
        {2, 0, "S1 O2 1.45 0.040 0.0 2.5 0 3\nS1 O3 1.45 0.040 0.0 2.5 0 3\nO2 O3 2.47 0.056 0.0 1.5 0 3\n"},
        {2, 1, "S1 O2 1.45 0.040 0.0 2.5 0 3\nS1 O3 1.45 0.040 0.0 2.5 0 3\nO2 O3 2.47 0.056 0.0 1.5 0 3\n"},
        {2, 0, "S1 O2 1.45 0.040 0.0 2.5 0 0\nS1 O3 1.45 0.040 0.0 2.5 0 0\nO2 O3 2.47 0.056 0.0 1.5 0 3\n"},
    };
    for (const Case& c : cases) {
        SetUp();
        Load("minimize_so2_noisy", StartZm, c.terms);
        Cfg.ImolAnhTermModel = c.anh;
        Cfg.GedVarAmplScale = c.amplScale;
        ASSERT_EQ(SetUpProblem(1), 0);
        ASSERT_EQ(st.groups[2].type, c.amplScale ? PrmAmplScale : PrmAmpl);
        const double scale = 1.25;
        GedCurveSets[0].curves[0].Scale = scale;
        RealMat alpha = dmatrix1(3, 3);
        RealVec beta = dvector(1, 3);
        LsqAlphaBeta(3, alpha, beta, &st);
        const GedCurve& curve = GedCurveSets[0].curves[0];
        const double h = 1e-6;
        for (int k = 1; k <= 3; k++) {
            RealVec add = dvector(1, 3);
            add[k] = h;
            MinCalcFunc(add, 0, &st, MathInfo.xmax);
            const std::vector<double> up = curve.smsMod;
            add[k] = -2.0 * h;
            MinCalcFunc(add, 0, &st, MathInfo.xmax);
            const std::vector<double> down = curve.smsMod;
            add[k] = h;
            MinCalcFunc(add, 0, &st, MathInfo.xmax);
            for (std::size_t p : {0u, 57u, 150u, 290u}) {
                const double fd = scale * (up[p] - down[p]) / (2.0 * h);
                EXPECT_NEAR(st.chunks[0].deriv[static_cast<std::size_t>(k)][p], fd, 1e-6 * std::fabs(fd) + 1e-8)
                    << "model " << c.anh << " sl " << c.amplScale << " group " << k << " point " << p;
            }
        }
        TearDown();
    }
    SetUp();
}

// After the noisy refinement the dependent deviations come from the covariance
// scaled by X^2/v (scipy: tests/fixtures/so2_refine_reference.py): r(S,O) carries
// the group's 1.250e-4 A; r(O,O) = 2 r sin(a/2) has sqrt(g^T C g) = 1.256e-3 A with
// g = (2 sin(a/2), r cos(a/2), 0); the angle 0.1015 deg.
TEST_F(MinimizeTest, DependentDeviationsComeFromTheCovariance)
{
    Load("minimize_so2_noisy");
    LsqFreeLast();
    ParseLine("MINIMIZE GEDSMS 1-1", line);
    Minimize(line, MinTypeMinimize);
    ASSERT_TRUE(LastLsq);
    Molecule* so2 = &MolList[0];
    MinDepPrmEsd(1, DepDistance, so2, -1, -1, -1, -1);
    EXPECT_NEAR(MinDepPrmEsd(0, DepDistance, so2, 0, 1, -1, -1), 1.250e-4, 5e-8);
    EXPECT_NEAR(MinDepPrmEsd(0, DepDistance, so2, 1, 2, -1, -1), 1.256e-3, 5e-7);
    EXPECT_NEAR(MinDepPrmEsd(0, DepAngle, so2, 1, 0, 2, -1) * 57.29577951308232, 0.1015, 5e-5);
    MinDepPrmEsd(-1, DepDistance, so2, -1, -1, -1, -1);
    LsqFreeLast();
}

// The noisy refinement with a target of 119.0 (5.0) deg for the angle group 2: the
// angle's curvature is shared 0.4776 / 0.5224 between the curve and the target
// (numpy's J^T J against 1/(5 deg)^2: tests/fixtures/so2_refine_reference.py shares),
// the bond and the amplitude belong to the curve alone; without the target the
// angle's error is 0.0696 deg / sqrt(0.4776) = 0.1006 deg. Every table of shares
// adds up to 1, and with the curve alone W1 gives it all of every parameter.
TEST_F(MinimizeTest, SharesOfTheFunctionals)
{
    Load("minimize_so2_noisy", StartZm, StartTerms,
         "REGPRM INPVORN <reg> </reg>\nGOTO pastreg\n<reg>\n2 119.0 5.0\n</reg>\nLABEL pastreg\n");
    Cfg.CalcFuncProportion = 3;
    LsqFreeLast();
    ParseLine("MINIMIZE GEDSMS+REGPRM 1-1", line);
    TakeLog();
    Minimize(line, MinTypeMinimize);
    const std::string log = TakeLog();
    EXPECT_NE(log.find("   Group      GEDSMS     REGPRM    Error   ExpError\n"), std::string::npos) << log;
    EXPECT_NE(log.find("      2       0.4776     0.5224   7.0e-02  1.0e-01\n"), std::string::npos);
    EXPECT_NE(log.find("      1       1.0000     0.0000   1.2e-04  1.2e-04\n"), std::string::npos);

    Molecule* so2 = &MolList[0];
    std::vector<GeomPrm> list(3);
    // The parameters of the bond graph: both bonds and the angle.
    list[0] = {.type = GeomPrmDistance, .atoms = {0, 1, 0, 0}};
    list[1] = {.type = GeomPrmAngle, .atoms = {1, 0, 2, 0}};
    list[2] = {.type = GeomPrmDistance, .atoms = {0, 2, 0, 0}};
    ASSERT_EQ(GeomPrmCalc(so2, 3, list.data()), 0);
    GeomPrmEsd(so2, 3, list.data());
    std::vector<double> ged(3, -1.0), reg(3, -1.0), exp(3, -1.0);
    MinGeomContribW2(LastLsq.get(), so2, 3, list.data(), ged.data(), nullptr, reg.data(), nullptr, exp.data());
    EXPECT_NEAR(ged[1], 0.4776, 5e-5);
    EXPECT_NEAR(reg[1], 0.5224, 5e-5);
    EXPECT_NEAR(ged[0], 1.0, 1e-9);
    EXPECT_NEAR(exp[1] * 57.29577951308232, 0.1006, 5e-5);
    for (int p = 0; p < 3; p++) EXPECT_NEAR(ged[static_cast<std::size_t>(p)] + reg[static_cast<std::size_t>(p)], 1.0, 1e-12);
    std::fill(ged.begin(), ged.end(), -1.0);
    std::fill(reg.begin(), reg.end(), -1.0);
    MinGeomContribW1(LastLsq.get(), so2, 3, list.data(), ged.data(), nullptr, reg.data(), nullptr, exp.data());
    for (int p = 0; p < 3; p++) {
        EXPECT_GE(ged[static_cast<std::size_t>(p)], 0.0);
        EXPECT_LE(ged[static_cast<std::size_t>(p)], 1.0);
    }

    // The curve alone.
    LsqFreeLast();
    ParseLine("MINIMIZE GEDSMS 1-1", line);
    Minimize(line, MinTypeMinimize);
    std::fill(ged.begin(), ged.end(), -1.0);
    MinGeomContribW1(LastLsq.get(), so2, 3, list.data(), ged.data(), nullptr, nullptr, nullptr, exp.data());
    EXPECT_EQ(ged, (std::vector<double>{1.0, 1.0, 1.0}));

    // The curve and the ground-state rotational constants of SO2 (MHz).
    so2->rot.rotA.expValue = 60778.55;
    so2->rot.rotB.expValue = 10318.07;
    so2->rot.rotC.expValue = 8799.70;
    LsqFreeLast();
    ParseLine("MINIMIZE GEDSMS+ROTCONST 1-1", line);
    Minimize(line, MinTypeMinimize);
    std::vector<double> rot(3, -1.0);
    std::fill(ged.begin(), ged.end(), -1.0);
    MinGeomContribW2(LastLsq.get(), so2, 3, list.data(), ged.data(), rot.data(), nullptr, nullptr, exp.data());
    for (int p = 0; p < 3; p++) {
        const auto i = static_cast<std::size_t>(p);
        EXPECT_GT(rot[i], 0.0) << p;
        EXPECT_NEAR(ged[i] + rot[i], 1.0, 1e-12) << p;
    }
    LsqFreeLast();
    RegPrmFree(RegPrms);
    RegPrms = RegPrmSet{};
}

// W1 by hand: equal curvatures without gradient give q = (2 + 1/2 - 2) / 2 = 1/4 to
// both and shares 1 / (1/4 * 4 + 1) = 1/2. A curvature so small that A/a leaves the
// doubles is a misfit beyond the largest double: infinite, share 0, and no trap
// (the test runs with the traps on); a misfit of 0 takes the other's share away.
TEST(MinW1Shares, HandCases)
{
    const struct {
        double a[4], b[4];
        double want[4];
    } cases[] = {
        {{1.0, 1.0, 0, 0}, {0, 0, 0, 0}, {0.5, 0.5, 0, 0}},
        {{1e-300, 1.0, 0, 0}, {0, 0, 0, 0}, {0.0, 1.0, 0, 0}},
        {{4.9e-324, 1.0, 0, 0}, {0, 0, 0, 0}, {0.0, 1.0, 0, 0}},
        {{1.0, 0.0, 0, 0}, {5.0, 0, 0, 0}, {1.0, 0.0, 0, 0}},
    };
    for (const auto& c : cases) {
        double out[4] = {-1, -1, -1, -1};
        ASSERT_TRUE(MinW1Shares(3, c.a, c.b, out)) << c.a[0];
        EXPECT_NEAR(out[0], c.want[0], 1e-12) << c.a[0];
        EXPECT_NEAR(out[1], c.want[1], 1e-12) << c.a[0];
        EXPECT_EQ(out[2], -1.0);  // not a functional of the refinement
    }
    double none[4] = {0, 0, 0, 0}, out[4] = {-1, -1, -1, -1};
    EXPECT_FALSE(MinW1Shares(3, none, none, out));
}
