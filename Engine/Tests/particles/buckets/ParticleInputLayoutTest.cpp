// The particle buckets' vertex layouts on the GPU devices. For each of the 32 attribute masks:
// the features the bucket chooses, the "Particle" variant of the engine's effect package for
// them, whose vertex shader reads the bucket's elements, the bucket's dynamic vertex
// buffer request, and the input layout the effect cache makes for the pair, on the headless
// device and on the Vulkan device (lavapipe), which matches every shader input to an element
// of the same semantic and refuses a layout that lacks one.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/memory/AsyncHeap.h"
#include "core/memory/KVAllocator.h"
#include "core/memory/LinearHeap.h"
#include "gpu/HeadlessDevice.h"
#include "gpu/vulkan/VulkanDevice.h"
#include "particles/buckets/ParticleBucket.h"
#include "particles/buckets/ParticleBucketImpl.h"
#include "render/core/RenderFrame.h"
#include "render/device/SurfaceFormat.h"
#include "render/draw/DynamicDrawData.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/dx11/GFXPlatformShader.h"
#include "render/effects/K3EffectCache.h"
#include "render/mesh/vertex/K3GFXBuffer.h"
#include "render/pool/FrameResourcePool.h"
#include "support/engine/EngineEffectsSupport.h"

namespace particle_input_layout_test {

// The Direct3D 11 renderer's capability word, and the same without vertex textures.
constexpr uint32_t kD3D11Caps =
    (1u << 0) | (1u << 1) | (1u << 2) | (1u << 5) | (1u << 6) | (1u << 7) | (1u << 8) | (1u << 9) | (1u << 13) |
    (1u << 17) | (1u << 18) | (1u << 19) | (1u << 20);
constexpr uint32_t kNoVertexTextures = kD3D11Caps & ~(1u << 13);
constexpr uint64_t kLit = uint64_t(1) << 41;

// Vertex shader input bits (semantic index x 8 + attribute): POSITION0, TANGENT0, COLOR0,
// TEXCOORD0 and COLOR1 always; NORMAL1 for bit 2, TEXCOORD1 for bit 3 and TEXCOORD2 for bit 4
// of the mask; NORMAL0 for bit 1 only where the program faces (feature 8): Quad and Strip
// buckets with face direction carry the velocity, which their 3D-rotation programs do not read.
uint64_t ExpectedInputs(int32_t mask, uint64_t features) {
    uint64_t inputs = 0x1 | 0x4 | 0x20 | 0x40 | 0x2000;
    if ((mask & 2) && (features & 0x100))
        inputs |= 0x2;
    if (mask & 4)
        inputs |= 0x200;
    if (mask & 8)
        inputs |= 0x4000;
    if (mask & 16)
        inputs |= 0x400000;
    return inputs;
}

struct Case {
    int32_t mMask;
    int32_t mGeometry;  // 0: no key makes this mask; the class is made directly
    bool mbFaceDirection;
    bool mbLit;
    uint32_t mCaps;
    uint64_t mFeatures;  // of the main program, by hand
};

// Every mask; mask 2 twice (face direction and Streak choose different programs). No key
// makes masks 8, 9, 24 and 25 (strips are oriented or facing): those classes are made
// directly and take the features of their elements.
const Case kCases[] = {
    {0, 1, false, false, kD3D11Caps, 0x800},
    {1, 1, false, false, kNoVertexTextures, 0x0},
    {2, 1, true, false, kD3D11Caps, 0x900},
    {2, 3, false, false, kD3D11Caps, 0xB00},
    {3, 3, false, false, kNoVertexTextures, 0x300},
    {4, 2, false, false, kD3D11Caps, 0x1800},
    {5, 2, false, false, kNoVertexTextures, 0x1000},
    {6, 2, true, false, kD3D11Caps, 0x1800},
    {7, 2, true, false, kNoVertexTextures, 0x1000},
    {8, 0, false, false, kD3D11Caps, 0x4800},
    {9, 0, false, false, kNoVertexTextures, 0x4000},
    {10, 5, false, false, kD3D11Caps, 0x4B00},
    {11, 5, false, false, kNoVertexTextures, 0x4300},
    {12, 4, false, false, kD3D11Caps, 0x5800},
    {13, 4, false, false, kNoVertexTextures, 0x5000},
    {14, 4, true, false, kD3D11Caps, 0x5800},
    {15, 4, true, false, kNoVertexTextures, 0x5000},
    {16, 1, false, true, kD3D11Caps, kLit | 0x800},
    {17, 1, false, true, kNoVertexTextures, kLit},
    {18, 1, true, true, kD3D11Caps, kLit | 0x900},
    {19, 3, false, true, kNoVertexTextures, kLit | 0x300},
    {20, 2, false, true, kD3D11Caps, kLit | 0x1800},
    {21, 2, false, true, kNoVertexTextures, kLit | 0x1000},
    {22, 2, true, true, kD3D11Caps, kLit | 0x1800},
    {23, 2, true, true, kNoVertexTextures, kLit | 0x1000},
    {24, 0, false, false, kD3D11Caps, kLit | 0x4800},
    {25, 0, false, false, kNoVertexTextures, kLit | 0x4000},
    {26, 5, false, true, kD3D11Caps, kLit | 0x4B00},
    {27, 5, false, true, kNoVertexTextures, kLit | 0x4300},
    {28, 4, false, true, kD3D11Caps, kLit | 0x5800},
    {29, 4, false, true, kNoVertexTextures, kLit | 0x5000},
    {30, 4, true, true, kD3D11Caps, kLit | 0x5800},
    {31, 4, true, true, kNoVertexTextures, kLit | 0x5000},
};

std::unique_ptr<ParticleBucket> MakeBucket(const Case& c) {
    if (c.mGeometry == 0)
        return std::unique_ptr<ParticleBucket>(CreateParticleBucketImpl(c.mMask, nullptr, false));
    ParticleBucketKey key;
    key.mGeometry = c.mGeometry;
    key.mbFaceDirection = c.mbFaceDirection;
    key.mbLightingEnable = c.mbLit;
    key.mEnvLightGroup = -2;  // no light-environment record
    return std::unique_ptr<ParticleBucket>(ParticleBucket::Create(key, nullptr, c.mCaps, true));
}

// The engine's effects and the dynamic draws on `device`.
class Renderer {
public:
    explicit Renderer(GpuDevice* device) {
        KVAllocator::Setup();
        AsyncHeap::Create();
        BuildSurfaceFormatTable();
        GFXPlatformContext_DX11::Create(device);
        FrameResourcePool::Create();
        DynamicDrawDataCache::Create();
        mbLoaded = engineeffects::Load();
    }
    ~Renderer() {
        DynamicDrawDataCache::Destroy();
        FrameResourcePool::ReturnFrameResources(mLists);
        K3EffectCache::Shutdown();
        FrameResourcePool::Destroy();
        GFXPlatformContext_DX11::Destroy();
        AsyncHeap::Destroy();
        KVAllocator::Teardown();
    }
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // The main pass program of `variant`'s features, ready on the device.
    static const GFXPlatformProgram* Ready(K3EffectCacheProgram* program, uint64_t features) {
        if (program == nullptr)
            return nullptr;
        K3EffectCacheVariant* variant =
            K3EffectCache::GetEffectForFrame(nullptr, 1, program, uint32_t(features >> kK3ProgramFeatureCount));
        if (variant == nullptr || K3EffectCache::WaitForEffect(variant) != 0 || variant->mPasses.empty())
            return nullptr;
        return variant->mPasses[0].mpProgram;
    }

