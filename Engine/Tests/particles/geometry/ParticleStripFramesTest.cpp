// Two ribbons drawn on the Vulkan device (lavapipe) through the "Particle" variants their
// buckets choose, their vertices written by the strip builders from particles placed by hand:
// above, a plain Strip (mask 12) of five particles, red to yellow; below, a sub-divided
// StripFacing ribbon (mask 10) of four particles at four subdivisions, blue to cyan, bending
// through a Catmull-Rom curve, its width across its direction on screen. Each is one triangle
// strip without indices; the frame (128x72) is compared with its reference image in
// Engine/Tests/render/reference/. PLAYHOST_UPDATE_REFERENCE_IMAGES=1 rewrites it.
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
#include "particles/buckets/ParticleBucketImpl.h"
#include "particles/emitter/ParticleEmitterState.h"
#include "particles/geometry/BuildParticleVertex.h"
#include "particles/geometry/ParticleDrawList.h"
#include "particles/geometry/ParticleStripRequest.h"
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

namespace particle_strip_frames_test {

// The stored reference image has this size and shows these exact ribbons, so changing either
// constant, or a position, width or colour below, means rewriting that image.
constexpr uint32_t kWidth = 128;
constexpr uint32_t kHeight = 72;
constexpr uint32_t kD3D11Caps =
    (1u << 0) | (1u << 1) | (1u << 2) | (1u << 5) | (1u << 6) | (1u << 7) | (1u << 8) | (1u << 9) | (1u << 13) |
    (1u << 17) | (1u << 18) | (1u << 19) | (1u << 20);

// One strip particle in clip space (the camera and world are the identity), its half width
// across the ribbon and its colour.
struct StripParticle {
    // Clip space spans 2 units over the frame, so a half width of 0.12 is 0.12 x 64 = 7.68 pixels
    // horizontally but 0.12 x 36 = 4.32 vertically.
    float mX, mY, mHalfWidth;
    Color mColor;
};

// The ribbon's records, written by the bucket's builder from its particles.
template <int N>
std::vector<uint8_t> WriteRibbon(ParticleBucket& bucket, const std::vector<StripParticle>& particles,
                                 uint32_t subdivisions) {
    // The cast is unchecked: N must equal the bucket's attribute mask, or entries are written with
    // the wrong layout. The test asserts masks 12 and 10 before it calls this.
    auto& typed = static_cast<ParticleBucketImpl<N>&>(bucket);
    std::vector<ParticleDrawItem> items;
    for (const StripParticle& particle : particles) {
        ParticleEntryLayout<N>* entry = typed.GetParticles().AddElement();
        // A strip bucket has a single owner, and the strip builder writes nothing for a bucket
        // without one, so the key must carry it before this runs.
        entry->mpEmitterState = bucket.GetKey().mpUniqueOwner;
        entry->mPosition = Vector3(particle.mX, particle.mY, 0.5f);
        entry->mScale = Vector2(particle.mHalfWidth, particle.mHalfWidth);
        entry->mColor = particle.mColor;
        entry->mLifetime = 1.0f;
        entry->mSpriteAnimation = -1;
        // The slot index is the list size before the push: 0, 1, 2 and so on. That matches the
        // particle's slot only while the bucket starts empty, so each bucket is filled once. The
        // draw value is fixed at 10 and the sort key at 0, because no BuildDrawList runs here and
        // the list order is the ribbon order.
        items.push_back(ParticleDrawItem{int32_t(items.size()), 10.0f, 0.0f});
    }
    RandomGenerator geometry, colour;
    ParticleStripRequest request;
    request.mpItems = items.data();
    request.mCount = uint32_t(items.size());
    // With the anchor on the first particle, the plain builder has no anchor offset to add, and
    // its first step is the unit direction to the second particle. For the zigzag that is (0.4,
    // 0.3) / 0.5 = (0.8, 0.6, 0).
    request.mAnchor = Vector3(particles[0].mX, particles[0].mY, 0.5f);
    request.mSubdivisions = subdivisions;
    request.mpGeometryRandom = &geometry;
    // Both generators are set even though only still particles are drawn: the plain builder
    // returns 0 when the colour generator is null.
    request.mpColorRandom = &colour;
    // The array is sized to the exact record count, which is also passed as the capacity. The
    // plain builder needs two records per particle, so five particles take 10, and too small a
    // capacity makes it write nothing at all.
    const auto records = uint32_t(ParticleBucket::CountStripRecords(items.size(), subdivisions));
    std::vector<uint8_t> bytes(size_t(records) * bucket.GetVertexSize());
    const uint32_t written = subdivisions > 0
                                 ? typed.BuildSubdividedStripVertices({}, request, bytes.data(), records)
                                 : typed.BuildStripVertices({}, request, bytes.data(), records);
    // A fatal assertion cannot be used in a function that returns a value, so a short count is
    // reported and the test goes on with the zero-filled remainder.
    EXPECT_EQ(written, records);
    return bytes;
}

}  // namespace particle_strip_frames_test

