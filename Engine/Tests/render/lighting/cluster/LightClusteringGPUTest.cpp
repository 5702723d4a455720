// The level-0 light clusters on the Vulkan device (lavapipe): the volume the compute effects
// fill, read back and compared cell by cell with the CPU build's fill on the same lights (as
// the frame's light array holds them: positions quantised, radius and cone cosine in halves),
// with the CPU's slicing and with the slicing the depth range gives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gpu/vulkan/VulkanDevice.h"
#include "render/screen/DrawTestSupport.h"
#include "render/device/RenderDevice.h"
#include "render/dx11/GFXPlatformBuffer.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/features/RenderFeatures.h"
#include "render/frame/RenderGraphDeviceContext.h"
#include "render/lighting/FrameLightingData.h"
#include "render/lighting/cluster/LightClusteringGPU.h"
#include "render/lighting/packing/LightEnvBlock.h"
#include "render/lighting/packing/LightPacking.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/pool/K3EffectParameterBuffer.h"
#include "render/target/RenderTargetPool.h"
#include "scene/world/Camera.h"

namespace lightclusteringgputest {

// Parameter ids, used both as bit positions in the group's mask and as the slots for the constant
// block and the light buffer.
constexpr int32_t kLightEnvBlock = 6, kHighLightData = 15;
// The five light arrays start 512 words apart, at 0, 512, 1024, 1536 and 2048. The last one, the
// shadow matrices, has the remaining 1024 words up to 3072.
constexpr uint32_t kLightDataWords = 3072, kArrayWords = 512;

// Device factory for the fixture. The reason text stays in this function, so a failed creation
// shows only as the assertion on CreateDevice in SetUp.
std::unique_ptr<GpuDevice> MakeVulkanDevice() {
    std::string why;
    return CreateVulkanGpuDevice(&why);
}

// A light as the case gives it; `index` places it in the frame's array (others stay empty).
struct CaseLight {
    int32_t mIndex;
    Vector3 mPosition;
    // The CPU side keeps this value as given while the GPU reads a packed half, so a value that
    // rounds in half precision could make border cells differ for no fault of the fill. 1.5 and
    // 0.875 are exact.
    float mRadius;  // exact in half precision
    float mConeCosine = 0.0f;  // a spot light (exact in half precision) when above 0
    float mPitch = 0.0f;       // the spot light's turn about x
};

struct ClusterCase {
    const char* mName;
    int32_t mWidth, mHeight;
    std::vector<CaseLight> mLights;
    // A lower bound, there to stop a case from passing with next to nothing lit in either fill.
    int32_t mExpectedLit;        // cells with a bit set (at least)
    // Fractions of the far clip: with the far clip of 160 that Run sets, 0.25 means a farthest
    // surface at 40 units. A second value of 0 means no range buffer is made.
    float mDepthRange[2] = {0.0f, 0.0f};  // the reduction's nearest and farthest (fractions); none when 0
};

// Both sides start from this one description: Run packs it for the GPU and copies it for the CPU
// fill. The cone cosine belongs to the half angle, so the outer angle is twice its arc cosine:
// 0.875 gives about 0.505, hence an outer angle of about 1.011 radians and an inner one of half
// that.
LightEnvParams MakeLight(const CaseLight& at) {
    LightEnvParams light;
    light.mType = at.mConeCosine > 0.0f ? LightEnvParams::eSpot : LightEnvParams::ePoint;
    light.mPosition = at.mPosition;
    light.mRadius = at.mRadius;
    light.mColor = Color(1.0f, 1.0f, 1.0f, 1.0f);
    light.mIntensity = 1.0f;
    light.mIntensityDimmer = 1.0f;
    if (at.mConeCosine > 0.0f) {
        light.mSpotAngleOuter = 2.0f * std::acos(at.mConeCosine);
        light.mSpotAngleInner = light.mSpotAngleOuter * 0.5f;
        light.mRotation = Quaternion(Vector3(1.0f, 0.0f, 0.0f), at.mPitch);
    }
    return light;
}

// Cell (x, y, k) words of a volume laid out tightly.
uint32_t Word(const std::vector<uint8_t>& volume, int32_t tilesX, int32_t tilesY, int32_t x, int32_t y, int32_t k,
              int32_t w) {
    uint32_t word = 0;
    // Cells are 16 bytes, x fastest, then y, then slice. With 8 x 5 tiles, word 1 of cell (1, 2,
    // 3) lies at ((3 * 5 + 2) * 8 + 1) * 16 + 4 = byte 2196. The memcpy avoids reading a word
    // through a byte pointer.
    std::memcpy(&word, volume.data() + ((size_t(k) * tilesY + y) * tilesX + x) * 16 + size_t(w) * 4, 4);
    return word;
}

// Copies the volume through a staging texture into tightly packed bytes, the layout Word expects.
// An empty result means no texture, no description or no staging copy. If only the map fails, the
// zeros remain and the caller's bit checks report it.
std::vector<uint8_t> ReadBackVolume(K3Texture* texture, int32_t tilesX, int32_t tilesY) {
    std::vector<uint8_t> out(size_t(tilesX) * tilesY * kLightClusterSlices * 16, 0);
    GpuDevice& device = *RenderDevice::GetDevice();
    GpuTextureDesc desc;
    if (texture == nullptr || !device.GetTextureDesc(texture->GetResource(), &desc))
        return {};
    // Starting from the source's description keeps size, format and mips equal, which a
    // whole-resource copy requires. A staging texture may have no bind flags, so those are cleared
    // along with the usage and the other flags.
    GpuTextureDesc staging = desc;
    staging.mUsage = GpuUsage::eStaging;
    staging.mBindFlags = eGpuBind_None;
    staging.mCpuAccess = eGpuCpu_Read;
    staging.mFlags = eGpuResource_None;
    const GpuTexture copy = device.CreateTexture(staging, nullptr);
    if (!copy)
        return {};
    GpuContext& context = *device.GetImmediateContext();
    context.CopyResource(copy, texture->GetResource());
    GpuMapped mapped;
    if (context.Map(copy, 0, GpuMapMode::eRead, &mapped) == GpuResult::eOk) {
        // Rows are copied one at a time because the mapped row and slice pitches may be wider than
        // tilesX * 16 bytes.
        for (int32_t k = 0; k < kLightClusterSlices; ++k)
            for (int32_t y = 0; y < tilesY; ++y)
                std::memcpy(out.data() + (size_t(k) * tilesY + y) * tilesX * 16,
                            static_cast<const uint8_t*>(mapped.mpData) + size_t(k) * mapped.mSlicePitch +
                                size_t(y) * mapped.mRowPitch,
                            size_t(tilesX) * 16);
        context.Unmap(copy, 0);
    }
    device.Release(copy);
    return out;
}

}  // namespace lightclusteringgputest

