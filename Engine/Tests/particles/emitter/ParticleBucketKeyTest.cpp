// The bucket key's defaults and equality, and the particle enumerations with their texts.
#include <gtest/gtest.h>

#include "meta/registration/MetaRegistration.h"
#include "particles/ParticleTypes.h"
#include "particles/emitter/ParticleBucketKey.h"
#include "particles/emitter/ParticleEnums.h"

// Pins down when two particle bucket keys are equal, and how the particle enumerations turn into
// text and back. The key test begins with the defaults, then changes one member at a time and
// expects each change to break equality. Pivots and owners get cases of their own, because pivots
// are compared with a tolerance and owners by identity. The enumeration test first asks for texts
// by number, then runs both conversions through the type descriptions, which it registers just
// before.
TEST(ParticleBucketKey, DefaultsAndEquality) {
    const ParticleBucketKey key;
    EXPECT_FALSE(key.mpLocalSpaceOwner);
    EXPECT_FALSE(key.mpUniqueOwner);
    EXPECT_EQ(key.mLODLevel, 0);
    EXPECT_EQ(key.mSortMode, EnumParticleSortMode::eByDistance);
    EXPECT_EQ(key.mGeometry, EnumParticleGeometryType::eSprite);
    EXPECT_EQ(key.mBlendMode, 1);
    EXPECT_EQ(key.mMaskTest, 1);
    EXPECT_EQ(key.mEnvLightGroup, 0);
    EXPECT_EQ(key.mPivotX + key.mPivotY + key.mAlphaRef, 0.0f);
    EXPECT_EQ(key.mRenderLayer, 0);
    EXPECT_TRUE(key.mLightingGroup.IsEmpty());
    EXPECT_TRUE(key.mbFog);
    EXPECT_TRUE(key.mbRenderDepthTest);
    EXPECT_TRUE(key.mbTwist);
    EXPECT_FALSE(key.mbUnique || key.mbFaceDirection || key.mbSpriteAnimationSmooth || key.mbLowResolution ||
                 key.mbSoftDepthTest || key.mbForceLinearDepthWrite || key.mbLightingEnable);
    EXPECT_TRUE(key == ParticleBucketKey());
    // Each member counts.
    using Change = void (*)(ParticleBucketKey&);
    // The lambdas capture nothing, so they convert to plain function pointers and fit in one
    // table. Each has to write something other than the default: the blend mode starts at 1 and
    // becomes 2, the twist flag starts true and becomes false. A row that wrote the default would
    // leave the keys equal and fail.
    const Change changes[] = {
        [](ParticleBucketKey& k) { k.mLODLevel = 1; },         [](ParticleBucketKey& k) { k.mSortMode = 1; },
        [](ParticleBucketKey& k) { k.mGeometry = 2; },         [](ParticleBucketKey& k) { k.mPivotY = 0.5f; },
        [](ParticleBucketKey& k) { k.mBlendMode = 2; },        [](ParticleBucketKey& k) { k.mMaskTest = 3; },
        [](ParticleBucketKey& k) { k.mParticleGroup = "sparks"; },
        [](ParticleBucketKey& k) { k.mbFog = false; },         [](ParticleBucketKey& k) { k.mbLightingEnable = true; },
        [](ParticleBucketKey& k) { k.mbUnique = true; },       [](ParticleBucketKey& k) { k.mbTwist = false; },
    };
    for (Change change : changes) {
        // A fresh key for each row, so exactly one member differs from the default key.
        ParticleBucketKey other;
        change(other);
        EXPECT_TRUE(key != other);
    }
    // Pivots match within a squared distance of 1e-6 (0.0009 apart in x and y: 1.62e-6).
    struct PivotCase {
        float mX, mY;
        bool mbEqual;
    };
    // The distance takes both axes together. 0.0005 on each gives 5e-7 and matches, and 0.0009 on
    // one axis gives 8.1e-7 and still matches, though the same offset on both axes does not. The
    // last row, 1.21e-6, shows that a negative offset counts just as much.
    for (const PivotCase& c : {PivotCase{0.0005f, 0.0005f, true}, PivotCase{0.0009f, 0.0f, true},
                               PivotCase{0.0009f, 0.0009f, false}, PivotCase{0.0f, -0.0011f, false}}) {
        ParticleBucketKey near;
        near.mPivotX = 0.5f + c.mX;
        near.mPivotY = 0.5f + c.mY;
        ParticleBucketKey centre;
        centre.mPivotX = centre.mPivotY = 0.5f;
        EXPECT_EQ(near == centre, c.mbEqual) << c.mX << ", " << c.mY;
    }
    // An emitter in local space owns its key: two such keys never match.
    Ptr<ParticleEmitterState> a(ParticleEmitterState::Create()), b(ParticleEmitterState::Create());
    ParticleBucketKey first, second;
    first.mpLocalSpaceOwner = a;
    second.mpLocalSpaceOwner = b;
    // The two states were created alike and the keys are otherwise at their defaults, so the
    // difference comes from which state is pointed to, not from what it holds.
    EXPECT_TRUE(first != second);
    second.mpLocalSpaceOwner = a;
    EXPECT_TRUE(first == second);
    // The references are a itself and one from each key, as a key shares ownership of the emitter
    // state it names.
    EXPECT_EQ(a->GetRefCount(), 3);
}

