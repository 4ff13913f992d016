// The atom-pair index of a molecule's GED terms and the look-ups of a term's
// amplitude, correction, amplitude group and asymmetry by its two atoms.
#pragma once
#include <cstdint>

struct GedTerm;
struct Molecule;

// (Re)builds the index of the molecule's terms: one row per atom, -1 on the
// diagonal and for dummy atoms; where several terms name one pair, the last one
// counts. A pair of real atoms without a term ends the run.
void MolBuildAmplIndex(Molecule* mol);
// MolBuildAmplIndex when the molecule has atom arrays and a term array; else nothing.
void MolAmplIndexRefresh(Molecule* mol);
// The term of atoms i and j (from 0, either order) through the index when it is
// built for the current atoms, else by a search of the array; null when the pair
// has no term.
GedTerm* MolPairTerm(Molecule* mol, std::int64_t i, std::int64_t j);
// Amplitude times factor of the pair's term. The run ends when the amplitudes are
// not ready or the pair has no term.
double MolTermAmpl(Molecule* mol, std::int64_t i, std::int64_t j);
// Correction of the pair's term; 0 when the amplitudes are not ready, either atom is
// a dummy atom or the pair has no term.
double MolTermCorr(Molecule* mol, std::int64_t i, std::int64_t j);
// Amplitude group of the pair's term; 0 when the amplitudes are not ready or the
// pair has no term.
std::int64_t MolTermAmplGroup(Molecule* mol, std::int64_t i, std::int64_t j);
// Asymmetry (or Morse) parameter of the pair's term; 0 when the amplitudes are not
// ready or the pair has no term.
double MolTermKappa(Molecule* mol, std::int64_t i, std::int64_t j);