    bool mbLoaded = false;
    GFXFrameResourceList mLists[kGFXFrameResourceKinds];
};

// A frame on its own heap; its dynamic-draw records go back to the free list with it.
struct Frame {
    LinearHeap mHeap{1 << 16};
    RenderFrame* mpFrame;
    Frame(Renderer& renderer, uint32_t number) : mpFrame(mHeap.New<RenderFrame>(mHeap, renderer.mLists, number, 0u)) {}
    ~Frame() { ReleaseFrameDynamicDrawData(mpFrame->GetDynamicDrawData()); }
    DynamicDrawBuffers Acquire(const ParticleBucket& bucket, int32_t particles) {
        DynamicDrawBuffers out;
        EXPECT_TRUE(AcquireDynamicDrawData(mpFrame, mpFrame->GetDynamicDrawData(),
                                           bucket.GetVertexRequest(bucket.GetVertexCount(particles)), &out));
        return out;
    }
};

// Every mask's bucket finds its variant, whose shader reads its elements (above), and gets an
// input layout for its vertex buffer on `device`.
void CheckEveryMask(GpuDevice* device) {
    Renderer renderer(device);
    ASSERT_TRUE(renderer.mbLoaded);
    Frame frame(renderer, 3);
    for (const Case& c : kCases) {
        SCOPED_TRACE("mask " + std::to_string(c.mMask) + " geometry " + std::to_string(c.mGeometry));
        std::unique_ptr<ParticleBucket> bucket = MakeBucket(c);
        ASSERT_EQ(bucket->GetAttributeMask(), c.mMask);
        K3EffectCacheProgram* program = nullptr;
        if (c.mGeometry != 0) {
            bucket->UpdateEffectPrograms(nullptr);
            EXPECT_EQ(bucket->GetMainFeatures(), c.mFeatures);
            EXPECT_EQ(bucket->mRenderDirty & ParticleBucket::kDirtyEffectPrograms, 0u);
            program = bucket->GetMainProgram();
        } else {
            program = K3EffectCache::FindProgram(ParticleBucket::kEffectParticle, c.mFeatures, 0, -1);
        }
        ASSERT_NE(program, nullptr);
        const GFXPlatformProgram* ready = Renderer::Ready(program, c.mFeatures);
        ASSERT_NE(ready, nullptr);
        ASSERT_NE(ready->mpVertexShader, nullptr);
        EXPECT_EQ(ready->mpVertexShader->mInputMask, ExpectedInputs(c.mMask, c.mFeatures));

        const DynamicDrawBuffers buffers = frame.Acquire(*bucket, 3);
        ASSERT_NE(buffers.mpVertexState, nullptr);
        EXPECT_EQ(buffers.mVertexStride, bucket->GetVertexSize());
        // Three particles: six strip vertices, else twelve (four per quad).
        const bool strip = c.mGeometry == 4 || c.mGeometry == 5;
        EXPECT_EQ(bucket->GetVertexCount(3), strip ? 6u : 12u);
        EXPECT_GE(buffers.mVertexCount, bucket->GetVertexCount(3));
        EXPECT_EQ(bucket->GetVertexRequest(1).mIndexMode, strip ? eDynamicIndex_None : eDynamicIndex_Quads);
        const GFXVertexBinding* layout = K3EffectCache::GetInputLayout(buffers.mpVertexState, ready, 3);
        ASSERT_NE(layout, nullptr);
        EXPECT_TRUE(layout->mLayout);
        EXPECT_EQ(layout->mStreamCount, 1u);
        EXPECT_EQ(layout->mStrides[0], bucket->GetVertexSize());
    }
}

}  // namespace particle_input_layout_test

