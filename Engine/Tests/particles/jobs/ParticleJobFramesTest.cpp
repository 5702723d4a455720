// Particles drawn on the Vulkan device (lavapipe) the way a frame draws them: each bucket's
// draw frame over one render view gives the view a dynamic vertex buffer, the bucket's vertex
// job writes it, the frame's job group gives the draw items their primitives, the render frame
// uploads the buffers, and the pass's items are issued. Four blended buckets: three sprite
// discs, a twisted quad (twist 0) turned 30 degrees, a streak moving up and right, a ribbon of
// four points. The frame (128x72) is compared with its reference image in Engine/Tests/render/reference/.
// PLAYHOST_UPDATE_REFERENCE_IMAGES=1 rewrites it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "core/jobs/FrameJobGroup.h"
#include "core/memory/AsyncHeap.h"
#include "core/memory/LinearHeap.h"
#include "particles/ParticleSheetTexture.h"
#include "core/threads/ThreadRegistry.h"
#include "core/threads/ThreadScratch.h"
#include "gpu/GpuTestSupport.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "particles/buckets/ParticleBucketImpl.h"
#include "particles/emitter/ParticleEmitterState.h"
#include "particles/properties/ParticleProperties.h"
#include "particles/registry/ParticleDepthCopy.h"
#include "particles/registry/SceneEffectsData.h"
#include "render/defaults/DefaultRenderResources.h"
#include "render/core/RenderFrame.h"
#include "render/device/RenderDevice.h"
#include "render/device/SurfaceFormat.h"
#include "render/draw/DevicePassContext.h"
#include "render/draw/DynamicDrawData.h"
#include "render/draw/K3RenderInst.h"
#include "render/draw/PassItemLists.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/effects/K3EffectCache.h"
#include "render/effects/K3EffectParameterGroup.h"
#include "render/effects/K3EffectParameterTables.h"
#include "render/features/RenderFeatures.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/lighting/FrameLightingData.h"
#include "render/lighting/K3LightEnvGroupInstance.h"
#include "render/mesh/vertex/K3GFXBuffer.h"
#include "render/pool/K3EffectParameterBuffer.h"
#include "render/mesh/MeshDrawRecords.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/overlay/ParticleSprite.h"
#include "render/pool/FrameResourcePool.h"
#include "render/target/FrameRenderTargets.h"
#include "render/target/K3RenderTargetConstantID.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/ResourceOperations.h"
#include "scene/world/Camera.h"
#include "scene/world/Scene.h"
#include "support/engine/EngineEffectsSupport.h"
#include "support/images/ImageComparison.h"
#include "particles/jobs/VertexJob.h"

namespace particle_job_frames_test {

constexpr uint32_t kWidth = 128;
constexpr uint32_t kHeight = 72;
constexpr uint32_t kD3D11Caps =
    (1u << 0) | (1u << 1) | (1u << 2) | (1u << 5) | (1u << 6) | (1u << 7) | (1u << 8) | (1u << 9) | (1u << 13) |
    (1u << 17) | (1u << 18) | (1u << 19) | (1u << 20);
constexpr int32_t kQuads = 64;

// One particle in clip space (the shader's camera and world are the identity), its half
// width and height, colour, velocity with its scale by speed, and orientation.
struct JobParticle {
    Vector3 mPosition;
    Vector2 mHalfSize;
    Color mColor;
    Vector3 mVelocity;
    float mScaleBySpeed = 0.0f;
    Quaternion mOrientation;
};

JobParticle Particle(const Vector3& position, const Vector2& halfSize, const Color& color,
                     const Vector3& velocity = Vector3(), float scaleBySpeed = 0.0f,
                     const Quaternion& orientation = Quaternion()) {
    return JobParticle{position, halfSize, color, velocity, scaleBySpeed, orientation};
}

template <int N>
void AddJobParticles(ParticleBucket& bucket, ParticleEmitterState* state, const std::vector<JobParticle>& particles,
                     int32_t cell = 0) {
    auto& typed = static_cast<ParticleBucketImpl<N>&>(bucket);
    for (const JobParticle& p : particles) {
        ParticleEntryLayout<N>* entry = typed.GetParticles().AddElement();
        entry->mpEmitterState = state;
        entry->mPosition = p.mPosition;
        entry->mScale = p.mHalfSize;
        entry->mColor = p.mColor;
        entry->mLifetime = 10.0f;
        entry->mSpriteAnimation = ~cell;  // a fixed cell of the sheet
        if constexpr ((N & ParticleBucket::kMaskFacing) != 0) {
            entry->mVelocity = p.mVelocity;
            entry->mScaleBySpeed = p.mScaleBySpeed;
        }
        if constexpr ((N & ParticleBucket::kMaskOriented) != 0)
            entry->mOrientation = p.mOrientation;
    }
    state->AddParticles(int32_t(particles.size()));
    // A step of no time stores the bounds the dispatch culls with; nothing moves.
    typed.Simulate(0.0f);
}

// The blended pass (6) and the forced linear depth pass (13) of `view`; false when one cannot be
// added.
bool AddBlendedAndLinearDepthPasses(RenderView& view, FrameRenderTargets& uses, RenderPass* (&passes)[2]) {
    const int32_t slots[2] = {ParticleBucket::kPassBlended, 13};
    for (int32_t i = 0; i < 2; ++i) {
        RenderPassParams params;
        params.mSlot = slots[i];
        passes[i] = view.AddPass(params, uses);
        if (passes[i] == nullptr)
            return false;
    }
    return true;
}

// The sheet's cell counts and blend mode, as the scene's registry reads a bucket's sprite.
bool ReadJobSprite(const HandleBase& handle, ParticleBucketSpriteInfo* pOut) {
    const ParticleSprite* sprite = Handle<ParticleSprite>(handle).GetObject();
    if (sprite == nullptr)
        return false;
    pOut->mSpriteSize = sprite->mSpriteSize;
    pOut->mBlendMode = sprite->mBlendMode.mVal;
    pOut->mTextureX = sprite->mTextureX;
    pOut->mTextureY = sprite->mTextureY;
    return true;
}

// A stand-in for a view's depth copy, `kWidth` x `kHeight`, in three bands across: depth
// 0.45 (in front of particles at 0.5), 0.55 (just behind them) and 1 (nothing drawn). The
// red channel carries the depth; the soft-depth program reads that one.
bool MakeBandedDepth(K3Texture* texture, LinearHeap& scratch) {
    K3TextureCreateDesc desc;
    desc.mSurfaceFormat = eSurface_RGBA8;
    desc.mWidth = kWidth;
    desc.mHeight = kHeight;
    if (!texture->Create(desc))
        return false;
    K3TextureLockParams params;
    params.mSurfaceFormat = eSurface_RGBA8;
    params.mbUploadOnUnlock = 1;
    params.mpAllocator = &scratch;
    K3TextureLockResult result;
    if (!texture->Lock(&result, params))
        return false;
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            const uint8_t depth = x < kWidth / 3 ? 115 : x < 2 * kWidth / 3 ? 140 : 255;
            const uint8_t texel[4] = {depth, 0, 0, 255};
            std::memcpy(static_cast<uint8_t*>(result.mpData) + y * result.mRowPitch + x * 4, texel, 4);
        }
    texture->Unlock(&result);
    return true;
}

// `texture` as `width` x `height` RGBA8 texels, row by row.
bool MakeTexels(K3Texture* texture, LinearHeap& scratch, uint32_t width, uint32_t height,
                std::initializer_list<uint32_t> texels) {
    K3TextureCreateDesc desc;
    desc.mSurfaceFormat = eSurface_RGBA8;
    desc.mWidth = width;
    desc.mHeight = height;
    if (!texture->Create(desc))
        return false;
    K3TextureLockParams params;
    params.mSurfaceFormat = eSurface_RGBA8;
    params.mbUploadOnUnlock = 1;
    params.mpAllocator = &scratch;
    K3TextureLockResult result;
    if (!texture->Lock(&result, params))
        return false;
    uint32_t i = 0;
    for (uint32_t texel : texels) {
        std::memcpy(static_cast<uint8_t*>(result.mpData) + (i / width) * result.mRowPitch + (i % width) * 4, &texel, 4);
        ++i;
    }
    texture->Unlock(&result);
    return true;
}

// The render target a draw item reads through parameter `id`, -1 for none.
int32_t ItemTarget(const K3RenderInst& item, int32_t id) {
    K3EffectParameterGroup* group = item.mpParameters != nullptr ? item.mpParameters->FindGroup(id) : nullptr;
    K3EffectParameterEntry entry;
    if (group == nullptr || !group->FindEntry(id, &entry))
        return -1;
    return entry.mKind == eK3Parameter_RenderTarget ? int32_t(entry.mValue) : -1;
}

// The jobs' context for one view that sees the particles 10 deep (inside the emitter's fades),
// drawing only, with its job group on `heap`. Made in place: the context points at its members.
struct ParticleJobFrameContext {
    ParticleFrameView mFrameView;
    FrameJobGroup mGroup;
    ParticleFrameContext mContext;

    ParticleJobFrameContext(LinearHeap& heap, RenderView* view, RenderFrame* frame) {
        mFrameView.mViewMatrix.SetTranslationScale(0, 0, -10, 1, 1, 1);
        mFrameView.mPassMask = uint64_t(view->mSlotMask[0]) | uint64_t(view->mSlotMask[1]) << 32;
        mFrameView.mpRenderView = view;
        mGroup.Init(&heap);
        mContext.mpHeap = &heap;
        mContext.mpViews = &mFrameView;
        mContext.mViewCount = 1;
        mContext.mpJobGroup = &mGroup;
        mContext.mpRenderFrame = frame;
        mContext.mbDrawOnly = true;
    }
};

}  // namespace particle_job_frames_test