class LightClusteringGPU : public ::testing::Test {
protected:
    // The order matters: the factory has to be in place before CreateDevice uses it, and the
    // platform context is checked only once device and swap chain exist. The draw services come
    // after that, as they load their package for this device.
    void SetUp() override {
        RenderDevice::SetDeviceFactory(&lightclusteringgputest::MakeVulkanDevice);
        ASSERT_TRUE(RenderDevice::CreateDevice());
        ASSERT_TRUE(RenderDevice::CreateSwapChain(nullptr, 64, 64));
        ASSERT_NE(GFXPlatformContext_DX11::Get(), nullptr);
        mpServices = std::make_unique<drawtest::DrawServices>();
        ASSERT_TRUE(mpServices->mbPackageLoaded);
        RenderFeatures::SetTechniqueLevel(0);
    }
    // Everything that holds device resources goes before Shutdown: the cluster buffers, the bound
    // state, the services, then the pooled targets. Clearing the factory last keeps the Vulkan
    // device from carrying over into later tests of the same process.
    void TearDown() override {
        ReleaseLightClusterDepthBuffers();
        if (RenderDevice::GetDevice() != nullptr)
            RenderDevice::GetContext()->ClearState();
        mpServices.reset();
        RenderTargetPool::DestroyAll();
        RenderDevice::Shutdown();
        RenderDevice::SetDeviceFactory(nullptr);
    }

    void Run(const lightclusteringgputest::ClusterCase& c);

