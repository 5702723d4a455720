/*
 * Checks the texture type name table at its ends and just outside them, counts the colour types
 * over that range, and compares the blend mode predicates with conditions written out by hand.
 */
#include <gtest/gtest.h>

#include "render/mesh/texture/TextureTypeNames.h"
#include "render/overlay/BlendMode.h"

TEST(TextureTypeNames, NamesAndColourTypes) {
    EXPECT_STREQ(TextureTypeName(0), "Unknown");
    EXPECT_STREQ(TextureTypeName(15), "DiffuseColorMap");
    EXPECT_STREQ(TextureTypeName(21), "UNUSED2");
    EXPECT_STREQ(TextureTypeName(35), "PrefilteredEnvCubeMapHDRScaled");
    EXPECT_STREQ(TextureTypeName(36), "InvalidMap");
    EXPECT_STREQ(TextureTypeName(-1), "InvalidMap");
    int colours = 0;
    // The sweep goes one value past each end of the names, so the count of 6 and the list below
    // together rule out a seventh colour type.
    for (int32_t type = -1; type <= 36; ++type)
        colours += IsColorTextureType(type) ? 1 : 0;
    EXPECT_EQ(colours, 6);
    for (int32_t type : {8, 12, 13, 14, 15, 18})
        EXPECT_TRUE(IsColorTextureType(type)) << type;
}

TEST(TextureTypeNames, BlendModePredicates) {
    for (int32_t mode = -2; mode <= 15; ++mode) {
        EXPECT_EQ(BlendMode::IsOpaque(mode), mode == 0 || mode == 3) << mode;
        const bool alphaTest = (mode >= 2 && mode <= 4) || (mode >= 10 && mode <= 14);
        EXPECT_EQ(BlendMode::UsesAlphaTest(mode), alphaTest) << mode;
    }
}
