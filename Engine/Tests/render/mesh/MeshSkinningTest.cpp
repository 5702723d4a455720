// Skinning on the GPU: the source layout of the skinning pass (against bytes written by hand),
// the dispatch it makes, and a two-bone bar posed by the pass on the Vulkan device (lavapipe),
// drawn from the skinned output and compared with reference "mesh-skinned", which the same bar
// skinned on the CPU must match too. PLAYHOST_UPDATE_REFERENCE_IMAGES=1 rewrites it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/memory/LinearHeap.h"
#include "core/threads/ThreadRegistry.h"
#include "core/threads/ThreadScratch.h"
#include "gpu/GpuTestSupport.h"
#include "gpu/vulkan/VulkanDevice.h"
#include "render/core/RenderFrame.h"
#include "render/device/SurfaceFormat.h"
#include "render/draw/DevicePassContext.h"
#include "render/draw/K3RenderInst.h"
#include "render/draw/PassItemLists.h"
#include "render/dx11/GFXPlatformBuffer.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/effects/K3EffectCache.h"
#include "render/effects/K3EffectParameterGroup.h"
#include "render/effects/K3EffectParameters.h"
#include "render/effects/K3EffectParameterTables.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/mesh/RenderObject_Mesh.h"
#include "render/mesh/data/K3MeshCPUSkinningData.h"
#include "render/mesh/data/K3MeshCPUSkinningJob.h"
#include "render/mesh/vertex/K3GFXBuffer.h"
#include "render/mesh/vertex/K3GFXVertexState.h"
#include "render/mesh/vertex/VertexElementPacking.h"
#include "render/pool/FrameResourcePool.h"
#include "render/state/K3RenderStateBlock.h"
#include "support/engine/EngineEffectsSupport.h"
#include "support/images/ImageComparison.h"

