// Bucket creation for a key: the attribute mask under each capability case, render pass and
// blend class, lighting, the sprite block, and when the registry deletes idle buckets.
#include <gtest/gtest.h>

#include <cmath>

#include <memory>

#include "core/memory/LinearHeap.h"
#include "particles/affectors/ParticleAffectorGroup.h"
#include "particles/buckets/ParticleBucket.h"
#include "particles/buckets/ParticleBucketImpl.h"
#include "particles/registry/SceneEffectsData.h"
#include "render/device/RenderDevice.h"
#include "render/lighting/FrameLightingData.h"
#include "render/lighting/K3LightEnvGroupInstance.h"
#include "render/lighting/LightGroupInstance.h"
#include "render/lighting/LightType.h"
#include "render/lighting/lights/LightInstance.h"
#include "render/lighting/modules/SceneLightingData.h"
#include "render/pool/K3EffectParameterBuffer.h"
#include "scene/lighting/LightGroup.h"
#include "scene/world/Scene.h"
#include "support/engine/ConsoleCapture.h"
#include "resource/handles/HandleObjectCache.h"

namespace particle_bucket_test {

// The Direct3D 11 renderer's capability bits.
constexpr uint32_t kD3D11Caps =
    (1u << 0) | (1u << 1) | (1u << 2) | (1u << 5) | (1u << 6) | (1u << 7) | (1u << 8) | (1u << 9) | (1u << 13) |
    (1u << 17) | (1u << 18) | (1u << 19) | (1u << 20);

ParticleBucketKey Key(int32_t geometry, bool faceDirection = false, bool lighting = false) {
    ParticleBucketKey key;
    key.mGeometry = geometry;
    key.mbFaceDirection = faceDirection;
    key.mbLightingEnable = lighting;
    return key;
}

}  // namespace particle_bucket_test

TEST(ParticleBucketCreate, AttributeMaskForEveryKeyAndCapabilityCase) {
    using particle_bucket_test::Key;
    using particle_bucket_test::kD3D11Caps;
    constexpr uint32_t kNoVertexTextures = kD3D11Caps & ~(1u << 13);
    constexpr uint32_t kInstancing = kD3D11Caps | (1u << 12);
    struct Case {
        ParticleBucketKey mKey;
        uint32_t mCaps;
        bool mbFull;
        int32_t mMask;
        bool mbInstanced;
    };
    ParticleBucketKey twistedQuad = Key(2);
    twistedQuad.mbTwist = true;
    ParticleBucketKey straightQuad = Key(2);
    straightQuad.mbTwist = false;
    const Case cases[] = {
        {Key(1), kD3D11Caps, true, 0, false},
        {Key(3), kD3D11Caps, true, 2, false},
        {Key(2), kD3D11Caps, true, 4, false},
        {Key(2, true), kD3D11Caps, true, 6, false},
        {Key(4), kD3D11Caps, true, 12, false},
        {Key(4, false, true), kD3D11Caps, true, 28, false},
        {Key(5), kD3D11Caps, true, 10, false},
        {Key(5, false, true), kD3D11Caps, true, 26, false},
        {Key(1, true), kD3D11Caps, true, 2, false},
        {Key(1, false, true), kD3D11Caps, false, 0, false},  // lit only at full feature level
        // Capability bit 13 clear: every mask odd.
        {Key(1), kNoVertexTextures, true, 1, false},
        {Key(3), kNoVertexTextures, true, 3, false},
        {Key(2), kNoVertexTextures, true, 5, false},
        {Key(4, false, true), kNoVertexTextures, true, 29, false},
        {Key(5, true, true), kNoVertexTextures, true, 27, false},
        // Instancing: not for strips, nor for twisted quads.
        {Key(1), kInstancing, true, 0, true},
        {Key(3), kInstancing, true, 2, true},
        {twistedQuad, kInstancing, true, 4, false},
        {straightQuad, kInstancing, true, 4, true},
        {Key(4), kInstancing, true, 12, false},
        {Key(5), kInstancing, true, 10, false},
    };
    for (const Case& c : cases) {
        bool instanced = !c.mbInstanced;
        EXPECT_EQ(ParticleBucket::ComputeAttributeMask(c.mKey, c.mCaps, c.mbFull, &instanced), c.mMask)
            << "geometry " << c.mKey.mGeometry;
        EXPECT_EQ(instanced, c.mbInstanced) << "geometry " << c.mKey.mGeometry;
        std::unique_ptr<ParticleBucket> bucket(ParticleBucket::Create(c.mKey, nullptr, c.mCaps, c.mbFull));
        EXPECT_EQ(bucket->GetAttributeMask(), c.mMask);
        EXPECT_EQ(bucket->IsInstanced(), c.mbInstanced);
        EXPECT_EQ(bucket->IsOriented(), (c.mMask & ParticleBucket::kMaskOriented) != 0);
    }
}

