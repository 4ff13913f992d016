// Refinement of Cartesian parameters, run in this process: the analytic distance
// derivatives of every axis and sign against central differences of the distances,
// Cl2 written along each axis, and C2Cl4 written with Cartesian cards against the
// same molecule written as a z-matrix (curve, start and minimum:
// tests/fixtures/c2cl4_refine_reference.py).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "molecule/geometry.h"
#include "molecule/molecule.h"
#include "molecule/molprm.h"
#include "refine/depesd.h"
#include "refine/gedsmsderiv.h"
#include "refine/geomderiv.h"
#include "refine/lsqstate.h"
#include "refine/mingroups.h"
#include "refine/prmvec.h"
#include "run/interp.h"
#include "tests/unit/intensity/scat_fixture.h"

namespace {
// Tolerances that let a refinement run to the bottom.
const char* const Tight = "MaxIter 200\nLsqAddTol 1.0e-12\nLsqFunTol 1.0e-20\n";

class CartesianRefinement : public ScatTest {
protected:
    void TearDown() override
    {
        LsqFreeLast();
        ScatTest::TearDown();
    }

    // Runs the commands, then the fields after a GOTO to a label that never comes.
    static void Run(const std::string& commands, const std::string& fields)
    {
        UseInput(commands + "GOTO fields\n" + fields);
        RunCommands(InpPath);
    }
};

const char* const RefineCommands = "BASE READ <base> </base>\nZMATRIX m FREEZM <zm> </zm>\n"
                                   "GEDTERMS m GTRM <gt> </gt>\nSMS READ <sms> </sms> 1-1\n"
                                   "GF m AUTO 0.05 Units=A\nMINIMIZE GEDSMS 1-1\n";

// The <sms> field of Cl2 at r = 1.99, l = 0.05 A, s = 2 .. 30 step 0.5: sM(s) =
// exp(-s^2 l^2 / 2) sin(s r) / r, the scattering factors cancel in a homonuclear pair.
std::string Cl2Curve()
{
    std::string sms = "<sms>\n";
    for (int k = 0; k <= 56; k++) {
        const double s = 2.0 + 0.5 * k;
        char line[64];
        std::snprintf(line, sizeof line, "%.1f %.12e\n", s, std::exp(-s * s * 0.05 * 0.05 / 2) * std::sin(s * 1.99) / 1.99);
        sms += line;
    }
    return sms + "</sms>\n";
}

// The fields of the end-to-end case from its BASE field on, the molecule renamed m,
// the settings added to BASE and the z-matrix field replaced when one is given.
std::string C2Cl4Fields(const std::string& settings, const std::string& zm = "")
{
    std::ifstream in(std::string(VORN_TEST_DATA) + "/e2e/minimize_c2cl4_cartesian/input.inp");
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    text = text.substr(text.find("<base>\n"));
    for (std::size_t p; (p = text.find("c2cl4")) != std::string::npos;) text.replace(p, 5, "m");
    text.insert(text.find("</base>"), settings);
    if (!zm.empty()) {
        const std::size_t a = text.find("<zm>\n") + 5, b = text.find("</zm>");
        text.replace(a, b - a, zm);
    }
    return text;
}
} // namespace

// d r(hi, lo) / d p of every pair and every Cartesian group against the central
// difference of the distance itself, with each parameter on several axes and with
// both signs: x with its own sign (the card's first multiplier), z with the third.
TEST_F(CartesianRefinement, DistanceDerivativesOfEveryAxisMatchCentralDifferences)
{
    Run("BASE READ <base> </base>\nZMATRIX m FREEZM <zm> </zm>\n",
        "<base>\nmolecules m\n</base>\n<m>\nformula SO2\n</m>\n<zm>\n"
        "S px 0.1 -pz\nO -px py pz\nO 0.25 -py px\n"
        "px 0.7 0.0 1\npy 1.1 0.0 2\npz 0.4 0.0 3\n</zm>\n");
    Molecule& mol = MolList[0];
    LsqState st;
    st.funcs = FuncGedSms;
    ASSERT_EQ(MinCollectPrms(&st, 0, nullptr), 0);
    ASSERT_EQ(st.groupCount(), 3);
    MinAllocRijDeriv(&mol, &st);
    const double h = 1e-5;
    for (int k = 0; k < 3; k++) {
        const MinPrm& g = st.groups[static_cast<std::size_t>(k)];
        ASSERT_EQ(g.type, PrmCart);
        MinRijDeriv(&mol, &st, k);
        const auto& pd = mol.refine.entries[static_cast<std::size_t>(k)].pairDeriv;
        ASSERT_EQ(pd.size(), 3u);
        for (int hi = 1; hi < 3; hi++)
            for (int lo = 0; lo < hi; lo++) {
                const int grp = static_cast<int>(g.group);
                const double fd = (MinGeomFunc(PrmCart, grp, DepDistance, hi, lo, 0, h, 0, &mol) -
                                   MinGeomFunc(PrmCart, grp, DepDistance, hi, lo, 0, -h, 0, &mol)) /
                                  (2.0 * h);
                EXPECT_NEAR(pd[static_cast<std::size_t>(hi)][static_cast<std::size_t>(lo)], fd, 1e-8)
                    << "group " << grp << " pair " << hi + 1 << "-" << lo + 1;
                EXPECT_GT(std::fabs(fd), 0.01) << "group " << grp << " pair " << hi + 1 << "-" << lo + 1;
            }
    }
    // The hand value of S-O(2) by px: x moves by +1 and -1, (x_O - x_S)(-1 - 1) / r.
    const double dx = -0.7 - 0.7, dy = 1.1 - 0.1, dz = 0.4 + 0.4;
    EXPECT_NEAR(mol.refine.entries[0].pairDeriv[1][0], dx * -2.0 / std::sqrt(dx * dx + dy * dy + dz * dz), 1e-12);
    LsqFree(st);
}

