/*
 * Checks the type descriptions of the compressed key classes, from their member lists to creating,
 * copying and deleting objects through them. The table in Cases drives both the checks of each
 * class and the registration in the fixture's SetUp, so a class added there gets both. The stream
 * tests then compare stored bytes with hand-built ones, and read an animation whose keys are found
 * by the symbol of their type name. The last test also evaluates the keys before and after a
 * refused write, to show that the refusal leaves them intact.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "animation/Animation.h"
#include "animation/compressed/TransformKeyStreams.h"  // test helper
#include "animation/compressed/CompressedKeyDescriptions.h"
#include "containers/ComputedValue.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "support/engine/ConsoleCapture.h"
#include "support/engine/LayoutTestSupport.h"

namespace compressed_key_descriptions_test {

using namespace layouttest;

// One row of the table: the expected type name, a function that gives the description, and the
// member names in their stored order, base class first. The row holds a function rather than the
// description itself, so building the table does not ask for a description.
struct KeysCase {
    const char* mpName;
    MetaClassDescription* (*mpGet)();
    std::vector<String> mMembers;
};

template <class T>
MetaClassDescription* Get() {
    return GetTypeDescription<T>();
}

// Built on the first call and kept for the whole run, so the references handed out stay valid
// between tests.
const std::vector<KeysCase>& Cases() {
    static const std::vector<KeysCase> kCases = {
        {"CompressedVector3Keys2", &Get<CompressedVector3Keys2>, {"Baseclass_AnimationValueInterfaceBase"}},
        {"CompressedQuaternionKeys2", &Get<CompressedQuaternionKeys2>, {"Baseclass_AnimationValueInterfaceBase"}},
        {"CompressedTransformKeys", &Get<CompressedTransformKeys>, {"Baseclass_AnimationValueInterfaceBase"}},
        {"CompressedSkeletonPoseKeys", &Get<CompressedSkeletonPoseKeys>,
         {"Baseclass_AnimationValueInterfaceBase", "mDataSize"}},
        {"CompressedSkeletonPoseKeys2", &Get<CompressedSkeletonPoseKeys2>, {"Baseclass_AnimationValueInterfaceBase"}},
        {"CompressedVertexPositionKeys", &Get<CompressedVertexPositionKeys>, {"Baseclass_AnimationValueInterfaceBase"}},
        {"CompressedVertexNormalKeys", &Get<CompressedVertexNormalKeys>, {"Baseclass_AnimationValueInterfaceBase"}},
    };
    return kCases;
}

// The program's start-up registers the compressed key classes before any animation is read,
// so that an animation finds them by type name; the stream cases do the same.
class CompressedKeyDescriptions : public StoredLayoutTest {
protected:
    void SetUp() override {
        StoredLayoutTest::SetUp();
        // The descriptions returned are dropped; the calls are made for the registration that
        // comes with them.
        for (const KeysCase& c : Cases())
            c.mpGet();
    }
};

TEST(CompressedKeyDescriptionsTable, EachClassListsItsBaseAndResolvesToItself) {
    for (const KeysCase& c : Cases()) {
        SCOPED_TRACE(c.mpName);
        // This suite does not use the registering fixture, so the description must be asked for
        // before the lookup by symbol below.
        MetaClassDescription* type = c.mpGet();
        EXPECT_EQ(type->GetCleanTypeName(), c.mpName);
        EXPECT_EQ(MetaClassDescription::FindBySymbol(Symbol(c.mpName)), type);
        EXPECT_EQ(type->GetFlags(), uint32_t(kMetaClass_Registered));
        EXPECT_EQ(type->mpFirstOperation, nullptr);
        EXPECT_EQ(MemberNames(type), c.mMembers);
        const MetaMemberRecord* base = type->mpFirstMember;
        EXPECT_EQ(base->mFlags, uint32_t(kMetaMember_BaseClass));
        EXPECT_EQ(base->mOffset, 0);
        EXPECT_EQ(base->mpMemberDesc, GetTypeDescription<AnimationValueInterfaceBase>());
        EXPECT_TRUE(type->InheritsFrom(GetTypeDescription<AnimationValueInterfaceBase>()));
        // Only CompressedSkeletonPoseKeys lists a second member, its mDataSize, which has to be
        // described as an int.
        if (c.mMembers.size() == 2) {
            EXPECT_EQ(base->mpNextMember->mpMemberDesc, GetTypeDescription<int>());
        }

        // Made, resolved, copied and deleted through the description.
        void* object = type->CreateObject();
        ASSERT_NE(object, nullptr);
        // CreateObject gives an untyped pointer. Casting it straight to the base class is right
        // only while the base lies at offset 0, which is checked above.
        auto* value = static_cast<AnimationValueInterfaceBase*>(object);
        EXPECT_EQ(value->GetDescription(), type);
        // One class may start with a name of its own; the other classes must start without one.
        EXPECT_TRUE(value->mName.IsEmpty() || std::string(c.mpName) == "CompressedSkeletonPoseKeys2");
        void* resolved = value;
        MetaClassDescription* resolvedType = nullptr;
        // Both arguments are in and out: the pointer goes in as the base and comes back as the
        // concrete object, with its type filled in. With the base at offset 0 the address does not
        // change.
        type->mpLifecycle->mpResolveConcrete(&resolved, &resolvedType);
        EXPECT_EQ(resolved, object);
        EXPECT_EQ(resolvedType, type);
        // A new object does not have these values, so finding them in the copy shows that they
        // were copied and not just set by a constructor.
        value->mName = Symbol("copied");
        value->mFlags = eAdditive;
        alignas(16) unsigned char storage[1024];
        // Must stop the test before the copy is constructed, since a class larger than the buffer
        // would be written past its end.
        ASSERT_LE(type->mClassSize, sizeof(storage));
        type->mpLifecycle->mpCopyConstruct(storage, object);
        auto* copy = reinterpret_cast<AnimationValueInterfaceBase*>(storage);
        EXPECT_EQ(copy->mName, Symbol("copied"));
        EXPECT_EQ(copy->mFlags, eAdditive);
        EXPECT_EQ(copy->GetDescription(), type);
        // The copy lives in a stack buffer, so it is only destroyed; the object made by
        // CreateObject is also freed, through DeleteObject.
        type->mpLifecycle->mpDestroy(storage);
        type->DeleteObject(object);
    }
}

TEST(CompressedKeyDescriptionsTable, NewKeysHoldNoKeysAndGiveNothing) {
    const float weight = 1.0f;
    std::unique_ptr<CompressedVector3Keys2> vectors(
        static_cast<CompressedVector3Keys2*>(GetTypeDescription<CompressedVector3Keys2>()->CreateObject()));
    ComputedValue<Vector3> vector;
    // Starts away from zero, so the zero vector expected below must have been written by the call.
    vector.mValue = Vector3(5, 5, 5);
    vectors->ComputeValue(&vector, nullptr, 1.0f, &weight);
    EXPECT_EQ(vector.mValue, Vector3(0, 0, 0));
    EXPECT_EQ(vector.mContribution, 0.0f);

    std::unique_ptr<CompressedVertexNormalKeys> normals(
        static_cast<CompressedVertexNormalKeys*>(GetTypeDescription<CompressedVertexNormalKeys>()->CreateObject()));
    ComputedValue<CompressedVertexNormalKeys::Sample> sample;
    // Set to 1 first, so that the 0 expected below shows keys without data clearing the
    // contribution.
    sample.mContribution = 1.0f;
    normals->ComputeValue(&sample, nullptr, 0.5f, &weight);
    EXPECT_EQ(sample.mContribution, 0.0f);
    EXPECT_EQ(normals->GetKeyCount(), 0);

    std::unique_ptr<CompressedSkeletonPoseKeys> poses(
        static_cast<CompressedSkeletonPoseKeys*>(GetTypeDescription<CompressedSkeletonPoseKeys>()->CreateObject()));
    EXPECT_FALSE(poses->IsValid());
    EXPECT_EQ(poses->GetDataSize(), 0u);
    std::unique_ptr<CompressedSkeletonPoseKeys2> poses2(
        static_cast<CompressedSkeletonPoseKeys2*>(GetTypeDescription<CompressedSkeletonPoseKeys2>()->CreateObject()));
    EXPECT_EQ(poses2->mName, Symbol("SkeletonPose"));
    EXPECT_EQ(poses2->GetType(), eValueKind_SkeletonPose);
}

TEST_F(CompressedKeyDescriptions, AMetaStreamHoldsTheNameAndFlags) {
    // The base-class member in a block of its own; the first generation's size after it.
    CompressedTransformKeys transform;
    transform.mName = Symbol("root");
    transform.mFlags = eAdditive;
    // The block size is 4 for the size word, 8 for the name's CRC and 4 for the flags: 16.
    const Bytes base = ByteWriter().I32(16).U64(Symbol("root").GetCRC()).I32(eAdditive).Get();
    const StreamImage image = WriteImage(transform);
    EXPECT_EQ(image.mMain, base);
    CompressedTransformKeys read;
    ASSERT_EQ(ReadBytes(read, image.With(base)), eMetaOp_Succeed);
    EXPECT_EQ(read.mName, Symbol("root"));
    EXPECT_EQ(read.mFlags, eAdditive);

    CompressedSkeletonPoseKeys poses;
    poses.mName = Symbol("pose");
    // The first zero is the flags and ends the 16-byte block; the second is the data size, stored
    // after the block and not counted in it.
    const Bytes posesMain = ByteWriter().I32(16).U64(Symbol("pose").GetCRC()).I32(0).I32(0).Get();
    const StreamImage posesImage = WriteImage(poses);
    EXPECT_EQ(posesImage.mMain, posesMain);
    CompressedSkeletonPoseKeys posesRead;
    ASSERT_EQ(ReadBytes(posesRead, posesImage.With(posesMain)), eMetaOp_Succeed);
    EXPECT_EQ(posesRead.mName, Symbol("pose"));
    EXPECT_FALSE(posesRead.IsValid());  // a size alone attaches no block
}

TEST_F(CompressedKeyDescriptions, AnAnimationFindsCompressedKeysByName) {
    // An animation (layout 5) of one CompressedTransformKeys "root", its streams written by
    // hand: the value stream's size and bytes, the time stream's size and bytes.
    const BitPacker values = transformkeys::OneKeyValues();
    const BitPacker times = transformkeys::OneKeyTime();
    ByteWriter keys;
    // Each stream's size is stored in one byte, so a hand-written stream here can be at most 255
    // bytes long.
    keys.U8(static_cast<uint8_t>(values.bytes.size())).Raw(values.bytes.data(), values.bytes.size());
    keys.U8(static_cast<uint8_t>(times.bytes.size())).Raw(times.bytes.data(), times.bytes.size());
    const uint16_t one = 1, zero = 0;
    ByteWriter body;
    body.I32(1).I32(32).I32(1).U64(Symbol("CompressedTransformKeys").GetCRC());
    body.Raw(&one, 2).Raw(&zero, 2).Append(keys.Get()).I32(eBehaviour1).Raw(&zero, 2).U64(Symbol("root").GetCRC());
    const Bytes block = ByteWriter().I32(static_cast<int32_t>(4 + body.Get().size())).Append(body.Get()).Get();

    Animation empty;
    empty.mName = Symbol("walk");
    empty.mLength = 1.0f;
    // Writing an animation without values supplies the leading bytes, name and length included, so
    // only the block of values has to be spelled by hand.
    const StreamImage image = WriteImage(empty);
    // The block of an animation without values is the last 18 bytes of the image. It is cut off
    // and the hand-made block put in its place; if the size of that empty block changes, this sum
    // has to change too, or the cut falls in the wrong place.
    constexpr size_t kEmptyBlock = 4 + 4 + 4 + 4 + 2;
    Bytes main(image.mMain.begin(), image.mMain.end() - kEmptyBlock);
    main.insert(main.end(), block.begin(), block.end());

    Animation read;
    ASSERT_EQ(ReadBytes(read, image.With(main)), eMetaOp_Succeed);
    ASSERT_EQ(read.mValues.GetSize(), 1);
    // A plain pointer into the animation, good only while read lives. It is used again after the
    // failed write.
    AnimationValueInterfaceBase* value = read.mValues[0].Get();
    EXPECT_EQ(value->GetDescription(), GetTypeDescription<CompressedTransformKeys>());
    EXPECT_EQ(value->mName, Symbol("root"));
    ComputedValue<Transform> out;
    const float weight = 0.75f;
    value->ComputeValue(&out, nullptr, 0.5f, &weight);
    // The expected rotation is of unit length: with squared length 1 + 0.25 = 1.25, the x part 0.5
    // becomes 0.5 / 1.118, about 0.447.
    const float n = std::sqrt(1.25f);
    EXPECT_NEAR(out.mValue.mRot.x, 0.5f / n, 1e-6f);
    EXPECT_NEAR(out.mValue.mTrans.y, -0.5f, 1e-6f);
    EXPECT_EQ(out.mContribution, 0.75f);

    // The keys are read-only: writing the animation fails with a message and the keys keep
    // their streams.
    {
        ConsoleCapture console;
        // Starts as success, so the check below passes only if the write itself reports something
        // else.
        int answer = eMetaOp_Succeed;
        WriteImage(read, &answer);
        EXPECT_NE(answer, eMetaOp_Succeed);
        EXPECT_TRUE(console.Contains("read-only"));
    }
    // A fresh output at the same time and weight, so nothing left over from the first evaluation
    // can satisfy the check.
    ComputedValue<Transform> again;
    value->ComputeValue(&again, nullptr, 0.5f, &weight);
    EXPECT_NEAR(again.mValue.mTrans.y, -0.5f, 1e-6f);
}

}  // namespace compressed_key_descriptions_test
