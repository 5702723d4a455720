#pragma once
// What the plain and the sub-divided strip builders share: the per-call values read from the
// bucket's emitter state, the measured step from one strip point to the next, the pull towards
// the target, the jitter draws, the interpolated entry of a point between two particles, and
// the vertex pair written for every point. Internal to the builders.
#include <cmath>
#include <cstdint>

#include "core/math/numbers/RandomGenerator.h"
#include "core/math/vectors/Vector3.h"
#include "particles/buckets/ParticleEntry.h"
#include "particles/emitter/ParticleEmitterState.h"
#include "particles/geometry/ParticleDrawList.h"
#include "particles/geometry/ParticleStripRequest.h"
#include "particles/geometry/ParticleVertex.h"

// The emitter-state values one build reads once.
struct ParticleStripSettings {
    float mPull = 0.0f;           // "Emitter - Target Render Lerp"
    float mTileFactor = 0.0f;     // "Emitter - Strip UV Tile by Distance"
    bool mbTileByDistance = false;  // the factor above 0: u follows the travelled distance
    float mUOffset = 0.0f;        // the scroll: clock x "Texcoord Anim U", remainder by 1 with its sign
    float mAnimationTime = 0.0f;  // clock x "Sprite Animation Rate"
    bool mbLifePull = false;      // "Global Life Update" above 0: the pull follows age over lifespan
    float mTurbulence = 0.0f;     // "Emitter - Geometry Turbulence"; jitter only above 0
};

inline ParticleStripSettings ReadParticleStripSettings(const ParticleEmitterState& state) {
    ParticleStripSettings settings;
    settings.mPull = state.mTargetRenderLerp;
    settings.mTileFactor = state.mStripUVTileByDistance;
    settings.mbTileByDistance = state.mStripUVTileByDistance > 0.0f;
    // std::fmod keeps the dividend's sign: -0.25 stays -0.25. A clock or rate that is not
    // finite scrolls nothing rather than writing NaN coordinates.
    const float offset = std::fmod(state.mTime * state.mTexcoordAnimU, 1.0f);
    settings.mUOffset = std::isfinite(offset) ? offset : 0.0f;
    settings.mAnimationTime = state.mTime * state.mSpriteAnimationRate;
    settings.mbLifePull = state.mGlobalLifeUpdate > 0.0f;
    settings.mTurbulence = state.mGeometryTurbulence;
    return settings;
}

// One step along the strip: its length (1 for a step whose squared length is below 1e-20,
// so coincident points still advance the distance) and the step times the reciprocal of that
// length, the particle code's direction rule (one division, three products).
struct ParticleStripStep {
    Vector3 mUnit;
    float mLength = 1.0f;
};

inline ParticleStripStep MeasureParticleStripStep(const Vector3& d) {
    const float s = d.LengthSquared();
    ParticleStripStep step;
    step.mLength = s - kNormalizeMinLengthSquared >= 0.0f ? std::sqrt(s) : 1.0f;
    step.mUnit = d * (1.0f / step.mLength);
    return step;
}

// The running direction after a step `d` of unit step `unit`: replaced by the raw step for an
// ordinary step (w = 1), kept for a degenerate one (w near 0).
inline Vector3 BlendParticleStripDirection(const Vector3& running, const Vector3& d, const Vector3& unit) {
    const float w = Vector3::Dot(unit, unit);
    return Vector3(running.x + (d.x - running.x) * w, running.y + (d.y - running.y) * w,
                   running.z + (d.z - running.z) * w);
}

// `p` moved the fraction `k` of the way to `target`.
inline Vector3 PullParticleStripPoint(const Vector3& p, const Vector3& target, float k) {
    return Vector3(p.x + (target.x - p.x) * k, p.y + (target.y - p.y) * k, p.z + (target.z - p.z) * k);
}

// Age over lifespan for the pull; 0 (no pull) where it is not finite, a lifespan of 0 say.
inline float ParticleStripLifeFraction(const ParticleEntryHead& entry) {
    const float f = entry.mAge / entry.mLifetime;
    return std::isfinite(f) ? f : 0.0f;
}

// A signed draw in [-1, 1]: the generator's word x 2^-32, times 2, minus 1.
inline float DrawParticleStripSigned(RandomGenerator& random) {
    return float(random.NextUInt32()) * 0x1p-32f * 2.0f - 1.0f;
}

// The slot of an item as the builders count it: an unsigned index.
inline uint32_t ParticleStripSlot(const ParticleDrawItem& item) { return uint32_t(item.mSlotIndex); }

// Every item names a particle of an array of `particles` entries.
inline bool ParticleStripSlotsValid(const ParticleStripRequest& request, int32_t particles) {
    for (uint32_t i = 0; i < request.mCount; ++i)
        if (request.mpItems[i].mSlotIndex < 0 || request.mpItems[i].mSlotIndex >= particles)
            return false;
    return true;
}

// A request the builders can run at all (the record count and the slots are checked apart).
inline bool ParticleStripRequestUsable(const ParticleStripRequest& request, const ParticleEmitterState* state,
                                       const void* pRecords) {
    return request.mCount >= 2 && request.mpItems != nullptr && state != nullptr &&
           request.mpGeometryRandom != nullptr && request.mpColorRandom != nullptr && pRecords != nullptr;
}

// The entry of a point at `k` of the way from `start` to `end`, made from a copy of `start`:
// colour, scale, lifespan, sprite-animation rate and age blend; everything else, the state
// reference (the copy's own, released with it) and the layout's own fields included, stays the
// start particle's.
inline void BlendParticleStripEntry(ParticleEntryHead& entry, const ParticleEntryHead& start,
                                    const ParticleEntryHead& end, float k) {
    const auto blend = [k](float a, float b) { return a + (b - a) * k; };
    entry.mColor = Color(blend(start.mColor.r, end.mColor.r), blend(start.mColor.g, end.mColor.g),
                         blend(start.mColor.b, end.mColor.b), blend(start.mColor.a, end.mColor.a));
    entry.mScale = Vector2(blend(start.mScale.x, end.mScale.x), blend(start.mScale.y, end.mScale.y));
    entry.mLifetime = blend(start.mLifetime, end.mLifetime);
    entry.mSpriteAnimationRate = blend(start.mSpriteAnimationRate, end.mSpriteAnimationRate);
    entry.mAge = blend(start.mAge, end.mAge);
}

// The bytes of one record of mask N: the vertex and its corner code.
template <int N>
constexpr uint32_t kParticleStripRecordSize = uint32_t(sizeof(ParticleVertex<N>)) + ParticleVertex<N>::kCornerSize;

// Writes `vertex` twice, with the corners (0, -1) and (0, 1); returns the end of the pair.
template <int N>
unsigned char* WriteParticleStripPair(unsigned char* pOut, const ParticleVertex<N>& vertex) {
    pOut += WriteParticleVertex(pOut, vertex, kParticleStripCorners[0]);
    pOut += WriteParticleVertex(pOut, vertex, kParticleStripCorners[1]);
    return pOut;
}
