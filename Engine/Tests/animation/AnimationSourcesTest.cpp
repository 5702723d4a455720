// The game-data tool's readable skeleton and animation sources ("*.skl.json", "*.anm.json" with
// a pose): what they build, checked against bytes written by hand, and what they refuse.
#include <gtest/gtest.h>

#include <string>

#include "GameData/ChoreSource.h"
#include "animation/Animation.h"
#include "animation/Skeleton.h"
#include "animation/mixers/SkeletonPoseValue.h"
#include "animation/values/AnimatedValueDescriptions.h"
#include "meta/ContainerDescriptions.h"
#include "support/LayoutTestSupport.h"

namespace animation_sources_test {

using namespace layouttest;

namespace {

class AnimationSources : public StoredLayoutTest {
protected:
    void SetUp() override {
        StoredLayoutTest::SetUp();
        GetTypeDescription<SkeletonPoseValue>();
    }
};

// One stored joint: names, indices, local and global rest transforms, unit scales, groups
// (at most one), no constraints, no flags.
void Joint(ByteWriter& out, const char* name, const char* parent, int parentIndex, const char* mirror, int mirrorIndex,
           const Vector3& pos, const Vector3& rest, const char* group = nullptr, float weight = 0.0f) {
    out.U64(Symbol(name).GetCRC()).U64(parent != nullptr ? Symbol(parent).GetCRC() : 0).I32(parentIndex);
    out.U64(mirror != nullptr ? Symbol(mirror).GetCRC() : 0).I32(mirrorIndex);
    out.F32(pos.x).F32(pos.y).F32(pos.z);                        // mLocalPos
    out.F32(0.0f).F32(0.0f).F32(0.0f).F32(1.0f);                 // mLocalQuat
    out.I32(4 + 16 + 12);                                        // mRestXform, global
    out.F32(0.0f).F32(0.0f).F32(0.0f).F32(1.0f);
    out.F32(rest.x).F32(rest.y).F32(rest.z);
    for (int i = 0; i < 9; ++i)
        out.F32(1.0f);
    if (group != nullptr)
        out.I32(static_cast<int32_t>(8 + 4 + std::string(group).size() + 4)).I32(1).Str(group).F32(weight);
    else
        out.I32(8).I32(0);
    out.I32(4 + 4 + 12 + 28).I32(0).F32(0.0f).F32(0.0f).F32(0.0f);  // mConstraints
    out.I32(28);
    for (int i = 0; i < 6; ++i)
        out.F32(0.0f);
    out.I32(0);                                                  // mFlags
}

}  // namespace

TEST_F(AnimationSources, SkeletonSourceWritesTheStoredJoints) {
    const char* source = R"({ "joints": [
        { "name": "root" },
        { "name": "body", "parent": "root", "pos": [0, 0.5, 0] },
        { "name": "claw_l", "parent": "body", "pos": [0.25, 0, 1], "mirror": "claw_r", "groups": { "claws": 0.5 } },
        { "name": "claw_r", "parent": "body", "pos": [-0.25, 0, 1], "mirror": "claw_l" } ] })";
    Skeleton skeleton;
    std::string error;
    ASSERT_TRUE(BuildSkeletonFromJson(source, skeleton, &error)) << error;

    ByteWriter joints;
    Joint(joints, "root", nullptr, -1, nullptr, -1, Vector3(), Vector3());
    Joint(joints, "body", "root", 0, nullptr, -1, Vector3(0, 0.5f, 0), Vector3(0, 0.5f, 0));
    Joint(joints, "claw_l", "body", 1, "claw_r", 3, Vector3(0.25f, 0, 1), Vector3(0.25f, 0.5f, 1), "claws", 0.5f);
    Joint(joints, "claw_r", "body", 1, "claw_l", 2, Vector3(-0.25f, 0, 1), Vector3(-0.25f, 0.5f, 1));
    const Bytes expected = ByteWriter().I32(static_cast<int32_t>(8 + joints.Size())).I32(4).Append(joints.Get()).Get();
    const StreamImage image = WriteImage(skeleton);
    EXPECT_EQ(image.mMain, expected);

    Skeleton read;
    ASSERT_EQ(ReadBytes(read, image.With(expected)), eMetaOp_Succeed);
    read.DeriveRestData();
    EXPECT_EQ(read.mEntries[2].mRestXform.mTrans, Vector3(0.25f, 0.5f, 1));
    EXPECT_FLOAT_EQ(read.mEntries[3].mBoneLength, std::sqrt(1.0625f));
}

