// Tridiagonal solver and inverse, and conjugate gradients on a symmetric matrix in
// row-indexed sparse storage. Views are 1-based.
#pragma once
#include <cstdint>
#include <vector>

#include "numerics/vector.h"

// A 1-based view of unsigned 64-bit indices (the ija array of sparse storage).
class IdxVec {
public:
    IdxVec() = default;
    IdxVec(long nl, long nh);

    std::uint64_t& operator[](long i) { return data_[static_cast<std::size_t>(i - nl_)]; }
    std::uint64_t operator[](long i) const { return data_[static_cast<std::size_t>(i - nl_)]; }
    long lo() const { return nl_; }
    long hi() const { return nl_ + static_cast<long>(data_.size()) - 1; }

private:
    std::vector<std::uint64_t> data_;
    long nl_ = 1;
};

// Row-indexed sparse storage of an n x n matrix (Numerical Recipes' layout):
// sa[1..n] the diagonal; ija[i] (i = 1..n) the index of the first off-diagonal
// element of row i, so ija[1] = n + 2; ija[n+1] one past the last; for
// k = n+2 .. ija[n+1]-1 the off-diagonal values sa[k] in the columns ija[k].
struct SparseRowMat {
    RealVec sa;
    IdxVec ija;
    SparseRowMat() = default;
    explicit SparseRowMat(long nmax) : sa(1, nmax), ija(1, nmax) {}
};

// Solves T u = r for the tridiagonal T of sub-diagonal a (a[1] unused), diagonal b
// and super-diagonal c (c[n] unused), without pivoting. n < 1 does nothing.
void tridag(const RealVec& a, const RealVec& b, const RealVec& c, const RealVec& r, RealVec& u,
            unsigned long n);

// ainv [1..n][1..n] = T^-1, column by column.
void tridaginv(const RealVec& a, const RealVec& b, const RealVec& c, RealMat& ainv,
               unsigned long n);

// b = A x.
void sprsax(const RealVec& sa, const IdxVec& ija, const RealVec& x, RealVec& b, unsigned long n);

// Conjugate gradients for A x = b with A symmetric positive definite. x holds the
// start vector and receives the solution; *tol holds the bound for the squared
// residual norm and receives the squared residual norm reached (at most 200
// iterations; not reaching the bound is no failure).
void conjgrad(const RealVec& sa, const IdxVec& ija, RealVec& x, const RealVec& b, unsigned long n,
              double* tol);

// Sparse storage of the dense a [1..n][1..n]: the whole diagonal and every
// off-diagonal element with |a[i][j]| > thresh. nmax is the last usable index.
void sprsin(const RealMat& a, long n, unsigned long nmax, RealVec& sa, IdxVec& ija, double thresh);