// Owns the device, the engine's global tables and the one-cell sheet for a test. MakeBucket must
// come before WriteRibbon, and WriteRibbon before Draw; Draw binds no target or viewport, so the
// test sets these first.
class ParticleStripFrames : public ::testing::Test {
protected:
    // The device comes first because the platform context is created from it. A failed assertion
    // here skips the test body, but TearDown still runs.
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(OpenOffscreenVulkanFrame(particle_strip_frames_test::kWidth, particle_strip_frames_test::kHeight,
                                             &mLog, &mFrame, &why))
            << why;
        ThreadRegistry::Initialize();
        ThreadScratch::Create(64 * 1024);
        mpPlatform = GFXPlatformContext_DX11::Create(mFrame.mpDevice.get());
        ASSERT_NE(mpPlatform, nullptr);
        BuildSurfaceFormatTable();
        ASSERT_TRUE(engineeffects::Load());
        mpSheet = std::make_unique<K3Texture>();
        ASSERT_TRUE(particlesheettexture::Make(mpSheet.get(), mHeap, {particlesheettexture::Cell::kBand}));
    }

    void TearDown() override {
        // No device means SetUp stopped at its first step, so there is nothing to release.
        if (mFrame.mpDevice == nullptr)
            return;
        // The context lets go of its bindings before the vertex states and the sheet are released;
        // the device closes last, after everything created on it.
        mFrame.mpDevice->GetImmediateContext()->ClearState();
        mStates.clear();
        mpSheet.reset();
        K3EffectCache::Shutdown();
        GFXPlatformContext_DX11::Destroy();
        CloseOffscreenVulkanFrame(&mFrame);
        // Checked after the frame is closed, so messages logged during the teardown count too.
        EXPECT_FALSE(mLog.Contains("refused")) << (mLog.mLines.empty() ? "" : mLog.mLines.front());
    }

    // A bucket of `geometry` owned by `state`, its programs chosen.
    std::unique_ptr<ParticleBucket> MakeBucket(int32_t geometry, const Ptr<ParticleEmitterState>& state) {
        ParticleBucketKey key;
        key.mGeometry = geometry;
        key.mBlendMode = 1;  // "Alpha"
        key.mbRenderDepthTest = false;
        key.mEnvLightGroup = -2;
        key.mpUniqueOwner = state;
        std::unique_ptr<ParticleBucket> bucket(
            ParticleBucket::Create(key, nullptr, particle_strip_frames_test::kD3D11Caps, true));
        // Chooses the main program and features that Draw reads; without this call Draw has no
        // program to look up.
        bucket->UpdateEffectPrograms(nullptr);
        return bucket;
    }

    // The records as one triangle strip with the bucket's main variant and render state,
    // through an identity camera and world.
    void Draw(const ParticleBucket& bucket, const std::vector<uint8_t>& vertices) {
        // An assertion that fails in this method leaves only this method: the test carries on with
        // the next ribbon and the image comparison.
        Ptr<K3GFXVertexState> state(new K3GFXVertexState());
        const auto count = uint32_t(vertices.size() / bucket.GetVertexSize());
        K3GFXBuffer* buffer =
            state->AddVertexBuffer(count, bucket.GetDrawElements(), bucket.GetVertexElementCount(), 0, 0);
        ASSERT_NE(buffer, nullptr);
        ASSERT_TRUE(buffer->Upload(count, vertices.data()));
        // The fixture keeps a reference until TearDown, since the local one ends with this call,
        // before the frame is presented and read back.
        mStates.push_back(state);

        ASSERT_NE(bucket.GetMainProgram(), nullptr);
        // The shift drops the low kK3ProgramFeatureCount bits of the bucket's feature mask, so the
        // first bit above them arrives here as bit 0.
        K3EffectCacheVariant* variant =
            K3EffectCache::GetEffectForFrame(nullptr, 1, bucket.GetMainProgram(),
                                             uint32_t(bucket.GetMainFeatures() >> kK3ProgramFeatureCount));
        ASSERT_NE(variant, nullptr);
        ASSERT_EQ(K3EffectCache::WaitForEffect(variant), 0);

        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        const int32_t camera = K3EffectParameterTables::FindSlot("BufferCamera");
        const int32_t object = K3EffectParameterTables::FindSlot("BufferObject");
        // Slot sizes and member offsets count floats, not bytes. Members that are not filled below
        // stay 0.
        std::vector<float> cameraBlock(K3EffectParameterTables::GetSlot(camera)->mSize, 0.0f);
        std::vector<float> objectBlock(K3EffectParameterTables::GetSlot(object)->mSize, 0.0f);
        for (const char* name : {"sViewMatrix", "sProjectionMatrix"})
            std::memcpy(cameraBlock.data() + engineeffects::MemberOffset(name), identity, sizeof(identity));
        // The object block takes 12 floats, three rows of four, so the identity's last row is left
        // out.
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
        // A strip of n vertices makes n - 2 triangles: the zigzag's 10 records give 8. The count
        // is unsigned, so fewer than 2 records would wrap to a huge number.
        item.SetPrimitives(5, 0, count - 2, 1);  // a triangle strip
        item.mRenderState = bucket.GetRenderState();
        DevicePassContext context(*mpPlatform, 1);
        PassItemLists lists;
        PushDrawItem(&lists, &item);
        ExecutePassItems(lists, context);
        // The context is new in each call, so its counter covers this ribbon alone.
        EXPECT_EQ(context.GetCounters().mDraws, 1u);
    }

    // Declared before the frame, which is handed its address: members are destroyed in reverse
    // order, so the log outlives the frame.
    GpuMessageLog mLog;
    OffscreenVulkanFrame mFrame;
    GFXPlatformContext_DX11* mpPlatform = nullptr;
    // Serves the sheet and the parameter groups of each Draw call, and is declared before the
    // sheet so that it outlives it.
    LinearHeap mHeap;
    std::vector<Ptr<K3GFXVertexState>> mStates;
    std::unique_ptr<K3Texture> mpSheet;
};

