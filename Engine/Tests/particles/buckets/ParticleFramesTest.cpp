// Particles drawn on the Vulkan device (lavapipe) through the effect cache with the "Particle"
// variants the buckets choose, their vertices filled by BuildParticleVertex from entries, each
// draw with its bucket's render state; the frame (128x72) is compared with its reference image
// in Engine/Tests/render/reference/. PLAYHOST_UPDATE_REFERENCE_IMAGES=1 rewrites it.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/memory/LinearHeap.h"
#include "particles/ParticleSheetTexture.h"
#include "render/mesh/texture/K3Texture.h"
#include "core/threads/ThreadRegistry.h"
#include "core/threads/ThreadScratch.h"
#include "gpu/GpuTestSupport.h"
#include "core/math/numbers/RandomGenerator.h"
#include "particles/buckets/ParticleBucket.h"
#include "particles/emitter/ParticleEmitterState.h"
#include "particles/geometry/BuildParticleVertex.h"
#include "particles/geometry/ParticleVertex.h"
#include "render/device/SurfaceFormat.h"
#include "render/draw/DevicePassContext.h"
#include "render/draw/K3RenderInst.h"
#include "render/draw/PassItemLists.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/effects/K3EffectCache.h"
#include "render/effects/K3EffectParameterGroup.h"
#include "render/effects/K3EffectParameters.h"
#include "render/effects/K3EffectParameterTables.h"
#include "render/mesh/vertex/K3GFXBuffer.h"
#include "render/mesh/vertex/K3GFXVertexState.h"
#include "support/engine/EngineEffectsSupport.h"
#include "support/images/ImageComparison.h"

namespace particle_frames_test {

constexpr uint32_t kWidth = 128;
constexpr uint32_t kHeight = 72;
constexpr uint32_t kD3D11Caps =
    (1u << 0) | (1u << 1) | (1u << 2) | (1u << 5) | (1u << 6) | (1u << 7) | (1u << 8) | (1u << 9) | (1u << 13) |
    (1u << 17) | (1u << 18) | (1u << 19) | (1u << 20);

// One particle: clip-space position (the camera and world are the identity), width and
// height in clip units, the colour bytes, and for facing buckets the velocity and scale by
// speed.
struct Particle {
    float mX, mY, mWidth, mHeight;
    uint8_t mColor[4];
    float mVelocity[4];
};

// A colour byte as the entry's channel: the middle of the byte's step, so that packing
// (which truncates) gives the byte back.
float Channel(uint8_t value) { return value == 255 ? 1.0f : (float(value) + 0.5f) / 255.0f; }

// The four corner vertices of each particle, filled by BuildParticleVertex from an entry of
// mask N (an emitter without fades, tint or turbulence), and six indices per quad in the
// renderer's quad order.
template <int N>
void WriteQuads(const ParticleBucket& bucket, const std::vector<Particle>& particles, std::vector<uint8_t>* pVertices,
                std::vector<uint16_t>* pIndices) {
    Ptr<ParticleEmitterState> state(ParticleEmitterState::Create());
    state->SetFadeNear(1.0f, 0.0f);
    state->SetFadeFar(1000.0f, 1001.0f);
    state->mGlobalAlpha = 1.0f;
    RandomGenerator colorRandom;
    const uint32_t stride = bucket.GetVertexSize();
    pVertices->assign(particles.size() * 4 * stride, 0);
    for (size_t p = 0; p < particles.size(); ++p) {
        const Particle& particle = particles[p];
        ParticleEntryLayout<N> entry;
        entry.mpEmitterState = state;
        entry.mPosition = Vector3(particle.mX, particle.mY, 0.5f);
        entry.mScale = Vector2(particle.mWidth * 0.5f, particle.mHeight * 0.5f);
        entry.mColor = Color(Channel(particle.mColor[0]), Channel(particle.mColor[1]), Channel(particle.mColor[2]),
                             Channel(particle.mColor[3]));
        entry.mLifetime = 1.0f;
        entry.mSpriteAnimation = -1;
        if constexpr ((N & ParticleBucket::kMaskFacing) != 0) {
            entry.mVelocity = Vector3(particle.mVelocity[0], particle.mVelocity[1], particle.mVelocity[2]);
            entry.mScaleBySpeed = particle.mVelocity[3];
        }
        ParticleVertex<N> vertex;
        BuildParticleVertex(vertex, entry, ParticleVertexSources{}, 10.0f, entry.mAge, 0.0f, colorRandom);
        for (int c = 0; c < 4; ++c)
            WriteParticleVertex(pVertices->data() + (p * 4 + size_t(c)) * stride, vertex, kParticleQuadCorners[c]);
        const auto first = uint16_t(p * 4);
        for (uint16_t i : {0, 1, 2, 2, 3, 0})
            pIndices->push_back(uint16_t(first + i));
    }
}

}  // namespace particle_frames_test

