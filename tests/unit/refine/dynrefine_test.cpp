// Refinement of dynamic molecules: the derivatives of the pseudoconformer weights by
// potential coefficients against finite differences of the weights themselves and
// against closed forms, and the model derivatives of a dynamic molecule (sum and
// integral over the coordinate) against central differences of its model curve.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/parser.h"
#include "core/settings.h"
#include "core/threads.h"
#include "intensity/curves.h"
#include "molecule/molprm.h"
#include "numerics/machar.h"
#include "refine/gedsmsderiv.h"
#include "refine/lsqengine.h"
#include "refine/lsqstate.h"
#include "refine/mincalc.h"
#include "refine/minexpdata.h"
#include "refine/minfunc.h"
#include "refine/mingroups.h"
#include "refine/mininit.h"
#include "refine/potderiv.h"
#include "refine/prmvec.h"
#include "tests/unit/vibration/dyn_fixture.h"
#include "tests/unit/vibration/hooh_fixture.h"
#include "vibration/dynweights.h"
#include "vibration/potential.h"

namespace {
const double RT = GasConstant * 298.15 * 0.001;

class DynRefine : public testing::Test {
protected:
    void SetUp() override
    {
        FreshRun();
        Cfg.TemperatureGiven = 1;
    }
    void TearDown() override
    {
        LsqFree(st);
        MinReleaseModel();
        MolFreeAll();
        IntFreeAll();
    }

    // A ready potential of the type with these coefficients.
    static void Potential(Molecule& d, int type, const std::vector<double>& coefs)
    {
        d.pot.PotType = type;
        d.pot.PotCoefNum = static_cast<int>(coefs.size());
        d.pot.potCoefs.assign(coefs.size(), PotCoef{});
        for (std::size_t k = 0; k < coefs.size(); k++) d.pot.potCoefs[k].value = coefs[k];
        d.pot.potReady = 1;
        d.pot.DynGeomDone = 1;
    }

    // One refined group: coefficient c of the dynamic molecule, with derivative
    // entries in its pseudoconformers.
    void CoefGroup(Molecule& d, int c)
    {
        st = LsqState{};
        st.groups.resize(1);
        st.groups[0].type = PrmPotCoef;
        st.groups[0].Mp = &d;
        st.groups[0].Pn = c;
        for (Molecule& p : d.children) MinAllocRijDeriv(&p, &st);
    }

    LsqState st;
};
} // namespace

// Two pseudoconformers RT ln 3 apart share 3 : 1; the derivatives of their weights
// by each coefficient of three potential types equal central differences of the
// weights, the two always opposite; a constant shift (Cos1, k = 0) and a spline move
// no weight.
TEST_F(DynRefine, WeightDerivativesMatchFiniteDifferences)
{
    Molecule& d = DynInMemory({0.0, M_PI}, 0);
    Potential(d, PotCos1, {0.0, RT * std::log(3.0)});
    DynCalcWeights(&d);
    EXPECT_NEAR(d.children[0].molx, 0.75, 1e-15);
    EXPECT_NEAR(d.children[1].molx, 0.25, 1e-15);

    const struct {
        int type;
        std::vector<double> coefs;
    } cases[] = {
        {PotCos1, {0.0, 2.0, 0.7}},
        {PotCos2, {1.0, -1.5, 0.4}},
        {PotPolynom, {0.0, 0.8, -0.3}},
        {PotGauss, {3.0, 1.2, 0.9}},
    };
    for (const auto& c : cases)
        for (int k = 0; k < static_cast<int>(c.coefs.size()); k++) {
            Potential(d, c.type, c.coefs);
            DynCalcWeights(&d);
            CoefGroup(d, k);
            MinWeightDeriv(&st, 0);
            const double base = d.pot.potCoefs[static_cast<std::size_t>(k)].value, h = 1e-5;
            double w[2][2];
            for (int sgn = 0; sgn < 2; sgn++) {
                Potential(d, c.type, c.coefs);
                d.pot.potCoefs[static_cast<std::size_t>(k)].value = base + (sgn ? -h : h);
                DynCalcWeights(&d);
                w[sgn][0] = d.children[0].molx;
                w[sgn][1] = d.children[1].molx;
            }
            for (int i = 0; i < 2; i++) {
                const double fd = (w[0][i] - w[1][i]) / (2.0 * h);
                EXPECT_NEAR(d.children[static_cast<std::size_t>(i)].refine.entries[0].weightDeriv, fd, 1e-8)
                    << c.type << " k=" << k << " i=" << i;
            }
            EXPECT_NEAR(d.children[0].refine.entries[0].weightDeriv,
                        -d.children[1].refine.entries[0].weightDeriv, 1e-15);
        }

    Potential(d, PotCos1, {0.0, 2.0});
    DynCalcWeights(&d);
    CoefGroup(d, 0);
    MinWeightDeriv(&st, 0);
    EXPECT_EQ(d.children[0].refine.entries[0].weightDeriv, 0.0);
    EXPECT_EQ(d.children[1].refine.entries[0].weightDeriv, 0.0);
    EXPECT_EQ(PotBasis(&d, 0, 1.0), 1.0);
    d.pot.PotType = PotSpline;
    EXPECT_EQ(PotBasis(&d, 1, 1.0), 0.0);
}

