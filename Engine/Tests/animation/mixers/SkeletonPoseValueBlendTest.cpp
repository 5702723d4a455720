// A skeleton-pose value between knot keys writes, bit for bit, the pose blend of the two keys
// (PoseSlerp, the slerp of the pose kernels, and the lerp) normalised as Quaternion::Normalize
// does, for unnormalised keys at random times; so does the eight-wide blend (on processors
// with AVX), over a table of bone counts, maps, mirroring, weights and stepped bones, the
// whole pose record compared with the plain per-bone form. How close PoseSlerp stays to
// Quaternion::Slerp is PoseSlerpKernelsTest's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>
#include <vector>

#include "animation/PoseSlerpKernels.h"
#include "animation/Skeleton.h"
#include "animation/mixers/MixerTestSupport.h"  // test helper
#include "animation/mixers/SkeletonPoseValue.h"
#include "containers/KeyframedSamples.h"

namespace skeleton_pose_value_blend_test {

namespace {

// Six bones fill one group of four pose lanes and half of a second. Index 5 is also the bone that
// gets a nearly zero rotation below, so the count can't drop under 6 without losing that case.
constexpr int kBones = 6;

class SkeletonPoseValueBlendTest : public MixerFixture {};

// Compares the seven floats as bytes: unlike ==, this tells -0 from 0 and accepts a NaN with the
// same bits. They are copied into arrays first so that any padding inside Transform can't affect
// the result.
bool SameBits(const Transform& a, const Transform& b) {
    const float av[7] = {a.mTrans.x, a.mTrans.y, a.mTrans.z, a.mRot.x, a.mRot.y, a.mRot.z, a.mRot.w};
    const float bv[7] = {b.mTrans.x, b.mTrans.y, b.mTrans.z, b.mRot.x, b.mRot.y, b.mRot.z, b.mRot.w};
    return std::memcmp(av, bv, sizeof av) == 0;
}

// One row of the wide blend's table: the shape of the value and its skeleton, and how it is
// evaluated. Keys and weights are drawn at random for each row.
struct WideCase {
    const char* mName;
    int mBones;
    int mJoints;
    bool mShuffled;      // bones name the joints in a random order
    int mMissingEvery;   // every n-th bone names no joint (0: none)
    int mSteppedEvery;   // every n-th bone is stepped in the first key (0: none)
    bool mMirrored;      // under a mirrored controller (joint pairs 2k, 2k + 1 mirror each other)
    // Evaluate with a random weight per pose slot instead of the full contribution table.
    bool mPartialWeights;
};

// The plain form of a knot or stepped bone at fraction f: blended (or the first key),
// normalised, mirrored by `sign`.
Transform PlainBone(const Transform& a, const Transform& b, bool stepped, float f, float sign) {
    Transform x = a;
    // A stepped bone holds the first key whatever f is, so it skips both blends but still takes
    // the normalising and mirroring below.
    if (!stepped) {
        x.mRot = PoseSlerp(a.mRot, b.mRot, f);
        x.mTrans = a.mTrans + (b.mTrans - a.mTrans) * f;
    }
    // Needed for stepped bones as well, because the test's keys are not of unit length.
    x.mRot.Normalize();
    // Mirroring negates translation x and rotation y and z. A sign of 1 changes nothing, so both
    // cases share this path.
    x.mTrans.x *= sign;
    x.mRot.y *= sign;
    x.mRot.z *= sign;
    return x;
}

}  // namespace

TEST_F(SkeletonPoseValueBlendTest, WideBlendWritesThePlainForm) {
    // The bone counts leave different remainders after whole sets of eight: none for 8 and 64, two
    // for 50, four for 36 and 44, five for 37 and 45, six for 70. Changing a count can move its
    // row to another path through the blend.
    const WideCase cases[] = {
        {"one set of eight", 8, 8, false, 0, 0, false, false},
        {"sets, a batch's end and a part group", 37, 40, false, 0, 0, false, false},
        {"a last whole group blended with the one before it", 36, 36, false, 0, 0, false, true},
        {"a last whole group after a set, shuffled", 44, 44, true, 0, 0, false, false},
        {"mirrored, partial weights", 70, 72, false, 0, 0, true, true},
        {"shuffled, some bones without joints", 45, 48, true, 7, 0, false, true},
        {"stepped bones between the sets", 64, 64, false, 0, 11, false, false},
        {"mirrored and shuffled with stepped bones", 50, 52, true, 0, 13, true, false},
    };
    // AllocateAll below takes its pose records from the thread's scratch block, so that has to
    // exist first.
    EnsureTestScratch();
    // The fixed seed repeats the same draws on every run. All rows share this one generator, so
    // adding a row or a draw changes the values of the rows after it.
    std::mt19937 random(31);
    std::uniform_real_distribution<float> component(-2.0f, 2.0f);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (const WideCase& c : cases) {
        SCOPED_TRACE(c.mName);
        Skeleton skeleton;
        for (int j = 0; j < c.mJoints; ++j) {
            Skeleton::Entry* entry = skeleton.mEntries.AddElement();
            entry->mJointName = Symbol(String::Format("joint%d", j).c_str());
            // Pairs joints 0 and 1, 2 and 3, and so on: 6 ^ 1 is 7 and 7 ^ 1 is 6. The joint
            // counts in the table are even, so each partner exists.
            entry->mMirrorBoneIndex = j ^ 1;
        }
        // Holds every joint, though bones take only the first mBones entries. With 52 joints and
        // 50 bones, two joints stay unwritten, and shuffling decides which.
        std::vector<int> named(c.mJoints);
        std::iota(named.begin(), named.end(), 0);
        if (c.mShuffled)
            std::shuffle(named.begin(), named.end(), random);
        SkeletonPoseValue value;
        std::vector<int> joints;  // per bone: the joint written, or -1
        for (int b = 0; b < c.mBones; ++b) {
            // With 7, bones 3, 10, 17, 24, 31 and 38 of the 45 get a name the skeleton doesn't
            // have.
            const bool missing = c.mMissingEvery != 0 && b % c.mMissingEvery == 3;
            value.mBones.AddElement()->mName = Symbol(
                missing ? String::Format("absent%d", b).c_str() : String::Format("joint%d", named[b]).c_str());
            // Under mirroring a bone writes its joint's partner: one that names joint 6 lands on
            // joint 7. The expected pose is built from this index, not from the name.
            const int joint = missing ? -1 : (c.mMirrored ? named[b] ^ 1 : named[b]);
            joints.push_back(joint < c.mJoints ? joint : -1);
        }
        for (int k = 0; k < 2; ++k) {
            SkeletonPoseValue::Sample* sample = value.mSamples.AddElement();
            // The two keys lie at times 0 and 1, so a time passed to ComputeValue is also the
            // blend fraction.
            sample->mTime = static_cast<float>(k);
            for (int b = 0; b < c.mBones; ++b) {
                // C++ does not fix the order in which these random arguments are evaluated, so
                // components may be arranged differently by another compiler. The expectation is
                // computed from the stored keys and holds either way.
                sample->mValues.AddElement(
                    Transform(Quaternion(component(random), component(random), component(random), component(random)),
                              Vector3(component(random), component(random), component(random))));
                // The mode of the left key governs the stretch up to the next one, so only key 0
                // is marked. With 11, these are bones 5, 16, 27, 38, 49 and 60.
                const bool stepped = k == 0 && c.mSteppedEvery != 0 && b % c.mSteppedEvery == 5;
                sample->mTangents.AddElement(stepped ? eTangentStepped : eTangentKnot);
            }
        }
        // Derives the reciprocals from the key times, so it must follow the loop that sets them.
        value.SetRecipTimes();
        PlaybackController* controller = Controller(1);
        if (c.mMirrored)
            controller->mFlags.Set(ePlaybackMirrored);
        const float sign = c.mMirrored ? -1.0f : 1.0f;
        for (int i = 0; i < 8; ++i) {
            const float f = unit(random);
            SCOPED_TRACE(f);
            // Declared before out and so destroyed after it, which keeps the scratch memory in
            // place for as long as the pose uses it.
            ScratchMark mark;
            ComputedValue<SkeletonPose> out;
            out.Init(&skeleton);
            ASSERT_TRUE(out.AllocateAll(mark));
            out.Reset(true);
            // Weights are indexed by pose slot, that is by joint, and not by the value's bone
            // order.
            std::vector<float> weights(out.mBoneSlotCount);
            for (float& w : weights)
                w = unit(random);
            const int32_t slots = out.mBoneSlotCount;
            // Copied after the reset and before the evaluation. Slots that no bone writes keep
            // these contents in the expected pose, so a stray write to one of them shows up. A
            // group of four slots takes kGroupFloats floats, hence the division.
            std::vector<float> pose(out.mValue.mpData, out.mValue.mpData + SkeletonPose::kGroupFloats * slots / 4);
            std::vector<float> contributions(out.mpBoneContributions, out.mpBoneContributions + slots);
            value.ComputeValue(&out, controller, f, c.mPartialWeights ? weights.data() : kFullContributionScale);

            float sum = 0.0f;
            for (int b = 0; b < c.mBones; ++b) {
                const int j = joints[b];
                // A bone without a joint writes no transform and adds nothing to the coverage sum.
                if (j < 0)
                    continue;
                const bool stepped = value.mSamples[0].mTangents[b] != eTangentKnot;
                SkeletonPose::SetBoneTransform(pose.data(), j,
                                               PlainBone(value.mSamples[0].mValues[b], value.mSamples[1].mValues[b],
                                                         stepped, f, sign));
                contributions[j] = c.mPartialWeights ? weights[j] : 1.0f;
                sum += contributions[j];
            }
            // Coverage is measured against all slots, including those without a bone. At full
            // weight, 64 bones in 64 slots give Full, while 37 bones in 40 slots sum to 37 and
            // give Partial.
            const int32_t coverage = sum >= static_cast<float>(slots) - 0.000001f ? ePoseCoverage_Full
                                     : sum > 0.000001f                          ? ePoseCoverage_Partial
                                                                                : ePoseCoverage_None;
            // Compares the complete record, padding slots included, and not just the joints that
            // were written.
            EXPECT_EQ(std::memcmp(pose.data(), out.mValue.mpData, sizeof(float) * pose.size()), 0);
            EXPECT_EQ(std::memcmp(contributions.data(), out.mpBoneContributions, sizeof(float) * slots), 0);
            EXPECT_EQ(out.mCoverage, coverage);
        }
    }
}

// Checks knot segments bit for bit over four keys, at times that fall in any of the three
// stretches between them.
TEST_F(SkeletonPoseValueBlendTest, KnotKeysBlendAsSlerpAndNormalise) {
    EnsureTestScratch();
    Skeleton skeleton;
    SkeletonPoseValue value;
    for (int b = 0; b < kBones; ++b) {
        const Symbol name(String::Format("bone%d", b).c_str());
        // Bones and joints are added in the same order, so the bone index below also serves as the
        // index into the pose.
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
    value.SetRecipTimes();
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
        // Picks the key to the right of the time: 1.4 lies between keys 1 and 2. A time of exactly
        // 3 would give 4, one past the last key, so it is held at 3.
        const int hi = time >= 3.0f ? 3 : static_cast<int>(time) + 1;
        const SkeletonPoseValue::Sample& a = value.mSamples[hi - 1];
        const SkeletonPoseValue::Sample& b = value.mSamples[hi];
        // The fraction has to be formed from the stored reciprocal as here; an equivalent formula
        // could round differently and break the comparison of bits.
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
    // Bone 9 sits in the group of bones 8 to 11, so a held bone shares its four lanes with three
    // blended ones.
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
    // Four normally distributed components, once normalised, give rotations spread evenly over all
    // directions, which a uniform draw per component would not.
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
    value.SetRecipTimes();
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
            // Starts as the first key, which is already the whole expectation for the stepped bone
            // apart from normalising.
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
            // Compares component by component, so a rotation with all signs flipped fails here
            // although it turns the same way. The stepped bone's tolerance of 0 demands equality.
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(got[c], want[c], bone == kStepped ? 0.0f : 2.5e-7f) << bone;
        }
    }
}

}  // namespace skeleton_pose_value_blend_test
