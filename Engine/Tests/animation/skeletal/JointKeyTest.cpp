/*
 * Pins down the defaults of the joint keys, the member and value names in their type descriptions,
 * and their stored form. The plain tests look at objects and descriptions in memory. The fixture
 * tests write through a stream and read into fresh objects, once against hand-written bytes and
 * once with both key types in a single property set.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "animation/skeletal/JointKey.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/propertyset/PropertySet.h"
#include "support/engine/LayoutTestSupport.h"

namespace joint_key_test {

using layouttest::Bytes;
using layouttest::ByteWriter;

class JointKeyLayout : public layouttest::StoredLayoutTest {};

// Walks the type's linked member list and, for the member of that name, its chain of value names,
// keeping the chain's order. An unknown member gives an empty vector. The returned pointers are
// the description's own strings, not copies, and the type must not be null.
std::vector<const char*> ValueNamesWalked(MetaClassDescription* type, const char* memberName) {
    std::vector<const char*> names;
    for (const MetaMemberRecord* member = type->mpFirstMember; member != nullptr; member = member->mpNextMember)
        if (String(member->mpName) == memberName)
            for (const MetaValueName* name = member->mpFirstValueName; name != nullptr; name = name->mpNext)
                names.push_back(name->mpName);
    return names;
}

TEST(JointKey, ANewKeyKeepsTheBoneLengthAndLeavesEveryLimitOpen) {
    MetaClassDescription* type = GetTypeDescription<BallJointKey>();
    // The key is made through the description's creation operation rather than a plain constructor
    // call, so the defaults below are those a generically created key gets. The unique_ptr takes
    // ownership of it.
    std::unique_ptr<BallJointKey> key(static_cast<BallJointKey*>(type->mpLifecycle->mpCreate()));
    ASSERT_NE(key, nullptr);
    EXPECT_TRUE(key->mBoneLengthConstraint_Enabled);
    EXPECT_FALSE(key->mBoneLengthConstraint_RestRelative);
    EXPECT_EQ(key->mBoneLengthConstraint_NodeInverseMass, 1.0f);
    EXPECT_EQ(key->mBoneLengthConstraint_ParentInverseMass, 1.0f);
    EXPECT_FALSE(key->mAngleConstraint_Enabled || key->mTranslationConstraint_Enabled || key->mRotationConstraint_Enabled);
    // Angles start at 0, whereas the velocity and acceleration limits start at -1.
    EXPECT_EQ(key->mAngleConstraint_MaxBendAngle, 0.0f);
    for (float limit : {key->mTranslationConstraint_MaxVelocity, key->mTranslationConstraint_MaxAcceleration,
                        key->mRotationConstraint_MaxAngularVelocity, key->mRotationConstraint_MaxAngularAcceleration})
        EXPECT_EQ(limit, -1.0f);
    EXPECT_EQ(key->mTranslationConstraint_ReferenceFrame, JointKey::eReferenceFrame_World);
    EXPECT_EQ(key->mRotationConstraint_ReferenceFrame, JointKey::eReferenceFrame_World);
    const HingeJointKey hinge;
    EXPECT_EQ(hinge.mAngleConstraint_MaxBendInAngle, 0.0f);
    EXPECT_EQ(hinge.mAngleConstraint_MaxBendOutAngle, 0.0f);
    EXPECT_EQ(hinge.mRotationConstraint_MaxAngularAcceleration, -1.0f);
}

TEST(JointKey, DescriptionsListTheAngleLimitsAfterTheAngleSwitch) {
    const std::vector<String> ball = layouttest::MemberNames(GetTypeDescription<BallJointKey>());
    // Four bone length members, two for the angle, then four each for translation and rotation
    // make 14. The hinge's second angle makes 15 and moves what follows it up by one. The size is
    // asserted first because the indices below rely on it.
    ASSERT_EQ(ball.size(), 14u);
    EXPECT_EQ(ball[4], "mAngleConstraint_Enabled");
    EXPECT_EQ(ball[5], "mAngleConstraint_MaxBendAngle");
    EXPECT_EQ(ball[6], "mTranslationConstraint_Enabled");
    EXPECT_EQ(ball[13], "mRotationConstraint_MaxAngularAcceleration");
    const std::vector<String> hinge = layouttest::MemberNames(GetTypeDescription<HingeJointKey>());
    ASSERT_EQ(hinge.size(), 15u);
    EXPECT_EQ(hinge[5], "mAngleConstraint_MaxBendInAngle");
    EXPECT_EQ(hinge[6], "mAngleConstraint_MaxBendOutAngle");
    EXPECT_EQ(GetTypeDescription<HingeJointKey>()->GetCleanTypeName(), "HingeJointKey");
    // Each reference frame has its own names, met newest first.
    for (const char* member : {"mTranslationConstraint_ReferenceFrame", "mRotationConstraint_ReferenceFrame"}) {
        // The layout tests store World as 0, Root as 1 and Parent as 2, so this walk runs from the
        // highest value down. A chain that had collected the names of both frames would hold six,
        // not three.
        const std::vector<const char*> names = ValueNamesWalked(GetTypeDescription<BallJointKey>(), member);
        ASSERT_EQ(names.size(), 3u) << member;
        EXPECT_STREQ(names[0], "Parent");
        EXPECT_STREQ(names[2], "World");
    }
}

TEST(JointKey, AKeyReachedThroughItsBaseReportsTheWholeKey) {
    HingeJointKey hinge;
    JointKey* base = &hinge;
    // The resolver gets the base pointer as an untyped address and must overwrite both arguments.
    // The type starts as null, so a match below proves that the call filled it in.
    void* object = base;
    MetaClassDescription* type = nullptr;
    GetTypeDescription<HingeJointKey>()->mpLifecycle->mpResolveConcrete(&object, &type);
    EXPECT_EQ(object, static_cast<void*>(&hinge));
    EXPECT_EQ(type, GetTypeDescription<HingeJointKey>());
    // Asked through a JointKey pointer, the object must still answer with its own type, not the
    // base's.
    EXPECT_EQ(base->GetMetaClassDescription(), GetTypeDescription<HingeJointKey>());
}

TEST_F(JointKeyLayout, ABallJointKeyIsStoredMemberByMember) {
    BallJointKey key;
    key.mBoneLengthConstraint_RestRelative = true;
    key.mBoneLengthConstraint_NodeInverseMass = 0.5f;
    key.mAngleConstraint_Enabled = true;
    key.mAngleConstraint_MaxBendAngle = 45.0f;
    key.mTranslationConstraint_ReferenceFrame = JointKey::eReferenceFrame_Parent;
    key.mRotationConstraint_Enabled = true;
    key.mRotationConstraint_ReferenceFrame = JointKey::eReferenceFrame_Root;
    key.mRotationConstraint_MaxAngularVelocity = 90.0f;
    // One row per constraint, in member order. A constraint that is switched off still stores all
    // its fields: translation is '0' here, yet its frame 2 (Parent) and both -1 limits are
    // written. The two frames differ, 2 and 1, so exchanging them would show.
    const Bytes body = ByteWriter()
                           .U8('1').U8('1').F32(0.5f).F32(1.0f)
                           .U8('1').F32(45.0f)
                           .U8('0').I32(2).F32(-1.0f).F32(-1.0f)
                           .U8('1').I32(1).F32(90.0f).F32(-1.0f)
                           .Get();
    const layouttest::StreamImage image = layouttest::WriteImage(key);
    EXPECT_EQ(image.mMain, body);  // the stream's top object: no block of its own

    BallJointKey read;
    ASSERT_EQ(layouttest::ReadBytes(read, image.With(body)), eMetaOp_Succeed);
    EXPECT_TRUE(read.mBoneLengthConstraint_RestRelative);
    EXPECT_EQ(read.mBoneLengthConstraint_NodeInverseMass, 0.5f);
    EXPECT_EQ(read.mAngleConstraint_MaxBendAngle, 45.0f);
    EXPECT_EQ(read.mTranslationConstraint_ReferenceFrame, JointKey::eReferenceFrame_Parent);
    EXPECT_EQ(read.mRotationConstraint_ReferenceFrame, JointKey::eReferenceFrame_Root);
    EXPECT_EQ(read.mRotationConstraint_MaxAngularVelocity, 90.0f);
    EXPECT_EQ(read.mRotationConstraint_MaxAngularAcceleration, -1.0f);
}

// No bytes are written by hand here: the set reads back its own output. This catches a lost or
// mixed-up key, while the exact layout is left to the test above.
TEST_F(JointKeyLayout, JointKeysTravelInAPropertySet) {
    PropertySet set;
    HingeJointKey hinge;
    hinge.mAngleConstraint_MaxBendOutAngle = 30.0f;
    set.SetKeyValue(Symbol("Knee"), hinge);
    BallJointKey ball;
    // Each key changes one field from its default, so a key that was merely default-constructed on
    // reading would not pass.
    ball.mBoneLengthConstraint_Enabled = false;
    set.SetKeyValue(Symbol("Hip"), ball);
    const layouttest::StreamImage image = layouttest::WriteImage(set);

    PropertySet read;
    ASSERT_EQ(layouttest::ReadBytes(read, image.With(image.mMain)), eMetaOp_Succeed);
    ASSERT_NE(read.GetKeyValue<HingeJointKey>(Symbol("Knee")), nullptr);
    EXPECT_EQ(read.GetKeyValue<HingeJointKey>(Symbol("Knee"))->mAngleConstraint_MaxBendOutAngle, 30.0f);
    ASSERT_NE(read.GetKeyValue<BallJointKey>(Symbol("Hip")), nullptr);
    EXPECT_FALSE(read.GetKeyValue<BallJointKey>(Symbol("Hip"))->mBoneLengthConstraint_Enabled);
    // An untouched limit must come back as -1 and not as zero.
    EXPECT_EQ(read.GetKeyValue<BallJointKey>(Symbol("Hip"))->mTranslationConstraint_MaxVelocity, -1.0f);
}

}  // namespace joint_key_test
