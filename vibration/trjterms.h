// GED terms from a trajectory (TRJXYZ EDTERMS): r_e, r_g, amplitudes, r_e - r_a
// and asymmetry constants of every atom pair of the listed molecules as averages
// over the frames of their conformational basins, with windowed convergence tests,
// the running estimates written frame by frame, the pooling of symmetrically
// equivalent pairs, and the comparison with the molecules' own terms.
#pragma once

struct InpLine;
struct Molecule;

// 0 success; 1 invalid key or value, or an unknown molecule; 2 no molecules; 3 a
// molecule with fewer than 2 real atoms or without coordinates; 4 a molecule whose
// atom list does not hold exactly its real atoms (dummy atoms included); 5 the
// symmetry of a molecule is not determined, or a basin parameter of unknown type;
// otherwise the code of TrjProcess from either pass.
int TrjEdTerms(const char* path, const InpLine* line);
// 1 when the frame lies in the molecule's conformational basin (its CONFGEOM
// list; none means every frame), else 0.
int TrjInBasin(const Molecule* mol, const double x[], const double y[], const double z[]);
