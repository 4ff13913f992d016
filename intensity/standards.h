// The built-in calibration standards: four small molecules of well-known structure
// (CCl4, C6H6, CS2, CO2) kept as molecule records with fixed GED terms, whose
// diffraction calibrates the wavelength, the sector function and the background of
// an experiment; and the STDPARAMS command that replaces their term values.
#pragma once
#include <vector>

#include "molecule/molecule.h"

struct InpLine;

// Number of built-in standards; their StdType codes (intensity/curves.h) run from 0.
inline constexpr int StdCount = 4;
// Wavelength (Angstrom) at which the standards get their first scattering factors.
inline constexpr double StdInitLambda = 0.05;

// The four standard molecules in StdType order, built on first use; empty before.
extern std::vector<Molecule> GedStdMols;
// 1 once GedStdMols has been built.
extern int GedStdReady;
// "StdCCl4", "StdC6H6", "StdCS2", "StdCO2", in StdType order.
extern const char* const GedStdNames[StdCount];

// Builds the four standards: atoms, terms (MolTermFlags 7), formula, s grid (the GF
// grid with the points of every curve read so far), scattering factors at
// StdInitLambda and the atom-pair table. Every failure ends the run; returns 0.
int InitStd();
// Builds the standards unless they exist: 1 when they already existed, else 0.
int EnsureStd();
// The standard whose name equals name exactly (built first when needed), or null.
Molecule* FindStd(const char* name);
// The name of a StdType code, or null outside 0..3.
const char* StdName(int code);
// Frees the standards (also half-built ones) and clears GedStdReady; safe twice.
void FreeStd();

// Replaces r_a, l and kappa of the standard's terms in term order by the numbers of
// the lines "name r_a l kappa" of a field: the lines between tag1 and tag2 of the
// file path, or the whole file path when a tag is null. Comment lines ('#') and
// blank lines are skipped; a number a line does not give is stored as 0; reading
// stops after the last term. 0, or 1 when the field cannot be opened. A line over
// 500 characters and a number that is not finite end the run.
int ReadGedTermsData(Molecule* std, const char* path, const char* tag1, const char* tag2);

// STDPARAMS std STDTERMS file, or STDPARAMS std STDTERMS tag1 tag2.
int StdParamsCommand(const InpLine& line);