// The model of hooh over five pseudoconformers, summed and integrated over tau:
// the residuals of the derivative sums are those of the model curve, and the
// derivative by the refined group equals central differences of the curve, with c1
// alone in the group and with c1 and c2 linked in it (one addition moves both, so
// the derivative is the sum of both coefficients'); each linked coefficient takes the
// group's standard deviation.
TEST_F(DynRefine, ModelDerivativesOfADynamicMolecule)
{
    const struct {
        const char* model;
        bool linked;
    } cases[] = {
        {"DynImolModel sum\n", false},
        {"DynImolModel integ\n", false},
        {"DynImolModel sum\n", true},
        {"DynImolModel integ\n", true},
    };
    for (const auto& [model, linked] : cases) {
        SetUp();
        RunHooh({HoohSyn, HoohAnti}, 5, model,
                "INT READ <int> </int>\nSMS COPYMODEL 1-1\nGOTO pastint\n<int>\nINT1 Lam=0.05 Scale=1.0\n"
                "2.0 1.0\n5.0 1.0\n10.0 1.0\n17.5 1.0\n30.0 1.0\n</int>\nLABEL pastint\n");
        ASSERT_EQ(Hooh().pot.potCoefs.size(), 3u) << model;
        Hooh().pot.potCoefs[1].group = 2;
        if (linked) Hooh().pot.potCoefs[2].group = 2;
        const double c1 = Hooh().pot.potCoefs[1].value, c2 = Hooh().pot.potCoefs[2].value;
        InpLine line;
        ParseLine("MINIMIZE GEDSMS 1-1", line);
        st = LsqState{};
        st.funcs = FuncGedSms;
        MinInitDeriv(&st);
        ASSERT_EQ(MinCollectPrms(&st, 0, &line), 0) << model;
        ASSERT_EQ(st.groupCount(), 1) << model;
        ASSERT_EQ(st.groups[0].type, PrmPotCoef);
        ASSERT_EQ(st.groups[0].linkCount(), linked ? 1 : 0) << model;
        if (linked) {
            EXPECT_EQ(st.groups[0].links[0].Pn, 2);
            EXPECT_NEAR(st.groups[0].links[0].Delta, c2 - c1, 1e-12);
        }
        ASSERT_EQ(MinInitModel(&st), 0);
        ASSERT_EQ(MinInitExpData(&st, &line), 0);
        RealVec add = dvector(1, 1);
        MinCalcFunc(add, 0, &st, MathInfo.xmax);
        RealMat alpha = dmatrix1(1, 1);
        RealVec beta = dvector(1, 1);
        LsqAlphaBeta(1, alpha, beta, &st);
        const GedCurve& curve = GedCurveSets[0].curves[0];
        // The derivative sums carry the model itself: their residuals are those of
        // the model curve, pseudoconformer shares and all.
        for (std::size_t p = 0; p < 5; p++)
            EXPECT_NEAR(st.chunks[0].resid[p], curve.smsExp[p] - curve.Scale * curve.smsMod[p],
                        1e-12 * (1.0 + std::fabs(curve.smsMod[p])))
                << model << " point " << p;
        const double h = 1e-4;
        add[1] = h;
        MinCalcFunc(add, 0, &st, MathInfo.xmax);
        const std::vector<double> up = curve.smsMod;
        add[1] = -2.0 * h;
        MinCalcFunc(add, 0, &st, MathInfo.xmax);
        const std::vector<double> down = curve.smsMod;
        add[1] = h;
        MinCalcFunc(add, 0, &st, MathInfo.xmax);
        bool moved = false;
        for (std::size_t p = 0; p < 5; p++) {
            const double fd = (up[p] - down[p]) / (2.0 * h);
            moved = moved || std::fabs(fd) > 1e-6;
            EXPECT_NEAR(st.chunks[0].deriv[1][p], fd, 1e-6 * std::fabs(fd) + 1e-9) << model << " point " << p;
        }
        EXPECT_TRUE(moved) << model;
        // One addition moves the linked coefficient with c1.
        const double b1 = Hooh().pot.potCoefs[1].value, b2 = Hooh().pot.potCoefs[2].value;
        add[1] = 0.5;
        MinCalcFunc(add, 0, &st, MathInfo.xmax);
        EXPECT_NEAR(Hooh().pot.potCoefs[1].value, b1 + 0.5, 1e-12) << model;
        EXPECT_NEAR(Hooh().pot.potCoefs[2].value, b2 + (linked ? 0.5 : 0.0), 1e-12) << model;
        st.groups[0].esd = 0.25;
        MinStorePrmSigmas(&st);
        EXPECT_EQ(Hooh().pot.potCoefs[1].sigma, 0.25) << model;
        EXPECT_EQ(Hooh().pot.potCoefs[2].sigma, linked ? 0.25 : 0.0) << model;
        TearDown();
    }
}

