// Standard deviations of quantities that depend on a molecule's geometry
// (distances, angles, torsions, out-of-plane angles, coordinates, rotational
// constants), propagated from a refinement.
#pragma once

struct Molecule;

// Codes of dependent quantities; atoms are 0-based, -1 where not used.
enum DepPrmType : int {
    DepDistance = 1,
    DepAngle = 2,
    DepTorsion = 3,
    DepOop = 4,
    DepX = 5,       // Cartesian coordinates of atom i
    DepY = 6,
    DepZ = 7,
    DepRotA = 14,   // rigid-rotor rotational constants, MHz
    DepRotB = 15,
    DepRotC = 16,
};

// mode 1 prepares for one molecule, 0 returns the standard deviation of the
// quantity (Angstrom or radians), -1 releases; a null molecule gives 0. With a
// last refinement that has groups and kept their covariance the deviation comes
// from that covariance, otherwise from the sigmas of the molecule's own z-matrix
// groups: sqrt(sum over groups of (d quantity / d group * sigma)^2).
double MinDepPrmEsd(int mode, int type, Molecule* mol, int i, int j, int k, int l);
// The covariance path of mode 0: sqrt(g^T C g) with g the derivatives of the
// quantity by the groups (the covariances left out when DepSigmaCovar is 0); 0
// without a usable covariance.
double MinDepPrmEsdCovar(int type, Molecule* mol, int i, int j, int k, int l);

struct GeomPrm;

// The standard deviation of every record of a list of geometric parameters of the
// molecule (Angstrom or radians). 1 when mol is null or has no coordinates.
int GeomPrmEsd(Molecule* mol, long n, GeomPrm* list);
