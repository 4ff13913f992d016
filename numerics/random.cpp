// Pseudo-random generators: L'Ecuyer's combined generator and Park and Miller's
// minimal standard generator, both with a Bays-Durham shuffle table (Press et al.,
// Numerical Recipes in C, 2nd ed., section 7.1, ran1 and ran2), and normal deviates
// by the polar method (ibid., gasdev).
#include "numerics/random.h"

#include <cmath>

#include "core/fatal.h"
#include "core/log.h"

namespace {

// One multiplicative congruential generator, stepped by Schrage's method
// (q = m div a, r = m mod a), so that no product exceeds the modulus.
struct Lcg {
    std::int64_t a, m, q, r;
};
constexpr Lcg GenFirst{40014, 2147483563, 53668, 12211};   // combined, first
constexpr Lcg GenSecond{40692, 2147483399, 52774, 3791};   // combined, second
constexpr Lcg GenMinStd{16807, 2147483647, 127773, 2836};  // minimal standard

constexpr std::int64_t SlotDivisor = 67108862;      // 1 + (m1 - 1) / 32, shared by both types
constexpr double DeviateScale = 4.656613057391769e-10;  // 1 / 2147483563, shared by both types
constexpr double DeviateCap = 0.99999988;            // 1 - 1.2e-7: no deviate reaches 1
// The smallest deviate of a positive state (1 / 2147483563). A seed whose magnitude
// is a multiple of the modulus starts the generator at 0, and its first draw would
// be exactly 0 (a logarithm of it traps): the draws keep to the open interval.
constexpr double DeviateFloor = DeviateScale;
constexpr std::int64_t CombinedWrap = 2147483562;    // m1 - 1
constexpr int WarmupSteps = 8;                       // steps discarded before the table is filled
constexpr std::int64_t SeedOfZero = 1;               // a zero seed would stay zero

// The constants are template arguments, so that the divisions become multiplications.
template <Lcg g>
std::int64_t Schrage(std::int64_t s)
{
    std::int64_t k = s / g.q;
    s = g.a * (s - k * g.q) - k * g.r;
    if (s < 0) s += g.m;
    return s;
}

// A start value of the generator g. For s below 4m Schrage's step gives a s mod m
// whether or not s is reduced first, so reducing changes no sequence; it keeps the
// step in range for the large seeds the process-wide generator accepts.
std::int64_t StartValue(std::uint64_t s, Lcg g)
{
    const std::uint64_t m = static_cast<std::uint64_t>(g.m);
    return static_cast<std::int64_t>(s < m ? s : s % m);
}

// The magnitude of a seed as an unsigned value (no overflow for the most negative one).
std::uint64_t SeedMagnitude(std::int64_t idum)
{
    if (idum == 0) return SeedOfZero;
    if (idum > 0) return static_cast<std::uint64_t>(idum);
    return static_cast<std::uint64_t>(-(idum + 1)) + 1;
}

// One draw of type 1 or 2 on a state whose integers are of type Int (32 bits for a
// caller's state, 64 bits for the process-wide generator).
template <int type, class Int>
double DrawOf(Int& idum, Int& idum2, Int& iy, Int* iv)
{
    constexpr Lcg g = (type == RanCombined) ? GenFirst : GenMinStd;
    bool build = (idum <= 0) || (iy == 0);
    std::uint64_t start = SeedMagnitude(idum);
    std::int64_t s = StartValue(start, g);
    if (build) {
        if constexpr (type == RanCombined) idum2 = static_cast<Int>(StartValue(start, GenSecond));
        for (int k = 0; k < WarmupSteps + RanTableSize; k++) {
            s = Schrage<g>(s);
            if (k >= WarmupSteps) iv[WarmupSteps + RanTableSize - 1 - k] = static_cast<Int>(s);
        }
        iy = iv[0];
    }
    std::int64_t next = Schrage<g>(s);
    idum = static_cast<Int>(next);
    std::int64_t j = static_cast<std::int64_t>(iy) / SlotDivisor;
    if constexpr (type == RanCombined) {
        // The combined generator's own outputs never select slot 32, but the
        // process-wide table may have been filled by the other type; the slot behind
        // the table is then the state, as for the minimal standard generator.
        Int& slot = (j == RanTableSize) ? idum : iv[j];
        idum2 = static_cast<Int>(Schrage<GenSecond>(idum2));
        std::int64_t y = static_cast<std::int64_t>(slot) - idum2;
        slot = idum;
        if (y <= 0) y += CombinedWrap;
        iy = static_cast<Int>(y);
    } else if (j == RanTableSize) {
        // The slot behind the table is the generator's own state.
        iy = idum;
    } else {
        iy = iv[j];
        iv[j] = idum;
    }
    double u = static_cast<double>(iy) * DeviateScale;
    if (u < DeviateFloor) return DeviateFloor;
    return u <= DeviateCap ? u : DeviateCap;
}

template <class Int>
double Draw(int type, Int& idum, Int& idum2, Int& iy, Int* iv)
{
    if (type == RanCombined) return DrawOf<RanCombined>(idum, idum2, iy, iv);
    return DrawOf<RanMinStd>(idum, idum2, iy, iv);
}

// The process-wide generator of the random searches.
std::int64_t GlobalIv[RanTableSize] = {};
std::int64_t GlobalIy = 0;
std::int64_t GlobalIdum = 0;
std::int64_t GlobalIdum2 = 123456789;

constexpr std::int32_t Idum2Start = 123456789;

}  // namespace

void ran_init(RanState& st, int type, int seed)
{
    st.type = type;
    st.idum2 = Idum2Start;
    st.iy = 0;
    for (auto& v : st.iv) v = 0;
    st.idum = seed;
}

double ran_uniform(RanState& st)
{
    if (st.type != RanCombined && st.type != RanMinStd) return 0.0;
    return Draw(st.type, st.idum, st.idum2, st.iy, st.iv);
}

void gasdev2(RanState& st, double& g1, double& g2)
{
    // Without a generator every draw is 0, no pair is ever accepted and the loop
    // below would never end.
    if (st.type != RanCombined && st.type != RanMinStd)
        Fatal(Msg("gasdev2> Unknown generator type (%d)", st.type));
    double x, y, w;
    do {
        x = 2.0 * ran_uniform(st) - 1.0;
        y = 2.0 * ran_uniform(st) - 1.0;
        w = x * x + y * y;
    } while (w >= 1.0 || w == 0.0);
    double f = std::sqrt(-2.0 * std::log(w) / w);
    g1 = x * f;
    g2 = y * f;
}

double ran_global(long seed, int type)
{
    if (type == RanSeedOnly) {
        GlobalIdum = seed;
        return 0.0;
    }
    if (type != RanCombined && type != RanMinStd) return 0.0;
    return Draw(type, GlobalIdum, GlobalIdum2, GlobalIy, GlobalIv);
}
