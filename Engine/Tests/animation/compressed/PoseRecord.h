#pragma once
// A skeleton-pose record (SkeletonPoseBuffer) with storage of its own, for tests that evaluate
// pose values outside a mixer. Moving it keeps the record's pointers (vectors move their
// storage); copying is not allowed.
#include <cstddef>
#include <vector>

#include "animation/Skeleton.h"
#include "animation/SkeletonPose.h"
#include "animation/mixers/AnimationMixerBase.h"

struct PoseRecord {
    PoseRecord() = default;
    PoseRecord(PoseRecord&&) = default;
    PoseRecord(const PoseRecord&) = delete;
    PoseRecord& operator=(const PoseRecord&) = delete;

    // Sized for `skeleton`: poses at the identity, contributions 0, additive contributions 1,
    // every bone weighted 1 (the full-contribution table).
    void Reset(const Skeleton* skeleton) {
        mBuffer.Init(skeleton);
        const size_t slots = static_cast<size_t>(mBuffer.mBoneSlotCount);
        mPose.assign(7 * slots, 0.0f);
        for (size_t joint = 0; joint < slots; ++joint)
            mPose[Index(static_cast<int32_t>(joint), 6)] = 1.0f;
        mAdditivePose = mPose;
        mContributions.assign(slots, 0.0f);
        mAdditiveContributions.assign(slots, 1.0f);
        mBuffer.mValue.mpData = mPose.data();
        mBuffer.mAdditiveValue.mpData = mAdditivePose.data();
        mBuffer.mpBoneContributions = mContributions.data();
        mBuffer.mpAdditiveContributions = mAdditiveContributions.data();
    }
    // Per-joint bone weights (a joint at 0 or below is not written).
    void SetBoneWeights(std::vector<float> weights) {
        mBoneWeights = std::move(weights);
        mBuffer.mpBoneWeights = mBoneWeights.data();
    }
    SkeletonPoseBuffer* Get() { return &mBuffer; }
    int32_t Coverage() const { return mBuffer.mCoverage; }
    // Where component `row` of joint `joint` lies in a pose array.
    static size_t Index(int32_t joint, int32_t row) {
        return static_cast<size_t>(joint / 4) * 28 + static_cast<size_t>(row) * 4 + static_cast<size_t>(joint % 4);
    }

    std::vector<float> mPose, mAdditivePose, mContributions, mAdditiveContributions, mBoneWeights;
    SkeletonPoseBuffer mBuffer;
};