TEST(ParticleInputLayout, EveryMaskOnTheHeadlessDevice) {
    HeadlessDevice device;
    particle_input_layout_test::CheckEveryMask(&device);
}

TEST(ParticleInputLayout, EveryMaskOnTheVulkanDevice) {
    std::string why;
    std::unique_ptr<GpuDevice> device = CreateVulkanGpuDevice(&why);
    ASSERT_NE(device, nullptr) << why;
    particle_input_layout_test::CheckEveryMask(device.get());
}

// The Vulkan device refuses a layout that lacks an input of the shader: an unlit bucket's
// buffer with the lit variant (TEXCOORD2 missing). The lit bucket's buffer serves the unlit
// variant (its extra element is left out of the layout).
TEST(ParticleInputLayout, AMissingElementIsRefusedAnExtraOneLeftOut) {
    using namespace particle_input_layout_test;
    std::string why;
    std::unique_ptr<GpuDevice> device = CreateVulkanGpuDevice(&why);
    ASSERT_NE(device, nullptr) << why;
    Renderer renderer(device.get());
    ASSERT_TRUE(renderer.mbLoaded);
    Frame frame(renderer, 4);
    const std::unique_ptr<ParticleBucket> unlit = MakeBucket(kCases[0]);
    const std::unique_ptr<ParticleBucket> lit = MakeBucket(kCases[17]);
    ASSERT_EQ(lit->GetAttributeMask(), 16);
    const GFXPlatformProgram* plain =
        Renderer::Ready(K3EffectCache::FindProgram(ParticleBucket::kEffectParticle, 0x800, 0, -1), 0x800);
    const GFXPlatformProgram* lighting = Renderer::Ready(
        K3EffectCache::FindProgram(ParticleBucket::kEffectParticle, kLit | 0x800, 0, -1), kLit | 0x800);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(lighting, nullptr);
    const DynamicDrawBuffers unlitBuffers = frame.Acquire(*unlit, 1);
    const DynamicDrawBuffers litBuffers = frame.Acquire(*lit, 1);
    EXPECT_EQ(K3EffectCache::GetInputLayout(unlitBuffers.mpVertexState, lighting, 4), nullptr);
    EXPECT_NE(K3EffectCache::GetInputLayout(litBuffers.mpVertexState, plain, 4), nullptr);
    EXPECT_NE(K3EffectCache::GetInputLayout(litBuffers.mpVertexState, lighting, 4), nullptr);
}

// The layout hash is what the recycled vertex buffers are found by: once a frame is done, a
// bucket of another class with the same elements (masks 0 and 1) gets the same record, one
// with other elements a new one.
TEST(ParticleInputLayout, EqualLayoutHashesShareRecycledBuffers) {
    using namespace particle_input_layout_test;
    HeadlessDevice device;
    Renderer renderer(&device);
    const std::unique_ptr<ParticleBucket> mask0 = MakeBucket(kCases[0]);
    const std::unique_ptr<ParticleBucket> mask1 = MakeBucket(kCases[1]);
    const std::unique_ptr<ParticleBucket> mask2 = MakeBucket(kCases[2]);
    EXPECT_EQ(mask0->GetVertexLayoutHash(), mask1->GetVertexLayoutHash());
    EXPECT_NE(mask0->GetVertexLayoutHash(), mask2->GetVertexLayoutHash());
    K3GFXVertexState* first = nullptr;
    {
        Frame frame(renderer, 10);
        first = frame.Acquire(*mask0, 4).mpVertexState;
    }
    {
        Frame frame(renderer, 11);
        EXPECT_NE(frame.Acquire(*mask2, 4).mpVertexState, first);
        EXPECT_EQ(frame.Acquire(*mask1, 4).mpVertexState, first);
    }
}
