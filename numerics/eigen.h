// Eigenvalues and eigenvectors of a real symmetric matrix by cyclic Jacobi rotations,
// and their sort into descending order. Views are 1-based.
#pragma once
#include "numerics/vector.h"

// d [1..n] receives the eigenvalues (unsorted), column k of v [1..n][1..n] the
// normalised eigenvector of d[k], *nrot the number of rotations. Only the upper
// triangle of a above the diagonal is read, and it is zeroed; the diagonal and the
// lower triangle stay. More than 50 sweeps end the run.
void jacobi(RealMat& a, int n, RealVec& d, RealMat& v, int* nrot);

// Descending order of d, the columns of v moved along.
void eigsrt(RealVec& d, RealMat& v, unsigned long n);
