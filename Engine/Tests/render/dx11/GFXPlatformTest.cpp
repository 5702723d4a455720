/*
 * Tests the platform layer from its plain tables up to a context that draws, with a headless
 * device standing under it to record calls, count live objects and decide when fences complete.
 * The static checks cover formats, primitive arithmetic, memory accounting and frame completion.
 * The context checks bind views, samplers, programs and constants through a small binding table,
 * then compare call counts and recorded draws to see which binds reached the device. Frame numbers
 * link the parts: resources carry the frame that last used them, and buffers or deletions wait
 * until that frame has completed. The context is reached through static functions too, so each
 * test destroys its own before finishing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/jobs/JobScheduler.h"
#include "core/memory/LinearHeap.h"
#include "core/threads/ThreadRegistry.h"
#include "gpu/HeadlessDevice.h"
#include "render/core/K3GFXResource.h"
#include "render/dx11/GFXPlatform.h"
#include "render/device/SurfaceFormat.h"
#include "render/dx11/GFXPlatformBuffer.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/dx11/GFXPlatformShader.h"
#include "render/effects/K3EffectCache.h"
#include "render/effects/K3EffectParameterGroup.h"
#include "render/effects/K3EffectParameters.h"
#include "render/effects/K3EffectParameterTables.h"
#include "render/frame/RenderGraphDeviceContext.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/params/ParameterBindCache.h"
#include "render/texture/K3SamplerStateBlock.h"

TEST(GFXPlatform, FormatAndSemanticTables) {
    EXPECT_EQ(GFXPlatform::FindFormat(1, 3), 3);
    EXPECT_EQ(GFXPlatform::FindFormat(2, 3), 6);
    // No row matches this pair. The result 0 names row 0, whose size is 0, so 0 can stand for "no
    // format".
    EXPECT_EQ(GFXPlatform::FindFormat(13, 5), 0);
    EXPECT_EQ(GFXPlatform::FindFormat(12, 2), 36);
    const GFXVertexFormat* packed = GFXPlatform::GetFormatRow(41);
    ASSERT_NE(packed, nullptr);
    EXPECT_EQ(packed->mSize, 4);
    EXPECT_EQ(packed->mComponentType, 12);
    EXPECT_EQ(packed->mPrecision, 3);
    EXPECT_EQ(GFXPlatform::GetFormatRow(0)->mSize, 0);
    // Rows run from 0 to 41; the first index past the end gives null instead of reading beyond the
    // table. The semantic table ends the same way after row 6.
    EXPECT_EQ(GFXPlatform::GetFormatRow(42), nullptr);
    EXPECT_STREQ(GFXPlatform::GetSemanticRow(6)->mpName, "TEXCOORD");
    EXPECT_EQ(GFXPlatform::GetSemanticRow(6)->mIndexCount, 8);
    EXPECT_EQ(GFXPlatform::GetSemanticRow(7), nullptr);
}

TEST(GFXPlatform, PrimitiveAndIndexCounts) {
    EXPECT_EQ(GFXPlatform::GetPrimitiveCount(5, 100), 98);
    EXPECT_EQ(GFXPlatform::GetIndexCount(8, 33), 198);
    // Both arrays are indexed by primitive type and answer for an input of 12. Type 3 gives 12 - 1
    // = 11 primitives and 12 + 1 = 13 indices, type 5 gives 10 and 14, and type 7, at four indices
    // each, gives 3 and 48.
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
    // A non-zero usage from the caller is kept as it is. Zero makes the function choose one from
    // the remaining arguments.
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
    // Changing the usage moves the resource's 4096 bytes from counter 3 to counter 10. The total
    // must not move, since no memory was gained or lost.
    GFXPlatform::AccountSetUsage(block, texture, 10);
    EXPECT_EQ(block.GetUsageBytes(3), 0);
    EXPECT_EQ(block.GetUsageBytes(10), 4096);
    EXPECT_EQ(block.mTotal.load(), 4096);
    // No size is passed: the resource remembers its usage and bytes, and release takes those off
    // the counters before clearing them.
    GFXPlatform::AccountRelease(block, texture);
    EXPECT_EQ(block.mTotal.load(), 0);
    EXPECT_EQ(texture.mBytes, 0u);
}

TEST(GFXPlatform, FramesDoneAndWaits) {
    EXPECT_TRUE(GFXPlatform::IsFrameDone(5));  // no context
    EXPECT_EQ(GFXPlatform::GetFramesSubmitted(), 0u);
    GFXPlatformContext_DX11* context = GFXPlatformContext_DX11::Create(nullptr);
    ASSERT_NE(context, nullptr);
    // Frame 1 is still open here, yet it counts as done because nothing is outstanding for it. A
    // true result therefore doesn't prove that the frame was submitted; GetCompletedFrame gives
    // the number that was really reached.
    EXPECT_TRUE(GFXPlatform::IsFrameDone(1));  // not submitted yet
    context->EndFrame();
    context->EndFrame();
    // Numbering starts at 1, so after two ends this is 3, the frame now open, while the last
    // completed one is 2.
    EXPECT_EQ(GFXPlatform::GetFramesSubmitted(), 3u);
    EXPECT_EQ(GFXPlatform::GetCompletedFrame(), 2u);
    EXPECT_TRUE(GFXPlatform::IsFrameDone(2));
    // Frame 2 has completed, so the wait has nothing to wait for and returns.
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
    // Fences lag by two device frames, and the device counts a frame at each Present, not at the
    // context's EndFrame. That is why one EndFrame followed by two Presents is enough to finish
    // frame 1.
    device.SetFenceMode(HeadlessFenceMode::eLagFrames, 2);
    GpuSwapChain* swapChain = device.CreateSwapChain({nullptr, 16, 16, GpuFormat::eRGBA8_UNorm, 2});
    ASSERT_NE(swapChain, nullptr);
    GFXPlatformContext_DX11* context = GFXPlatformContext_DX11::Create(&device);
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(GFXResourceLists::Create());
    // The counter is static and would keep its value if the test ran again in the same process.
    sDeleted = 0;
    auto* buffer = new CountedBuffer;
    K3GFXResource::ModifyRefCount(buffer, 1);
    // The frame has to be recorded before the last reference goes, because that number decides how
    // long the deletion is held back.
    buffer->RaiseGpuFrame(GFXPlatformContext_DX11::GetCurrentFrameNumber());  // drawn in GPU frame 1
    K3GFXResource::ModifyRefCount(buffer, -1);
    context->EndFrame();
    swapChain->Present(1);
    EXPECT_FALSE(GFXPlatform::IsFrameDone(1));
    // Nothing has completed yet, so the completed number is below the buffer's frame 1 and the
    // buffer stays queued.
    GFXResourceLists::ReleaseStep(100, GFXPlatform::GetCompletedFrame());
    EXPECT_EQ(sDeleted, 0);  // the GPU may still read it
    swapChain->Present(1);
    EXPECT_TRUE(GFXPlatform::IsFrameDone(1));
    GFXResourceLists::ReleaseStep(100, GFXPlatform::GetCompletedFrame());
    EXPECT_EQ(sDeleted, 1);
    GFXResourceLists::Destroy();
    GFXPlatformContext_DX11::Destroy();
    swapChain->Release();
    // Read after the lists, the context and the swap chain are gone, so an object that any of them
    // failed to release would still be counted.
    EXPECT_EQ(device.GetLiveObjectCount(), 0);
}

namespace {

const uint8_t kBytecode[] = {1, 2, 3, 4};

// A headless device with a platform context over it, a program whose table binds parameter
// 40 at pixel slot 2 and parameter 3 (constants, 20 words) at vertex and pixel slot 1.
struct ContextFixture {
    HeadlessDevice device;
    GFXPlatformContext_DX11* context = GFXPlatformContext_DX11::Create(&device);
    GFXBindingTable program;
    GpuTexture texture;
    GpuShaderView view;

    ContextFixture() {
        // Index 0 of a slot array is the vertex stage and index 1 the pixel stage.
        program.mParameters[40].mSlot[1] = 2;
        program.mParameters[3].mSlot[0] = 1;
        program.mParameters[3].mSlot[1] = 1;
        // Sizes are in 4-byte words: 20 words are 80 bytes. The stages declare different sizes but
        // share one buffer, so the larger size counts.
        program.mParameters[3].mSize[0] = 20;
        program.mParameters[3].mSize[1] = 12;
        // The context keeps this pointer and reads the table at each bind; later tests add a
        // sampler slot to the table after this call and rely on it. The table has to outlive the
        // context, which the destructor ensures by destroying the context first.
        context->SetCurrentProgram(&program);
        GpuTextureDesc desc;
        desc.mWidth = desc.mHeight = 4;
        desc.mFormat = GpuFormat::eRGBA8_UNorm;
        // The test of redundant binds uses the one texture both as a shader view and as a render
        // target, so it needs both flags.
        desc.mBindFlags = eGpuBind_ShaderResource | eGpuBind_RenderTarget;
        texture = device.CreateTexture(desc, nullptr);
        view = device.CreateShaderView(texture, nullptr);
    }
    ~ContextFixture() {
        GFXPlatformContext_DX11::Destroy();
        device.Release(view);
        device.Release(texture);
    }
    uint32_t Calls(GpuCall call) const { return device.GetCurrentFrame().mCalls[size_t(call)]; }
};

}  // namespace

TEST(GFXPlatformContext, RedundantBindsAreSkipped) {
    ContextFixture f;
    ASSERT_NE(f.context, nullptr);
    f.context->BindResourceViews(40, f.view, {});
    f.context->BindResourceViews(40, f.view, {});  // cached: no call
    f.context->BindResourceViews(41, f.view, {});  // no slot in the program: no call
    EXPECT_EQ(f.Calls(GpuCall::eSetShaderViews), 1u);
    // Binding targets unbinds the cached views first (the view may read a target).
    GpuTargetView target = f.device.CreateTargetView(f.texture, nullptr);
    f.context->SetRenderTargets(&target, 1, {});
    EXPECT_EQ(f.Calls(GpuCall::eSetShaderViews), 2u);
    EXPECT_EQ(f.Calls(GpuCall::eSetRenderTargets), 1u);
    f.context->BindResourceViews(40, f.view, {});  // the cache was emptied: bound again
    EXPECT_EQ(f.Calls(GpuCall::eSetShaderViews), 3u);
    // Cached and bound objects are let go before the target is released. The refused count
    // afterwards shows that the device accepted every call.
    f.context->UnbindAll();
    f.device.Release(target);
    EXPECT_EQ(f.device.GetRefusedCount(), 0);
}

// A drawn frame starts from an empty pipeline: the program the last frame left bound is
// bound again by the first draw that uses it, not taken for bound.
TEST(GFXPlatformContext, FrameGraphFramesStartWithNoProgramBound) {
    ContextFixture f;
    ASSERT_NE(f.context, nullptr);
    GFXPlatformProgram program;
    // The program has just a vertex shader, so each real bind costs one SetShader call.
    program.mVertex = f.device.CreateShader(GpuShaderStage::eVertex, kBytecode, sizeof(kBytecode));
    f.context->BindPlatformProgram(&program);
    f.context->BindPlatformProgram(&program);  // cached: no call
    EXPECT_EQ(f.Calls(GpuCall::eSetShader), 1u);
    {
        RenderGraphDeviceContext frame(*f.context, 1);
        frame.BeginFrameTargets();
        // If the context still remembered the program here, the next bind would be skipped as
        // cached and the frame would draw without a shader.
        EXPECT_EQ(f.context->GetBoundProgram(), nullptr);
        f.context->BindPlatformProgram(&program);
        EXPECT_EQ(f.context->GetBoundProgram(), &program);
        frame.EndFrameTargets();
    }
    EXPECT_EQ(f.Calls(GpuCall::eSetShader), 3u);  // unbound at the frame's start, bound again
    // The program is a local declared after the fixture and is destroyed before it. Binding null
    // keeps the context from holding a pointer to it, and takes the shader off the device before
    // it is released.
    f.context->BindPlatformProgram(nullptr);
    f.device.Release(program.mVertex);
    EXPECT_EQ(f.device.GetRefusedCount(), 0);
}

TEST(GFXPlatformContext, DrawsCountIndicesByPrimitiveType) {
    ContextFixture f;
    GpuContext& gpu = *f.device.GetImmediateContext();
    GpuShader vs = f.device.CreateShader(GpuShaderStage::eVertex, kBytecode, sizeof(kBytecode));
    gpu.SetShader(GpuShaderStage::eVertex, vs);
    GpuBufferDesc indexDesc;
    // Room for 256 two-byte indices; the larger draw below takes 33 * 6 = 198.
    indexDesc.mByteWidth = 2 * 256;
    indexDesc.mBindFlags = eGpuBind_IndexBuffer;
    GFXVertexBinding vertex;
    vertex.mIndexBuffer = f.device.CreateBuffer(indexDesc, nullptr);
    GFXDrawItem item;
    item.mpVertex = &vertex;
    item.mPrimitiveType = 8;  // triangles with adjacency
    item.mPrimitiveCount = 33;
    f.context->Draw(item);
    item.mPrimitiveType = 5;  // a strip of 98 triangles takes 100 indices
    item.mPrimitiveCount = 98;
    // More than one instance switches the draw to the instanced call; the first draw, with the
    // default count, used the plain one.
    item.mInstanceCount = 3;
    f.context->Draw(item);
    // GetIndexCount does know type 7, at four indices each, so the draw is dropped for want of a
    // topology and not because its count is zero.
    item.mPrimitiveType = 7;  // quads have no topology: nothing is drawn
    f.context->Draw(item);
    const GpuFrameRecord frame = f.device.GetCurrentFrame();
    // Stops here on a wrong count, since the lines below index both draws, and prints the device's
    // last message to help explain it.
    ASSERT_EQ(frame.mDraws.size(), 2u) << (f.device.GetMessages().empty() ? "" : f.device.GetMessages().back());
    EXPECT_EQ(frame.mDraws[0].mKind, GpuDrawKind::eDrawIndexed);
    EXPECT_EQ(frame.mDraws[0].mCount, 198u);
    EXPECT_EQ(frame.mDraws[0].mTopology, GpuTopology::eTriangleListAdjacency);
    EXPECT_EQ(frame.mDraws[1].mKind, GpuDrawKind::eDrawIndexedInstanced);
    EXPECT_EQ(frame.mDraws[1].mCount, 100u);
    EXPECT_EQ(frame.mDraws[1].mInstanceCount, 3u);
    EXPECT_EQ(frame.mCalls[size_t(GpuCall::eSetIndexBuffer)], 1u);  // the vertex state did not change
    f.context->UnbindAll();
    f.device.Release(vertex.mIndexBuffer);
    f.device.Release(vs);
}

TEST(GFXPlatformContext, UniformUploadsReuseBuffersOfCompletedFrames) {
    ContextFixture f;
    const float constants[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // One buffer is filled and then bound to both stages that declare the parameter, so a single
    // upload makes two bind calls.
    f.context->UploadUniforms(3, constants, sizeof(constants));
    EXPECT_EQ(f.context->GetUniformBufferCount(), 1);
    EXPECT_EQ(f.Calls(GpuCall::eSetConstantBuffers), 2u);  // vertex and pixel slot 1
    ASSERT_EQ(f.device.GetLiveObjectCount(GpuObjectKind::eBuffer), 1);
    { // 20 declared words round up to 64: one 256-byte buffer, filled with the two rows.
        GpuContext& gpu = *f.device.GetImmediateContext();
        GpuShader vs = f.device.CreateShader(GpuShaderStage::eVertex, kBytecode, sizeof(kBytecode));
        gpu.SetShader(GpuShaderStage::eVertex, vs);
        gpu.SetTopology(GpuTopology::ePointList);
        // Drawn on the device context directly: the draw serves to have the bound constant buffers
        // recorded, so it needs no draw item.
        gpu.Draw(1, 0);
        const GpuFrameRecord frame = f.device.GetCurrentFrame();
        ASSERT_EQ(frame.mDraws.size(), 1u);
        const auto& bound = frame.mDraws[0].mStages[size_t(GpuShaderStage::eVertex)].mConstantBuffers;
        ASSERT_EQ(bound.size(), 1u);
        EXPECT_EQ(bound[0].mSlot, 1u);
        const GpuBuffer buffer{bound[0].mObject};
        GpuBufferDesc desc;
        ASSERT_TRUE(f.device.GetBufferDesc(buffer, &desc));
        EXPECT_EQ(desc.mByteWidth, 256u);
        const std::vector<uint8_t> bytes = f.device.ReadSubresource(buffer, 0);
        EXPECT_EQ(std::memcmp(bytes.data(), constants, sizeof(constants)), 0);
        gpu.SetShader(GpuShaderStage::eVertex, {});
        f.device.Release(vs);
    }
    f.context->UploadUniforms(3, constants, sizeof(constants));  // the first buffer is still in use
    EXPECT_EQ(f.context->GetUniformBufferCount(), 2);
    // Buffers are handed out again by completed frame. Until this call both belong to the open
    // frame, and refilling one would change constants that an earlier draw still reads.
    f.context->EndFrame();  // completes at once: both become free
    f.context->UploadUniforms(3, constants, sizeof(constants));
    EXPECT_EQ(f.context->GetUniformBufferCount(), 2);
    f.context->UploadUniforms(41, constants, sizeof(constants));  // no slot anywhere: nothing happens
    EXPECT_EQ(f.context->GetUniformBufferCount(), 2);
}

namespace {

// The bytes of the constant buffer the next draw's vertex stage reads at slot 1.
std::vector<uint8_t> BoundVertexConstants(ContextFixture& f) {
    GpuContext& gpu = *f.device.GetImmediateContext();
    GpuShader vs = f.device.CreateShader(GpuShaderStage::eVertex, kBytecode, sizeof(kBytecode));
    gpu.SetShader(GpuShaderStage::eVertex, vs);
    gpu.SetTopology(GpuTopology::ePointList);
    gpu.Draw(1, 0);
    std::vector<uint8_t> bytes;
    const GpuFrameRecord frame = f.device.GetCurrentFrame();
    // The first binding is the right one because the fixture's table gives the vertex stage a
    // single constant slot. With no draw or no buffer the result is empty, so callers check the
    // size before reading.
    if (!frame.mDraws.empty() && !frame.mDraws.back().mStages[size_t(GpuShaderStage::eVertex)].mConstantBuffers.empty())
        bytes = f.device.ReadSubresource(
            GpuBuffer{frame.mDraws.back().mStages[size_t(GpuShaderStage::eVertex)].mConstantBuffers[0].mObject}, 0);
    gpu.SetShader(GpuShaderStage::eVertex, {});
    f.device.Release(vs);
    return bytes;
}

}  // namespace

// A block that ends inside a 16-byte row, bound through the bind cache: the upload takes the
// caller's words and nothing after them, and the rest of the declared 20 words is zero, in a
// new buffer and in a pooled one that held a larger upload.
TEST(GFXPlatformContext, ConstantUploadsCopyOnlyTheCallersWords) {
    ContextFixture f;
    PlatformParameterBinder binder(*f.context, 1);
    // Declared in order of use: the cache works through the binder and the binder through the
    // context, so each is destroyed before what it needs.
    ParameterBindCache cache(binder, 1);
    // The caller's block is the first 5 words, 20 bytes, which ends 4 bytes into the second row.
    // The other 15 words hold a pattern that would show up in the buffer if the upload read too
    // far.
    uint32_t words[20];
    std::fill(words, words + 20, 0xDEADBEEFu);  // what lies past the caller's block
    for (uint32_t i = 0; i < 5; ++i)
        words[i] = i + 1;
    for (const bool pooled : {false, true}) {
        if (pooled) {  // frames complete at once here: each end returns the buffer to the pool
            // The full 80-byte upload leaves 0x11 in every declared byte of the pooled buffer.
            // Ending the frame frees that buffer again, so the short upload that follows has to
            // clear what it doesn't fill.
            const std::vector<uint32_t> full(20, 0x11111111u);
            f.context->EndFrame();
            cache.BindBufferData(3, full.data(), 80);
            f.context->EndFrame();
        }
        ASSERT_TRUE(cache.BindBufferData(3, words, 20));
        const std::vector<uint8_t> bytes = BoundVertexConstants(f);
        ASSERT_GE(bytes.size(), 80u) << pooled;
        EXPECT_EQ(std::memcmp(bytes.data(), words, 20), 0) << pooled;
        // 80 declared bytes less the caller's 20 leave 60 that must be zero.
        EXPECT_EQ(std::count(bytes.begin() + 20, bytes.begin() + 80, uint8_t(0)), 60) << pooled;
    }
    // A single buffer over both passes proves that the pooled pass really reused the dirty one;
    // with a second buffer it would have tested nothing new.
    EXPECT_EQ(f.context->GetUniformBufferCount(), 1);
    f.context->UnbindAll();
}

// The device binds a pooled constant buffer whole, past the rows the program declares: every
// byte of it is the caller's or zero, none left as the discarded map showed it.
TEST(GFXPlatformContext, ConstantUploadsLeaveNoByteOfTheBufferUnwritten) {
    ContextFixture f;
    PlatformParameterBinder binder(*f.context, 1);
    ParameterBindCache cache(binder, 1);
    const uint32_t words[5] = {1, 2, 3, 4, 5};
    ASSERT_TRUE(cache.BindBufferData(3, words, 20));
    const std::vector<uint8_t> bytes = BoundVertexConstants(f);
    ASSERT_EQ(bytes.size(), 256u);
    EXPECT_EQ(std::memcmp(bytes.data(), words, 20), 0);
    // 256 - 20 = 236 zero bytes, including those from 80 upwards that lie past the declared words.
    // Memory mapped with discard has undefined contents, so they are zero only if the upload
    // writes them.
    EXPECT_EQ(std::count(bytes.begin() + 20, bytes.end(), uint8_t(0)), 236);
    f.context->UnbindAll();
}

TEST(GFXPlatformContext, TexturesBindWithCachedSamplersAndViews) {
    ContextFixture f;
    BuildSurfaceFormatTable();
    f.program.mParameters[40].mSampler[1] = 3;
    K3Texture colour, depth;
    K3TextureCreateDesc desc;
    desc.mSurfaceFormat = eSurface_RGBA8;
    desc.mWidth = desc.mHeight = 4;
    ASSERT_TRUE(colour.Create(desc));
    desc.mSurfaceFormat = eSurface_DepthPCF24;
    desc.mUsage = eResourceUsage_RenderTarget;
    ASSERT_TRUE(depth.Create(desc));
    f.context->BindTexture(40, &colour, 0x111, 5);
    // The view bind is skipped, but the sampler is set again, which makes two sampler calls for
    // one sampler object.
    f.context->BindTexture(40, &colour, 0x111, 6);  // the same view: no view call, the sampler is cached
    EXPECT_EQ(f.Calls(GpuCall::eSetShaderViews), 1u);
    EXPECT_EQ(f.Calls(GpuCall::eSetSamplers), 2u);
    EXPECT_EQ(f.context->GetSamplerStateCount(), 1);
    // The use is stamped with frame 6 even though the view was already bound. Were the stamp
    // skipped along with the bind, the texture could be freed while frame 6 still reads it.
    EXPECT_EQ(colour.GetGpuFrame(), 6u);
    // The depth comparison format adds the comparison bit to the key, so the same word 0x111 now
    // leads to a second sampler object.
    f.context->BindTexture(40, &depth, 0x111, 6);  // a comparison sampler of the same word
    EXPECT_EQ(f.context->GetSamplerStateCount(), 2);
    EXPECT_EQ(f.Calls(GpuCall::eSetShaderViews), 2u);
    GpuSamplerDesc made;
    ASSERT_TRUE(f.device.GetSamplerDesc(f.context->GetSamplerState(0x111 | K3SamplerStateBlock::kComparisonBit), &made));
    EXPECT_EQ(made.mFilter, GpuFilter::eComparisonLinear);
    EXPECT_EQ(made.mCompare, GpuCompare::eLess);
    ASSERT_TRUE(f.device.GetSamplerDesc(f.context->GetSamplerState(0), &made));  // clamp, clamp, point
    EXPECT_EQ(made.mFilter, GpuFilter::ePoint);
    EXPECT_EQ(made.mAddressU, GpuAddress::eClamp);
    EXPECT_EQ(made.mAddressV, GpuAddress::eClamp);
    // No level bits are set in this key, which is why the filter is linear and not anisotropic.
    ASSERT_TRUE(f.device.GetSamplerDesc(f.context->GetSamplerState(0x111), &made));
    EXPECT_EQ(made.mAddressU, GpuAddress::eWrap);
    EXPECT_EQ(made.mFilter, GpuFilter::eLinear);
    f.context->UnbindAll();
    EXPECT_EQ(f.device.GetRefusedCount(), 0);
}

// A texture is sampled with its own sampler state, address modes and filtering, through the
// bind cache and the platform context; an effect's override replaces only the bits it masks,
// and a binding that names its own word keeps it.
TEST(GFXPlatformContext, TexturesBindWithTheirOwnSamplerState) {
    ContextFixture f;
    BuildSurfaceFormatTable();
    K3EffectParameterTables::Initialize();
    f.program.mParameters[40].mSampler[1] = 3;
    K3Texture texture;
    K3TextureCreateDesc desc;
    desc.mSurfaceFormat = eSurface_RGBA8;
    desc.mWidth = desc.mHeight = 4;
    ASSERT_TRUE(texture.Create(desc));
    // Both parameter sets are built in this heap, so it is declared before them and outlives them.
    LinearHeap heap(4096);
    K3EffectParameters own, named;
    own.AddSingleParameter(heap, 40)->SetTexture(40, &texture);
    named.AddSingleParameter(heap, 40)->SetTexture(40, &texture, 0x100);  // clamped, filtered
    K3EffectCacheVariant clampU;
    // The last two values are the replacement bits and the mask. A texture word of 0x122 becomes
    // 0x120: the U bits are cleared to clamp, while border addressing for V and the filter stay.
    clampU.mBindings.push_back({0, 0x0, 0xF});  // U clamped, the rest the texture's
    PlatformParameterBinder binder(*f.context, 1);
    ParameterBindCache cache(binder, 1);
    // One bit per parameter in 32-bit words: parameter 40 is bit 8 of word 1.
    const uint32_t mask[4] = {0, 1u << (40 - 32), 0, 0};
    // Each row gives the texture's word, the parameter set and variant to apply, and the sampler
    // expected at the end. In the last row the binding's 0x100 wins over the texture's 0x011, so
    // the result is clamped and linear.
    const struct {
        const char* mpName;
        uint32_t mTextureWord;
        const K3EffectParameters* mpSet;
        const K3EffectCacheVariant* mpVariant;
        GpuFilter mFilter;
        GpuAddress mU, mV;
    } cases[] = {
        {"the default word", 0x111, &own, nullptr, GpuFilter::eLinear, GpuAddress::eWrap, GpuAddress::eWrap},
        {"clamped", 0x100, &own, nullptr, GpuFilter::eLinear, GpuAddress::eClamp, GpuAddress::eClamp},
        {"unfiltered", 0x011, &own, nullptr, GpuFilter::ePoint, GpuAddress::eWrap, GpuAddress::eWrap},
        {"bordered, U overridden", 0x122, &own, &clampU, GpuFilter::eLinear, GpuAddress::eClamp, GpuAddress::eBorder},
        {"the binding's word", 0x011, &named, nullptr, GpuFilter::eLinear, GpuAddress::eClamp, GpuAddress::eClamp},
    };
    for (const auto& c : cases) {
        // The texture stays the same from case to case and just its word changes. A cache that
        // compared textures alone would leave the previous case's sampler bound.
        texture.mSamplerState.mData = c.mTextureWord;
        cache.Apply(c.mpSet, nullptr, mask, nullptr, c.mpVariant);
        GpuSamplerDesc bound;
        // Pixel slot 3 is the sampler slot given to parameter 40 above.
        ASSERT_TRUE(f.device.GetSamplerDesc(f.device.GetBoundSampler(GpuShaderStage::ePixel, 3), &bound)) << c.mpName;
        EXPECT_EQ(bound.mFilter, c.mFilter) << c.mpName;
        EXPECT_EQ(bound.mAddressU, c.mU) << c.mpName;
        EXPECT_EQ(bound.mAddressV, c.mV) << c.mpName;
    }
    f.context->UnbindAll();
    EXPECT_EQ(f.device.GetRefusedCount(), 0);
}

TEST(GFXPlatformContext, FrameQueriesRetireInOrderUnderLaggingFences) {
    HeadlessDevice device;
    // In manual mode a fence stays pending until CompleteAllFences, so the test decides when the
    // GPU catches up.
    device.SetFenceMode(HeadlessFenceMode::eManual);
    GFXPlatformContext_DX11* context = GFXPlatformContext_DX11::Create(&device);
    ASSERT_NE(context, nullptr);
    context->EndFrame();
    context->EndFrame();
    context->EndFrame();
    EXPECT_EQ(context->GetOutstandingQueryCount(), 3);
    EXPECT_EQ(GFXPlatformContext_DX11::GetLastCompletedFrame(), 0u);
    EXPECT_FALSE(context->PollQuery(1, false, true));
    device.CompleteAllFences();
    EXPECT_TRUE(context->PollQuery(2, false, false));
    // Retiring goes through all three finished frames and returns the last of them, 3, leaving the
    // queue empty.
    EXPECT_EQ(context->RetireFrames(0, false), 3u);
    EXPECT_EQ(context->GetOutstandingQueryCount(), 0);
    context->EndFrame();  // frame 4, completed only up to nothing new
    EXPECT_EQ(context->GetOutstandingQueryCount(), 1);
    // Frame 4 was ended after the fences were completed, so its own fence is still pending and the
    // completed number stays at 3.
    EXPECT_EQ(GFXPlatform::GetCompletedFrame(), 3u);
    GFXPlatformContext_DX11::Destroy();
}

TEST(GFXPlatformContext, DrawsWriteQueuedBuffersFirst) {
    ContextFixture f;
    GFXPlatformBufferDesc desc;
    desc.mUsage = 1;
    desc.mFlags = eGFXBuffer_Uniform;
    desc.mSize = 64;
    GFXPlatformBuffer* buffer = CreatePlatformBuffer(desc);
    ASSERT_NE(buffer, nullptr);
    const uint8_t bytes[16] = {7, 7, 7, 7};
    // The update is queued on the context rather than written now, which the pending count of 1
    // shows.
    ASSERT_TRUE(UpdatePlatformBuffer(buffer, bytes, sizeof(bytes), 0));
    ASSERT_EQ(f.context->GetPendingBufferCount(), 1);
    // Taken after the update, so the one extra map below belongs to the draw.
    const uint32_t maps = f.Calls(GpuCall::eMap);
    f.context->Draw(GFXDrawItem{});
    EXPECT_EQ(f.context->GetPendingBufferCount(), 0);
    EXPECT_EQ(f.Calls(GpuCall::eMap), maps + 1);
    // Byte 3 is the last of the four sevens; the rest of the array is zero.
    EXPECT_EQ(f.device.ReadSubresource(buffer->mBuffer, 0)[3], 7);
    ReleasePlatformBuffer(buffer);
}

// The context names its preferred worker count (capability bit 0) when it is made: the job
// scheduler then runs device jobs on that many workers at most.
TEST(GFXPlatformContext, CreationGivesTheSchedulerThePreferredWorkerCount) {
    ThreadRegistry::Initialize();
    // The scheduler has to exist before the context, because the limit is handed over while the
    // context is being created. Until then the limit is 0.
    ASSERT_TRUE(JobScheduler::Initialize(3));
    JobScheduler* scheduler = JobScheduler::Get();
    ASSERT_NE(scheduler, nullptr);
    EXPECT_EQ(scheduler->GetDeviceJobLimit(), 0);
    {
        // The inner scope ends the device's life before the scheduler shuts down, and the context
        // is destroyed before its device.
        HeadlessDevice device;
        GFXPlatformContext_DX11* context = GFXPlatformContext_DX11::Create(&device);
        ASSERT_NE(context, nullptr);
        EXPECT_TRUE(context->IsPlatformCapable(0));
        EXPECT_EQ(scheduler->GetDeviceJobLimit(), GFXPlatformContext_DX11::kPreferredWorkerCount);
        GFXPlatformContext_DX11::Destroy();
    }
    JobScheduler::Shutdown();
}
