/*
 * Checks RandomClass, a linear congruential generator, and RandRangeIntClass, which maps its
 * states into a range. The expected sequences are computed here from a table of generator rows and
 * the function next. Converting a generator to uint32_t draws a number and advances it, so two
 * generators stay in step only if they are read equally often.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "ssclib/random_numbers.h"

namespace {

// The generator rows, as the reference for the sequences.
struct Row {
    uint32_t multiplier, increment, modulus;
};
// The order of the rows matters, because a seed selects its row by its remainder modulo 34. Moving
// a row changes the sequences of the seeds that land on it.
const Row rows[RandomClass::TableSize] = {
    {171, 11213, 53125},     {419, 6173, 29282},      {141, 28411, 134456},
    {625, 6571, 31104},      {205, 29573, 139968},    {421, 17117, 81000},
    {1255, 6173, 29282},     {281, 28411, 134456},    {1093, 18257, 86436},
    {421, 54773, 259200},    {1021, 24631, 116640},   {1021, 25673, 121500},
    {1277, 24749, 117128},   {741, 66037, 312500},    {2041, 25673, 121500},
    {2311, 25367, 120050},   {1807, 45289, 214326},   {1597, 51749, 244944},
    {1861, 49297, 233280},   {2661, 36979, 175000},   {4081, 25673, 121500},
    {3661, 30809, 145800},   {3877, 29573, 139968},   {3613, 45289, 214326},
    {1366, 150889, 714025},  {8121, 28411, 134456},   {4561, 51349, 243000},
    {7141, 54773, 259200},   {9301, 49297, 233280},   {4096, 150889, 714025},
    {2416, 374441, 1771875}, {17221, 107839, 510300}, {36261, 66037, 312500},
    {84589, 45989, 217728},
};

// The product wraps modulo 2^32 before the remainder is taken, and large seeds depend on that.
// Seed 4294967295 picks row 17 and wraps to 51749 - 1597 = 50152; 64-bit arithmetic would give
// another state.
uint32_t next(const Row& row, uint32_t state) {
    return (row.multiplier * state + row.increment) % row.modulus;
}

TEST(RandomNumbers, DefaultGeneratorStartsFromSeedTwelve) {
    RandomClass random;
    EXPECT_EQ(static_cast<uint32_t>(random), 40073u); // (1277 * 12 + 24749) mod 117128
    uint32_t state = 40073;
    for (int i = 0; i < 100; ++i) {
        state = next(rows[12], state);
        ASSERT_EQ(static_cast<uint32_t>(random), state);
    }
}

TEST(RandomNumbers, SeedPicksRowAndFirstState) {
    // Every row, from seeds whose product wraps past 32 bits.
    for (uint32_t seed : {0u, 5u, 33u, 39u, 4000000007u, 4294967295u}) {
        SCOPED_TRACE(seed);
        RandomClass random(seed);
        RandomClass reseeded;
        // Seed replaces both the row and the state, so nothing of the default generator remains.
        reseeded.Seed(seed);
        uint32_t state = seed;
        for (int i = 0; i < 50; ++i) {
            state = next(rows[seed % 34], state);
            ASSERT_EQ(static_cast<uint32_t>(random), state);
            ASSERT_EQ(static_cast<uint32_t>(reseeded), state);
        }
    }
    // Seeds 5 and 39 share row 5 but start apart.
    RandomClass five(5), thirtyNine(39);
    // The first states are 421 * 5 + 17117 = 19222 and 421 * 39 + 17117 = 33536.
    EXPECT_EQ(static_cast<uint32_t>(five), next(rows[5], 5));
    EXPECT_EQ(static_cast<uint32_t>(thirtyNine), next(rows[5], 39));
}

TEST(RandomNumbers, CopiesContinueTheSameSequence) {
    RandomClass random(17);
    // Moves past the start, so a copy that went back to the seed would be noticed.
    for (int i = 0; i < 5; ++i)
        (void)static_cast<uint32_t>(random);
    RandomClass copy(random);
    // Starts on the default row, so the assignment has to bring over the row as well as the state.
    RandomClass assigned;
    assigned = random;
    for (int i = 0; i < 20; ++i) {
        const uint32_t value = random;
        ASSERT_EQ(static_cast<uint32_t>(copy), value);
        ASSERT_EQ(static_cast<uint32_t>(assigned), value);
    }
}

TEST(RandomNumbers, RangeGeneratorStaysInItsRange) {
    // Without arguments the range is 0 to 100, both ends included.
    RandRangeIntClass percent;
    std::set<uint32_t> seen;
    for (int i = 0; i < 2000; ++i) {
        const uint32_t v = percent;
        ASSERT_LE(v, 100u);
        seen.insert(v);
    }
    EXPECT_GT(seen.size(), 50u);

    RandRangeIntClass dice(1, 6, 3);
    uint32_t state = 3;
    for (int i = 0; i < 50; ++i) {
        state = next(rows[3], state);
        // For seed 3 the first state is 625 * 3 + 6571 = 8446, and 1 + 8446 % 6 = 5.
        ASSERT_EQ(static_cast<uint32_t>(dice), 1 + state % 6);
    }

    RandRangeIntClass ten(10, 10);
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(static_cast<uint32_t>(ten), 10u);

    // The full 32-bit range has count 0: the state itself comes back.
    RandRangeIntClass full(0, 4294967295u);
    RandomClass plain;
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(static_cast<uint32_t>(full), static_cast<uint32_t>(plain));

    RandRangeIntClass seeded(7);
    // Changing the range leaves the state alone: the sequence still begins at seed 7, with 30378
    // and so the value 178.
    seeded.Range(100, 199);
    RandRangeIntClass copy(seeded);
    state = 7;
    for (int i = 0; i < 20; ++i) {
        state = next(rows[7], state);
        ASSERT_EQ(static_cast<uint32_t>(seeded), 100 + state % 100);
        ASSERT_EQ(static_cast<uint32_t>(copy), 100 + state % 100);
    }
}

TEST(RandomNumbers, RangeGeneratorAnswersThroughItsBase) {
    RandRangeIntClass dice(1, 6);
    // The conversion must reach the derived class through a base reference. The base's own would
    // return the bare state, 40073 on the first draw.
    RandomClass& base = dice;
    for (int i = 0; i < 50; ++i) {
        const uint32_t v = base;
        ASSERT_GE(v, 1u);
        ASSERT_LE(v, 6u);
    }
}

} // namespace
