// Scattering factors of a molecule: the Born methods against their closed forms,
// the partial-wave methods at table nodes, the inelastic term, the cache and the
// refusals of voltages and elements.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/settings.h"
#include "intensity/scatfac.h"
#include "intensity/sgrid.h"
#include "intensity/wavelength.h"
#include "tests/unit/intensity/scat_fixture.h"

namespace {
// s, Iat, g(C-Cl), g(Cl-Cl) of CCl4 at lambda = 0.05 Angstrom with inelastic None:
// the closed forms evaluated with numpy by tests/fixtures/scatfac_ref.py.
struct RefRow {
    double s, iat, gCCl, gClCl;
};
struct RefSet {
    int method;
    RefRow rows[7];
};
const RefSet ScatfacBorn[] = {
    {ElMethodBorn1Pot1,
     {{0, 41.167432701038855, 12.931863177959164, 18.298984587793502},
      {0.1, 41.128709711767819, 12.915434957441299, 18.28349342124611},
      {1, 37.56709936114509, 11.436491133756205, 16.842083712240051},
      {3.45, 17.308274243433335, 4.278632026717335, 8.0882983232307133},
      {10, 1.3860279307691576, 0.26053205623878328, 0.66759552339798389},
      {33.3, 0.016412358365837008, 0.0028366317246955423, 0.0079532485894947807},
      {60, 0.0016024057591248143, 0.00027508013894847667, 0.00077685167944065549}}},
    {ElMethodBorn1Pot1C1,
     {{0, 41.206957347984776, 12.94032312168599, 18.318150176268624},
      {0.1, 41.168215686607745, 12.923888091185189, 18.302650221417728},
      {1, 37.604836886475844, 11.444319963856428, 16.860406227320894},
      {3.45, 17.333315224212775, 4.2829108082906968, 8.1005435986323313},
      {10, 1.3918061332680602, 0.26130213813203168, 0.67044272341306865},
      {33.3, 0.016717346550773438, 0.0028734057388267046, 0.0081039690531159135},
      {60, 0.0016606117190903678, 0.00028199714713365056, 0.00080562873869151482}}},
    {ElMethodBorn1Tab1,
     {{0, 124.34152185825651, 30.111546953836928, 58.281419948989495},
      {0.1, 124.11015769728132, 30.051267595779073, 58.174151214734842},
      {1, 103.81499533899363, 24.82215224474152, 48.747657408354705},
      {3.45, 25.238182738184832, 5.6826911383255005, 11.943116674777439},
      {10, 1.0079558107619055, 0.19168371412398374, 0.48503995722157012},
      {33.3, 0.014639877383313954, 0.0029059203625176199, 0.0070191779318023607},
      {60, 0.0013491697711615184, 0.00014754757147648556, 0.0006664179819108638}}},
    {ElMethodBorn1Tab1C1,
     {{0, 124.41147861894791, 30.123395045858565, 58.315619763598527},
      {0.1, 124.18004728529853, 30.063102829426953, 58.208318340469376},
      {1, 103.87872600124194, 24.83282426857571, 48.778825871353384},
      {3.45, 25.268542075184897, 5.6874948490055308, 11.95799553731031},
      {10, 1.0128828241950052, 0.19234616691346371, 0.48746729405005518},
      {33.3, 0.014927017477382761, 0.0029445131615069603, 0.0071608141870739724},
      {60, 0.0014028933669820792, 0.00015220432174740576, 0.00069309057667827105}}},
};

void ScatfacExpectRel(double got, double want, double tol, const std::string& what)
{
    EXPECT_LE(std::fabs(got - want), tol * std::fabs(want)) << what << ": " << got << " vs " << want;
}

// a0^2 in Angstrom^2, as the inelastic term uses it.
constexpr double A0Sq = 0.2800285205406577;

// F, eta or S of a compiled-in partial-wave table at element Z, voltage index v, s index k.
double TabF(const ScatPwTable& t, const double* q, int Z, int v, int k)
{
    return q[(static_cast<long>(Z - 1) * ScatPwVoltages + v) * t.npts + k];
}
double TabS(const ScatPwTable& t, int Z, int k)
{
    return t.S[static_cast<long>(Z - 1) * t.nS + k];
}
} // namespace

class ScatFacTest : public ScatTest {
protected:
    // CCl4 on the default grid plus the curve points 3.45 and 33.3.
    Molecule& Ccl4()
    {
        Molecules({{"ccl4", "CCl4"}});
        AddCurve(0, {0.1, 3.45, 33.3});
        MolInitSgrid(Mol(0));
        return Mol(0);
    }
};

