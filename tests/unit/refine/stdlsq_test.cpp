// The least squares on calibration standards: the normal equations of kind 3
// against a numpy Jacobian, the refinement against closed forms and exact data, the
// damping of a single iteration, the correction of a negative background, the
// covariance refusals and the release of the problem.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/settings.h"
#include "intensity/sector.h"
#include "numerics/machar.h"
#include "refine/lsqengine.h"
#include "refine/lsqstate.h"
#include "refine/stdlsq.h"
#include "tests/unit/intensity/std_fixture.h"

namespace {
// The two curves of tests/fixtures/stdlsq_reference.py, section 1.
const std::vector<double> S1 = {3.03, 6.07, 9.11, 12.13, 15.17, 18.19, 21.23, 24.29};
const std::vector<double> Sig1 = {0.02, 0.03, 0.025, 0.04, 0.05, 0.045, 0.06, 0.08};
const std::vector<double> I1 = {0.5569958726, 0.6536081138, 0.7718033880, 0.6504599127,
                                0.5748311870, 0.5189061977, 0.4626371804, 0.4475966908};
const std::vector<double> S2 = {2.53, 5.11, 7.67, 10.21, 12.77, 15.31, 17.89};
const std::vector<double> Sig2 = {0.01, 0.015, 0.02, 0.02, 0.03, 0.035, 0.04};
const std::vector<double> I2 = {0.0624665770, 0.2082845484, 0.2148884580, 0.2233335865,
                                0.2121134565, 0.1776652685, 0.1637385027};

// J^T W J (upper triangle by rows) and J^T W r of the numpy Jacobian, parameters
// t1 t2 lam1 lam2, three background coefficients of each curve, three sector values.
const std::vector<std::vector<double>> AlphaRef = {
    {1.278959091844e+03, 0.0, 6.226675434293e+04, 0.0, 1.432666392549e+03, -1.172256710237e+03, -5.267750343766e+02, 0.0, 0.0, 0.0, 6.638217098811e+02, 5.288574562067e+02, -3.864029113080e+01},
    {4.779712881445e+02, 0.0, 2.310489850249e+04, 0.0, 0.0, 0.0, 2.379011968857e+02, -1.341766502379e+02, -1.849260317043e+02, 4.016364009458e+02, 1.377342818347e+02, -1.732966866590e+01},
    {3.601075144698e+06, 0.0, 6.794449185860e+04, -4.235324492486e+04, -4.317612482314e+04, 0.0, 0.0, 0.0, 2.816501362028e+04, 3.042337451670e+04, -2.177136901200e+03},
    {1.190619015984e+06, 0.0, 0.0, 0.0, 1.133575395800e+04, -4.669749636398e+03, -9.351991049869e+03, 1.830323283680e+04, 7.963817812229e+03, -9.691212050755e+02},
    {1.791011512449e+03, -1.740160259009e+03, 1.967561757477e+02, 0.0, 0.0, 0.0, 8.073699098680e+02, 5.023653350871e+02, -2.119993060684e+01},
    {3.778779202738e+03, -2.030569174347e+03, 0.0, 0.0, 0.0, -1.145315216243e+03, 6.051684058557e+01, 5.394964970863e+01},
    {4.424102589884e+03, 0.0, 0.0, 0.0, 2.128637716338e+02, -8.320804320335e+02, 1.147519218230e+02},
    {1.189236606013e+02, -6.904275176584e+01, -9.016868659656e+01, 2.010339648564e+02, 6.720228769159e+01, -8.464897647338e+00},
    {1.476786347512e+02, -6.544695757030e-01, -1.864777890076e+02, 4.882921690018e+01, -4.704268201498e+00},
    {2.518392734365e+02, -1.188609883295e+02, -1.025339713253e+02, 1.710646079213e+01},
    {1.051285281129e+03, 2.093714730243e+02, -3.184330266615e+01},
    {5.110917329332e+02, -3.300837905277e+01},
    {2.305386025867e+01},
};
const std::vector<double> BetaRef = {2.977540070420e+01, -6.344872883519e+00, 1.430916018536e+03, -3.218311774499e+02, 3.666770316178e+01, -2.691240980107e+01, 1.645096443150e+00, -3.143383849801e+00, 6.357340746112e-01, 3.373194550176e+00, 6.609489096254e+00, 1.039561774167e+01, 2.394280912607e-01};

class StdLsqTest : public StdCalibTest {
protected:
    void SetUp() override
    {
        StdCalibTest::SetUp();
        StdRegisterKind();
    }
    void TearDown() override
    {
        LsqFree(st);
        StdCalibTest::TearDown();
    }