// The features of the main and linear-depth programs: smooth animation and vertex textures
// in both, soft depth (or low resolution), the strip coordinate and lighting in the main one
// only; facing for Streak and StripFacing (with 3D), 3D rotation for Quad and Strip (with its
// texture form when the properties fill slot 3), facing for a sprite with face direction.
TEST(ParticleBucketCreate, EffectFeaturesOfTheMainAndLinearDepthPrograms) {
    using particle_bucket_test::Key;
    using particle_bucket_test::kD3D11Caps;
    constexpr uint64_t kLit = uint64_t(1) << 41;
    struct Case {
        ParticleBucketKey mKey;
        uint32_t mCaps;
        bool mbFull;
        bool mbFourthTexture;
        uint64_t mMain;
        uint64_t mLinearDepth;
    };
    ParticleBucketKey smoothSoft = Key(1);
    smoothSoft.mbSpriteAnimationSmooth = true;
    smoothSoft.mbSoftDepthTest = true;
    ParticleBucketKey litLowStrip = Key(5, false, true);
    litLowStrip.mbLowResolution = true;
    const Case cases[] = {
        {smoothSoft, kD3D11Caps, true, false, 0xC80, 0xC00},
        {Key(2), kD3D11Caps, true, true, 0x3800, 0x3800},
        {Key(2, true), kD3D11Caps, true, false, 0x1800, 0x1800},  // no facing for oriented quads
        {litLowStrip, kD3D11Caps, true, false, kLit | 0x4B80, 0xB00},
        {Key(1, false, true), kD3D11Caps, false, false, 0x800, 0x800},  // lit only at full level
        {Key(1, true), kD3D11Caps & ~(1u << 13), true, false, 0x100, 0x100},
    };
    for (const Case& c : cases) {
        uint64_t main = 0, depth = 0;
        ParticleBucket::ComputeEffectFeatures(c.mKey, c.mCaps, c.mbFull, c.mbFourthTexture, &main, &depth);
        EXPECT_EQ(main, c.mMain) << c.mKey.mGeometry;
        EXPECT_EQ(depth, c.mLinearDepth) << c.mKey.mGeometry;
    }
    // Without an effect cache no program is found; the dirty bit is cleared all the same.
    std::unique_ptr<ParticleBucket> bucket(ParticleBucket::Create(smoothSoft, nullptr, kD3D11Caps, true));
    EXPECT_NE(bucket->mRenderDirty & ParticleBucket::kDirtyEffectPrograms, 0u);
    bucket->UpdateEffectPrograms(nullptr);
    EXPECT_EQ(bucket->GetMainFeatures(), 0xC80u);
    EXPECT_EQ(bucket->GetMainProgram(), nullptr);
    EXPECT_EQ(bucket->mRenderDirty & ParticleBucket::kDirtyEffectPrograms, 0u);
}

// Vertices of a view's buffer for the larger of the particle and reserved counts r: 4r for
// quads, r when instanced, 2r for strips, and 2(r + d(r - 1)) with d subdivisions of the unique
// owner's strip at the key's level (rounded, halves up); quads drawn as lists take the shared
// quad indices unless the quad primitive exists (capability bit 15).
TEST(ParticleBucketCreate, VertexCountsAndIndicesOfAViewsBuffer) {
    using particle_bucket_test::Key;
    using particle_bucket_test::kD3D11Caps;
    Ptr<ParticleEmitterState> owner(ParticleEmitterState::Create());
    owner->mStripSubdivisions = 2;
    owner->mLODKeys[1].mDivisionScale = 0.75f;  // 1.5: 2
    owner->mLODKeys[2].mDivisionScale = 0.7f;   // 1.4: 1
    struct Case {
        int32_t mGeometry;
        uint32_t mCaps;
        bool mbOwner;
        int32_t mLOD;
        int32_t mReserved;
        int32_t mParticles;
        uint32_t mVertices;
        int32_t mIndexMode;
    } cases[] = {
        {1, kD3D11Caps, false, 0, 0, 3, 12, eDynamicIndex_Quads},
        {1, kD3D11Caps, false, 0, 5, 3, 20, eDynamicIndex_Quads},
        {1, kD3D11Caps | (1u << 12), false, 0, 0, 3, 3, eDynamicIndex_None},  // instanced
        {2, kD3D11Caps | (1u << 15), false, 0, 0, 3, 12, eDynamicIndex_None},  // quad primitive
        {4, kD3D11Caps, false, 0, 0, 3, 6, eDynamicIndex_None},
        {4, kD3D11Caps, true, 0, 0, 3, 14, eDynamicIndex_None},
        {5, kD3D11Caps, true, 1, 0, 3, 14, eDynamicIndex_None},
        {5, kD3D11Caps, true, 2, 0, 3, 10, eDynamicIndex_None},
        {4, kD3D11Caps, true, 0, 0, 1, 2, eDynamicIndex_None},
        {4, kD3D11Caps, true, 0, 0, 0, 0, eDynamicIndex_None},
    };
    for (const Case& c : cases) {
        ParticleBucketKey key = Key(c.mGeometry);
        key.mbTwist = false;
        key.mLODLevel = c.mLOD;
        if (c.mbOwner)
            key.mpUniqueOwner = owner;
        std::unique_ptr<ParticleBucket> bucket(ParticleBucket::Create(key, nullptr, c.mCaps, true));
        bucket->AddReserved(c.mReserved);
        EXPECT_EQ(bucket->GetVertexCount(c.mParticles), c.mVertices) << c.mGeometry << " " << c.mParticles;
        const DynamicDrawRequest request = bucket->GetVertexRequest(c.mVertices);
        EXPECT_EQ(request.mIndexMode, c.mIndexMode) << c.mGeometry;
        EXPECT_EQ(request.mLayoutHash, bucket->GetVertexLayoutHash());
        EXPECT_EQ(request.mElementCount, int32_t(bucket->GetVertexElementCount()));
        EXPECT_EQ(request.mVertexCount, c.mVertices);
    }
}

