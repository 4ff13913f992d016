// The added pseudoconformers of a dynamic molecule, built from the basic ones in
// three stages: geometry (after the basic z-matrices), GED terms (after their
// amplitudes) and scattering data (after their scattering factors). Coordinates of
// the added ones are spread over the intervals between the basic ones with one
// spacing; every other z-matrix parameter and every term's amplitude, correction
// and asymmetry follow a least-squares polynomial in the coordinate.
//
// Pseudoconformers 0 .. nb-1 of a dynamic molecule are the basic ones, nb .. pcnum-1
// the added ones. Every failure below ends the run.
#pragma once

struct Molecule;

// Geometry stage: groups of the first pseudoconformer copied to the other basic
// ones; atoms, z-matrix layout, masses and parameter names and groups to the added
// ones; then (with added ones) their coordinates (GdynSDC), their other parameters
// (DynStructPoly) and their Cartesian coordinates. Sets DynGeomDone.
void DynInitGeom(Molecule* dyn);
// Places the coordinate values of the added pseudoconformers, logs the "PS=>" line
// and rebuilds DynBasicOrder.
void GdynSDC(Molecule* dyn);
// The structural polynomials: every z-matrix parameter of non-negative group of the
// added pseudoconformers from the basic ones.
void DynStructPoly(Molecule* dyn);
// Term stage: the terms of the basic pseudoconformers put into the pair order of the
// first; fresh terms for the added ones with their amplitudes, corrections and
// asymmetries from DynVibrPoly. Sets DynVibrDone.
void GedDynVibr(Molecule* dyn);
// The vibrational polynomials of the term stage.
void DynVibrPoly(Molecule* dyn);
// Scattering stage: the g-functions, s grid, Iat and atom-pair table of the first
// pseudoconformer copied to the added ones. Sets DynGfunDone.
void DynInitGfun(Molecule* dyn);

// What follows the z-matrix of one of the dynamic molecule's pseudoconformers: the
// geometry stage when every basic one has its z-matrix, then the weights when they
// can be computed. Registered with the molecule records at start-up.
void DynZmatrixRead(Molecule* dyn);
