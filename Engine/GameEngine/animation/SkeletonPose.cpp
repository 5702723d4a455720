#include "animation/SkeletonPose.h"

#include <cstring>

#include "animation/Skeleton.h"
#include "animation/mixers/AnimationMixerBase.h"
#include "core/threads/ThreadScratch.h"
#include "meta/reflection/descriptions/MetaClassDescription.h"

namespace {

float* Lane(float* pose, int32_t joint, int row) {
    return pose + (joint / 4) * SkeletonPose::kGroupFloats + 4 * row + (joint % 4);
}

// One group of four identity transforms: six rows of zeros, then the row of rotation w.
constexpr float kIdentityGroup[SkeletonPose::kGroupFloats] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                              0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1};

// A copy of a whole group per group: one fixed-size copy each, which compiles to a few
// stores (a fill of six rows became a string instruction with a costly start).
void SetIdentity(float* pose, int32_t slots) {
    for (int32_t group = 0; group < slots / 4; ++group)
        std::memcpy(pose + group * SkeletonPose::kGroupFloats, kIdentityGroup, sizeof kIdentityGroup);
}

void Fill(float* values, int32_t count, float value) {
    for (int32_t i = 0; i < count; ++i)
        values[i] = value;
}

}  // namespace

void SkeletonPose::SetBoneTransform(float* pose, int32_t joint, const Transform& transform) {
    const float components[7] = {transform.mTrans.x, transform.mTrans.y, transform.mTrans.z, transform.mRot.x,
                                 transform.mRot.y,   transform.mRot.z,   transform.mRot.w};
    for (int row = 0; row < 7; ++row)
        *Lane(pose, joint, row) = components[row];
}

Transform SkeletonPose::GetBoneTransform(const float* pose, int32_t joint) {
    float c[7];
    for (int row = 0; row < 7; ++row)
        c[row] = *Lane(const_cast<float*>(pose), joint, row);
    return Transform(Quaternion(c[3], c[4], c[5], c[6]), Vector3(c[0], c[1], c[2]));
}

int32_t ComputePoseCoverage(const float* values, int32_t count) {
    float sum = 0.0f;
    for (int32_t i = 0; i < count; ++i)
        sum += values[i];
    if (sum >= static_cast<float>(count) - 0.000001f)
        return ePoseCoverage_Full;
    return sum > 0.000001f ? ePoseCoverage_Partial : ePoseCoverage_None;
}

void ComputedValue<SkeletonPose>::Init(const Skeleton* skeleton) {
    *this = ComputedValue<SkeletonPose>();
    mpBoneWeights = kFullContributionScale;
    mpSkeleton = skeleton;
    mBoneSlotCount = skeleton != nullptr ? SkeletonPose::SlotCount(skeleton->mEntries.GetSize()) : 0;
}

bool ComputedValue<SkeletonPose>::AllocateValues(const ScratchMark& mark) {
    const uint64_t bytes = uint64_t(mBoneSlotCount) * 32;
    auto* block = static_cast<float*>(FrameScratch::Alloc(mark, bytes, 16));
    if (block == nullptr && bytes != 0)
        return false;
    if (block != nullptr)
        std::memset(block, 0, bytes);
    mValue.mpData = block;
    mpBoneContributions = block != nullptr ? block + SkeletonPose::kGroupFloats * (mBoneSlotCount / 4) : nullptr;
    return true;
}

bool ComputedValue<SkeletonPose>::AllocateAll(const ScratchMark& mark) {
    const uint64_t bytes = uint64_t(mBoneSlotCount) * 64;
    auto* block = static_cast<float*>(FrameScratch::Alloc(mark, bytes, 16));
    if (block == nullptr && bytes != 0)
        return false;
    const int32_t poseFloats = SkeletonPose::kGroupFloats * (mBoneSlotCount / 4);
    mValue.mpData = block;
    mpBoneContributions = block != nullptr ? block + poseFloats : nullptr;
    mAdditiveValue.mpData = block != nullptr ? block + poseFloats + mBoneSlotCount : nullptr;
    mpAdditiveContributions = block != nullptr ? block + 2 * poseFloats + mBoneSlotCount : nullptr;
    if (block != nullptr)
        Reset(true);
    return true;
}

void ComputedValue<SkeletonPose>::Reset(bool withAdditive) {
    mAdditiveCoverage = ePoseCoverage_Full;
    mpBoneWeights = kFullContributionScale;
    mCoverage = ePoseCoverage_None;
    if (mValue.mpData != nullptr)
        std::memset(mValue.mpData, 0, sizeof(float) * SkeletonPose::kGroupFloats * (mBoneSlotCount / 4));
    if (mpBoneContributions != nullptr)
        Fill(mpBoneContributions, mBoneSlotCount, 0.0f);
    if (withAdditive && mAdditiveValue.mpData != nullptr && mpAdditiveContributions != nullptr) {
        SetIdentity(mAdditiveValue.mpData, mBoneSlotCount);
        Fill(mpAdditiveContributions, mBoneSlotCount, 1.0f);
    } else if (!withAdditive) {
        mAdditiveValue.mpData = nullptr;
        mpAdditiveContributions = nullptr;
    }
}

// A pointer to scratch data: made, copied and dropped as a plain value; no members are stored.
MetaClassDescription* MetaTypeDescriptor<SkeletonPose>::Get() {
    return MetaBuildDescription<SkeletonPose>([](MetaClassDescription* desc) {
        desc->mpLifecycle = &MetaStandardLifecycle<SkeletonPose>::kTable;
    });
}
