// The scattering block of a molecule: allocation and checks of its g-function
// records, the atom-pair table Ngfi, and its release.
#pragma once
#include <new>
#include <stdexcept>

#include "core/fatal.h"

struct Molecule;

// Number of g-functions of the molecule's formula: m(m-1)/2 for m items, plus one
// for every item with more than one atom.
int GfExpectedCount(const Molecule& mol);

// Makes count zeroed records of npts values each (f and y2); nothing changes when
// the molecule already has count records of npts values, or count records and
// count is 0.
void MolAllocGf(int count, int npts, Molecule& mol);
// Builds Ngfi: for every pair of atoms that are not dummy atoms the index of the
// first record with their two symbols, in either order; -1 elsewhere. A molecule
// without atoms ends the run.
void GfMatrix(Molecule* mol);
// Checks the records (their number, grid limits and values), then builds Ngfi when
// the molecule has atoms or drops it. Every failure ends the run; returns 0.
int MolCheckGf(Molecule& mol);
// Empties the block: grid, Iat, records and Ngfi; the calculation counts as not
// done. The look-up indices are kept. Safe on an empty block.
void MolFreeScat(Molecule* mol);