// Subdivisions from data: rounded halves up, and 0 for a scaled count that is not a number or
// does not fit 31 bits; a view whose vertex count passes the bound gets none (is not drawn).
TEST(ParticleBucketCreate, StripSubdivisionsFromDamagedData) {
    const struct {
        int32_t mSubdivisions;
        float mScale;
        int32_t mRounded;
    } cases[] = {{3, 1.0f, 3},        {2, 0.75f, 2},       {2, 0.7f, 1},          {5, 0.0f, 0},
                 {-4, 1.0f, 0},       {4, -1.0f, 0},       {4, NAN, 0},           {4, INFINITY, 0},
                 {1 << 30, 2.0f, 0},  {1 << 30, 1.5f, 1610612736}, {0x7FFFFFFF, 1.0f, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(ParticleBucket::RoundStripSubdivisions(c.mSubdivisions, c.mScale), c.mRounded)
            << c.mSubdivisions << " x " << c.mScale;

    Ptr<ParticleEmitterState> owner(ParticleEmitterState::Create());
    owner->mStripSubdivisions = 1 << 19;
    ParticleBucketKey key = particle_bucket_test::Key(4);
    key.mpUniqueOwner = owner;
    std::unique_ptr<ParticleBucket> bucket(ParticleBucket::Create(key, nullptr, particle_bucket_test::kD3D11Caps, true));
    EXPECT_EQ(bucket->GetVertexCount(3), 2u * (3 + 2 * (1u << 19)));
    EXPECT_EQ(bucket->GetVertexCount(5), 0u);  // 2 (5 + 4 x 2^19) passes 2^22
    owner->mStripSubdivisions = 1 << 30;
    EXPECT_EQ(bucket->GetVertexCount(1000), 0u);  // 2 (1000 + 2^30 x 999) in 64 bits, not wrapped
    EXPECT_EQ(ParticleBucket::CountStripRecords(1, 5), 0u);
    EXPECT_EQ(ParticleBucket::CountStripRecords(1000, 3), 2u * (1000 + 3 * 999));
}

// The headless device's swap chain reports the Direct3D 11 renderer's capabilities, so a
// bucket made through the device sees bit 13 set and bits 12, 15 and 16 clear.
TEST(ParticleBucketCreate, HeadlessDeviceReportsTheDirect3D11Capabilities) {
    ASSERT_TRUE(RenderDevice::CreateDevice());
    ASSERT_TRUE(RenderDevice::CreateSwapChain(nullptr, 64, 64));
    const uint32_t caps = ParticleBucket::GetRendererCapabilities();
    EXPECT_EQ(caps & particle_bucket_test::kD3D11Caps, particle_bucket_test::kD3D11Caps);
    EXPECT_EQ(caps & ((1u << 12) | (1u << 15) | (1u << 16)), 0u);
    std::unique_ptr<ParticleBucket> bucket(ParticleBucket::Create(particle_bucket_test::Key(1), nullptr));
    EXPECT_EQ(bucket->GetAttributeMask(), 0);
    EXPECT_FALSE(bucket->IsInstanced());
    RenderDevice::Shutdown();
}

namespace particle_bucket_test {

// A sprite of blend mode 5 ("Add"), 2 x 3 cells, size (0.5, 0.25), for any sprite handle.
bool AddSprite(const HandleBase&, ParticleBucketSpriteInfo* pOut) {
    pOut->mSpriteSize = Vector2(0.5f, 0.25f);
    pOut->mBlendMode = 5;
    pOut->mTextureX = 2;
    pOut->mTextureY = 3;
    return true;
}

class SpriteFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(HandleObjectCache::Create());
        ParticleBucket::SetSpriteReader(&AddSprite);
        mKey.mhSprite.SetObject(ResourceAddress(Symbol("smoke.sprite")), nullptr);
        mKey.mPivotX = 0.25f;
        mKey.mPivotY = 0.75f;
    }
    void TearDown() override {
        mKey = ParticleBucketKey();
        ParticleBucket::SetSpriteReader(nullptr);
        HandleObjectCache::Destroy();
    }
    std::unique_ptr<ParticleBucket> Make(const ParticleBucketKey& key) {
        return std::unique_ptr<ParticleBucket>(ParticleBucket::Create(key, nullptr, kD3D11Caps, true));
    }
    ParticleBucketKey mKey;
};

}  // namespace particle_bucket_test

using ParticleBucketRenderState = particle_bucket_test::SpriteFixture;

TEST_F(ParticleBucketRenderState, BlendModeChoosesClassAndPass) {
    struct Case {
        int32_t mBlendMode;
        bool mbLowResolution;
        int32_t mPass;
        ParticleBucket::BlendClass mClass;
        bool mbDepthWrite;
    };
    const Case cases[] = {
        {-1, false, 6, ParticleBucket::eBlendBlended, false},  // "Default": the sprite's "Add"
        {-1, true, 9, ParticleBucket::eBlendBlended, false},
        {0, false, 5, ParticleBucket::eBlendOpaque, true},
        {0, true, 5, ParticleBucket::eBlendOpaque, true},  // opaque ignores low resolution
        {3, false, 6, ParticleBucket::eBlendAlphaTested, false},
        {15, false, 5, ParticleBucket::eBlendOpaque, true},
    };
    for (const Case& c : cases) {
        ParticleBucketKey key = mKey;
        key.mBlendMode = c.mBlendMode;
        key.mbLowResolution = c.mbLowResolution;
        std::unique_ptr<ParticleBucket> bucket = Make(key);
        EXPECT_EQ(bucket->GetPass(), c.mPass) << c.mBlendMode;
        EXPECT_EQ(bucket->GetBlendClassOfBucket(), c.mClass) << c.mBlendMode;
        EXPECT_EQ(bucket->WritesDepth(), c.mbDepthWrite) << c.mBlendMode;
    }
}

