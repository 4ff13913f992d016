// Shared set-up of the scattering tests: a fresh run with molecules made from
// formulas, curves with chosen s values, atoms for the atom-pair table, and the
// grid index of an s value.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "intensity/curves.h"
#include "intensity/scatblock.h"
#include "intensity/scattab.h"
#include "molecule/formula.h"
#include "molecule/molecule.h"
#include "tests/unit/inputfile.h"

class ScatTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FreshRun();
        IntFreeAll();
        ScatTabFree();
        SetMolScatHooks(MolFreeScat, GfMatrix);
    }
    void TearDown() override
    {
        MolFreeAll();
        IntFreeAll();
        ScatTabFree();
        SetMolScatHooks(nullptr, nullptr);
    }

    // The molecules of the run, name and formula each.
    void Molecules(const std::vector<std::pair<std::string, std::string>>& list)
    {
        MolAllocAll(static_cast<int>(list.size()));
        for (std::size_t i = 0; i < list.size(); i++) {
            MolList[i].name = list[i].first;
            MolParseFormula(MolList[i], list[i].second.c_str());
        }
    }
    Molecule& Mol(int i) { return MolList[static_cast<std::size_t>(i)]; }

    // Appends a curve with these s values to category cat (from 0).
    static void AddCurve(int cat, const std::vector<double>& s)
    {
        if (GedCurveSetCount() <= cat) GedCurveSets.resize(static_cast<std::size_t>(cat) + 1);
        auto& curves = GedCurveSets[static_cast<std::size_t>(cat)].curves;
        curves.emplace_back();
        int k = static_cast<int>(curves.size()) - 1;
        IntAllocPoints(cat, k, static_cast<int>(s.size()));
        curves.back().s = s;
    }

    // Atoms of the given two-character symbols ("X " a dummy atom).
    static void SetAtoms(Molecule& m, const std::vector<std::string>& symbols)
    {
        MolAtoms& at = m.atoms;
        at.atomCount = static_cast<long>(symbols.size());
        at.atomSymbols.clear();
        at.atomicNumbers.clear();
        for (const std::string& s : symbols) {
            at.atomSymbols.push_back({s[0], s[1]});
            at.atomicNumbers.push_back(s == "X " ? -1 : 1);
        }
    }

    // Index of the grid point equal to s within 1e-12, or -1.
    static long GridIndex(const Molecule& m, double s)
    {
        for (std::size_t k = 0; k < m.scat.sGrid.size(); k++)
            if (std::fabs(m.scat.sGrid[k] - s) < 1e-12) return static_cast<long>(k);
        return -1;
    }
};
