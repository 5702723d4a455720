// A skeleton-pose value between knot keys writes, bit for bit, the slerp and lerp of the two
// keys normalised as Quaternion::Normalize does, for unnormalised keys at random times.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "animation/Skeleton.h"
#include "animation/mixers/MixerTestSupport.h"  // test helper
#include "animation/mixers/SkeletonPoseValue.h"
#include "containers/KeyframedSamples.h"

namespace skeleton_pose_value_blend_test {

namespace {

constexpr int kBones = 6;

class SkeletonPoseValueBlendTest : public MixerFixture {};

bool SameBits(const Transform& a, const Transform& b) {
    const float av[7] = {a.mTrans.x, a.mTrans.y, a.mTrans.z, a.mRot.x, a.mRot.y, a.mRot.z, a.mRot.w};
    const float bv[7] = {b.mTrans.x, b.mTrans.y, b.mTrans.z, b.mRot.x, b.mRot.y, b.mRot.z, b.mRot.w};
    return std::memcmp(av, bv, sizeof av) == 0;
}

}  // namespace

TEST_F(SkeletonPoseValueBlendTest, KnotKeysBlendAsSlerpAndNormalise) {
    EnsureTestScratch();
    Skeleton skeleton;
    SkeletonPoseValue value;
    for (int b = 0; b < kBones; ++b) {
        const Symbol name(String::Format("bone%d", b).c_str());
        skeleton.mEntries.AddElement()->mJointName = name;
        value.mBones.AddElement()->mName = name;
    }
    std::mt19937 random(23);
    std::uniform_real_distribution<float> component(-2.0f, 2.0f);
    for (int k = 0; k < 4; ++k) {
        SkeletonPoseValue::Sample* sample = value.mSamples.AddElement();
        sample->mTime = static_cast<float>(k);
        for (int b = 0; b < kBones; ++b) {
            // Rotations of any length (one of them near zero: the identity after normalising).
            const float scale = b == 5 && k == 2 ? 1e-12f : 1.0f;
            sample->mValues.AddElement(Transform(Quaternion(component(random) * scale, component(random) * scale,
                                                            component(random) * scale, component(random) * scale),
                                                 Vector3(component(random), component(random), component(random))));
            sample->mTangents.AddElement(eTangentKnot);
        }
    }
    ASSERT_TRUE(value.PrepareLoadedKeys());
    PlaybackController* controller = Controller(1);
    std::uniform_real_distribution<float> when(0.0f, 3.0f);
    for (int i = 0; i < 200; ++i) {
        const float time = when(random);
        SCOPED_TRACE(time);
        ScratchMark mark;
        ComputedValue<SkeletonPose> out;
        out.Init(&skeleton);
        ASSERT_TRUE(out.AllocateAll(mark));
        out.Reset(true);
        value.ComputeValue(&out, controller, time, kFullContributionScale);
        const int hi = time >= 3.0f ? 3 : static_cast<int>(time) + 1;
        const SkeletonPoseValue::Sample& a = value.mSamples[hi - 1];
        const SkeletonPoseValue::Sample& b = value.mSamples[hi];
        const float f = (time - a.mTime) * a.mRecipTimeToNextSample;
        for (int bone = 0; bone < kBones; ++bone) {
            Transform expected;
            QuatSlerp(a.mValues[bone].mRot, b.mValues[bone].mRot, f, expected.mRot);
            expected.mTrans = a.mValues[bone].mTrans + (b.mValues[bone].mTrans - a.mValues[bone].mTrans) * f;
            expected.mRot.Normalize();
            EXPECT_TRUE(SameBits(SkeletonPose::GetBoneTransform(out.mValue.mpData, bone), expected)) << bone;
        }
    }
}

}  // namespace skeleton_pose_value_blend_test
