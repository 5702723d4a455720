/*
 * Checks how LightType behaves when it is reached through its reflection description. One test
 * runs the FromString operation on a table of texts, then walks the member's linked list of value
 * names. The other creates values through the description, directly and as a PropertySet key, and
 * reads back their starting number.
 */
#include <gtest/gtest.h>

#include "core/text/String.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "render/lighting/LightType.h"
#include "resource/propertyset/PropertySet.h"

TEST(LightType, TextConversionIgnoresCaseAndKeepsItsOwnSpellings) {
    struct Case {
        const char* mpText;
        int32_t mValue;  // -1: refused
    };
    // The accepted spellings differ from the description's names: "directional casting shadows"
    // gives 3, while "Directional shadows", the name listed for 3, is refused. A trailing space
    // also refuses.
    const Case cases[] = {
        {"point light", 1},          {"GOBO COLOR", 6},          {"Directional", 0},
        {"Directional scene shadows", 9}, {"directional casting shadows", 3}, {"Point casting shadows", 4},
        {"Lightmap Specular", 10},   {"Directional shadows", -1}, {"Point shadows", -1},
        {"Point Light ", -1},        {"", -1},
    };
    for (const Case& c : cases) {
        LightType type;
        // 42 matches no row, so a refused text that still wrote to the member would be caught
        // below.
        type.mLightType = 42;
        String text(c.mpText);
        const int result = Meta_RunOperation(eMetaOperation_FromString, &type, GetTypeDescription<LightType>(), nullptr,
                                             &text);
        EXPECT_EQ(result == eMetaOp_Succeed, c.mValue >= 0) << c.mpText;
        EXPECT_EQ(type.mLightType, c.mValue >= 0 ? c.mValue : 42) << c.mpText;
    }
    // The description's own names for 3 and 4 are those the key shows.
    const MetaMemberRecord* member = GetTypeDescription<LightType>()->FindMember("mLightType");
    ASSERT_NE(member, nullptr);
    int names = 0;
    for (const MetaValueName* name = member->mpFirstValueName; name != nullptr; name = name->mpNext) {
        ++names;
        if (name->mValue == 3) {
            EXPECT_STREQ(name->mpName, "Directional shadows");
        }
    }
    // The loop checks nothing if no name carries 3; the count catches a list that is empty,
    // shortened or extended.
    EXPECT_EQ(names, 11);
}

// A value made through the description starts as 0, the number an int32 starts as: a key of
// this type added without a value holds 0 ("Directional").
TEST(LightType, MadeThroughItsDescriptionStartsAtZero) {
    MetaClassDescription* desc = GetTypeDescription<LightType>();
    void* created = desc->CreateObject();
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(static_cast<LightType*>(created)->mLightType, 0);
    // Created by the description, so destroyed through it too.
    desc->DeleteObject(created);
    PropertySet props;
    void* value = props.CreateKeyValue(Symbol("Kind"), desc);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(static_cast<LightType*>(value)->mLightType, 0);
}