class ParticleJobFrames : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(OpenOffscreenVulkanFrame(particle_job_frames_test::kWidth, particle_job_frames_test::kHeight, &mLog,
                                             &mFrame, &why))
            << why;
        ThreadRegistry::Initialize();
        ThreadScratch::Create(256 * 1024);
        AsyncHeap::Create();
        mpPlatform = GFXPlatformContext_DX11::Create(mFrame.mpDevice.get());
        ASSERT_NE(mpPlatform, nullptr);
        BuildSurfaceFormatTable();
        ASSERT_TRUE(engineeffects::Load());
        FrameResourcePool::Create();
        DynamicDrawDataCache::Create();
        // The shared quad indices the sprite, quad and streak buckets draw with.
        std::vector<uint16_t> indices;
        for (uint16_t q = 0; q < particle_job_frames_test::kQuads; ++q)
            for (uint16_t i : {0, 1, 2, 2, 3, 0})
                indices.push_back(uint16_t(q * 4 + i));
        mpQuadIndices = new K3GFXBuffer();
        mpQuadIndices->mFlags = eGFXBuffer_Index;
        mpQuadIndices->mElementFormat = 16;  // R16_UINT
        mpQuadIndices->mElementCount = uint32_t(indices.size());
        ASSERT_TRUE(mpQuadIndices->Upload(mpQuadIndices->mElementCount, indices.data()));
        DynamicDrawDataCache::SetQuadIndexBuffer(mpQuadIndices.Get());
        Meta_RegisterResourceOperations();
        ASSERT_TRUE(HandleObjectCache::Create());
        // The sheet: a disc (cell 0) for the quads and a band (cell 1) for the ribbon.
        auto* sheet = new K3Texture();
        LinearHeap staging(1 << 16);
        ASSERT_TRUE(particlesheettexture::Make(sheet, staging,
                                               {particlesheettexture::Cell::kDisc, particlesheettexture::Cell::kBand}));
        auto* sprite = new ParticleSprite;
        sprite->mTextureX = 2;
        sprite->mAnimations.AddElement(ParticleSprite::Animation{Symbol("disc to band"), 0, 2});
        sprite->mhTexture[0] = Handle<K3Texture>(HandleObjectCache::Get()->AddGeneratedObject(
            sheet, GetTypeDescription<K3Texture>(), Symbol("jobs_sheet.d3dtx"), false));
        mhSprite = Handle<ParticleSprite>(HandleObjectCache::Get()->AddGeneratedObject(
            sprite, GetTypeDescription<ParticleSprite>(), Symbol("jobs.sprite"), false));
        ParticleBucket::SetSpriteReader(&particle_job_frames_test::ReadJobSprite);
        mpState->SetFadeNear(1.0f, 0.0f);
        mpState->SetFadeFar(1000.0f, 1001.0f);
        mpState->mGlobalAlpha = 1.0f;
    }

    void TearDown() override {
        mBuckets.clear();
        if (RenderFeatures::Exists())
            RenderFeatures::Destroy();
        ParticleBucket::SetSpriteReader(nullptr);
        mhSprite = Handle<ParticleSprite>();
        HandleObjectCache::Destroy();
        if (mFrame.mpDevice == nullptr)
            return;
        mFrame.mpDevice->GetImmediateContext()->ClearState();
        DynamicDrawDataCache::SetQuadIndexBuffer(nullptr);
        mpQuadIndices = nullptr;
        DynamicDrawDataCache::Destroy();
        FrameResourcePool::ReturnFrameResources(mLists);
        FrameResourcePool::Destroy();
        K3EffectCache::Shutdown();
        GFXPlatformContext_DX11::Destroy();
        AsyncHeap::Destroy();
        CloseOffscreenVulkanFrame(&mFrame);
        EXPECT_FALSE(mLog.Contains("refused")) << (mLog.mLines.empty() ? "" : mLog.mLines.front());
    }

    ParticleBucket& Make(int32_t geometry) {
        ParticleBucketKey key;
        key.mGeometry = geometry;
        key.mBlendMode = 1;  // "Alpha": blended, pass 6
        key.mbRenderDepthTest = false;
        key.mEnvLightGroup = -2;
        key.mpUniqueOwner = mpState;
        key.mhSprite = mhSprite;
        mBuckets.emplace_back(ParticleBucket::Create(key, nullptr, particle_job_frames_test::kD3D11Caps, true));
        return *mBuckets.back();
    }

    // A blended sprite key with smooth animation that forces linear depth writing: both of its
    // programs are in the engine's package.
    ParticleBucketKey LinearDepthKey() const {
        ParticleBucketKey key;
        key.mGeometry = 1;
        key.mBlendMode = 1;
        key.mEnvLightGroup = -2;
        key.mpUniqueOwner = mpState;
        key.mhSprite = mhSprite;
        key.mbSpriteAnimationSmooth = true;
        key.mbForceLinearDepthWrite = true;
        return key;
    }

    // The identity camera block on the pass, as a scene view's pass carries its camera.
    void AddCameraBlock(RenderPass& pass, LinearHeap& heap) {
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        const int32_t camera = K3EffectParameterTables::FindSlot("BufferCamera");
        mCameraBlock.assign(K3EffectParameterTables::GetSlot(camera)->mSize, 0.0f);
        for (const char* name : {"sViewMatrix", "sProjectionMatrix"})
            std::memcpy(mCameraBlock.data() + engineeffects::MemberOffset(name), identity, sizeof(identity));
        mCameraBlock[engineeffects::MemberOffset("sCameraFar")] = 1.0f;  // depth is the view distance
        K3EffectParameterGroup* group = pass.mPassParams.AddSingleParameter(heap, camera);
        ASSERT_NE(group, nullptr);
        group->SetData(camera, mCameraBlock.data(), uint32_t(mCameraBlock.size()));
    }

    GpuMessageLog mLog;
    OffscreenVulkanFrame mFrame;
    GFXPlatformContext_DX11* mpPlatform = nullptr;
    GFXFrameResourceList mLists[kGFXFrameResourceKinds];
    Ptr<K3GFXBuffer> mpQuadIndices;
    Handle<ParticleSprite> mhSprite;
    Ptr<ParticleEmitterState> mpState{ParticleEmitterState::Create()};
    std::vector<std::unique_ptr<ParticleBucket>> mBuckets;
    std::vector<float> mCameraBlock;
};

