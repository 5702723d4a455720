#include "particles/affectors/ParticleAffectorGroup.h"

#include <algorithm>
#include <cmath>

#include "particles/affectors/ParticleAffector.h"
#include "particles/registry/SceneEffectsData.h"

namespace {

// The corners of a kill box by the signs of its axes, numbered as the face table uses them.
constexpr int kKillBoxCornerSigns[8][3] = {{-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1},
                                           {1, -1, -1},  {1, -1, 1},  {1, 1, 1},  {1, 1, -1}};
// Per face the corners A, B, C, D; A, B and D make the plane, whose normal (B - A) x (D - A)
// points out of the box: +y, -y, -x, +x, -z, +z.
constexpr int kKillBoxFaces[6][4] = {{7, 3, 2, 6}, {4, 5, 1, 0}, {0, 1, 2, 3}, {4, 7, 6, 5}, {0, 3, 7, 4}, {1, 5, 6, 2}};

// A negative bounce, or one that is not a number, is no bounce.
float ColliderBounce(const ParticleAffectorBlock& block) {
    return block.mColliderBounce >= 0.0f ? block.mColliderBounce : 0.0f;
}

Vector3 KillBoxRow(const Matrix4& matrix, int row) {
    return Vector3(matrix[row][0], matrix[row][1], matrix[row][2]);
}

}  // namespace

ParticleAffectorGroup::ParticleAffectorGroup(SceneEffectsData* manager, const Symbol& name)
    : mpManager(manager), mName(name) {}

ParticleAffectorGroup::~ParticleAffectorGroup() = default;

void ParticleAffectorGroup::AddAffector(ParticleAffector* affector) {
    mAffectors.push_back(Ptr<ParticleAffector>(affector));
    mbDirty = true;
}

void ParticleAffectorGroup::RemoveAffector(ParticleAffector* affector) {
    const auto held = [affector](const Ptr<ParticleAffector>& entry) { return entry.Get() == affector; };
    if (std::none_of(mAffectors.begin(), mAffectors.end(), held))
        return;
    mAffectors.GetNodes().remove_if(held);
    mbDirty = true;
}

template <class Record>
Record* ParticleAffectorGroup::AppendRecord(DCArray<Record>& records) {
    // Records grow by the larger of 4 and their capacity (AddElement's own rule).
    Record* record = records.AddElement();
    if (record != nullptr)
        *record = Record();
    return record;
}

bool ParticleAffectorGroup::AddKillCounter(uint32_t value) {
    if (mKillCounters.GetSize() == mKillCounters.GetCapacity() &&
        !mKillCounters.Resize(std::max(10, mKillCounters.GetCapacity())))
        return false;
    uint32_t* counter = mKillCounters.AddElement();
    if (counter == nullptr)
        return false;
    *counter = value;
    return true;
}

void ParticleAffectorGroup::Rebuild() {
    if (!mbDirty)
        return;
    mForce = Vector3();
    mAttractors.Truncate(0);
    mKillPlanes.Truncate(0);
    mCollisionPlanes.Truncate(0);
    mCollisionBoxes.Truncate(0);
    mUniformSpheres.Truncate(0);
    mNonUniformSpheres.Truncate(0);
    mCylinders.Truncate(0);
    mKillCounters.Truncate(0);
    for (const Ptr<ParticleAffector>& affector : mAffectors) {
        const ParticleAffectorBlock& block = affector->GetBlock();
        if (!block.mbEnabled)
            continue;
        switch (block.mType) {
        case EnumParticleAffectorType::eForce: mForce += block.mDirection * block.mForceStrength; break;
        case EnumParticleAffectorType::eAttractor: AddAttractor(block); break;
        case EnumParticleAffectorType::eKillPlane: AddKillPlane(block); break;
        case EnumParticleAffectorType::eKillBox: AddKillBox(block); break;
        case EnumParticleAffectorType::eCollisionPlane: AddCollisionPlane(block); break;
        case EnumParticleAffectorType::eCollisionSphere: AddCollisionSphere(block); break;
        case EnumParticleAffectorType::eCollisionBox: AddCollisionBox(block); break;
        case EnumParticleAffectorType::eCollisionCylinder: AddCollisionCylinder(block); break;
        default: break;  // other kinds contribute nothing
        }
    }
    mbDirty = false;
    ++mRebuildCount;
}

void ParticleAffectorGroup::AddAttractor(const ParticleAffectorBlock& block) {
    if (ParticleAttractorParams* record = AppendRecord(mAttractors)) {
        record->mPosition = block.mPosition;
        // A range below a millionth, or not a number, is a millionth.
        const float range = block.mAttractorMaxDistance;
        record->mInvMaxDistance = 1.0f / (range - 1e-6f >= 0.0f ? range : 1e-6f);
        record->mStrength = block.mAttractorStrength;
        record->mLifeDrain = block.mAttractorLifeDrain;
    }
}

void ParticleAffectorGroup::AddKillPlane(const ParticleAffectorBlock& block) {
    // A plane without its counter would read a counter of another plane: append both or none.
    ParticleKillPlaneParams* plane = AppendRecord(mKillPlanes);
    if (plane == nullptr)
        return;
    plane->mNormal = -block.mDirection;
    plane->mOffset = Vector3::Dot(block.mDirection, block.mPosition);
    plane->mCounterIndex = uint32_t(mKillCounters.GetSize());
    if (!AddKillCounter(0))
        mKillPlanes.Truncate(mKillPlanes.GetSize() - 1);
}

