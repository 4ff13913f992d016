// Symmetry elements of a molecule and their brute-force search: candidates from
// single atoms, pairs and triples of atoms and from the centre of the atoms, each
// accepted only when it carries every atom onto an atom of the same mass with
// cycles that fit its order, within the final tolerance.
#pragma once
#include <cstdint>

#include "molecule/molecule.h"

// Multiples of the setting SymTol that give the tolerances of a search (Angstrom).
inline constexpr double SymSameAtomTolScale = 0.001;
inline constexpr double SymPrimaryTolScale = 0.05;
inline constexpr double SymFinalTolScale = 1e-5;
// The candidate screens take the primary tolerance only up to its value at the
// default SymTol (2.0), the scale of molecular geometry they were made for: beyond
// it they would pass candidates that the final test throws away, in numbers that
// grow as the fourth power of the atom count, and axis directions read from points
// closer than the tolerance would no longer follow the atoms. The final tolerance
// still decides which elements are accepted, so a larger SymTol accepts what it
// allows (Angstrom).
inline constexpr double SymScreenTolMax = SymPrimaryTolScale * 2.0;
// The screens never take less than this multiple of the final tolerance either: the
// distances they compare for an element that the final test accepts agree within a
// few final tolerances.
inline constexpr double SymScreenOverFinal = 10.0;
// Axes of higher order are not looked for.
inline constexpr std::int64_t SymMaxAxisOrder = 20;
// Coordinates beyond this size (Angstrom) cannot be squared and summed safely.
inline constexpr double SymCoordMax = 1e100;
// Largest SymTol (Angstrom): the tolerances made from it stay below the largest
// coordinate, so that their squares and sums stay finite as well.
inline constexpr double SymTolMax = SymCoordMax;

// Prepares the block for a new search: frees the old contents, sets the tolerances
// and copies the real atoms. 0; 1 no molecule; 2 no real atoms; 3 coordinates
// missing; 4 masses missing (2 to 4 after a log line). Coordinates that are not
// finite or beyond SymCoordMax end the run.
int SymInit(Molecule* mol);
// Whether the search can take the molecule's atoms as they stand, without ending the
// run: 0 yes; 1 no real atoms, coordinates or masses; 2 a coordinate that is not
// finite or beyond SymCoordMax; 3 two atoms closer than eps; 4 two atoms of equal
// mass closer than the same-atom tolerance. Changes nothing.
int SymAtomsFault(const Molecule& mol);
// Frees atoms, centre distances, both element lists and the molecular plane; the
// atom count and the point-group row stay.
void SymFree(Molecule* mol);
// Whether the block holds a determination made for the molecule's real atoms as they
// stand: the same atoms with the same coordinates and masses, searched at the
// current SymTol. Reads the coordinates as stored (refreshed by the caller).
bool SymIsCurrent(const Molecule& mol);

// Transforms: dst receives the image of src and its mass.
void SymReflect(const SymElement& el, const SymAtom& src, SymAtom& dst);
void SymInvert(const SymElement& el, const SymAtom& src, SymAtom& dst);
// Rotation by 2 pi / order; by 1 radian for the infinite axis (order 0).
void SymRotate(const SymElement& el, const SymAtom& src, SymAtom& dst);
void SymRotateImproper(const SymElement& el, const SymAtom& src, SymAtom& dst);

// A zeroed element with every permutation entry -1, power 1, no character column.
SymElement SymNewElement(const SymState& st);
// Acceptance of a candidate, with the permutation built first when build is set:
// 0 accepted, -1 rejected.
int SymRefineElement(const SymState& st, SymElement& el, bool build);
// Each step of the acceptance alone: 0 passed, -1 failed.
int SymBuildPermutation(const SymState& st, SymElement& el);
int SymCheckCycles(const SymElement& el);
int SymElementQuality(const SymState& st, SymElement& el);
// 1 when a candidate repeats a listed element: same order, parameter count and
// transform, and the same permutation or, above order 2, its inverse.
int SymElementsEqual(const SymElement& listed, const SymElement& candidate);
// Appends a copy of an accepted element to the primary list.
void SymPushPrimary(SymState& st, const SymElement& el);

// The axis of a rotation that carries the points a, b, c (relative to the centre)
// each onto the next: order, parameter count, point and direction. 0; -1 none.
int SymAxisFrom3Atoms(const SymState& st, const double a[3], const double b[3],
                      const double c[3], SymElement& el);

// Steps of the search, in the order the determination runs them.
void SymCentre(SymState& st);
void SymFindInversion(SymState& st);
void SymFindPlanes(Molecule& mol);
void SymFindCinf(SymState& st);
void SymFindC2(SymState& st);
void SymFindCn(SymState& st);
void SymFindSn(SymState& st);

// Single trials; each returns 0 when it accepted a candidate into el.
int SymInitUltimatePlane(Molecule& mol, SymElement& el);
int SymTryPlane(const SymState& st, int i, int j, SymElement& el);
int SymTryCinf(const SymState& st, SymElement& el);
int SymTryC2(const SymState& st, int i, int j, const double point[3], SymElement& el);
int SymTryCn(const SymState& st, int i, int j, int k, SymElement& el);
int SymTrySn(const SymState& st, int i, int j, int k, SymElement& el);