TEST_F(ParticleJobFrames, FourBucketsDrawnThroughTheirJobs) {
    using particle_job_frames_test::AddJobParticles;
    using particle_job_frames_test::Particle;
    const float h = 32.0f / 36.0f;  // 32 pixels of the height in clip units
    ParticleBucket& sprites = Make(1);
    ParticleBucket& quads = Make(2);
    ParticleBucket& streaks = Make(3);
    ParticleBucket& strip = Make(4);
    ASSERT_EQ(sprites.GetAttributeMask(), 0);
    ASSERT_EQ(streaks.GetAttributeMask(), 2);
    ASSERT_EQ(quads.GetAttributeMask(), 4);
    ASSERT_EQ(strip.GetAttributeMask(), 12);
    AddJobParticles<0>(sprites, mpState.Get(),
                       {Particle(Vector3(-0.8f, 0.45f, 0.5f), Vector2(0.12f, h * 0.25f), Color(1, 0, 0, 0.5f)),
                        Particle(Vector3(-0.68f, 0.3f, 0.5f), Vector2(0.12f, h * 0.25f), Color(0, 1, 0, 0.5f)),
                        Particle(Vector3(-0.56f, 0.45f, 0.5f), Vector2(0.12f, h * 0.25f), Color(0, 0, 1, 0.5f))});
    const float turn = 30.0f * 3.14159265f / 180.0f;
    AddJobParticles<4>(quads, mpState.Get(),
                       {Particle(Vector3(0.0f, 0.4f, 0.5f), Vector2(0.1f, 0.2f), Color(1, 1, 0, 1), Vector3(), 0.0f,
                                  Quaternion(Vector3(0, 0, 1), turn))});
    AddJobParticles<2>(streaks, mpState.Get(),
                       {Particle(Vector3(0.6f, 0.35f, 0.5f), Vector2(0.1f, 0.15f), Color(1, 1, 1, 1), Vector3(1, 1, 0), 1.0f)});
    AddJobParticles<12>(strip, mpState.Get(),
                        {Particle(Vector3(-0.7f, -0.5f, 0.5f), Vector2(0.08f, 0.08f), Color(1, 0.3f, 0, 1)),
                         Particle(Vector3(-0.2f, -0.3f, 0.5f), Vector2(0.08f, 0.08f), Color(1, 0.6f, 0, 1)),
                         Particle(Vector3(0.3f, -0.6f, 0.5f), Vector2(0.08f, 0.08f), Color(1, 0.8f, 0, 1)),
                         Particle(Vector3(0.8f, -0.4f, 0.5f), Vector2(0.08f, 0.08f), Color(1, 1, 0, 1))},
                        1);

    // The frame: its heap, render frame, graph, one view with the blended pass.
    LinearHeap heap(1 << 18);
    RenderFrame* frame = heap.New<RenderFrame>(heap, mLists, 1u, 0u);
    ASSERT_NE(frame, nullptr);
    RenderFrameGraph graph(heap, 1, frame);
    FrameRenderTargets uses(heap, int32_t(particle_job_frames_test::kWidth),
                            int32_t(particle_job_frames_test::kHeight), 1.0f);
    RenderView* view = graph.CreateView(graph.CreateEmptyScene(), RenderViewParams());
    ASSERT_NE(view, nullptr);
    RenderPassParams passParams;
    passParams.mSlot = ParticleBucket::kPassBlended;
    RenderPass* pass = view->AddPass(passParams, uses);
    ASSERT_NE(pass, nullptr);
    AddCameraBlock(*pass, heap);

    // The jobs see the particles 10 deep, inside the emitter's fades.
    particle_job_frames_test::ParticleJobFrameContext jobs(heap, view, frame);
    auto& [frameView, group, context] = jobs;
    for (const auto& bucket : mBuckets) {
        bucket->PrepareFrame(context);
        EXPECT_EQ(bucket->GetParticleCount(), bucket.get() == &sprites ? 3 : bucket.get() == &strip ? 4 : 1);
        // The frame chose the programs and took every change in.
        EXPECT_NE(bucket->GetMainProgram(), nullptr);
        EXPECT_EQ(bucket->mRenderDirty, 0u);
    }
    EXPECT_EQ(group.GetCallbackCount(), 4);  // one per bucket and view
    ASSERT_TRUE(group.Finish(5000));
    ASSERT_EQ(pass->mDraws.mDrawItemCount, 4);
    // Primitives by bucket: 3 quads, 1, 1, and a strip of 4 points (6 triangles).
    std::vector<uint32_t> primitives;
    for (const K3RenderInst* item = pass->mDraws.mpDrawItems; item != nullptr; item = item->mpNext)
        primitives.push_back(item->mPrimitiveCount);
    std::sort(primitives.begin(), primitives.end());
    EXPECT_EQ(primitives, (std::vector<uint32_t>{2, 2, 6, 6}));
    // Each item reads the object and sheet blocks and the sheet's texture; no bucket tests soft
    // depth, so the depth targets are not bound.
    for (const K3RenderInst* item = pass->mDraws.mpDrawItems; item != nullptr; item = item->mpNext) {
        ASSERT_NE(item->mpParameters, nullptr);
        EXPECT_TRUE(item->mpParameters->Provides(3) && item->mpParameters->Provides(11));
        EXPECT_TRUE(item->mpParameters->Provides(40));
        EXPECT_FALSE(item->mpParameters->Provides(52));
        EXPECT_EQ(item->mRenderState.GetValue(eRSF_BlendEnable), sprites.GetRenderState().GetValue(eRSF_BlendEnable));
        // Blended meshes share the pass: one farther than the particles (9.5 deep) draws
        // before them, a nearer one after them.
        EXPECT_GT(item->mSortKey, meshdraw::SortKeyBlended(2, 0, 0, 20.0f));
        EXPECT_LT(item->mSortKey, meshdraw::SortKeyBlended(2, 0, 0, 5.0f));
    }
    ASSERT_EQ(frame->Process(nullptr, false), eRenderUpdate_Done);

    const float background[4] = {0.2f, 0.22f, 0.25f, 1.0f};
    mpPlatform->SetRenderTargets(&mFrame.mTarget, 1, {});
    GpuViewport viewport;
    viewport.mWidth = float(particle_job_frames_test::kWidth);
    viewport.mHeight = float(particle_job_frames_test::kHeight);
    mFrame.mpDevice->GetImmediateContext()->SetViewport(viewport);
    mFrame.mpDevice->GetImmediateContext()->ClearTarget(mFrame.mTarget, background);
    for (const K3RenderInst* item = pass->mDraws.mpDrawItems; item != nullptr; item = item->mpNext)
        ASSERT_EQ(K3EffectCache::WaitForEffect(item->mpVariant), 0);
    DevicePassContext device(*mpPlatform, 1);
    ExecutePassItems(pass->mDraws, device);
    EXPECT_EQ(device.GetCounters().mDraws, 4u);

    ASSERT_EQ(mFrame.mpSwapChain->Present(0), GpuResult::eOk);
    const RgbaImage image = ReadBackTexture(*mFrame.mpDevice, mFrame.mBackBuffer);
    ASSERT_EQ(image.mWidth, particle_job_frames_test::kWidth);
    const ImageComparisonResult result =
        CompareWithReferenceImage(image, PLAYHOST_REFERENCE_IMAGES, "particles-jobs-frame", PLAYHOST_IMAGE_OUTPUT);
    EXPECT_TRUE(result.mbMatch) << result.mMessage;
    heap.Reset();
}

// A bucket with smooth sprite animation that forces linear depth finds both its programs in
// the engine's package: its main item goes into the blended pass and its linear-depth item,
// for a view that asks for linear depth, into pass 13, both with their primitives. Halfway
// through the sheet's animation from the disc to the band, a white particle blends the two
// cells evenly: beside its left rim, where the disc covers about half and the band all, it
// shows about three quarters.
TEST_F(ParticleJobFrames, SmoothAnimationAndLinearDepthDrawWithTheirPrograms) {
    const ParticleBucketKey key = LinearDepthKey();
    mBuckets.emplace_back(ParticleBucket::Create(key, nullptr, particle_job_frames_test::kD3D11Caps, true));
    ParticleBucket& bucket = *mBuckets.back();
    particle_job_frames_test::AddJobParticles<0>(
        bucket, mpState.Get(), {particle_job_frames_test::Particle(Vector3(0, 0, 0.5f), Vector2(0.5f, 0.5f), Color(1, 1, 1, 1))});
    auto& entry = static_cast<ParticleBucketImpl<0>&>(bucket).GetParticles()[0];
    entry.mSpriteAnimation = 0;  // the sheet's two-cell animation, half a cell a second
    entry.mSpriteAnimationRate = 1.0f;
    entry.mAge = 0.5f;  // frame 0.5: cell 0, and cell 1 blended in by half

    LinearHeap heap(1 << 18);
    RenderFrame* frame = heap.New<RenderFrame>(heap, mLists, 1u, 0u);
    ASSERT_NE(frame, nullptr);
    RenderFrameGraph graph(heap, 1, frame);
    FrameRenderTargets uses(heap, int32_t(particle_job_frames_test::kWidth),
                            int32_t(particle_job_frames_test::kHeight), 1.0f);
    RenderView* view = graph.CreateView(graph.CreateEmptyScene(), RenderViewParams());
    ASSERT_NE(view, nullptr);
    RenderPass* passes[2] = {};
    ASSERT_TRUE(particle_job_frames_test::AddBlendedAndLinearDepthPasses(*view, uses, passes));
    AddCameraBlock(*passes[0], heap);
    ParticleFrameView frameView;
    frameView.mViewMatrix.SetTranslationScale(0, 0, -10, 1, 1, 1);
    frameView.mPassMask = uint64_t(view->mSlotMask[0]) | uint64_t(view->mSlotMask[1]) << 32;
    frameView.mpRenderView = view;
    frameView.mbLinearDepth = true;
    FrameJobGroup group;
    group.Init(&heap);
    ParticleFrameContext context;
    context.mpHeap = &heap;
    context.mpViews = &frameView;
    context.mViewCount = 1;
    context.mpJobGroup = &group;
    context.mpRenderFrame = frame;
    context.mbDrawOnly = true;
    bucket.PrepareFrame(context);
    ASSERT_TRUE(group.Finish(5000));
    EXPECT_NE(bucket.GetMainProgram(), nullptr);
    for (RenderPass* pass : passes) {
        ASSERT_EQ(pass->mDraws.mDrawItemCount, 1) << pass->mParams.mSlot;
        const K3RenderInst* item = pass->mDraws.mpDrawItems;
        EXPECT_NE(item->mpVariant, nullptr);
        EXPECT_EQ(item->mPrimitiveCount, 2u);
        ASSERT_EQ(K3EffectCache::WaitForEffect(item->mpVariant), 0);
    }
    // The linear depth is written unblended, without touching the depth buffer.
    const K3RenderInst* depth = passes[1]->mDraws.mpDrawItems;
    EXPECT_EQ(depth->mRenderState.GetValue(eRSF_BlendEnable), 0u);
    EXPECT_EQ(depth->mRenderState.GetValue(eRSF_DepthWrite), 0u);
    ASSERT_EQ(frame->Process(nullptr, false), eRenderUpdate_Done);

    const float background[4] = {0.2f, 0.22f, 0.25f, 1.0f};
    mpPlatform->SetRenderTargets(&mFrame.mTarget, 1, {});
    GpuViewport viewport;
    viewport.mWidth = float(particle_job_frames_test::kWidth);
    viewport.mHeight = float(particle_job_frames_test::kHeight);
    mFrame.mpDevice->GetImmediateContext()->SetViewport(viewport);
    mFrame.mpDevice->GetImmediateContext()->ClearTarget(mFrame.mTarget, background);
    DevicePassContext device(*mpPlatform, 1);
    ExecutePassItems(passes[0]->mDraws, device);
    ASSERT_EQ(device.GetCounters().mDraws, 1u);
    ASSERT_EQ(mFrame.mpSwapChain->Present(0), GpuResult::eOk);
    const RgbaImage image = ReadBackTexture(*mFrame.mpDevice, mFrame.mBackBuffer);
    ASSERT_EQ(image.mWidth, particle_job_frames_test::kWidth);
    // The quad spans pixels 32 to 96 across and 18 to 54 down; pixel (35, 36) lies at
    // 0.055 of its width, on its middle row. Coverage c over the background: c * c + 0.2 (1 - c)
    // in red, so c = 0.78 (half disc 0.55, half band 1) gives about 165; the disc alone 100.
    EXPECT_NEAR(int(image.Pixel(35, 36)[0]), 165, 15);
    EXPECT_NEAR(int(image.Pixel(64, 36)[0]), 255, 3);  // the middle: both cells whole
    heap.Reset();
}

