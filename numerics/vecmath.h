// Exponential, sine and cosine of blocks of doubles on the processor's vector unit,
// through Highway's vector math (runtime dispatch to AVX-512, AVX2, SSE4, SSSE3 or a
// portable 128-bit path on x86-64; the library's own targets elsewhere).
#pragma once
#include <cstddef>

// y[i] = exp(x[i]) for i < n, within 1 ulp; x and y may be the same array. Lanes
// above 706 or not finite take the scalar exp; each result depends on its own
// argument only, wherever it falls in the block. The floating-point traps are held for
// the call. 0 every result is finite; 1 some result overflowed or was not a number.
int VecExp(const double* x, double* y, std::size_t n);

// y[i] = sin(x[i]) for i < n, within 3 ulp for |x| <= 39000 (lanes beyond, or not
// finite, take the scalar sin). Traps and result as VecExp.
int VecSin(const double* x, double* y, std::size_t n);
// y[i] = cos(x[i]), as VecSin.
int VecCos(const double* x, double* y, std::size_t n);

// The same for loops that make many calls: the caller holds the traps (FpTrapsHeld)
// around all of them and checks what it computes from the results.
int VecExpInHold(const double* x, double* y, std::size_t n);
int VecSinInHold(const double* x, double* y, std::size_t n);
int VecCosInHold(const double* x, double* y, std::size_t n);

// The instruction set the calls run on ("AVX3", "AVX2", "SSE4", ...).
const char* VecMathTarget();
