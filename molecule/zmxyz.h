// Cartesian coordinates from the z-matrix and z-matrix values from Cartesian
// coordinates: the placement of the atoms card by card, the lazy rebuild after a
// parameter changed, and its exact inverse.
#pragma once
#include <cstdint>

struct Molecule;

// Largest magnitude of a distance or Cartesian parameter (Angstrom) and of an angle
// (radians) that the placement accepts: squares and products of such values stay
// far from overflow.
inline constexpr double ZmDistanceMax = 1.0e10;
inline constexpr double ZmAngleMax = 1.0e10;

// Builds all coordinates in the build order from the current parameter values.
// Every placement failure ends the run after the atoms placed so far were logged.
void Spesr(Molecule& mol);
// Places one atom at squared distances s1, s2, s3 from ref1, ref2, ref3 (0-based);
// the sign of variant chooses the mirror image: positive keeps the torsion
// ref1-ref2-ref3-atom >= 0. 0 placed; 1 the reference atoms are collinear; 2 the
// distances are incompatible.
int ZmPlaceAtom(int atom, int ref1, int ref2, int ref3, int variant, Molecule& mol, double s1,
                double s2, double s3);
// Rebuilds the coordinates when a parameter changed since the last build, then marks
// them valid and the terms stale; otherwise nothing.
void MolXyzRefresh(Molecule& mol);
// MolXyzRefresh of a static molecule, or of every pseudoconformer of a dynamic one.
void MolXyzRefreshAll(Molecule& mol);
// Logs the first count atoms of the build order with their coordinates.
void MolDumpXyz(const Molecule& mol, std::int64_t count);
void MolDumpXyzNonEmpty(const Molecule& mol, std::int64_t count);
// Ends the run with a report when the point (x, y, z) misses one of the three
// squared distances by more than 0.001.
void ZmCheckPlacement(int atom, int ref1, int ref2, int ref3, const Molecule& mol, double s1,
                      double s2, double s3, double x, double y, double z, double sq, double det);
// Sets every parameter to the value that reproduces the current coordinates.
void XyzToZm(Molecule& mol);
// XyzToZm when the molecule has a z-matrix and valid coordinates.
void XyzToZmIfReady(Molecule* mol);
