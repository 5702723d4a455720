/*
 * Checks how a skeleton instance and its joint array are written, read back, copied and driven
 * through their type descriptions. The storage test builds the expected bytes by hand, compares
 * them with what the writer produced, then feeds intact and damaged variants to the reader. Lock
 * counts matter throughout: handles set to the same name share one object info, so its count shows
 * how many owners are alive at that moment. The other tests cover the node embedded in a joint
 * record, the operations run on an instance, and handle replacement by a computed value.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "animation/skeletal/SkeletonInstance.h"
#include "meta/containers/ContainerDescriptions.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/handles/HandleObjectInfoSet.h"
#include "support/engine/ConsoleCapture.h"
#include "support/engine/LayoutTestSupport.h"

namespace skeleton_instance_test {

using namespace layouttest;

namespace {

class SkeletonInstanceLayout : public StoredLayoutTest {};

// One joint record as stored: its node in a block (name, flags, two identity transforms).
void StoredJoint(ByteWriter& out, const char* name) {
    // The block size counts its own four bytes: 4 + 8 for the name CRC + 2 for the flags + 32 + 32
    // for the transforms = 78. Each transform likewise is a 4-byte size plus seven floats, 4 + 28
    // = 32.
    out.I32(4 + 8 + 2 + 32 + 32).U64(Symbol(name).GetCRC());
    out.U8(0).U8(0);  // mFlags (uint16)
    for (int i = 0; i < 2; ++i)
        out.I32(32).F32(0).F32(0).F32(0).F32(1.0f).F32(0).F32(0).F32(0);
}

}  // namespace

TEST_F(SkeletonInstanceLayout, StoredMembersMatchTheirTable) {
    MetaClassDescription* type = GetTypeDescription<SkeletonInstance>();
    // The vectors compare in order, so reordering the described members fails here as well as
    // renaming them.
    EXPECT_EQ(MemberNames(type), (std::vector<String>{"mpAgent", "mhSkeleton", "mNodes"}));
    EXPECT_EQ(MemberNames(GetTypeDescription<SklNodeData>()), (std::vector<String>{"mNode"}));

    SkeletonInstance instance;
    instance.mhSkeleton.SetObject(Symbol("guy.skl"));
    EXPECT_EQ(instance.mhSkeleton.GetHandleObjectInfo()->GetLockCount(), 1);  // a lock set by name locks too
    instance.mNodes.AddElement()->mNode.SetName(Symbol("root"));
    instance.mNodes.AddElement()->mNode.SetName(Symbol("head"));
    ByteWriter out;
    // The handle block is 4 + 8 + 8 = 20 bytes: size, object name CRC, type CRC. It comes first
    // because mpAgent, though described, leaves no bytes in the stream.
    out.I32(20).U64(Symbol("guy.skl").GetCRC()).U64(GetTypeDescription<Skeleton>()->mHash.GetCRC());  // mhSkeleton
    ByteWriter joints;
    StoredJoint(joints, "root");
    StoredJoint(joints, "head");
    // The 8 covers the block size and the element count. With two joints of 78 bytes the block is
    // 8 + 156 = 164, and the whole stream 184.
    out.I32(int32_t(8 + joints.Size())).I32(2).Append(joints.Get());  // mNodes
    const StreamImage image = WriteImage(instance);
    EXPECT_EQ(image.mMain, out.Get());

    SkeletonInstance read;
    ASSERT_EQ(ReadBytes(read, image.With(out.Get())), eMetaOp_Succeed);
    // Stops the test here on a wrong count, so that mNodes[1] below is never indexed out of range.
    ASSERT_EQ(read.mNodes.GetSize(), 2);
    EXPECT_EQ(read.mNodes[1].mNode.GetName(), Symbol("head"));
    EXPECT_EQ(read.mhSkeleton.GetObjectName(), Symbol("guy.skl"));
    EXPECT_EQ(read.mhSkeleton.GetHandleObjectInfo()->GetLockCount(), 2);  // the written and the read lock

    { // Truncated inside the second joint.
        ConsoleCapture console;
        SkeletonInstance damaged;
        // Cutting 10 of 184 bytes leaves 174. The second joint spans bytes 106 to 184, so the cut
        // falls in its last transform, after the first joint is complete.
        EXPECT_NE(ReadBytes(damaged, image.Truncated(out.Size() - 10)), eMetaOp_Succeed);
        EXPECT_TRUE(console.Contains("ERROR"));
    }
    { // More joints announced than the bytes could hold: nothing is allocated.
        Bytes main = out.Get();
        const int32_t many = 1 << 24;
        // Offset 24 is the element count: 20 bytes of handle block, then the 4-byte size of the
        // array block. The block size stays at 164, so the count claims 16777216 joints where 156
        // bytes remain.
        std::memcpy(main.data() + 24, &many, 4);
        ConsoleCapture console;
        SkeletonInstance damaged;
        EXPECT_EQ(ReadBytes(damaged, image.With(main)), eMetaOp_Fail);
        EXPECT_TRUE(console.Contains("announced, but only"));
        EXPECT_EQ(damaged.mNodes.GetCapacity(), 0);
    }
}

TEST_F(SkeletonInstanceLayout, JointRecordsKeepTheirOwnNodes) {
    SklNodeData record;
    // The node is embedded in the record, not separately allocated. Starting at one reference
    // keeps a passing Ptr from bringing the count to zero: it goes 1, 2, 1.
    EXPECT_EQ(record.mNode.GetRefCount(), 1);
    record.mAnimPos = Vector3(1.0f, 2.0f, 3.0f);
    record.mNode.SetName(Symbol("root"));
    { // Outside references come and go without deleting the node.
        Ptr<Node> held(&record.mNode);
        EXPECT_EQ(record.mNode.GetRefCount(), 2);
    }
    EXPECT_EQ(record.mNode.GetRefCount(), 1);
    // A copy is a default record with a node of its own.
    SklNodeData copy(record);
    EXPECT_EQ(copy.mAnimPos, Vector3());
    EXPECT_EQ(copy.mAnimRot, Quaternion());
    EXPECT_EQ(copy.mNode.GetRefCount(), 1);
    EXPECT_TRUE(copy.mNode.GetName().IsEmpty());
    // Assignment copies the transforms and leaves the node.
    copy = record;
    EXPECT_EQ(copy.mAnimPos, Vector3(1.0f, 2.0f, 3.0f));
    EXPECT_TRUE(copy.mNode.GetName().IsEmpty());
    // Object data of the node goes with the record.
    copy.mNode.AddObjData(new int(5), Symbol("extra"));
    EXPECT_EQ(copy.mNode.GetObjDataCount(), 1);
}

TEST_F(SkeletonInstanceLayout, CollectsItsSkeletonAndPreloadsNothing) {
    MetaClassDescription* type = GetTypeDescription<SkeletonInstance>();
    SkeletonInstance instance;
    HandleObjectInfoSet infos;
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_CollectObjectInfos, &instance, type, nullptr, &infos), eMetaOp_Succeed);
    // The set is reused for the second run, so it has to be empty here for the later comparison to
    // prove that exactly one info was added.
    EXPECT_TRUE(infos.empty());  // no skeleton yet
    instance.mhSkeleton.SetObject(Symbol("guy.skl"));
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_CollectObjectInfos, &instance, type, nullptr, &infos), eMetaOp_Succeed);
    EXPECT_EQ(infos, HandleObjectInfoSet{instance.mhSkeleton.GetHandleObjectInfo()});
    float priority = 0.0f;
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_Preload, &instance, type, nullptr, &priority), eMetaOp_Succeed);
    // Preload reports success, yet the handle still has no object behind it, so the operation did
    // not load the skeleton.
    EXPECT_EQ(instance.mhSkeleton.GetHandleObjectInfo()->mpObject, nullptr);

    // Made and copied through the description: the copy holds its own lock.
    auto* made = static_cast<SkeletonInstance*>(type->CreateObject());
    ASSERT_NE(made, nullptr);
    // CreateObject returns an already constructed instance. Destroying it first leaves bare
    // storage, so the copy constructor does not run over a live object.
    type->mpLifecycle->mpDestroy(made);
    type->mpLifecycle->mpCopyConstruct(made, &instance);
    EXPECT_EQ(instance.mhSkeleton.GetHandleObjectInfo()->GetLockCount(), 2);
    // Ends the copy's lifetime and gives up its lock, taking the count from 2 back to 1.
    type->DeleteObject(made);
    EXPECT_EQ(instance.mhSkeleton.GetHandleObjectInfo()->GetLockCount(), 1);
}

TEST_F(SkeletonInstanceLayout, ArraysAndComputedSkeletonHandles) {
    const std::vector<String> arrayMembers = {"Baseclass_ContainerInterface", "mSize", "mCapacity"};
    for (MetaClassDescription* array :
         {GetTypeDescription<DCArray<SklNodeData>>(), GetTypeDescription<DCArray<Skeleton::Entry>>()}) {
        EXPECT_EQ(MemberNames(array), arrayMembers);
        EXPECT_EQ(OperationIds(array), (std::vector<int32_t>{74, 75, 15, 9, 10, 23, 54}))
            << array->GetCleanTypeName().c_str();
    }
    // Growing a joint array gives every moved record a fresh node.
    DCArray<SklNodeData> joints;
    joints.AddElement()->mNode.SetName(Symbol("root"));
    joints.Resize(8);
    EXPECT_EQ(joints[0].mNode.GetRefCount(), 1);

    Handle<Skeleton> guy;
    guy.SetObject(Symbol("guy.skl"));
    ComputedValueDerived<Handle<Skeleton>> value;
    value.mValue = guy;
    Handle<Skeleton> target;
    target.SetObject(Symbol("other.skl"));
    HandleObjectInfo* other = target.GetHandleObjectInfo();
    // Taken while target still refers to the info, and compared relatively because other holders
    // may add to the count. Replacing the handle must drop exactly one reference.
    const int32_t otherCount = other->GetRefCount();
    value.ApplyTo(&target, 1.0f);
    EXPECT_TRUE(target == guy);
    EXPECT_EQ(other->GetRefCount(), otherCount - 1);
}

}  // namespace skeleton_instance_test