namespace meshskinningtest {

constexpr uint32_t kWidth = 128;
constexpr uint32_t kHeight = 72;

// CPU-skinning data of `vertices` (20 + 4 x vectors bytes each) in `entries`' runs.
Ptr<K3MeshCPUSkinningData> MakeData(const std::vector<uint8_t>& vertices, std::initializer_list<K3MeshCPUSkinningEntry> entries,
                                    uint32_t vectors) {
    Ptr<K3MeshCPUSkinningData> data(new K3MeshCPUSkinningData());
    for (const K3MeshCPUSkinningEntry& entry : entries)
        *data->mEntries.AddElement() = entry;
    data->mPositionFormat = 3;
    data->mWeightFormat = 26;
    data->mNormalFormat = 38;
    data->mNormalCount = vectors;
    if (vectors > 0)
        data->mVertexStreams.Set(3);
    data->mVertexSize = 20 + 4 * vectors;
    EXPECT_TRUE(data->mData.SetData(int32_t(vertices.size()), vertices.data(), 16));
    return data;
}

void AppendFloat(std::vector<uint8_t>& out, float value) {
    uint8_t bytes[4];
    std::memcpy(bytes, &value, 4);
    out.insert(out.end(), bytes, bytes + 4);
}

void AppendUN16(std::vector<uint8_t>& out, float value) {
    const auto v = uint16_t(std::lround(value * 65535.0f));
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

// The bar: `columns` + 1 pairs of vertices from x = -0.8 to 0.8, y in [-0.12, 0.12], as a
// triangle list; bone 0 holds the left half, bone 1 the right, blended linearly over the
// middle third. One run of two bones (slots 0 and 1).
std::vector<uint8_t> MakeBarVertices(int columns, uint32_t* pCount) {
    std::vector<uint8_t> out;
    auto vertex = [&](int column, float y) {
        const float x = -0.8f + 1.6f * float(column) / float(columns);
        const float t = std::fmin(std::fmax((x + 0.27f) / 0.54f, 0.0f), 1.0f);  // weight of bone 1
        AppendFloat(out, x);
        AppendFloat(out, y);
        AppendFloat(out, 0.5f);
        AppendUN16(out, 1.0f - t);
        AppendUN16(out, t);
        AppendUN16(out, 0.0f);
        AppendUN16(out, 0.0f);
    };
    for (int c = 0; c < columns; ++c) {
        vertex(c, 0.12f), vertex(c, -0.12f), vertex(c + 1, 0.12f);
        vertex(c + 1, 0.12f), vertex(c, -0.12f), vertex(c + 1, -0.12f);
    }
    *pCount = uint32_t(6 * columns);
    return out;
}

// Bone 0 moved up a little; bone 1 turned by 50 degrees about the bar's middle (row-vector
// matrices: rows x, y, z axes then the translation).
std::vector<Matrix4> MakePose() {
    std::vector<Matrix4> pose(2);
    pose[0].m[3][1] = 0.1f;
    const float a = 50.0f * 3.14159265f / 180.0f, c = std::cos(a), s = std::sin(a);
    pose[1].m[0][0] = c, pose[1].m[0][1] = s;
    pose[1].m[1][0] = -s, pose[1].m[1][1] = c;
    pose[1].m[3][1] = 0.1f;
    return pose;
}

}  // namespace meshskinningtest

// Each run's vertices into the pass's layout: weights of the run's bones (a one-bone run
// weighs 1, a run of none 0), the run's slots as bytes, the vectors as they are.
TEST(MeshSkinningSource, RunsBecomeSlotsAndWeightsPerVertex) {
    using meshskinningtest::MakeData;
    // Two vertices of one vector: position (1, 2, 3), weights 0x8000 0x7FFF 0x1111 0x2222,
    // vector bytes 80 FF 00 40.
    const std::vector<uint8_t> vertex = {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x40, 0x40,
                                         0x00, 0x80, 0xFF, 0x7F, 0x11, 0x11, 0x22, 0x22, 0x80, 0xFF, 0x00, 0x40};
    std::vector<uint8_t> vertices = vertex;
    vertices.insert(vertices.end(), vertex.begin(), vertex.end());
    vertices.insert(vertices.end(), vertex.begin(), vertex.end());
    Ptr<K3MeshCPUSkinningData> data = MakeData(vertices, {{1, 2, {5, 7, 0, 0}}, {1, 1, {3, 0, 0, 0}}, {1, 0, {9, 0, 0, 0}}}, 1);
    std::vector<uint8_t> packed;
    ASSERT_TRUE(RenderObject_Mesh::PackSkinningSource(*data, &packed));
    const std::vector<uint8_t> expected = {
        // two bones: their weights, slots 5 and 7
        0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x40, 0x40,
        0x00, 0x80, 0xFF, 0x7F, 0x00, 0x00, 0x00, 0x00, 0x05, 0x07, 0x00, 0x00, 0x80, 0xFF, 0x00, 0x40,
        // one bone: weight 1, slot 3
        0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x40, 0x40,
        0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x80, 0xFF, 0x00, 0x40,
        // no bone: no weight (the pass keeps the position)
        0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x40, 0x40,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0xFF, 0x00, 0x40};
    EXPECT_EQ(packed, expected);
    EXPECT_EQ(RenderObject_Mesh::SkinningSourceStride(1), 28u);
    EXPECT_EQ(RenderObject_Mesh::SkinningOutputStride(2), 28u);
}

TEST(MeshSkinningSource, DataThePassCannotTakeIsRefused) {
    using meshskinningtest::MakeData;
    const std::vector<uint8_t> one(24, 0);
    struct Case {
        const char* mName;
        K3MeshCPUSkinningEntry mEntry;
        int32_t mNormalFormat;
        uint32_t mVertexSize;
    };
    const Case cases[] = {
        {"five bones in a run", {1, 5, {0, 0, 0, 0}}, 38, 24},
        {"a slot past one byte", {1, 1, {256, 0, 0, 0}}, 38, 24},
        {"more vertices than the data holds", {2, 1, {0, 0, 0, 0}}, 38, 24},
        {"vectors not in UN8x4", {1, 1, {0, 0, 0, 0}}, 25, 24},
        {"a vertex size the formats do not give", {1, 1, {0, 0, 0, 0}}, 38, 28},
    };
    for (const Case& c : cases) {
        Ptr<K3MeshCPUSkinningData> data = MakeData(one, {c.mEntry}, 1);
        data->mNormalFormat = c.mNormalFormat;
        data->mVertexSize = c.mVertexSize;
        std::vector<uint8_t> packed = {1, 2, 3};
        EXPECT_FALSE(RenderObject_Mesh::PackSkinningSource(*data, &packed)) << c.mName;
        EXPECT_EQ(packed.size(), 3u) << c.mName;
    }
}

class MeshSkinnedFrame : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        OffscreenVulkanFrame frame;
        const bool opened =
            OpenOffscreenVulkanFrame(meshskinningtest::kWidth, meshskinningtest::kHeight, &mLog, &frame, &why);
        mpDevice = std::move(frame.mpDevice);
        mpSwapChain = frame.mpSwapChain;
        ASSERT_TRUE(opened) << why;
        mBackBuffer = frame.mBackBuffer;
        mTarget = frame.mTarget;
        ThreadRegistry::Initialize();
        ThreadScratch::Create(64 * 1024);
        mpPlatform = GFXPlatformContext_DX11::Create(mpDevice.get());
        ASSERT_NE(mpPlatform, nullptr);
        BuildSurfaceFormatTable();
        ASSERT_TRUE(engineeffects::Load());
        FrameResourcePool::Create();
        mpFrame = mHeap.New<RenderFrame>(mHeap, mLists, 1u, 0u);
        mPass.mpHeap = &mHeap;
        mBarVertices = meshskinningtest::MakeBarVertices(16, &mBarCount);
        mpData = meshskinningtest::MakeData(mBarVertices, {{mBarCount, 2, {0, 1, 0, 0}}}, 0);
        mInstance.mBonePalettes.SetSize(1);
        mInstance.mBonePalettes[0].mBoneIndices.AddElement(0);
        mInstance.mBonePalettes[0].mBoneIndices.AddElement(1);
        mPose = meshskinningtest::MakePose();
    }

    void TearDown() override {
        if (mpDevice == nullptr)
            return;
        mpDevice->GetImmediateContext()->ClearState();
        mInstance = RenderObject_Mesh::MeshInstance();
        mpData = nullptr;
        mStates.clear();
        if (mpFrame != nullptr)
            mpFrame->~RenderFrame();
        FrameResourcePool::ReturnFrameResources(mLists);  // the palette path's blocks
        FrameResourcePool::Destroy();
        K3EffectCache::Shutdown();
        GFXPlatformContext_DX11::Destroy();
        for (GpuObjectId object : {GpuObjectId(mTarget), GpuObjectId(mBackBuffer)})
            if (object)
                mpDevice->Release(object);
        if (mpSwapChain != nullptr)
            mpSwapChain->Release();
        EXPECT_FALSE(mLog.Contains("refused")) << (mLog.mLines.empty() ? "" : mLog.mLines.front());
    }

    K3EffectCacheVariant* SceneSimple() {
        K3EffectCacheProgram* program = K3EffectCache::FindProgram(3, 0, 0, 0);
        EXPECT_NE(program, nullptr);
        K3EffectCacheVariant* variant = K3EffectCache::GetEffectForFrame(nullptr, 1, program, 0);
        EXPECT_NE(variant, nullptr);
        if (variant != nullptr) {
            EXPECT_EQ(K3EffectCache::WaitForEffect(variant), 0);
        }
        return variant;
    }

    void Clear() {
        mpPlatform->SetRenderTargets(&mTarget, 1, {});
        GpuViewport viewport;
        viewport.mWidth = float(meshskinningtest::kWidth);
        viewport.mHeight = float(meshskinningtest::kHeight);
        mpDevice->GetImmediateContext()->SetViewport(viewport);
        const float background[4] = {0.35f, 0.4f, 0.45f, 1.0f};
        mpDevice->GetImmediateContext()->ClearTarget(mTarget, background);
    }

    // A vertex state of the bar's positions as they are (F32x3), for the grey outline and the
    // CPU-skinned pose.
    K3GFXVertexState* PositionState(const std::vector<uint8_t>& positions) {
        const K3GFXVertexState::VertexElement element = {3, 0, 0};
        Ptr<K3GFXVertexState> state(new K3GFXVertexState());
        K3GFXBuffer* buffer = state->AddVertexBuffer(mBarCount, &element, 1, 0, 0);
        EXPECT_TRUE(buffer && buffer->Upload(mBarCount, positions.data()));
        mStates.push_back(state);
        return state.Get();
    }

    std::vector<uint8_t> UnposedPositions() const {
        std::vector<uint8_t> positions(size_t(mBarCount) * 12);
        for (uint32_t v = 0; v < mBarCount; ++v)
            std::memcpy(&positions[v * 12], &mBarVertices[v * 20], 12);
        return positions;
    }

    // The bar's triangles from `state` in flat `colour` (identity camera and world).
    void DrawBar(const K3GFXVertexState* state, const float colour[4]) {
        using engineeffects::MemberOffset;
        auto block = [&](const char* name) {
            const int32_t slot = K3EffectParameterTables::FindSlot(name);
            mBlocks.push_back(std::make_unique<std::vector<float>>(K3EffectParameterTables::GetSlot(slot)->mSize, 0.0f));
            return std::pair{slot, mBlocks.back().get()};
        };
        auto [camera, cameraBlock] = block("BufferCamera");
        auto [object, objectBlock] = block("BufferObject");
        auto [simple, simpleBlock] = block("BufferSimple");
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        std::memcpy(cameraBlock->data() + MemberOffset("sViewProjectionMatrix"), identity, sizeof(identity));
        std::memcpy(objectBlock->data() + MemberOffset("sWorldMatrix"), identity, 12 * sizeof(float));
        (*objectBlock)[MemberOffset("sObjectAlpha")] = 1.0f;
        std::memcpy(simpleBlock->data() + MemberOffset("sSimpleColor"), colour, 4 * sizeof(float));
        K3EffectParameters parameters;
        for (auto [slot, data] : {std::pair{camera, cameraBlock}, {object, objectBlock}, {simple, simpleBlock}}) {
            K3EffectParameterGroup* group = parameters.AddSingleParameter(mHeap, slot);
            ASSERT_NE(group, nullptr);
            group->SetData(slot, data->data(), uint32_t(data->size()));
        }
        K3RenderInst item;
        item.mpVariant = SceneSimple();
        item.mpVertexState = state;
        item.mpParameters = &parameters;
        item.SetPrimitives(4, 0, mBarCount / 3, 1);
        item.mRenderState = K3RenderStateBlock::GetDefault();
        item.mRenderState.SetValue(eRSF_CullMode, 0);
        item.mRenderState.SetValue(eRSF_DepthTest, 0);
        item.mRenderState.SetValue(eRSF_DepthWrite, 0);
        DevicePassContext context(*mpPlatform, 1);
        PassItemLists lists;
        PushDrawItem(&lists, &item);
        ExecutePassItems(lists, context);
        EXPECT_EQ(context.GetCounters().mDraws, 1u);
    }

    void ExpectFrame(const char* name) {
        ASSERT_EQ(mpSwapChain->Present(0), GpuResult::eOk);
        const RgbaImage image = ReadBackTexture(*mpDevice, mBackBuffer);
        const ImageComparisonResult result =
            CompareWithReferenceImage(image, PLAYHOST_REFERENCE_IMAGES, name, PLAYHOST_IMAGE_OUTPUT);
        EXPECT_TRUE(result.mbMatch) << result.mMessage;
    }

    GpuMessageLog mLog;
    std::unique_ptr<GpuDevice> mpDevice;
    GpuSwapChain* mpSwapChain = nullptr;
    GpuTexture mBackBuffer;
    GpuTargetView mTarget;
    GFXPlatformContext_DX11* mpPlatform = nullptr;
    LinearHeap mHeap{1 << 20};
    GFXFrameResourceList mLists[kGFXFrameResourceKinds];
    RenderFrame* mpFrame = nullptr;
    RenderPass mPass;
    std::vector<uint8_t> mBarVertices;
    uint32_t mBarCount = 0;
    Ptr<K3MeshCPUSkinningData> mpData;
    RenderObject_Mesh::MeshInstance mInstance;
    std::vector<Matrix4> mPose;
    std::vector<Ptr<K3GFXVertexState>> mStates;
    std::vector<std::unique_ptr<std::vector<float>>> mBlocks;
};