    std::unique_ptr<drawtest::DrawServices> mpServices;
    // Shared by the cases of a test. Run sets field of view, aspect, clips and position anew, so
    // no case depends on the one before it.
    Camera mCamera;
};

// Builds one frame with the case's lights, runs the cluster passes on the device, reads the volume
// back, then fills a second volume on the CPU and compares the two. The CPU half must use the same
// decoded positions, matrices and slicing, or differences would come from the input and not the
// fill.
void LightClusteringGPU::Run(const lightclusteringgputest::ClusterCase& c) {
    using namespace lightclusteringgputest;
    SCOPED_TRACE(c.mName);
    RenderDevice::UpdateGameView(uint32_t(c.mWidth), uint32_t(c.mHeight));
    drawtest::DrawFrame frame(*mpServices, c.mWidth, c.mHeight, true);
    mCamera.SetHFOV(70.0f);
    mCamera.SetAspectRatio(float(c.mWidth) / float(c.mHeight));
    mCamera.SetNearClip(0.5f);
    mCamera.SetFarClip(160.0f);
    // Looking down -z from the origin makes a light's distance in depth simply its negated z: z =
    // -60 is 60 units ahead.
    mCamera.SetPositionAndTarget(Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, -1.0f));
    RenderViewParams params;
    params.mpCamera = &mCamera;
    RenderView* view = frame.mGraph.CreateView(frame.mpScene, params);
    view->SetName("Scene");
    RenderPassParams passParams(-1);
    passParams.mWidth = c.mWidth;
    passParams.mHeight = c.mHeight;
    RenderPass* pass = view->AddPass(passParams, frame.mUses);
    ASSERT_NE(pass, nullptr);

    // The frame's lights as the light set-up packs them at level 0, and as the GPU reads them.
    int32_t count = 0;
    // The count is the highest index plus one, not the number of lights: a lone light at index 100
    // gives 101, with the 100 entries before it left empty.
    for (const CaseLight& at : c.mLights)
        count = std::max(count, at.mIndex + 1);
    std::vector<LightEnvParams> seen(size_t(std::max(count, 1)));
    Vector3 low(1e9f, 1e9f, 1e9f), high(-1e9f, -1e9f, -1e9f);
    for (const CaseLight& at : c.mLights) {
        low = Vector3(std::min(low.x, at.mPosition.x), std::min(low.y, at.mPosition.y), std::min(low.z, at.mPosition.z));
        high = Vector3(std::max(high.x, at.mPosition.x), std::max(high.y, at.mPosition.y), std::max(high.z, at.mPosition.z));
    }
    // The extra unit keeps the extent above zero on every axis. With a single light low and high
    // coincide, and the quantising below would otherwise divide by zero.
    high = high + Vector3(1.0f, 1.0f, 1.0f);
    const Vector3 extent = high - low;
    const Vector3 scale = extent * (1.0f / 65535.0f);
    auto* lightData = new K3EffectParameterBuffer();
    // The test's own reference, held until the frame graph has been reset.
    K3GFXResource::ModifyRefCount(lightData, 1);
    SetParameterBufferLayout(lightData, kLightDataWords, eParameterBuffer_Streaming);
    auto* words = static_cast<uint32_t*>(frame.mpFrame->QueueBufferUpload(lightData, 0, kLightDataWords * 4u, kHighLightData));
    ASSERT_NE(words, nullptr);
    // Clears the upload memory so that indices without a light, and words the packing leaves
    // alone, read as zero.
    std::memset(words, 0, kLightDataWords * 4u);
    ForwardLightArrays arrays;
    arrays.mpPositions = words;
    arrays.mpDirections = words + kArrayWords;
    arrays.mpColours = words + 2 * kArrayWords;
    arrays.mpShadowViewports = words + 3 * kArrayWords;
    arrays.mpShadowMatrices = words + 4 * kArrayWords;
    for (const CaseLight& at : c.mLights) {
        const LightEnvParams light = MakeLight(at);
        PackLocalLight(arrays, uint32_t(at.mIndex), 0, light, LocalLightShadowInput(), scale, low);
        LightEnvParams& copy = seen[size_t(at.mIndex)];
        copy = light;
        const Vector3& p = light.mPosition;
        // Repeats the round trip the GPU sees: quantise to 16 bits, then scale and bias back. In
        // the first case x runs from -6 to 1.5, so x = 0.5 becomes about 56797 of 65535, in steps
        // of about 0.0001 units.
        copy.mPosition = Vector3(float(PackUnorm16((p.x - low.x) / extent.x)) * scale.x + low.x,
                                 float(PackUnorm16((p.y - low.y) / extent.y)) * scale.y + low.y,
                                 float(PackUnorm16((p.z - low.z) / extent.z)) * scale.z + low.z);
    }
    K3EffectParameters lights;
    // Bits 6 and 15 ask the group for these two parameters. AddGroup then leaves the light block's
    // memory in blocks[6], which is filled further down.
    uint32_t mask[4] = {(1u << kLightEnvBlock) | (1u << kHighLightData), 0, 0, 0};
    void* blocks[kK3EffectBufferParameterCount] = {};
    K3EffectParameterGroup* group =
        lights.AddGroup(frame.mHeap, frame.mpFrame, frame.mpFrame->GetParameterLists(), blocks, mask);
    ASSERT_NE(group, nullptr);
    group->SetBuffer(kHighLightData, lightData, 0);
    LightEnvGroupInput input;
    input.mpCamera = &mCamera;
    input.mLightCount = uint32_t(count);
    // These must be the scale and bias the positions were packed with, since the shader decodes
    // with them.
    input.mPositionScale = scale;
    input.mPositionBias = low;
    ASSERT_NE(blocks[kLightEnvBlock], nullptr);
    FillLightEnvBlock(static_cast<uint8_t*>(blocks[kLightEnvBlock]), input);

    // A depth range the view's reduction left, when the case has one.
    GFXPlatformBuffer* range = nullptr;
    if (c.mDepthRange[1] > 0.0f) {
        // No reduction runs here: the buffer is created already holding the nearest and farthest
        // fractions, and the sub-view made below gets its name but no passes.
        const float values[4] = {c.mDepthRange[0], c.mDepthRange[1], 0.0f, 0.0f};
        GFXPlatformBufferDesc desc;
        desc.mUsage = 4;
        desc.mFlags = eGFXBuffer_UnorderedAccess | eGFXBuffer_ShaderResource | eGFXBuffer_Raw;
        desc.mSize = sizeof(values);
        desc.mpInitialData = values;
        range = CreatePlatformBuffer(desc);
        ASSERT_NE(range, nullptr);
        const uint8_t flags[3] = {1, 1, 0};
        RenderView* reduction = view->CreateSubViewLike(flags);
        reduction->SetName("ComputeDepthReduction");
    }

    FrameLightingData record(0);
    record.mpViews = frame.mHeap.New<FrameLightingData::View>();
    record.mViewCount = 1;
    FrameLightingData::View& entry = record.mpViews[0];
    entry.mView = mCamera.GetViewMatrix();
    entry.mProjection = mCamera.GetProjectionMatrix();
    entry.mViewProjection = entry.mView * entry.mProjection;
    entry.mNearClip = mCamera.GetNearClip();
    entry.mFarClip = mCamera.GetFarClip();
    entry.mpPass = pass;
    entry.mWidth = c.mWidth;
    entry.mHeight = c.mHeight;
    record.SetDepthRange(range);
    // This only records passes; nothing reaches the device until Execute.
    const LightClusterGPUResult built = BuildLightClustersGPU(record, *frame.mpFrame, frame.mUses, lights, nullptr);
    ASSERT_EQ(built.mViews, 1);
    ASSERT_NE(built.mpComputeView, nullptr);
    EXPECT_EQ(view->mpLightAssignment, built.mpComputeView);
    int32_t dispatches = 0;
    for (RenderViewItem* item = built.mpComputeView->mpFirstItem; item != nullptr; item = item->mpNext) {
        if (item->mItemKind != 0)
            continue;
        for (K3ComputeInst* d = static_cast<RenderPass*>(item)->mDraws.mpComputeItems; d != nullptr; d = d->mpNext) {
            // Waits for each variant to be ready before the frame runs, so that no dispatch
            // depends on the timing of effect loading.
            ASSERT_EQ(K3EffectCache::WaitForEffect(d->mpVariant), 0);
            ++dispatches;
        }
    }
    EXPECT_EQ(dispatches, range != nullptr ? 2 : 1);  // the slicing from the range first
    // The volume: 8 x 5 tiles at 256 x 144, 40 x 23 at 1280 x 720, 32 slices; the view's light
    // group holds it.
    RenderTargetDescription volume;
    ASSERT_TRUE(frame.mUses.Describe(built.mVolumeTarget, &volume));
    // The counts fit tiles of 32 pixels, rounded up: 144 / 32 = 4.5 gives 5 rows, and 720 / 32 =
    // 22.5 gives 23.
    EXPECT_EQ(volume.mWidth, c.mWidth == 1280 ? 40u : 8u);
    EXPECT_EQ(volume.mHeight, c.mWidth == 1280 ? 23u : 5u);
    EXPECT_EQ(volume.mDepth, 32u);
    K3EffectParameterEntry found;
    ASSERT_TRUE(view->mpLightGroup->FindEntry(71, &found));
    // The volume's texture as the fill's pass leaves it (the pool keeps it past the frame).
    struct Capture {
        // The callback is a plain function without captures, so its state travels through this
        // struct, which has to stay alive until Execute has returned.
        RenderTargetTable* mpTable;
        int32_t mId;
        K3Texture* mpTexture;
    } capture{&frame.mGraph.GetTargets(), built.mVolumeTarget, nullptr};
    RenderPass* fill = nullptr;
    // Keeps the last pass of the view, because with a depth range the slicing pass comes before
    // the fill.
    for (RenderViewItem* item = built.mpComputeView->mpFirstItem; item != nullptr; item = item->mpNext)
        if (item->mItemKind == 0)
            fill = static_cast<RenderPass*>(item);
    ASSERT_NE(fill, nullptr);
    EXPECT_STREQ(fill->GetName(), "Scene Light Clusters");
    fill->AddCallback(
        [](RenderPass*, uint32_t, void* data) {
            auto* at = static_cast<Capture*>(data);
            at->mpTexture = at->mpTable->GetLatestTexture(at->mId);
        },
        &capture);

    ASSERT_TRUE(frame.mGraph.Prepare(frame.mUses));
    ASSERT_EQ(frame.mpFrame->Process(nullptr, true), eRenderUpdate_Done);
    {
        RenderGraphDeviceContext device(*GFXPlatformContext_DX11::Get(), 1);
        frame.mGraph.Execute(device, nullptr, 1);
    }
    int32_t tilesX = 0, tilesY = 0;
    GetLightClusterGrid(c.mWidth, c.mHeight, &tilesX, &tilesY);
    const std::vector<uint8_t> gpu =
        ReadBackVolume(capture.mpTexture, tilesX, tilesY);
    frame.mGraph.Reset();
    // Dropped ahead of the check below, so a failed readback still gives the reference back.
    K3GFXResource::ModifyRefCount(lightData, -1);
    ASSERT_FALSE(gpu.empty());

    // The CPU's fill of the same lights, with the slicing the GPU used.
    LightClusterWork work;
    work.SetView(entry, mCamera.GetVerticalFOV(), mCamera.GetAspectRatio());
    // Set after SetView so that this slicing is the one the fill uses. For a fraction of 0.25 the
    // slices end at 0.25 * 160 = 40 units.
    if (range != nullptr)
        work.mDepth = ClusterDepthParams::ForSliceEnd(entry.mFarClip, c.mDepthRange[1] * entry.mFarClip);
    // Starts with all bits set, so a cell the CPU fill failed to write would stand out as a
    // mismatch instead of passing for an empty one.
    std::vector<uint8_t> cpu(gpu.size(), 0xFF);
    work.mpLights = seen.data();
    work.mLightCount = uint32_t(count);
    work.mOutput.mpData = cpu.data();
    // Tight pitches, as in the readback: 8 tiles give 128 bytes a row, and 5 rows give 640 bytes a
    // slice.
    work.mOutput.mRowPitch = uint32_t(tilesX) * 16;
    work.mOutput.mDepthPitch = work.mOutput.mRowPitch * uint32_t(tilesY);
    FillLightClusters(work);
    // Every light below index 128 reaches some cell, in bit j % 32 of word j / 32; no other bit is set.
    uint32_t expectedBits[4] = {}, seenBits[4] = {};
    // Comparing the fills alone would miss a light that both leave out, so the expected bits are
    // worked out from the case itself.
    for (const CaseLight& at : c.mLights)
        if (at.mIndex < kMaxClusterLights)
            expectedBits[at.mIndex / 32] |= 1u << (at.mIndex % 32);
    int32_t lit = 0, differing = 0;
    for (int32_t k = 0; k < kLightClusterSlices; ++k)
        for (int32_t y = 0; y < tilesY; ++y)
            for (int32_t x = 0; x < tilesX; ++x) {
                bool any = false;
                for (int32_t w = 0; w < 4; ++w) {
                    const uint32_t expected = Word(cpu, tilesX, tilesY, x, y, k, w);
                    const uint32_t actual = Word(gpu, tilesX, tilesY, x, y, k, w);
                    any = any || actual != 0;
                    seenBits[w] |= actual;
                    // Every mismatch is counted, but only the first five are printed, to keep a
                    // wholly wrong volume from flooding the log.
                    if (expected != actual && ++differing <= 5)
                        ADD_FAILURE() << "cell (" << x << ", " << y << ", " << k << ") word " << w << ": GPU " << std::hex
                                      << actual << ", CPU " << expected;
                }
                lit += any ? 1 : 0;
            }
    EXPECT_EQ(differing, 0);
    for (int32_t w = 0; w < 4; ++w)
        EXPECT_EQ(seenBits[w], expectedBits[w]) << "word " << w;
    EXPECT_GE(lit, c.mExpectedLit);
    if (range != nullptr)
        ReleasePlatformBuffer(range);
}