TEST_F(ScatFacTest, BornMethodsMatchTheirClosedForms)
{
    Molecule& m = Ccl4();
    double U = LambdaToU(0.05);
    for (const RefSet& set : ScatfacBorn) {
        ElScatCalc(m, set.method, InelMethodNone, U);
        ASSERT_EQ(m.scat.gfFuncCount, 2);
        EXPECT_EQ(std::string(m.scat.gfFuncs[0].sym1, 2) + std::string(m.scat.gfFuncs[0].sym2, 2), "C Cl");
        EXPECT_EQ(std::string(m.scat.gfFuncs[1].sym1, 2) + std::string(m.scat.gfFuncs[1].sym2, 2), "ClCl");
        for (const RefRow& r : set.rows) {
            long k = GridIndex(m, r.s);
            ASSERT_GE(k, 0) << r.s;
            std::string at = "method " + std::to_string(set.method) + " s=" + std::to_string(r.s);
            ScatfacExpectRel(m.scat.Iat[k], r.iat, 1e-12, "Iat " + at);
            ScatfacExpectRel(m.scat.gfFuncs[0].f[k], r.gCCl, 1e-12, "C-Cl " + at);
            ScatfacExpectRel(m.scat.gfFuncs[1].f[k], r.gClCl, 1e-12, "Cl-Cl " + at);
        }
        EXPECT_EQ(m.scat.scatReady, 1);
        EXPECT_EQ(m.scat.scatElMethod, set.method);
        EXPECT_EQ(m.scat.scatVoltage, U);
    }
}

// With the nodes of the tables as grid and voltage, the two-step splines give the
// tabulated F and eta back, so Iat and the g-functions are the closed forms of the
// table values; the inelastic term adds 4 n S/(a0^2 s^4) above s = eps only.
TEST_F(ScatFacTest, PartialWavesAtTableNodes)
{
    struct {
        int method;
        const ScatPwTable* tab;
        double step;
        int v;        // voltage index of U
        int inel;
        const ScatPwTable* inelTab;
    } cases[] = {
        {ElMethodPwTab2, &ScatTabPw2, 1.0, 1, InelMethodMorseTab2, &ScatTabPw2},
        {ElMethodPwTab1, &ScatTabPw1, 0.25, 2, InelMethodMorseTab1, &ScatTabPw1},
        {ElMethodPwTab2, &ScatTabPw2, 1.0, 3, InelMethodMorseTab1, &ScatTabPw1},
    };
    for (const auto& c : cases) {
        Molecules({{"ccl4", "CCl4"}});
        Cfg.GFstep = c.step;
        MolInitSgrid(Mol(0));
        Molecule& m = Mol(0);
        ASSERT_EQ(m.scat.sGridCount, static_cast<int>(60.0 / c.step) + 1);
        double U = ScatPwVoltage[c.v];
        ElScatCalc(m, c.method, InelMethodNone, U);
        std::vector<double> elastic = m.scat.Iat;
        const ScatPwTable& t = *c.tab;
        for (long k = 0; k < m.scat.sGridCount; k++) {
            double FC = TabF(t, t.F, 6, c.v, k), FCl = TabF(t, t.F, 17, c.v, k);
            double eC = TabF(t, t.eta, 6, c.v, k), eCl = TabF(t, t.eta, 17, c.v, k);
            ASSERT_EQ(m.scat.Iat[k], 1.0 * FC * FC + 4.0 * FCl * FCl) << k;
            ASSERT_EQ(m.scat.gfFuncs[0].f[k], 2.0 * (FC * FCl * std::cos(eC - eCl))) << k;
            ASSERT_EQ(m.scat.gfFuncs[1].f[k], 2.0 * (FCl * FCl * std::cos(eCl - eCl))) << k;
        }
        ElScatCalc(m, c.method, c.inel, U);
        EXPECT_EQ(m.scat.Iat[0], elastic[0]);  // s = 0: no inelastic term
        for (long k = 1; k < m.scat.sGridCount; k++) {
            double s = m.scat.sGrid[k];
            if (s != std::floor(s)) {
                EXPECT_GT(m.scat.Iat[k], elastic[k]);
                continue;
            }
            int i = static_cast<int>(s);
            double s4 = s * s * s * s;
            double inel = 4.0 * (TabS(*c.inelTab, 6, i) + 4.0 * TabS(*c.inelTab, 17, i)) / (A0Sq * s4);
            ScatfacExpectRel(m.scat.Iat[k] - elastic[k], inel, 1e-12, "s=" + std::to_string(s));
        }
        MolFreeAll();
    }
}

