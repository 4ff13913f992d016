// Pseudo-random generators with a 32-entry shuffle table: a caller-owned state for
// noise and Monte-Carlo draws, and one process-wide generator for random searches.
#pragma once
#include <cstdint>

// Which generator a state runs. The process-wide generator also takes 0, which only
// stores a seed.
enum RanType : int {
    RanSeedOnly = 0,
    RanCombined = 1,  // L'Ecuyer's two-modulus combination with a Bays-Durham shuffle
    RanMinStd = 2,    // Park and Miller's minimal standard generator with a shuffle
};

inline constexpr int RanTableSize = 32;

// A generator owned by its caller. idum holds the seed until the first draw; iy = 0
// means that the shuffle table has not been built yet. A table slot of 32, which
// only the minimal standard generator can select, designates idum itself.
struct RanState {
    std::int32_t type = 0;
    std::int32_t idum2 = 0;
    std::int32_t iy = 0;
    std::int32_t iv[RanTableSize] = {};
    std::int32_t idum = 0;
};

// Sets the type and the seed and clears the table; the table is built at the first draw.
void ran_init(RanState& st, int type, int seed);
// The next uniform deviate in [1/2147483563, 0.99999988], never 0 or 1; 0.0 (state
// unchanged) for a type other than 1 and 2.
double ran_uniform(RanState& st);
// Two independent standard normal deviates (polar method); a state of a type other
// than 1 and 2 can never give a pair and ends the run.
void gasdev2(RanState& st, double& g1, double& g2);
// The process-wide generator: type 0 stores the seed and returns 0.0; types 1 and 2
// return the next deviate of that generator; any other type returns 0.0.
double ran_global(long seed, int type);