// The dispatch of one instance: effect 100 on the pass "<agent> Skinning", a thread per source
// vertex, the counts and strides in BufferMesh (offsets -1), the bone buffer holding palette 0's
// rows, and the input and output bound as the pass's buffers.
TEST_F(MeshSkinnedFrame, TheDispatchCarriesCountsStridesAndBuffers) {
    std::vector<uint8_t> source;
    ASSERT_TRUE(RenderObject_Mesh::PackSkinningSource(*mpData, &source));
    Ptr<K3GFXVertexState> state(new K3GFXVertexState());
    ASSERT_TRUE(RenderObject_Mesh::PrepareComputeSkinning(mInstance, *state, source.data(), mBarCount, 0));
    EXPECT_EQ(state->mpVertexBuffers[0], mInstance.mpSkinningOutput);
    K3ComputeInst* item =
        RenderObject_Mesh::DispatchSkinning(mpFrame, mPass, mInstance, mPose.data(), int32_t(mPose.size()), "crab");
    ASSERT_NE(item, nullptr);
    EXPECT_STREQ(mPass.GetName(), "crab Skinning");
    EXPECT_EQ(mPass.mDraws.mComputeItemCount, 1);
    EXPECT_EQ(item->mThreadCount[0], mBarCount);
    ASSERT_NE(item->mpVariant, nullptr);
    EXPECT_TRUE(item->mpVariant->mpProgram->mbCompute);
    EXPECT_EQ(item->mpVariant->mpProgram->mEffectType, 100);
    const K3EffectParameterGroup* group = item->mpParameters->FindGroup(21);
    ASSERT_NE(group, nullptr);
    K3EffectParameterEntry entry;
    ASSERT_TRUE(group->FindEntry(21, &entry));
    const auto* block = static_cast<const uint32_t*>(entry.mpObject);
    const uint32_t expected[20] = {mBarCount, mBarCount, 0, 24, 12, 0, ~0u, ~0u, ~0u, ~0u,
                                   ~0u,       ~0u,       ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u};
    EXPECT_EQ(std::vector<uint32_t>(block, block + 20), std::vector<uint32_t>(expected, expected + 20));
    auto* bones = static_cast<K3GFXBuffer*>(mInstance.mBonePalettes[0].mpBuffer.Get());
    ASSERT_NE(bones, nullptr);
    EXPECT_EQ(bones->mElementCount, 6u);  // three rows per bone
    EXPECT_EQ(bones->mFlags, uint32_t(eGFXBuffer_ShaderResource));
    // All three buffers are kept for the frame that binds them.
    for (const K3GFXBuffer* used : {bones, mInstance.mpSkinningInput.Get(), mInstance.mpSkinningOutput.Get()})
        EXPECT_EQ(used->GetLastUsed(), mpFrame->GetFrameNumber());
    const struct {
        int32_t mId;
        const GFXPlatformBuffer* mpBuffer;
    } resources[] = {{29, bones->mpPlatformBuffer},
                     {30, mInstance.mpSkinningInput->mpPlatformBuffer},
                     {32, mInstance.mpSkinningOutput->mpPlatformBuffer}};
    for (const auto& resource : resources) {
        ASSERT_TRUE(item->mpParameters->FindGroup(resource.mId)->FindEntry(resource.mId, &entry)) << resource.mId;
        EXPECT_EQ(entry.mpObject, resource.mpBuffer) << resource.mId;
    }
    // Without an input, output or palette there is nothing to dispatch.
    RenderObject_Mesh::MeshInstance bare;
    EXPECT_EQ(RenderObject_Mesh::DispatchSkinning(mpFrame, mPass, bare, mPose.data(), 2, "crab"), nullptr);
    EXPECT_EQ(mPass.mDraws.mComputeItemCount, 1);
}