// The first draw-flag word: the pass kind of the blend mode (the mesh sets' rule), and the soft
// depth bit by the capabilities the bucket was made under, not the live device's (none here).
TEST_F(ParticleBucketRenderState, FirstDrawFlagWordFromBlendModeAndGivenCapabilities) {
    struct Case {
        int32_t mBlendMode;
        bool mbSoftDepth;
        uint32_t mCapabilities;
        uint32_t mFlags;
    };
    constexpr uint32_t kSoftCaps = particle_bucket_test::kD3D11Caps | (1u << ParticleBucket::kCapSoftDepth);
    constexpr uint32_t kOpaque = ParticleBucket::kDrawFlagPassOpaque;
    constexpr uint32_t kBlended = ParticleBucket::kDrawFlagPassBlended;
    const Case cases[] = {
        {0, false, kSoftCaps, kOpaque},
        {1, false, kSoftCaps, kBlended},
        {2, false, kSoftCaps, kBlended},
        {3, false, kSoftCaps, kOpaque},
        {-1, false, kSoftCaps, kOpaque},  // the sprite's "Add"
        {9, true, kSoftCaps, kBlended | ParticleBucket::kDrawFlagSoftDepth},
        {9, true, particle_bucket_test::kD3D11Caps, kBlended},
    };
    ASSERT_EQ(RenderDevice::GetCapabilitySet() >> ParticleBucket::kCapSoftDepth & 1u, 0u);
    for (const Case& c : cases) {
        ParticleBucketKey key = mKey;
        key.mBlendMode = c.mBlendMode;
        key.mbSoftDepthTest = c.mbSoftDepth;
        std::unique_ptr<ParticleBucket> bucket(ParticleBucket::Create(key, nullptr, c.mCapabilities, true));
        EXPECT_EQ(bucket->GetDrawFlags(0), c.mFlags) << c.mBlendMode << " " << c.mbSoftDepth;
    }
}

TEST_F(ParticleBucketRenderState, SpriteBlockAndSize) {
    std::unique_ptr<ParticleBucket> bucket = Make(mKey);
    EXPECT_EQ(bucket->GetSpriteSize(), Vector2(0.5f, 0.25f));
    EXPECT_EQ(bucket->GetSpriteBlock().mTextureX, 2);
    EXPECT_EQ(bucket->GetSpriteBlock().mTextureY, 3);
    EXPECT_EQ(bucket->GetSpriteBlock().mPivotX, 0.25f);
    EXPECT_EQ(bucket->GetSpriteBlock().mPivotY, 0.75f);

    // Without a sprite the cell counts are zeros (never read from a missing sprite).
    ParticleBucketKey noSprite = mKey;
    noSprite.mhSprite.Clear();
    std::unique_ptr<ParticleBucket> bare = Make(noSprite);
    EXPECT_EQ(bare->GetSpriteSize(), Vector2());
    EXPECT_EQ(bare->GetSpriteBlock().mTextureX, 0);
    EXPECT_EQ(bare->GetSpriteBlock().mTextureY, 0);
    EXPECT_EQ(bare->GetSpriteBlock().mPivotX, 0.25f);

    // A sprite that does not resolve counts as none.
    ParticleBucket::SetSpriteReader(nullptr);
    ParticleBucketKey byDefault = mKey;
    byDefault.mBlendMode = -1;  // the sprite's mode, here none: 0
    std::unique_ptr<ParticleBucket> unresolved = Make(byDefault);
    EXPECT_EQ(unresolved->GetSpriteBlock().mTextureX, 0);
    EXPECT_EQ(unresolved->GetBlendMode(), 0);
}

namespace particle_bucket_test {

int32_t gCellsX = 0;
int32_t gCellsY = 0;
bool GridSprite(const HandleBase& sprite, ParticleBucketSpriteInfo* pOut) {
    AddSprite(sprite, pOut);
    pOut->mTextureX = gCellsX;
    pOut->mTextureY = gCellsY;
    return true;
}

}  // namespace particle_bucket_test

// A sheet the frame choice cannot divide by (no cells) or count (over 32 bits of cells) is
// refused with a console line: the bucket holds zeros, as for a missing sprite.
TEST_F(ParticleBucketRenderState, SpriteGridsWithoutCellsOrTooManyAreRefused) {
    struct Case {
        int32_t mX, mY;
        bool mbUsable;
    };
    const Case cases[] = {
        {1, 1, true},     {2, 3, true},      {0, 4, false},         {4, 0, false},
        {-1, 2, false},   {46340, 46340, true}, {46341, 46341, false}, {65536, 32768, false},
        {INT32_MAX, 1, true},
    };
    ParticleBucket::SetSpriteReader(&particle_bucket_test::GridSprite);
    for (const Case& c : cases) {
        particle_bucket_test::gCellsX = c.mX;
        particle_bucket_test::gCellsY = c.mY;
        EXPECT_EQ(ParticleBucket::IsUsableSpriteGrid(c.mX, c.mY), c.mbUsable) << c.mX << " x " << c.mY;
        ConsoleCapture console;
        std::unique_ptr<ParticleBucket> bucket = Make(mKey);
        EXPECT_EQ(bucket->GetSpriteBlock().mTextureX, c.mbUsable ? c.mX : 0) << c.mX << " x " << c.mY;
        EXPECT_EQ(bucket->GetSpriteBlock().mTextureY, c.mbUsable ? c.mY : 0) << c.mX << " x " << c.mY;
        EXPECT_EQ(bucket->GetSpriteSize(), c.mbUsable ? Vector2(0.5f, 0.25f) : Vector2()) << c.mX << " x " << c.mY;
        EXPECT_EQ(console.Contains("cells; it is not used"), !c.mbUsable) << c.mX << " x " << c.mY;
    }
}

