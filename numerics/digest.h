// SHA-1 digests (FIPS 180) of arrays of doubles rounded to a tolerance, so that
// results of two runs can be compared by 40 hexadecimal digits.
#pragma once
#include <cstdint>

struct Sha1Ctx {
    std::uint32_t state[5];
    std::uint32_t count[2];  // message length in bits, low word first
    unsigned char block[64];
};

// Length of the text form: 40 hexadecimal digits and the terminating zero.
inline constexpr int Sha1TextSize = 41;

// Rounds each of the n values to a multiple of eps (halves away from zero; results
// below eps in magnitude become +0.0; non-finite values unchanged; eps <= 0 or not
// finite: no rounding), digests their little-endian IEEE bytes and writes the text
// form into out. Returns out.
char* sha1_doubles_eps(const double x[], int n, char out[Sha1TextSize], double eps);
// x rounded to nbits significant bits (ties to even); non-finite x and nbits < 1
// unchanged.
double round_bits(int nbits, double x);
// The rounding rule of sha1_doubles_eps for one value.
double round_eps(double x, double e);
// Sets values of magnitude up to 50 MathInfo.eps to 0 in x itself, rounds the values
// to nbits significant bits when nbits > 0 (x keeps them unrounded) and digests them.
char* sha1_doubles_bits(double x[], int n, int nbits, char out[Sha1TextSize]);

void sha1_init(Sha1Ctx& c);
void sha1_update(const void* data, unsigned len, Sha1Ctx& c);
// Exactly 8 bytes.
void sha1_update8(const void* data, Sha1Ctx& c);
void sha1_transform(Sha1Ctx& c, const unsigned char block[64]);
// Writes the digest and clears the context.
void sha1_final(unsigned char digest[20], Sha1Ctx& c);
// One-shot digest of a buffer into out[0..19]; out[20] = 0.
void sha1_buf(unsigned char out[21], const void* data, unsigned len);