// The bar (grey, unposed) and the same bar posed by its two bones (orange): its right half
// turned up by 50 degrees about the middle, the blend bending the middle third. Posed on the
// GPU by the skinning pass and drawn from its output, then on the CPU by the CPU-skinning
// kernels: both frames match the one reference.
TEST_F(MeshSkinnedFrame, AGpuPosedBarMatchesTheCpuPose) {
    const float grey[4] = {0.2f, 0.2f, 0.2f, 1.0f}, orange[4] = {1.0f, 0.6f, 0.2f, 1.0f};
    std::vector<uint8_t> source;
    ASSERT_TRUE(RenderObject_Mesh::PackSkinningSource(*mpData, &source));
    Ptr<K3GFXVertexState> skinned(new K3GFXVertexState());
    ASSERT_TRUE(RenderObject_Mesh::PrepareComputeSkinning(mInstance, *skinned, source.data(), mBarCount, 0));
    ASSERT_TRUE(RenderObject_Mesh::SupportsComputeSkinning(0));
    EXPECT_FALSE(RenderObject_Mesh::SupportsComputeSkinning(1));
    int32_t groups = -1;
    // Above level 0 the palette path: one bone block per palette, no dispatch.
    EXPECT_NE(RenderObject_Mesh::BindSkinning(mpFrame, &mPass, mInstance, mPose.data(), int32_t(mPose.size()), 1,
                                              "bar", &groups),
              nullptr);
    EXPECT_EQ(groups, 1);
    EXPECT_EQ(mPass.mDraws.mComputeItemCount, 0);
    EXPECT_EQ(RenderObject_Mesh::BindSkinning(mpFrame, &mPass, mInstance, mPose.data(), int32_t(mPose.size()), 0,
                                              "bar", &groups),
              nullptr);
    EXPECT_EQ(groups, 0);  // the draws read the output: no bone blocks
    ASSERT_EQ(mPass.mDraws.mComputeItemCount, 1);
    ASSERT_EQ(K3EffectCache::WaitForEffect(mPass.mDraws.mpComputeItems->mpVariant), 0);

    Clear();
    DrawBar(PositionState(UnposedPositions()), grey);
    DevicePassContext context(*mpPlatform, 1);
    ExecutePassItems(mPass.mDraws, context);
    EXPECT_EQ(context.GetCounters().mDispatches, 1u);
    DrawBar(skinned.Get(), orange);
    ExpectFrame("mesh-skinned");

    // The CPU pose of the same bar: bone matrices by palette slot, the position-only kernels.
    const K3MeshCPUSkinningJob::KernelSet* kernels = K3MeshCPUSkinningJob::FindKernelSet(*mpData, 3, 25);
    ASSERT_NE(kernels, nullptr);
    std::vector<uint8_t> posed(size_t(mBarCount) * kernels->mDestStride);
    K3MeshCPUSkinningJob::SkinAll(*mpData, *kernels, &mPose[0].m[0][0], posed.data(), kernels->mDestStride);
    Clear();
    DrawBar(PositionState(UnposedPositions()), grey);
    DrawBar(PositionState(posed), orange);
    ExpectFrame("mesh-skinned");
}