TEST_F(ParticleBucketRenderState, MaskTestAndColourWrites) {
    struct Case {
        int32_t mBlendMode;
        int32_t mMaskTest;
        uint32_t mColorMask;
        bool mbStencil;
        uint32_t mReference;
    };
    const Case cases[] = {
        {0, 1, 15, false, 0},
        {1, 2, 7, true, 64},
        {1, 3, 7, true, 0},
    };
    for (const Case& c : cases) {
        ParticleBucketKey key = mKey;
        key.mBlendMode = c.mBlendMode;
        key.mMaskTest = c.mMaskTest;
        std::unique_ptr<ParticleBucket> bucket = Make(key);
        EXPECT_EQ(bucket->GetColorWriteMask(), c.mColorMask);
        EXPECT_EQ(bucket->UsesStencil(), c.mbStencil);
        EXPECT_EQ(bucket->GetStencilReference(), c.mReference);
        const K3RenderStateBlock& state = bucket->GetRenderState();
        EXPECT_EQ(state.GetValue(eRSF_StencilFunc), c.mbStencil ? 2u : K3RenderStateBlock::GetDefault().GetValue(eRSF_StencilFunc));
        EXPECT_EQ(state.GetValue(eRSF_StencilReadMask), c.mbStencil ? 64u : K3RenderStateBlock::GetDefault().GetValue(eRSF_StencilReadMask));
        EXPECT_EQ(state.GetValue(eRSF_CullMode), 0u);
    }
}

// The packed words of each blend class: depth, colour mask and, at low resolution, the alpha
// blended apart (zero, inverse source alpha); blending itself follows the blend mode.
TEST_F(ParticleBucketRenderState, PackedWordsPerBlendClass) {
    struct Case {
        int32_t mBlendMode;
        bool mbLowResolution;
        uint32_t mDepthWrite, mDepthTest, mColorMask, mSeparateAlpha;
    };
    const Case cases[] = {
        {0, false, 1, 1, 15, 0},
        {5, false, 0, 1, 7, 0},
        {5, true, 0, 0, 15, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mBlendMode * 10 + int(c.mbLowResolution));
        ParticleBucketKey key = mKey;
        key.mBlendMode = c.mBlendMode;
        key.mbLowResolution = c.mbLowResolution;
        std::unique_ptr<ParticleBucket> bucket = Make(key);
        const K3RenderStateBlock& state = bucket->GetRenderState();
        K3RenderStateBlock blended = K3RenderStateBlock::GetDefault();
        blended.InitForBlendMode(c.mBlendMode, true);
        EXPECT_EQ(state.GetValue(eRSF_BlendEnable), blended.GetValue(eRSF_BlendEnable));
        EXPECT_EQ(state.GetValue(eRSF_SrcBlend), blended.GetValue(eRSF_SrcBlend));
        EXPECT_EQ(state.GetValue(eRSF_DestBlend), blended.GetValue(eRSF_DestBlend));
        EXPECT_EQ(state.GetValue(eRSF_DepthWrite), c.mDepthWrite);
        EXPECT_EQ(state.GetValue(eRSF_DepthTest), c.mDepthTest);
        EXPECT_EQ(state.GetValue(eRSF_ColorWriteMask), c.mColorMask);
        EXPECT_EQ(state.GetValue(eRSF_SeparateAlphaBlend), c.mSeparateAlpha);
        if (c.mbLowResolution) {
            EXPECT_EQ(state.GetValue(eRSF_AlphaSrcBlend), 0u);
            EXPECT_EQ(state.GetValue(eRSF_AlphaDestBlend), 5u);
        }
    }
}

// The parameter blocks land in the bucket's buffer on the headless device: the sprite block
// holds the cell counts and pivot; below full feature level the constant light block.
TEST_F(ParticleBucketRenderState, ParameterBlocksOnTheHeadlessDevice) {
    ASSERT_TRUE(RenderDevice::CreateDevice());
    ASSERT_TRUE(RenderDevice::CreateSwapChain(nullptr, 64, 64));
    {
        mKey.mAlphaRef = 0.5f;
        std::unique_ptr<ParticleBucket> bucket = Make(mKey);
        K3EffectParameterBuffer* buffer = bucket->GetParameterBuffer();
        ASSERT_NE(buffer, nullptr);
        ASSERT_NE(buffer->mpCpuCopy, nullptr);
        EXPECT_NE(buffer->mpPlatformBuffer, nullptr);
        EXPECT_EQ(bucket->GetParameterBlockOffset(ParticleBucket::kParamLights), -1);
        const auto* sprite = reinterpret_cast<const int32_t*>(buffer->mpCpuCopy +
                                                              bucket->GetParameterBlockOffset(ParticleBucket::kParamSprite));
        EXPECT_EQ(sprite[0], 2);
        EXPECT_EQ(sprite[1], 3);
        const auto* object = reinterpret_cast<const float*>(buffer->mpCpuCopy);
        EXPECT_EQ(object[0], 1.0f);
        EXPECT_EQ(object[2], 0.0f);
        EXPECT_EQ(object[25], 0.5f);

        std::unique_ptr<ParticleBucket> low(
            ParticleBucket::Create(mKey, nullptr, particle_bucket_test::kD3D11Caps, false));
        const int32_t lights = low->GetParameterBlockOffset(ParticleBucket::kParamLights);
        ASSERT_GE(lights, 0);
        const auto* light = reinterpret_cast<const float*>(low->GetParameterBuffer()->mpCpuCopy + lights + 80);
        EXPECT_EQ(light[0], 1.0f);
        EXPECT_EQ(light[2], 1.0f);
        EXPECT_EQ(light[3], 0.0f);
    }
    RenderDevice::Shutdown();
}

