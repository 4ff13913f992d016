// PRINT POTENTIAL and PLOT POTENTIAL: the coefficient lists of the types, the curve
// beside the model, and the graph against one drawn independently
// (tests/fixtures/potential_plot_reference.py 30 10).
#include <gtest/gtest.h>

#include <string>

#include "core/settings.h"
#include "report/plottext.h"
#include "report/potreport.h"
#include "tests/unit/vibration/hooh_fixture.h"
#include "vibration/potential.h"

namespace {
class PotReport : public testing::Test {
protected:
    void SetUp() override { FreshRun(); }
    void TearDown() override
    {
        MolFreeAll();
        SetMolDynHook(nullptr);
    }
    // A molecule of the list with coefficients (value, group) and no curve.
    static Molecule& WithCoefs(int type, const std::vector<std::pair<double, long>>& coefs)
    {
        MolAllocAll(1);
        Molecule& m = MolList[0];
        m.name = "rot";
        m.pot.PotType = type;
        m.pot.PotCoefNum = static_cast<int>(coefs.size());
        for (const auto& c : coefs) m.pot.potCoefs.push_back(PotCoef{c.first, c.second, 0.0, 0, 0.0, 0.0});
        return m;
    }
};
} // namespace

// A potential read as a Cos1 curve: both parts, the coefficients from V0 with their
// groups, the curve in degrees beside the model.
TEST_F(PotReport, CurveAndFunction)
{
    RunHooh({HoohSyn, HoohAnti}, 3, "");
    TakeLog();
    PrintMolPotential(&Hooh());
    const std::string log = TakeLog();
    const std::string rule = " ---------------------------------------------------\n";
    const std::string head = " \n hooh> Potential function:\n" + rule +
                             " Function type: [Cos1]\n  Parameter value (kJ/mol), group number:\n   V0=";
    EXPECT_EQ(log.substr(0, head.size()), head);
    EXPECT_NE(log.find("          0 \n   V1= 5.0000000000"), std::string::npos) << log;
    EXPECT_NE(log.find("          0 \n   V2= 2.0000000000"), std::string::npos) << log;
    EXPECT_NE(log.find(rule + " \n hooh> Potential curve data (kJ/mol):\n" + rule +
                       "        X     |   Input values   |   Model values   \n" + rule +
                       "     0.000000     0.000000e+00         "),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("\n    90.000000     4.500000e+00         4.500000e+00\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\n   360.000000     "), std::string::npos) << log;
    EXPECT_EQ(log.substr(log.size() - rule.size() - 2), rule + " \n");
}

// Coefficients alone: the function part. Gauss numbers them from P1, Polynom from
// V0 without the energy unit, Spline lists none; no potential, no output.
TEST_F(PotReport, FunctionPartByType)
{
    const std::string rule = " ---------------------------------------------------\n";
    WithCoefs(PotGauss, {{3.0, 1}, {1.0, 0}, {0.5, 2}});
    PrintMolPotential(&MolList[0]);
    EXPECT_EQ(TakeLog(), " \n rot> Potential function:\n" + rule +
                             " Function type: [Gauss]\n  Parameter value, group number:\n"
                             "   P1= 3.00000000000000e+00          1 \n"
                             "   P2= 1.00000000000000e+00          0 \n"
                             "   P3= 5.00000000000000e-01          2 \n" +
                             rule + " \n");
    WithCoefs(PotPolynom, {{-1.25, 0}});
    PrintMolPotential(&MolList[0]);
    EXPECT_EQ(TakeLog(), " \n rot> Potential function:\n" + rule +
                             " Function type: [Polynom]\n  Parameter value, group number:\n"
                             "   V0=-1.25000000000000e+00          0 \n" +
                             rule + " \n");
    WithCoefs(PotSpline, {{0.0, 0}});
    PrintMolPotential(&MolList[0]);
    EXPECT_EQ(TakeLog(), " \n rot> Potential function:\n" + rule + " Function type: [Spline]\n" + rule + " \n");
    WithCoefs(PotCos2, {});
    PrintMolPotential(&MolList[0]);
    PrintMolPotential(nullptr);
    EXPECT_EQ(TakeLog(), "");
}

// The graph equals the one drawn independently; a molecule without a curve gets
// none; a flat one is drawn on the middle row.
TEST_F(PotReport, Graph)
{
    RunHooh({HoohSyn, HoohAnti}, 3, "");
    Cfg.Wplot = 30;
    Cfg.Hplot = 10;
    TakeLog();
    PlotMolPotential(Hooh());
    EXPECT_EQ(TakeLog(), " \n hooh> Potential (# - input values, * - model)\n"
                         " -------------------------------\n"
                         "          *#**#   #**#*         \n"
                         "        #*     *#*     #        \n"
                         "        *               *       \n"
                         "       *                 *      \n"
                         "                                \n"
                         "      #                   #     \n"
                         "     *                     *    \n"
                         "                                \n"
                         "   #*                       #   \n"
                         "   *                         *  \n"
                         " #*                           *#\n"
                         " -------------------------------\n");
    PlotMolPotential(Hooh().children[0]);
    EXPECT_EQ(TakeLog(), "");

    // One input point of a flat potential: input and model share the middle cell.
    WithCoefs(PotCos1, {{0.0, 0}});
    MolList[0].pot.PotCurve = {{0.5, 0.0}};
    PlotMolPotential(MolList[0]);
    const std::string blank = " " + std::string(31, ' ') + "\n";
    std::string graph = " \n rot> Potential (# - input values, * - model)\n " + std::string(31, '-') + "\n";
    for (int r = 10; r >= 0; r--)
        graph += r == 5 ? " " + std::string(15, ' ') + "#" + std::string(15, ' ') + "\n" : blank;
    graph += " " + std::string(31, '-') + "\n";
    EXPECT_EQ(TakeLog(), graph);
}
