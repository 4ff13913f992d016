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

// A weighted least-squares polynomial of up to ma coefficients, held in the basis that
// fitted it: polynomials of t = (x - mid) scale, which maps the points' range onto
// [-1, 1], orthonormal over the weighted points. rank of them are determined (fewer
// than ma when the points have fewer distinct abscissae); the polynomial is
// sum_k d[k] q_k(t), with q_1 = q1 and t q_k = sum_{j<=k+1} h[j][k] q_j.
struct PolyLsq {
    int ma = 0, ndata = 0, rank = 0;
    double mid = 0.0, scale = 0.0, q1 = 0.0;
    RealMat h;  // [1..ma][1..ma], the recurrence; made first, as svdfit's v
    RealMat q;  // [1..ma][1..ndata], the basis at the weighted points
    RealVec d;  // [1..ma]
    RealVec fit;  // [1..ndata], the polynomial at the points, from the residual
};

// Makes the storage of a fit of ma coefficients through ndata points; polyfit makes
// it itself when the sizes differ. A size beyond memory ends the run with the
// matrix's message.
void polyfit_init(PolyLsq& f, int ndata, int ma);

// The polynomial of up to ma coefficients that minimises chi-square = sum ((y[i] -
// P(x[i])) / sig[i])^2 over x, y, sig [1..ndata], into f, and its chi-square. The
// fit never loses accuracy to the conditioning of powers: the basis is made by
// Arnoldi iteration over the points. A zero or invalid sig[i] ends the run. 0; 1 a
// value beyond the range of doubles (the caller refuses the fit).
int polyfit(const RealVec& x, const RealVec& y, const RealVec& sig, int ndata, int ma, PolyLsq& f,
            double* chisq);

// The fitted polynomial at x, by the basis' recurrence. At the fitted points f.fit
// is the more accurate (the recurrence loses digits near interpolating powers).
double polyev(const PolyLsq& f, double x);

// a[1..ma]: the coefficients of 1, x, ..., x^(ma-1) of the fitted polynomial (those
// the points cannot determine are 0). They are for reports: at high powers their sum
// cancels, and values come from polyev.
void polycoef(const PolyLsq& f, RealVec& a);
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
