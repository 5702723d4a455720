#pragma once
// Marsaglia's xorshift128 generator: four 32-bit words and nothing else, so copying a
// generator copies its sequence. One thread at a time per generator.
#include <cstdint>

class RandomGenerator {
public:
    // The published seeds 123456789, 362436069, 521288629, 88675123.
    constexpr RandomGenerator() = default;
    // Same as Seed(a, b, c, d).
    constexpr RandomGenerator(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { Seed(a, b, c, d); }

    // x = a; y = b, or a*a when b is 0; z = c, or a*y when c is 0; w = d, or a*z when d is 0
    // (32-bit products). Callers seeding with one number pass (n, 0, 0, 0). Seed(0, 0, 0, 0)
    // gives the all-zero state, which returns 0 for ever.
    constexpr void Seed(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        mX = a;
        mY = b != 0 ? b : a * a;
        mZ = c != 0 ? c : a * mY;
        mW = d != 0 ? d : a * mZ;
    }

    // The 16 bytes of state, as x, y, z, w.
    void GetState(uint32_t pOutState[4]) const;
    void SetState(const uint32_t state[4]);

    // One xorshift128 step; returns the new w.
    constexpr uint32_t NextUInt32() {
        const uint32_t t = mX ^ (mX << 11);
        mX = mY;
        mY = mZ;
        mZ = mW;
        mW = mW ^ (mW >> 19) ^ t ^ (t >> 8);
        return mW;
    }

    // float(NextUInt32()) * 2^-32, rounded to nearest in single precision: in [0, 1] with
    // both ends reachable (every draw of 2^32 - 128 or more gives exactly 1).
    float NextFloat();
    // lo + (hi - lo) * NextFloat(); hi is reachable.
    float NextFloatRange(float lo, float hi);
    // lo + NextUInt32() mod (hi - lo + 1), unsigned 32-bit, with no rejection step (small
    // results are slightly favoured when the span does not divide 2^32). The full span
    // (lo = INT32_MIN, hi = INT32_MAX) returns lo + the raw draw.
    int32_t NextIntRange(int32_t lo, int32_t hi);

    // The engine's own generator, used by acting, animation, chores, dialogs, effects and
    // sound start-up. It starts from the published seeds at every launch and is never
    // reseeded. Main thread only.
    static RandomGenerator& Global();

private:
    uint32_t mX = 123456789;
    uint32_t mY = 362436069;
    uint32_t mZ = 521288629;
    uint32_t mW = 88675123;
};
