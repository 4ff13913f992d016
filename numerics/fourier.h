// Discrete Fourier and sine transforms: in-place radix-2 FFT of complex and real data,
// the sine transform built on it, and a direct O(n^2) transform of any length.
#pragma once
#include "numerics/vector.h"

// data[1..2nn] holds nn complex points (real, imaginary interleaved), nn a power of 2;
// replaced by sum_k h_k exp(isign 2 pi i j k / nn). The inverse (isign -1) is not
// divided by nn.
void four1(RealVec& data, unsigned long nn, int isign);

// isign 1: the n real values data[1..n] (n a power of 2, >= 2) become the packed
// spectrum (data[1] = F_0, data[2] = F_n/2, then re and im of F_1 .. F_n/2-1);
// isign -1: the inverse, which returns n/2 times the original data.
void realft(RealVec& data, unsigned long n, int isign);

// y[1..n] (n a power of 2) becomes F_k = sum_{j=1..n-1} y_j sin(pi j k / n),
// k = 0..n-1, in y[k+1]; applied twice it multiplies by n/2.
void sinft(RealVec& y, int n);

// Re[j] + i Im[j] = sum_k (re[k] + i im[k]) exp(-+2 pi i j k / n) over 0-based arrays
// (minus unless inverse), without scaling; n < 1 does nothing.
void dft(const double* re, const double* im, double* Re, double* Im, int n, int inverse);
