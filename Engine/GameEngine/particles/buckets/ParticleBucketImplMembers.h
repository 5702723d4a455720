#pragma once
// The members of the 32 particle bucket classes, instantiated in four units of eight
// (ParticleBucketImpl.cpp, ParticleBucketImpl8.cpp, ParticleBucketImpl16.cpp and
// ParticleBucketImpl24.cpp), since all of them made one unit of the slowest to compile.
#include "particles/buckets/ParticleBucketImpl.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "particles/affectors/ParticleAffectorGroup.h"
#include "particles/buckets/ParticleChainSampling.h"
#include "particles/buckets/ParticleSpawnRecord.h"
#include "particles/properties/ParticleProperties.h"
#include "scene/world/Scene.h"

// Turns `orientation` by the rotation whose Euler angles are `t` x `angularVelocity` (the
// current orientation on the left of the product) and normalises it.
inline void ParticleBucketAdvanceOrientation(Quaternion& orientation, const Vector3& angularVelocity, float t) {
    Quaternion turn;
    turn.SetEuler(angularVelocity.x * t, angularVelocity.y * t, angularVelocity.z * t);
    orientation = orientation * turn;
    orientation.Normalize();
}

// The batch an AddParticles call may append (kParticleBatchCeiling).
inline int32_t ParticleBucketBatchLimit(int32_t count) {
    return std::min(count, kParticleBatchCeiling);
}


template <int N>
ParticleBucketImpl<N>::ParticleBucketImpl(Scene* scene, bool instanced) : ParticleBucket(scene, instanced) {
    AppendVertexElement(4, 0, 0);   // position and a per-emitter scalar
    AppendVertexElement(4, 2, 0);   // size-and-rotation matrix
    AppendVertexElement(4, 5, 1);   // age, animation row, sprite frames
    AppendVertexElement(38, 5, 0);  // packed colour
    if ((N & kMaskFacing) != 0)
        AppendVertexElement(4, 1, 0);  // velocity and scale by speed
    if ((N & kMaskOriented) != 0)
        AppendVertexElement(4, 1, 1);  // orientation
    if ((N & kMaskStrip) != 0)
        AppendVertexElement(1, 6, 1);  // coordinate along the strip
    if ((N & kMaskLit) != 0)
        AppendVertexElement(1, 6, 2);  // lighting contribution
    if (!instanced)
        AppendVertexElement(2, 6, 0);  // corner of the quad
    mAttributeMask = N;
}

template <int N>
void ParticleBucketImpl<N>::AddParticles(const ParticleSpawnRecord* records, int32_t count) {
    // The properties' animation count gives the texture rows (bit 0 clear); the object is
    // fetched by every bucket, which marks it used this frame.
    int32_t rows = 0;
    if (ParticleProperties* properties = mKey.mhProperties.GetObject())
        rows = properties->mAnimations.GetSize();
    Vector3 acceleration;
    if (mpAffectorGroup != nullptr)
        acceleration = mpAffectorGroup->GetForce();

    const int32_t batch = records != nullptr ? ParticleBucketBatchLimit(count) : 0;
    const int32_t target = std::max(mReservedCount, mParticles.GetSize() + std::max(batch, 0));
    if (mParticles.GetCapacity() < target)
        mParticles.Resize(target - mParticles.GetCapacity());

    for (int32_t i = 0; i < batch; ++i) {
        const ParticleSpawnRecord& record = records[i];
        ParticleEntry* entry = mParticles.AddElement();
        if (entry == nullptr)
            break;  // the array cannot grow: the rest of the batch is dropped
        entry->mpEmitterState = record.mpEmitterState;
        entry->mColor = Color(record.mColor.r * 0.5f, record.mColor.g * 0.5f, record.mColor.b * 0.5f,
                              record.mColor.a * 0.5f);
        entry->mPosition = record.mPosition;
        entry->mVelocity = record.mVelocity;
        entry->mBounce = record.mBounce;
        entry->mLifetime = record.mLifetime;
        entry->mSpriteAnimationRate = record.mSpriteAnimationRate;
        entry->mTwist = record.mTwist;
        entry->mTwistSpeed = record.mTwistSpeed;
        entry->mSpriteAnimation = record.mSpriteAnimation;
        entry->mAge = record.mAge;
        entry->mScale = Vector2(record.mScale.x * mSpriteSize.x, record.mScale.y * mSpriteSize.y);
        entry->mRadius = entry->mScale.x - entry->mScale.y >= 0.0f ? entry->mScale.x : entry->mScale.y;
        if constexpr ((N & kMaskProcessorAnimation) != 0) {
            entry->mPropertyAnimation = record.mPropertyAnimation;
        } else {
            // Without animations any finite row serves: the first.
            const float r = rows > 0 ? 1.0f / float(rows) : 1.0f;
            entry->mPropertyAnimation = float(record.mPropertyAnimation) * r + r * 0.5f;
        }
        if constexpr ((N & kMaskFacing) != 0)
            entry->mScaleBySpeed = record.mScaleBySpeed;
        if constexpr ((N & kMaskOriented) != 0) {
            entry->mOrientation = record.mOrientation;
            entry->mOrientation2 = record.mOrientation2;
            entry->mAngularVelocity = record.mAngularVelocity;
        } else {
            entry->mRotation = record.mRotation;
            entry->mRotationSpeed = record.mRotationSpeed;
        }

        // Moved on by the time it has already lived in this frame (NaN ages stay as copied).
        const float t = entry->mAge;
        if (t > 1e-6f) {
            const float h = (t * t) * 0.5f;
            const float w = record.mpEmitterState != nullptr ? record.mpEmitterState->mGlobalSpeedWeight : 1.0f;
            entry->mPosition.x = (t * entry->mVelocity.x + (acceleration.x * h) * w) + entry->mPosition.x;
            entry->mPosition.y = (t * entry->mVelocity.y + (acceleration.y * h) * w) + entry->mPosition.y;
            entry->mPosition.z = (t * entry->mVelocity.z + (acceleration.z * h) * w) + entry->mPosition.z;
            entry->mVelocity.x = acceleration.x * t + entry->mVelocity.x;
            entry->mVelocity.y = acceleration.y * t + entry->mVelocity.y;
            entry->mVelocity.z = acceleration.z * t + entry->mVelocity.z;
            if constexpr ((N & kMaskOriented) != 0)
                ParticleBucketAdvanceOrientation(entry->mOrientation, entry->mAngularVelocity, t);
            else
                entry->mRotation = t * entry->mRotationSpeed + entry->mRotation;
        }
    }
    mTimeEmpty = 0.0f;
}