// Lights near (inside the first slice's 5 units) and far, light 100 in bit 4 of word 3, a spot
// light turned down, a light at index 128 that no cell takes; 1280 x 720 gives 40 x 23 tiles.
TEST_F(LightClusteringGPU, TheVolumeMatchesTheCPUFillCellByCell) {
    using namespace lightclusteringgputest;
    // The first light spans depths 1.5 to 4.5, all within the first slice. Index 63 takes the top
    // bit of word 1. The light at index 128 has radius 20 at distance 10, so it encloses the
    // camera and would light many cells if it were let in.
    const ClusterCase cases[] = {
        {"near and far", 256, 144, {{0, Vector3(0.5f, 0.25f, -3.0f), 1.5f}, {1, Vector3(-6.0f, 2.0f, -60.0f), 12.0f}}, 20},
        {"light 100", 256, 144, {{100, Vector3(1.0f, -0.5f, -14.0f), 4.0f}}, 10},
        {"a spot light", 256, 144, {{3, Vector3(0.0f, 3.0f, -12.0f), 9.0f, 0.875f, 1.2f}}, 10},
        {"index 128 dropped", 256, 144, {{2, Vector3(2.0f, 0.0f, -20.0f), 5.0f}, {128, Vector3(0.0f, 0.0f, -10.0f), 20.0f}}, 5},
        {"1280 x 720", 1280, 720, {{5, Vector3(-3.0f, 1.0f, -25.0f), 6.0f}, {63, Vector3(8.0f, -2.0f, -40.0f), 10.0f}}, 50},
    };
    for (const ClusterCase& c : cases)
        Run(c);
}

// A view that reduced its depth slices from 5 units to its farthest surface (40 of a far clip
// of 160): effect 103 writes the slicing and the fill follows it.
TEST_F(LightClusteringGPU, TheDepthRangeEndsTheSlicesAtTheFarthestSurface) {
    using namespace lightclusteringgputest;
    ClusterCase c{"depth range", 256, 144, {{0, Vector3(0.0f, 0.0f, -30.0f), 6.0f}, {1, Vector3(1.0f, 1.0f, -8.0f), 2.0f}}, 10};
    // The nearest surface lies at 0.05 * 160 = 8 units, yet the expected slicing is built from the
    // farthest value only, so this one must not move the slices. Both lights, at depths 24 to 36
    // and 6 to 10, stay within the 40 units.
    c.mDepthRange[0] = 0.05f;
    c.mDepthRange[1] = 0.25f;
    Run(c);
}