TEST_F(ParticleStripFrames, APlainAndASubdividedRibbon) {
    using particle_strip_frames_test::StripParticle;
    Ptr<ParticleEmitterState> state(ParticleEmitterState::Create());
    // At the draw value of 10 that WriteRibbon gives, both ramps are at full strength: the near
    // one reaches 1 at depth 1, and the far one starts to fall only at 999. With a global alpha of
    // 1 the fade factor is 1.
    state->SetFadeNear(1.0f, 0.0f);
    state->SetFadeFar(1000.0f, 1001.0f);
    state->mGlobalAlpha = 1.0f;
    std::unique_ptr<ParticleBucket> plain = MakeBucket(4, state);   // Strip
    std::unique_ptr<ParticleBucket> smooth = MakeBucket(5, state);  // StripFacing
    // The masks follow from the geometry and the capabilities, and they are the template arguments
    // of WriteRibbon below, so a mismatch has to stop the test here.
    ASSERT_EQ(plain->GetAttributeMask(), 12);
    ASSERT_EQ(smooth->GetAttributeMask(), 10);

    const float background[4] = {0.2f, 0.22f, 0.25f, 1.0f};
    mpPlatform->SetRenderTargets(&mFrame.mTarget, 1, {});
    GpuViewport viewport;
    viewport.mWidth = float(particle_strip_frames_test::kWidth);
    viewport.mHeight = float(particle_strip_frames_test::kHeight);
    mFrame.mpDevice->GetImmediateContext()->SetViewport(viewport);
    mFrame.mpDevice->GetImmediateContext()->ClearTarget(mFrame.mTarget, background);

    // A zigzag whose corners stay sharp, and a bend the curve rounds.
    const std::vector<StripParticle> zigzag = {{-0.85f, 0.45f, 0.12f, Color(1, 0, 0, 1)},
                                               {-0.45f, 0.75f, 0.12f, Color(1, 0.25f, 0, 1)},
                                               {-0.05f, 0.45f, 0.12f, Color(1, 0.5f, 0, 1)},
                                               {0.35f, 0.75f, 0.12f, Color(1, 0.75f, 0, 1)},
                                               {0.75f, 0.45f, 0.12f, Color(1, 1, 0, 1)}};
    const std::vector<StripParticle> bend = {{-0.8f, -0.2f, 0.1f, Color(0, 0, 1, 1)},
                                             {-0.2f, -0.8f, 0.1f, Color(0, 0.33f, 1, 1)},
                                             {0.3f, -0.2f, 0.1f, Color(0, 0.66f, 1, 1)},
                                             {0.8f, -0.7f, 0.1f, Color(0, 1, 1, 1)}};
    Draw(*plain, particle_strip_frames_test::WriteRibbon<12>(*plain, zigzag, 0));
    // Four subdivisions select the subdivided builder; the 0 above selects the plain one, which
    // keeps the corners.
    Draw(*smooth, particle_strip_frames_test::WriteRibbon<10>(*smooth, bend, 4));

    ASSERT_EQ(mFrame.mpSwapChain->Present(0), GpuResult::eOk);
    const RgbaImage image = ReadBackTexture(*mFrame.mpDevice, mFrame.mBackBuffer);
    // Stops before the comparison if the read-back did not return a frame of the expected width.
    ASSERT_EQ(image.mWidth, particle_strip_frames_test::kWidth);
    const ImageComparisonResult result =
        CompareWithReferenceImage(image, PLAYHOST_REFERENCE_IMAGES, "particles-ribbons", PLAYHOST_IMAGE_OUTPUT);
    EXPECT_TRUE(result.mbMatch) << result.mMessage;
}
