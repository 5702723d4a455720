#include "animation/SkeletonPose.h"

#include <cstring>

#include "animation/Skeleton.h"
#include "animation/mixers/AnimationMixerBase.h"
#include "core/threads/ThreadScratch.h"
#include "meta/reflection/descriptions/MetaClassDescription.h"

namespace {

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

bool ComputedValue<SkeletonPose>::AllocateValues(const ScratchMark& mark, bool cleared) {
    const uint64_t bytes = uint64_t(mBoneSlotCount) * 32;
    auto* block = static_cast<float*>(FrameScratch::Alloc(mark, bytes, 16));
    if (block == nullptr && bytes != 0)
        return false;
    if (block != nullptr && cleared)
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
