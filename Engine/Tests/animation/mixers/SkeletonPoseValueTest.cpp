/*
 * Checks skeleton pose values from storage layout to stream form: keys and tangent modes, mapping
 * bones onto a skeleton's joints, mirroring, weights, coverage and additive poses. MakeValue
 * builds a value whose bones all share the same keys, and the fixture evaluates it into a pose
 * allocated from the thread's scratch block. The map from bones to joints lives with the
 * controller, so tests that reuse one controller also check that the map follows a change of
 * mirroring or skeleton. The last test writes the expected bytes by hand and reads variations of
 * them back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "animation/Skeleton.h"
#include "animation/mixers/MixerTestSupport.h"
#include "animation/mixers/SkeletonPoseValue.h"
#include "containers/KeyframedSamples.h"
#include "containers/Set.h"
#include "core/threads/ThreadRegistry.h"
#include "core/threads/ThreadScratch.h"
#include "meta/containers/ContainerDescriptions.h"
#include "support/engine/ConsoleCapture.h"
#include "support/engine/LayoutTestSupport.h"

namespace skeleton_pose_value_test {

using namespace layouttest;

namespace {

// The stand-in skeleton: "root", "arm_l" and "arm_r", the arms mirrors of each other.
Skeleton ThreeJoints() {
    Skeleton skeleton;
    const char* names[] = {"root", "arm_l", "arm_r"};
    // The root has no partner, hence -1; joints 1 and 2 name each other.
    const int32_t mirrors[] = {-1, 2, 1};
    for (int i = 0; i < 3; ++i) {
        Skeleton::Entry* entry = skeleton.mEntries.AddElement();
        entry->mJointName = Symbol(names[i]);
        entry->mMirrorBoneIndex = mirrors[i];
    }
    return skeleton;
}

// Turns by `angle` about z and varies only x in the translation. The fixed y = 1 and z = 2 show up
// again in the halved additive offset and in the stored bytes.
Transform Pose(float x, float angle = 0.0f) {
    return Transform(Quaternion(Vector3(0, 0, 1), angle), Vector3(x, 1.0f, 2.0f));
}

// A value over `bones` with keys of (time, one transform and mode for every bone).
struct Key {
    float mTime;
    Transform mValue;
    int mTangent;
};
// The caller owns the result and the tests put it straight into a unique_ptr.
SkeletonPoseValue* MakeValue(const std::vector<const char*>& bones, const std::vector<Key>& keys, int32_t flags = 0) {
    auto* value = new SkeletonPoseValue();
    value->mFlags = flags;
    for (const char* bone : bones)
        value->mBones.AddElement()->mName = Symbol(bone);
    for (const Key& key : keys) {
        SkeletonPoseValue::Sample* sample = value->mSamples.AddElement();
        sample->mTime = key.mTime;
        for (std::size_t b = 0; b < bones.size(); ++b) {
            sample->mValues.AddElement(key.mValue);
            sample->mTangents.AddElement(key.mTangent);
        }
    }
    // Runs once all key times are set, because the reciprocals come from the gaps between
    // neighbouring keys.
    value->SetRecipTimes();
    EXPECT_TRUE(value->KeysMatchBones());
    return value;
}

// Holds one pose record over the three joints, allocated once and reset before each evaluation.
// The skeleton and the mark are declared before mOut, so they outlive the pose that refers to
// them.
class SkeletonPoseValueTest : public MixerFixture {
protected:
    void SetUp() override {
        MixerFixture::SetUp();
        // Has to come before AllocateAll, which needs the thread's scratch block.
        EnsureTestScratch();
        mOut.Init(&mSkeleton);
        ASSERT_TRUE(mOut.AllocateAll(mMark));
    }

    // Evaluates `value` at `time` under `controller` into mOut (reset first).
    void Evaluate(SkeletonPoseValue& value, PlaybackController* controller, float time,
                  const float* weights = kFullContributionScale) {
        // Without the reset, contributions and transforms of an earlier evaluation would remain in
        // slots the next value doesn't write.
        mOut.Reset(true);
        value.ComputeValue(&mOut, controller, time, weights);
    }

    Skeleton mSkeleton = ThreeJoints();
    ScratchMark mMark;
    ComputedValue<SkeletonPose> mOut;
};

void ExpectTransform(const Transform& actual, const Transform& expected) {
    EXPECT_NEAR(actual.mTrans.x, expected.mTrans.x, 1e-5f);
    EXPECT_NEAR(actual.mTrans.y, expected.mTrans.y, 1e-5f);
    EXPECT_NEAR(actual.mTrans.z, expected.mTrans.z, 1e-5f);
    // A quaternion and its negation are the same rotation, so the size of the dot product is
    // compared with 1 and the sign is ignored.
    EXPECT_NEAR(std::fabs(Quaternion::Dot(actual.mRot, expected.mRot)), 1.0f, 1e-5f);
}

}  // namespace

TEST(SkeletonPoseStorage, BonesInterleaveByFour) {
    std::vector<float> pose(2 * SkeletonPose::kGroupFloats, 0.0f);
    // Slots come in whole groups of four, so five bones need eight.
    EXPECT_EQ(SkeletonPose::SlotCount(5), 8);
    const Transform t(Quaternion(1, 2, 3, 4), Vector3(5, 6, 7));
    // A group is 28 floats: seven components of four lanes each, translation first. Bone 4 is lane
    // 0 of group 1, so component c lies at 28 + 4 * c: translation x at 28, rotation x (c = 3) at
    // 40 and rotation w (c = 6) at 52.
    SkeletonPose::SetBoneTransform(pose.data(), 4, t);
    EXPECT_EQ(pose[28], 5.0f);  // bone 4: the first lane of the second group
    EXPECT_EQ(pose[40], 1.0f);  // its rotation x
    EXPECT_EQ(pose[52], 4.0f);  // its rotation w
    EXPECT_EQ(SkeletonPose::GetBoneTransform(pose.data(), 4), t);
    const Transform u(Quaternion(8, 9, 10, 11), Vector3(12, 13, 14));
    // Lane 2 of the same group adds 2 to each index: 28 + 0 + 2 = 30, 28 + 8 + 2 = 38 and 28 + 24
    // + 2 = 54.
    SkeletonPose::SetBoneTransform(pose.data(), 6, u);
    EXPECT_EQ(pose[30], 12.0f);  // bone 6: the third lane
    EXPECT_EQ(pose[38], 14.0f);  // its translation z
    EXPECT_EQ(pose[54], 11.0f);  // its rotation w
    EXPECT_EQ(SkeletonPose::GetBoneTransform(pose.data(), 6), u);
    // Writing one lane must leave its neighbours in the group alone.
    EXPECT_EQ(SkeletonPose::GetBoneTransform(pose.data(), 4), t);
    ComputedValue<SkeletonPose> none;
    none.Init(nullptr);
    EXPECT_EQ(none.mBoneSlotCount, 0);
}

TEST_F(SkeletonPoseValueTest, KeysAndTangentModes) {
    // A quarter turn in radians.
    const float quarter = 1.5707964f;
    struct Case {
        const char* mpName;
        std::vector<Key> mKeys;
        float mTime;
        Transform mExpected;
    };
    const Transform a = Pose(0.0f), b = Pose(4.0f, quarter);
    // Each row gives the keys, a time and the pose expected on both bones. The row at 0.9999
    // depends on the flat curve easing out: a straight blend would still be 4 * 0.0001 = 0.0004
    // short of B in x, well outside the tolerance of 1e-5.
    const Case cases[] = {
        {"one key at any time", {{1, a, eTangentKnot}}, 5.0f, a},
        {"before the first key", {{1, a, eTangentKnot}, {2, b, eTangentKnot}}, 0.0f, a},
        {"at the last key", {{1, a, eTangentKnot}, {2, b, eTangentKnot}}, 2.0f, b},
        {"knots: half-way", {{0, a, eTangentKnot}, {1, b, eTangentKnot}}, 0.5f, Pose(2.0f, quarter / 2)},
        {"stepped holds", {{0, a, eTangentStepped}, {1, b, eTangentKnot}}, 0.99f, a},
        {"flat starts at A", {{0, a, eTangentFlat}, {1, b, eTangentFlat}}, 0.0f, a},
        {"flat ends at B", {{0, a, eTangentFlat}, {1, b, eTangentFlat}}, 0.9999f, b},
        {"flat is symmetric", {{0, a, eTangentFlat}, {1, b, eTangentFlat}}, 0.5f, Pose(2.0f, quarter / 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mpName);
        std::unique_ptr<SkeletonPoseValue> value(MakeValue({"root", "arm_l"}, c.mKeys));
        Evaluate(*value, Controller(1), c.mTime);
        ExpectTransform(mOut.GetBone(0), c.mExpected);
        ExpectTransform(mOut.GetBone(1), c.mExpected);
    }
}

TEST_F(SkeletonPoseValueTest, MirroringAndRebuiltMaps) {
    std::unique_ptr<SkeletonPoseValue> value(MakeValue({"arm_l", "missing"}, {{0, Pose(3.0f, 0.5f), eTangentKnot}}));
    PlaybackController* controller = Controller(1);
    // The bone called "missing" has no joint in this skeleton; it is passed over and arm_l is
    // still written to joint 1.
    Evaluate(*value, controller, 0.0f);
    ExpectTransform(mOut.GetBone(1), Pose(3.0f, 0.5f));
    // The first evaluation attached one object to the controller: the context that keeps the map
    // between calls.
    EXPECT_EQ(controller->GetObjDataCount(), 1);
    MetaClassDescription* contextType = nullptr;
    // The lambda captures nothing and hands the type out through the user pointer. Since the count
    // above is 1, the type it stores is that of the only object.
    controller->ForEachObjData(
        [](void*, MetaClassDescription* type, void* user) { *static_cast<MetaClassDescription**>(user) = type; },
        &contextType);
    ASSERT_EQ(contextType, GetTypeDescription<SkeletonPoseValueContext>());
    EXPECT_EQ(contextType->GetCleanTypeName(), String("SkeletonPoseValueContext"));
    EXPECT_EQ(contextType->mpFirstMember, nullptr);

    // Mirrored: arm_l lands on arm_r with x, rotation y and z negated; the map is rebuilt.
    controller->mFlags.Set(ePlaybackMirrored);
    Evaluate(*value, controller, 0.0f);
    // Joint 1 must receive nothing now; a map left over from the first evaluation would still
    // write it.
    EXPECT_EQ(mOut.mpBoneContributions[1], 0.0f);
    EXPECT_EQ(mOut.mpBoneContributions[2], 1.0f);
    const Transform mirrored = mOut.GetBone(2);
    EXPECT_FLOAT_EQ(mirrored.mTrans.x, -3.0f);
    EXPECT_NEAR(mirrored.mRot.z, -Pose(3.0f, 0.5f).mRot.z, 1e-6f);
    // Rebuilding does not leave a second context on the controller.
    EXPECT_EQ(controller->GetObjDataCount(), 1);
    // Cleared so that the other skeleton is tested on its own, with the plain pose as the
    // expectation.
    controller->mFlags.Clear(ePlaybackMirrored);

    // Another skeleton (another serial) with the arm elsewhere: rebuilt before writing.
    Skeleton other;
    // The arm is joint 0 here and was joint 1 before, so a stale map would write the wrong slot.
    other.mEntries.AddElement()->mJointName = Symbol("arm_l");
    ComputedValue<SkeletonPose> out;
    out.Init(&other);
    ASSERT_TRUE(out.AllocateAll(mMark));
    value->ComputeValue(&out, controller, 0.0f, kFullContributionScale);
    EXPECT_EQ(out.mpBoneContributions[0], 1.0f);
    ExpectTransform(out.GetBone(0), Pose(3.0f, 0.5f));
}

TEST_F(SkeletonPoseValueTest, WeightsCoverageAndAdditivePoses) {
    struct Case {
        const char* mpName;
        std::vector<const char*> mBones;
        Skeleton mSkeleton;
        float mWeight;
        int32_t mExpected;
    };
    // The fourth joint fills the last lane of the group, so no slot is left without a bone.
    Skeleton four = ThreeJoints();
    four.mEntries.AddElement()->mJointName = Symbol("head");
    // Three joints still occupy four slots, so three bones at weight 1 sum to 3 of 4 and count as
    // partial. With weights of 0 nothing is contributed and the coverage must keep the value it
    // had.
    for (const Case& c : {Case{"3 of 4 slots", {"root", "arm_l", "arm_r"}, ThreeJoints(), 1.0f, ePoseCoverage_Partial},
                          Case{"4 of 4 slots", {"root", "arm_l", "arm_r", "head"}, four, 1.0f, ePoseCoverage_Full},
                          Case{"weights 0 keep it", {"root"}, ThreeJoints(), 0.0f, 7}}) {
        SCOPED_TRACE(c.mpName);
        std::unique_ptr<SkeletonPoseValue> value(MakeValue(c.mBones, {{0, Pose(1.0f), eTangentKnot}}));
        ComputedValue<SkeletonPose> out;
        out.Init(&c.mSkeleton);
        ASSERT_TRUE(out.AllocateAll(mMark));
        out.mCoverage = 7;  // a marker for "unchanged"
        // One weight per slot, so four are needed even for three joints.
        const float weights[4] = {c.mWeight, c.mWeight, c.mWeight, c.mWeight};
        value->ComputeValue(&out, Controller(1), 0.0f, weights);
        EXPECT_EQ(out.mCoverage, c.mExpected);
    }

    // Additive at weight 0.5: rotations half-way from the identity, translations halved.
    std::unique_ptr<SkeletonPoseValue> additive(MakeValue({"root"}, {{0, Pose(4.0f, 1.0f), eTangentKnot}}, eAdditive));
    const float half[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    // Set to Full beforehand so that the None expected below has to come from the evaluation.
    mOut.mCoverage = ePoseCoverage_Full;
    additive->ComputeValue(&mOut, Controller(1), 0.0f, half);
    // Additive poses go to a record of their own, apart from mValue. The translation (4, 1, 2) is
    // halved, giving x = 2 and y = 0.5, and the angle goes from 1 to 0.5.
    const Transform offset = SkeletonPose::GetBoneTransform(mOut.mAdditiveValue.mpData, 0);
    EXPECT_FLOAT_EQ(offset.mTrans.x, 2.0f);
    EXPECT_FLOAT_EQ(offset.mTrans.y, 0.5f);
    EXPECT_NEAR(offset.mRot.z, Quaternion(Vector3(0, 0, 1), 0.5f).z, 1e-5f);
    EXPECT_EQ(mOut.mCoverage, ePoseCoverage_None);
    EXPECT_EQ(mOut.mpBoneContributions[0], 0.0f);  // not written by an additive pose
}

TEST_F(SkeletonPoseValueTest, LargeSkeletonsReadNoWeightsPastTheFullTable) {
    Skeleton large;
    for (int i = 0; i < 600; ++i)
        large.mEntries.AddElement()->mJointName = Symbol(String::Format("j%d", i).c_str());
    // The only bone names the last joint, so a weight looked up by slot would be read at index
    // 599. The contribution still has to come out as 1.
    std::unique_ptr<SkeletonPoseValue> value(MakeValue({"j599"}, {{0, Pose(1.0f), eTangentKnot}}));
    ComputedValue<SkeletonPose> out;
    out.Init(&large);
    ASSERT_TRUE(out.AllocateAll(mMark));
    value->ComputeValue(&out, Controller(1), 0.0f, kFullContributionScale);
    EXPECT_EQ(out.mpBoneContributions[599], 1.0f);
}

TEST_F(SkeletonPoseValueTest, NamesAndStoredForm) {
    std::unique_ptr<SkeletonPoseValue> value(MakeValue({"a", "b"}, {{0.5f, Pose(1.0f), eTangentSmooth}}));
    value->mName = Symbol("pose");
    value->mBones[1].mFlags = SkeletonPoseValue::kBoneHidden;
    Set<Symbol> names;
    value->CollectValueNames(names);
    // The hidden bone "b" is left out, and so is the value's own name.
    EXPECT_EQ(names.size(), 1u);
    EXPECT_EQ(names.count(Symbol("a")), 1u);

    // Comes before the first write and read, which use the intrinsic types' serialisers.
    Meta_RegisterIntrinsicSerialize();
    const auto transform = [](ByteWriter& out) {
        // The identity rotation and the translation (1, 1, 2), which together are Pose(1.0f) in 28
        // bytes.
        out.F32(0).F32(0).F32(0).F32(1).F32(1).F32(1).F32(2);  // rotation, then translation
    };
    ByteWriter key;
    // The key time and its reciprocal. A last key has no successor and gets 1.
    key.F32(0.5f).F32(1.0f);
    // A block's size counts its own 4 bytes: with the element count and two transforms of 28 bytes
    // this is 64. The tangent block below is 4 + 4 + 2 * 4 = 16 in the same way.
    key.I32(4 + 4 + 2 * 28).I32(2);
    transform(key);
    transform(key);
    key.I32(4 + 4 + 8).I32(2).I32(eTangentSmooth).I32(eTangentSmooth);
    // The bones' 24 bytes are two entries of 12, a name's 8-byte CRC and 4 bytes of flags. The key
    // is 8 + 64 + 16 = 88 bytes long, so the mSamples block states 96.
    const Bytes expected = ByteWriter()
                               .I32(4 + 8 + 4).U64(Symbol("pose").GetCRC()).I32(0)  // the value part
                               .I32(4 + 4 + 24).I32(2)                                // mBones
                               .U64(Symbol("a").GetCRC()).I32(0)
                               .U64(Symbol("b").GetCRC()).I32(SkeletonPoseValue::kBoneHidden)
                               .I32(static_cast<int32_t>(4 + 4 + key.Size())).I32(1)  // mSamples
                               .Append(key.Get())
                               .Get();
    const StreamImage image = WriteImage(*value);
    EXPECT_EQ(image.mMain, expected);

    SkeletonPoseValue read;
    ASSERT_EQ(ReadBytes(read, image.With(expected)), eMetaOp_Succeed);
    EXPECT_EQ(read.mName, Symbol("pose"));
    ASSERT_EQ(read.mSamples.GetSize(), 1);
    EXPECT_EQ(read.mSamples[0].mValues[1], Pose(1.0f));

    { // A key with fewer transforms than bones is refused.
      ByteWriter shortKey;
      // The sizes and counts agree with each other: 36 bytes for one transform. The key is wrong
      // only against the two bones, so the refusal has to come from that check.
      shortKey.F32(0.5f).F32(1.0f).I32(4 + 4 + 28).I32(1);
      transform(shortKey);
      shortKey.I32(4 + 4 + 8).I32(2).I32(eTangentSmooth).I32(eTangentSmooth);
      const Bytes bad = ByteWriter()
                            .I32(4 + 8 + 4).U64(Symbol("pose").GetCRC()).I32(0)
                            .I32(4 + 4 + 24).I32(2)
                            .U64(Symbol("a").GetCRC()).I32(0)
                            .U64(Symbol("b").GetCRC()).I32(0)
                            .I32(static_cast<int32_t>(4 + 4 + shortKey.Size())).I32(1)
                            .Append(shortKey.Get())
                            .Get();
      // Must be in place before the read, so that the message it prints is caught.
      ConsoleCapture console;
      SkeletonPoseValue refused;
      EXPECT_NE(ReadBytes(refused, image.With(bad)), eMetaOp_Succeed);
      EXPECT_TRUE(console.Contains("1 transforms and 2 tangents for 2 bones")); }
    { // A value read keeps the reciprocal times it was stored with.
      ByteWriter storedKey;
      // A reciprocal of 3 could not come from the key times, since a lone key gets 1. Finding 3
      // after the read shows that loading did not recompute it.
      storedKey.F32(0.5f).F32(3.0f).I32(4 + 4 + 2 * 28).I32(2);
      transform(storedKey);
      transform(storedKey);
      storedKey.I32(4 + 4 + 8).I32(2).I32(eTangentSmooth).I32(eTangentSmooth);
      const Bytes stored = ByteWriter()
                               .I32(4 + 8 + 4).U64(Symbol("pose").GetCRC()).I32(0)
                               .I32(4 + 4 + 24).I32(2)
                               .U64(Symbol("a").GetCRC()).I32(0)
                               .U64(Symbol("b").GetCRC()).I32(0)
                               .I32(static_cast<int32_t>(4 + 4 + storedKey.Size())).I32(1)
                               .Append(storedKey.Get())
                               .Get();
      SkeletonPoseValue kept;
      ASSERT_EQ(ReadBytes(kept, image.With(stored)), eMetaOp_Succeed);
      ASSERT_EQ(kept.mSamples.GetSize(), 1);
      EXPECT_EQ(kept.mSamples[0].mRecipTimeToNextSample, 3.0f); }
    { // Keys made in code get their reciprocal times from the key times.
      std::unique_ptr<SkeletonPoseValue> keyed(MakeValue({"a"}, {{0, Pose(0), eTangentKnot}, {0.25f, Pose(1), eTangentKnot},
                                                                 {0.25f, Pose(2), eTangentKnot}}));
      // The gap of 0.25 gives 1 / 0.25 = 4. Keys 1 and 2 share a time, and their gap of zero gives
      // 0 instead of a division by zero; the last key gets 1.
      EXPECT_FLOAT_EQ(keyed->mSamples[0].mRecipTimeToNextSample, 4.0f);
      EXPECT_EQ(keyed->mSamples[1].mRecipTimeToNextSample, 0.0f);
      EXPECT_EQ(keyed->mSamples[2].mRecipTimeToNextSample, 1.0f); }
}

}  // namespace skeleton_pose_value_test