// The pass against the CPU kernels vertex by vertex: runs of none to four bones, each vertex
// with a normal, a tangent and a second normal, four bones that turn, scale and move. The
// output read back from the GPU holds the CPU's positions (within float rounding) and vectors
// (SN16x4, within two steps).
TEST_F(MeshSkinnedFrame, TheSkinnedOutputMatchesTheCpuKernelsWithVectors) {
    using meshskinningtest::AppendFloat;
    std::vector<uint8_t> vertices;
    const uint32_t perRun = 5;
    for (uint32_t run = 0; run < 5; ++run)
        for (uint32_t v = 0; v < perRun; ++v) {
            const float f = float(run * perRun + v);
            AppendFloat(vertices, 0.1f * f - 1.0f);
            AppendFloat(vertices, std::sin(f));
            AppendFloat(vertices, 0.5f + 0.01f * f);
            const uint16_t weights[4] = {uint16_t(20000 + 1000 * v), 15000, uint16_t(25535 - 1000 * v), 5000};
            for (uint16_t w : weights)
                vertices.push_back(uint8_t(w)), vertices.push_back(uint8_t(w >> 8));
            for (uint32_t j = 0; j < 3; ++j)
                for (uint32_t c = 0; c < 4; ++c)
                    vertices.push_back(uint8_t((37 * (run * perRun + v) + 71 * j + 53 * c) % 256));
        }
    Ptr<K3MeshCPUSkinningData> data = meshskinningtest::MakeData(
        vertices, {{perRun, 0, {0, 0, 0, 0}}, {perRun, 1, {2, 0, 0, 0}}, {perRun, 2, {1, 3, 0, 0}},
                   {perRun, 3, {3, 0, 2, 0}}, {perRun, 4, {0, 1, 2, 3}}},
        3);
    data->mVertexStreams.Set(4);
    data->mVertexStreams.Set(5);
    const uint32_t count = 5 * perRun;
    std::vector<Matrix4> bones(4);
    for (int k = 0; k < 4; ++k) {
        const float a = 0.4f * float(k + 1), c = std::cos(a), s = std::sin(a), scale = 1.0f - 0.1f * float(k);
        bones[k].m[0][0] = c * scale, bones[k].m[0][2] = s * scale;
        bones[k].m[1][1] = scale;
        bones[k].m[2][0] = -s * scale, bones[k].m[2][2] = c * scale;
        bones[k].m[3][0] = 0.1f * float(k), bones[k].m[3][1] = -0.2f, bones[k].m[3][2] = 0.05f * float(k);
    }
    mInstance.mBonePalettes[0].mBoneIndices.SetSize(0);
    for (int k = 0; k < 4; ++k)
        mInstance.mBonePalettes[0].mBoneIndices.AddElement(k);

    std::vector<uint8_t> source;
    ASSERT_TRUE(RenderObject_Mesh::PackSkinningSource(*data, &source));
    Ptr<K3GFXVertexState> state(new K3GFXVertexState());
    ASSERT_TRUE(RenderObject_Mesh::PrepareComputeSkinning(mInstance, *state, source.data(), count, 3));
    ASSERT_NE(RenderObject_Mesh::DispatchSkinning(mpFrame, mPass, mInstance, bones.data(), 4, "crab"), nullptr);
    ASSERT_EQ(K3EffectCache::WaitForEffect(mPass.mDraws.mpComputeItems->mpVariant), 0);
    DevicePassContext context(*mpPlatform, 1);
    ExecutePassItems(mPass.mDraws, context);
    ASSERT_EQ(context.GetCounters().mDispatches, 1u);

    const uint32_t stride = RenderObject_Mesh::SkinningOutputStride(3);
    ASSERT_EQ(mInstance.mpSkinningOutput->GetStride(), stride);
    GpuBufferDesc staging;
    staging.mByteWidth = mInstance.mpSkinningOutput->mpPlatformBuffer->GetSize();
    staging.mUsage = GpuUsage::eStaging;
    staging.mCpuAccess = eGpuCpu_Read;
    const GpuBuffer copy = mpDevice->CreateBuffer(staging, nullptr);
    ASSERT_TRUE(copy);
    GpuContext& gpu = *mpDevice->GetImmediateContext();
    gpu.CopyResource(copy, mInstance.mpSkinningOutput->mpPlatformBuffer->mBuffer);
    std::vector<uint8_t> skinned(size_t(count) * stride);
    GpuMapped mapped;
    ASSERT_EQ(gpu.Map(copy, 0, GpuMapMode::eRead, &mapped), GpuResult::eOk);
    std::memcpy(skinned.data(), mapped.mpData, skinned.size());
    gpu.Unmap(copy, 0);
    mpDevice->Release(copy);

    const K3MeshCPUSkinningJob::KernelSet* kernels = K3MeshCPUSkinningJob::FindKernelSet(*data, 3, 25, false);
    ASSERT_NE(kernels, nullptr);
    ASSERT_EQ(kernels->mDestStride, stride);
    std::vector<uint8_t> expected(size_t(count) * stride);
    K3MeshCPUSkinningJob::SkinAll(*data, *kernels, &bones[0].m[0][0], expected.data(), stride);
    for (uint32_t v = 0; v < count; ++v) {
        float gpuPosition[3], cpuPosition[3];
        std::memcpy(gpuPosition, &skinned[v * stride], 12);
        std::memcpy(cpuPosition, &expected[v * stride], 12);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(gpuPosition[c], cpuPosition[c], 1e-4f) << "vertex " << v << " axis " << c;
        int16_t gpuVectors[12], cpuVectors[12];
        std::memcpy(gpuVectors, &skinned[v * stride + 12], 24);
        std::memcpy(cpuVectors, &expected[v * stride + 12], 24);
        for (int c = 0; c < 12; ++c)
            EXPECT_NEAR(gpuVectors[c], cpuVectors[c], 2) << "vertex " << v << " component " << c;
    }
}

