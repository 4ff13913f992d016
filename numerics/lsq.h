// Small curve fitters: linear least squares of a sum of basis functions by SVD, and
// the Levenberg-Marquardt step with Gauss-Jordan solution. Views are 1-based.
#pragma once
#include "numerics/vector.h"

// Fills p[1..np] with the values of the np basis functions at x.
using BasisFn = void (*)(RealVec& p, int np, double x);
// The model at x for the parameters a[1..ma] into *y, its derivatives by a[j] into dyda[j].
using LmModelFn = void (*)(const RealVec& a, double* y, RealVec& dyda, int ma, double x);

// The a[1..ma] minimising chi-square = sum ((y[i] - sum a[j] f_j(x[i])) / sig[i])^2.
// u [1..ndata][1..ma], v [1..ma][1..ma] and w [1..ma] are work storage and keep the
// decomposition of the weighted design matrix (singular values below 1e-6 of the
// largest set to 0). A zero sig[i] ends the run.
void svdfit(const RealVec& x, const RealVec& y, const RealVec& sig, int ndata, RealVec& a, int ma,
            RealMat& u, RealMat& v, RealVec& w, double* chisq, BasisFn funcs);

// The polynomial basis p[j] = x^(j-1).
void fpoly(RealVec& p, int np, double x);
// A basis of the same shape that stores x^3 into p[1] only.
void fcube(RealVec& p, int np, double x);

// One Levenberg-Marquardt iteration over the parameters with ia[j] != 0. A fit is a
// call with *alamda < 0 (start), calls with the *alamda left by the previous one,
// and a closing call with *alamda = 0, which leaves the covariance matrix in covar
// and the curvature matrix in alpha, spread over all ma parameters. One fit at a
// time in the whole process (static storage), main thread only.
void mrqmin_gaussj(const RealVec& x, const RealVec& y, const RealVec& sig, int ndata, RealVec& a,
                   const IntVec& ia, int ma, RealMat& covar, RealMat& alpha, double* chisq,
                   LmModelFn funcs, double* alamda);

// Curvature matrix alpha [1..mfit][1..mfit], vector beta [1..mfit] and chi-square
// at the parameters a.
void mrqcof(const RealVec& x, const RealVec& y, const RealVec& sig, int ndata, const RealVec& a,
            const IntVec& ia, int ma, RealMat& alpha, RealVec& beta, double* chisq,
            LmModelFn funcs);

// Spreads an mfit x mfit matrix over the ma x ma layout; rows and columns of the
// fixed parameters become 0.
void covsrt(RealMat& covar, int ma, const IntVec& ia, int mfit);