// The same bucket in a scene's registry, drawn through the registry's draw frame: its view
// draws the forced linear depth pass (the scene asks for linear depth), so the bucket adds its
// linear-depth item there besides its main item. Capabilities 13 and 17 (the Direct3D 11
// renderer's vertex textures and particle linear depth) stay set for the rest of the runner:
// the device has no call to clear one, and no other test here reads the device's set.
TEST_F(ParticleJobFrames, RegistryViewsWithTheLinearDepthPassGetTheLinearDepthDraw) {
    RenderDevice::SetCapability(ParticleBucket::kCapVertexTextures);
    RenderDevice::SetCapability(ParticleBucket::kCapLinearDepth);
    Scene scene;
    SceneEffectsData registry(&scene);
    const ParticleBucketKey key = LinearDepthKey();
    ParticleBucket& bucket = *registry.FindOrCreateBucket(key);
    ASSERT_EQ(bucket.GetAttributeMask(), 0);
    particle_job_frames_test::AddJobParticles<0>(
        bucket, mpState.Get(), {particle_job_frames_test::Particle(Vector3(0, 0, 0), Vector2(0.5f, 0.5f), Color(1, 1, 1, 1))});

    LinearHeap heap(1 << 18);
    RenderFrame* frame = heap.New<RenderFrame>(heap, mLists, 1u, 0u);
    ASSERT_NE(frame, nullptr);
    RenderFrameGraph graph(heap, 1, frame);
    FrameRenderTargets uses(heap, int32_t(particle_job_frames_test::kWidth),
                            int32_t(particle_job_frames_test::kHeight), 1.0f);
    Camera camera;
    camera.SetNearClip(0.1f);
    camera.SetFarClip(100.0f);
    camera.SetAspectRatio(16.0f / 9.0f);
    camera.SetHFOV(1.0f);
    camera.SetPositionAndTarget(Vector3(0, 0, 10), Vector3(0, 0, 0));
    RenderViewParams params;
    params.mpCamera = &camera;
    RenderView* view = graph.CreateView(graph.CreateEmptyScene(), params);
    ASSERT_NE(view, nullptr);
    RenderPass* passes[2] = {};
    ASSERT_TRUE(particle_job_frames_test::AddBlendedAndLinearDepthPasses(*view, uses, passes));
    RenderObjectViewChunk chunk;
    chunk.mpViews[0] = view;
    RenderObjectViewList views;
    views.mpNewest = &chunk;
    views.mNewestCount = 1;
    registry.DrawFrame(views, ~uint64_t(0));
    for (RenderPass* pass : passes) {
        ASSERT_EQ(pass->mDraws.mDrawItemCount, 1) << pass->mParams.mSlot;
        EXPECT_EQ(pass->mDraws.mpDrawItems->mPrimitiveCount, 2u) << pass->mParams.mSlot;
    }
    ASSERT_EQ(frame->Process(nullptr, false), eRenderUpdate_Done);
    heap.Reset();
}

// A soft-depth bucket seen by two views: the view with a depth copy draws it with the soft
// depth test reading that copy (parameter 52), the view without one draws it hard-edged and
// binds no depth at all (its depth buffer is its pass's depth target). On lavapipe, with the
// copy standing in as three bands of depth, one large white disc at depth 0.5 is hidden
// where the surface lies in front of it (left third), faint where the surface lies 0.05
// behind it (a fifth of its alpha, middle third) and whole where nothing was drawn (right).
TEST_F(ParticleJobFrames, SoftDepthParticlesFadeAgainstTheViewsDepthCopy) {
    ParticleBucketKey key;
    key.mGeometry = 1;
    key.mBlendMode = 1;
    key.mbRenderDepthTest = false;
    key.mEnvLightGroup = -2;
    key.mpUniqueOwner = mpState;
    key.mhSprite = mhSprite;
    key.mbSoftDepthTest = true;
    mBuckets.emplace_back(ParticleBucket::Create(key, nullptr, particle_job_frames_test::kD3D11Caps, true));
    ParticleBucket& bucket = *mBuckets.back();
    EXPECT_TRUE(bucket.HasCountedFlag(1));  // what a scene counts to keep the depth it reads
    particle_job_frames_test::AddJobParticles<0>(
        bucket, mpState.Get(),
        {particle_job_frames_test::Particle(Vector3(0, 0, 0.5f), Vector2(0.8f, 0.8f), Color(1, 1, 1, 1))});

    LinearHeap heap(1 << 18);
    RenderFrame* frame = heap.New<RenderFrame>(heap, mLists, 1u, 0u);
    ASSERT_NE(frame, nullptr);
    RenderFrameGraph graph(heap, 1, frame);
    FrameRenderTargets uses(heap, int32_t(particle_job_frames_test::kWidth),
                            int32_t(particle_job_frames_test::kHeight), 1.0f);
    const int32_t copy = uses.DeclareSized(particle_job_frames_test::kWidth, particle_job_frames_test::kHeight, 25, 0);
    ASSERT_GE(copy, 0);
    RenderPass* passes[2] = {};
    ParticleFrameView frameViews[2];
    for (int32_t v = 0; v < 2; ++v) {
        RenderView* view = graph.CreateView(graph.CreateEmptyScene(), RenderViewParams());
        ASSERT_NE(view, nullptr);
        RenderPassParams params;
        params.mSlot = ParticleBucket::kPassBlended;
        passes[v] = view->AddPass(params, uses);
        ASSERT_NE(passes[v], nullptr);
        AddCameraBlock(*passes[v], heap);
        frameViews[v].mViewMatrix.SetTranslationScale(0, 0, -10, 1, 1, 1);
        frameViews[v].mPassMask = uint64_t(view->mSlotMask[0]) | uint64_t(view->mSlotMask[1]) << 32;
        frameViews[v].mpRenderView = view;
    }
    frameViews[0].mDepthCopyTarget = copy;
    FrameJobGroup group;
    group.Init(&heap);
    ParticleFrameContext context;
    context.mpHeap = &heap;
    context.mpViews = frameViews;
    context.mViewCount = 2;
    context.mpJobGroup = &group;
    context.mpRenderFrame = frame;
    context.mbDrawOnly = true;
    bucket.PrepareFrame(context);
    ASSERT_TRUE(group.Finish(5000));
    ASSERT_NE(bucket.GetMainProgram(), nullptr);
    ASSERT_NE(bucket.GetMainProgramWithoutSoftDepth(), nullptr);
    EXPECT_NE(bucket.GetMainProgram(), bucket.GetMainProgramWithoutSoftDepth());
    K3RenderInst* items[2] = {};
    for (int32_t v = 0; v < 2; ++v) {
        ASSERT_EQ(passes[v]->mDraws.mDrawItemCount, 1) << v;
        items[v] = passes[v]->mDraws.mpDrawItems;
        EXPECT_EQ(items[v]->mPrimitiveCount, 2u);
        ASSERT_EQ(K3EffectCache::WaitForEffect(items[v]->mpVariant), 0);
    }
    EXPECT_EQ(particle_job_frames_test::ItemTarget(*items[0], 52), copy);
    EXPECT_FALSE(items[1]->mpParameters->Provides(52));
    EXPECT_NE(items[0]->mpVariant, items[1]->mpVariant);
    ASSERT_EQ(frame->Process(nullptr, false), eRenderUpdate_Done);

    // The copy's stand-in takes the target's place in the soft draw's parameters.
    auto depth = std::make_unique<K3Texture>();
    LinearHeap staging(1 << 16);
    ASSERT_TRUE(particle_job_frames_test::MakeBandedDepth(depth.get(), staging));
    ASSERT_TRUE(items[0]->mpParameters->FindGroup(52)->SetTexture(52, depth.get()));
    const float background[4] = {0.2f, 0.22f, 0.25f, 1.0f};
    mpPlatform->SetRenderTargets(&mFrame.mTarget, 1, {});
    GpuViewport viewport;
    viewport.mWidth = float(particle_job_frames_test::kWidth);
    viewport.mHeight = float(particle_job_frames_test::kHeight);
    mFrame.mpDevice->GetImmediateContext()->SetViewport(viewport);
    mFrame.mpDevice->GetImmediateContext()->ClearTarget(mFrame.mTarget, background);
    DevicePassContext device(*mpPlatform, 1);
    ExecutePassItems(passes[0]->mDraws, device);
    ASSERT_EQ(device.GetCounters().mDraws, 1u);
    ASSERT_EQ(mFrame.mpSwapChain->Present(0), GpuResult::eOk);
    const RgbaImage image = ReadBackTexture(*mFrame.mpDevice, mFrame.mBackBuffer);
    ASSERT_EQ(image.mWidth, particle_job_frames_test::kWidth);
    // Red over the background's 51: hidden, 0.2 + 0.8 x 0.196 = 0.357 (91), whole.
    EXPECT_NEAR(int(image.Pixel(30, 36)[0]), 51, 3);
    EXPECT_NEAR(int(image.Pixel(64, 36)[0]), 91, 6);
    EXPECT_NEAR(int(image.Pixel(98, 36)[0]), 255, 3);
    const ImageComparisonResult result =
        CompareWithReferenceImage(image, PLAYHOST_REFERENCE_IMAGES, "particles-soft-depth", PLAYHOST_IMAGE_OUTPUT);
    EXPECT_TRUE(result.mbMatch) << result.mMessage;
    heap.Reset();
}

