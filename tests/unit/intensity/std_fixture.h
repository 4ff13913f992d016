// Shared set-up of the tests on calibration standards: the background tests' run
// (standards, Born1Pot1 scattering without inelastic part) with standard curves of
// chosen points.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/parser.h"
#include "core/settings.h"
#include "intensity/curves.h"
#include "intensity/modint.h"
#include "intensity/sector.h"
#include "intensity/standards.h"
#include "molecule/gedterms.h"
#include "tests/unit/intensity/bgl_fixture.h"

class StdCalibTest : public BglTest {
protected:
    void TearDown() override
    {
        SecFree(GedSector);
        SecFree(GedRegSector);
        BglTest::TearDown();
    }

    // Appends a standard curve with the points s to category cat (from 0).
    static GedCurve& AddStdCurve(int cat, const std::vector<double>& s, int std, int model, double lam,
                                 double ntop)
    {
        AddCurve(cat, s);
        GedCurve& c = GedCurveSets[static_cast<std::size_t>(cat)].curves.back();
        c.Std = std;
        c.IModel = model;
        c.Lam = lam;
        c.NtoP = ntop;
        GedDataReady = 1;
        return c;
    }

    // s = from, from + step, ... up to to (within 1e-9).
    static std::vector<double> Grid(double from, double to, double step)
    {
        std::vector<double> s;
        for (int k = 0; from + k * step <= to + 1e-9; k++) s.push_back(from + k * step);
        return s;
    }

    // The four model arrays of the curve at its settings.
    static void Models(int cat, int curve)
    {
        IntCalcModSms(cat, curve);
        IntCalcIat(cat, curve);
        IntCalcSec(cat, curve);
        IntCalcModInt(cat, curve);
    }

    // The parsed line.
    static InpLine Line(const std::string& text)
    {
        InpLine line;
        ParseLine(text.c_str(), line);
        return line;
    }
};