// The bar as a skinned mesh stores it: one interleaved stream of position (F32x3), normal
// (SN16x4), uv (F32x2), weights (UN8x4) and palette slots (U8x4), held on the CPU.
K3GFXVertexState* MeshStreamOfBar(const std::vector<uint8_t>& bar, uint32_t count, std::vector<Ptr<K3GFXVertexState>>& keep) {
    const K3GFXVertexState::VertexElement elements[] = {{3, 0, 0}, {25, 1, 0}, {2, 6, 0}, {38, 3, 0}, {32, 4, 0}};
    Ptr<K3GFXVertexState> state(new K3GFXVertexState());
    int32_t slots[5] = {};
    K3GFXBuffer* buffer = state->AddVertexBuffer(count, elements, 5, 0, 0, slots);
    EXPECT_NE(buffer, nullptr);
    if (buffer == nullptr)
        return nullptr;
    buffer->mFlags |= eGFXBuffer_ShaderResource;
    uint8_t* bytes = buffer->ReserveCPUData(count);
    std::memset(bytes, 0, size_t(count) * buffer->GetStride());
    for (uint32_t v = 0; v < count; ++v) {
        const uint8_t* in = &bar[size_t(v) * 20];
        float position[4] = {0, 0, 0, 1}, weights[4] = {0, 0, 0, 0};
        std::memcpy(position, in, 12);
        for (int k = 0; k < 2; ++k) {
            uint16_t w;
            std::memcpy(&w, in + 12 + 2 * k, 2);
            weights[k] = float(w) / 65535.0f;
        }
        const float values[5][4] = {{position[0], position[1], position[2], 1}, {0, 0, 1, 0}, {0.5f, 0.5f, 0, 0},
                                    {weights[0], weights[1], 0, 0}, {0, 1, 0, 0}};
        for (int e = 0; e < 5; ++e)
            PackVertexElement(bytes + size_t(v) * buffer->GetStride() + state->mAttributes[slots[e]].mBufferOffset,
                              values[e], elements[e].mFormat);
    }
    EXPECT_TRUE(buffer->Upload());
    keep.push_back(state);
    return state.Get();
}