// A view's depth copy for its soft-depth particles runs just before its blended pass, after
// the opaque ones, in a nested view of its own that clears the copy's target to the far plane
// and copies the depth buffer into it; a view without a blended pass gets none.
TEST_F(ParticleJobFrames, DepthCopyRunsJustBeforeTheBlendedPass) {
    DefaultRenderResources::Initialise();  // the copy's full-screen quad
    LinearHeap heap(1 << 18);
    RenderFrame* frame = heap.New<RenderFrame>(heap, mLists, 1u, 0u);
    ASSERT_NE(frame, nullptr);
    RenderFrameGraph graph(heap, 1, frame);
    FrameRenderTargets uses(heap, int32_t(particle_job_frames_test::kWidth),
                            int32_t(particle_job_frames_test::kHeight), 1.0f);
    RenderView* view = graph.CreateView(graph.CreateEmptyScene(), RenderViewParams());
    ASSERT_NE(view, nullptr);
    for (int32_t slot : {5, 6, 7}) {
        RenderPassParams params;
        params.mSlot = slot;
        ASSERT_NE(view->AddPass(params, uses), nullptr);
    }
    RenderView* plain = graph.CreateView(graph.CreateEmptyScene(), RenderViewParams());
    RenderPassParams opaque;
    opaque.mSlot = 5;
    ASSERT_NE(plain->AddPass(opaque, uses), nullptr);
    EXPECT_EQ(AddParticleDepthCopy(*plain, uses, frame, heap), -1);
    EXPECT_EQ(plain->mpFirstItem, plain->mpLastItem);

    const int32_t copy = AddParticleDepthCopy(*view, uses, frame, heap);
    ASSERT_GE(copy, 0);
    std::vector<std::string> order;
    const RenderView* nested = nullptr;
    for (RenderViewItem* item = view->mpFirstItem; item != nullptr; item = item->mpNext) {
        if (item->mItemKind == 1) {
            nested = static_cast<RenderViewLink*>(item)->mpView;
            order.push_back(nested->GetName());
        } else {
            order.push_back(std::to_string(static_cast<RenderPass*>(item)->mParams.mSlot));
        }
    }
    EXPECT_EQ(order, (std::vector<std::string>{"5", "Particle Depth", "6", "7"}));
    // The blended pass that reads the copy holds it until it is done.
    const RenderTargetIdList& released = view->GetPass(6)->mReleaseList;
    ASSERT_EQ(released.mCount, 1);
    EXPECT_EQ(released.mpHead->mID, copy);
    EXPECT_EQ(view->mpLastItem->mpPrev->mpNext, view->mpLastItem);
    ASSERT_NE(nested, nullptr);
    // First the copy is cleared to the far plane; the copy itself runs only when one of the
    // opaque passes (3 to 5) has draws, since only those bind and clear the depth buffer.
    ASSERT_NE(nested->mpFirstItem, nullptr);
    ASSERT_NE(nested->mpFirstItem->mpNext, nullptr);
    const auto* clear = static_cast<const RenderPass*>(nested->mpFirstItem);
    EXPECT_EQ(clear->mParams.mTargets.mColor[0].mID, copy);
    EXPECT_EQ(clear->mParams.mClearColorFlag, 1);
    EXPECT_EQ(clear->mParams.mClearColor[0], 1.0f);
    EXPECT_EQ(clear->mParams.mRequireAnySlot, 0u);
    const auto* pass = static_cast<const RenderPass*>(nested->mpFirstItem->mpNext);
    EXPECT_EQ(pass->mParams.mTargets.mColor[0].mID, copy);
    EXPECT_EQ(pass->mParams.mRequireAnySlot, 0x38u);
    ASSERT_EQ(pass->mDraws.mDrawItemCount, 1);
    EXPECT_EQ(particle_job_frames_test::ItemTarget(*pass->mDraws.mpDrawItems, K3EffectParameterTables::FindSlot(
                                                                                 "Sampler_sRenderTargetMap")),
              int32_t(eRenderTargetID_DepthBuffer));
    heap.Reset();
    DefaultRenderResources::Shutdown();
}

// Property animations read from the properties' textures in the vertex shader: across a map
// the particle's age over its life, down it the particle's property row. Three band cells:
// row 0 at the start of its life keeps its white; row 0 at its end loses green and blue to
// the colour map (red); row 1 at its end loses red and green (blue) and is moved right by
// the position map by a quarter of the clip width (16 pixels). Compared with the reference
// "particles-property-textures".
TEST_F(ParticleJobFrames, PropertyTexturesMoveAndColourParticles) {
    auto* properties = new ParticleProperties;
    auto* colour = new K3Texture();
    auto* position = new K3Texture();
    LinearHeap staging(1 << 14);
    ASSERT_TRUE(particle_job_frames_test::MakeTexels(colour, staging, 2, 2, {0u, 0x00FFFF00u, 0u, 0x0000FFFFu}));
    ASSERT_TRUE(particle_job_frames_test::MakeTexels(position, staging, 1, 2, {0u, 0x40u}));
    ASSERT_TRUE(properties->SetTexture(0, position));
    ASSERT_TRUE(properties->SetTexture(2, colour));
    ParticleBucketKey key;
    key.mGeometry = 1;
    key.mBlendMode = 1;
    key.mbRenderDepthTest = false;
    key.mEnvLightGroup = -2;
    key.mpUniqueOwner = mpState;
    key.mhSprite = mhSprite;
    key.mhProperties = Handle<ParticleProperties>(HandleObjectCache::Get()->AddGeneratedObject(
        properties, GetTypeDescription<ParticleProperties>(), Symbol("jobs.particle"), false));
    mBuckets.emplace_back(ParticleBucket::Create(key, nullptr, particle_job_frames_test::kD3D11Caps, true));
    ParticleBucket& bucket = *mBuckets.back();
    using particle_job_frames_test::Particle;
    particle_job_frames_test::AddJobParticles<0>(
        bucket, mpState.Get(),
        {Particle(Vector3(-0.5f, 0, 0.5f), Vector2(0.1f, 0.15f), Color(1, 1, 1, 1)),
         Particle(Vector3(0, 0, 0.5f), Vector2(0.1f, 0.15f), Color(1, 1, 1, 1)),
         Particle(Vector3(0.3f, 0, 0.5f), Vector2(0.1f, 0.15f), Color(1, 1, 1, 1))},
        1);
    auto& particles = static_cast<ParticleBucketImpl<0>&>(bucket).GetParticles();
    for (int32_t i = 0; i < 3; ++i) {
        particles[i].mAge = i == 0 ? 0.0f : 9.99f;
        particles[i].mPropertyAnimation = i == 2 ? 1.0f : 0.0f;
    }

    LinearHeap heap(1 << 18);
    RenderFrame* frame = heap.New<RenderFrame>(heap, mLists, 1u, 0u);
    ASSERT_NE(frame, nullptr);
    RenderFrameGraph graph(heap, 1, frame);
    FrameRenderTargets uses(heap, int32_t(particle_job_frames_test::kWidth),
                            int32_t(particle_job_frames_test::kHeight), 1.0f);
    RenderView* view = graph.CreateView(graph.CreateEmptyScene(), RenderViewParams());
    ASSERT_NE(view, nullptr);
    RenderPassParams passParams;
    passParams.mSlot = ParticleBucket::kPassBlended;
    RenderPass* pass = view->AddPass(passParams, uses);
    ASSERT_NE(pass, nullptr);
    AddCameraBlock(*pass, heap);
    particle_job_frames_test::ParticleJobFrameContext jobs(heap, view, frame);
    auto& [frameView, group, context] = jobs;
    bucket.PrepareFrame(context);
    ASSERT_TRUE(group.Finish(5000));
    ASSERT_NE(bucket.GetMainFeatures() & (uint64_t(1) << ParticleBucket::kFeatureVertexTexture), 0u);
    ASSERT_EQ(pass->mDraws.mDrawItemCount, 1);
    const K3RenderInst* item = pass->mDraws.mpDrawItems;
    // The two filled slots are bound; the empty ones are left to their black default.
    EXPECT_TRUE(item->mpParameters->Provides(113) && item->mpParameters->Provides(115));
    EXPECT_FALSE(item->mpParameters->Provides(114) || item->mpParameters->Provides(116));
    ASSERT_EQ(K3EffectCache::WaitForEffect(item->mpVariant), 0);
    ASSERT_EQ(frame->Process(nullptr, false), eRenderUpdate_Done);

    const float background[4] = {0.2f, 0.22f, 0.25f, 1.0f};
    mpPlatform->SetRenderTargets(&mFrame.mTarget, 1, {});
    GpuViewport viewport;
    viewport.mWidth = float(particle_job_frames_test::kWidth);
    viewport.mHeight = float(particle_job_frames_test::kHeight);
    mFrame.mpDevice->GetImmediateContext()->SetViewport(viewport);
    mFrame.mpDevice->GetImmediateContext()->ClearTarget(mFrame.mTarget, background);
    DevicePassContext device(*mpPlatform, 1);
    ExecutePassItems(pass->mDraws, device);
    ASSERT_EQ(mFrame.mpSwapChain->Present(0), GpuResult::eOk);
    const RgbaImage image = ReadBackTexture(*mFrame.mpDevice, mFrame.mBackBuffer);
    ASSERT_EQ(image.mWidth, particle_job_frames_test::kWidth);
    const struct {
        uint32_t mX;
        uint8_t mRed, mGreen, mBlue;
    } expected[] = {{32, 255, 255, 255}, {64, 255, 0, 0}, {83, 51, 56, 64}, {99, 0, 0, 255}};
    for (const auto& e : expected) {
        const uint8_t* pixel = image.Pixel(e.mX, 36);
        EXPECT_NEAR(int(pixel[0]), e.mRed, 4) << e.mX;
        EXPECT_NEAR(int(pixel[1]), e.mGreen, 4) << e.mX;
        EXPECT_NEAR(int(pixel[2]), e.mBlue, 4) << e.mX;
    }
    const ImageComparisonResult result = CompareWithReferenceImage(image, PLAYHOST_REFERENCE_IMAGES,
                                                                   "particles-property-textures", PLAYHOST_IMAGE_OUTPUT);
    EXPECT_TRUE(result.mbMatch) << result.mMessage;
    heap.Reset();
}