// The normal equations of the dynamic model do not change by a bit with the number
// of workers that share its points.
TEST_F(DynRefine, DynamicModelIsTheSameOnAnyNumberOfWorkers)
{
    double ref[2] = {0.0, 0.0};
    for (int parts : {1, 2, 5}) {
        SetUp();
        RunHooh({HoohSyn, HoohAnti}, 5, "DynImolModel integ\n",
                "INT READ <int> </int>\nSMS COPYMODEL 1-1\nGOTO pastint\n<int>\nINT1 Lam=0.05 Scale=1.0\n"
                "2.0 1.1\n5.0 0.9\n10.0 1.0\n17.5 1.2\n30.0 0.8\n</int>\nLABEL pastint\n");
        Hooh().pot.potCoefs[1].group = 2;
        InpLine line;
        ParseLine("MINIMIZE GEDSMS 1-1", line);
        st = LsqState{};
        st.funcs = FuncGedSms;
        CpuNum = parts;
        MinInitDeriv(&st);
        ASSERT_EQ(MinCollectPrms(&st, 0, &line), 0);
        ASSERT_EQ(MinInitModel(&st), 0);
        ASSERT_EQ(MinInitExpData(&st, &line), 0);
        ASSERT_EQ(st.chunkCount(), parts);
        RealVec add = dvector(1, 1);
        MinCalcFunc(add, 0, &st, MathInfo.xmax);
        RealMat alpha = dmatrix1(1, 1);
        RealVec beta = dvector(1, 1);
        LsqAlphaBeta(1, alpha, beta, &st);
        CpuNum = 1;
        if (parts == 1) {
            ref[0] = alpha[1][1];
            ref[1] = beta[1];
            EXPECT_GT(ref[0], 0.0);
        } else {
            EXPECT_EQ(std::memcmp(&alpha[1][1], &ref[0], sizeof(double)), 0) << parts;
            EXPECT_EQ(std::memcmp(&beta[1], &ref[1], sizeof(double)), 0) << parts;
        }
        TearDown();
    }
}

// Without computed weights (partition sum 0) there is nothing to differentiate: the
// run ends with the refinement's message instead of dividing by 0.
TEST_F(DynRefine, NoPartitionSumEndsTheRun)
{
    Molecule& d = DynInMemory({0.0, M_PI}, 0);
    Potential(d, PotCos1, {0.0, 2.0});
    d.pot.DynPartSum = 0.0;
    CoefGroup(d, 1);
    EXPECT_EXIT(MinWeightDeriv(&st, 0), testing::ExitedWithCode(1),
                "Min> The pseudoconformers of 'dyn' have no weights \\(partition sum 0.000000e\\+00 at T=298.15 K\\)");
}
