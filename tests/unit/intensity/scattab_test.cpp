// The built-in scattering tables as shipped, and the loading of the partial-wave sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/settings.h"
#include "intensity/scattab.h"
#include "tests/unit/support/process.h"

namespace {
// F or eta of a table at element Z, voltage index v (0..3) and s index k.
double At(const ScatPwTable& t, const double* q, int Z, int v, int k)
{
    return q[(static_cast<long>(Z - 1) * ScatPwVoltages + v) * t.npts + k];
}
double SAt(const ScatPwTable& t, int Z, int k)
{
    return t.S[static_cast<long>(Z - 1) * t.nS + k];
}
} // namespace

// The published five-Gaussian fit (Peng et al. 1996, Table 3): the rows of H, C and
// Cf as printed there.
TEST(ScatTab, FiveGaussianRows)
{
    struct {
        int Z;
        const char* sym;
        double a[5], b[5];
    } rows[] = {
        {1, "H ", {0.0088, 0.0449, 0.1481, 0.2356, 0.0914}, {0.1152, 1.0867, 4.9755, 16.5591, 43.2743}},
        {6, "C ", {0.0489, 0.2091, 0.7537, 1.142, 0.3555}, {0.114, 1.0825, 5.4281, 17.8811, 51.1341}},
        {98, "Cf", {0.81, 3.0001, 5.4635, 4.1756, 3.5066}, {0.131, 1.4038, 7.6057, 34.0186, 90.5226}},
    };
    for (const auto& r : rows) {
        const ScatBorn1Row& t = ScatTabBorn1Tab1[r.Z];
        EXPECT_STREQ(t.symbol, r.sym);
        EXPECT_EQ(t.Z, r.Z);
        for (int i = 0; i < 5; i++) {
            EXPECT_EQ(t.a[i], r.a[i]) << r.sym << " a" << i + 1;
            EXPECT_EQ(t.b[i], r.b[i]) << r.sym << " b" << i + 1;
        }
    }
    EXPECT_STREQ(ScatTabBorn1Tab1[0].symbol, " ");
    for (int i = 0; i < 5; i++) EXPECT_EQ(ScatTabBorn1Tab1[0].a[i] + ScatTabBorn1Tab1[0].b[i], 0.0);
    for (int z = 0; z < ScatBorn1Rows; z++) EXPECT_EQ(ScatTabBorn1Tab1[z].Z, z);
    // The negative coefficient of Ra is in the source.
    EXPECT_EQ(ScatTabBorn1Tab1[88].a[3], -1.0573);
}

// The partial-wave values as shipped (ELSEPA, static model; see intensity/data/README.md):
// hydrogen, uranium and the incoherent functions of carbon in both sets.
TEST(ScatTab, PartialWaveValues)
{
    const ScatPwTable& t2 = ScatTabPw2;
    const double hF0[] = {0.5395871, 0.5706059, 0.5913113, 0.6223736};
    for (int v = 0; v < 4; v++) EXPECT_EQ(At(t2, t2.F, 1, v, 0), hF0[v]);
    EXPECT_EQ(At(t2, t2.F, 1, 0, 1), 0.4877939);
    EXPECT_NEAR(At(t2, t2.eta, 1, 0, 0), 0.0218316, 1e-7);
    EXPECT_NEAR(At(t2, t2.F, 92, 0, 0), 15.2013, 1e-4);
    EXPECT_NEAR(At(t2, t2.F, 92, 3, 0), 20.6822, 1e-4);
    EXPECT_NEAR(SAt(t2, 1, 1), 0.2371251, 1e-7);
    EXPECT_NEAR(SAt(t2, 1, 2), 0.6275042, 1e-7);
    EXPECT_EQ(SAt(t2, 1, 60), 1.0);
    EXPECT_NEAR(SAt(t2, 6, 1), 0.8278589, 1e-7);
    EXPECT_NEAR(SAt(ScatTabPw1, 6, 1), 0.7109959, 1e-7);
    EXPECT_NEAR(SAt(ScatTabPw1, 92, 65), 82.32, 0.01);
    EXPECT_STREQ(ScatPwSymbols[0], "H ");
    EXPECT_STREQ(ScatPwSymbols[91], "U ");
}