// A lit bucket that forces linear depth, at technique levels 2 and 3: its draws carry the
// bucket's flag words, its group's light flags, the view's flags and the particle linear
// depth bit, the pass-13 draw the linear-depth write bit as well (the main draw cannot write
// it without soft depth); its own light-environment buffer, filled with this frame's choice,
// is bound as the medium2 block (17) at level 2 and as the forward block (18) at level 3.
TEST_F(ParticleJobFrames, LitDrawsCarryTheirFlagsAndLightBuffer) {
    for (const int32_t level : {2, 3}) {
        ParticleBucketKey key;
        key.mGeometry = 1;
        key.mBlendMode = 1;
        key.mbLightingEnable = true;
        key.mEnvLightGroup = 2;
        key.mbForceLinearDepthWrite = true;
        key.mbLowResolution = false;
        key.mpUniqueOwner = mpState;
        key.mhSprite = mhSprite;
        mBuckets.emplace_back(ParticleBucket::Create(key, nullptr, particle_job_frames_test::kD3D11Caps, true));
        ParticleBucket& bucket = *mBuckets.back();
        ASSERT_EQ(bucket.GetAttributeMask(), ParticleBucket::kMaskLit);
        particle_job_frames_test::AddJobParticles<ParticleBucket::kMaskLit>(
            bucket, mpState.Get(),
            {particle_job_frames_test::Particle(Vector3(0, 0, 0.5f), Vector2(0.2f, 0.2f), Color(1, 1, 1, 1))});
        FrameLightingData lighting(level);
        LightEnvParams light;
        light.mMobility = LightEnvParams::eMoveable;
        light.mRadius = 2.0f;
        light.mPosition = Vector3(1.0f, 0.0f, 0.5f);
        int lightObject = 0;
        lighting.AddLocalLight(&lightObject, light, 1u << 2, 10);

        LinearHeap heap(1 << 18);
        RenderFrame* frame = heap.New<RenderFrame>(heap, mLists, 1u, 0u);
        ASSERT_NE(frame, nullptr);
        RenderFrameGraph graph(heap, 1, frame);
        FrameRenderTargets uses(heap, int32_t(particle_job_frames_test::kWidth),
                                int32_t(particle_job_frames_test::kHeight), 1.0f);
        RenderView* view = graph.CreateView(graph.CreateEmptyScene(), RenderViewParams());
        ASSERT_NE(view, nullptr);
        for (const int32_t slot : {int32_t(ParticleBucket::kPassBlended), 13}) {
            RenderPassParams params;
            params.mSlot = slot;
            ASSERT_NE(view->AddPass(params, uses), nullptr);
        }
        ParticleFrameView frameView;
        frameView.mViewMatrix.SetTranslationScale(0, 0, -10, 1, 1, 1);
        frameView.mPassMask = uint64_t(view->mSlotMask[0]) | uint64_t(view->mSlotMask[1]) << 32;
        frameView.mpRenderView = view;
        frameView.mbLinearDepth = true;
        frameView.mDrawFlags = 0x4;
        FrameJobGroup group;
        group.Init(&heap);
        ParticleFrameContext context;
        context.mpHeap = &heap;
        context.mpViews = &frameView;
        context.mViewCount = 1;
        context.mpJobGroup = &group;
        context.mpRenderFrame = frame;
        context.mpLighting = &lighting;
        context.mbDrawOnly = true;
        bucket.PrepareFrame(context);
        ASSERT_TRUE(group.Finish(5000));
        ASSERT_EQ(bucket.GetFrameViewJobs().mViewCount, 1) << level;
        const ParticleDrawRecord* record = bucket.GetFrameViewJobs().mpVertexJobs[0]->mpDrawRecord;
        ASSERT_NE(record->mpDrawItem, nullptr) << level;
        ASSERT_NE(record->mpDepthDrawItem, nullptr) << level;
        const uint32_t shared = ParticleBucket::kDrawFlagPassBlended | ParticleBucket::kDrawFlagLit |
                                K3LightEnvGroupInstance::kFlagHasLights | 0x4u;
        EXPECT_EQ(record->mDrawFlags & ~K3LightEnvGroupInstance::kFlagNoContribution, shared) << level;
        EXPECT_EQ(record->mDepthDrawFlags & ~K3LightEnvGroupInstance::kFlagNoContribution,
                  shared | ParticleBucket::kDrawFlagLinearDepthWrite)
            << level;

        const K3LightEnvGroupInstance* lights = bucket.GetLightEnvInstance();
        ASSERT_NE(lights, nullptr);
        ASSERT_EQ(lights->mEntryCount, 1u) << level;
        ASSERT_NE(lights->mpBuffer, nullptr) << level;
        const int32_t bound = level == 2 ? ParticleBucket::kParamLightEnvMedium2 : ParticleBucket::kParamLightEnvForward;
        const int32_t other = level == 2 ? ParticleBucket::kParamLightEnvForward : ParticleBucket::kParamLightEnvMedium2;
        for (const K3RenderInst* item : {record->mpDrawItem, record->mpDepthDrawItem}) {
            K3EffectParameterGroup* found = item->mpParameters->FindGroup(bound);
            K3EffectParameterEntry entry;
            ASSERT_TRUE(found != nullptr && found->FindEntry(bound, &entry)) << level;
            EXPECT_EQ(entry.mKind, eK3Parameter_Buffer);
            EXPECT_EQ(entry.mpObject, lights->mpBuffer) << level;
            EXPECT_FALSE(item->mpParameters->Provides(other)) << level;
        }
        EXPECT_EQ(lights->mpBuffer->GetLastUsed(), frame->GetFrameNumber());
        mBuckets.clear();
        heap.Reset();
    }
}