// A grid point below eps gets no inelastic term: without the test the term
// 4S/(a0^2 s^4) would be enormous there.
TEST_F(ScatFacTest, InelasticTermOnlyAboveEps)
{
    Molecules({{"ar", "Ar"}});
    Cfg.GFsmin = 1e-17;
    MolInitSgrid(Mol(0));
    Molecule& m = Mol(0);
    ASSERT_EQ(m.scat.sGrid[0], 1e-17);
    ElScatCalc(m, ElMethodBorn1Tab1, InelMethodNone, 60.0);
    double elastic0 = m.scat.Iat[0], elastic1 = m.scat.Iat[1];
    ElScatCalc(m, ElMethodBorn1Tab1, InelMethodMorseTab2, 60.0);
    EXPECT_EQ(m.scat.Iat[0], elastic0);
    EXPECT_GT(m.scat.Iat[1], elastic1);
    // One atom: no g-functions, but Iat and the grid.
    EXPECT_EQ(m.scat.gfFuncCount, 0);
    EXPECT_EQ(m.scat.scatReady, 1);
}

TEST_F(ScatFacTest, PairOrderFollowsTheFormula)
{
    struct {
        const char* formula;
        const char* pairs;
    } cases[] = {
        {"H2O", "H H|H O|"},       // two H first: H-H, then H-O
        {"CO", "C O|"},             // one atom each: one pair
        {"OH2", "O H|H H|"},
        {"C2H6", "C C|C H|H H|"},
        {"C2HNO", "C C|C H|C N|C O|H N|H O|N O|"},
    };
    for (const auto& c : cases) {
        Molecules({{"m", c.formula}});
        MolInitSgrid(Mol(0));
        ElScatCalc(Mol(0), ElMethodBorn1Pot1, InelMethodNone, 60.0);
        // The pairs with the blanks of one-letter symbols dropped.
        std::string got;
        for (const GfFunc& g : Mol(0).scat.gfFuncs)
            for (const char* sym : {g.sym1, g.sym2}) {
                got += sym[0];
                if (sym[1] != ' ') got += sym[1];
                got += sym == g.sym1 ? ' ' : '|';
            }
        EXPECT_EQ(got, c.pairs) << c.formula;
        EXPECT_EQ(Mol(0).scat.gfFuncCount, GfExpectedCount(Mol(0))) << c.formula;
    }
}

// The cache: the same methods at a voltage within eps do nothing; another inelastic
// method, another voltage or a rebuilt grid recompute.
TEST_F(ScatFacTest, CacheOfMethodsAndVoltage)
{
    Molecule& m = Ccl4();
    const double U = 56.9871878;
    ElScatCalc(m, ElMethodBorn1Tab1, InelMethodNone, U);
    double iat5 = m.scat.Iat[5];
    auto poke = [&] { m.scat.Iat[5] = -1.0; };

    poke();
    ElScatCalc(m, ElMethodBorn1Tab1, InelMethodNone, U + 1e-17);
    EXPECT_EQ(m.scat.Iat[5], -1.0);

    ElScatCalc(m, ElMethodBorn1Tab1, InelMethodMorseTab2, U);
    EXPECT_GT(m.scat.Iat[5], iat5);
    EXPECT_EQ(m.scat.scatInelMethod, InelMethodMorseTab2);

    poke();
    ElScatCalc(m, ElMethodBorn1Tab1, InelMethodMorseTab2, U + 1e-6);
    EXPECT_GT(m.scat.Iat[5], iat5);

    poke();
    MolInitSgrid(m);  // drops the cached voltage
    EXPECT_EQ(m.scat.scatVoltage, 0.0);
    ElScatCalc(m, ElMethodBorn1Tab1, InelMethodMorseTab2, U + 1e-6);
    EXPECT_GT(m.scat.Iat[5], iat5);

    // A cached voltage of 0 is none: a voltage within eps of 0 is computed too.
    MolInitSgrid(m);
    poke();
    ElScatCalc(m, ElMethodBorn1Tab1, InelMethodMorseTab2, 1e-17);
    EXPECT_GT(m.scat.Iat[5], 0.0);
    EXPECT_EQ(m.scat.scatVoltage, 1e-17);
}

