/*
 * Checks how named integer values are described, and how they are turned into text, read from it,
 * converted and compared. The names hang as a list on the reflected integer member, and the first
 * test fixes that list for the two wrappers and for TextAlignmentType. The other tests run
 * operations through one helper that takes the description from the value's static type. Unknown
 * names are handled in two ways: the horizontal wrapper fails silently, while TextAlignmentType
 * prints a message and still answers success.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "core/console/ConsoleBase.h"
#include "core/text/String.h"
#include "meta/reflection/values/EnumBase.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/registration/MetaRegistration.h"
#include "meta/reflection/values/TextAlignmentType.h"
#include "support/engine/ConsoleCapture.h"

namespace {

class EnumWrapper : public ::testing::Test {
protected:
    void SetUp() override { Meta_RegisterAllTypes(); }
};

// "name=value" pairs of a member's value-name list in list order.
String ValueNames(const MetaMemberRecord* member) {
    // Blanks go between pairs only. The member itself must not be null, since its list is read at
    // once.
    String text;
    for (const MetaValueName* value = member->mpFirstValueName; value != nullptr; value = value->mpNext)
        text += String::Format("%s%s=%d", text.empty() ? "" : " ", value->mpName, value->mValue);
    return text;
}

// What `userData` must point to depends on `id`: a String for the two text operations, a
// MetaConvertValueData for a conversion. It is passed untyped, so the compiler does not catch a
// mismatch.
template <class T>
int RunOn(int32_t id, T& value, void* userData) {
    return Meta_RunOperation(id, &value, GetTypeDescription<T>(), nullptr, userData);
}

}  // namespace

TEST_F(EnumWrapper, DescriptionsListValuesLastDeclaredFirst) {
    MetaClassDescription* horizontal = GetTypeDescription<EnumHTextAlignmentType>();
    EXPECT_EQ(horizontal->GetFlags(), 0x8008u | kMetaClass_Registered);
    MetaMemberRecord* value = horizontal->mpFirstMember;
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(value->mpName, "mVal");
    EXPECT_EQ(value->mFlags, kMetaMember_EnumValues);
    EXPECT_EQ(value->mpMemberDesc, GetTypeDescription<int>());
    EXPECT_EQ(ValueNames(value), "Right Justified=3 Centered=2 Left Justified=1 None=0");
    // The base class sits in the same list as a record of its own, after mVal, and is told from a
    // data member by its flag.
    MetaMemberRecord* base = value->mpNextMember;
    ASSERT_NE(base, nullptr);
    EXPECT_STREQ(base->mpName, "Baseclass_EnumBase");
    EXPECT_EQ(base->mFlags, kMetaMember_BaseClass);
    EXPECT_TRUE(horizontal->InheritsFrom(GetTypeDescription<EnumBase>()));
    EXPECT_EQ(ValueNames(GetTypeDescription<EnumVTextAlignmentType>()->mpFirstMember),
              "Bottom=3 Middle=2 Top=1 None=0");
    EXPECT_EQ(GetTypeDescription<EnumBase>()->GetFlags(), 0x21u | kMetaClass_Registered);
    // One byte is the size C++ gives a class without data.
    EXPECT_EQ(GetTypeDescription<EnumBase>()->mClassSize, 1u);

    MetaClassDescription* alignment = GetTypeDescription<TextAlignmentType>();
    EXPECT_EQ(alignment->GetFlags(), kMetaClass_Registered);
    EXPECT_STREQ(alignment->mpFirstMember->mpName, "mAlignmentType");
    // Here the values are separate bits, horizontal ones in 1 to 4 and vertical ones in 8 to 32.
    // The wrappers count from 0 to 3 instead, so Right Justified is 4 here but 3 there, and the
    // numbers cannot be exchanged directly.
    EXPECT_EQ(ValueNames(alignment->mpFirstMember),
              "Bottom=32 Middle=16 Top=8 Right Justified=4 Centered=2 Left Justified=1 None=0");
}

TEST_F(EnumWrapper, TextEqualityAndConversion) {
    EnumHTextAlignmentType horizontal;
    String text("Centered");
    EXPECT_EQ(RunOn(eMetaOperation_FromString, horizontal, &text), eMetaOp_Succeed);
    EXPECT_EQ(horizontal.mVal, 2);
    String out;
    EXPECT_EQ(RunOn(eMetaOperation_ToString, horizontal, &out), eMetaOp_Succeed);
    EXPECT_EQ(out, "Centered");
    { // A name with other letter case, or a value without a name, answers 0, prints nothing
      // and leaves the console at level 0 without a channel.
        ConsoleBase& console = ConsoleBase::Get();
        ConsoleCapture capture(console);
        // Level and channel are set to something else first, so that the reset done by the failing
        // operation can be seen.
        console.SetLevel(3);
        console.SetChannel("ScriptError");
        String lower("centered");
        EXPECT_EQ(RunOn(eMetaOperation_FromString, horizontal, &lower), eMetaOp_Fail);
        // Still the 2 read from "Centered" above.
        EXPECT_EQ(horizontal.mVal, 2);
        EXPECT_EQ(console.GetLevel(), 0);
        EXPECT_EQ(console.GetChannel(), nullptr);
        // Set again because the first failure has already reset both.
        console.SetLevel(3);
        console.SetChannel("ScriptError");
        // No name in the list has the value 17.
        horizontal.mVal = 17;
        String unnamed("kept");
        EXPECT_EQ(RunOn(eMetaOperation_ToString, horizontal, &unnamed), eMetaOp_Fail);
        EXPECT_EQ(unnamed, "kept");
        EXPECT_EQ(console.GetLevel(), 0);
        EXPECT_EQ(console.GetChannel(), nullptr);
        // Covers both failures, as the capture has been active since before the first.
        EXPECT_EQ(capture.GetLineCount(), 0u);
    }
    int32_t three = 3;
    MetaConvertValueData data{&three, GetTypeDescription<int>()};
    EXPECT_EQ(RunOn(eMetaOperation_ConvertValue, horizontal, &data), eMetaOp_Succeed);
    EXPECT_EQ(horizontal.mVal, 3);
    // From the other wrapper's source type the default conversion applies.
    TextAlignmentType alignment{16};
    // The number is not copied: 16 is called "Middle" in the source type, and the vertical
    // wrapper's "Middle" is 2.
    EnumVTextAlignmentType vertical;
    MetaConvertValueData fromAlignment{&alignment, GetTypeDescription<TextAlignmentType>()};
    EXPECT_EQ(RunOn(eMetaOperation_ConvertValue, vertical, &fromAlignment), eMetaOp_Succeed);
    EXPECT_EQ(vertical.mVal, 2);

    EnumHTextAlignmentType other;
    // Matches the 3 that the conversion from int left in `horizontal`.
    other.mVal = 3;
    EXPECT_TRUE(Meta_AreEqual(&horizontal, &other, GetTypeDescription<EnumHTextAlignmentType>()));
    other.mVal = 1;
    EXPECT_FALSE(Meta_AreEqual(&horizontal, &other, GetTypeDescription<EnumHTextAlignmentType>()));
}

TEST_F(EnumWrapper, TextAlignmentFromExactNames) {
    struct Case {
        const char* mpText;
        int32_t mExpected;
    };
    const Case cases[] = {{"Centered", 2}, {"Left Justified", 1}, {"Right Justified", 4}, {"Top", 8},
                          {"Middle", 16},  {"Bottom", 32},        {"None", 0}};
    for (const Case& c : cases) {
        // No case expects 99, so an operation that writes nothing fails the comparison.
        TextAlignmentType alignment{99};
        String text(c.mpText);
        EXPECT_EQ(RunOn(eMetaOperation_FromString, alignment, &text), eMetaOp_Succeed);
        EXPECT_EQ(alignment.mAlignmentType, c.mExpected) << c.mpText;
    }
    { // Other texts are printed and leave the value unchanged; the answer is still 1.
        ConsoleCapture console;
        // Covers a different letter case, two names in one text, and no text. Names are not
        // combined: "Left Justified Top" does not become 1 + 8 = 9.
        for (const char* text : {"centered", "Left Justified Top", ""}) {
            TextAlignmentType alignment{1};
            String source(text);
            // The result does not tell a refused text from an accepted one; only the printed
            // message and the unchanged value do.
            EXPECT_EQ(RunOn(eMetaOperation_FromString, alignment, &source), eMetaOp_Succeed);
            EXPECT_EQ(alignment.mAlignmentType, 1) << text;
        }
        EXPECT_TRUE(console.Contains("Left Justified Top"));
    }
}
