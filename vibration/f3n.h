// Cubic force fields in normal coordinates (F3N): the IDXLIST and ORCA VPT2
// readers and the conversions between F3C and F3N with the molecule's modes.
#pragma once

struct InpLine;
struct Molecule;

// cm^-1 of a cubic constant per Hartree/(amu^(3/2) Bohr^3) and sqrt(|nu_i nu_j nu_k|)
// x 100000: phi(cm^-1) = F3N x this / (sqrt(|nu_i nu_j nu_k|) x 100000).
inline constexpr double F3nCmFactor = 28994836747716.95;

// Units of IDXLIST values.
enum F3nUnits : int {
    F3nUnitsAu = 1,  // "Hartree-amu-Bohr"
    F3nUnitsCm = 2,  // "cm": cm^-1 in dimensionless normal coordinates
};

// The constant phi (cm^-1) of modes with the frequencies ni, nj, nk (cm^-1) in
// Hartree/(amu^(3/2) Bohr^3); false when the result would leave the range of a
// double.
bool F3nCmToAu(double phi, double ni, double nj, double nk, double& out);

// F3N IDXLIST: "i j k value" lines (modes from 1) and Units= lines. 0 success; 1
// failure (logged, "Err").
int ReadF3nIdxList(Molecule* mol, const char* tag1, const char* tag2, const InpLine* line);
// F3N ORCAVPT2: the block "# Cubic[i][j][k] force field in 1/cm" of an ORCA VPT2
// file, every ordering of each triple, averaged. 0 success; 1 failure.
int ReadF3nOrcaVpt2(Molecule* mol, const char* tag1, const char* tag2);
// F3N CONVF3C: F3N from F3C and the modes. Missing data end the run.
void F3CToF3n(Molecule* mol);
// F3C CONVF3N: F3C from F3N and the modes. Missing data end the run.
void F3nToF3C(Molecule* mol);