template <int N>
void ParticleBucketImpl<N>::KillParticles(ParticleEmitterState* state) {
    int32_t i = 0;
    while (i < mParticles.GetSize()) {
        ParticleEntry& entry = mParticles[i];
        if (state != nullptr && entry.mpEmitterState.Get() != state) {
            ++i;
            continue;
        }
        --mReservedCount;
        if (ParticleEmitterState* owner = entry.mpEmitterState.Get())
            owner->RemoveParticle();
        // The copy takes the last entry's reference before this one's is dropped, so copying
        // the last entry onto itself is safe; the entry moved into the gap is looked at next.
        entry = mParticles[mParticles.GetSize() - 1];
        mParticles.Truncate(mParticles.GetSize() - 1);
    }
    if (mReservedCount < 0)
        mReservedCount = 0;
}

// Each unit instantiates its own eight classes and finds the others' in theirs, through the
// extern declarations of ParticleBucketImpl.h.

template <int N>
bool ParticleBucketImpl<N>::SampleNearest(float t, Vector3* pOutPosition, Vector3* pOutDirection) const {
    const int32_t count = mParticles.GetSize();
    if (count == 0)
        return false;
    const ParticleEntry& entry = mParticles[FindNearestChainIndex(count, t)];
    *pOutDirection = ChainUnitDirection(entry.mVelocity);
    *pOutPosition = entry.mPosition;
    return true;
}

template <int N>
bool ParticleBucketImpl<N>::GetPointAlongParticles(float t, Vector3* pOutPosition, Vector3* pOutDirection) const {
    int32_t index = 0;
    float f = 0.0f;
    if (!FindChainSegment(mParticles.GetSize(), t, &index, &f))
        return false;
    const ParticleEntry& a = mParticles[index];
    const ParticleEntry& b = mParticles[index + 1];
    *pOutPosition = Vector3((b.mPosition.x - a.mPosition.x) * f + a.mPosition.x,
                            (b.mPosition.y - a.mPosition.y) * f + a.mPosition.y,
                            (b.mPosition.z - a.mPosition.z) * f + a.mPosition.z);
    *pOutDirection = ChainUnitDirection(Vector3((b.mVelocity.x - a.mVelocity.x) * f + a.mVelocity.x,
                                                (b.mVelocity.y - a.mVelocity.y) * f + a.mVelocity.y,
                                                (b.mVelocity.z - a.mVelocity.z) * f + a.mVelocity.z));
    return true;
}