    static void SetPoints(GedCurve& c, const std::vector<double>& I, const std::vector<double>& sig)
    {
        c.I = I;
        c.sigI = sig;
        c.hasSigI = 1;
    }

    // A CCl4 a2bgl curve at 500 mm on s = 2 ... 30 step 0.1, the model at wavelength
    // made, declared at wavelength declared, with I = t S Iat (1 + sM/s) times
    // 1 + bend (s/30)^2 and sigma = 0.5 + s/10 (tests/fixtures/stdlsq_reference.py).
    static GedCurve& TfacCurve(double made, double declared, double t, double bend)
    {
        std::vector<double> s = Grid(2.0, 30.0, 0.1);
        GedCurve& c = AddStdCurve(0, s, StdCCl4, ImodelA2bgl, made, 500.0);
        Models(0, 0);
        for (std::size_t i = 0; i < s.size(); i++) {
            const double x = s[i] / 30.0;
            c.I[i] = t * c.Imod[i] * (1.0 + bend * x * x);
            c.sigI[i] = 0.5 + s[i] / 10.0;
            c.s[i] = s[i] * made / declared;
        }
        c.hasSigI = 1;
        c.Lam = declared;
        return c;
    }

    LsqState st;
};
} // namespace

TEST_F(StdLsqTest, AlphaBetaAgainstNumpy)
{
    GedCurve& c1 = AddStdCurve(0, S1, StdCCl4, ImodelA2bgl, 0.05, 500.0);
    SetPoints(c1, I1, Sig1);
    c1.Tfac = 0.9;
    c1.StdModBglPow = 2;
    GedCurve& c2 = AddStdCurve(0, S2, StdCS2, ImodelA1bgl, 0.06, 400.0);
    SetPoints(c2, I2, Sig2);
    c2.Tfac = 1.1;
    c2.StoP = 20.0;
    c2.StdModBglPow = 2;
    const double r[3] = {20.0, 70.0, 120.0}, red[3] = {1.02, 0.97, 1.01}, regSig[3] = {0.05, 0.1, 0.2};
    SecAlloc(GedSector, 3);
    SecAlloc(GedRegSector, 3);
    for (int j = 0; j < 3; j++) {
        SetRedSec(GedSector, j, SecSetR | SecSetRed, r[j], red[j], 1.0);
        SetRedSec(GedRegSector, j, SecSetR | SecSetRed | SecSetSigma, r[j], 1.0, regSig[j]);
    }
    SetRedSec(GedSector, 0, SecSplineRed | SecSplineSigma, 0, 0, 0);
    SetRedSec(GedRegSector, 0, SecSplineRed | SecSplineSigma, 0, 0, 0);
    Cfg.StdVarFlags = 15;
    Cfg.StdInitRefBgl = 0;
    Cfg.StdRegSecAlpha = 0.5;
    Cfg.StdRegBglAlpha = 0.01;
    Cfg.StdRegBglValue = 0.1;
    Cfg.StdRegDBglAlpha = 0.001;

    InpLine line = Line("STANDARD LSQ 1-1 1-2");
    StdLsqCtx ctx;
    ctx.line = &line;
    ASSERT_EQ(StdLsqInit(st, ctx, 0), 0);
    StdLsqLayout(st);
    StdLsqData& d = StdData(st);
    ASSERT_EQ(d.npar, 13);
    EXPECT_EQ(d.lamBase, 3);
    EXPECT_EQ(d.bglBase, 5);
    EXPECT_EQ(d.secBase, 11);
    EXPECT_EQ(st.dataCount, 8u + 7u + 3u);
    d.bglCoef[0] = {0.4, -0.1, 0.03};
    d.bglCoef[1] = {0.2, 0.05, -0.02};
    RealVec zero = dvector(1, 13), g = dvector(1, 13);
    StdLsqModel(zero, g, st, MathInfo.xmax);

    RealMat alpha = dmatrix1(13, 13);
    RealVec beta = dvector(1, 13);
    LsqAlphaBeta(13, alpha, beta, &st);
    for (int i = 1; i <= 13; i++) {
        for (int j = i; j <= 13; j++) {
            const double ref = AlphaRef[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - i)];
            const double scale = std::sqrt(AlphaRef[static_cast<std::size_t>(i - 1)][0] *
                                           AlphaRef[static_cast<std::size_t>(j - 1)][0]);
            EXPECT_NEAR(alpha[i][j], ref, 1e-6 * scale) << i << "," << j;
            EXPECT_EQ(alpha[j][i], alpha[i][j]);
        }
        EXPECT_NEAR(beta[i], BetaRef[static_cast<std::size_t>(i - 1)],
                    1e-6 * std::sqrt(AlphaRef[static_cast<std::size_t>(i - 1)][0]))
            << i;
    }
    // The derivatives leave the curves, the grids and the sector as they were.
    // The second curve may have moved the first: both are looked up again.
    EXPECT_EQ(CurveFind(0, 0)->Lam, 0.05);
    EXPECT_EQ(CurveFind(0, 1)->Lam, 0.06);
    EXPECT_EQ(GedSector.red[1], 0.97);
    RealMat again = dmatrix1(13, 13);
    RealVec beta2 = dvector(1, 13);
    LsqAlphaBeta(13, again, beta2, &st);
    for (int i = 1; i <= 13; i++) EXPECT_EQ(beta2[i], beta[i]) << i;
}

