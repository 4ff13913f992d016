// Index views of doubles and integers with a first index fixed at allocation
// (1 in most uses), and a few small shared utilities.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// A vector of doubles valid for the indices nl..nh, zero-filled when made.
// It owns its storage; copying copies the values.
class RealVec {
public:
    RealVec() = default;
    RealVec(long nl, long nh);

    double& operator[](long i) { return data_[static_cast<std::size_t>(i - nl_)]; }
    double operator[](long i) const { return data_[static_cast<std::size_t>(i - nl_)]; }

    long lo() const { return nl_; }
    long hi() const { return nl_ + static_cast<long>(data_.size()) - 1; }
    long size() const { return static_cast<long>(data_.size()); }
    bool empty() const { return data_.empty(); }
    // The element with the first index, and the rest after it in memory.
    double* data() { return data_.data(); }
    const double* data() const { return data_.data(); }
    void clear() { data_.clear(); data_.shrink_to_fit(); }

private:
    std::vector<double> data_;
    long nl_ = 1;
};

// A vector of 32-bit integers valid for nl..nh, with one spare element at nl-1.
class IntVec {
public:
    IntVec() = default;
    IntVec(long nl, long nh);

    std::int32_t& operator[](long i) { return data_[static_cast<std::size_t>(i - nl_ + 1)]; }
    std::int32_t operator[](long i) const { return data_[static_cast<std::size_t>(i - nl_ + 1)]; }

    long lo() const { return nl_; }
    long hi() const { return nl_ + static_cast<long>(data_.size()) - 2; }
    bool empty() const { return data_.empty(); }
    void clear() { data_.clear(); data_.shrink_to_fit(); }

private:
    std::vector<std::int32_t> data_;
    long nl_ = 1;
};

// A matrix of doubles [nrl..nrh][ncl..nch], zero-filled; every row is a RealVec
// with the first column index, so a row can be handed on alone.
class RealMat {
public:
    RealMat() = default;
    RealMat(long nrl, long nrh, long ncl, long nch);

    RealVec& operator[](long i) { return rows_[static_cast<std::size_t>(i - nrl_)]; }
    const RealVec& operator[](long i) const { return rows_[static_cast<std::size_t>(i - nrl_)]; }

    long rlo() const { return nrl_; }
    long rhi() const { return nrl_ + static_cast<long>(rows_.size()) - 1; }
    long rows() const { return static_cast<long>(rows_.size()); }
    bool empty() const { return rows_.empty(); }
    void clear() { rows_.clear(); rows_.shrink_to_fit(); }

private:
    std::vector<RealVec> rows_;
    long nrl_ = 1;
};

// n doubles set to value; a negative or impossible size ends the run with
// "Memory allocation error.", as exhausted memory does everywhere.
std::vector<double> MakeVec(long n, double value = 0.0);

// Allocation; an exhausted memory ends the run with the message of each routine.
RealVec dvector(long nl, long nh);
IntVec ivector(long nl, long nh);
RealMat dmatrix(long nrl, long nrh, long ncl, long nch);
RealMat dmatrix1(long n, long m);  // [1..n][1..m]

// Release; the bounds are those of the allocation and kept for the callers' symmetry.
void free_dvector(RealVec& v, long nl, long nh);
void free_ivector(IntVec& v, long nl, long nh);
// An empty (never made or already released) matrix writes a warning into the log.
void free_dmatrix(RealMat& m, long nrl, long nrh, long ncl, long nch);

// The text behind the last '/' or '\'; the path itself without one; null for null.
const char* path_basename(const char* path);
// 1 when every character is white space (an empty text too), else 0.
int is_blank(const char* s);
// An element symbol of one or two ASCII letters into out; the empty text when c1
// is no letter, size < 2 or out is null.
char* elem_symbol(int c1, int c2, char* out, std::size_t size);
// Relative comparison: 0 when |a-b| (relative unless a or b is 0 or the difference
// is below xmin) is within tol, +1 when a > b, -1 otherwise; the difference into *rdiff.
int fcmp_rel(double* rdiff, double a, double b, double tol);
// Euclidean norm of v[0..n-1]; 0 for n < 1.
double vnorm(const double* v, int n);
