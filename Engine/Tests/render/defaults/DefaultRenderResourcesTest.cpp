#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/memory/AsyncHeap.h"
#include "core/memory/KVAllocator.h"
#include "core/memory/LinearHeap.h"
#include "gpu/HeadlessDevice.h"
#include "render/core/RenderFrame.h"
#include "render/defaults/DefaultRenderResources.h"
#include "render/device/SurfaceFormat.h"
#include "render/draw/DynamicDrawData.h"
#include "render/dx11/GFXPlatformBuffer.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/mesh/K3GFXBuffer.h"
#include "render/mesh/K3GFXVertexState.h"
#include "render/pool/FrameResourcePool.h"

namespace defaultrenderresourcestest {

struct Fixture {
    HeadlessDevice device;
    GFXFrameResourceList lists[kGFXFrameResourceKinds];

    Fixture() {
        KVAllocator::Setup();
        AsyncHeap::Create();
        BuildSurfaceFormatTable();
        GFXPlatformContext_DX11::Create(&device);
        FrameResourcePool::Create();
        DynamicDrawDataCache::Create();
    }
    ~Fixture() {
        DefaultRenderResources::Shutdown();
        DynamicDrawDataCache::Destroy();
        FrameResourcePool::ReturnFrameResources(lists);
        FrameResourcePool::Destroy();
        GFXPlatformContext_DX11::Destroy();
        AsyncHeap::Destroy();
        KVAllocator::Teardown();
    }

    std::vector<uint8_t> Contents(const K3GFXBuffer* buffer) {
        return device.ReadSubresource(GpuObjectId(buffer->mpPlatformBuffer->mBuffer), 0);
    }
};

}  // namespace defaultrenderresourcestest

// The quad list and the corner state, checked against bytes written by hand, and handed to
// the dynamic draw data for quad batches.
TEST(DefaultRenderResources, TheQuadListAndTheCornerStateFeedQuadBatches) {
    defaultrenderresourcestest::Fixture f;
    DefaultRenderResources::Initialise();
    K3GFXBuffer* quads = DefaultRenderResources::GetQuadIndexBuffer();
    ASSERT_NE(quads, nullptr);
    EXPECT_EQ(quads->mElementCount, 98304u);
    const std::vector<uint8_t> indices = f.Contents(quads);
    ASSERT_EQ(indices.size(), 98304u * 2);
    const uint8_t firstTwoQuads[] = {0, 0, 1, 0, 2, 0, 2, 0, 3, 0, 0, 0, 4, 0, 5, 0, 6, 0, 6, 0, 7, 0, 4, 0};
    EXPECT_EQ(std::memcmp(indices.data(), firstTwoQuads, sizeof(firstTwoQuads)), 0);
    const uint8_t lastQuad[] = {0xFC, 0xFF, 0xFD, 0xFF, 0xFE, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFC, 0xFF};
    EXPECT_EQ(std::memcmp(indices.data() + indices.size() - 12, lastQuad, sizeof(lastQuad)), 0);

    K3GFXVertexState* corners = DefaultRenderResources::GetDefaultVertexState(3, 12);
    ASSERT_NE(corners, nullptr);
    EXPECT_EQ(corners->mAttributeCount, 1u);
    EXPECT_EQ(corners->mAttributes[0].mAttribute, 6);  // TEXCOORD
    const std::vector<uint8_t> bytes = f.Contents(corners->mpVertexBuffers[0].Get());
    const float expected[8] = {-1, -1, 1, -1, 1, 1, -1, 1};
    ASSERT_EQ(bytes.size(), sizeof(expected));
    EXPECT_EQ(std::memcmp(bytes.data(), expected, sizeof(expected)), 0);
    for (int32_t index : {-1, 0, 2, 17})
        EXPECT_EQ(DefaultRenderResources::GetDefaultVertexState(index, 12), nullptr) << index;

    LinearHeap heap(1 << 16);
    RenderFrame* frame = heap.New<RenderFrame>(heap, f.lists, 3u, 0u);
    DynamicDrawBuffers out;
    ASSERT_TRUE(AcquireDynamicDrawData(frame, frame->GetDynamicDrawData(), &out, 8, 40, true));
    EXPECT_EQ(out.mpVertexState->mpIndexBuffer.Get(), quads);
    heap.Reset();

    // A second start-up keeps what is built; shutdown takes the list back from quad batches.
    DefaultRenderResources::Initialise();
    EXPECT_EQ(DefaultRenderResources::GetQuadIndexBuffer(), quads);
    DefaultRenderResources::Shutdown();
    EXPECT_EQ(DefaultRenderResources::GetQuadIndexBuffer(), nullptr);
    EXPECT_EQ(DefaultRenderResources::GetDefaultVertexState(3, 13), nullptr);
    DynamicDrawDataCache::Flush();
    RenderFrame* later = heap.New<RenderFrame>(heap, f.lists, 4u, 0u);
    ASSERT_TRUE(AcquireDynamicDrawData(later, later->GetDynamicDrawData(), &out, 8, 40, true));
    EXPECT_EQ(out.mpVertexState->mpIndexBuffer.Get(), nullptr);
    heap.Reset();
}