TEST_F(StdLsqTest, TFactorIsTheWeightedClosedForm)
{
    GedCurve& c = TfacCurve(0.05, 0.05, 1234.5, 0.05);
    Cfg.StdVarFlags = StdVarScale;
    InpLine line = Line("STANDARD LSQ 1-1");
    EXPECT_EQ(LsqStd(line, 1), 0);
    // sum w I P / sum w P^2 with w = 1/sigma^2 (unweighted: 1251.13, 1/sigma: 1246.45).
    EXPECT_NEAR(c.Tfac, 1242.873748, 2e-3);
    const std::string log = TakeLog();
    EXPECT_NE(log.find("1-1        StdCCl4    500.0   0.05000000    7.78    0.81  1.2429e+03   0.0000e+00\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(" Additions converged.\n"), std::string::npos);
}

TEST_F(StdLsqTest, WavelengthAndTFactorFromExactData)
{
    GedCurve& c = TfacCurve(0.05, 0.0502, 1234.5, 0.0);
    Cfg.StdVarFlags = StdVarScale | StdVarLam;
    InpLine line = Line("STANDARD LSQ 1-1");
    EXPECT_EQ(LsqStd(line, 0), 0);
    EXPECT_NEAR(c.Lam, 0.05, 5e-6);
    EXPECT_NEAR(c.Tfac, 1234.5, 0.5);
    EXPECT_NEAR(c.s.front(), 2.0, 1e-3);
    EXPECT_EQ(TakeLog(), "");
}

TEST_F(StdLsqTest, NothingRefinedPrintsTheTableOnly)
{
    TfacCurve(0.05, 0.05, 1234.5, 0.0);
    Cfg.StdVarFlags = 0;
    InpLine line = Line("STANDARD LSQ 1-1");
    EXPECT_EQ(LsqStd(line, 1), 0);
    const std::string log = TakeLog();
    EXPECT_EQ(log.find("Init..."), std::string::npos);
    EXPECT_EQ(log.find("Niter"), std::string::npos);
    EXPECT_NE(log.find("1-1        StdCCl4    500.0   0.05000000    0.00    0.00  1.0000e+00   0.0000e+00\n"),
              std::string::npos)
        << log;
}

TEST_F(StdLsqTest, SigmaDampingOfOneIteration)
{
    // A single iteration has no schedule to rise along: the factor stays 0.1 and
    // nothing divides by n (n - 1) = 0.
    GedCurve& c = TfacCurve(0.05, 0.05, 1234.5, 0.0);
    Cfg.StdVarFlags = StdVarScale;
    Cfg.StdLsqMaxIter = 1;
    Cfg.dampKind = DampSigma;
    InpLine line = Line("STANDARD LSQ 1-1");
    StdLsqCtx ctx;
    ctx.line = &line;
    ASSERT_EQ(StdLsqInit(st, ctx, 0), 0);
    EXPECT_EQ(st.dampSigmaBase, 1.0);
    EXPECT_EQ(LsqDamp(0, st), 0.1);
    MinStd(st, 0);
    // One step of a linear problem: the diagonal damped by 1 + lambda = 2 halves it,
    // and the factor 0.1 takes a tenth of that.
    EXPECT_NEAR(c.Tfac, 1.0 + 0.1 * (1234.5 - 1.0) / 2.0, 1e-6);
    EXPECT_EQ(st.stop, StopIterations);
}

TEST_F(StdLsqTest, NoIterationStillGivesTheCovariance)
{
    TfacCurve(0.05, 0.05, 1234.5, 0.0);
    Cfg.StdVarFlags = StdVarScale | StdVarSec;
    Cfg.StdLsqMaxIter = 0;
    Cfg.StdInitSecMin = 20.0;
    Cfg.StdInitSecStep = 50.0;
    InpLine line = Line("STANDARD LSQ 1-1");
    EXPECT_EQ(LsqStd(line, 1), 0);
    const std::string log = TakeLog();
    EXPECT_NE(log.find("Niter/TotalQ/IntQ/Lm\n"), std::string::npos);
    EXPECT_EQ(log.find("   1  "), std::string::npos) << log;
    EXPECT_NE(log.find("Relative change in functional"), std::string::npos);
    // Points at 20, 70 (the observable range is about 8 to 122 mm); their standard
    // deviations come from the covariance at the start.
    ASSERT_EQ(GedSector.npts, 3);
    EXPECT_EQ(GedSector.r[1], 70.0);
    for (double s : GedSector.sigma) EXPECT_GT(s, 0.0);
    for (double s : GedSector.sigma) EXPECT_NE(s, 1.0);
}

TEST_F(StdLsqTest, NegativeBackgroundIsLifted)
{
    TfacCurve(0.05, 0.05, 1.0, 0.0);
    GedCurve& c = GedCurveSets[0].curves[0];
    c.StdModBglPow = 1;
    Cfg.StdVarFlags = StdVarBgl;
    Cfg.StdInitRefBgl = 0;
    Cfg.StdCorrNegRefBgl = 1;
    InpLine line = Line("STANDARD LSQ 1-1");
    StdLsqCtx ctx;
    ctx.line = &line;
    ASSERT_EQ(StdLsqInit(st, ctx, 0), 0);
    StdLsqLayout(st);
    StdLsqData& d = StdData(st);
    // c0/2 + c1 T1: -0.5 at the first radius, +0.5 at the last.
    d.bglCoef[0] = {0.0, 0.5};
    RealVec da = dvector(1, 2), g = dvector(1, 2);
    StdLsqUpdate(da, g, st);
    EXPECT_EQ(d.negBglCount, 1);
    EXPECT_NEAR(d.bglCoef[0][0], 1.0, 1e-15);
    EXPECT_NEAR(da[1], 1.0, 1e-15);
    EXPECT_NEAR(c.bgl.front(), 0.0, 1e-15);
    EXPECT_NEAR(c.bgl.back(), 1.0, 1e-15);
}

TEST_F(StdLsqTest, Refusals)
{
    // No more residuals than parameters: the covariance has no degree of freedom.
    {
        GedCurve& c = AddStdCurve(0, {3.0, 6.0, 9.0}, StdCCl4, ImodelA2bgl, 0.05, 500.0);
        c.I = {1.0, 2.0, 1.5};
        c.StdModBglPow = 2;
        Cfg.StdVarFlags = StdVarScale | StdVarLam | StdVarBgl;
        Cfg.StdInitRefBgl = 0;
        Cfg.StdLsqMaxIter = 2;
        InpLine line = Line("STANDARD LSQ 1-1");
        EXPECT_EXIT(LsqStd(line, 0), testing::ExitedWithCode(1),
                    Literal("MinStd> The covariance needs more residuals (3) than parameters (5)."));
    }
    // Per-curve arrays without curves: a record that was never set up as it says.
    {
        LsqState bad;
        bad.kind = LsqStandards;
        auto data = std::make_unique<StdLsqData>();
        data->bglNcoef = {3};
        bad.kindData = std::move(data);
        EXPECT_EXIT(LsqFree(bad), testing::ExitedWithCode(1), Literal("Error (number of curves)."));
        bad.kindData.reset();
    }
}

TEST_F(StdLsqTest, ReleaseTwice)
{
    TfacCurve(0.05, 0.05, 1234.5, 0.0);
    Cfg.StdVarFlags = StdVarScale | StdVarBgl;
    InpLine line = Line("STANDARD LSQ 1-1");
    StdLsqCtx ctx;
    ctx.line = &line;
    ASSERT_EQ(StdLsqInit(st, ctx, 0), 0);
    EXPECT_EQ(st.curveCount(), 1);
    LsqFree(st);
    EXPECT_EQ(st.curveCount(), 0);
    EXPECT_EQ(st.kindData, nullptr);
    LsqFree(st);
    EXPECT_EQ(st.curveCount(), 0);
}
