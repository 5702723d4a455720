#pragma once
// The flat parameter records an affector group builds from its enabled affectors (in world
// space) and the view of them one simulation step reads. Plain structs of 32-bit fields.
#include <cstdint>

#include "core/math/transforms/Matrix4.h"
#include "core/math/vectors/Vector3.h"
#include "core/text/MetaTypeName.h"
#include "meta/reflection/descriptions/TypeDescription.h"

// Pulls particles towards `mPosition`; pull and life drain are weighted by
// max(1 - distance x mInvMaxDistance, 0).
struct ParticleAttractorParams {
    Vector3 mPosition;
    float mInvMaxDistance = 0.0f;
    float mStrength = 0.0f;
    float mLifeDrain = 0.0f;
};

// A particle at p is on the killing side when n.p + d >= 0; `mCounterIndex` names its counter
// among the group's kill counters (0: kill at once; k: k other planes must hold first).
struct ParticleKillPlaneParams {
    Vector3 mNormal;
    float mOffset = 0.0f;
    uint32_t mCounterIndex = 0;
};

// In contact when n.p + d >= 0.
struct ParticleCollisionPlaneParams {
    Vector3 mNormal;
    float mOffset = 0.0f;
    float mBounce = 0.0f;  // never negative
    float mLifeDrain = 0.0f;
};

// The box, sphere and cylinder colliders share one layout; their arrays are 16-byte aligned so
// that the matrix rows load as four-float vectors. `mSize` runs along the matrix rows: box half
// extents, sphere radius (x) or radii, cylinder radii in x and y and half height in z.
struct alignas(16) ParticleColliderParams {
    Matrix4 mWorldMatrix;
    Vector3 mPosition;
    Vector3 mSize;
    float mBounce = 0.0f;  // never negative
    float mLifeDrain = 0.0f;
};
struct ParticleCollisionBoxParams : ParticleColliderParams {};
struct ParticleCollisionSphereParams : ParticleColliderParams {};
struct ParticleCollisionCylinderParams : ParticleColliderParams {};

class ParticleEmitterState;

// What one simulation step reads of a group: the summed force and, per kind, the storage and
// count of its records (null and 0 for kinds the group has none of).
struct ParticleAffectorParams {
    // Takes a view just filled from a group into the local space of `state` (a bucket whose
    // particles live in their emitter's space): the force is turned by the rotation of the
    // state's world-to-local matrix; the seven record arrays are copied into the calling
    // thread's scratch block (a buffer of the thread's own when the block cannot hold them,
    // valid until the thread's next conversion) and the view points at the copies, where
    // attractor positions and collider centres are taken as points into local space, kill and
    // collision planes as
    // planes (by the local-to-world matrix applied to (n, d) as a column), and each collider's
    // frame matrix is followed by the world-to-local matrix, so that its axes and its centre row
    // are local as well. Radii, bounces, drains and counter indices are copied unchanged; the
    // kill counters are not copied. Always true. The group's own arrays are never written.
    bool ToEmitterSpace(const ParticleEmitterState& state);

    Vector3 mForce;
    const ParticleAttractorParams* mpAttractors = nullptr;
    const ParticleKillPlaneParams* mpKillPlanes = nullptr;
    const ParticleCollisionPlaneParams* mpCollisionPlanes = nullptr;
    const ParticleCollisionBoxParams* mpCollisionBoxes = nullptr;
    const ParticleCollisionSphereParams* mpUniformSpheres = nullptr;
    const ParticleCollisionSphereParams* mpNonUniformSpheres = nullptr;
    const ParticleCollisionCylinderParams* mpCylinders = nullptr;
    const uint32_t* mpKillCounters = nullptr;
    uint32_t mAttractorCount = 0;
    uint32_t mKillPlaneCount = 0;
    uint32_t mCollisionPlaneCount = 0;
    uint32_t mCollisionBoxCount = 0;
    uint32_t mUniformSphereCount = 0;
    uint32_t mNonUniformSphereCount = 0;
    uint32_t mCylinderCount = 0;
    uint32_t mKillCounterCount = 0;
};

// Each record type is described by its name, size and lifecycle (new records are zero, the
// collider records with an identity matrix); no members are stored.
KV_META_STRUCT_NAME(ParticleAttractorParams)
KV_META_STRUCT_NAME(ParticleKillPlaneParams)
KV_META_STRUCT_NAME(ParticleCollisionPlaneParams)
KV_META_STRUCT_NAME(ParticleCollisionBoxParams)
KV_META_STRUCT_NAME(ParticleCollisionSphereParams)
KV_META_STRUCT_NAME(ParticleCollisionCylinderParams)
KV_META_DECLARE_TYPE(ParticleAttractorParams)
KV_META_DECLARE_TYPE(ParticleKillPlaneParams)
KV_META_DECLARE_TYPE(ParticleCollisionPlaneParams)
KV_META_DECLARE_TYPE(ParticleCollisionBoxParams)
KV_META_DECLARE_TYPE(ParticleCollisionSphereParams)
KV_META_DECLARE_TYPE(ParticleCollisionCylinderParams)

// Builds the descriptions of the six record types and of their DCArrays.
void ParticleAffectorParams_RegisterTypes();