TEST_F(ScatFacTest, AcceptedElementsAndVoltages)
{
    struct {
        const char* formula;
        int el, inel;
        double U;
    } ok[] = {
        {"AmCl3", ElMethodBorn1Tab1, InelMethodNone, 60.0},   // Z 95 < 98
        {"CfCl3", ElMethodBorn1Tab1C1, InelMethodNone, 60.0}, // Z 98, the last row
        {"LrCl3", ElMethodBorn1Pot1, InelMethodNone, 60.0},   // Z 103 < 200
        {"UCl6", ElMethodPwTab2, InelMethodMorseTab2, 60.0},  // Z 92
        {"CCl4", ElMethodPwTab2, InelMethodMorseTab2, 100.0}, // extrapolated beyond 90 kV
        {"CCl4", ElMethodPwTab1, InelMethodNone, 5.0},        // and below 10 kV
        {"CCl4", ElMethodBorn1Pot1, InelMethodNone, 1e12},
    };
    for (const auto& c : ok) {
        Molecules({{"m", c.formula}});
        MolInitSgrid(Mol(0));
        ElScatCalc(Mol(0), c.el, c.inel, c.U);
        EXPECT_EQ(Mol(0).scat.scatReady, 1) << c.formula << " " << c.el;
        if (c.U <= 100.0) MolCheckGf(Mol(0));  // Born amplitudes grow with the voltage
    }
}

TEST_F(ScatFacTest, RefusedElementsVoltagesAndMethods)
{
    struct {
        const char* formula;
        int el, inel;
        double U;
        const char* msg;
    } bad[] = {
        {"AmCl3", ElMethodBorn1Tab1, InelMethodMorseTab2, 60.0,
         "Cannot calculate Born1Tab1 elastic scattering factors for 'm', there are no data for the element Am (Z=95)"},
        {"AmCl3", ElMethodPwTab2, InelMethodNone, 60.0,
         "Cannot calculate Pw elastic scattering factors for 'm', there are no data for the element Am (Z=95)"},
        {"ClAm", ElMethodPwTab1, InelMethodNone, 60.0,
         "Cannot calculate Pw elastic scattering factors for 'm', there are no data for the element Am (Z=95)"},
        {"EsCl3", ElMethodBorn1Tab1, InelMethodNone, 60.0,
         "Cannot calculate Born1Tab1 elastic scattering factors for 'm', there are no data for the element Es (Z=99)"},
        {"LrCl3", ElMethodBorn1Pot1C1, InelMethodMorseTab1, 60.0,
         "Cannot calculate Born1Pot1 elastic scattering factors for 'm', there are no data for the element Lr (Z=103)"},
        {"CCl4", ElMethodPwTab2, InelMethodMorseTab2, 100.5,
         "Cannot calculate Pw elastic scattering factors for 'm' for accelerating voltage U=100.500000"},
        {"CCl4", ElMethodBorn1Pot1, InelMethodNone, 0.0,
         "Cannot calculate Born1Pot1 elastic scattering factors for 'm' for accelerating voltage U=0.000000"},
        {"CCl4", ElMethodBorn1Tab1, InelMethodNone, -1.0,
         "Cannot calculate Born1Tab1 elastic scattering factors for 'm' for accelerating voltage U=-1.000000"},
        {"CCl4", ElMethodBorn1Tab1, InelMethodNone, 2e12,
         "Cannot calculate Born1Tab1 elastic scattering factors for 'm' for accelerating voltage U=2000000000000.000000"},
        {"CCl4", 7, InelMethodNone, 60.0, "Invalid method 7 for calculation of elastic scattering factors."},
        {"CCl4", 0, InelMethodNone, 60.0, "Invalid method 0 for calculation of elastic scattering factors."},
        {"CCl4", ElMethodBorn1Tab1, 3, 60.0, "Invalid method 3 for calculation of inelastic scattering factors."},
    };
    for (const auto& c : bad) {
        Molecules({{"m", c.formula}});
        MolInitSgrid(Mol(0));
        EXPECT_EXIT(ElScatCalc(Mol(0), c.el, c.inel, c.U), testing::ExitedWithCode(1), Literal(c.msg))
            << c.formula << " " << c.el;
    }
}

// Grid values whose squares or table extrapolations would overflow are refused; so
// is a block without a grid.
TEST_F(ScatFacTest, RefusedGrids)
{
    Molecules({{"ar", "Ar"}});
    EXPECT_EXIT(ElScatCalc(Mol(0), ElMethodBorn1Pot1, InelMethodNone, 60.0), testing::ExitedWithCode(1),
                Literal("ElScatCalc> Scattering grid of 'ar' is not initialized."));
    AddCurve(0, {1.0, 1e200});
    MolInitSgrid(Mol(0));
    EXPECT_EXIT(ElScatCalc(Mol(0), ElMethodBorn1Pot1, InelMethodMorseTab2, 60.0), testing::ExitedWithCode(1),
                Literal("ElScatCalc> Invalid s value (1.000000e+200) in the grid of 'ar'."));
}
