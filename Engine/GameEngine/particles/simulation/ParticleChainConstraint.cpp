/*
 * Turns the particles of one bucket into a rope by rewriting their positions and velocities in
 * place, once per call. The emitter state and the step time are first condensed into one read-only
 * frame of values, which the solvers then share. One solver walks from head to tail and rebuilds
 * each link from its already corrected predecessor; the other pins both ends and lets the interior
 * particles exchange spring impulses. Because both work in array order on live data, later
 * particles see what earlier ones have just changed.
 */
#include "particles/simulation/ParticleChainConstraint.h"

#include <cmath>

#include "particles/emitter/ParticleEmitterState.h"
#include "particles/emitter/ParticleEnums.h"
#include "core/math/numbers/NumericHelpers.h"
#include "scene/world/Agent.h"

namespace {

// Time scale cap, impulse gain per second, length-blend factor, spring and damping gains,
// straightening exponent and the speed cap of a 2Point chain.
constexpr float kChainMaxTimeScale = 2.0f;
constexpr float kChainImpulseGain = 40.0f;
constexpr float kChainBlendRate = 33.0f;
constexpr float kChainSpring = 15.0f;
constexpr float kChainDamping = 0.1f;
constexpr int32_t kChainStraighteningPower = 200;
constexpr float kChainMaxSpeed = 5.0f;
constexpr float kChainHuge = 1e30f;

// Rejects NaN, infinities and magnitudes from 1e30 up, so that a link gone bad is noticed before
// its values spread along the chain.
bool ChainIsUsable(float value) {
    return std::isfinite(value) && std::fabs(value) < kChainHuge;
}

// The values every constraint type derives once per call.
struct ChainFrame {
    int32_t mLinks = 0;  // n: the tail is entry n
    Vector3 mStart;
    Vector3 mEnd;
    Vector3 mHeadVelocity;
    float mChainLength = 0.0f;  // S
    // Rest length of one link, which grows with the distance between the ends once that exceeds
    // the chain length.
    float mLinkLength = 0.0f;   // L
    // End distance over chain length, held to 0..1; it stays 0 while both ends coincide, as they
    // do for every type but 2Point.
    float mTautness = 0.0f;     // m
    float mScaledDt = 0.0f;     // bdt
};

// Needs at least two particles, since the link length is divided by the link count; the caller
// checks this first.
ChainFrame ChainMakeFrame(const ParticleChain& chain, const ParticleEmitterState& state, float dt) {
    ChainFrame f;
    f.mLinks = chain.mCount - 1;
    // Takes the smaller of the time scale and 2, and 2 for a NaN. A scale of 3 with a dt of 0.01
    // gives a scaled step of 0.02.
    const float b = kChainMaxTimeScale - state.mTimeScale >= 0.0f ? state.mTimeScale : kChainMaxTimeScale;
    f.mScaledDt = b * dt;
    f.mStart = Vector3(state.mWorldMatrix.m[3][0], state.mWorldMatrix.m[3][1], state.mWorldMatrix.m[3][2]);
    f.mHeadVelocity = state.mTurbulenceVelocity + state.mVelocity;
    // The end falls back to the start, so a 2Point chain whose target agent is gone hangs as a
    // loop from the emitter.
    f.mEnd = f.mStart;
    if (state.mConstraintType == EnumEmitterConstraintType::e2Point)
        if (Agent* target = state.mpTargetAgent.Get())
            f.mEnd = target->GetWorldPos();
    const float dist = std::sqrt((f.mEnd - f.mStart).LengthSquared());
    f.mChainLength = state.mConstraintLength;
    const float ratio = std::fabs(dist / f.mChainLength);
    // With a chain length of 4, three links and ends 6 apart, the ratio is 1.5, so each link rests
    // at 2 and the tautness is capped at 1.
    f.mLinkLength = (ratio > 1.0f ? dist : f.mChainLength) / float(f.mLinks);
    f.mTautness = ratio >= 0.0f ? (ratio > 1.0f ? 1.0f : ratio) : 0.0f;
    return f;
}

// 0Point and 1Point: each particle is put at the rest length from its predecessor, along the
// line from the predecessor to where it was, and its velocity pulled towards the predecessor's.
void ChainFollow(const ParticleChain& chain, const ChainFrame& f) {
    const float rest = f.mLinkLength;
    for (int32_t j = 1; j <= f.mLinks; ++j) {
        // The predecessor was already moved in the previous round, so the loop has to run from
        // head to tail; entry 0 itself is never written here.
        ParticleEntryHead& prev = chain[j - 1];
        ParticleEntryHead& cur = chain[j];
        const Vector3 d = cur.mPosition - prev.mPosition;
        const float s2 = d.LengthSquared();
        // Nearly coincident particles have no direction; a length of 1 avoids dividing by zero and
        // leaves the particle practically on its predecessor.
        const float len = s2 - kNormalizeMinLengthSquared >= 0.0f ? std::sqrt(s2) : 1.0f;
        const Vector3 dir = d * (1.0f / len);
        // Share of the relative velocity that survives, rest over length within 0..1. A link of
        // length 2 with a rest length of 1 keeps half of it, while a compressed link keeps all.
        float t = (1.0f / len) * rest;
        if (!(t >= 0.0f))
            t = 0.0f;
        if (t - 1.0f >= 0.0f)
            t = 1.0f;
        cur.mVelocity = prev.mVelocity + (cur.mVelocity - prev.mVelocity) * t;
        cur.mPosition = prev.mPosition + dir * rest;
    }
}

// One neighbour pass of an interior particle w of a 2Point chain; false when the link or its
// impulse went bad.
bool ChainSpringPass(const ParticleChain& chain, int32_t w, int32_t o, const ChainFrame& f, float gain, float blend) {
    const float rest = f.mLinkLength;
    ParticleEntryHead& self = chain[w];
    ParticleEntryHead& other = chain[o];
    bool ok = true;
    const Vector3 d = other.mPosition - self.mPosition;
    const float length = std::sqrt(d.LengthSquared());
    // Limits the length to the rest length, so a stretched link is seen as unstretched to the
    // degree that blend asks for.
    float held = length - (-rest) >= 0.0f ? length : -rest;
    if (held - rest >= 0.0f)
        held = rest;
    // With length 3, rest 2 and blend 0.5 this gives 2.5, halving the stretch the spring reacts
    // to; at blend 1 the stretch vanishes.
    const float measured = length + (held - length) * blend;
    // A single link as long as the whole chain counts as broken, as does a length that is not
    // usable.
    ok = ok && ChainIsUsable(measured) && measured < f.mChainLength;
    const Vector3 damping = (chain[w - 1].mVelocity - self.mVelocity) * kChainDamping;
    const Vector3 impulse = ((-(d * (1.0f / measured)) * (measured - rest)) * kChainSpring - damping) * gain;
    ok = ok && ChainIsUsable(impulse.x) && ChainIsUsable(impulse.y) && ChainIsUsable(impulse.z);
    // Equal and opposite impulses draw a stretched pair together. They are applied even when bad,
    // because the caller then clears the velocities of the particle and both its neighbours.
    other.mVelocity += impulse;
    self.mVelocity -= impulse;
    return ok && self.mVelocity.IsValid();
}

void ChainSprings(const ParticleChain& chain, const ParticleEmitterState& state, const ChainFrame& f, float dt) {
    const int32_t n = f.mLinks;
    chain[0].mPosition = f.mStart;
    chain[0].mVelocity = f.mHeadVelocity;
    chain[n].mPosition = f.mEnd;
    chain[n].mVelocity = Vector3();

    // The gain saturates at 1, reached at a scaled step of 0.025; a scaled step of 0.01 gives 0.4.
    float gain = f.mScaledDt * kChainImpulseGain;
    if (!(1.0f - gain >= 0.0f))
        gain = 1.0f;
    float blend = 0.0f;
    // Softening for long frames, measured on the unscaled dt: it starts above 1/33 s and is
    // complete at 2/33 s.
    if (dt > 1.0f / kChainBlendRate) {
        blend = dt * kChainBlendRate - 1.0f;
        if (blend - 1.0f >= 0.0f)
            blend = 1.0f;
    }

    if (n > 1) {
        const float k = ParticleChainStraightening(f.mTautness);
        const Vector3 gravity = (-state.mGlobalAcceleration * f.mScaledDt) * (1.0f - state.mGlobalDrag);
        for (int32_t w = 1; w < n; ++w) {
            bool ok = ChainSpringPass(chain, w, w - 1, f, gain, blend);
            // The call stands before the && so that the second neighbour is processed even when
            // the first pass failed.
            ok = ChainSpringPass(chain, w, w + 1, f, gain, blend) && ok;
            ParticleEntryHead& self = chain[w];
            self.mVelocity += gravity * f.mTautness;

            const float s2 = self.mVelocity.LengthSquared();
            float speed = s2 - kNormalizeMinLengthSquared >= 0.0f ? std::sqrt(s2) : 1.0f;
            // Speed and direction are separated, the speed is capped and then multiplied back, so
            // a speed of 8 becomes 5 in the same direction. Below the length floor the factor is 1
            // and the velocity stays as it is.
            self.mVelocity *= 1.0f / speed;
            if (!(speed >= -kChainMaxSpeed))
                speed = -kChainMaxSpeed;
            if (speed - kChainMaxSpeed >= 0.0f)
                speed = kChainMaxSpeed;
            self.mVelocity *= speed;

            // Evenly spaced place on the straight line between the ends: with four links, particle
            // 1 belongs a quarter of the way along.
            const Vector3 onLine = f.mStart + (f.mEnd - f.mStart) * (float(w) * (1.0f / float(n)));
            if (!ok) {
                self.mPosition = onLine;
                chain[w - 1].mVelocity = Vector3();
                self.mVelocity = Vector3();
                chain[w + 1].mVelocity = Vector3();
            }
            // At full tautness k is 1, which puts the particle exactly on the line and stops it;
            // on a slack chain this does almost nothing.
            self.mPosition += (onLine - self.mPosition) * k;
            self.mVelocity += (Vector3() - self.mVelocity) * k;
        }
    }
    chain[0].mPosition = f.mStart;
    chain[n].mPosition = f.mEnd;
}

}  // namespace

float FloatMin(float a, float b) {
    return a - b >= 0.0f ? b : a;
}

float ParticleChainStraightening(float tautness) {
    return FloatMin(PowInt(tautness, kChainStraighteningPower), 1.0f);
}

bool ApplyParticleChainConstraint(const ParticleChain& chain, const ParticleEmitterState& state, float dt) {
    if (chain.mCount < 2 || state.mConstraintType == EnumEmitterConstraintType::eNone)
        return false;
    const ChainFrame f = ChainMakeFrame(chain, state, dt);
    switch (state.mConstraintType) {
    case EnumEmitterConstraintType::e2Point:
        ChainSprings(chain, state, f, dt);
        break;
    case EnumEmitterConstraintType::e1Point:
        // The head has to be pinned before the walk, since every other position is derived from
        // it.
        chain[0].mPosition = f.mStart;
        chain[0].mVelocity = f.mHeadVelocity;
        ChainFollow(chain, f);
        break;
    case EnumEmitterConstraintType::e0Point:
        ChainFollow(chain, f);
        break;
    default:
        break;
    }
    return true;
}
