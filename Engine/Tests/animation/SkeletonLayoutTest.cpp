/*
 * Checks the stored byte form of a skeleton against bytes assembled by hand. TwoJoints builds the
 * object and TwoJointsMain the bytes expected for it, so the two have to be changed together. The
 * tests write the object and compare, read the hand-made bytes into a fresh skeleton, then damage
 * those bytes at computed offsets and expect a failed read with a console message. The last test
 * looks only at the type descriptions of the array and handle types.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "animation/Skeleton.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/registration/MetaRegistration.h"
#include "support/engine/ConsoleCapture.h"
#include "support/engine/LayoutTestSupport.h"

namespace skeleton_layout_test {

using namespace layouttest;

namespace {

class SkeletonLayout : public ::testing::Test {
protected:
    // Runs before each test, so the intrinsic serializers are registered before a skeleton is
    // written or read.
    void SetUp() override { Meta_RegisterIntrinsicSerialize(); }
};

// The joints "root" and "head", the head a child of the root with one resource group.
Skeleton TwoJoints() {
    Skeleton skeleton;
    Skeleton::Entry* root = skeleton.mEntries.AddElement();
    root->mJointName = Symbol("root");
    Skeleton::Entry* head = skeleton.mEntries.AddElement();
    head->mJointName = Symbol("head");
    head->mParentName = Symbol("root");
    // The parent is given by name and by index, and both are stored. Index 0 is the root because
    // it was added first.
    head->mParentIndex = 0;
    head->mBoneLength = 9.0f;  // never stored
    head->mLocalPos = Vector3(0.0f, 2.0f, 0.0f);
    head->mResourceGroupMembership[String("hair")] = 0.5f;
    head->mConstraints.mBoneType = BoneContraints::eBoneType_Ball;
    head->mConstraints.mAxisRange[2] = TRange<float>{-1.0f, 1.0f};
    head->mFlags = Flags(4);
    return skeleton;
}

// The members of one joint as stored, up to its resource groups.
void Joint(ByteWriter& out, const char* name, const char* parent, int parentIndex, float posY) {
    // Names go out as 64-bit CRCs, a null parent as 0. These three values take 8 + 8 + 4 bytes,
    // which puts the parent index 16 bytes into the joint; BadJointsFailCleanly relies on that
    // offset.
    out.U64(Symbol(name).GetCRC()).U64(parent != nullptr ? Symbol(parent).GetCRC() : 0).I32(parentIndex);
    out.U64(0).I32(-1);                                          // mirror name and index
    out.F32(0.0f).F32(posY).F32(0.0f);                           // mLocalPos (mBoneLength is skipped)
    out.F32(0.0f).F32(0.0f).F32(0.0f).F32(1.0f);                 // mLocalQuat
    // A block size counts its own four bytes: 4 + 16 for the rotation + 12 for the translation =
    // 32.
    out.I32(4 + 16 + 12);                                        // mRestXform: its block,
    out.F32(0.0f).F32(0.0f).F32(0.0f).F32(1.0f);                 //   mRot
    out.F32(0.0f).F32(0.0f).F32(0.0f);                           //   mTrans
    for (int i = 0; i < 9; ++i)                                  // the three translation scales
        out.F32(1.0f);
}

// Axes 0 and 1 keep their default ranges (-pi to pi), axis 2 has (min, max).
void Constraints(ByteWriter& out, int boneType, float min, float max) {
    // 4 for the size itself, 4 for the bone type, 12 for the hinge axis and 28 for the nested axis
    // block: 48 bytes.
    out.I32(4 + 4 + 12 + 28).I32(boneType);         // mConstraints: block, mBoneType
    out.F32(0.0f).F32(1.0f).F32(0.0f);              // mHingeAxis, +y by default
    // 4 for the size and 24 for three pairs of floats.
    out.I32(28);                                    // mAxisRange: an SArray in its block, no count
    out.F32(-3.1415927f).F32(3.1415927f).F32(-3.1415927f).F32(3.1415927f).F32(min).F32(max);
}

Bytes TwoJointsMain() {
    ByteWriter joints;
    Joint(joints, "root", nullptr, -1, 0.0f);
    // An empty map still takes 8 bytes, its block size and a zero count.
    joints.I32(8).I32(0);                           // no resource groups
    Constraints(joints, 1, -3.1415927f, 3.1415927f);  // the defaults
    joints.I32(0);                                  // mFlags
    Joint(joints, "head", "root", 0, 2.0f);
    // Size and count take 8 bytes, the string 8 and the membership 4, so the head is stored 12
    // bytes longer than the root.
    joints.I32(8 + 8 + 4).I32(1).Str("hair").F32(0.5f);
    Constraints(joints, 1, -1.0f, 1.0f);
    joints.I32(4);
    // The outer block covers its own size, the joint count and both joints: 8 + 188 + 200 = 396
    // bytes.
    return ByteWriter().I32(static_cast<int32_t>(8 + joints.Size())).I32(2).Append(joints.Get()).Get();
}

}  // namespace

TEST_F(SkeletonLayout, ConstraintDefaultsAndAxisRanges) {
    BoneContraints constraints;
    EXPECT_EQ(constraints.mBoneType, BoneContraints::eBoneType_Ball);
    EXPECT_EQ(constraints.mHingeAxis, Vector3(0.0f, 1.0f, 0.0f));
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_EQ(constraints.mAxisRange[axis].min, -3.1415927f);
        EXPECT_EQ(constraints.mAxisRange[axis].max, 3.1415927f);
    }
    // The bounds are passed larger first, and SetAxisRange stores the smaller one as the minimum:
    // (0.5, -0.25) becomes -0.25 to 0.5.
    EXPECT_EQ(constraints.SetAxisRange(1, 0.5f, -0.25f), 1);
    EXPECT_EQ(constraints.mAxisRange[1].min, -0.25f);
    EXPECT_EQ(constraints.mAxisRange[1].max, 0.5f);
    constraints.SetAxisRange(2, -1.0f, 2.0f);
    EXPECT_EQ(constraints.mAxisRange[2].min, -1.0f);
    EXPECT_EQ(constraints.mAxisRange[2].max, 2.0f);
    Skeleton::Entry entry;
    EXPECT_EQ(entry.mMirrorBoneIndex, -1);
    EXPECT_EQ(entry.mBoneLength, 1.0f);
    EXPECT_EQ(entry.mConstraints.mBoneType, BoneContraints::eBoneType_Ball);
}

TEST_F(SkeletonLayout, JointsMatchTheirMemberList) {
    Skeleton skeleton = TwoJoints();
    const StreamImage image = WriteImage(skeleton);
    EXPECT_EQ(image.mMain, TwoJointsMain());
    EXPECT_STREQ(GetTypeDescription<Skeleton>()->mpExt, "skl");

    Skeleton read;
    // The written image lends only its surroundings; the joints read here come from the hand-made
    // bytes.
    ASSERT_EQ(ReadBytes(read, image.With(TwoJointsMain())), eMetaOp_Succeed);
    ASSERT_EQ(read.mEntries.GetSize(), 2);
    const Skeleton::Entry& head = read.mEntries[1];
    EXPECT_EQ(head.mParentName, Symbol("root"));
    EXPECT_EQ(head.mParentIndex, 0);
    EXPECT_EQ(head.mBoneLength, 1.0f);  // never stored: a new joint's
    EXPECT_EQ(head.mLocalPos, Vector3(0.0f, 2.0f, 0.0f));
    EXPECT_EQ(head.mResourceGroupMembership.size(), 1u);
    EXPECT_EQ(head.mConstraints.mBoneType, 1);
    EXPECT_EQ(head.mConstraints.mAxisRange[2].max, 1.0f);
    EXPECT_EQ(head.mFlags, Flags(4));
    // A skeleton that was read has a serial number of its own, while a copy keeps the number of
    // its source.
    EXPECT_NE(read.GetSerialNumber(), skeleton.GetSerialNumber());
    EXPECT_EQ(Skeleton(read).GetSerialNumber(), read.GetSerialNumber());
}

TEST_F(SkeletonLayout, BadJointsFailCleanly) {
    Skeleton skeleton = TwoJoints();
    const StreamImage image = WriteImage(skeleton);
    { // A parent index beyond the joints.
        Bytes main = TwoJointsMain();
        // The stored size of the root, term by term in the order it is written: 188 bytes, with 8
        // for its empty group map.
        const size_t jointBytes = 8 + 8 + 4 + 8 + 4 + 12 + 16 + 32 + 36 + 8 + 48 + 4;
        const int32_t parent = 5;
        // The head begins after the 8 bytes of block size and count and the root's 188, at 196.
        // Its parent index lies 16 further on, at 212.
        std::memcpy(main.data() + 8 + jointBytes + 16, &parent, 4);
        ConsoleCapture console;
        Skeleton read;
        EXPECT_EQ(ReadBytes(read, image.With(main)), eMetaOp_Fail);
        EXPECT_TRUE(console.Contains("Skeleton joint 1 names parent 5 of 2"));
    }
    { // A joint count beyond the data.
        Bytes main = TwoJointsMain();
        const int32_t many = 1 << 24;
        // Offset 4 is the joint count, right behind the block size. 1 << 24 announces 16777216
        // joints where two follow.
        std::memcpy(main.data() + 4, &many, 4);
        ConsoleCapture console;
        Skeleton read;
        EXPECT_EQ(ReadBytes(read, image.With(main)), eMetaOp_Fail);
        EXPECT_TRUE(console.Contains("announced, but only"));
        // A capacity of 0 shows that the count was refused before room was made for the joints.
        EXPECT_EQ(read.mEntries.GetCapacity(), 0);
    }
    { // Truncated.
        ConsoleCapture console;
        Skeleton read;
        EXPECT_EQ(ReadBytes(read, image.Truncated(100)), eMetaOp_Fail);
        EXPECT_TRUE(console.Contains("ERROR"));
    }
}

TEST_F(SkeletonLayout, ArrayAndHandleInstancesOfTheSkeleton) {
    MetaClassDescription* entries = GetTypeDescription<DCArray<Skeleton::Entry>>();
    // Comparing with the mask itself lets other bits be set as well; where the mask has two bits,
    // as for the handle below, both must be present.
    EXPECT_EQ(entries->GetFlags() & 0x100u, 0x100u);
    // The listed ids must be found, and further operations do not fail the test. The id is printed
    // when one is absent.
    for (int32_t id : {74, 75, 15, 9, 10, 23, 54})
        EXPECT_NE(entries->FindOperation(id), nullptr) << id;
    MetaClassDescription* handle = GetTypeDescription<Handle<Skeleton>>();
    EXPECT_EQ(handle->GetFlags() & 0x20004u, 0x20004u);
    // Stops the test on an empty member list, since the next check reads the first member.
    ASSERT_NE(handle->mpFirstMember, nullptr);
    EXPECT_STREQ(handle->mpFirstMember->mpName, "Baseclass_HandleBase");
    for (int32_t id : {74, 15, 9, 6, 13, 24, 48, 10, 54})
        EXPECT_NE(handle->FindOperation(id), nullptr) << id;
    MetaClassDescription* lock = GetTypeDescription<HandleLock<Skeleton>>();
    EXPECT_EQ(lock->GetFlags() & 0x4u, 0x4u);
    for (int32_t id : {74, 15, 10, 9, 6})
        EXPECT_NE(lock->FindOperation(id), nullptr) << id;
}

}  // namespace skeleton_layout_test
