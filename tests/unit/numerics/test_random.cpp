// Shuffled random generators against sequences computed from the recurrences with
// exact integers (tests/fixtures/random_reference.py), and normal deviates.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "numerics/random.h"

namespace {

struct RefSequence {
    int type;
    int seed;
    double u[12];
};

// tests/fixtures/random_reference.py; seed 1884359399 makes the first draw of the
// minimal standard generator take slot 32 (and its sixth deviate is capped).
const RefSequence Sequences[] = {
    {1, 1, {0.2853808990946861, 0.2533581892659171, 0.09346853100919404, 0.6084968907396475, 0.90342026007861,
            0.19587319281381618, 0.4629535429883055, 0.9390213302414925, 0.12721575508515312, 0.4159311034503131,
            0.533738968133839, 0.10744607780730193}},
    {1, 12345, {0.027199323900017204, 0.05895277625461388, 0.2391678683130391, 0.024349430142762866,
                0.11498960562707693, 0.7011819167996118, 0.6039509625806622, 0.4278129550461197, 0.752868203909042,
                0.4092800811812314, 0.9711576320921996, 0.07057548034885704}},
    {1, -7, {0.45206034994923033, 0.8885129427181557, 0.3178740604870464, 0.5964256179035536, 0.6130059860206716,
             0.9880946273859792, 0.3210867039358103, 0.4334089126623038, 0.7233917110079412, 0.20551420863191958,
             0.36132349852123175, 0.847801005497149}},
    {2, 1, {0.41599937312302493, 0.09196489435481653, 0.756410515538833, 0.5297002140546768, 0.9304365311223571,
            0.383502092490754, 0.6539189878772543, 0.06684224013313204, 0.7226604290428276, 0.6711494103296194,
            0.3834156657524088, 0.6316347428080408}},
    {2, 3333, {0.9243640022217018, 0.21242428201067445, 0.19922419541238648, 0.6271158095006104, 0.7851776800770791,
               0.1876296107417517, 0.9349980379803261, 0.840103984535131, 0.228844396980374, 0.7558279122437223,
               0.490744405292568, 0.27424607580104676}},
    {2, 1884359399, {0.9996321997459684, 0.04513861231356023, 0.19146784826869476, 0.5239871719567616,
                     0.012985806029193808, 0.99999988, 0.788903068777528, 0.482058877113743, 0.2524334054704939,
                     0.9806870596289635, 0.8177239892569087, 0.4156888398963732}},
};

TEST(Random, StatesFollowTheRecurrences)
{
    for (const auto& ref : Sequences) {
        RanState st;
        ran_init(st, ref.type, ref.seed);
        for (int i = 0; i < 12; i++) EXPECT_EQ(ran_uniform(st), ref.u[i]) << "type " << ref.type << " seed " << ref.seed << " draw " << i;
    }
}

TEST(Random, ProcessWideGeneratorGivesTheSameNumbers)
{
    // A seed <= 0 rebuilds the table at the next draw, whatever the run drew before.
    for (const auto& ref : Sequences) {
        EXPECT_EQ(ran_global(-static_cast<long>(ref.seed < 0 ? -ref.seed : ref.seed), RanSeedOnly), 0.0);
        for (int i = 0; i < 12; i++) EXPECT_EQ(ran_global(0, ref.type), ref.u[i]) << "seed " << ref.seed << " draw " << i;
    }
}

TEST(Random, StoringAPositiveSeedContinuesTheTable)
{
    ran_global(-5, RanSeedOnly);
    std::vector<double> first;
    for (int i = 0; i < 6; i++) first.push_back(ran_global(0, RanCombined));
    ran_global(5, RanSeedOnly);
    std::vector<double> second;
    for (int i = 0; i < 6; i++) second.push_back(ran_global(0, RanCombined));
    EXPECT_NE(first, second);
    EXPECT_EQ(ran_global(5, 7), 0.0);
}

TEST(Random, SwitchingTypesOnTheProcessWideGenerator)
{
    // After six minimal-standard draws from seed 1884359399 the last output is
    // 2147483600 (random_reference.py), which selects slot 32 for the next draw, here
    // one of the combined generator; every deviate stays in range.
    ran_global(-1884359399L, RanSeedOnly);
    for (int i = 0; i < 6; i++) ran_global(0, RanMinStd);
    for (int i = 0; i < 1000; i++) {
        double u = ran_global(0, i % 3 ? RanMinStd : RanCombined);
        EXPECT_GT(u, 0.0);
        EXPECT_LE(u, 0.99999988);
    }
}

TEST(Random, SlotBehindTheTableIsTheState)
{
    RanState st;
    ran_init(st, RanMinStd, 1884359399);
    double u = ran_uniform(st);
    // Slot 32 hands out the new state itself and leaves the table alone.
    EXPECT_EQ(st.iy, st.idum);
    EXPECT_EQ(u, static_cast<double>(st.idum) * 4.656613057391769e-10);
    RanState copy = st;
    ran_uniform(st);
    int changed = 0;
    for (int i = 0; i < RanTableSize; i++) changed += (copy.iv[i] != st.iv[i]);
    EXPECT_EQ(changed, 1);  // an ordinary draw replaces one slot
}

TEST(Random, SeedSignAndZero)
{
    for (int type : {RanCombined, RanMinStd})
        for (auto seeds : {std::vector<int>{1, 0, -1}, std::vector<int>{5, -5}}) {
            std::vector<std::vector<double>> seqs;
            for (int seed : seeds) {
                RanState st;
                ran_init(st, type, seed);
                std::vector<double> v;
                for (int i = 0; i < 50; i++) v.push_back(ran_uniform(st));
                seqs.push_back(v);
            }
            for (const auto& s : seqs) EXPECT_EQ(s, seqs[0]) << "type " << type;
        }
}

TEST(Random, SeedsThatAreMultiplesOfTheModulusStayInsideTheOpenInterval)
{
    // A seed of magnitude 2147483647 starts the minimal standard generator at 0: its
    // first draw is the smallest deviate, 1/2147483563, instead of 0; the state 0 then
    // rebuilds the table from 1, so the following draws are those of seed 1.
    const double smallest = 1.0 / 2147483563.0;
    const RefSequence& one = Sequences[3];
    ASSERT_EQ(one.type, RanMinStd);
    ASSERT_EQ(one.seed, 1);
    for (int seed : {2147483647, -2147483647}) {
        RanState st;
        ran_init(st, RanMinStd, seed);
        EXPECT_DOUBLE_EQ(ran_uniform(st), smallest) << seed;
        for (int i = 0; i < 11; i++) EXPECT_EQ(ran_uniform(st), one.u[i]) << seed << " draw " << i;
        ran_init(st, RanMinStd, seed);
        double g1, g2;
        gasdev2(st, g1, g2);
        EXPECT_TRUE(std::isfinite(g1) && std::isfinite(g2));
    }
    // The process-wide generator takes wider seeds: any multiple of the modulus.
    EXPECT_EQ(ran_global(2L * 2147483647L, RanSeedOnly), 0.0);
    double u = ran_global(0, RanMinStd);
    EXPECT_GT(u, 0.0);
    EXPECT_LT(u, 1.0);
}

TEST(Random, IndependentStatesAndUnknownType)
{
    RanState a, b, c;
    ran_init(a, RanMinStd, 77);
    ran_init(b, RanMinStd, 77);
    ran_init(c, RanMinStd, 78);
    for (int i = 0; i < 100; i++) {
        double ua = ran_uniform(a);
        EXPECT_EQ(ua, ran_uniform(b));
        EXPECT_NE(ua, ran_uniform(c));
    }
    RanState d;
    ran_init(d, 3, 11);
    RanState before = d;
    EXPECT_EQ(ran_uniform(d), 0.0);
    EXPECT_EQ(std::memcmp(&before, &d, sizeof d), 0);
}

TEST(Random, NormalPairsFollowThePolarMethod)
{
    // tests/fixtures/random_reference.py, minimal standard generator, seed 3333.
    const double ref[4][2] = {{-1.2025045927763391, 0.5082102430032404},
                              {0.5515726806051717, -0.6041671034643535},
                              {-0.7882305504918086, 0.743674015411896},
                              {-0.07301848769047545, -1.7809995636435378}};
    RanState st;
    ran_init(st, RanMinStd, 3333);
    for (const auto& p : ref) {
        double g1, g2;
        gasdev2(st, g1, g2);
        EXPECT_NEAR(g1, p[0], 1e-15 * std::fabs(p[0]));
        EXPECT_NEAR(g2, p[1], 1e-15 * std::fabs(p[1]));
    }
}

TEST(Random, NormalMomentsOfAMillionDraws)
{
    // For N standard normal deviates the mean has standard error 1/sqrt(N) and the
    // sample variance sqrt(2/N); five standard errors bound both.
    const int pairs = 500000;
    const double n = 2.0 * pairs;
    for (int type : {RanCombined, RanMinStd}) {
        RanState st;
        ran_init(st, type, 2024);
        double sum = 0.0, sum2 = 0.0;
        for (int i = 0; i < pairs; i++) {
            double g1, g2;
            gasdev2(st, g1, g2);
            sum += g1 + g2;
            sum2 += g1 * g1 + g2 * g2;
        }
        double mean = sum / n;
        double var = (sum2 - n * mean * mean) / (n - 1.0);
        EXPECT_LT(std::fabs(mean), 5.0 / std::sqrt(n)) << "type " << type;
        EXPECT_LT(std::fabs(var - 1.0), 5.0 * std::sqrt(2.0 / n)) << "type " << type;
    }
}

TEST(RandomDeathTest, NormalPairWithoutGenerator)
{
    RanState st;
    ran_init(st, 0, 1);
    double g1, g2;
    EXPECT_EXIT(gasdev2(st, g1, g2), testing::ExitedWithCode(1), "gasdev2> Unknown generator type \\(0\\)");
}

}  // namespace
