// Fully symmetric tensors of rank three kept as their lower tetrahedron, and their
// transformation by one matrix on all three indices.
//
// The element (i, j, k) with i >= j >= k stands for all six orderings; the
// elements follow one another in the order i = 0, 1, ...; j = 0..i; k = 0..j.
#pragma once

// Position of (i, j, k), i >= j >= k.
inline long symcube_index(long i, long j, long k)
{
    return i * (i + 1) * (i + 2) / 6 + j * (j + 1) / 2 + k;
}

// Independent elements of a tensor over n indices: n(n+1)(n+2)/6.
inline long symcube_count(long n)
{
    return n * (n + 1) * (n + 2) / 6;
}

// out(a, b, c) = sum over x, y, z of in(x, y, z) t[x][a] t[y][b] t[z][c], for the
// tensor in over n indices, the n x m matrix t (row-major) and the tensor out over
// m indices; every element of out is assigned. One index is transformed at a time,
// so the work grows as n^3 m + n^2 m^2 + n m^3 instead of the n^3 m^3 of the
// direct sum; columns of t that are zero give zero elements without work.
void symcube_transform(const double* in, long n, const double* t, long m, double* out);
