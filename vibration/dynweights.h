// The large-amplitude coordinate of a pseudoconformer, the tests that tell when all
// basic pseudoconformers of a dynamic molecule have their geometry, GED terms or
// scattering data, and the Boltzmann weights of the pseudoconformers from the
// potential function.
#pragma once

struct Molecule;

// Gas constant, J/(mol K) (CODATA 2018, exact).
inline constexpr double GasConstant = 8.31446261815324;
// Largest Temperature (K): the weights of the pseudoconformers divide energies by R T,
// which overflows for a temperature near the largest double. 1e100 K, far beyond any
// experiment, keeps R T and the thermodynamic functions made from T finite.
inline constexpr double TemperatureMax = 1e100;

// The value of the large-amplitude coordinate of a pseudoconformer: its first
// z-matrix parameter with a negative group, searching the dihedrals, the angles,
// the bonds and the Cartesian parameters in this order; 0 when there is none.
// Reads only; safe in worker threads.
double DynCoordGet(const Molecule* psc);
// Sets every z-matrix parameter whose group is exactly -1 to x. No flag changes:
// the caller rebuilds the coordinates.
void DynCoordSet(Molecule* psc, double x);

// 1 when every basic pseudoconformer of the dynamic molecule has its z-matrix
// (DynPrmReady), its amplitudes (DynAmplReady) or its scattering data
// (DynGfunReady); also 1 when it has no basic pseudoconformer; else 0.
int DynPrmReady(const Molecule* dyn);
int DynAmplReady(const Molecule* dyn);
int DynGfunReady(const Molecule* dyn);

// The Boltzmann weights: for the types Cos1, Cos2 and Polynom the lowest energy over
// the pseudoconformers is first taken off c0; then every pseudoconformer's mole
// fraction becomes g exp(-V/RT) / Z with g its degeneracy, and Z goes into
// DynPartSum. A temperature not given or 0, an energy that is not finite, and a
// partition sum that underflows to 0 or overflows end the run.
void DynCalcWeights(Molecule* dyn);
// DynCalcWeights once the potential is read and the added pseudoconformers have
// geometry; otherwise nothing.
void DynUpdateWeights(Molecule* dyn);