// Cl2 written along x, y and z with the half distance qq in group 1 refines to the
// distance of its curve on every axis.
TEST_F(CartesianRefinement, Cl2OnEveryAxisRefinesToTheSameDistance)
{
    const std::string sms = Cl2Curve();
    const char* const cards[3] = {"Cl qq 0.0 0.0\nCl -qq 0.0 0.0\n", "Cl 0.0 qq 0.0\nCl 0.0 -qq 0.0\n",
                                  "Cl 0.0 0.0 qq\nCl 0.0 0.0 -qq\n"};
    for (int axis = 0; axis < 3; axis++) {
        SetUp();
        Run(RefineCommands, "<base>\nmolecules m\nEDElScatFacMethod Born1Pot1\nEDInelScatFacMethod None\n" +
                                std::string(Tight) + "</base>\n<m>\nformula Cl2\n</m>\n<zm>\n" + cards[axis] +
                                "qq 1.0 0.0 1\n</zm>\n<gt>\nCl1 Cl2 2.0 0.05 0.0 0 0\n</gt>\n" + sms);
        ASSERT_TRUE(LastLsq) << "axis " << axis;
        EXPECT_EQ(LastLsq->svdRank, 1) << "axis " << axis;
        EXPECT_NEAR(MinQueryPrm(LastLsq.get(), 0), 0.995, 1e-8) << "axis " << axis;
        EXPECT_NEAR(MolDist(0, 1, MolList[0]), 1.99, 2e-8) << "axis " << axis;
        TearDown();
    }
    SetUp();
}

// C2Cl4 with three Cartesian groups (the carbons' x, the chlorines' x and y) and the
// same molecule as a z-matrix (r(C=C), r(C-Cl), a(C=C-Cl)) reach one minimum: X^2 and
// the structure agree to 1e-8, and both are the minimum of scipy.
TEST_F(CartesianRefinement, C2Cl4InCartesianCardsReachesTheMinimumOfTheZMatrix)
{
    struct Result {
        double x2, rcc, rccl, accl;
    };
    const auto refine = [&](const std::string& zm) {
        SetUp();
        Run(RefineCommands, C2Cl4Fields(Tight, zm));
        Result r{};
        if (!LastLsq) return r;
        const Molecule& m = MolList[0];
        r = {LastLsq->x2Ged, MolDist(0, 1, m), MolDist(0, 2, m), MolAngle(1, 0, 2, m)};
        EXPECT_EQ(LastLsq->svdRank, 3);
        TearDown();
        return r;
    };
    const Result cart = refine("");
    const Result zmat = refine("C\nC 1 rcc\nCl 1 rccl 2 accl\nCl 1 rccl 2 accl 3 180.0\nCl 2 rccl 1 accl 3 0.0\n"
                               "Cl 2 rccl 1 accl 4 0.0\nrcc 1.36 0.0 1\nrccl 1.72 0.0 2\naccl 122.0 0.0 3\n");
    SetUp();
    EXPECT_NEAR(cart.x2, zmat.x2, 1e-8 * zmat.x2);
    EXPECT_NEAR(cart.rcc, zmat.rcc, 1e-8);
    EXPECT_NEAR(cart.rccl, zmat.rccl, 1e-8);
    EXPECT_NEAR(cart.accl, zmat.accl, 1e-8);
    // scipy: r(C=C) = 1.3543752862, r(C-Cl) = 1.7179636229 A, a = 122.29961675 deg,
    // X^2 = 5.3382781411e-04.
    EXPECT_NEAR(cart.rcc, 1.3543752862, 1e-7);
    EXPECT_NEAR(cart.rccl, 1.7179636229, 1e-7);
    EXPECT_NEAR(cart.accl * 180.0 / 3.141592653589793, 122.29961675, 1e-5);
    EXPECT_NEAR(cart.x2, 5.3382781411e-04, 1e-5 * cart.x2);
}

// Cl2 along y with a second atom's x (pp = 1e-9 A) as group 2: the distance hardly
// depends on it, the solver drops its direction, and it prints correlation 0 with
// the half distance and the amplitude, where its covariances of rounding gave 1.0
// and a place in the list of large correlations.
TEST_F(CartesianRefinement, UndeterminedGroupPrintsNoCorrelation)
{
    Run(RefineCommands, "<base>\nmolecules m\nEDElScatFacMethod Born1Pot1\nEDInelScatFacMethod None\n</base>\n"
                        "<m>\nformula Cl2\n</m>\n<zm>\nCl 0.0 qq 0.0\nCl pp -qq 0.0\nqq 1.0 0.0 1\n"
                        "pp 0.000000001 0.0 2\n</zm>\n<gt>\nCl1 Cl2 2.0 0.05 0.0 0.0 0 3\n</gt>\n" + Cl2Curve());
    ASSERT_TRUE(LastLsq);
    EXPECT_EQ(LastLsq->svdRank, 2);
    const std::string log = TakeLog();
    const std::size_t at = log.find(" Matrix of correlations:\n");
    ASSERT_NE(at, std::string::npos) << log;
    const std::string block = log.substr(at, log.find("Minimize", at) - at);
    EXPECT_NE(block.find("-\n  1.0000\n  0.0000 0.0000\n -0.0330 0.0000 1.0000\n -"), std::string::npos) << block;
    EXPECT_NE(block.find(" Sum of non-diagonal absolute values: 0.033\n"), std::string::npos) << block;
    EXPECT_EQ(block.find("Large correlations"), std::string::npos) << block;
}