class ParticleFrames : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(
            OpenOffscreenVulkanFrame(particle_frames_test::kWidth, particle_frames_test::kHeight, &mLog, &mFrame, &why))
            << why;
        ThreadRegistry::Initialize();
        ThreadScratch::Create(64 * 1024);
        mpPlatform = GFXPlatformContext_DX11::Create(mFrame.mpDevice.get());
        ASSERT_NE(mpPlatform, nullptr);
        BuildSurfaceFormatTable();
        ASSERT_TRUE(engineeffects::Load());
        mpSheet = std::make_unique<K3Texture>();
        ASSERT_TRUE(particlesheettexture::Make(mpSheet.get(), mHeap, {particlesheettexture::Cell::kDisc}));
    }

    void TearDown() override {
        if (mFrame.mpDevice == nullptr)
            return;
        mFrame.mpDevice->GetImmediateContext()->ClearState();
        mStates.clear();
        mpSheet.reset();
        K3EffectCache::Shutdown();
        GFXPlatformContext_DX11::Destroy();
        CloseOffscreenVulkanFrame(&mFrame);
        EXPECT_FALSE(mLog.Contains("refused")) << (mLog.mLines.empty() ? "" : mLog.mLines.front());
    }

    // The bucket's particles with its main variant and its render state, through an identity
    // camera and world.
    void Draw(const ParticleBucket& bucket, const std::vector<particle_frames_test::Particle>& particles) {
        std::vector<uint8_t> vertices;
        std::vector<uint16_t> indices;
        // The masks this frame draws: plain sprites and streaks.
        ASSERT_TRUE(bucket.GetAttributeMask() == 0 || bucket.GetAttributeMask() == 2);
        if (bucket.GetAttributeMask() == 0)
            particle_frames_test::WriteQuads<0>(bucket, particles, &vertices, &indices);
        else
            particle_frames_test::WriteQuads<2>(bucket, particles, &vertices, &indices);
        Ptr<K3GFXVertexState> state(new K3GFXVertexState());
        const auto count = uint32_t(particles.size() * 4);
        K3GFXBuffer* buffer =
            state->AddVertexBuffer(count, bucket.GetDrawElements(), bucket.GetVertexElementCount(), 0, 0);
        ASSERT_NE(buffer, nullptr);
        ASSERT_TRUE(buffer->Upload(count, vertices.data()));
        Ptr<K3GFXBuffer> indexBuffer(new K3GFXBuffer());
        indexBuffer->mFlags = eGFXBuffer_Index;
        indexBuffer->mElementFormat = 16;  // R16_UINT
        indexBuffer->mElementCount = uint32_t(indices.size());
        ASSERT_TRUE(indexBuffer->Upload(indexBuffer->mElementCount, indices.data()));
        state->mpIndexBuffer = indexBuffer;
        mStates.push_back(state);

        K3EffectCacheVariant* variant =
            K3EffectCache::GetEffectForFrame(nullptr, 1, bucket.GetMainProgram(),
                                             uint32_t(bucket.GetMainFeatures() >> kK3ProgramFeatureCount));
        ASSERT_NE(variant, nullptr);
        ASSERT_EQ(K3EffectCache::WaitForEffect(variant), 0);

        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        const int32_t camera = K3EffectParameterTables::FindSlot("BufferCamera");
        const int32_t object = K3EffectParameterTables::FindSlot("BufferObject");
        std::vector<float> cameraBlock(K3EffectParameterTables::GetSlot(camera)->mSize, 0.0f);
        std::vector<float> objectBlock(K3EffectParameterTables::GetSlot(object)->mSize, 0.0f);
        for (const char* name : {"sViewMatrix", "sProjectionMatrix"})
            std::memcpy(cameraBlock.data() + engineeffects::MemberOffset(name), identity, sizeof(identity));
        std::memcpy(objectBlock.data() + engineeffects::MemberOffset("sWorldMatrix"), identity, 12 * sizeof(float));
        K3EffectParameters parameters;
        for (auto [slot, data] : {std::pair{camera, &cameraBlock}, {object, &objectBlock}}) {
            K3EffectParameterGroup* group = parameters.AddSingleParameter(mHeap, slot);
            ASSERT_NE(group, nullptr);
            group->SetData(slot, data->data(), uint32_t(data->size()));
        }
        // The sheet of one cell: the particle block is unbound, so its cell counts read 0 and
        // the whole texture is the cell.
        const int32_t sprite = K3EffectParameterTables::FindSlot("Sampler_sDiffuseMap");
        K3EffectParameterGroup* textures = parameters.AddSingleParameter(mHeap, sprite);
        ASSERT_NE(textures, nullptr);
        textures->SetTexture(sprite, mpSheet.get());

        K3RenderInst item;
        item.mpVariant = variant;
        item.mpVertexState = state.Get();
        item.mpParameters = &parameters;
        item.SetPrimitives(4, 0, uint32_t(particles.size() * 2), 1);
        item.mRenderState = bucket.GetRenderState();
        DevicePassContext context(*mpPlatform, 1);
        PassItemLists lists;
        PushDrawItem(&lists, &item);
        ExecutePassItems(lists, context);
        EXPECT_EQ(context.GetCounters().mDraws, 1u);
    }

    GpuMessageLog mLog;
    OffscreenVulkanFrame mFrame;
    GFXPlatformContext_DX11* mpPlatform = nullptr;
    LinearHeap mHeap;
    std::vector<Ptr<K3GFXVertexState>> mStates;
    std::unique_ptr<K3Texture> mpSheet;
};

