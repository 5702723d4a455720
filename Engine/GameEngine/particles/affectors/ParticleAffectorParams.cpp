/*
 * Moves a simulation step's view of affector records from world space into an emitter's local
 * space, and builds the type descriptions of the records. The conversion copies each record array,
 * transforms the copies and then points the view at them, so the group's shared arrays stay as
 * they were. Positions, the force and collider frames go through the world-to-local matrix, planes
 * through the opposite one. The copies belong to the calling thread and serve its current step
 * only.
 */
#include "particles/affectors/ParticleAffectorParams.h"

#include <cstring>
#include <vector>

#include "core/threads/ThreadScratch.h"
#include "meta/containers/DCArrayDescription.h"
#include "particles/emitter/ParticleEmitterState.h"

namespace {

// A copy of `count` records in the thread's scratch block, or null when there is nothing to
// copy. When the block cannot hold them the copy goes to a buffer of the thread's own for
// array `Slot` (kept and reused by its later steps): local particles must still meet their
// colliders in their own space, and the copies live only while the step that asked runs.
template <int Slot, class Record>
Record* AffectorParamsCopy(const Record* records, uint32_t count, uint32_t alignment) {
    if (count == 0 || records == nullptr)
        return nullptr;
    void* copy = ThreadScratch::Alloc(uint64_t(count) * sizeof(Record), alignment);
    if (copy == nullptr) {
        // The buffer is kept per Slot as well as per Record because uniform and non-uniform
        // spheres share a record type: with one buffer between them, the second assign would
        // overwrite the first copy while the view still needs it.
        thread_local std::vector<Record> sFallback;
        sFallback.assign(records, records + count);
        return sFallback.data();
    }
    std::memcpy(copy, records, size_t(count) * sizeof(Record));
    return static_cast<Record*>(copy);
}

// The plane (n, d) of world space as a plane of the space `localToWorld` leads out of:
// localToWorld applied to (n, d) as a column.
template <class Plane>
void AffectorParamsPlaneToLocal(Plane& plane, const Matrix4& localToWorld) {
    // With points as rows, a world point is p x M, so n.(p x M) + d equals p times the column M(n,
    // d); hence planes take the matrix opposite to points. For an emitter moved by 5 along x, row
    // 3 of M is (5, 0, 0, 1): the world plane n = (1, 0, 0), d = -7, reached at x >= 7, gets d = 5
    // - 7 = -2 and is reached at local x >= 2.
    const float v[4] = {plane.mNormal.x, plane.mNormal.y, plane.mNormal.z, plane.mOffset};
    float out[4];
    for (int i = 0; i < 4; ++i)
        out[i] = ((localToWorld.m[i][0] * v[0] + localToWorld.m[i][1] * v[1]) + localToWorld.m[i][2] * v[2]) +
                 localToWorld.m[i][3] * v[3];
    plane.mNormal = Vector3(out[0], out[1], out[2]);
    plane.mOffset = out[3];
}

void AffectorParamsColliderToLocal(ParticleColliderParams& collider, const Matrix4& worldToLocal) {
    collider.mPosition = worldToLocal.TransformPoint(collider.mPosition);
    // The collider's own matrix stands on the left, so its frame is carried to world space first
    // and from there to local space; the factors cannot be swapped.
    collider.mWorldMatrix = collider.mWorldMatrix * worldToLocal;
}

}  // namespace

