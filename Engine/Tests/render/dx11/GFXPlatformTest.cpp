#include <gtest/gtest.h>

#include <cstring>

#include "gpu/HeadlessDevice.h"
#include "render/core/K3GFXResource.h"
#include "render/dx11/GFXPlatform.h"
#include "render/dx11/GFXPlatformContext_DX11.h"

TEST(GFXPlatform, FormatAndSemanticTables) {
    EXPECT_EQ(GFXPlatform::FindFormat(1, 3), 3);
    EXPECT_EQ(GFXPlatform::FindFormat(2, 3), 6);
    EXPECT_EQ(GFXPlatform::FindFormat(13, 5), 0);
    EXPECT_EQ(GFXPlatform::FindFormat(12, 2), 36);
    const GFXVertexFormat* packed = GFXPlatform::GetFormatRow(41);
    ASSERT_NE(packed, nullptr);
    EXPECT_EQ(packed->mSize, 4);
    EXPECT_EQ(packed->mComponentType, 12);
    EXPECT_EQ(packed->mPrecision, 3);
    EXPECT_EQ(GFXPlatform::GetFormatRow(0)->mSize, 0);
    EXPECT_EQ(GFXPlatform::GetFormatRow(42), nullptr);
    EXPECT_STREQ(GFXPlatform::GetSemanticRow(6)->mpName, "TEXCOORD");
    EXPECT_EQ(GFXPlatform::GetSemanticRow(6)->mIndexCount, 8);
    EXPECT_EQ(GFXPlatform::GetSemanticRow(7), nullptr);
}

TEST(GFXPlatform, PrimitiveAndIndexCounts) {
    EXPECT_EQ(GFXPlatform::GetPrimitiveCount(5, 100), 98);
    EXPECT_EQ(GFXPlatform::GetIndexCount(8, 33), 198);
    const int32_t primitives[] = {0, 12, 6, 11, 4, 10, 10, 3, 4};
    const int32_t indices[] = {0, 12, 24, 13, 36, 14, 14, 48, 72};
    for (int32_t type = 0; type <= 8; ++type) {
        EXPECT_EQ(GFXPlatform::GetPrimitiveCount(type, 12), primitives[type]) << type;
        EXPECT_EQ(GFXPlatform::GetIndexCount(type, 12), indices[type]) << type;
    }
    EXPECT_EQ(GFXPlatform::GetIndexCount(9, 12), 0);
}

TEST(GFXPlatform, MemoryAccountingByUsage) {
    EXPECT_STREQ(GFXPlatform::GetUsageName(0), "Unknown");
    EXPECT_STREQ(GFXPlatform::GetUsageName(20), "Unknown");
    EXPECT_STREQ(GFXPlatform::GetUsageName(19), "Streaming Uniform");
    EXPECT_STREQ(GFXPlatform::GetUsageName(4), "Normalmap Texture");
    EXPECT_EQ(GFXPlatform::GetBufferUsage(7, 4, true), 7);
    EXPECT_EQ(GFXPlatform::GetBufferUsage(0, 4, true), 18);
    EXPECT_EQ(GFXPlatform::GetBufferUsage(0, 0, true), 15);
    EXPECT_EQ(GFXPlatform::GetBufferUsage(0, 1, true), 14);
    EXPECT_EQ(GFXPlatform::GetBufferUsage(0, 2, false), 11);
    GFXMemoryAccounting block;
    GFXAccountedResource texture;
    GFXPlatform::AccountSetUsageAndBytes(block, texture, 3, 4096);
    EXPECT_EQ(block.mTotal.load(), 4096);
    EXPECT_EQ(block.GetUsageBytes(3), 4096);
    GFXPlatform::AccountSetBytes(block, texture, 4096);  // unchanged: no counter moves
    EXPECT_EQ(block.mTotal.load(), 4096);
    GFXPlatform::AccountSetUsage(block, texture, 10);
    EXPECT_EQ(block.GetUsageBytes(3), 0);
    EXPECT_EQ(block.GetUsageBytes(10), 4096);
    EXPECT_EQ(block.mTotal.load(), 4096);
    GFXPlatform::AccountRelease(block, texture);
    EXPECT_EQ(block.mTotal.load(), 0);
    EXPECT_EQ(texture.mBytes, 0u);
}

TEST(GFXPlatform, FramesDoneAndWaits) {
    EXPECT_TRUE(GFXPlatform::IsFrameDone(5));  // no context
    EXPECT_EQ(GFXPlatform::GetFramesSubmitted(), 0u);
    GFXPlatformContext_DX11* context = GFXPlatformContext_DX11::Create(nullptr);
    ASSERT_NE(context, nullptr);
    EXPECT_TRUE(GFXPlatform::IsFrameDone(1));  // not submitted yet
    context->EndFrame();
    context->EndFrame();
    EXPECT_EQ(GFXPlatform::GetFramesSubmitted(), 3u);
    EXPECT_EQ(GFXPlatform::GetCompletedFrame(), 2u);
    EXPECT_TRUE(GFXPlatform::IsFrameDone(2));
    GFXPlatform::WaitForFrame(2);
    GFXPlatformContext_DX11::Destroy();
}

namespace {
int sDeleted = 0;
struct CountedBuffer : K3GFXResource {
    ~CountedBuffer() override { ++sDeleted; }
};
}  // namespace

TEST(GFXPlatform, ReleaseWaitsForLaggingFences) {
    HeadlessDevice device;
    device.SetFenceMode(HeadlessFenceMode::eLagFrames, 2);
    GpuSwapChain* swapChain = device.CreateSwapChain({nullptr, 16, 16, GpuFormat::eRGBA8_UNorm, 2});
    ASSERT_NE(swapChain, nullptr);
    GFXPlatformContext_DX11* context = GFXPlatformContext_DX11::Create(&device);
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(GFXResourceLists::Create());
    sDeleted = 0;
    auto* buffer = new CountedBuffer;
    K3GFXResource::ModifyRefCount(buffer, 1);
    buffer->RaiseGpuFrame(GFXPlatformContext_DX11::GetCurrentFrameNumber());  // drawn in GPU frame 1
    K3GFXResource::ModifyRefCount(buffer, -1);
    context->EndFrame();
    swapChain->Present(1);
    EXPECT_FALSE(GFXPlatform::IsFrameDone(1));
    GFXResourceLists::ReleaseStep(100, GFXPlatform::GetCompletedFrame());
    EXPECT_EQ(sDeleted, 0);  // the GPU may still read it
    swapChain->Present(1);
    EXPECT_TRUE(GFXPlatform::IsFrameDone(1));
    GFXResourceLists::ReleaseStep(100, GFXPlatform::GetCompletedFrame());
    EXPECT_EQ(sDeleted, 1);
    GFXResourceLists::Destroy();
    GFXPlatformContext_DX11::Destroy();
    swapChain->Release();
    EXPECT_EQ(device.GetLiveObjectCount(), 0);
}