// A mesh's own stream becomes the pass's source (here against bytes worked out by hand) and
// the instance's own state: the mesh's uv stays where it is, the position and normal are read
// from the skinned output, no stream twice. Posed by the pass, the bar drawn from that state
// matches "mesh-skinned" (the CPU pose's reference). Streams that cannot be skinned are refused.
TEST_F(MeshSkinnedFrame, AMeshStreamSkinsIntoTheInstancesOwnState) {
    K3GFXVertexState* meshState = MeshStreamOfBar(mBarVertices, mBarCount, mStates);
    ASSERT_NE(meshState, nullptr);
    std::vector<uint8_t> source;
    uint32_t vertices = 0, vectors = 0;
    ASSERT_TRUE(RenderObject_Mesh::PackSkinningSource(*meshState, &source, &vertices, &vectors));
    EXPECT_EQ(vertices, mBarCount);
    EXPECT_EQ(vectors, 1u);
    ASSERT_EQ(source.size(), size_t(mBarCount) * 28);
    // Vertex 0: (-0.8, 0.12, 0.5), all of bone 0, slots (0, 1), the normal +z in bytes.
    std::vector<uint8_t> first;
    meshskinningtest::AppendFloat(first, -0.8f);
    meshskinningtest::AppendFloat(first, 0.12f);
    meshskinningtest::AppendFloat(first, 0.5f);
    const uint8_t rest[] = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 128, 128, 255, 128};
    first.insert(first.end(), std::begin(rest), std::end(rest));
    EXPECT_EQ(std::vector<uint8_t>(source.begin(), source.begin() + 28), first);

    Ptr<K3GFXVertexState> skinned = RenderObject_Mesh::CreateSkinnedVertexState(mInstance, *meshState);
    ASSERT_NE(skinned, nullptr);
    ASSERT_NE(mInstance.mpSkinningOutput, nullptr);
    EXPECT_EQ(mInstance.mpSkinningInput->mElementCount, mBarCount);
    EXPECT_EQ(skinned->mVertexBufferCount, 2u);
    EXPECT_EQ(skinned->FindBufferWithAttribute(0, 0, 0), mInstance.mpSkinningOutput.Get());
    EXPECT_EQ(skinned->FindBufferWithAttribute(0, 1, 0), mInstance.mpSkinningOutput.Get());
    EXPECT_EQ(skinned->FindBufferWithAttribute(0, 6, 0), meshState->mpVertexBuffers[0].Get());
    EXPECT_EQ(meshState->FindBufferWithAttribute(0, 0, 0), meshState->mpVertexBuffers[0].Get());  // the mesh's own is kept

    ASSERT_NE(RenderObject_Mesh::DispatchSkinning(mpFrame, mPass, mInstance, mPose.data(), int32_t(mPose.size()), "bar"),
              nullptr);
    ASSERT_EQ(K3EffectCache::WaitForEffect(mPass.mDraws.mpComputeItems->mpVariant), 0);
    const float grey[4] = {0.2f, 0.2f, 0.2f, 1.0f}, orange[4] = {1.0f, 0.6f, 0.2f, 1.0f};
    Clear();
    DrawBar(PositionState(UnposedPositions()), grey);
    DevicePassContext context(*mpPlatform, 1);
    ExecutePassItems(mPass.mDraws, context);
    EXPECT_EQ(context.GetCounters().mDispatches, 1u);
    DrawBar(skinned.Get(), orange);
    ExpectFrame("mesh-skinned");

    // Streams the pass cannot read: no palette slots, weights as floats, no CPU copy.
    const struct {
        const char* mName;
        std::vector<K3GFXVertexState::VertexElement> mElements;
        bool mbOnCPU;
    } cases[] = {{"no slots", {{3, 0, 0}, {38, 3, 0}}, true},
                 {"float weights", {{3, 0, 0}, {3, 3, 0}, {32, 4, 0}}, true},
                 {"not on the CPU", {{3, 0, 0}, {38, 3, 0}, {32, 4, 0}}, false}};
    for (const auto& c : cases) {
        Ptr<K3GFXVertexState> owned(new K3GFXVertexState());
        K3GFXVertexState& state = *owned;
        K3GFXBuffer* buffer = state.AddVertexBuffer(4, c.mElements.data(), uint32_t(c.mElements.size()), 0, 0);
        ASSERT_NE(buffer, nullptr) << c.mName;
        if (c.mbOnCPU)
            std::memset(buffer->ReserveCPUData(4), 0, 4 * buffer->GetStride());
        EXPECT_FALSE(RenderObject_Mesh::PackSkinningSource(state, &source, &vertices, &vectors)) << c.mName;
        RenderObject_Mesh::MeshInstance instance;
        EXPECT_EQ(RenderObject_Mesh::CreateSkinnedVertexState(instance, state), nullptr) << c.mName;
        EXPECT_EQ(instance.mpSkinningOutput, nullptr) << c.mName;
    }
}

// A mesh with a vertex state per level of detail gets a skinned state, source and output of
// its own for each; the state a draw picks becomes the one the pass poses, and posed by the
// pass the bar of the second state matches "mesh-skinned". One state that cannot be skinned
// leaves the whole mesh to the bone blocks, its states as they were.
TEST_F(MeshSkinnedFrame, EachVertexStateOfAMeshSkinsIntoItsOwnState) {
    K3GFXVertexState* first = MeshStreamOfBar(mBarVertices, mBarCount, mStates);
    K3GFXVertexState* second = MeshStreamOfBar(mBarVertices, mBarCount, mStates);
    ASSERT_TRUE(first != nullptr && second != nullptr);
    mInstance.mVertexStates.SetSize(2);
    mInstance.mVertexStates[0].mpVertexState = Ptr<K3GFXVertexState>(first);
    mInstance.mVertexStates[1].mpVertexState = Ptr<K3GFXVertexState>(second);
    ASSERT_TRUE(RenderObject_Mesh::CreateSkinnedVertexStates(mInstance));
    for (int32_t i = 0; i < 2; ++i) {
        const RenderObject_Mesh::MeshVertexStateInstance& entry = mInstance.mVertexStates[i];
        ASSERT_NE(entry.mpSkinningOutput, nullptr) << i;
        EXPECT_EQ(entry.mpSkinningInput->mElementCount, mBarCount) << i;
        EXPECT_EQ(entry.mSkinnedStreamCount, 1u) << i;
        EXPECT_NE(entry.mpVertexState.Get(), i == 0 ? first : second) << i;
        EXPECT_EQ(entry.mpVertexState->FindBufferWithAttribute(0, 0, 0), entry.mpSkinningOutput.Get()) << i;
    }
    EXPECT_NE(mInstance.mVertexStates[0].mpSkinningOutput, mInstance.mVertexStates[1].mpSkinningOutput);
    EXPECT_EQ(mInstance.mpSkinningOutput, mInstance.mVertexStates[0].mpSkinningOutput);
    RenderObject_Mesh::UseSkinnedState(mInstance, 1);
    EXPECT_EQ(mInstance.mpSkinningOutput, mInstance.mVertexStates[1].mpSkinningOutput);
    EXPECT_EQ(mInstance.mpSkinningInput, mInstance.mVertexStates[1].mpSkinningInput);
    RenderObject_Mesh::UseSkinnedState(mInstance, 2);  // no such state: the choice stays
    EXPECT_EQ(mInstance.mpSkinningOutput, mInstance.mVertexStates[1].mpSkinningOutput);

    ASSERT_NE(RenderObject_Mesh::DispatchSkinning(mpFrame, mPass, mInstance, mPose.data(), int32_t(mPose.size()), "bar"),
              nullptr);
    ASSERT_EQ(K3EffectCache::WaitForEffect(mPass.mDraws.mpComputeItems->mpVariant), 0);
    const float grey[4] = {0.2f, 0.2f, 0.2f, 1.0f}, orange[4] = {1.0f, 0.6f, 0.2f, 1.0f};
    Clear();
    DrawBar(PositionState(UnposedPositions()), grey);
    DevicePassContext context(*mpPlatform, 1);
    ExecutePassItems(mPass.mDraws, context);
    DrawBar(mInstance.mVertexStates[1].mpVertexState.Get(), orange);
    ExpectFrame("mesh-skinned");

    // A third state without palette slots: none is skinned, and the states stay the mesh's.
    const K3GFXVertexState::VertexElement noSlots[] = {{3, 0, 0}, {38, 3, 0}};
    Ptr<K3GFXVertexState> unskinnable(new K3GFXVertexState());
    K3GFXBuffer* buffer = unskinnable->AddVertexBuffer(4, noSlots, 2, 0, 0);
    ASSERT_NE(buffer, nullptr);
    std::memset(buffer->ReserveCPUData(4), 0, 4 * buffer->GetStride());
    RenderObject_Mesh::MeshInstance other;
    other.mVertexStates.SetSize(3);
    other.mVertexStates[0].mpVertexState = Ptr<K3GFXVertexState>(first);
    other.mVertexStates[1].mpVertexState = Ptr<K3GFXVertexState>(second);
    other.mVertexStates[2].mpVertexState = unskinnable;
    EXPECT_FALSE(RenderObject_Mesh::CreateSkinnedVertexStates(other));
    EXPECT_EQ(other.mpSkinningOutput, nullptr);
    const K3GFXVertexState* kept[] = {first, second, unskinnable.Get()};
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(other.mVertexStates[i].mpVertexState.Get(), kept[i]) << i;
        EXPECT_EQ(other.mVertexStates[i].mpSkinningOutput, nullptr) << i;
    }
}