bool ParticleAffectorParams::ToEmitterSpace(const ParticleEmitterState& state) {
    const Matrix4& toLocal = state.mInvWorldMatrix;
    const Matrix4& toWorld = state.mWorldMatrix;
    auto* attractors = AffectorParamsCopy<0>(mpAttractors, mAttractorCount, 4);
    auto* killPlanes = AffectorParamsCopy<1>(mpKillPlanes, mKillPlaneCount, 4);
    auto* planes = AffectorParamsCopy<2>(mpCollisionPlanes, mCollisionPlaneCount, 4);
    auto* boxes = AffectorParamsCopy<3>(mpCollisionBoxes, mCollisionBoxCount, 16);
    auto* spheres = AffectorParamsCopy<4>(mpUniformSpheres, mUniformSphereCount, 16);
    auto* ellipsoids = AffectorParamsCopy<5>(mpNonUniformSpheres, mNonUniformSphereCount, 16);
    auto* cylinders = AffectorParamsCopy<6>(mpCylinders, mCylinderCount, 16);

    // The force is changed in the view itself and the pointers will name local copies, so a second
    // call would transform everything twice; fill the view from the group again first.
    mForce = toLocal.TransformVector(mForce);
    for (uint32_t i = 0; i < mAttractorCount; ++i)
        attractors[i].mPosition = toLocal.TransformPoint(attractors[i].mPosition);
    for (uint32_t i = 0; i < mKillPlaneCount; ++i)
        AffectorParamsPlaneToLocal(killPlanes[i], toWorld);
    for (uint32_t i = 0; i < mCollisionPlaneCount; ++i)
        AffectorParamsPlaneToLocal(planes[i], toWorld);
    for (uint32_t i = 0; i < mCollisionBoxCount; ++i)
        AffectorParamsColliderToLocal(boxes[i], toLocal);
    for (uint32_t i = 0; i < mUniformSphereCount; ++i)
        AffectorParamsColliderToLocal(spheres[i], toLocal);
    for (uint32_t i = 0; i < mNonUniformSphereCount; ++i)
        AffectorParamsColliderToLocal(ellipsoids[i], toLocal);
    for (uint32_t i = 0; i < mCylinderCount; ++i)
        AffectorParamsColliderToLocal(cylinders[i], toLocal);

    // A kind without records has no copy, and its pointer stays as it was.
    if (attractors != nullptr) mpAttractors = attractors;
    if (killPlanes != nullptr) mpKillPlanes = killPlanes;
    if (planes != nullptr) mpCollisionPlanes = planes;
    if (boxes != nullptr) mpCollisionBoxes = boxes;
    if (spheres != nullptr) mpUniformSpheres = spheres;
    if (ellipsoids != nullptr) mpNonUniformSpheres = ellipsoids;
    if (cylinders != nullptr) mpCylinders = cylinders;
    return true;
}

#define KV_AFFECTOR_RECORD_TYPE(Record)                                                             \
    MetaClassDescription* MetaTypeDescriptor<Record>::Get() {                                       \
        return MetaBuildDescription<Record>(                                                        \
            [](MetaClassDescription* desc) { desc->mpLifecycle = &MetaStandardLifecycle<Record>::kTable; }); \
    }

KV_AFFECTOR_RECORD_TYPE(ParticleAttractorParams)
KV_AFFECTOR_RECORD_TYPE(ParticleKillPlaneParams)
KV_AFFECTOR_RECORD_TYPE(ParticleCollisionPlaneParams)
KV_AFFECTOR_RECORD_TYPE(ParticleCollisionBoxParams)
KV_AFFECTOR_RECORD_TYPE(ParticleCollisionSphereParams)
KV_AFFECTOR_RECORD_TYPE(ParticleCollisionCylinderParams)

#undef KV_AFFECTOR_RECORD_TYPE

void ParticleAffectorParams_RegisterTypes() {
    // Uniform and non-uniform spheres share one record type, so six array types cover the seven
    // record arrays.
    GetTypeDescription<DCArray<ParticleAttractorParams>>();
    GetTypeDescription<DCArray<ParticleKillPlaneParams>>();
    GetTypeDescription<DCArray<ParticleCollisionPlaneParams>>();
    GetTypeDescription<DCArray<ParticleCollisionBoxParams>>();
    GetTypeDescription<DCArray<ParticleCollisionSphereParams>>();
    GetTypeDescription<DCArray<ParticleCollisionCylinderParams>>();
}