TEST_F(ParticleBucketRenderState, LightEnvironmentGroups) {
    struct Case {
        int32_t mGroup;
        bool mbLighting;
        int32_t mInstanceGroup;  // -1: no instance
        bool mbLitFlag;
    };
    const Case cases[] = {
        {-1, true, 0, true},   // "Default" counts as group 0
        {3, true, 3, true},
        {3, false, 3, false},  // the instance is made whether lit or not
        {16, true, -1, true},  // "Ambient": no instance, still lit
        {-2, true, -1, false}, // "None"
    };
    for (const Case& c : cases) {
        ParticleBucketKey key = mKey;
        key.mEnvLightGroup = c.mGroup;
        key.mbLightingEnable = c.mbLighting;
        std::unique_ptr<ParticleBucket> bucket = Make(key);
        EXPECT_EQ(bucket->GetLightEnvGroup(), c.mInstanceGroup) << c.mGroup;
        EXPECT_EQ((bucket->GetDrawFlags(1) & ParticleBucket::kDrawFlagLit) != 0, c.mbLitFlag) << c.mGroup;
    }
}

// A soft-depth bucket (not at low resolution) carries render flag 1, which its scene counts
// for as long as the bucket lives: the scene's views then keep the depth it reads.
TEST(ParticleBucketCreate, SoftDepthBucketsAreCountedByTheirScene) {
    using particle_bucket_test::Key;
    using particle_bucket_test::kD3D11Caps;
    Scene scene;
    SceneEffectsData registry(&scene);
    ParticleBucketKey soft = Key(1);
    soft.mbSoftDepthTest = true;
    ParticleBucketKey lowSoft = soft;
    lowSoft.mbLowResolution = true;
    std::unique_ptr<ParticleBucket> plain(ParticleBucket::Create(Key(1), &registry, kD3D11Caps, true));
    std::unique_ptr<ParticleBucket> low(ParticleBucket::Create(lowSoft, &registry, kD3D11Caps, true));
    EXPECT_FALSE(plain->HasCountedFlag(1));
    EXPECT_FALSE(low->HasCountedFlag(1));
    EXPECT_FALSE(scene.HasRenderFlag(1));
    {
        std::unique_ptr<ParticleBucket> first(ParticleBucket::Create(soft, &registry, kD3D11Caps, true));
        std::unique_ptr<ParticleBucket> second(ParticleBucket::Create(soft, &registry, kD3D11Caps, false));
        EXPECT_TRUE(first->HasCountedFlag(1));
        EXPECT_TRUE(scene.HasRenderFlag(1));
        first.reset();
        EXPECT_TRUE(scene.HasRenderFlag(1));
    }
    EXPECT_FALSE(scene.HasRenderFlag(1));
    EXPECT_FALSE(scene.HasRenderFlag(0));
}

// Below full feature level a named lighting group gives the bucket lights of its own, bound to
// the scene's group of that name.
TEST(ParticleBucketLighting, BelowFullFeatureLevelANamedGroupGetsItsOwnLights) {
    Scene scene;
    SceneEffectsData registry(&scene);
    ParticleBucketKey key;
    key.mLightingGroup = Symbol("rim");
    std::unique_ptr<ParticleBucket> named(
        ParticleBucket::Create(key, &registry, particle_bucket_test::kD3D11Caps, false));
    ASSERT_NE(named->GetLightGroupInstance(), nullptr);
    EXPECT_EQ(named->GetLightGroupInstance()->mGroupName, Symbol("rim"));
    EXPECT_EQ(named->GetLightGroupInstance()->mpLightGroup, scene.GetLightGroupInstance(Symbol("rim"), false));
    EXPECT_NE(named->GetLightGroupInstance()->mpLightGroup, nullptr);
    std::unique_ptr<ParticleBucket> full(ParticleBucket::Create(key, &registry, particle_bucket_test::kD3D11Caps, true));
    EXPECT_EQ(full->GetLightGroupInstance(), nullptr);
}

