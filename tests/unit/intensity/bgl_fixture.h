// Shared set-up of the background tests: CCl4 standard curves whose intensity is
// made by the closed form of an intensity model from the curve's own model arrays, a
// known cubic background and a known scale factor or t-factor.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/parser.h"
#include "core/settings.h"
#include "intensity/bgljob.h"
#include "intensity/curves.h"
#include "intensity/modint.h"
#include "intensity/standards.h"
#include "molecule/gedterms.h"
#include "tests/unit/intensity/scat_fixture.h"

class BglTest : public ScatTest {
protected:
    void SetUp() override
    {
        ScatTest::SetUp();
        FreeStd();
        Cfg.EDElScatFacMethod = 3;  // Born1Pot1: fast, no tables
        Cfg.EDInelScatFacMethod = 0;
        GedModelReady = 0;
        GedDataReady = 0;
    }
    void TearDown() override
    {
        FreeStd();
        GedDataReady = 0;
        ScatTest::TearDown();
    }

    // The known backgrounds: B of mbgl and a2bgl, beta = B/Iat of a1bgl.
    static double Cubic(double s) { return 0.3 + 0.02 * s - 5e-4 * s * s + 4e-6 * s * s * s; }
    static double Beta(double s) { return 0.05 + 0.01 * s - 4e-4 * s * s + 5e-6 * s * s * s; }
    static double Known(int model, double s) { return model == ImodelA1bgl ? Beta(s) : Cubic(s); }

    // Appends a CCl4 standard curve (lambda 0.05, NtoP 500) with n points from s = 2
    // in steps of 0.5 to category cat and fills its model sM(s), Iat and sector values.
    static GedCurve& StdCurve(int cat, int n, int model)
    {
        std::vector<double> s;
        for (int k = 0; k < n; k++) s.push_back(2.0 + 0.5 * k);
        AddCurve(cat, s);
        const int k = GedCurveSets[static_cast<std::size_t>(cat)].n() - 1;
        GedCurve& c = GedCurveSets[static_cast<std::size_t>(cat)].curves[static_cast<std::size_t>(k)];
        c.Std = StdCCl4;
        c.Lam = 0.05;
        c.NtoP = 500.0;
        c.IModel = model;
        GedDataReady = 1;
        IntCalcModSms(cat, k);
        IntCalcIat(cat, k);
        IntCalcSec(cat, k);
        return c;
    }

    // The intensity of the model with the known background, scale and t-factor:
    //   mbgl  I = B (1 + scale sM/s); a1bgl I = t S Iat (1 + sM/s + beta);
    //   a2bgl I = t S Iat (1 + sM/s) + B.
    static void MakeIntensity(GedCurve& c, int model, double scale, double t)
    {
        for (int k = 0; k < c.npts; k++) {
            const std::size_t i = static_cast<std::size_t>(k);
            const double s = c.s[i], M = c.smsMod[i], tsa = t * c.sec[i] * c.iat[i];
            if (model == ImodelMbgl)
                c.I[i] = Cubic(s) * (1.0 + scale * M / s);
            else if (model == ImodelA1bgl)
                c.I[i] = tsa * (1.0 + M / s + Beta(s));
            else
                c.I[i] = tsa * (1.0 + M / s) + Cubic(s);
        }
    }

    // A silent job on curve cat-curve with a polynomial of the given power.
    static BglJob PolyJob(int cat, int curve, int model, int power)
    {
        BglJob job;
        job.ref = CurveRef{cat, curve};
        job.model = model;
        job.approx = BglApproxPolynom;
        job.polPow = power;
        job.tol = 1e-3;
        return job;
    }

    static GedCurve& C(int cat, int k)
    {
        return GedCurveSets[static_cast<std::size_t>(cat)].curves[static_cast<std::size_t>(k)];
    }
};
