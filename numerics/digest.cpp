// SHA-1 after FIPS PUB 180-4 (NIST, 2015), section 6.1, and digests of rounded
// arrays of doubles in a fixed byte layout: each value as its 8 IEEE 754 bytes,
// least significant byte first, nothing between the values.
#include "numerics/digest.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "numerics/machar.h"

namespace {

constexpr double BitsZeroFactor = 50.0;  // |v| <= 50 eps counts as 0 in the bit variant
constexpr int DoubleDigits = 53;         // significant bits of a double

std::uint32_t Rol(std::uint32_t v, int s)
{
    return (v << s) | (v >> (32 - s));
}

void Update8Bytes(double v, Sha1Ctx& c)
{
    std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
    unsigned char b[8];
    for (int i = 0; i < 8; i++) b[i] = static_cast<unsigned char>(bits >> (8 * i));
    sha1_update8(b, c);
}

void ToText(const unsigned char digest[20], char out[Sha1TextSize])
{
    static const char Hex[] = "0123456789abcdef";
    for (int i = 0; i < 20; i++) {
        out[2 * i] = Hex[digest[i] >> 4];
        out[2 * i + 1] = Hex[digest[i] & 0x0f];
    }
    out[40] = '\0';
}

}  // namespace

void sha1_init(Sha1Ctx& c)
{
    c.state[0] = 0x67452301u;
    c.state[1] = 0xEFCDAB89u;
    c.state[2] = 0x98BADCFEu;
    c.state[3] = 0x10325476u;
    c.state[4] = 0xC3D2E1F0u;
    c.count[0] = c.count[1] = 0;
    std::memset(c.block, 0, sizeof c.block);
}

void sha1_transform(Sha1Ctx& c, const unsigned char block[64])
{
    std::uint32_t w[80];
    for (int t = 0; t < 16; t++)
        w[t] = (std::uint32_t{block[4 * t]} << 24) | (std::uint32_t{block[4 * t + 1]} << 16) |
               (std::uint32_t{block[4 * t + 2]} << 8) | std::uint32_t{block[4 * t + 3]};
    for (int t = 16; t < 80; t++) w[t] = Rol(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
    std::uint32_t a = c.state[0], b = c.state[1], cc = c.state[2], d = c.state[3], e = c.state[4];
    for (int t = 0; t < 80; t++) {
        std::uint32_t f, k;
        if (t < 20) {
            f = (b & cc) | (~b & d);
            k = 0x5A827999u;
        } else if (t < 40) {
            f = b ^ cc ^ d;
            k = 0x6ED9EBA1u;
        } else if (t < 60) {
            f = (b & cc) | (b & d) | (cc & d);
            k = 0x8F1BBCDCu;
        } else {
            f = b ^ cc ^ d;
            k = 0xCA62C1D6u;
        }
        std::uint32_t tmp = Rol(a, 5) + f + e + k + w[t];
        e = d;
        d = cc;
        cc = Rol(b, 30);
        b = a;
        a = tmp;
    }
    c.state[0] += a;
    c.state[1] += b;
    c.state[2] += cc;
    c.state[3] += d;
    c.state[4] += e;
}

void sha1_update(const void* data, unsigned len, Sha1Ctx& c)
{
    const unsigned char* p = static_cast<const unsigned char*>(data);
    unsigned used = (c.count[0] >> 3) & 63u;
    std::uint32_t bits = static_cast<std::uint32_t>(len) << 3;
    c.count[0] += bits;
    if (c.count[0] < bits) c.count[1]++;
    c.count[1] += static_cast<std::uint32_t>(len) >> 29;
    unsigned i = 0;
    if (used + len > 63) {
        i = 64 - used;
        std::memcpy(c.block + used, p, i);
        sha1_transform(c, c.block);
        for (; i + 63 < len; i += 64) sha1_transform(c, p + i);
        used = 0;
    }
    if (len > i) std::memcpy(c.block + used, p + i, len - i);
}

void sha1_update8(const void* data, Sha1Ctx& c)
{
    sha1_update(data, 8, c);
}

void sha1_final(unsigned char digest[20], Sha1Ctx& c)
{
    unsigned char length[8];
    for (int i = 0; i < 4; i++) {
        length[i] = static_cast<unsigned char>(c.count[1] >> (24 - 8 * i));
        length[4 + i] = static_cast<unsigned char>(c.count[0] >> (24 - 8 * i));
    }
    const unsigned char one = 0x80, zero = 0x00;
    sha1_update(&one, 1, c);
    while (((c.count[0] >> 3) & 63u) != 56) sha1_update(&zero, 1, c);
    sha1_update(length, 8, c);
    for (int i = 0; i < 20; i++)
        digest[i] = static_cast<unsigned char>(c.state[i / 4] >> (24 - 8 * (i % 4)));
    std::memset(&c, 0, sizeof c);
}

void sha1_buf(unsigned char out[21], const void* data, unsigned len)
{
    Sha1Ctx c;
    sha1_init(c);
    sha1_update(data, len, c);
    sha1_final(out, c);
    out[20] = 0;
}

double round_eps(double x, double e)
{
    if (!std::isfinite(x)) return x;
    // A step of 0 (which the settings allow) would divide by zero: no rounding then.
    if (!std::isfinite(e) || !(e > 0.0)) return x;
    // Values too large for the step are kept: x / e or r e would overflow.
    if (e < 1.0 && std::fabs(x) > MathInfo.xmax * e) return x;
    double r = std::round(x / e);
    // Near the top of the range r e may round beyond it: long double's extra bits
    // decide whether the double product can overflow.
    if (e >= 1.0 && std::fabs(r) > 0.5 * (MathInfo.xmax / e) &&
        std::fabs(static_cast<long double>(r) * e) > static_cast<long double>(MathInfo.xmax))
        return x;
    double w = r * e;
    if (std::fabs(w) < e) return 0.0;
    return w;
}

double round_bits(int nbits, double x)
{
    if (!std::isfinite(x) || nbits < 1) return x;
    // With all 53 bits kept there is nothing to round, and 2^nbits might overflow.
    if (nbits >= DoubleDigits) return x;
    int k;
    double f = std::frexp(x, &k);
    double g = std::ldexp(f, nbits);
    g = std::nearbyint(g);  // |g| < 2^52: to an integer, ties to even
    // The largest doubles would round up to 2^1024, which does not exist: they keep
    // the largest value of nbits bits instead.
    if (k == std::numeric_limits<double>::max_exponent && std::fabs(g) == std::ldexp(1.0, nbits))
        g = std::copysign(std::ldexp(1.0, nbits) - 1.0, g);
    return std::ldexp(g, k - nbits);
}

char* sha1_doubles_eps(const double x[], int n, char out[Sha1TextSize], double eps)
{
    Sha1Ctx c;
    sha1_init(c);
    for (int i = 0; i < n; i++) Update8Bytes(round_eps(x[i], eps), c);
    unsigned char digest[20];
    sha1_final(digest, c);
    ToText(digest, out);
    return out;
}

char* sha1_doubles_bits(double x[], int n, int nbits, char out[Sha1TextSize])
{
    Sha1Ctx c;
    sha1_init(c);
    const double zero = BitsZeroFactor * MathInfo.eps;
    for (int i = 0; i < n; i++) {
        if (std::isfinite(x[i]) && std::fabs(x[i]) <= zero) x[i] = 0.0;
        Update8Bytes(nbits > 0 ? round_bits(nbits, x[i]) : x[i], c);
    }
    unsigned char digest[20];
    sha1_final(digest, c);
    ToText(digest, out);
    return out;
}