// Left, three sprite discs (mask 0) of 32 pixels, red, green and blue, at half alpha, blended
// over each other by the alpha bucket's state: red first, blue last. Right, a Streak (mask 2)
// of the same size moving up and to the right: stretched 1 + |v| = 2.41 times along its
// velocity into a white diagonal ellipse. The particle block is left unbound: its pivot reads
// the device's zeros, so every quad is centred on its particle (memory the device never
// cleared moved them off their places).
TEST_F(ParticleFrames, SpritesAndAStreak) {
    using particle_frames_test::Particle;
    ParticleBucketKey key;
    key.mBlendMode = 1;  // "Alpha": blended, pass 6
    key.mbRenderDepthTest = false;
    key.mEnvLightGroup = -2;
    std::unique_ptr<ParticleBucket> sprites(ParticleBucket::Create(key, nullptr, particle_frames_test::kD3D11Caps, true));
    key.mGeometry = 3;  // Streak
    std::unique_ptr<ParticleBucket> streaks(ParticleBucket::Create(key, nullptr, particle_frames_test::kD3D11Caps, true));
    ASSERT_EQ(sprites->GetAttributeMask(), 0);
    ASSERT_EQ(streaks->GetAttributeMask(), 2);
    sprites->UpdateEffectPrograms(nullptr);
    streaks->UpdateEffectPrograms(nullptr);
    ASSERT_NE(sprites->GetMainProgram(), nullptr);
    ASSERT_NE(streaks->GetMainProgram(), nullptr);
    EXPECT_EQ(sprites->GetPass(), ParticleBucket::kPassBlended);

    const float background[4] = {0.2f, 0.22f, 0.25f, 1.0f};
    mpPlatform->SetRenderTargets(&mFrame.mTarget, 1, {});
    GpuViewport viewport;
    viewport.mWidth = float(particle_frames_test::kWidth);
    viewport.mHeight = float(particle_frames_test::kHeight);
    mFrame.mpDevice->GetImmediateContext()->SetViewport(viewport);
    mFrame.mpDevice->GetImmediateContext()->ClearTarget(mFrame.mTarget, background);
    // 32 pixels: 0.5 of the width's clip units, 0.889 of the height's.
    const float w = 0.5f, h = 32.0f / 36.0f;
    Draw(*sprites, {Particle{-0.75f, 0.2f, w, h, {255, 0, 0, 128}, {}},
                    Particle{-0.55f, -0.1f, w, h, {0, 255, 0, 128}, {}},
                    Particle{-0.35f, 0.2f, w, h, {0, 0, 255, 128}, {}}});
    Draw(*streaks, {Particle{0.45f, 0.0f, 0.25f, 0.45f, {255, 255, 255, 255}, {1.0f, 1.0f, 0.0f, 1.0f}}});

    ASSERT_EQ(mFrame.mpSwapChain->Present(0), GpuResult::eOk);
    const RgbaImage image = ReadBackTexture(*mFrame.mpDevice, mFrame.mBackBuffer);
    ASSERT_EQ(image.mWidth, particle_frames_test::kWidth);
    const ImageComparisonResult result =
        CompareWithReferenceImage(image, PLAYHOST_REFERENCE_IMAGES, "particles-sprites-streak", PLAYHOST_IMAGE_OUTPUT);
    EXPECT_TRUE(result.mbMatch) << result.mMessage;
}
