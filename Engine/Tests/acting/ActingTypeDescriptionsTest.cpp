// The acting types as the type system sees them: enum wrappers and their texts, the stored
// member lists, the operations and the template instances' defaults.
#include <gtest/gtest.h>

#include "acting/ActingTestSupport.h"
#include "acting/classes/ActingPaletteClass.h"
#include "acting/style/StyleGuide.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/descriptions/MetaOperation.h"

namespace acting_type_descriptions_test {

using namespace actingtest;

// Runs the type's FromString operation through its description and returns the operation's answer,
// so a test can check the answer and the value separately.
template <class Enum>
int FromText(Enum& value, const char* text) {
    const String string(text);
    // The operation takes its argument as a mutable untyped pointer, hence the cast. The string is
    // local, so it is there only for the length of the call.
    return Meta_RunOperation(eMetaOperation_FromString, &value, GetTypeDescription<Enum>(), nullptr,
                             const_cast<String*>(&string));
}

// The reverse of FromText: the operation writes its result into `text`, which means something only
// when the answer is Succeed.
template <class Enum>
int ToText(Enum& value, String& text) {
    return Meta_RunOperation(eMetaOperation_ToString, &value, GetTypeDescription<Enum>(), nullptr, &text);
}

// One row of the conversion table: the text given, the expected answer, and the value expected
// afterwards, which for a refused text is the value set beforehand.
struct EnumTextCase {
    const char* mpText;
    int mAnswer;
    int32_t mValue;
};

TEST(ActingTypeDescriptions, EnumWrappersConvertExactNamesOnly) {
    Meta_RegisterAllTypes();
    // "Talking" differs only in case and "talk" is only the start of a name, so both must be
    // refused. Those rows expect 1, the value each palette starts with, which shows that a failed
    // conversion leaves it alone. The successful rows expect 2 and 3, so they cannot pass without
    // a write.
    const EnumTextCase cases[] = {{"talking", eMetaOp_Succeed, 2}, {"listening", eMetaOp_Succeed, 3},
                                  {"Talking", eMetaOp_Fail, 1},     {"talk", eMetaOp_Fail, 1}};
    for (const EnumTextCase& c : cases) {
        ActingPalette::EnumActiveDuring palette;
        palette.mVal = 1;
        EXPECT_EQ(FromText(palette, c.mpText), c.mAnswer) << c.mpText;
        EXPECT_EQ(palette.mVal, c.mValue) << c.mpText;
        // The accent palette has an enum type of its own; the same rows check that both types give
        // a text the same number.
        ActingAccentPalette::EnumActiveDuring accent;
        accent.mVal = 1;
        EXPECT_EQ(FromText(accent, c.mpText), c.mAnswer) << c.mpText;
        EXPECT_EQ(accent.mVal, c.mValue) << c.mpText;
    }
    ActingPalette::EnumOverrun overrun;
    String text;
    // 7 has no name, so the conversion must fail rather than make up a text; 1 then gives
    // "allowed".
    overrun.mVal = 7;
    EXPECT_EQ(ToText(overrun, text), eMetaOp_Fail);
    overrun.mVal = 1;
    EXPECT_EQ(ToText(overrun, text), eMetaOp_Succeed);
    EXPECT_EQ(text, String("allowed"));
    ActingPaletteGroup::EnumIdleTransition kind;
    EXPECT_EQ(FromText(kind, "transitionEaseInOut"), eMetaOp_Succeed);
    EXPECT_EQ(kind.mVal, 2);
    ActingPalette::EnumEndOffsetRelativeTo offset;
    EXPECT_EQ(FromText(offset, "both"), eMetaOp_Succeed);
    EXPECT_EQ(offset.mVal, 3);

    // The blending type of the guides: values 0-4 with operations 6, 9, 10 and 23.
    EnumeTangentModes blending;
    EXPECT_EQ(FromText(blending, "eTangentSmooth"), eMetaOp_Succeed);
    EXPECT_EQ(blending.mVal, 3);
    // 5 is the first value past the named range 0-4.
    blending.mVal = 5;
    EXPECT_EQ(ToText(blending, text), eMetaOp_Fail);
    // The conversion data holds the address of `two` along with its type, so the variable has to
    // outlive the call. The value is 5 from the step before, so reading 2 afterwards proves the
    // write.
    const int32_t two = 2;
    MetaConvertValueData convert{&two, GetTypeDescription<int>()};
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_ConvertValue, &blending, GetTypeDescription<EnumeTangentModes>(),
                                nullptr, &convert),
              eMetaOp_Succeed);
    EXPECT_EQ(blending.mVal, 2);
    EnumeTangentModes other;
    other.mVal = 2;
    // The result starts as false, so true can come only from the operation.
    MetaAreEqualData equal{false, &other};
    Meta_RunOperation(eMetaOperation_AreEqual, &blending, GetTypeDescription<EnumeTangentModes>(), nullptr, &equal);
    EXPECT_TRUE(equal.mbEqual);
}

