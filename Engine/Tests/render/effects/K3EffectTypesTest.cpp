/*
 * Checks the effect type tables and the functions that turn a type and a set of requested features
 * into masks and effect names. Tests that read the tables call Build first, so they do not depend
 * on another test having run. Features share one numbering: program features sit in a 64-bit mask
 * at their own number, while the variant key is a 32-bit mask that starts at feature 37. Most
 * cases are table rows, with the type streamed into the failure message.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "render/effects/K3EffectTypes.h"
#include "render/features/RenderFeatures.h"
#include "support/engine/ConsoleCapture.h"

namespace {

// The 64-bit one matters: features up to 63 are used, and shifting a plain int that far is
// undefined.
constexpr uint64_t FeatureBit(int n) { return uint64_t(1) << n; }
// Valid for features 37 to 68, which land on bits 0 to 31; feature 44 gives bit 7, 0x80. A lower
// number would make the shift negative.
constexpr uint32_t VariantKeyBit(int feature) { return 1u << (feature - 37); }

}  // namespace

TEST(K3EffectTypes, Tables) {
    K3EffectTypes::Build();
    struct Row {
        int32_t type;
        const char* name;
        int32_t kind;
        const char* define;
    } rows[] = {
        {0, "Mesh", 0, "SCENE_PASS_MAIN"},
        {27, "FX_PostColor", 3, nullptr},
        {50, "FX_MSAAResolveLines_Float_1x", 3, "SINGLE_CHANNEL_SINGLE_SAMPLE"},
        {57, "FX_MSAAResolveLines_Float2_4x", 3, "TWO_CHANNEL_FOUR_SAMPLES"},
        {69, "FX_MSAAResolveLines_Float4_16x", 3, "FOUR_CHANNEL_SIXTEEN_SAMPLES"},
        {104, "CS_LightClustering", 5, nullptr},
        {128, "Particle_Xbox_Instanced", 1, "PARTICLE_XBOX_INSTANCED"},
    };
    for (const Row& r : rows) {
        const K3EffectTypeInfo* info = K3EffectTypes::Get(r.type);
        // Stops the test here, since the checks below dereference the entry.
        ASSERT_NE(info, nullptr) << r.type;
        EXPECT_STREQ(info->mpName, r.name);
        EXPECT_EQ(info->mKind, r.kind) << r.type;
        if (r.define == nullptr)
            EXPECT_EQ(info->mpDefine, nullptr) << r.type;
        else
            EXPECT_STREQ(info->mpDefine, r.define);
    }
    for (int32_t type = 0; type < kK3EffectTypeCount; ++type)
        EXPECT_TRUE(K3EffectTypes::Get(type)->mAllowedProgramFeatures[2] & 1u) << type;  // feature 0 everywhere
    const K3EffectTypeInfo* mesh = K3EffectTypes::Get(0);
    EXPECT_EQ(mesh->mAllowedProgramFeatures[0], 0x3Full);
    // 0x1FF covers features 37 to 45, and feature 62 adds bit 25, so the whole mask is 0x20001FF.
    EXPECT_EQ(mesh->mAllowedVariantKey[3], 0x1FFu | VariantKeyBit(62));
    // Out of the tables: refused.
    EXPECT_EQ(K3EffectTypes::Get(129), nullptr);
    EXPECT_EQ(K3EffectTypes::Get(-1), nullptr);
    // A refused type gives an empty name, not null, unlike Get.
    EXPECT_STREQ(K3EffectTypes::GetName(129), "");
    EXPECT_STREQ(K3EffectTypes::GetFeature(63)->mpSuffix, "_SMAT");
    EXPECT_STREQ(K3EffectTypes::GetTechnique(2)->mpDefineName, "K3_TECH_MEDIUM2");
    EXPECT_EQ(K3EffectTypes::GetTechnique(4), nullptr);
}

// A missing prerequisite drops the feature that needs it and is not added: 2 alone resolves to 0.
// Prerequisites are judged on what is left after the level's exclusions, so at level 0 the request
// 0xE loses 1, then 2, and ends as 0x8. Feature 13 falls when both 11 and 12 are missing.
TEST(K3EffectTypes, ProgramFeatureResolution) {
    K3EffectTypes::Build();
    struct Case {
        int32_t type;
        uint64_t requested;
        int32_t level, featureLevel;
        uint64_t expected;
    } cases[] = {
        {0, FeatureBit(1) | FeatureBit(2) | FeatureBit(3), 0, 1, FeatureBit(3)},  // 1 excluded at level 0, 2 then lacks 1
        {0, FeatureBit(2), 1, 1, 0},
        {0, FeatureBit(1) | FeatureBit(2), 1, 1, FeatureBit(1) | FeatureBit(2)},
        {0, FeatureBit(5), 1, 0, FeatureBit(5)},  // only on the low feature level
        {0, FeatureBit(5), 1, 1, 0},
        {1, FeatureBit(13), 0, 1, 0},
        {1, FeatureBit(11) | FeatureBit(12) | FeatureBit(13), 0, 1, FeatureBit(11) | FeatureBit(12) | FeatureBit(13)},
        {19, FeatureBit(0) | FeatureBit(15), 0, 1, FeatureBit(0)},  // not allowed by the type
    };
    for (const Case& c : cases)
        EXPECT_EQ(K3EffectTypes::ResolveProgramFeatures(c.type, c.requested, c.level, c.featureLevel), c.expected)
            << c.type << " " << c.requested << " level " << c.level;
    ConsoleCapture console;
    // A type or level out of range gives 0, which a valid request can also give, so the result
    // alone does not tell them apart.
    EXPECT_EQ(K3EffectTypes::ResolveProgramFeatures(129, FeatureBit(0), 0), 0u);
    EXPECT_EQ(K3EffectTypes::ResolveProgramFeatures(0, FeatureBit(0), 4), 0u);
}

// Here implied features are added, the reverse of the program features. Requesting 44 (0x80)
// brings in 41 and 45, giving 0x190 at level 2. Filtering follows: level 0 removes 44 and 45, yet
// 41 stays. An implied feature the type refuses does not take its requester with it, as 57 shows.
TEST(K3EffectTypes, VariantKeyResolution) {
    K3EffectTypes::Build();
    struct Case {
        int32_t type;
        uint64_t program;
        uint32_t requested;
        int32_t level, platform, featureLevel;
        uint32_t expected;
    } cases[] = {
        {0, 0, VariantKeyBit(44), 2, 2, 1, VariantKeyBit(41) | VariantKeyBit(44) | VariantKeyBit(45)},
        {0, 0, VariantKeyBit(44), 0, 2, 1, VariantKeyBit(41)},
        {0, 0, VariantKeyBit(44), 2, 2, 0, 0},
        {12, 0, VariantKeyBit(47), 0, 2, 1, VariantKeyBit(47)},  // kept on platform 2 where the type allows it
        {12, 0, VariantKeyBit(47), 0, 4, 1, 0},        // dropped on platform 4
        {0, 0, VariantKeyBit(47), 0, 2, 1, 0},         // type 0 does not allow it
        {1, FeatureBit(7), 0, 0, 2, 1, 0},          // 7 implies 52, which particles do not allow
        {3, FeatureBit(7), 0, 0, 2, 1, VariantKeyBit(52)},    // and which simple scenes do
        {1, 0, VariantKeyBit(57), 0, 2, 1, VariantKeyBit(51) | VariantKeyBit(57)},  // 57 implies 51 and 52; 52 not allowed
    };
    for (const Case& c : cases)
        EXPECT_EQ(K3EffectTypes::ResolveVariantKey(c.type, c.program, c.requested, c.level, c.platform, c.featureLevel), c.expected)
            << c.type << " level " << c.level << " platform " << c.platform;
}

TEST(K3EffectTypes, EffectNames) {
    K3EffectTypes::Build();
    char name[128];
    // The parts add up as Mesh 4, _SKN 4, _ENVLIT 7, _M1234 6, _QHI 4, _DEBUG 6, _V1 3 and .sfx 4,
    // which makes 38. A part whose argument is zero, false, empty or level -1 is left out, as the
    // next call shows.
    EXPECT_EQ(K3EffectTypes::BuildEffectName(name, sizeof(name), 0, FeatureBit(1) | FeatureBit(41), 0, 0x1234, true, ".sfx", 1), 38);
    EXPECT_STREQ(name, "Mesh_SKN_ENVLIT_M1234_QHI_DEBUG_V1.sfx");
    EXPECT_EQ(K3EffectTypes::BuildEffectName(name, sizeof(name), 20, 0, -1, 0, false, "", 0), 7);
    EXPECT_STREQ(name, "FX_Glow");
    EXPECT_EQ(K3EffectTypes::BuildEffectName(name, sizeof(name), 1, FeatureBit(63), 3, 0xABCull, false, nullptr, 0), 22);
    EXPECT_STREQ(name, "Particle_SMAT_Mabc_QLO");
    // Cut to the buffer and terminated; the count is what was written.
    char small[10];
    // Nine characters and the terminator fill the ten bytes. Unlike snprintf, the result never
    // reveals the full length.
    EXPECT_EQ(K3EffectTypes::BuildEffectName(small, sizeof(small), 0, FeatureBit(1) | FeatureBit(41), 0, 0x1234, true, ".sfx", 1), 9);
    EXPECT_STREQ(small, "Mesh_SKN_");
    ConsoleCapture console;
    // Level -1 only omits the suffix, but 4 is refused, and the name left by the earlier call is
    // overwritten with an empty string.
    EXPECT_EQ(K3EffectTypes::BuildEffectName(name, sizeof(name), 0, 0, 4, 0, false, nullptr, 0), 0);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(K3EffectTypes::BuildEffectName(name, sizeof(name), 200, 0, 0, 0, false, nullptr, 0), 0);
}

TEST(K3EffectTypes, CurrentLevel) {
    // Removes any instance an earlier test left, so that the fallback level is what gets read.
    RenderFeatures::Destroy();
    EXPECT_EQ(K3EffectTypes::GetCurrentLevel(), 3);  // no render features
    // Out of range on either side becomes 3, so -1 does not go to the nearest level, 0.
    const int32_t clamped[][2] = {{-1, 3}, {0, 0}, {1, 1}, {2, 2}, {3, 3}, {7, 3}};
    for (const auto& c : clamped)
        EXPECT_EQ(K3EffectTypes::ClampLevel(c[0]), c[1]);
    EXPECT_EQ(K3EffectTypes::GetFeatureLevel(), 1);  // the desktop takes the high-end path
}