TEST(ParticleEnums, ValuesAndTexts) {
    struct Case {
        // The GetText functions are static and share one signature, so different enumerations can
        // sit in the same table.
        const char* (*mpText)(int32_t);
        int32_t mValue;
        const char* mpExpected;
    };
    // A null text stands for a number the enumeration doesn't name. The last two rows cover both
    // ends: 0 for the sort mode and 6 for the geometry type.
    const Case cases[] = {
        {&EnumEmitterSpawnShape::GetText, 1, "eEmitterSpawn_Box"},
        {&EnumEmitterSpawnShape::GetText, 4, "eEmitterSpawn_ToTarget"},
        {&EnumEmitterColorType::GetText, 3, "eEmitterColorType_Random_Discrete"},
        {&EnumEmitterColorType::GetText, 5, "eEmitterColorType_Index_Lerp"},
        {&EnumEmitterTriggerEnable::GetText, 3, "eEmitterTriggerEnable_AgentVisInvert"},
        {&EnumEmitterConstraintType::GetText, 2, "eEmitterConstraintType_0Point"},
        {&EnumEmitterSpriteAnimationType::GetText, 2, "eEmitterSpriteAnimationType_Random"},
        {&EnumParticleGeometryType::GetText, 5, "eParticleGeometry_StripFacing"},
        {&EnumParticleSortMode::GetText, 4, "eParticleSortMode_OldestFirst"},
        {&EnumParticleSortMode::GetText, 0, nullptr},
        {&EnumParticleGeometryType::GetText, 6, nullptr},
    };
    for (const Case& c : cases) {
        if (c.mpExpected == nullptr)
            EXPECT_EQ(c.mpText(c.mValue), nullptr) << c.mValue;
        else
            EXPECT_STREQ(c.mpText(c.mValue), c.mpExpected);
    }
    // The stored texts convert both ways through the descriptions.
    Meta_RegisterAllTypes();
    // The lookups above needed no registration from this test. The conversions below work from
    // type descriptions, so registration comes before them.
    Particles_RegisterTypes();
    EnumParticleGeometryType geometry;
    String text("eParticleGeometry_Streak");
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_FromString, &geometry, GetTypeDescription<EnumParticleGeometryType>(),
                                nullptr, &text),
              eMetaOp_Succeed);
    // The text carries a prefix that the constant's name lacks, so the match depends on the
    // registered text and not on the identifier.
    EXPECT_EQ(geometry.mVal, EnumParticleGeometryType::eStreak);
    String out;
    EnumEmitterColorType color;
    color.mVal = EnumEmitterColorType::eBurstLifeLerp;
    // The last argument is the output here, whereas it was the input for the conversion from text.
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_ToString, &color, GetTypeDescription<EnumEmitterColorType>(), nullptr,
                                &out),
              eMetaOp_Succeed);
    // The underscore before "Lerp" is part of the stored text although the constant is spelled
    // without it, so renaming the constant must not alter the text.
    EXPECT_EQ(out, String("eEmitterColorType_BurstLife_Lerp"));
}
