/*
 * Pins down the generator's exact output: the seeding rules, the raw sequence, and how one raw
 * draw becomes a float or a ranged integer. Most tests either compare all four state words or copy
 * the generator, so that one copy predicts what the other must return. To reach rare draws such as
 * the largest one, a state is built backwards from the wanted value.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "core/math/numbers/RandomGenerator.h"

namespace {

struct State {
    uint32_t x, y, z, w;
    bool operator==(const State&) const = default;
};

State StateOf(const RandomGenerator& g) {
    uint32_t s[4];
    g.GetState(s);
    return {s[0], s[1], s[2], s[3]};
}

// A generator whose next raw draw is `raw`: with x = 0 the step leaves w ^ (w >> 19), which
// w = raw ^ (raw >> 19) inverts.
RandomGenerator WithNextDraw(uint32_t raw) {
    RandomGenerator g;
    // One fold is enough because shifting by 19 twice clears all 32 bits. For raw 0x80000000, w is
    // 0x80001000, and w ^ (w >> 19) gives 0x80000000 again.
    const uint32_t state[4] = {0, 0, 0, raw ^ (raw >> 19)};
    g.SetState(state);
    return g;
}

}  // namespace

TEST(RandomGenerator, DefaultSeedsGiveThePublishedSequence) {
    RandomGenerator g;
    EXPECT_EQ(StateOf(g), (State{123456789, 362436069, 521288629, 88675123}));
    EXPECT_EQ(g.NextUInt32(), 3701687786u);
    EXPECT_EQ(g.NextUInt32(), 458299110u);
    EXPECT_EQ(g.NextUInt32(), 2500872618u);
    // A copy continues the same sequence.
    RandomGenerator copy = g;
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(copy.NextUInt32(), g.NextUInt32());
}

TEST(RandomGenerator, SeedFillsZeroWordsFromTheFirst) {
    // A zero word after the first becomes a times the word before it: 5, 0, 3, 0 gives y = 5 * 5 =
    // 25 and w = 5 * 3 = 15.
    const struct { uint32_t a, b, c, d; State state; } cases[] = {
        {5, 0, 0, 0, {5, 25, 125, 625}},
        {5, 7, 0, 0, {5, 7, 35, 175}},      // z = a * y uses the y just stored
        {5, 0, 3, 0, {5, 25, 3, 15}},
        {1, 2, 3, 4, {1, 2, 3, 4}},
        {0x10000, 0, 0, 0, {0x10000, 0, 0, 0}},   // 2^32 wraps to 0
        {0, 0, 0, 0, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        RandomGenerator g;
        g.Seed(c.a, c.b, c.c, c.d);
        EXPECT_EQ(StateOf(g), c.state) << c.a << ' ' << c.b << ' ' << c.c << ' ' << c.d;
        EXPECT_EQ(StateOf(RandomGenerator(c.a, c.b, c.c, c.d)), c.state);
    }
    { // The all-zero state returns 0 for ever.
        RandomGenerator g(0, 0, 0, 0);
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(g.NextUInt32(), 0u);
    }
}

TEST(RandomGenerator, StateRoundTrips) {
    RandomGenerator g(42, 0, 0, 0);
    g.NextUInt32();
    uint32_t saved[4];
    // Saved after one draw, so the restored generator must resume mid-sequence and not at its
    // seed.
    g.GetState(saved);
    const uint32_t first = g.NextUInt32();
    RandomGenerator other;
    other.SetState(saved);
    EXPECT_EQ(other.NextUInt32(), first);
}

TEST(RandomGenerator, FloatDrawsCoverBothEnds) {
    // Floats just below 2^32 are 256 apart, so 2^32 - 128 is a tie and goes to the even neighbour,
    // 2^32, which scales to exactly 1.
    const struct { uint32_t raw; float value; } cases[] = {
        {0, 0.0f},
        {0x80000000u, 0.5f},
        {0xFFFFFFFFu, 1.0f},
        {0xFFFFFF80u, 1.0f},            // 2^32 - 128 rounds up to 2^32
        {0xFFFFFF7Fu, 0.99999994f},     // one less rounds down to 2^32 - 256
    };
    for (const auto& c : cases) {
        RandomGenerator g = WithNextDraw(c.raw);
        EXPECT_EQ(g.NextFloat(), c.value) << std::hex << c.raw;
    }
    RandomGenerator top = WithNextDraw(0xFFFFFFFFu);
    EXPECT_EQ(top.NextFloatRange(-2.0f, 6.0f), 6.0f);   // hi is reachable
    RandomGenerator half = WithNextDraw(0x80000000u);
    // The span is 8, so a draw of 0.5 gives -2 + 0.5 * 8 = 2.
    EXPECT_EQ(half.NextFloatRange(-2.0f, 6.0f), 2.0f);
}

TEST(RandomGenerator, IntRangeIsTheDrawModuloTheSpan) {
    RandomGenerator g(7, 0, 0, 0);
    for (int i = 0; i < 50; ++i) {
        // The copy reveals the raw draw that g is about to use. Both ends are included, so the
        // span is 9 + 3 + 1 = 13.
        RandomGenerator raw = g;
        const int32_t value = g.NextIntRange(-3, 9);
        EXPECT_EQ(value, -3 + int32_t(raw.NextUInt32() % 13u));
    }
    RandomGenerator single;
    RandomGenerator reference;
    EXPECT_EQ(single.NextIntRange(3, 3), 3);
    reference.NextUInt32();
    EXPECT_EQ(StateOf(single), StateOf(reference));   // still advances
    { // The full 32-bit span has no modulus: lo plus the raw draw.
        // This span is 2^32, which wraps to 0 in 32 bits and cannot serve as a divisor.
        RandomGenerator full = WithNextDraw(5);
        EXPECT_EQ(full.NextIntRange(INT32_MIN, INT32_MAX), INT32_MIN + 5);
    }
}

TEST(RandomGenerator, GlobalIsOneInstance) {
    RandomGenerator& global = RandomGenerator::Global();
    EXPECT_EQ(&global, &RandomGenerator::Global());
    // Copied from the current state, so the check holds however many draws were made from the
    // shared instance before.
    RandomGenerator copy = global;
    EXPECT_EQ(global.NextUInt32(), copy.NextUInt32());
    EXPECT_EQ(StateOf(global), StateOf(copy));
}
