// SHA-1 against the FIPS 180 examples, and digests of rounded arrays against the
// sha1sum program over the same bytes (tests/fixtures/digest_reference.py).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <cstring>
#include <string>
#include <vector>

#include "numerics/digest.h"
#include "numerics/machar.h"

namespace {

std::string Hex(const unsigned char d[20])
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < 20; i++) {
        s += digits[d[i] >> 4];
        s += digits[d[i] & 15];
    }
    return s;
}

std::string BufDigest(const std::string& msg)
{
    unsigned char out[21];
    sha1_buf(out, msg.data(), static_cast<unsigned>(msg.size()));
    EXPECT_EQ(out[20], 0);
    return Hex(out);
}

std::string Digest(std::vector<double> v, double eps)
{
    char out[Sha1TextSize];
    sha1_doubles_eps(v.data(), static_cast<int>(v.size()), out, eps);
    return out;
}

// The digest of the values' little-endian bytes as they are.
std::string RawDigest(const std::vector<double>& v)
{
    std::string bytes;
    for (double x : v) {
        std::uint64_t b = std::bit_cast<std::uint64_t>(x);
        for (int i = 0; i < 8; i++) bytes += static_cast<char>((b >> (8 * i)) & 0xff);
    }
    return BufDigest(bytes);
}

TEST(Sha1, FipsExamples)
{
    // FIPS PUB 180-4 examples (NIST, "SHA1.pdf" example values).
    EXPECT_EQ(BufDigest("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(BufDigest(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(BufDigest("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    // One million 'a', fed in uneven chunks across block boundaries.
    std::string a(1000000, 'a');
    Sha1Ctx c;
    sha1_init(c);
    std::size_t pos = 0;
    for (unsigned chunk = 1; pos < a.size(); chunk = chunk * 7 % 131 + 1) {
        unsigned len = static_cast<unsigned>(std::min<std::size_t>(chunk, a.size() - pos));
        sha1_update(a.data() + pos, len, c);
        pos += len;
    }
    unsigned char d[20];
    sha1_final(d, c);
    EXPECT_EQ(Hex(d), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
    for (std::uint32_t w : c.state) EXPECT_EQ(w, 0u);  // the context is cleared
}

TEST(Sha1, RoundedArraysMatchSha1sum)
{
    struct Case {
        const char* name;
        std::vector<double> values;
        double eps;
        const char* sha1;
    };
    // tests/fixtures/digest_reference.py.
    const Case cases[] = {
        {"empty", {}, 1e-06, "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"one", {1.0}, 1e-06, "3eafb06982d26cb8d0847b681f31c9055684eee2"},
        {"mixed", {1.0000004, 2.0, -3.25, 0.1, 1234.5678901}, 1e-06, "ceb8404ca963e6779808f30324e3b966b7cbd37c"},
        {"coarse", {0.123, -7.77, 100.0}, 0.01, "1a9038fc87271aaffe126e30ecd9fbfa20cdd451"},
        {"specials", {HUGE_VAL, -0.0, 4e-07, 5e-07}, 1e-06, "f494ba4b922d951ad4ef14dd01c97b7da4f718ec"},
    };
    for (const auto& c : cases) {
        std::string d = Digest(c.values, c.eps);
        EXPECT_EQ(d, c.sha1) << c.name;
        EXPECT_EQ(d.size(), 40u);
        EXPECT_EQ(d.find_first_not_of("0123456789abcdef"), std::string::npos);
    }
    // 1.0 is fed as 00 00 00 00 00 00 f0 3f.
    EXPECT_EQ(Digest({1.0}, 1e-6), BufDigest(std::string("\0\0\0\0\0\0\xf0\x3f", 8)));
}

TEST(Sha1, RoundingToTheTolerance)
{
    EXPECT_EQ(Digest({1.0000004, 2.0}, 1e-6), Digest({0.9999996, 2.0000001}, 1e-6));
    std::string zero = Digest({0.0}, 1e-6);
    EXPECT_EQ(Digest({-0.0}, 1e-6), zero);
    EXPECT_EQ(Digest({4e-7}, 1e-6), zero);
    EXPECT_EQ(Digest({-4e-7}, 1e-6), zero);
    EXPECT_EQ(Digest({5e-7}, 1e-6), Digest({1e-6}, 1e-6));
    EXPECT_EQ(round_eps(2.5, 1.0), 3.0);
    EXPECT_EQ(round_eps(-2.5, 1.0), -3.0);
    EXPECT_EQ(round_eps(0.4, 1.0), 0.0);
    EXPECT_FALSE(std::signbit(round_eps(-0.4, 1.0)));
    // Non-finite values are hashed with their own bits.
    std::vector<double> odd = {std::nan(""), -HUGE_VAL};
    EXPECT_EQ(Digest(odd, 1e-6), RawDigest(odd));
    // A step of 0 (or one that is not a positive number) hashes the values unrounded.
    std::vector<double> v = {1.0000004, -2.5e-9, 3.0};
    EXPECT_EQ(Digest(v, 0.0), RawDigest(v));
    EXPECT_EQ(Digest(v, -1.0), RawDigest(v));
    EXPECT_EQ(Digest(v, std::nan("")), RawDigest(v));
    // Values too large for the step are kept as they are instead of overflowing.
    EXPECT_EQ(round_eps(1e300, 1e-10), 1e300);
    EXPECT_EQ(round_eps(MathInfo.xmax, 3.0), MathInfo.xmax);
}

TEST(Sha1, RoundingToSignificantBits)
{
    EXPECT_EQ(round_bits(20, 1.0 + std::ldexp(1.0, -20)), 1.0);  // a tie, to even
    EXPECT_EQ(round_bits(20, 1.0 + 3.0 * std::ldexp(1.0, -20)), 1.0 + std::ldexp(1.0, -18));
    EXPECT_EQ(round_bits(20, -(1.0 + 3.0 * std::ldexp(1.0, -20))), -(1.0 + std::ldexp(1.0, -18)));
    EXPECT_EQ(round_bits(53, 0.1), 0.1);
    EXPECT_EQ(round_bits(2000, 0.1), 0.1);
    EXPECT_EQ(round_bits(0, 0.1), 0.1);
    EXPECT_TRUE(std::isinf(round_bits(10, HUGE_VAL)));
    // The largest double rounds up to 2^1024, which no double holds: it keeps the
    // largest value of 10 bits, 1023 * 2^1014.
    const double top = std::numeric_limits<double>::max();
    EXPECT_EQ(round_bits(10, top), std::ldexp(1023.0, 1014));
    EXPECT_EQ(round_bits(10, -top), -std::ldexp(1023.0, 1014));
    EXPECT_EQ(round_bits(52, top), std::ldexp(std::ldexp(1.0, 52) - 1.0, 972));

    // The bit variant zeros tiny values in the array itself and hashes the rounded values.
    std::vector<double> x = {1.0 + 3.0 * std::ldexp(1.0, -20), 10.0 * MathInfo.eps, -2.0};
    char out[Sha1TextSize];
    sha1_doubles_bits(x.data(), 3, 20, out);
    EXPECT_EQ(x[1], 0.0);
    EXPECT_EQ(x[0], 1.0 + 3.0 * std::ldexp(1.0, -20));
    EXPECT_EQ(std::string(out), RawDigest({1.0 + std::ldexp(1.0, -18), 0.0, -2.0}));
}

}  // namespace