// Member names and operation ids are compared as whole lists, so a renamed, added, missing or
// reordered one fails.
TEST(ActingTypeDescriptions, StoredMembersAndOperationsFollowTheLayouts) {
    Meta_RegisterAllTypes();
    using Names = std::vector<String>;
    // Builds a list of String, so that it can be compared directly with what MemberNames returns.
    auto names = [](std::initializer_list<const char*> list) {
        Names out;
        for (const char* name : list)
            out.push_back(String(name));
        return out;
    };
    EXPECT_EQ(MemberNames(GetTypeDescription<ActingResource>()),
              names({"Baseclass_ActingOverridablePropOwner", "mResource", "mValidIntensityRange"}));
    EXPECT_EQ(MemberNames(GetTypeDescription<ActingAccentPalette>()),
              names({"Baseclass_ActingOverridablePropOwner", "Baseclass_UID::Owner", "mName", "mActiveDuring",
                     "mStartOffsetRange", "mValidIntensityRange", "mRandomChance", "mResourcePtrs",
                     "mGroupMembershipUID", "mFlags"}));
    EXPECT_EQ(MemberNames(GetTypeDescription<ActingPaletteGroup>()),
              names({"Baseclass_UID::Owner", "mName", "mIdle", "mTalkingIdle", "mMumbleMouth", "mWeight",
                     "mTransitionIn", "mTransitionOut", "mTransitions", "mIdleTransitionTimeOverride",
                     "mhIdleTransitionMap", "mIdleTransitionKind", "mRandomAutoMin", "mRandomAutoMax"}));
    // The order of the bases counts too: here the UID base comes before the property owner, while
    // the accent palette lists its property owner first.
    EXPECT_EQ(MemberNames(GetTypeDescription<StyleGuide>()),
              names({"Baseclass_UID::Generator", "Baseclass_ActingOverridablePropOwner", "mDefPaletteClassID",
                     "mbGeneratesLookAts", "mPaletteClassPtrs", "mFlags", "mPaletteClasses",
                     "mDefPaletteClassIndex"}));
    // For this type only the number of members is compared, not their names.
    EXPECT_EQ(MemberNames(GetTypeDescription<ActingPalette>()).size(), 20u);
    EXPECT_EQ(OperationIds(GetTypeDescription<ActingOverridablePropOwner>()), (std::vector<int32_t>{74, 75}));
    // The order of ids differs between types: the palette lists 13 after 74 and 75, the guide
    // before them.
    EXPECT_EQ(OperationIds(GetTypeDescription<ActingPalette>()), (std::vector<int32_t>{74, 75, 13}));
    EXPECT_EQ(OperationIds(GetTypeDescription<StyleGuide>()), (std::vector<int32_t>{13, 74, 75}));
    EXPECT_STREQ(GetTypeDescription<StyleGuide>()->mpExt, "style");
    // The abstract owner makes no objects.
    EXPECT_EQ(GetTypeDescription<ActingOverridablePropOwner>()->CreateObject(), nullptr);
}

// Gives these tests a suite name of their own on the ActingDataTest setup, which creates the
// handle object cache and registers the types. The plain tests above have no fixture and register
// the types themselves.
class ActingInstancesTest : public ActingDataTest {};

TEST_F(ActingInstancesTest, ListsAndHandlesOfActingTypesTakeTheirDefaults) {
    // A transition inserted without a value is a default one.
    List<ActingPaletteGroup::ActingPaletteTransition> transitions;
    transitions.InsertElement(0, nullptr, nullptr, nullptr);
    // Fatal on purpose: front() on an empty list would be undefined.
    ASSERT_EQ(transitions.size(), 1u);
    EXPECT_FLOAT_EQ(transitions.front().mPreDelay, 0.2f);
    EXPECT_FLOAT_EQ(transitions.front().mPostDelay, 0.2f);
    EXPECT_FLOAT_EQ(transitions.front().mFadeTime, 0.4f);
    EXPECT_FLOAT_EQ(transitions.front().mCenterOffset, 0.0f);

    // A guide named without its extension gets ".style".
    Handle<StyleGuide> guide;
    const String text("crab");
    ASSERT_EQ(Meta_RunOperation(eMetaOperation_FromString, &guide, GetTypeDescription<Handle<StyleGuide>>(), nullptr,
                                const_cast<String*>(&text)),
              eMetaOp_Succeed);
    // The expected name carries the extension that the StyleGuide description gives, ".style"
    // after "crab".
    EXPECT_EQ(guide.GetObjectName(), Symbol("crab.style"));
}

}  // namespace acting_type_descriptions_test
