// A skeleton-pose value between knot keys writes, bit for bit, the pose blend of the two keys
// (PoseSlerp, the slerp of the pose kernels, and the lerp) normalised as Quaternion::Normalize
// does, for unnormalised keys at random times. How close PoseSlerp stays to Quaternion::Slerp
// is PoseSlerpKernelsTest's.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "animation/PoseSlerpKernels.h"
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
            expected.mRot = PoseSlerp(a.mValues[bone].mRot, b.mValues[bone].mRot, f);
            expected.mTrans = a.mValues[bone].mTrans + (b.mValues[bone].mTrans - a.mValues[bone].mTrans) * f;
            expected.mRot.Normalize();
            EXPECT_TRUE(SameBits(SkeletonPose::GetBoneTransform(out.mValue.mpData, bone), expected)) << bone;
        }
    }
}

TEST_F(SkeletonPoseValueBlendTest, UnitKnotKeysStayNearTheScalarSlerp) {
    // Unit keys on 42 bones (whole groups of four and a part group), bone 9 stepped: the
    // knot bones' rotations within the kernels' bound of Quaternion::Slerp normalised, their
    // translations and the stepped bone exactly as before.
    constexpr int kManyBones = 42;
    constexpr int kStepped = 9;
    EnsureTestScratch();
    Skeleton skeleton;
    SkeletonPoseValue value;
    for (int b = 0; b < kManyBones; ++b) {
        const Symbol name(String::Format("bone%d", b).c_str());
        skeleton.mEntries.AddElement()->mJointName = name;
        value.mBones.AddElement()->mName = name;
    }
    std::mt19937 random(29);
    std::normal_distribution<float> normal;
    for (int k = 0; k < 2; ++k) {
        SkeletonPoseValue::Sample* sample = value.mSamples.AddElement();
        sample->mTime = static_cast<float>(k);
        for (int b = 0; b < kManyBones; ++b) {
            Quaternion rotation(normal(random), normal(random), normal(random), normal(random));
            rotation.Normalize();
            sample->mValues.AddElement(Transform(rotation, Vector3(normal(random), normal(random), normal(random))));
            sample->mTangents.AddElement(b == kStepped ? eTangentStepped : eTangentKnot);
        }
    }
    ASSERT_TRUE(value.PrepareLoadedKeys());
    PlaybackController* controller = Controller(1);
    std::uniform_real_distribution<float> when(0.0f, 1.0f);
    for (int i = 0; i < 50; ++i) {
        const float f = when(random);
        ScratchMark mark;
        ComputedValue<SkeletonPose> out;
        out.Init(&skeleton);
        ASSERT_TRUE(out.AllocateAll(mark));
        out.Reset(true);
        value.ComputeValue(&out, controller, f, kFullContributionScale);
        for (int bone = 0; bone < kManyBones; ++bone) {
            const Transform& a = value.mSamples[0].mValues[bone];
            const Transform& b = value.mSamples[1].mValues[bone];
            Transform expected = a;
            if (bone != kStepped) {
                QuatSlerp(a.mRot, b.mRot, f, expected.mRot);
                expected.mTrans = a.mTrans + (b.mTrans - a.mTrans) * f;
            }
            expected.mRot.Normalize();
            const Transform actual = out.GetBone(bone);
            EXPECT_EQ(actual.mTrans, expected.mTrans) << bone;
            const float got[4] = {actual.mRot.x, actual.mRot.y, actual.mRot.z, actual.mRot.w};
            const float want[4] = {expected.mRot.x, expected.mRot.y, expected.mRot.z, expected.mRot.w};
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(got[c], want[c], bone == kStepped ? 0.0f : 2.5e-7f) << bone;
        }
    }
}

}  // namespace skeleton_pose_value_blend_test
