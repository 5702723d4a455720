#include "core/math/numbers/RandomGenerator.h"

namespace {
// Constant-initialised: it holds its seeds before any code runs and needs no construction.
constinit RandomGenerator gEngineRandom;
}  // namespace

RandomGenerator& RandomGenerator::Global() { return gEngineRandom; }

void RandomGenerator::GetState(uint32_t pOutState[4]) const {
    pOutState[0] = mX;
    pOutState[1] = mY;
    pOutState[2] = mZ;
    pOutState[3] = mW;
}

void RandomGenerator::SetState(const uint32_t state[4]) {
    mX = state[0];
    mY = state[1];
    mZ = state[2];
    mW = state[3];
}

float RandomGenerator::NextFloat() {
    constexpr float kTwoToMinus32 = 1.0f / 4294967296.0f;
    return static_cast<float>(NextUInt32()) * kTwoToMinus32;
}

float RandomGenerator::NextFloatRange(float lo, float hi) { return lo + (hi - lo) * NextFloat(); }

int32_t RandomGenerator::NextIntRange(int32_t lo, int32_t hi) {
    const uint32_t span = static_cast<uint32_t>(hi) - static_cast<uint32_t>(lo) + 1u;
    const uint32_t draw = NextUInt32();
    // A span of 2^32 wraps to 0: every draw is already in range.
    const uint32_t offset = span != 0 ? draw % span : draw;
    return static_cast<int32_t>(static_cast<uint32_t>(lo) + offset);
}
