// The model intensity of a dynamic molecule: the weighted sum over its
// pseudoconformers and the trapezoid average over the large-amplitude coordinate,
// against the closed form of tests/fixtures/potential_reference.py (Born1Pot1
// scattering factors at 0.05 Angstrom, the added pseudoconformers' O-O distance and
// amplitudes linear in tau, Boltzmann weights of the Cos1 potential at 298.15 K);
// and a curve's model, which the workers sum in blocks, against the model at each s.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/threads.h"
#include "intensity/curves.h"
#include "intensity/modint.h"
#include "intensity/scatblock.h"
#include "molecule/gedterms.h"
#include "tests/unit/vibration/hooh_fixture.h"

namespace {
class DynModInt : public testing::Test {
protected:
    void SetUp() override
    {
        FreshRun();
        SetMolScatHooks(MolFreeScat, GfMatrix);
    }
    void TearDown() override
    {
        MolFreeAll();
        SetMolDynHook(nullptr);
        SetMolScatHooks(nullptr, nullptr);
    }
};

// Relative tolerance against the closed form: the grid values of the g-functions
// are computed, not interpolated, so only rounding separates them.
constexpr double Tol = 1e-9;

// A curve on the first points of the pseudoconformers' common grid (from the given
// one, s = 0 included when first is 0).
void GridCurve(std::size_t first, std::size_t count)
{
    const std::vector<double>& g = Hooh().children[0].scat.sGrid;
    GedCurveSets.assign(1, {});
    GedCurveSets[0].curves.emplace_back();
    IntAllocPoints(0, 0, static_cast<int>(count));
    GedCurveSets[0].curves[0].s.assign(g.begin() + static_cast<long>(first),
                                       g.begin() + static_cast<long>(first + count));
}
} // namespace

// HOOH at tau 0 and 180 with three added pseudoconformers (45, 90, 135), sum model.
TEST_F(DynModInt, SumOverPseudoconformers)
{
    RunHooh({HoohSyn, HoohAnti}, 5, "DynRelaxPln 2\nDynImolModel sum\n");
    const double w[] = {0.5228820384, 0.0695731428, 0.2599738247, 0.0851212186, 0.0624497755};
    for (int p = 0; p < 5; p++) EXPECT_NEAR(Hooh().children[static_cast<std::size_t>(p)].molx, w[p], 1e-10);
    const double s[] = {2.0, 5.0, 10.0, 17.5, 30.0};
    const double ref[] = {4.771412204368934e-01, 2.236497042853637e-01, 4.831738443464456e-01,
                          6.316986646362435e-02, -9.031153206330818e-02};
    for (int k = 0; k < 5; k++) EXPECT_NEAR(sMs(s[k]), ref[k], Tol * std::fabs(ref[k])) << s[k];
}

// Three basic pseudoconformers in the record order tau = 0, 180, 90 (the trapezoids
// follow that order, backwards in the second), integ model.
TEST_F(DynModInt, TrapezoidOverTheCoordinate)
{
    HoohPsc mid{"mid", 90.0, 1.45, {}};
    for (int k = 0; k < 6; k++) mid.l[k] = (HoohSyn.l[k] + HoohAnti.l[k]) / 2;
    RunHooh({HoohSyn, HoohAnti, mid}, 3, "DynImolModel integ\n");
    const double s[] = {2.0, 5.0, 10.0};
    const double ref[] = {4.760737395821488e-01, 2.312364200643159e-01, 4.725714022017305e-01};
    for (int k = 0; k < 3; k++) EXPECT_NEAR(sMs(s[k]), ref[k], Tol * std::fabs(ref[k])) << s[k];

    // One pseudoconformer has no trapezoid, and a model that is neither sum nor integ
    // gives 0.
    Molecule& d = Hooh();
    d.pot.DynImolModel = 3;
    EXPECT_EQ(GintMolInt(&d, 5.0), 0.0);
    d.pot.DynImolModel = 2;
    d.children.resize(1);
    EXPECT_EQ(GintMolInt(&d, 5.0), 0.0);
}