// Below full feature level the bucket's frame refreshes its lights from its scene group and
// writes them into its light block (5) with the identity matrix: the turned-on point lights'
// positions, colours and falloffs by component, the ambient lights summed into the flat term,
// the first directional light as the key light. A group the scene does not hold leaves the
// block as it was.
TEST(ParticleBucketLighting, BelowFullFeatureLevelTheGroupsLightsFillBlockFive) {
    LightInstance point, dim, off, ambient, ambient2, key;
    const struct {
        LightInstance* mpLight;
        int32_t mType;
        bool mbOn;
        Color mColor;
    } lights[] = {
        {&point, LightType::eLightType_Point, true, Color(0.5f, 0.25f, 1.0f, 1.0f)},
        {&off, LightType::eLightType_Point, false, Color(9, 9, 9, 1)},
        {&dim, LightType::eLightType_PointSimple, true, Color(0.1f, 0.1f, 0.1f, 1.0f)},
        {&ambient, LightType::eLightType_LocalAmbient, true, Color(0.1f, 0.2f, 0.3f, 1.0f)},
        {&ambient2, LightType::eLightType_LocalAmbientFalloff, true, Color(0.1f, 0.1f, 0.1f, 1.0f)},
        {&key, LightType::eLightType_DirectionalShadows, true, Color(1.0f, 0.9f, 0.8f, 1.0f)},
    };
    Scene scene;
    SceneEffectsData registry(&scene);
    ParticleBucketKey key0;
    key0.mLightingGroup = Symbol("rim");
    std::unique_ptr<ParticleBucket> bucket(
        ParticleBucket::Create(key0, &registry, particle_bucket_test::kD3D11Caps, false));
    LightGroup* group = scene.GetLightGroupInstance(Symbol("rim"), false);
    ASSERT_NE(group, nullptr);
    for (const auto& l : lights) {
        l.mpLight->mLightType = l.mType;
        l.mpLight->mbTurnedOn = l.mbOn;
        l.mpLight->mEffectiveColor = l.mColor;
        group->AddLight(l.mpLight);
    }
    point.mWorldTransform.mTrans = Vector3(1, 2, 3);
    point.mMinDistance = 1.0f;
    point.mMaxDistance = 3.0f;
    dim.mWorldTransform.mTrans = Vector3(-4, 0, 0);
    LightGroupInstance* instance = bucket->GetLightGroupInstance();
    ASSERT_TRUE(bucket->UpdateLightGroup(instance));
    EXPECT_EQ(instance->mDynamicLights.GetSize(), 5);
    const float* block = reinterpret_cast<const float*>(bucket->GetParameterBuffer()->mpCpuCopy +
                                                        bucket->GetParameterBlockOffset(ParticleBucket::kParamLights));
    const struct {
        int32_t mWord;
        float mValue;
    } words[] = {
        {0, 1.0f}, {4, 0.5f}, {5, 0.0f},                           // falloff of the two point lights
        {8, 1.0f}, {9, -4.0f}, {12, 2.0f}, {16, 3.0f}, {10, 0.0f},  // positions x, y, z
        {20, 0.2f}, {21, 0.3f}, {22, 0.4f},                        // ambient sum
        {60, 0.0f}, {62, 1.0f}, {84, 1.0f}, {85, 0.9f}, {86, 0.8f}, // the key light
        {100, 0.5f}, {101, 0.1f}, {104, 0.25f}, {108, 1.0f}, {102, 0.0f},
    };
    for (const auto& w : words)
        EXPECT_FLOAT_EQ(block[w.mWord], w.mValue) << w.mWord;

    // A group the scene does not hold: false, the block kept.
    instance->mpLightGroup = nullptr;
    instance->mGroupName = Symbol("absent");
    EXPECT_FALSE(bucket->UpdateLightGroup(instance));
    EXPECT_FLOAT_EQ(block[8], 1.0f);
    EXPECT_FALSE(bucket->UpdateLightGroup(nullptr));
    // At full feature level the bucket has no light block.
    std::unique_ptr<ParticleBucket> full(ParticleBucket::Create(key0, &registry, particle_bucket_test::kD3D11Caps, true));
    LightGroupInstance loose;
    EXPECT_FALSE(full->UpdateLightGroup(&loose));
}

// At full feature level the light-environment record of a bucket stands in its scene's
// lighting data, in the list of its group, for as long as the bucket lives.
TEST(ParticleBucketLighting, TheEnvironmentRecordIsRegisteredWithTheScenesLightingData) {
    Scene scene;
    SceneEffectsData registry(&scene);
    auto make = [&](int32_t group) {
        ParticleBucketKey key;
        key.mEnvLightGroup = group;
        key.mbLightingEnable = true;
        return std::unique_ptr<ParticleBucket>(
            ParticleBucket::Create(key, &registry, particle_bucket_test::kD3D11Caps, true));
    };
    std::unique_ptr<ParticleBucket> byDefault = make(-1);
    std::unique_ptr<ParticleBucket> third = make(3);
    std::unique_ptr<ParticleBucket> ambient = make(16);
    std::unique_ptr<ParticleBucket> none = make(-2);
    EXPECT_EQ(ambient->GetLightEnvInstance(), nullptr);
    EXPECT_EQ(none->GetLightEnvInstance(), nullptr);
    SceneLightingData* data = scene.PeekLightingData();
    ASSERT_NE(data, nullptr);
    ASSERT_NE(byDefault->GetLightEnvInstance(), nullptr);
    EXPECT_EQ(data->GetFirstObjectLightParameters(0), byDefault->GetLightEnvInstance());
    EXPECT_EQ(data->GetFirstObjectLightParameters(3), third->GetLightEnvInstance());
    EXPECT_EQ(data->GetObjectLightParameterCount(), 2);
    EXPECT_EQ(third->GetLightEnvInstance()->mDirtyFlags, K3LightEnvGroupInstance::kDirtyLights);
    byDefault.reset();
    EXPECT_EQ(data->GetObjectLightParameterCount(0), 0);
    EXPECT_EQ(scene.PeekLightingData(), data);
    third.reset();  // the scene keeps its registry until it is removed
    EXPECT_EQ(scene.PeekLightingData(), data);
    EXPECT_EQ(data->GetObjectLightParameterCount(), 0);
}