// Set 2's F and eta are set 1's at the integer s (every fourth column); both sets
// start S at 0; the grids are as declared.
TEST(ScatTab, SetsAgreeOnTheCoarseGrid)
{
    const ScatPwTable& t1 = ScatTabPw1;
    const ScatPwTable& t2 = ScatTabPw2;
    EXPECT_EQ(t1.zmax, 103);
    EXPECT_EQ(t2.zmax, 92);
    long mismatches = 0;
    for (int Z = 1; Z <= ScatPwDataZ; Z++) {
        for (int v = 0; v < 4; v++)
            for (int k = 0; k < t2.npts; k++) {
                mismatches += At(t1, t1.F, Z, v, 4 * k) != At(t2, t2.F, Z, v, k);
                mismatches += At(t1, t1.eta, Z, v, 4 * k) != At(t2, t2.eta, Z, v, k);
            }
        EXPECT_EQ(SAt(t1, Z, 0), 0.0);
        EXPECT_EQ(SAt(t2, Z, 0), 0.0);
        EXPECT_GT(At(t1, t1.F, Z, 0, t1.npts - 1), 0.0) << Z;
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(ScatTab, LoadedSets)
{
    ScatTabFree();
    ScatTabInit(5, 0);  // a Born method without inelastic part needs no set
    EXPECT_FALSE(ScatSet1.loaded);
    EXPECT_FALSE(ScatSet2.loaded);

    ScatTabInit(ElScatPwTab2, InelScatMorseTab1);
    ASSERT_TRUE(ScatSet1.loaded);
    ASSERT_TRUE(ScatSet2.loaded);
    const ScatSet& s1 = ScatSet1;
    EXPECT_EQ(s1.sgrid.hi(), 242);
    EXPECT_EQ(s1.sgrid[242], 60.25);
    EXPECT_EQ(s1.Sgrid.hi(), 66);
    EXPECT_EQ(s1.Sgrid[66], 65.0);
    EXPECT_EQ(s1.ugrid[1], 10.0);
    EXPECT_EQ(s1.ugrid[4], 90.0);
    // Row = s index, column = voltage index, both from 1.
    EXPECT_EQ(s1.F[1][1][1], 0.5395871);
    EXPECT_EQ(s1.F[1][1][4], 0.6223736);
    EXPECT_EQ(s1.eta[92][242][2], At(ScatTabPw1, ScatTabPw1.eta, 92, 1, 241));
    EXPECT_EQ(s1.S[6][2], ScatTabPw1.S[5 * 66 + 1]);
    // Elements 93..103 of set 1 are named but hold only zeros.
    ASSERT_EQ(static_cast<int>(s1.F.size()), 104);
    for (int Z = 93; Z <= 103; Z++)
        for (long k = 1; k <= 242; k++)
            for (long v = 1; v <= 4; v++) ASSERT_EQ(s1.F[Z][k][v] + s1.eta[Z][k][v], 0.0);
    EXPECT_EQ(s1.S[103][66], 0.0);
    EXPECT_EQ(ScatSet2.sgrid.hi(), 61);
    EXPECT_EQ(ScatSet2.F[92][61][4], At(ScatTabPw2, ScatTabPw2.F, 92, 3, 60));

    // A loaded set is kept; after the release the next use builds it again.
    double* before = ScatSet1.F[1][1].data();
    ScatTabInit(ElScatPwTab1, InelScatMorseTab2);
    EXPECT_EQ(ScatSet1.F[1][1].data(), before);
    ScatTabFree();
    ScatTabFree();
    EXPECT_FALSE(ScatSet1.loaded);
    EXPECT_TRUE(ScatSet1.F.empty());
    ScatTabInit(1, 0);
    EXPECT_TRUE(ScatSet1.loaded);
    EXPECT_FALSE(ScatSet2.loaded);
    ScatTabFree();
}

// Loading set 2 at debug level 3 logs its F tables, at level 4 its eta tables:
// a heading per element, then one line per voltage, the last followed by an empty line.
TEST(ScatTab, DebugTablesOfSet2)
{
    TempDir dir;
    for (int level : {3, 4}) {
        std::string path = dir.file("log" + std::to_string(level));
        LogFile = std::fopen(path.c_str(), "w");
        Cfg.debug = level;
        ScatTabFree();
        ScatTabInit(ElScatPwTab2, 0);
        Cfg.debug = 0;
        std::fclose(LogFile);
        LogFile = nullptr;
        std::string log = ReadFile(path);
        std::string head = level == 3 ? " H : |f(s)| for s=0, 1, ..., 60 s^-1\n" : " H : eta(s) for s=0, 1, ..., 60 s^-1\n";
        ASSERT_EQ(log.compare(0, head.size(), head), 0) << log.substr(0, 200);
        std::string first = level == 3 ? " 10.0  5.395871e-01  4.877939e-01 " : " 10.0  2.183156e-02  2.365396e-02 ";
        EXPECT_EQ(log.compare(head.size(), first.size(), first), 0) << log.substr(0, 300);
        EXPECT_NE(log.find(" U : "), std::string::npos);
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 92 * 6);
        EXPECT_EQ(log.find("|f(s)|") == std::string::npos, level == 4);
    }
    ScatTabFree();
}
// At a node voltage and a node s the two-step spline gives the stored value back
// exactly, for both sets, every voltage and the ends of the grid.
TEST(ScatTab, TwoStepReadAtNodes)
{
    ScatTabInit(ElScatPwTab1, InelScatMorseTab2);
    struct {
        ScatSet* set;
        const ScatPwTable* tab;
    } sets[] = {{&ScatSet1, &ScatTabPw1}, {&ScatSet2, &ScatTabPw2}};
    for (const auto& st : sets) {
        const ScatPwTable& t = *st.tab;
        std::vector<double> s;
        std::vector<int> idx = {0, 1, 2, t.npts / 2, t.npts - 2, t.npts - 1};
        for (int k : idx) s.push_back(k * t.step);
        std::vector<double> out(s.size());
        for (int Z : {1, 6, 17, 92}) {
            for (int v = 0; v < 4; v++) {
                ScatPwRead(*st.set, Z, ScatPwModulus, ScatPwVoltage[v], s.data(), static_cast<long>(s.size()),
                           out.data());
                for (std::size_t i = 0; i < s.size(); i++)
                    EXPECT_EQ(out[i], At(t, t.F, Z, v, idx[i])) << Z << " " << v << " " << s[i];
                ScatPwRead(*st.set, Z, ScatPwPhase, ScatPwVoltage[v], s.data(), static_cast<long>(s.size()),
                           out.data());
                for (std::size_t i = 0; i < s.size(); i++)
                    EXPECT_EQ(out[i], At(t, t.eta, Z, v, idx[i])) << Z << " " << v << " " << s[i];
            }
            std::vector<double> sS = {0.0, 1.0, 7.0, static_cast<double>(t.nS - 1)};
            std::vector<double> outS(sS.size());
            ScatSRead(*st.set, Z, sS.data(), 4, outS.data());
            for (std::size_t i = 0; i < sS.size(); i++)
                EXPECT_EQ(outS[i], SAt(t, Z, static_cast<int>(sS[i]))) << Z << " " << sS[i];
        }
    }
    ScatTabFree();
}

// Between the nodes: natural splines along the voltage, then along s, against
// scipy (tests/fixtures/scattab_spline_ref.py); 100 kV continues the last interval.
TEST(ScatTab, TwoStepReadBetweenNodes)
{
    ScatTabInit(ElScatPwTab1, InelScatMorseTab2);
    struct {
        ScatSet* set;
        ScatPwQuantity q;
        int Z;
        double U, s, expected;
    } cases[] = {
        {&ScatSet2, ScatPwModulus, 1, 75.0, 2.5, 0.357569310368355},
        {&ScatSet2, ScatPwModulus, 1, 75.0, 10.3, 0.0402833305159996},
        {&ScatSet2, ScatPwPhase, 6, 50.0, 0.7, 0.0498970882671919},
        {&ScatSet1, ScatPwModulus, 92, 100.0, 3.3, 7.12695576370456},
        {&ScatSet1, ScatPwPhase, 17, 25.0, 44.1, 1.95799899497172},
    };
    for (const auto& k : cases) {
        double out = 0.0;
        ScatPwRead(*k.set, k.Z, k.q, k.U, &k.s, 1, &out);
        EXPECT_NEAR(out, k.expected, 1e-12 * (1.0 + std::fabs(k.expected))) << k.Z << " " << k.s;
    }
    // A series of rising s reuses the bracket; the values equal those read one by one.
    std::vector<double> s = {0.1, 0.3, 2.9, 3.0, 17.5, 59.9};
    std::vector<double> series(s.size());
    ScatPwRead(ScatSet2, 35, ScatPwModulus, 60.0, s.data(), static_cast<long>(s.size()), series.data());
    for (std::size_t i = 0; i < s.size(); i++) {
        double one = 0.0;
        ScatPwRead(ScatSet2, 35, ScatPwModulus, 60.0, &s[i], 1, &one);
        EXPECT_EQ(series[i], one) << s[i];
    }
    struct {
        ScatSet* set;
        int Z;
        double s, expected;
    } scases[] = {
        {&ScatSet1, 6, 1.5, 1.33091603206887},
        {&ScatSet1, 6, 30.2, 5.97168262653088},
        {&ScatSet2, 8, 0.5, 0.25060170753504},
    };
    for (const auto& k : scases) {
        double out = 0.0;
        ScatSRead(*k.set, k.Z, &k.s, 1, &out);
        EXPECT_NEAR(out, k.expected, 1e-12 * (1.0 + k.expected)) << k.Z << " " << k.s;
    }
    // Elements 93..103 of set 1 read as zeros; elements beyond a set's range are refused.
    double s5 = 5.0, zero = -1.0;
    ScatPwRead(ScatSet1, 95, ScatPwModulus, 60.0, &s5, 1, &zero);
    EXPECT_EQ(zero, 0.0);
    EXPECT_EXIT(ScatPwRead(ScatSet2, 93, ScatPwModulus, 60.0, &s5, 1, &zero), testing::ExitedWithCode(1),
                "ScatPwRead> No scattering data for Z=93\\.");
    ScatTabFree();
    EXPECT_EXIT(ScatSRead(ScatSet2, 1, &s5, 1, &zero), testing::ExitedWithCode(1),
                "ScatSRead> Scattering table is not loaded\\.");
}
