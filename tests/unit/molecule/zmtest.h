// Test support: a molecule of the list that reads its z-matrix from the input.
#pragma once
#include <string>

#include "../inputfile.h"
#include "molecule/formula.h"
#include "molecule/molecule.h"
#include "molecule/zmcmd.h"

// Makes the list of one molecule "m" of the formula (no atoms yet).
inline Molecule& ZmMolecule(const char* formula)
{
    MolAllocAll(1);
    Molecule& m = MolList[0];
    m.name = "m";
    m.formula = formula;
    MolParseFormula(m, formula);
    m.atoms.realAtomCount = 0;
    for (const FormulaItem& it : m.formulaItems) m.atoms.realAtomCount += it.count;
    return m;
}

// Reads the z-matrix text (lines ending in '\n') into m; ZmRead's result.
inline int ZmFromText(Molecule& m, const std::string& text)
{
    UseInput("<z>\n" + text + "</z>\n");
    return ZmRead(m, "<z>", "</z>");
}