void ParticleAffectorGroup::AddKillBox(const ParticleAffectorBlock& block) {
    const Matrix4& m = block.mWorldMatrix;
    const Vector3 axes[3] = {KillBoxRow(m, 0) * block.mKillExtents.x, KillBoxRow(m, 1) * block.mKillExtents.y,
                             KillBoxRow(m, 2) * block.mKillExtents.z};
    const Vector3 origin = KillBoxRow(m, 3);
    Vector3 corners[8];
    for (int c = 0; c < 8; ++c)
        // From the centre out, axis by axis: the order of the sums fixes the planes' last bits.
        corners[c] = origin + axes[0] * float(kKillBoxCornerSigns[c][0]) + axes[1] * float(kKillBoxCornerSigns[c][1]) +
                     axes[2] * float(kKillBoxCornerSigns[c][2]);

    // Room first: a capacity below 6 grows to 6 (the counters too when each plane has its
    // own); past that, planes and counters grow by their usual rules as they are appended.
    if (mKillPlanes.GetCapacity() < 6 && !mKillPlanes.Resize(6 - mKillPlanes.GetCapacity()))
        return;
    if (!block.mbKillInside && mKillCounters.GetCapacity() < 6 && !mKillCounters.Resize(6 - mKillCounters.GetCapacity()))
        return;

    const int planesBefore = mKillPlanes.GetSize();
    const int countersBefore = mKillCounters.GetSize();
    const uint32_t sharedCounter = uint32_t(countersBefore);
    bool complete = true;
    for (const auto& face : kKillBoxFaces) {
        const Vector3& a = corners[face[0]];
        Vector3 normal = Vector3::Cross(corners[face[1]] - a, corners[face[3]] - a);
        const float lengthSquared = normal.LengthSquared();
        if (lengthSquared - 1e-20f >= 0.0f)
            normal = normal * (1.0f / std::sqrt(lengthSquared));
        if (block.mbKillInside)
            normal = -normal;
        ParticleKillPlaneParams* plane = AppendRecord(mKillPlanes);
        if (plane == nullptr || (!block.mbKillInside && !AddKillCounter(0))) {
            complete = false;
            break;
        }
        plane->mNormal = normal;
        plane->mOffset = -Vector3::Dot(normal, a);
        plane->mCounterIndex = block.mbKillInside ? sharedCounter : uint32_t(mKillCounters.GetSize() - 1);
    }
    if (complete && block.mbKillInside)
        complete = AddKillCounter(5);
    // A failed growth leaves no half box: planes without their counters would read the
    // counters of other affectors.
    if (!complete) {
        mKillPlanes.Truncate(planesBefore);
        mKillCounters.Truncate(countersBefore);
    }
}

void ParticleAffectorGroup::AddCollisionPlane(const ParticleAffectorBlock& block) {
    if (ParticleCollisionPlaneParams* record = AppendRecord(mCollisionPlanes)) {
        record->mNormal = -block.mDirection;
        record->mOffset = Vector3::Dot(block.mDirection, block.mPosition);
        record->mBounce = ColliderBounce(block);
        record->mLifeDrain = block.mColliderLifeDrain;
    }
}

template <class Record>
void ParticleAffectorGroup::AppendCollider(DCArray<Record>& records, const ParticleAffectorBlock& block) {
    if (Record* record = AppendRecord(records)) {
        record->mWorldMatrix = block.mWorldMatrix;
        record->mPosition = block.mPosition;
        record->mSize = block.mColliderSize;
        record->mBounce = ColliderBounce(block);
        record->mLifeDrain = block.mColliderLifeDrain;
    }
}

void ParticleAffectorGroup::AddCollisionBox(const ParticleAffectorBlock& block) {
    AppendCollider(mCollisionBoxes, block);
}

void ParticleAffectorGroup::AddCollisionSphere(const ParticleAffectorBlock& block) {
    const Vector3& size = block.mColliderSize;
    if (size.y == size.x && size.y == size.z)
        AppendCollider(mUniformSpheres, block);
    else
        AddCollisionEllipsoid(block);
}

void ParticleAffectorGroup::AddCollisionEllipsoid(const ParticleAffectorBlock& block) {
    AppendCollider(mNonUniformSpheres, block);
}

void ParticleAffectorGroup::AddCollisionCylinder(const ParticleAffectorBlock& block) {
    AppendCollider(mCylinders, block);
}

void ParticleAffectorGroup::GetParams(ParticleAffectorParams* pOutParams) const {
    pOutParams->mForce = mForce;
    const auto take = [](const auto& records, auto*& pOutStorage, uint32_t& outCount) {
        if (records.GetSize() > 0) {
            pOutStorage = records.begin();
            outCount = uint32_t(records.GetSize());
        }
    };
    take(mAttractors, pOutParams->mpAttractors, pOutParams->mAttractorCount);
    take(mKillPlanes, pOutParams->mpKillPlanes, pOutParams->mKillPlaneCount);
    take(mCollisionPlanes, pOutParams->mpCollisionPlanes, pOutParams->mCollisionPlaneCount);
    take(mCollisionBoxes, pOutParams->mpCollisionBoxes, pOutParams->mCollisionBoxCount);
    take(mUniformSpheres, pOutParams->mpUniformSpheres, pOutParams->mUniformSphereCount);
    take(mNonUniformSpheres, pOutParams->mpNonUniformSpheres, pOutParams->mNonUniformSphereCount);
    take(mCylinders, pOutParams->mpCylinders, pOutParams->mCylinderCount);
    take(mKillCounters, pOutParams->mpKillCounters, pOutParams->mKillCounterCount);
}