// Lit particles shaded by their group at technique levels 2 and 3, from the medium2 block
// (17) and the forward block (18) in turn: four white discs in a row, the first of an emitter
// whose lighting contributes nothing (white), the others lit by the group's ambient light
// (0.1, 0.1, 0.3) and key light (0.3, 0.3, 0) and by a red point light of radius 0.6 at the
// last one (the third, between the two, a little of it). Both levels draw the reference "particles-lit".
TEST_F(ParticleJobFrames, LitParticlesShadeWithTheirGroupsLights) {
    using particle_job_frames_test::Particle;
    RenderFeatures::Create();
    Ptr<ParticleEmitterState> unlit(ParticleEmitterState::Create());
    unlit->SetFadeNear(1.0f, 0.0f);
    unlit->SetFadeFar(1000.0f, 1001.0f);
    unlit->mGlobalAlpha = 1.0f;
    unlit->mLightingContribution = 0.0f;
    mpState->mLightingContribution = 1.0f;
    const int32_t lightEnv = K3EffectParameterTables::FindSlot("BufferLightEnv");
    std::vector<float> groupBlock(K3EffectParameterTables::GetSlot(lightEnv)->mSize, 0.0f);
    const float ambient[3] = {0.1f, 0.1f, 0.3f}, key[3] = {0.3f, 0.3f, 0.0f};
    std::memcpy(groupBlock.data() + engineeffects::MemberOffset("sLightEnvAmbientColorSH"), ambient, sizeof(ambient));
    std::memcpy(groupBlock.data() + engineeffects::MemberOffset("sLightEnvKeyColor"), key, sizeof(key));
    groupBlock[engineeffects::MemberOffset("sLightEnvKeyDiffuseIntensity")] = 1.0f;
    for (const int32_t level : {2, 3}) {
        RenderFeatures::SetTechniqueLevel(level);
        ParticleBucketKey bucketKey;
        bucketKey.mGeometry = 1;
        bucketKey.mBlendMode = 1;
        bucketKey.mbRenderDepthTest = false;
        bucketKey.mbLightingEnable = true;
        bucketKey.mEnvLightGroup = 2;
        bucketKey.mpUniqueOwner = mpState;
        bucketKey.mhSprite = mhSprite;
        mBuckets.emplace_back(ParticleBucket::Create(bucketKey, nullptr, particle_job_frames_test::kD3D11Caps, true));
        ParticleBucket& bucket = *mBuckets.back();
        const Vector2 size(0.1f, 0.15f);
        particle_job_frames_test::AddJobParticles<ParticleBucket::kMaskLit>(
            bucket, unlit.Get(), {Particle(Vector3(-0.75f, 0, 0.5f), size, Color(1, 1, 1, 1))});
        particle_job_frames_test::AddJobParticles<ParticleBucket::kMaskLit>(
            bucket, mpState.Get(),
            {Particle(Vector3(-0.25f, 0, 0.5f), size, Color(1, 1, 1, 1)),
             Particle(Vector3(0.25f, 0, 0.5f), size, Color(1, 1, 1, 1)),
             Particle(Vector3(0.75f, 0, 0.5f), size, Color(1, 1, 1, 1))});

        LinearHeap heap(1 << 18);
        FrameLightingData lighting(level);
        K3EffectParameterGroup* groupParameters =
            lighting.GetGroup(2).mNonTileParameters.AddSingleParameter(heap, lightEnv);
        ASSERT_NE(groupParameters, nullptr);
        groupParameters->SetData(lightEnv, groupBlock.data(), uint32_t(groupBlock.size()));
        LightEnvParams light;
        light.mMobility = LightEnvParams::eMoveable;
        light.mColor = Color(1.0f, 0.0f, 0.0f, 1.0f);
        light.mIntensity = light.mIntensityDimmer = light.mIntensityDiffuse = 1.0f;
        light.mRadius = 0.6f;
        light.mPosition = Vector3(0.75f, 0.0f, 0.5f);
        int lightObject = 0;
        lighting.AddLocalLight(&lightObject, light, 1u << 2, 10);

        RenderFrame* frame = heap.New<RenderFrame>(heap, mLists, 1u, 0u);
        ASSERT_NE(frame, nullptr);
        RenderFrameGraph graph(heap, 1, frame);
        FrameRenderTargets uses(heap, int32_t(particle_job_frames_test::kWidth),
                                int32_t(particle_job_frames_test::kHeight), 1.0f);
        RenderView* view = graph.CreateView(graph.CreateEmptyScene(), RenderViewParams());
        ASSERT_NE(view, nullptr);
        RenderPassParams passParams;
        passParams.mSlot = ParticleBucket::kPassBlended;
        RenderPass* pass = view->AddPass(passParams, uses);
        ASSERT_NE(pass, nullptr);
        AddCameraBlock(*pass, heap);
        ParticleFrameView frameView;
        frameView.mViewMatrix.SetTranslationScale(0, 0, -10, 1, 1, 1);
        frameView.mPassMask = uint64_t(view->mSlotMask[0]) | uint64_t(view->mSlotMask[1]) << 32;
        frameView.mpRenderView = view;
        FrameJobGroup group;
        group.Init(&heap);
        ParticleFrameContext context;
        context.mpHeap = &heap;
        context.mpViews = &frameView;
        context.mViewCount = 1;
        context.mpJobGroup = &group;
        context.mpRenderFrame = frame;
        context.mpLighting = &lighting;
        context.mbDrawOnly = true;
        bucket.PrepareFrame(context);
        ASSERT_TRUE(group.Finish(5000));
        ASSERT_EQ(pass->mDraws.mDrawItemCount, 1) << level;
        const K3RenderInst* item = pass->mDraws.mpDrawItems;
        ASSERT_EQ(K3EffectCache::WaitForEffect(item->mpVariant), 0) << level;
        ASSERT_EQ(frame->Process(nullptr, false), eRenderUpdate_Done);

        const float background[4] = {0.2f, 0.22f, 0.25f, 1.0f};
        mpPlatform->SetRenderTargets(&mFrame.mTarget, 1, {});
        GpuViewport viewport;
        viewport.mWidth = float(particle_job_frames_test::kWidth);
        viewport.mHeight = float(particle_job_frames_test::kHeight);
        mFrame.mpDevice->GetImmediateContext()->SetViewport(viewport);
        mFrame.mpDevice->GetImmediateContext()->ClearTarget(mFrame.mTarget, background);
        DevicePassContext device(*mpPlatform, 1);
        ExecutePassItems(pass->mDraws, device);
        ASSERT_EQ(mFrame.mpSwapChain->Present(0), GpuResult::eOk);
        const RgbaImage image = ReadBackTexture(*mFrame.mpDevice, mFrame.mBackBuffer);
        ASSERT_EQ(image.mWidth, particle_job_frames_test::kWidth);
        const struct {
            uint32_t mX;
            uint8_t mRed, mGreen, mBlue;
        } expected[] = {{16, 255, 255, 255}, {48, 102, 102, 77}, {80, 139, 102, 77}, {112, 255, 102, 77}};
        for (const auto& e : expected) {
            const uint8_t* pixel = image.Pixel(e.mX, 36);
            EXPECT_NEAR(int(pixel[0]), e.mRed, 8) << level << " " << e.mX;
            EXPECT_NEAR(int(pixel[1]), e.mGreen, 4) << level << " " << e.mX;
            EXPECT_NEAR(int(pixel[2]), e.mBlue, 4) << level << " " << e.mX;
        }
        const ImageComparisonResult result =
            CompareWithReferenceImage(image, PLAYHOST_REFERENCE_IMAGES, "particles-lit", PLAYHOST_IMAGE_OUTPUT);
        EXPECT_TRUE(result.mbMatch) << level << " " << result.mMessage;
        mBuckets.clear();
        heap.Reset();
    }
}

// Below full feature level (the capability answer forced) the draw binds the bucket's own
// light block (5) from its parameter buffer: here the constant light of a bucket without a
// lighting group.
TEST_F(ParticleJobFrames, BelowFullFeatureLevelDrawsBindTheBucketsLightBlock) {
    ParticleBucketKey key;
    key.mGeometry = 1;
    key.mBlendMode = 1;
    key.mEnvLightGroup = -2;
    key.mpUniqueOwner = mpState;
    key.mhSprite = mhSprite;
    mBuckets.emplace_back(ParticleBucket::Create(key, nullptr, particle_job_frames_test::kD3D11Caps, false));
    ParticleBucket& bucket = *mBuckets.back();
    particle_job_frames_test::AddJobParticles<0>(
        bucket, mpState.Get(),
        {particle_job_frames_test::Particle(Vector3(0, 0, 0.5f), Vector2(0.2f, 0.2f), Color(1, 1, 1, 1))});
    LinearHeap heap(1 << 18);
    RenderFrame* frame = heap.New<RenderFrame>(heap, mLists, 1u, 0u);
    ASSERT_NE(frame, nullptr);
    RenderFrameGraph graph(heap, 1, frame);
    FrameRenderTargets uses(heap, int32_t(particle_job_frames_test::kWidth),
                            int32_t(particle_job_frames_test::kHeight), 1.0f);
    RenderView* view = graph.CreateView(graph.CreateEmptyScene(), RenderViewParams());
    ASSERT_NE(view, nullptr);
    RenderPassParams params;
    params.mSlot = ParticleBucket::kPassBlended;
    RenderPass* pass = view->AddPass(params, uses);
    ASSERT_NE(pass, nullptr);
    particle_job_frames_test::ParticleJobFrameContext jobs(heap, view, frame);
    auto& [frameView, group, context] = jobs;
    bucket.PrepareFrame(context);
    ASSERT_TRUE(group.Finish(5000));
    ASSERT_EQ(pass->mDraws.mDrawItemCount, 1);
    const K3RenderInst* item = pass->mDraws.mpDrawItems;
    K3EffectParameterGroup* found = item->mpParameters->FindGroup(ParticleBucket::kParamLights);
    K3EffectParameterEntry entry;
    ASSERT_TRUE(found != nullptr && found->FindEntry(ParticleBucket::kParamLights, &entry));
    EXPECT_EQ(entry.mKind, eK3Parameter_Buffer);
    EXPECT_EQ(entry.mpObject, bucket.GetParameterBuffer());
    EXPECT_EQ(entry.mValue * 4, uint64_t(bucket.GetParameterBlockOffset(ParticleBucket::kParamLights)));
    const float* block = reinterpret_cast<const float*>(bucket.GetParameterBuffer()->mpCpuCopy +
                                                        bucket.GetParameterBlockOffset(ParticleBucket::kParamLights));
    EXPECT_EQ(block[20], 1.0f);  // the constant light
    heap.Reset();
}

