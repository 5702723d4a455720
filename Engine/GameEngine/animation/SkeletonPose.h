#pragma once
// Whole-skeleton poses in the form the skeleton-pose values, mixers and skeleton instances
// pass between them: the transforms of four joints interleaved component by component, so
// that four joints are mixed at once. A skeleton of n joints has n rounded up to a multiple
// of 4 slots; each group of four takes 28 floats, seven runs of four: translation x, y, z,
// then rotation x, y, z, w. Joint a's component k (0 to 6) is float (a / 4) * 28 + 4k + a % 4.
//
// ComputedValue<SkeletonPose> (also named SkeletonPoseBuffer) is the record that every
// skeleton-pose evaluation fills: the values, an optional additive part, one contribution
// per slot and how far the contributions cover the skeleton. Its arrays live in the thread's
// scratch and are dropped with the caller's scratch mark.
#include <cstdint>

#include "containers/ComputedValue.h"
#include "core/text/MetaTypeName.h"
#include "core/math/transforms/Transform.h"
#include "meta/reflection/descriptions/TypeDescription.h"

class Skeleton;
class ScratchMark;

// A pose: one pointer to float data owned elsewhere (scratch memory).
struct SkeletonPose {
    float* mpData = nullptr;

    static constexpr int32_t kGroupFloats = 28;
    // The slot count of a skeleton of `jointCount` joints.
    static int32_t SlotCount(int32_t jointCount) { return (jointCount + 3) & ~3; }
    // Stores / reads joint `joint` (its group's seven rows, its lane in each). Inline: every
    // joint of every pose goes through both.
    static void SetBoneTransform(float* pose, int32_t joint, const Transform& transform) {
        float* lane = pose + (joint / 4) * kGroupFloats + (joint % 4);
        lane[0] = transform.mTrans.x;
        lane[4] = transform.mTrans.y;
        lane[8] = transform.mTrans.z;
        lane[12] = transform.mRot.x;
        lane[16] = transform.mRot.y;
        lane[20] = transform.mRot.z;
        lane[24] = transform.mRot.w;
    }
    static Transform GetBoneTransform(const float* pose, int32_t joint) {
        const float* lane = pose + (joint / 4) * kGroupFloats + (joint % 4);
        return Transform(Quaternion(lane[12], lane[16], lane[20], lane[24]), Vector3(lane[0], lane[4], lane[8]));
    }
};

// Contribution coverage of a pose record.
enum SkeletonPoseCoverage : int32_t {
    ePoseCoverage_None = 0,
    ePoseCoverage_Full = 1,
    ePoseCoverage_Partial = 2,
};

template <>
struct ComputedValue<SkeletonPose> {
    SkeletonPose mValue;
    SkeletonPose mAdditiveValue;          // null without an additive part
    const float* mpBoneWeights = nullptr; // per slot; the full-contribution table means none
    float* mpBoneContributions = nullptr; // per slot
    float* mpAdditiveContributions = nullptr;
    int32_t mBoneSlotCount = 0;
    int32_t mCoverage = ePoseCoverage_None;
    int32_t mAdditiveCoverage = ePoseCoverage_Full;
    const Skeleton* mpSkeleton = nullptr;

    // Points the record at `skeleton` (null: no slots) with no arrays.
    void Init(const Skeleton* skeleton);
    // Values and contributions in one zeroed scratch block (16-byte aligned); the additive
    // part stays absent. False, unchanged, when the scratch cannot supply it. Without
    // `cleared` the block is left as the scratch had it, for a caller that writes all of it.
    bool AllocateValues(const ScratchMark& mark, bool cleared = true);
    // Values, contributions, additive values (identity) and additive contributions (1.0).
    bool AllocateAll(const ScratchMark& mark);
    // Back to the start of an evaluation: values and contributions zero, coverage none; with
    // `withAdditive` (storage required) additive identity and 1.0, else no additive part.
    void Reset(bool withAdditive);
    Transform GetBone(int32_t joint) const { return SkeletonPose::GetBoneTransform(mValue.mpData, joint); }
    void SetBone(int32_t joint, const Transform& transform) { SkeletonPose::SetBoneTransform(mValue.mpData, joint, transform); }
};
using SkeletonPoseBuffer = ComputedValue<SkeletonPose>;

// The coverage code of `count` slot values: full when they sum to count (within 1e-6),
// partial when above 1e-6, else none.
int32_t ComputePoseCoverage(const float* values, int32_t count);

KV_META_STRUCT_NAME(SkeletonPose)
KV_META_DECLARE_TYPE(SkeletonPose)