// A mesh skinned on the CPU: each vertex state of the instance becomes a clone of the mesh's
// with an output stream of its own (position, then one SN16 vector per normal stream) that the
// jobs fill; the mesh's states are left as they are. An empty state makes none.
TEST_F(MeshSkinnedFrame, EachVertexStateOfACPUSkinnedMeshGetsAnOutputOfItsOwn) {
    K3GFXVertexState* first = MeshStreamOfBar(mBarVertices, mBarCount, mStates);
    K3GFXVertexState* second = MeshStreamOfBar(mBarVertices, mBarCount, mStates);
    ASSERT_TRUE(first != nullptr && second != nullptr);
    K3MeshData data;
    data.mVertexCount = mBarCount;
    data.mpCPUSkinningData = mpData;
    RenderObject_Mesh::MeshInstance instance;
    instance.mVertexStates.SetSize(2);
    instance.mVertexStates[0].mpVertexState = Ptr<K3GFXVertexState>(first);
    instance.mVertexStates[1].mpVertexState = Ptr<K3GFXVertexState>(second);
    ASSERT_TRUE(RenderObject_Mesh::CreateCPUSkinnedVertexStates(instance, data));
    const K3GFXVertexState* mesh[] = {first, second};
    for (int32_t i = 0; i < 2; ++i) {
        const RenderObject_Mesh::MeshVertexStateInstance& entry = instance.mVertexStates[i];
        ASSERT_NE(entry.mpCPUSkinningOutput, nullptr) << i;
        EXPECT_EQ(entry.mpCPUSkinningOutput->mElementCount, mBarCount) << i;
        EXPECT_EQ(entry.mpCPUSkinningOutput->GetStride(), 12u) << i;  // no normal streams: the position
        EXPECT_NE(entry.mpVertexState.Get(), mesh[i]) << i;
        EXPECT_EQ(entry.mpVertexState->FindBufferWithAttribute(0, 0, 0), entry.mpCPUSkinningOutput.Get()) << i;
        EXPECT_EQ(mesh[i]->FindBufferWithAttribute(0, 0, 0), mesh[i]->mpVertexBuffers[0].Get()) << i;
        EXPECT_EQ(entry.mpSkinningOutput, nullptr) << i;  // nothing for the GPU pass
    }
    EXPECT_NE(instance.mVertexStates[0].mpCPUSkinningOutput, instance.mVertexStates[1].mpCPUSkinningOutput);
    EXPECT_EQ(instance.mCPUSkinning.mpOutputBuffer, instance.mVertexStates[0].mpCPUSkinningOutput);
    EXPECT_EQ(instance.mCPUSkinning.mOutputNormalFormat, 25);

    // Not mapped to a skeleton yet: identities for palette 0's entries, so the job poses the
    // mesh as it is; once mapped (or given a palette) the palette is left alone.
    data.mBonePalettes.SetSize(1);
    data.mBonePalettes[0].SetSize(3);
    RenderObject_Mesh::FillUnmappedCPUPalette(instance, data);
    ASSERT_EQ(instance.mCPUSkinning.mBonePalette.GetSize(), 3);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(instance.mCPUSkinning.mBonePalette[i], -1) << i;
    RenderObject_Mesh::MeshInstance mapped;
    const int skeleton = 0;
    mapped.mpSkinningSource = &skeleton;
    RenderObject_Mesh::FillUnmappedCPUPalette(mapped, data);
    EXPECT_EQ(mapped.mCPUSkinning.mBonePalette.GetSize(), 0);

    RenderObject_Mesh::MeshInstance broken;
    broken.mVertexStates.SetSize(2);
    broken.mVertexStates[0].mpVertexState = Ptr<K3GFXVertexState>(first);
    EXPECT_FALSE(RenderObject_Mesh::CreateCPUSkinnedVertexStates(broken, data));
    EXPECT_EQ(broken.mVertexStates[0].mpVertexState.Get(), first);
    EXPECT_EQ(broken.mVertexStates[0].mpCPUSkinningOutput, nullptr);
    EXPECT_EQ(broken.mCPUSkinning.mpOutputBuffer, nullptr);
}
