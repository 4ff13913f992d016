// A molecule for the benchmarks: the atoms of a formula and one GED term per pair,
// with distances spread over 1 to 7 A and amplitudes 0.04 to 0.2 A; and the
// settings of a run's start, which every benchmark that changes settings puts back.
#pragma once
#include <cmath>

#include "core/settings.h"
#include "intensity/curves.h"
#include "intensity/scattab.h"
#include "molecule/formula.h"
#include "molecule/gedterms.h"
#include "molecule/molecule.h"

// Makes MolList hold the one molecule "bench" of the formula and returns it.
inline Molecule& BenchMolecule(const char* formula)
{
    MolAllocAll(1);
    Molecule& m = MolList[0];
    m.name = "bench";
    MolParseFormula(m, formula);
    for (const FormulaItem& it : m.formulaItems)
        for (int k = 0; k < it.count; k++) {
            m.atoms.atomSymbols.push_back({it.symbol[0], it.symbol[1]});
            m.atoms.atomicNumbers.push_back(it.atomicNumber);
        }
    const long n = static_cast<long>(m.atoms.atomSymbols.size());
    m.atoms.atomCount = m.atoms.realAtomCount = n;
    for (long i = 1; i < n; i++)
        for (long j = 0; j < i; j++) {
            GedTerm t;
            t.termWord0 = 1;
            t.atomI = i;
            t.atomJ = j;
            t.ra = 1.0 + 6.0 * std::fmod(0.618034 * static_cast<double>(i * n + j), 1.0);
            t.ampl = 0.04 + 0.02 * t.ra;
            t.amplFactor = 1.0;
            t.asym = 1e-6;
            m.terms.terms.push_back(t);
        }
    m.terms.termCount = static_cast<long>(m.terms.terms.size());
    m.terms.termFlags = TermsMade | TermsRaReady | TermsAmplReady;
    return m;
}

// One curve set of one curve of the given number of points, s = 2 to 2 + 0.0305 points,
// off the base grid points.
inline void BenchCurve(int points)
{
    IntFreeAll();
    GedCurveSets.resize(1);
    GedCurveSets[0].curves.emplace_back();
    IntAllocPoints(0, 0, points);
    for (int i = 0; i < points; i++) GedCurveSets[0].curves[0].s[i] = 2.0 + 0.0305 * i + 0.0007;
}

// The settings as a run starts with them: a benchmark that changed some (the
// scattering methods, say) would otherwise change the results of those after it.
inline void BenchStartSettings()
{
    Cfg = GlobalSettings{};
    SettingsStartup();
}

inline void BenchTeardown()
{
    MolFreeAll();
    IntFreeAll();
    ScatTabFree();
}
