#pragma once
// A fixed-seed batch of particles and a group of one of each affector kind, shared by the
// golden-table, determinism and two-worker tests of the simulation step and by its benchmark.
#include <cstdint>
#include <cstring>

#include "core/math/numbers/RandomGenerator.h"
#include "particles/affectors/ParticleAffector.h"
#include "particles/affectors/ParticleAffectorGroup.h"
#include "particles/buckets/ParticleBucketImpl.h"

namespace particle_batch_fixture {

inline float Uniform(RandomGenerator& random, float lo, float hi) {
    return lo + (hi - lo) * (float(random.NextUInt32()) * 2.3283064e-10f);
}

// Three draws in a fixed order, z, y, x: the order the tables of the tests were made with
// (function arguments are evaluated in an order each compiler chooses).
inline Vector3 UniformVector(RandomGenerator& random, float lo, float hi, bool withZ = true) {
    const float z = withZ ? Uniform(random, lo, hi) : 0.0f;
    const float y = Uniform(random, lo, hi);
    const float x = Uniform(random, lo, hi);
    return Vector3(x, y, z);
}

// `count` particles of `state` from the generator seeded with `seed`.
template <int N>
void FillBatch(ParticleBucketImpl<N>& bucket, ParticleEmitterState* state, int count, uint32_t seed) {
    RandomGenerator random(seed, 0, 0, 0);
    for (int i = 0; i < count; ++i) {
        typename ParticleBucketImpl<N>::ParticleEntry entry;
        entry.mpEmitterState = state;
        entry.mPosition = UniformVector(random, -5, 5);
        entry.mVelocity = UniformVector(random, -3, 3);
        entry.mRadius = Uniform(random, 0.05f, 0.5f);
        entry.mBounce = Uniform(random, 0.2f, 1.0f);
        entry.mLifetime = Uniform(random, 0.5f, 3.0f);
        if constexpr (ParticleBucketImpl<N>::ParticleEntry::kOriented)
            entry.mAngularVelocity = UniformVector(random, -2, 2, false);
        else
            entry.mRotationSpeed = Uniform(random, -2, 2);
        bucket.GetParticles().AddElement(entry);
    }
    state->AddParticles(count);
}

// An enabled affector block at `position`, facing `direction`, without rotation.
inline ParticleAffectorBlock Block(int32_t type, const Vector3& position,
                                   const Vector3& direction = Vector3(0.0f, 1.0f, 0.0f)) {
    ParticleAffectorBlock block;
    block.mType = type;
    block.mbEnabled = true;
    block.mPosition = position;
    block.mWorldMatrix.MakeTranslation(position);
    block.mDirection = direction;
    block.mColliderBounce = 0.8f;
    block.mColliderSize = Vector3(1.0f, 1.0f, 1.0f);
    block.mAttractorMaxDistance = 8.0f;
    block.mAttractorStrength = 3.0f;
    block.mAttractorLifeDrain = 0.1f;
    return block;
}

// A kill plane below, an attractor at the origin and one collider of each shape.
inline void FillGroup(ParticleAffectorGroup& group) {
    group.AddKillPlane(Block(EnumParticleAffectorType::eKillPlane, Vector3(0.0f, -4.0f, 0.0f)));
    group.AddAttractor(Block(EnumParticleAffectorType::eAttractor, Vector3()));
    ParticleAffectorBlock plane = Block(EnumParticleAffectorType::eCollisionPlane, Vector3(0.0f, 0.0f, -4.5f));
    plane.mDirection = Vector3(0.0f, 0.0f, 1.0f);
    group.AddCollisionPlane(plane);
    group.AddCollisionSphere(Block(EnumParticleAffectorType::eCollisionSphere, Vector3(0.0f, -2.0f, 0.0f)));
    ParticleAffectorBlock box = Block(EnumParticleAffectorType::eCollisionBox, Vector3(3.0f, 0.0f, 0.0f));
    box.mWorldMatrix.SetRotationZ(0.5f);
    box.mWorldMatrix.m[3][0] = 3.0f;
    group.AddCollisionBox(box);
    ParticleAffectorBlock ellipsoid = Block(EnumParticleAffectorType::eCollisionSphere, Vector3(-3.0f, 0.0f, 0.0f));
    ellipsoid.mColliderSize = Vector3(1.5f, 0.5f, 1.0f);
    group.AddCollisionSphere(ellipsoid);
    ParticleAffectorBlock cylinder = Block(EnumParticleAffectorType::eCollisionCylinder, Vector3(0.0f, 3.0f, 0.0f));
    cylinder.mColliderSize = Vector3(0.5f, 0.5f, 2.0f);
    group.AddCollisionCylinder(cylinder);
}

inline void SetUpState(ParticleEmitterState& state) {
    state.mGlobalAcceleration = Vector3(0.0f, -9.8f, 0.0f);
    state.mGlobalDrag = 0.5f;
    state.mGlobalDragBySpeed = 0.1f;
}

// FNV-1a over the bytes of every particle's floats (not its state pointer).
template <int N>
uint32_t HashParticles(const ParticleBucketImpl<N>& bucket) {
    uint32_t hash = 0x811C9DC5u;
    for (int i = 0; i < bucket.GetParticleCount(); ++i) {
        const auto& entry = bucket.GetParticles()[i];
        const auto* bytes = reinterpret_cast<const unsigned char*>(&entry.mColor);
        const size_t size = sizeof(entry) - (bytes - reinterpret_cast<const unsigned char*>(&entry));
        for (size_t b = 0; b < size; ++b)
            hash = (hash ^ bytes[b]) * 16777619u;
    }
    return hash;
}

}  // namespace particle_batch_fixture
