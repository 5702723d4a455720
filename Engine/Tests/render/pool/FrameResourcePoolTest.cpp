/*
 * Runs the frame resource pool, the frame's staging memory and the effect parameter buffers
 * against a headless device, then reads the device's buffers and textures back to check the bytes
 * that arrived. A pool test acquires objects through a frame, fills the memory it is given, calls
 * Process to move the contents to the device, and returns the frame's lists with a GPU frame
 * number that decides when the objects may be handed out again. The parameter buffer tests work
 * without a frame: updates gather in a batch and a flush writes them. The global services behind
 * all this are set up and torn down by one fixture object per test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "core/memory/AsyncHeap.h"
#include "core/memory/KVAllocator.h"
#include "core/memory/LinearHeap.h"
#include "gpu/HeadlessDevice.h"
#include "render/core/RenderFrame.h"
#include "render/device/RenderDevice.h"
#include "render/device/SurfaceFormat.h"
#include "render/dx11/GFXPlatformBuffer.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/mesh/vertex/K3GFXBuffer.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/pool/FrameResourcePool.h"
#include "render/pool/K3EffectParameterBuffer.h"

namespace {

// A local object rather than a gtest fixture class: a failed ASSERT returns from the test body,
// and the destructor still shuts the global services down for the next test.
struct PoolFixture {
    HeadlessDevice device;
    GFXPlatformContext_DX11* context;

    PoolFixture() {
        KVAllocator::Setup();
        AsyncHeap::Create();
        BuildSurfaceFormatTable();
        context = GFXPlatformContext_DX11::Create(&device);
        FrameResourcePool::Create();
    }
    // Undoes the constructor in reverse order. The device is a member, so it is destroyed only
    // after this body and is still alive while the pool and the context go.
    ~PoolFixture() {
        FrameResourcePool::Destroy();
        GFXPlatformContext_DX11::Destroy();
        AsyncHeap::Destroy();
        KVAllocator::Teardown();
    }
    // Reads a running counter of the device's current frame, so a test has to compare the values
    // before and after a step instead of expecting an absolute number.
    uint32_t Calls(GpuCall call) const { return device.GetCurrentFrame().mCalls[size_t(call)]; }
};

// One frame: its heap, its three lists and the RenderFrame over them.
struct Frame {
    // The heap and lists must stay declared before the RenderFrame: members are constructed in
    // declaration order, and the frame is built over both.
    LinearHeap heap{1 << 20};
    GFXFrameResourceList lists[kGFXFrameResourceKinds];
    RenderFrame frame;

    Frame(uint32_t number, uint32_t completedGpuFrame) : frame(heap, lists, number, completedGpuFrame) {}
};

}  // namespace

// Follows the free count through three frames. Two buffers come back stamped 120. With 119
// completed a third is made and comes back stamped 121, giving 3 free. With 120 completed one of
// the first two is taken, leaving 2, and the 32-word request finds no match, so it stays 2.
// Returning both gives 4.
TEST(FrameResourcePool, ObjectsComeBackOnlyAfterTheirGpuFrame) {
    PoolFixture f;
    K3EffectParameterBuffer* first = nullptr;
    K3EffectParameterBuffer* second = nullptr;
    {
        Frame frame(10, 100);
        FrameParameterBufferResult a, b;
        ASSERT_TRUE(FrameResourcePool::AcquireFrameParameterBuffer(&frame.frame, frame.lists, 16, &a));
        ASSERT_TRUE(FrameResourcePool::AcquireFrameParameterBuffer(&frame.frame, frame.lists, 16, &b));
        EXPECT_NE(a.mpBuffer, b.mpBuffer);  // two requests in one frame: two buffers
        EXPECT_EQ(a.mSize, 16u);
        EXPECT_EQ(a.mpBuffer->mMemoryCategory, 19);
        EXPECT_EQ(a.mpBuffer->mUpdateMode, eParameterBuffer_Streaming);
        // Sizes are in 32-bit words: 16 words are 64 bytes, so byte 63, read back below, is the
        // last one written.
        std::memset(a.mpData, 0x11, 64);
        std::memset(b.mpData, 0x22, 64);
        uint32_t failed[2] = {};
        EXPECT_EQ(frame.frame.Process(failed, false), eRenderUpdate_Done);
        ASSERT_NE(a.mpBuffer->mpPlatformBuffer, nullptr);
        EXPECT_EQ(f.device.ReadSubresource(a.mpBuffer->mpPlatformBuffer->mBuffer, 0)[63], 0x11);
        first = a.mpBuffer;
        second = b.mpBuffer;
        FrameResourcePool::ReturnFrameResourcesAt(frame.lists, 120);
        EXPECT_EQ(FrameResourcePool::GetFreeCount(eFramePool_ParameterBuffer), 2);
    }
    {   // Completed GPU frame 119: the buffers stamped 120 are not handed out.
        Frame frame(11, 119);
        FrameParameterBufferResult c;
        ASSERT_TRUE(FrameResourcePool::AcquireFrameParameterBuffer(&frame.frame, frame.lists, 16, &c));
        // Still 2, so this request was met by a new buffer and neither waiting one was taken.
        EXPECT_EQ(FrameResourcePool::GetFreeCount(eFramePool_ParameterBuffer), 2);
        FrameResourcePool::ReturnFrameResourcesAt(frame.lists, 121);
    }
    {   // At 120 they are; another size is not.
        Frame frame(12, 120);
        FrameParameterBufferResult d, e;
        ASSERT_TRUE(FrameResourcePool::AcquireFrameParameterBuffer(&frame.frame, frame.lists, 16, &d));
        EXPECT_TRUE(d.mpBuffer == first || d.mpBuffer == second);
        ASSERT_TRUE(FrameResourcePool::AcquireFrameParameterBuffer(&frame.frame, frame.lists, 32, &e));
        EXPECT_EQ(FrameResourcePool::GetFreeCount(eFramePool_ParameterBuffer), 2);
        uint32_t failed[2] = {};
        EXPECT_EQ(frame.frame.Process(failed, false), eRenderUpdate_Done);
        FrameResourcePool::ReturnFrameResources(frame.lists);
    }
    EXPECT_EQ(FrameResourcePool::GetFreeCount(eFramePool_ParameterBuffer), 4);
}

// The limit is inclusive: 524288 bytes still come from the frame, 524289 do not. The flag starts
// as true, so the first check also proves that the call writes it.
TEST(RenderFrame, StagingAboveTheLimitComesFromTheAsynchronousHeap) {
    PoolFixture f;
    Frame frame(1, 0);
    EXPECT_EQ(frame.frame.GetStagingLimit(), 512u * 1024);
    bool async = true;
    void* block = frame.frame.AllocateStaging(512 * 1024, &async);
    EXPECT_NE(block, nullptr);
    EXPECT_FALSE(async);
    block = frame.frame.AllocateStaging(512 * 1024 + 1, &async);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(async);
    // An asynchronous block is not part of the frame's linear heap, so it is handed back here
    // explicitly.
    KVAllocator::GetAsyncHeap()->Free(block);
}

TEST(FrameResourcePool, BuffersAndTexturesAreFilledWhenTheFrameIsProcessed) {
    PoolFixture f;
    Frame frame(3, 0);
    FrameBufferDesc desc;
    desc.mElementFormat = 4;  // four floats: a stride of 16
    desc.mFlags = eGFXBuffer_ShaderResource;
    desc.mElementCount = 4;
    FrameBufferResult buffer;
    ASSERT_TRUE(FrameResourcePool::AcquireFrameBuffer(&frame.frame, frame.lists, desc, &buffer));
    ASSERT_NE(buffer.mpData, nullptr);
    EXPECT_EQ(buffer.mpBuffer->GetStride(), 16u);
    std::memset(buffer.mpData, 0x33, 64);
    // The same description with one flag changed: a buffer the GPU fills gives no CPU pointer, yet
    // Process must still create its platform buffer.
    desc.mbGpuWritten = true;
    FrameBufferResult written;
    ASSERT_TRUE(FrameResourcePool::AcquireFrameBuffer(&frame.frame, frame.lists, desc, &written));
    EXPECT_EQ(written.mpData, nullptr);

    FrameTextureDesc textureDesc;
    textureDesc.mSurfaceFormat = eSurface_RGBA8;
    textureDesc.mWidth = 4;
    textureDesc.mHeight = 2;
    FrameTextureResult texture;
    ASSERT_TRUE(FrameResourcePool::AcquireFrameTexture(&frame.frame, frame.lists, textureDesc, &texture));
    // Four RGBA8 texels of 4 bytes make a 16-byte row; two rows make the 32 bytes filled and
    // compared.
    EXPECT_EQ(texture.mRowPitch, 16u);
    std::memset(texture.mpData, 0x44, 32);

    uint32_t failed[2] = {};
    EXPECT_EQ(frame.frame.Process(failed, false), eRenderUpdate_Done);
    ASSERT_NE(buffer.mpBuffer->mpPlatformBuffer, nullptr);
    EXPECT_EQ(f.device.ReadSubresource(buffer.mpBuffer->mpPlatformBuffer->mBuffer, 0), std::vector<uint8_t>(64, 0x33));
    ASSERT_NE(written.mpBuffer->mpPlatformBuffer, nullptr);
    ASSERT_TRUE(texture.mpTexture->HasGpuTexture());
    EXPECT_EQ(f.device.ReadSubresource(texture.mpTexture->GetResource(), 0), std::vector<uint8_t>(32, 0x44));
    EXPECT_EQ(f.device.GetRefusedCount(), 0);
    FrameResourcePool::ReturnFrameResourcesAt(frame.lists, 3);
    EXPECT_EQ(FrameResourcePool::GetFreeCount(eFramePool_Buffer), 2);
    EXPECT_EQ(FrameResourcePool::GetFreeCount(eFramePool_Texture), 1);
}

TEST(K3EffectParameterBuffer, UpdatesCopyQueueAndFlush) {
    PoolFixture f;
    uint8_t data[64];
    // A ramp from 1 to 64 without a zero, so a copied byte tells its source position and cannot be
    // mistaken for an untouched zero.
    for (int i = 0; i < 64; ++i)
        data[i] = uint8_t(i + 1);
    // Shared by the three blocks below. Each leaves it empty, which the counts expected in the
    // next one rely on.
    ParameterUploadBatch batch;
    { // 64 bytes at offset 32 into a 64-byte buffer copy 32.
        K3EffectParameterBuffer buffer;
        SetParameterBufferLayout(&buffer, 16, eParameterBuffer_Updated);
        EXPECT_TRUE(K3EffectParameterBuffer::Update(batch, &buffer, data, 64, 32));
        ASSERT_NE(buffer.mpCpuCopy, nullptr);
        EXPECT_EQ(buffer.mpCpuCopy[31], 0);
        EXPECT_EQ(buffer.mpCpuCopy[32], 1);
        // Byte 63 holds data[31], which is 32: the copy stopped at the buffer's end after 32 of
        // the 64 bytes.
        EXPECT_EQ(buffer.mpCpuCopy[63], 32);
        // Mode 1 with constant-buffer ranges: three updates queue the buffer once, and the
        // flush writes it once.
        EXPECT_TRUE(K3EffectParameterBuffer::Update(batch, &buffer, data, 16, 0));
        EXPECT_TRUE(K3EffectParameterBuffer::Update(batch, &buffer, data, 16, 16));
        EXPECT_EQ(batch.mCount, 1);
        const uint32_t maps = f.Calls(GpuCall::eMap);
        EXPECT_TRUE(FlushParameterUploads(batch));
        EXPECT_EQ(f.Calls(GpuCall::eMap), maps + 1);
        EXPECT_EQ(batch.mCount, 0);
        EXPECT_EQ(buffer.mFlags & K3EffectParameterBuffer::kInBatch, 0u);
        // The two later updates covered bytes 0 to 31 only, so the value from the first update is
        // still last.
        EXPECT_EQ(f.device.ReadSubresource(buffer.mpPlatformBuffer->mBuffer, 0)[63], 32);
    }
    { // Mode 0 covering the whole buffer: an immutable constant buffer with the data, nothing
      // queued and no CPU copy.
        K3EffectParameterBuffer buffer;
        SetParameterBufferLayout(&buffer, 16, eParameterBuffer_Immutable);
        EXPECT_TRUE(K3EffectParameterBuffer::Update(batch, &buffer, data, 64, 0));
        EXPECT_EQ(batch.mCount, 0);
        EXPECT_EQ(buffer.mpCpuCopy, nullptr);
        ASSERT_NE(buffer.mpPlatformBuffer, nullptr);
        EXPECT_EQ(buffer.mpPlatformBuffer->mGpuUsage, GpuUsage::eImmutable);
        EXPECT_EQ(f.device.ReadSubresource(buffer.mpPlatformBuffer->mBuffer, 0)[0], 1);
    }
    { // A failed write stops the flush and leaves the buffer queued.
        K3EffectParameterBuffer buffer;
        SetParameterBufferLayout(&buffer, 16, eParameterBuffer_Updated);
        EXPECT_TRUE(K3EffectParameterBuffer::Update(batch, &buffer, data, 16, 0));
        EXPECT_EQ(batch.mCount, 1);
        // Only one map fails, so the first flush returns false with the buffer still counted, and
        // the second one succeeds without another update.
        f.device.FailNextMaps(1);
        EXPECT_FALSE(FlushParameterUploads(batch));
        EXPECT_EQ(batch.mCount, 1);
        EXPECT_TRUE(FlushParameterUploads(batch));
    }
    EXPECT_EQ(f.device.GetRefusedCount(), 0);
}

// The shared kind-4 block: six vectors turned (z, w, x, y), the first word, the colour power
// of the high-end path and the second word, none of it past the slot; kind 24 is copied as it is.
TEST(K3EffectParameterBuffer, SharedBlockWritersPackTheirSources) {
    // Each word is 100 plus its index, so an output word names its source: 102 came from
    // source[2].
    uint32_t source[26];
    for (uint32_t i = 0; i < 26; ++i)
        source[i] = 100 + i;
    uint32_t block[28];
    // A filler no source word equals, which makes any word the writer leaves alone visible.
    std::fill(std::begin(block), std::end(block), 0xEEEEEEEEu);
    // The 2.2 expected below holds only on the high-end path.
    ASSERT_TRUE(RenderDevice::SupportsHighEndPath());
    ASSERT_TRUE(WriteSharedParameterBlock(4, source, block, 28));
    const uint32_t firstVector[4] = {102, 103, 100, 101};
    EXPECT_TRUE(std::equal(firstVector, firstVector + 4, block));
    // The sixth vector, source words 20 to 23, lands in block words 20 to 23 with its halves
    // swapped.
    const uint32_t lastVector[4] = {122, 123, 120, 121};
    EXPECT_TRUE(std::equal(lastVector, lastVector + 4, block + 20));
    float gamma;
    // The word holds the bits of a float, so they are copied, not converted.
    std::memcpy(&gamma, &block[25], 4);
    EXPECT_EQ(block[24], 124u);
    EXPECT_EQ(gamma, 2.2f);
    EXPECT_EQ(block[26], 125u);
    EXPECT_EQ(block[27], 0xEEEEEEEEu);
    // A 26-word slot: the second word has no room and nothing is written past it.
    std::fill(std::begin(block), std::end(block), 0xEEEEEEEEu);
    ASSERT_TRUE(WriteSharedParameterBlock(4, source, block, 26));
    EXPECT_EQ(block[24], 124u);
    std::memcpy(&gamma, &block[25], 4);
    EXPECT_EQ(gamma, 2.2f);
    EXPECT_EQ(block[26], 0xEEEEEEEEu);
    // Below the high-end path the colour power is 1.
    const int32_t graphicsClass = RenderDevice::GetPlatformGraphicsClass();
    // The graphics class is global state; it is put back below so that later tests see the value
    // they started with.
    RenderDevice::SetPlatformGraphicsClass(3);
    if (!RenderDevice::SupportsHighEndPath()) {
        ASSERT_TRUE(WriteSharedParameterBlock(4, source, block, 28));
        std::memcpy(&gamma, &block[25], 4);
        EXPECT_EQ(gamma, 1.0f);
    }
    RenderDevice::SetPlatformGraphicsClass(graphicsClass);
    // Cleared to zero so that block[4] staying 0 shows the copy ended after the four words of the
    // slot.
    std::fill(std::begin(block), std::end(block), 0u);
    ASSERT_TRUE(WriteSharedParameterBlock(24, source, block, 4));
    EXPECT_TRUE(std::equal(source, source + 4, block));
    EXPECT_EQ(block[4], 0u);
    // A kind the writer does not handle is reported by the return value.
    EXPECT_FALSE(WriteSharedParameterBlock(5, source, block, 4));
}
