// Eigenvalues and eigenvectors of a real symmetric matrix by cyclic Jacobi rotations
// or by Householder reduction to tridiagonal form and the implicit QL method, and
// their sort into descending order. Views are 1-based.
#pragma once
#include "numerics/vector.h"

// d [1..n] receives the eigenvalues (unsorted), column k of v [1..n][1..n] the
// normalised eigenvector of d[k], *nrot the number of rotations. Only the upper
// triangle of a above the diagonal is read, and it is zeroed; the diagonal and the
// lower triangle stay. More than 50 sweeps end the run.
void jacobi(RealMat& a, int n, RealVec& d, RealMat& v, int* nrot);

// Householder reduction of the symmetric a [1..n][1..n] (the lower triangle and the
// diagonal are read) to tridiagonal form: d [1..n] the diagonal, e [2..n] the
// sub-diagonal (e[1] = 0), a replaced by the orthogonal Q with Q^T A Q tridiagonal.
void tred2(RealMat& a, int n, RealVec& d, RealVec& e);
// Eigenvalues and eigenvectors of the symmetric tridiagonal matrix of tred2 by the
// QL method with implicit shifts: d receives the eigenvalues (unsorted), e is
// destroyed, and z, given Q of tred2 (or the identity), receives in column k the
// normalised eigenvector of d[k]. A sub-diagonal element counts as zero below eps
// times its diagonal neighbours or eps times the largest |d| + |e|, so every value is
// found to about eps times the matrix's norm. More than 30 iterations for one value
// end the run.
// Unlike Golub and Reinsch's SVD, clusters of equal values cost nothing: a matrix
// that is the identity but for a few directions is decomposed as fast as any.
void tqli(RealVec& d, RealVec& e, int n, RealMat& z);

// Descending order of d, the columns of v moved along.
void eigsrt(RealVec& d, RealMat& v, unsigned long n);
