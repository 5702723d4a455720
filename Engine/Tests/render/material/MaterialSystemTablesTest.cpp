/*
 * Checks the fixed lookup tables of the material system and the small functions that work on them.
 * The tests pin single rows, the answers at and beyond the table ends, and the conversions between
 * component counts, kinds and swizzles. Failed lookups follow a pattern: a function returning a
 * row or type gives null, one returning an index or kind gives -1, and a name comes back as an
 * empty string. A few functions answer 0 instead.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/math/colour/Color.h"
#include "core/math/vectors/Vector3.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "render/material/MaterialSystemTables.h"

namespace material_tables_test {

using T = MaterialSystemTables;

// Unknown, empty and null names all give -1. The valid indices run from 0 to 42, and an unnamed
// row inside that range is still returned as a row, so callers have to check mpName as well as the
// pointer.
TEST(MaterialSystemTables, ChannelsAnswerByNameAndIndex) {
    struct Case {
        const char* name;
        int32_t index;
    } cases[] = {{"Opacity", 38}, {"Gloss", 7}, {"SurfaceNormal", 0}, {"SmoothSurfaceNormal", 42},
                 {"TexCoord3", 17}, {"NoSuchChannel", -1}, {"", -1}, {nullptr, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(T::FindChannel(c.name), c.index) << (c.name != nullptr ? c.name : "null");
    // Unnamed rows have no name, category, input or kind.
    for (int32_t unnamed : {6, 18, 23, 28, 36}) {
        const K3MaterialChannelRow* row = T::GetChannel(unnamed);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->mpName, nullptr);
        EXPECT_EQ(row->mCategory, -1);
        EXPECT_EQ(row->mKind, -1);
    }
    EXPECT_EQ(T::GetChannel(38)->mDefault[0], 1.0f);
    EXPECT_EQ(T::GetChannel(12)->mInput, 0);
    EXPECT_STREQ(T::GetChannel(26)->mpDefine, "MATERIAL_CHANNEL_LINE_VISIBILITY");
    EXPECT_EQ(T::GetChannel(43), nullptr);
    EXPECT_EQ(T::GetChannel(-1), nullptr);
}

TEST(MaterialSystemTables, BlendModeClassesAndPromotion) {
    // Indexed by blend mode. Modes outside 0 to 14 get class 0, the same answer as mode 0.
    const int32_t classes[] = {0, 2, 3, 1, 1, 0, 0, 0, 2, 2, 3, 1, 1, 1, 1};
    for (int32_t mode = 0; mode < 15; ++mode)
        EXPECT_EQ(T::GetBlendModeClass(mode), classes[mode]) << mode;
    EXPECT_EQ(T::GetBlendModeClass(-1), 0);
    EXPECT_EQ(T::GetBlendModeClass(99), 0);
    EXPECT_EQ(T::GetBlendModeClass(3), T::GetBlendModeClass(4));
    // The result depends on both arguments: 4 raises 0 to 2 but leaves 1 as it is.
    EXPECT_EQ(T::PromoteMode(0, 4), 2);
    EXPECT_EQ(T::PromoteMode(1, 8), 3);
    EXPECT_EQ(T::PromoteMode(1, 4), 1);
    // The first and fourth flags give 3, not the 9 that one bit per argument position would give.
    EXPECT_EQ(T::FourFlagMask(true, false, false, true), 3u);
    EXPECT_EQ(T::FourFlagMask(false, false, false, false), 0u);
}

TEST(MaterialSystemTables, ValueTypesAndKinds) {
    EXPECT_EQ(T::GetValueType(1), GetTypeDescription<float>());
    EXPECT_EQ(T::GetValueType(5), GetTypeDescription<Color>());
    EXPECT_EQ(T::GetValueType(7), nullptr);
    EXPECT_EQ(T::GetValueType(-1), nullptr);
    EXPECT_EQ(T::GetValueTypeIndex(GetTypeDescription<Vector3>()), 3);
    EXPECT_EQ(T::GetValueTypeIndex(GetTypeDescription<int>()), -1);
    EXPECT_EQ(T::KindOfValueType(GetTypeDescription<Color>()), 3);
    EXPECT_EQ(T::KindOfValueType(GetTypeDescription<bool>()), -1);
    // A kind is the component count less one, so 3 components are kind 2 and a Color is kind 3.
    // Five components have no kind.
    EXPECT_EQ(T::KindOfComponentCount(3), 2);
    EXPECT_EQ(T::KindOfComponentCount(5), -1);
    EXPECT_STREQ(T::GetTypeName(1, 1), "half2");
    EXPECT_STREQ(T::GetTypeName(4, 0), "K3MaterialChannels");
    EXPECT_STREQ(T::GetTypeName(0, 3), "");
    EXPECT_EQ(T::GetParameterKindComponents(4), 4);
    EXPECT_EQ(T::GetParameterKindComponents(5), 0);
}

TEST(MaterialSystemTables, Swizzles) {
    // Codes 1 to 4 pick x to w, 5 and 6 are the constants 0 and 1, and 0 ends the list.
    const int32_t xy[4] = {1, 2, 0, 0};
    const int32_t wide[4] = {3, 1, 0, 4};
    const int32_t constants[4] = {5, 6, 0, 0};
    const int32_t bad[4] = {5, 2, 0, 0};
    const int32_t none[4] = {0, 0, 0, 0};
    EXPECT_EQ(T::KindOfSwizzle(xy), 1);
    EXPECT_EQ(T::KindOfSwizzle(none), -1);
    // Reading stops at the third entry, so the w behind it is ignored; the widest code seen is 3,
    // z, which is kind 2.
    EXPECT_EQ(T::WidestSwizzleKind(wide), 2);  // read until the first 0
    float out[4] = {9, 9, 9, 9};
    EXPECT_EQ(T::FillConstantSwizzle(constants, out), 1);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 1.0f);
    // Mixing a constant with a component, here 5 with y, is refused.
    EXPECT_EQ(T::FillConstantSwizzle(bad, out), -1);
    // Set to 9 again to show that the output is cleared even when the call returns -1.
    out[0] = 9;
    EXPECT_EQ(T::FillConstantSwizzle(none, out), -1);
    EXPECT_EQ(out[0], 0.0f);
    int32_t identity[4];
    // The argument is a kind and not a count: kind 2 fills three components.
    T::IdentitySwizzle(2, identity);
    const int32_t expected[4] = {1, 2, 3, 0};
    EXPECT_EQ(std::memcmp(identity, expected, sizeof(identity)), 0);
    EXPECT_TRUE(T::IsSwizzleComponentValid(3, 2));
    EXPECT_FALSE(T::IsSwizzleComponentValid(2, 0));
}

TEST(MaterialSystemTables, PropertiesAndTransformNames) {
    EXPECT_EQ(T::GetProperty(2)->mKey, Symbol("Material - Specular Power"));
    EXPECT_EQ(T::GetProperty(2)->mDefault[0], 20.0f);
    EXPECT_TRUE(T::GetProperty(6)->mKey.IsEmpty());
    EXPECT_EQ(T::GetProperty(35), nullptr);
    EXPECT_EQ(T::GetLightModel(4)->mFeatureWord, 1u);
    // Bit 42 is the channel SmoothSurfaceNormal. The mask needs the 64-bit cast, since 42 is
    // beyond a 32-bit shift.
    EXPECT_NE(T::GetLightModel(6)->mChannels & (uint64_t(1) << 42), 0u);
    EXPECT_EQ(T::GetLightModel(7)->mChannels & (uint64_t(1) << 42), 0u);
    EXPECT_EQ(T::GetLightModel(-1), nullptr);
    EXPECT_EQ(T::GetPass(15)->mEffectType, 123);
    EXPECT_EQ(T::GetPass(14)->mEffectType, -1);
    EXPECT_EQ(T::GetStage(1)->mParameterId, 26);
    EXPECT_EQ(T::GetInput(20)->mRow, 1);
    char name[64];
    T::GetTransformParamName(name, sizeof(name), "Diffuse", 0);
    EXPECT_STREQ(name, "Diffuse Move U");
    // The parameters are numbered 0 to 12, so 13 is the first index without a name.
    T::GetTransformParamName(name, sizeof(name), "Diffuse", 13);
    EXPECT_STREQ(name, "");
    const float in[13] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    float out[17];
    T::ReorderTransformParams(in, out);
    // The last input, 13, moves ahead of 11 and 12, and four constants 0, 0, 1, 1 fill the places
    // after them.
    const float expected[17] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 13, 11, 12, 0, 0, 1, 1};
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(out[i], expected[i]) << i;
}

}  // namespace material_tables_test