// Each frame a lit bucket's record chooses the lights of its group that reach its particles'
// bounding sphere: two particles at (-1, 0, 0) and (3, 0, 0) give the sphere about (1, 0, 0)
// of radius 2; a light of radius 1.5 at (4.5, 0, 0) just reaches it, one at (4.6, 0, 0) does
// not, nor a light of another group. Unlit buckets and buckets without a record choose none.
TEST(ParticleBucketLighting, ChoosesTheLightsThatReachItsParticlesEachFrame) {
    ParticleBucketKey key;
    key.mbLightingEnable = true;
    key.mEnvLightGroup = 2;
    std::unique_ptr<ParticleBucket> bucket(ParticleBucket::Create(key, nullptr, particle_bucket_test::kD3D11Caps, true));
    ASSERT_EQ(bucket->GetAttributeMask(), ParticleBucket::kMaskLit);
    auto* lit = static_cast<ParticleBucketImpl<16>*>(bucket.get());
    Ptr<ParticleEmitterState> state(ParticleEmitterState::Create());
    for (const float x : {-1.0f, 3.0f}) {
        ParticleBucketImpl<16>::ParticleEntry entry;
        entry.mpEmitterState = state;
        entry.mPosition = Vector3(x, 0.0f, 0.0f);
        entry.mLifetime = 10.0f;
        lit->GetParticles().AddElement(entry);
    }
    state->AddParticles(2);
    LinearHeap frameHeap;
    ParticleFrameContext frame;
    frame.mpHeap = &frameHeap;
    frame.mFrameTime = 0.01f;
    lit->PrepareFrame(frame);
    ASSERT_EQ(lit->GetParticleCount(), 2);
    EXPECT_EQ(lit->GetBoundsMin().x, -1.0f);
    EXPECT_EQ(lit->GetBoundsMax().x, 3.0f);

    FrameLightingData lighting(2);
    LightEnvParams light;
    light.mMobility = LightEnvParams::eMoveable;
    light.mRadius = 1.5f;
    int lights[3] = {};
    light.mPosition = Vector3(4.6f, 0.0f, 0.0f);
    lighting.AddLocalLight(&lights[0], light, 1u << 2, 30);
    light.mPosition = Vector3(4.5f, 0.0f, 0.0f);
    lighting.AddLocalLight(&lights[1], light, 1u << 2, 20);
    light.mPosition = Vector3(1.0f, 0.0f, 0.0f);
    lighting.AddLocalLight(&lights[2], light, 1u << 3, 10);
    ASSERT_TRUE(bucket->ChooseLights(lighting));
    const K3LightEnvGroupInstance* record = bucket->GetLightEnvInstance();
    EXPECT_EQ(record->mEntryCount, 1u);
    EXPECT_EQ(record->mEntries[0].mpLight, &lights[1]);
    EXPECT_EQ(record->mFlags, K3LightEnvGroupInstance::kFlagHasLights | K3LightEnvGroupInstance::kFlagNoContribution);

    key.mbLightingEnable = false;  // a record, but not lit
    std::unique_ptr<ParticleBucket> unlit(ParticleBucket::Create(key, nullptr, particle_bucket_test::kD3D11Caps, true));
    ASSERT_NE(unlit->GetLightEnvInstance(), nullptr);
    EXPECT_FALSE(unlit->ChooseLights(lighting));
    EXPECT_EQ(unlit->GetLightEnvInstance()->mEntryCount, 0u);
    key.mbLightingEnable = true;
    key.mEnvLightGroup = 16;  // ambient: no record
    std::unique_ptr<ParticleBucket> ambient(ParticleBucket::Create(key, nullptr, particle_bucket_test::kD3D11Caps, true));
    EXPECT_FALSE(ambient->ChooseLights(lighting));
}

TEST(ParticleBucketRegistry, SharesEqualKeysBindsGroupsAndDeletesIdleBuckets) {
    SceneEffectsData registry(nullptr);
    ParticleBucketKey key;
    key.mParticleGroup = Symbol("sparks");
    ParticleBucket* first = registry.FindOrCreateBucket(key);
    EXPECT_EQ(registry.FindOrCreateBucket(key), first);
    EXPECT_EQ(first->GetAffectorGroup(), registry.FindGroup(Symbol("sparks"), false));
    ParticleBucketKey own = key;
    own.mbUnique = true;
    ParticleBucket* second = registry.FindOrCreateBucket(own);
    EXPECT_NE(second, first);
    ParticleBucketKey ungrouped;
    ParticleBucket* third = registry.FindOrCreateBucket(ungrouped);
    EXPECT_EQ(third->GetAffectorGroup(), nullptr);
    ASSERT_EQ(registry.GetBucketCount(), 3);

    first->AddUser();  // held: never deleted however long it is empty
    registry.Update(0.0f, 2.5f);
    registry.Update(0.0f, 2.5f);  // exactly 5.0 s empty: kept
    EXPECT_EQ(second->GetTimeEmpty(), 5.0f);
    EXPECT_FALSE(second->IsFinished());
    EXPECT_EQ(registry.GetBucketCount(), 3);
    // A little more: both unheld buckets are finished; the next update deletes them before
    // the buckets' frame calls.
    registry.Update(0.0f, 0.01f);
    EXPECT_TRUE(second->IsFinished());
    EXPECT_EQ(registry.GetBucketCount(), 3);
    registry.Update(0.0f, 0.0f);
    ASSERT_EQ(registry.GetBucketCount(), 1);
    EXPECT_EQ(registry.GetBuckets()[0], first);
    registry.Update(0.0f, 100.0f);
    EXPECT_EQ(registry.GetBucketCount(), 1);
    first->RemoveUser();
    registry.Update(0.0f, 0.0f);
    EXPECT_EQ(registry.GetBucketCount(), 0);
}
