// Normal modes and harmonic frequencies of a molecule: computed from its Cartesian
// force field, or read (frequencies, scale factors of the modes, and the modes of
// ORCA and CFOUR outputs).
#pragma once

#include <vector>

struct Molecule;

// cm^-1 per sqrt(Hartree / (Bohr^2 amu)): the frequency of an eigenvalue of the
// mass-weighted Hessian.
inline constexpr double VmodFreqFactor = 5140.487143684957;

// VMOD DIAGF2MC: diagonalises the mass-weighted F2C; VmodFreq in ascending order,
// Lmc with the eigenvectors as columns, LmcS all 1.0. With verbose the work is
// announced. 0; everything it cannot do ends the run.
int CalcVmod(Molecule* mol, int verbose);

// Which of the modes with these frequencies (cm^-1) are translations and
// rotations: the 6 (linear: 5) nearest zero by magnitude, the lower mode first
// where magnitudes tie. Chosen by magnitude, the imaginary frequency of a saddle
// point, sorted before the near-zero ones, stays a vibration, and the residual
// rotation of a few cm^-1 that a quantum-chemistry program leaves is never taken
// for one. Frequencies all 0 (none known) give the first 6 (5) modes.
std::vector<bool> VmodExternalModes(const std::vector<double>& freq, bool linear);

// The readers take the molecule, tag1 and tag2 (null for a separate file tag1) and
// return 0 on success, 1 on failure (logged, "Err" on standard output).
// VMOD READFREQ: "index value" or "value" lines into VmodFreq.
int ReadVmodFreq(Molecule* mol, const char* tag1, const char* tag2);
// VMOD READSCALEMC: "index scale" lines into LmcS.
int ReadVmodScaleMC(Molecule* mol, const char* tag1, const char* tag2);
// VMOD ORCAHESS: the $normal_modes block of an ORCA .hess file, mass-weighted and
// normalised into Lmc; LmcS reset to 1.0.
int ReadVmodOrcaHess(Molecule* mol, const char* tag1, const char* tag2);
// VMOD CFOURFJA64: record NORMCORD of a CFOUR FJOBARC text dump, mass-weighted into
// Lmc; LmcS reset to 1.0.
int ReadVmodCfourFja64(Molecule* mol, const char* tag1, const char* tag2);