// Low-resolution particles: the view's depth buffer is brought down into the quarter-size
// depth target by a nested view just before the low-resolution pass (9), which keeps it until
// it is done; a low-resolution bucket draws in pass 9 with the soft depth program reading that
// target (52). A view without pass 9 gets no copy.
TEST_F(ParticleJobFrames, LowResolutionDrawsReadTheQuarterDepthFilledBeforeTheirPass) {
    DefaultRenderResources::Initialise();  // the copy's full-screen quad
    LinearHeap heap(1 << 18);
    RenderFrame* frame = heap.New<RenderFrame>(heap, mLists, 1u, 0u);
    ASSERT_NE(frame, nullptr);
    RenderFrameGraph graph(heap, 1, frame);
    FrameRenderTargets uses(heap, int32_t(particle_job_frames_test::kWidth),
                            int32_t(particle_job_frames_test::kHeight), 1.0f);
    RenderView* view = graph.CreateView(graph.CreateEmptyScene(), RenderViewParams());
    ASSERT_NE(view, nullptr);
    for (int32_t slot : {5, 9, 6}) {
        RenderPassParams params;
        params.mSlot = slot;
        ASSERT_NE(view->AddPass(params, uses), nullptr);
    }
    RenderView* plain = graph.CreateView(graph.CreateEmptyScene(), RenderViewParams());
    RenderPassParams blended;
    blended.mSlot = 6;
    ASSERT_NE(plain->AddPass(blended, uses), nullptr);
    EXPECT_EQ(AddParticleQuarterDepth(*plain, uses, frame, heap), -1);

    const int32_t quarter = AddParticleQuarterDepth(*view, uses, frame, heap);
    ASSERT_EQ(quarter, 13);  // the quarter-size depth
    std::vector<std::string> order;
    const RenderView* nested = nullptr;
    for (RenderViewItem* item = view->mpFirstItem; item != nullptr; item = item->mpNext) {
        if (item->mItemKind == 1) {
            nested = static_cast<RenderViewLink*>(item)->mpView;
            order.push_back(nested->GetName());
        } else {
            order.push_back(std::to_string(static_cast<RenderPass*>(item)->mParams.mSlot));
        }
    }
    EXPECT_EQ(order, (std::vector<std::string>{"5", "Particle Quarter Depth", "9", "6"}));
    ASSERT_EQ(view->GetPass(9)->mReleaseList.mCount, 1);
    EXPECT_EQ(view->GetPass(9)->mReleaseList.mpHead->mID, quarter);
    ASSERT_NE(nested, nullptr);
    ASSERT_NE(nested->mpFirstItem, nullptr);
    ASSERT_NE(nested->mpFirstItem->mpNext, nullptr);
    const auto* copy = static_cast<const RenderPass*>(nested->mpFirstItem->mpNext);
    EXPECT_EQ(copy->mParams.mTargets.mColor[0].mID, quarter);
    EXPECT_EQ(copy->mParams.mRequireAnySlot, 0x38u);
    ASSERT_EQ(copy->mDraws.mDrawItemCount, 1);
    EXPECT_EQ(particle_job_frames_test::ItemTarget(*copy->mDraws.mpDrawItems,
                                                   K3EffectParameterTables::FindSlot("Sampler_sRenderTargetMap")),
              int32_t(eRenderTargetID_DepthBuffer));

    ParticleBucketKey key;
    key.mGeometry = 1;
    key.mBlendMode = 1;
    key.mbLowResolution = true;
    key.mEnvLightGroup = -2;
    key.mpUniqueOwner = mpState;
    key.mhSprite = mhSprite;
    mBuckets.emplace_back(ParticleBucket::Create(key, nullptr, particle_job_frames_test::kD3D11Caps, true));
    ParticleBucket& bucket = *mBuckets.back();
    ASSERT_EQ(bucket.GetPass(), ParticleBucket::kPassLowResolution);
    particle_job_frames_test::AddJobParticles<0>(
        bucket, mpState.Get(),
        {particle_job_frames_test::Particle(Vector3(0, 0, 0.5f), Vector2(0.2f, 0.2f), Color(1, 1, 1, 1))});
    ParticleFrameView frameView;
    frameView.mViewMatrix.SetTranslationScale(0, 0, -10, 1, 1, 1);
    frameView.mPassMask = uint64_t(view->mSlotMask[0]) | uint64_t(view->mSlotMask[1]) << 32;
    frameView.mpRenderView = view;
    frameView.mQuarterDepthTarget = quarter;
    FrameJobGroup group;
    group.Init(&heap);
    ParticleFrameContext context;
    context.mpHeap = &heap;
    context.mpViews = &frameView;
    context.mViewCount = 1;
    context.mpJobGroup = &group;
    context.mpRenderFrame = frame;
    context.mbDrawOnly = true;
    bucket.PrepareFrame(context);
    ASSERT_TRUE(group.Finish(5000));
    ASSERT_EQ(view->GetPass(9)->mDraws.mDrawItemCount, 1);
    const K3RenderInst* item = view->GetPass(9)->mDraws.mpDrawItems;
    EXPECT_EQ(particle_job_frames_test::ItemTarget(*item, 52), quarter);
    ASSERT_NE(bucket.GetMainProgram(), nullptr);
    EXPECT_NE(bucket.GetMainProgram(), bucket.GetMainProgramWithoutSoftDepth());
    EXPECT_NE(bucket.GetFrameViewJobs().mpVertexJobs[0]->mpDrawRecord->mDrawFlags &
                  ParticleBucket::kDrawFlagParticleLinearDepth,
              0u);
    heap.Reset();
    DefaultRenderResources::Shutdown();
}

// An untwisted quad bucket whose properties fill the fourth slot draws with the 3D-rotation
// map: a map of a quarter turn about the view axis turns a tall quad (13 x 14 pixels) wide in
// its own frame.
TEST_F(ParticleJobFrames, TheRotationMapTurnsOrientedQuads) {
    auto* properties = new ParticleProperties;
    auto* turn = new K3Texture();
    LinearHeap staging(1 << 14);
    ASSERT_TRUE(particle_job_frames_test::MakeTexels(turn, staging, 2, 1, {0x00B40000u, 0x00B40000u}));  // z 0.706
    ASSERT_TRUE(properties->SetTexture(3, turn));
    ParticleBucketKey key;
    key.mGeometry = 2;
    key.mbTwist = false;  // twisted quads carry their corners in their positions
    key.mBlendMode = 1;
    key.mbRenderDepthTest = false;
    key.mEnvLightGroup = -2;
    key.mpUniqueOwner = mpState;
    key.mhSprite = mhSprite;
    key.mhProperties = Handle<ParticleProperties>(HandleObjectCache::Get()->AddGeneratedObject(
        properties, GetTypeDescription<ParticleProperties>(), Symbol("turn.particle"), false));
    mBuckets.emplace_back(ParticleBucket::Create(key, nullptr, particle_job_frames_test::kD3D11Caps, true));
    ParticleBucket& bucket = *mBuckets.back();
    ASSERT_EQ(bucket.GetAttributeMask(), ParticleBucket::kMaskOriented);
    particle_job_frames_test::AddJobParticles<ParticleBucket::kMaskOriented>(
        bucket, mpState.Get(),
        {particle_job_frames_test::Particle(Vector3(0, 0, 0.5f), Vector2(0.1f, 0.2f), Color(1, 1, 1, 1))}, 1);

    LinearHeap heap(1 << 18);
    RenderFrame* frame = heap.New<RenderFrame>(heap, mLists, 1u, 0u);
    ASSERT_NE(frame, nullptr);
    RenderFrameGraph graph(heap, 1, frame);
    FrameRenderTargets uses(heap, int32_t(particle_job_frames_test::kWidth),
                            int32_t(particle_job_frames_test::kHeight), 1.0f);
    RenderView* view = graph.CreateView(graph.CreateEmptyScene(), RenderViewParams());
    ASSERT_NE(view, nullptr);
    RenderPassParams passParams;
    passParams.mSlot = ParticleBucket::kPassBlended;
    RenderPass* pass = view->AddPass(passParams, uses);
    ASSERT_NE(pass, nullptr);
    AddCameraBlock(*pass, heap);
    particle_job_frames_test::ParticleJobFrameContext jobs(heap, view, frame);
    auto& [frameView, group, context] = jobs;
    bucket.PrepareFrame(context);
    ASSERT_TRUE(group.Finish(5000));
    EXPECT_NE(bucket.GetMainFeatures() & (uint64_t(1) << ParticleBucket::kFeatureRotation3DTexture), 0u);
    ASSERT_NE(bucket.GetMainProgram(), nullptr);
    ASSERT_EQ(pass->mDraws.mDrawItemCount, 1);
    EXPECT_TRUE(pass->mDraws.mpDrawItems->mpParameters->Provides(116));
    ASSERT_EQ(K3EffectCache::WaitForEffect(pass->mDraws.mpDrawItems->mpVariant), 0);
    ASSERT_EQ(frame->Process(nullptr, false), eRenderUpdate_Done);

    const float background[4] = {0.2f, 0.22f, 0.25f, 1.0f};
    mpPlatform->SetRenderTargets(&mFrame.mTarget, 1, {});
    GpuViewport viewport;
    viewport.mWidth = float(particle_job_frames_test::kWidth);
    viewport.mHeight = float(particle_job_frames_test::kHeight);
    mFrame.mpDevice->GetImmediateContext()->SetViewport(viewport);
    mFrame.mpDevice->GetImmediateContext()->ClearTarget(mFrame.mTarget, background);
    DevicePassContext device(*mpPlatform, 1);
    ExecutePassItems(pass->mDraws, device);
    ASSERT_EQ(mFrame.mpSwapChain->Present(0), GpuResult::eOk);
    const RgbaImage image = ReadBackTexture(*mFrame.mpDevice, mFrame.mBackBuffer);
    ASSERT_EQ(image.mWidth, particle_job_frames_test::kWidth);
    // Turned, the quad spans 64 +- 12.8 across and 36 +- 3.6 down.
    EXPECT_GT(int(image.Pixel(72, 36)[0]), 240);
    EXPECT_GT(int(image.Pixel(56, 36)[0]), 240);
    EXPECT_NEAR(int(image.Pixel(64, 42)[0]), 51, 4);
    EXPECT_NEAR(int(image.Pixel(64, 30)[0]), 51, 4);
    heap.Reset();

    // A layout with smooth animation has no program that reads the map: it draws without it.
    key.mbSpriteAnimationSmooth = true;
    mBuckets.emplace_back(ParticleBucket::Create(key, nullptr, particle_job_frames_test::kD3D11Caps, true));
    mBuckets.back()->UpdateEffectPrograms(properties);
    EXPECT_NE(mBuckets.back()->GetMainProgram(), nullptr);
    EXPECT_EQ(mBuckets.back()->GetMainFeatures() & (uint64_t(1) << ParticleBucket::kFeatureRotation3DTexture), 0u);
}
