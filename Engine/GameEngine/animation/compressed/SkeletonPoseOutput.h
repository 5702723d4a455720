#pragma once
// SkeletonPoseOutput: what a skeleton-pose value writes when it is evaluated: the joint
// transforms of one skeleton, plain and additive, with a weight per joint. Joints are laid
// out four at a time: per group of four joints seven rows of four floats (one lane per
// joint): translation x, y, z, then rotation x, y, z, w. The skeleton-pose mixer and the
// skeleton instance own one per evaluation and read it back.
#include <cstdint>
#include <vector>

class Skeleton;

struct SkeletonPoseOutput {
    static constexpr int32_t kRows = 7;
    enum : int32_t { eRow_TransX = 0, eRow_TransY, eRow_TransZ, eRow_RotX, eRow_RotY, eRow_RotZ, eRow_RotW };
    enum Result : int32_t { eResult_Nothing = 0, eResult_Complete = 1, eResult_Partial = 2 };

    const Skeleton* mpSkeleton = nullptr;
    int32_t mJointCount = 0;
    int32_t mPaddedJointCount = 0;     // mJointCount rounded up to a multiple of 4
    std::vector<float> mPose;          // kRows * mPaddedJointCount floats
    std::vector<float> mAdditivePose;  // likewise
    std::vector<float> mBoneMask;      // per joint; tracks of joints at 0 or below are skipped
    std::vector<float> mContributions; // per joint, the weight written with the pose
    int32_t mResult = eResult_Nothing;

    // Sizes every array for `jointCount` joints: poses at the identity, masks 1, contributions 0.
    void Reset(const Skeleton* pSkeleton, int32_t jointCount) {
        mpSkeleton = pSkeleton;
        mJointCount = jointCount < 0 ? 0 : jointCount;
        mPaddedJointCount = (mJointCount + 3) & ~3;
        mPose.assign(static_cast<size_t>(kRows) * mPaddedJointCount, 0.0f);
        for (int32_t j = 0; j < mPaddedJointCount; ++j)
            mPose[Index(j, eRow_RotW)] = 1.0f;
        mAdditivePose = mPose;
        mBoneMask.assign(static_cast<size_t>(mPaddedJointCount), 1.0f);
        mContributions.assign(static_cast<size_t>(mPaddedJointCount), 0.0f);
        mResult = eResult_Nothing;
    }
    // Whether every array is sized for mJointCount joints (a record filled by hand may not be);
    // the decoders write nothing into one that is not.
    bool Matches() const {
        const size_t padded = static_cast<size_t>(mPaddedJointCount);
        return mJointCount >= 0 && mPaddedJointCount == ((mJointCount + 3) & ~3) &&
               mPose.size() == kRows * padded && mAdditivePose.size() == kRows * padded &&
               mBoneMask.size() == padded && mContributions.size() == padded;
    }
    // Where row `row` of joint `joint` lies in a pose array.
    static size_t Index(int32_t joint, int32_t row) {
        return (static_cast<size_t>(joint / 4) * kRows + static_cast<size_t>(row)) * 4 + static_cast<size_t>(joint % 4);
    }
};
