// Geometry primitives: distance, bond angle, torsion and out-of-plane angle of
// atoms, on coordinate arrays or on a molecule's own coordinates. Atoms are 0-based
// and not validated; results are in Angstrom and radians.
#pragma once

struct Molecule;

double GeomDist(int i, int j, const double* x, const double* y, const double* z);
double MolDist(int i, int j, const Molecule& mol);
// Angle i-j-k at atom j, in [0, pi]. Coinciding atoms and distances that violate the
// triangle inequality end the run.
double GeomAngle(int i, int j, int k, const double* x, const double* y, const double* z);
double MolAngle(int i, int j, int k, const Molecule& mol);
// Dihedral i-j-k-l about j-k, in [-pi, pi]; 0 when three atoms are collinear.
double GeomTorsion(int i, int j, int k, int l, const double* x, const double* y,
                   const double* z);
double MolTorsion(int i, int j, int k, int l, const Molecule& mol);
// Angle of the bond j-i with the plane of j, k, l, in [-pi/2, pi/2]; positive on the
// side into which (P_k - P_j) x (P_l - P_j) points; 0 for a degenerate plane.
double GeomOop(int i, int j, int k, int l, const double* x, const double* y, const double* z);
double MolOop(int i, int j, int k, int l, const Molecule& mol);
// Mean x, y and z of the n listed atoms (n >= 1; n < 1 ends the run).
void GeomCentroid(const double* x, const double* y, const double* z, int n, const int* atoms,
                  double& cx, double& cy, double& cz);