TEST_F(AnimationSources, PoseSourceWritesOneSkeletonPoseValue) {
    const char* source = R"({ "length": 2, "pose": { "joints": ["claw_l"],
        "keys": [ [0, [0.25, 0, 1]], [1, [0.25, 0.5, 1, 0, 0, 0, 2]] ] } })";
    Animation animation;
    std::string error;
    ASSERT_TRUE(BuildAnimationFromJson(source, "pinch.anm", animation, &error)) << error;

    // The members before the value block, as an empty animation of that name and length writes them.
    Animation empty;
    empty.mName = Symbol("pinch.anm");
    empty.mLength = 2.0f;
    const Bytes emptyMain = WriteImage(empty).mMain;
    const Bytes members(emptyMain.begin(), emptyMain.end() - (4 + 4 + 4 + 4 + 2));

    const auto key = [](ByteWriter& out, float time, float recip, float y, float qw) {
        out.F32(time).F32(recip).I32(4 + 4 + 28).I32(1);
        out.F32(0).F32(0).F32(0).F32(qw).F32(0.25f).F32(y).F32(1);  // rotation (normalised), translation
        out.I32(4 + 4 + 4).I32(1).I32(eTangentKnot);
    };
    ByteWriter keys;
    key(keys, 0.0f, 1.0f, 0.0f, 1.0f);
    key(keys, 1.0f, 1.0f, 0.5f, 1.0f);
    const int32_t flags = eValueKind_SkeletonPose << 24;
    ByteWriter body;
    body.I32(1).I32(0).I32(1).U64(GetTypeDescription<SkeletonPoseValue>()->GetTypeNameSymbol().GetCRC());
    body.Raw("\x01\x00\x00\x00", 4);                                          // one value, parameter 0
    body.I32(4 + 8 + 4).U64(Symbol("SkeletonPose").GetCRC()).I32(flags);       // the value part
    body.I32(4 + 4 + 12).I32(1).U64(Symbol("claw_l").GetCRC()).I32(0);        // mBones
    body.I32(static_cast<int32_t>(4 + 4 + keys.Size())).I32(2).Append(keys.Get());  // mSamples
    body.I32(flags).Raw("\x00\x00", 2).U64(Symbol("SkeletonPose").GetCRC());   // flags, names
    const Bytes expected =
        ByteWriter().Append(members).I32(static_cast<int32_t>(4 + body.Size())).Append(body.Get()).Get();
    const StreamImage image = WriteImage(animation);
    EXPECT_EQ(image.mMain, expected);

    Animation read;
    ASSERT_EQ(ReadBytes(read, image.With(expected)), eMetaOp_Succeed);
    ASSERT_EQ(read.mValues.GetSize(), 1);
    EXPECT_EQ(read.mValues[0]->GetType(), eValueKind_SkeletonPose);
    auto* pose = static_cast<SkeletonPoseValue*>(read.mValues[0].Get());
    ASSERT_EQ(pose->mSamples.GetSize(), 2);
    EXPECT_EQ(pose->mSamples[1].mValues[0].mTrans, Vector3(0.25f, 0.5f, 1));
}

TEST_F(AnimationSources, BadSourcesAreRefusedWithTheirFault) {
    struct Case {
        const char* mSource;
        const char* mFault;
    };
    const Case skeletons[] = {
        {R"({ "joints": [] })", "names no joint"},
        {R"({ "joints": [ { "name": "a", "parent": "b" }, { "name": "b" } ] })", "\"b\" is not a joint given before it"},
        {R"({ "joints": [ { "name": "a" }, { "name": "A" } ] })", "is there already"},
        {R"({ "joints": [ { "name": "a", "mirror": "z" } ] })", "the mirror \"z\" is no joint"},
        {R"({ "joints": [ { "name": "a", "pos": [1, 2] } ] })", "\"pos\" must be [x, y, z]"},
        {R"({ "joints": [ { "name": "a", "rot": [0, 0, 0, 0] } ] })", "the rotation has no length"},
        {R"({ "joints": [ { "name": "a", "size": 2 } ] })", "unknown member \"size\""},
        {R"({ "joints": [ { "name": "a", "groups": { "arm": "x" } } ] })", "the weight of group \"arm\""},
        {R"({ "joints": )", "not JSON"},
    };
    for (const Case& c : skeletons) {
        Skeleton skeleton;
        std::string error;
        EXPECT_FALSE(BuildSkeletonFromJson(c.mSource, skeleton, &error)) << c.mSource;
        EXPECT_NE(error.find(c.mFault), std::string::npos) << c.mSource << " gave: " << error;
    }
    const Case animations[] = {
        {R"({ "length": 1, "pose": { "joints": [], "keys": [] } })", "names no joint"},
        {R"({ "length": 1, "pose": { "joints": ["a"] } })", "holds no key"},
        {R"({ "length": 1, "pose": { "joints": ["a", "b"], "keys": [ [0, [0, 0, 0]] ] } })", "one transform per joint"},
        {R"({ "length": 1, "pose": { "joints": ["a"], "keys": [ [1, [0, 0, 0]], [0.5, [0, 0, 0]] ] } })",
         "a finite time after the key before"},
        {R"({ "length": 1, "pose": { "joints": ["a"], "keys": [ [0, [0, 0, 0, 1]] ] } })", "[x, y, z, qx, qy, qz, qw]"},
    };
    for (const Case& c : animations) {
        Animation animation;
        std::string error;
        EXPECT_FALSE(BuildAnimationFromJson(c.mSource, "bad.anm", animation, &error)) << c.mSource;
        EXPECT_NE(error.find(c.mFault), std::string::npos) << c.mSource << " gave: " << error;
    }
}

}  // namespace animation_sources_test