// A dynamic molecule without its potential has no model.
TEST_F(DynModInt, NeedsThePotential)
{
    RunHooh({HoohSyn, HoohAnti}, 3, "");
    Hooh().pot.potReady = 0;
    EXPECT_EXIT(sMs(5.0), testing::ExitedWithCode(1), Literal("Potential function has not been defined for 'hooh'"));
    ModTerms prep;
    ModFault f;
    Hooh().pot.potReady = 1;
    MolUpdateTerms(&Hooh());
    ASSERT_EQ(GintMolPrepare(Hooh(), prep, f), ModOk);
    double out = 0.0;
    EXPECT_EQ(GintPreparedAt(prep, 50, 5.0, out, f), ModDynamic);
}

// The curve model of a dynamic molecule, its pseudoconformers summed in blocks by the
// workers, gives at every point the bits of the model at that s alone, on any number
// of workers: both models, and added pseudoconformers between the basic ones.
TEST_F(DynModInt, CurveModelIsThePointModelOnAnyWorkers)
{
    struct Case {
        std::vector<HoohPsc> basic;
        int pcnum;
        const char* keys;
    };
    HoohPsc mid{"mid", 90.0, 1.45, {}};
    for (int k = 0; k < 6; k++) mid.l[k] = (HoohSyn.l[k] + HoohAnti.l[k]) / 2;
    const Case cases[] = {{{HoohSyn, HoohAnti}, 5, "DynRelaxPln 2\nDynImolModel sum\n"},
                          {{HoohSyn, HoohAnti, mid}, 3, "DynImolModel integ\n"}};
    for (const Case& c : cases) {
        RunHooh(c.basic, c.pcnum, c.keys);
        GridCurve(0, 203);
        const std::vector<double>& s = GedCurveSets[0].curves[0].s;
        std::vector<double> ref(s.size());
        for (std::size_t j = 0; j < s.size(); j++) ref[j] = sMs(s[j]);
        for (int workers : {1, 2, 3, 8}) {
            CpuNum = workers;
            IntCalcModSms(0, 0);
            CpuNum = 1;
            const std::vector<double>& got = GedCurveSets[0].curves[0].smsMod;
            for (std::size_t j = 0; j < s.size(); j++)
                ASSERT_EQ(got[j], ref[j]) << c.keys << workers << " workers, s=" << s[j];
        }
        MolFreeAll();
    }
}

// A bad g-function value or term of a pseudoconformer ends the run with the message
// of the single pass on any number of workers: the first point that has a bad value,
// and there the first pseudoconformer; the first bad term of the pseudoconformers in
// order.
TEST_F(DynModInt, CurveModelReportsTheFaultOfOnePass)
{
    struct Case {
        const char* what;
        std::function<void(Molecule&)> spoil;
        const char* message;  // a regular expression
    };
    const Case cases[] = {
        {"bad g-function values at two points, the earlier in two pseudoconformers",
         [](Molecule& d) {
             d.children[2].scat.gfFuncs[0].f[250] = std::nan("");
             d.children[1].scat.gfFuncs[0].f[120] = std::nan("");
             d.children[0].scat.gfFuncs[0].f[120] = std::nan("");
         },
         "Invalid g-function value \\(nan\\) of term [0-9]+ \\(atoms [0-9]+,[0-9]+\\) of 'syn'"},
        {"bad terms of the second and the first basic pseudoconformer",
         [](Molecule& d) {
             d.children[1].terms.terms[4].ra = 0.0;
             d.children[0].terms.terms[5].ra = 0.0;
         },
         "Invalid GED term 6 \\(atoms [0-9]+,[0-9]+\\) of 'syn'"},
    };
    for (const Case& c : cases)
        for (int workers : {1, 8})
            EXPECT_EXIT(
                {
                    RunHooh({HoohSyn, HoohAnti}, 3, "DynImolModel sum\n");
                    GridCurve(1, 300);
                    c.spoil(Hooh());
                    CpuNum = workers;
                    IntCalcModSms(0, 0);
                },
                testing::ExitedWithCode(1), c.message)
                << c.what << ", " << workers << " workers";
}
