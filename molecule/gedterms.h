// GED term records: one atom pair of a molecule with its distance, amplitude,
// correction and refinement data; their allocation, the update of r_a from the
// geometry, and the checks that a molecule's GED model is ready.
#pragma once
#include <cstdint>
#include <new>
#include <stdexcept>

#include "core/fatal.h"

struct Molecule;

// One atom pair. Atoms count from 0, dummy atoms included in the numbering; terms
// built here have atomI > atomJ.
struct GedTerm {
    std::int64_t termWord0 = 0;      // kept by the term readers
    std::int64_t atomI = 0;
    std::int64_t atomJ = 0;
    double ra = 0.0;                 // r_a, Angstrom
    double ampl = 0.0;               // vibrational amplitude l, Angstrom
    double amplFactor = 0.0;         // the model uses ampl * amplFactor
    double corr = 0.0;               // r_a = r - corr, r the distance of the geometry
    double asym = 0.0;               // asymmetry kappa or Morse constant a
    double amplStatMin = 0.0;        // running range of ampl * amplFactor (UPDPRMSTATS)
    double amplStatMax = 0.0;
    double corrStatMin = 0.0;        // running range of corr
    double corrStatMax = 0.0;
    std::int32_t raMcFlag = 0;       // Monte-Carlo flags
    std::int32_t amplMcFlag = 0;
    std::int32_t corrMcFlag = 0;
    double raMcMin = 0.0;            // Monte-Carlo ranges
    double raMcMax = 0.0;
    double amplMcMin = 0.0;          // for the amplitude and the amplitude factor
    double amplMcMax = 0.0;
    double corrMcMin = 0.0;
    double corrMcMax = 0.0;
    std::int64_t raGroup = 0;        // refinement groups, 0 fixed
    std::int64_t amplGroup = 0;
    std::int64_t zmBondGroup = 0;    // group of the z-matrix distance of the pair, -1 none
};

// 1 when the last GEDModRdy found the model ready, else 0.
extern std::int32_t GedModelReady;

// (Re)creates the term array for the molecule's real atoms: n(n-1)/2 zeroed records
// and the bit TermsMade; one real atom leaves no array. n <= 0 ends the run.
void InitTerms(Molecule* mol);
// Brings r_a up to date from the current geometry, or builds the atom-pair list
// when no amplitudes were read; recursive over pseudoconformers.
void MolUpdateTerms(Molecule* mol);
// 1 when the GED model of the molecule (null: of every molecule of the list) is
// ready, else 0; the result is also kept in GedModelReady. verbose != 0 logs why not.
int GEDModRdy(Molecule* mol, int verbose);
// Checks amplitudes and r_a over the molecule's tree: mode 1 warns, mode 2 ends the
// run, other modes check nothing.
void TermChk(Molecule* mol, int mode);
// Shortest and longest r_a over the molecule's tree; -1 when there is none.
double MolMinTermR(Molecule* mol);
double MolMaxTermR(Molecule* mol);
// Mode 0: every term's zmBondGroup from the z-matrix distance that joins its atoms
// (-1 none); any other mode: group for every term. Recursive over pseudoconformers.
void MolTermZmGroups(Molecule* mol, int mode, std::int64_t group);
// Three-way comparisons of the sort keys of the report printer's term and pair
// records: -1 smaller, 1 larger, 0 equal or either key not a number.
int TermSortCmp(double keyA, double keyB);
int PairSortCmp(double keyA, double keyB);
// The term of atoms i and j (from 0, either order), or null.
GedTerm* MolFindTerm(Molecule* mol, std::int64_t i, std::int64_t j);

