// Joint keys in the game-data tool's readable property sets: "balljoint" and "hingejoint"
// statements and the fields they set; statements that do not read leave the set as it was.
#include <gtest/gtest.h>

#include <string>

#include "PropertySetSource.h"
#include "animation/idles/IdleSlotDefaults.h"
#include "animation/skeletal/JointKey.h"
#include "containers/Set.h"
#include "meta/containers/SetDescription.h"
#include "meta/registration/MetaRegistration.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/propertyset/PropertySet.h"

namespace joint_key_source_test {

class JointKeySource : public ::testing::Test {
protected:
    void SetUp() override {
        Meta_RegisterAllTypes();
        ASSERT_TRUE(HandleObjectCache::Create());
    }
    void TearDown() override { HandleObjectCache::Destroy(); }
    bool Apply(const std::string& line) {
        mError.clear();
        return ApplyPropertySetStatement(line, mSet, &mError);
    }
    PropertySet mSet;
    std::string mError;
};

TEST_F(JointKeySource, BallAndHingeKeysTakeTheirFields) {
    ASSERT_TRUE(Apply("balljoint Elbow L = bend 60; rotation parent 90 -1; translation root 2 4")) << mError;
    const BallJointKey* ball = mSet.GetKeyValue<BallJointKey>(Symbol("Elbow L"), false);
    ASSERT_NE(ball, nullptr);
    EXPECT_TRUE(ball->mAngleConstraint_Enabled);
    EXPECT_FLOAT_EQ(ball->mAngleConstraint_MaxBendAngle, 60.0f);
    EXPECT_TRUE(ball->mRotationConstraint_Enabled);
    EXPECT_EQ(ball->mRotationConstraint_ReferenceFrame, JointKey::eReferenceFrame_Parent);
    EXPECT_FLOAT_EQ(ball->mRotationConstraint_MaxAngularVelocity, 90.0f);
    EXPECT_FLOAT_EQ(ball->mRotationConstraint_MaxAngularAcceleration, -1.0f);
    EXPECT_TRUE(ball->mTranslationConstraint_Enabled);
    EXPECT_EQ(ball->mTranslationConstraint_ReferenceFrame, JointKey::eReferenceFrame_Root);
    EXPECT_FLOAT_EQ(ball->mTranslationConstraint_MaxVelocity, 2.0f);
    EXPECT_FLOAT_EQ(ball->mTranslationConstraint_MaxAcceleration, 4.0f);
    EXPECT_TRUE(ball->mBoneLengthConstraint_Enabled);  // the default stays

    ASSERT_TRUE(Apply("hingejoint Knee L = bend 10 120; length 0.5 0 rest")) << mError;
    const HingeJointKey* hinge = mSet.GetKeyValue<HingeJointKey>(Symbol("Knee L"), false);
    ASSERT_NE(hinge, nullptr);
    EXPECT_FLOAT_EQ(hinge->mAngleConstraint_MaxBendInAngle, 10.0f);
    EXPECT_FLOAT_EQ(hinge->mAngleConstraint_MaxBendOutAngle, 120.0f);
    EXPECT_TRUE(hinge->mBoneLengthConstraint_RestRelative);
    EXPECT_FLOAT_EQ(hinge->mBoneLengthConstraint_NodeInverseMass, 0.5f);
    EXPECT_FLOAT_EQ(hinge->mBoneLengthConstraint_ParentInverseMass, 0.0f);
    EXPECT_FALSE(hinge->mRotationConstraint_Enabled);

    // No fields: the key's defaults; "nolength" frees the bone.
    ASSERT_TRUE(Apply("hingejoint Wrist = ")) << mError;
    const HingeJointKey* plain = mSet.GetKeyValue<HingeJointKey>(Symbol("Wrist"), false);
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(plain->mAngleConstraint_Enabled);
    EXPECT_TRUE(plain->mBoneLengthConstraint_Enabled);
    ASSERT_TRUE(Apply("balljoint Wrist2 = nolength")) << mError;
    EXPECT_FALSE(mSet.GetKeyValue<BallJointKey>(Symbol("Wrist2"), false)->mBoneLengthConstraint_Enabled);
}

TEST_F(JointKeySource, BadFieldsAreRefusedAndNothingIsSet) {
    const char* bad[] = {
        "balljoint A = bend",                 // a number missing
        "balljoint A = bend 10 20",           // a ball has one angle
        "hingejoint A = bend 10",             // a hinge has two
        "balljoint A = rotation sideways 1 2",  // no such frame
        "balljoint A = rotation parent 1",    // a limit missing
        "balljoint A = length 1 1 loose",     // only "rest" may follow
        "balljoint A = twist 3",              // no such field
        "balljoint A = bend x",               // not a number
    };
    for (const char* line : bad) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(Apply(line));
        EXPECT_NE(mError.find("joint key"), std::string::npos) << mError;
        EXPECT_FALSE(mSet.HasKey(Symbol("A"), false));
    }
}

}  // namespace joint_key_source_test

namespace idle_slot_source_test {

// "idleslot <key> = <base priority>": the slot's defaults with that priority; anything but a
// whole number is refused and sets nothing.
TEST(IdleSlotSource, AStatementGivesTheSlotsDefaultsWithItsPriority) {
    Meta_RegisterAllTypes();
    PropertySet set;
    std::string error;
    ASSERT_TRUE(ApplyPropertySetStatement("idleslot Idle Defaults: Background Slot = -998", set, &error)) << error;
    const IdleSlotDefaults* defaults = set.GetKeyValue<IdleSlotDefaults>(Symbol("Idle Defaults: Background Slot"), false);
    ASSERT_NE(defaults, nullptr);
    EXPECT_EQ(defaults->mBasePriority, -998);
    EXPECT_EQ(defaults->mTransitionOutDefault, IdleTransitionSettings(0.25f, IdleTransitionSettings::eStyleEased));
    for (const char* bad : {"idleslot Slot = high", "idleslot Slot = ", "idleslot Slot = 1.5"}) {
        EXPECT_FALSE(ApplyPropertySetStatement(bad, set, &error)) << bad;
        EXPECT_NE(error.find("idleslot"), std::string::npos) << bad;
    }
    EXPECT_EQ(set.GetKeyValue<IdleSlotDefaults>(Symbol("Slot"), false), nullptr);
}

}  // namespace idle_slot_source_test

namespace symbols_source_test {

// "symbols <key> = a, b": a Set<Symbol> of the names, each once, empty names left out.
TEST(SymbolsSource, NamesBecomeASetOfSymbols) {
    Meta_RegisterAllTypes();
    PropertySet set;
    std::string error;
    ASSERT_TRUE(ApplyPropertySetStatement("symbols Affector - Groups = rope, sea,, rope", set, &error)) << error;
    const Set<Symbol>* groups = set.GetKeyValue<Set<Symbol>>(Symbol("Affector - Groups"), false);
    ASSERT_NE(groups, nullptr);
    EXPECT_EQ(groups->size(), 2u);
    EXPECT_EQ(groups->count(Symbol("rope")), 1u);
    EXPECT_EQ(groups->count(Symbol("sea")), 1u);
    ASSERT_TRUE(ApplyPropertySetStatement("symbols None = ", set, &error)) << error;
    ASSERT_NE(set.GetKeyValue<Set<Symbol>>(Symbol("None"), false), nullptr);
    EXPECT_TRUE(set.GetKeyValue<Set<Symbol>>(Symbol("None"), false)->empty());
}

}  // namespace symbols_source_test
