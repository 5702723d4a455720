/*
 * Drives a RenderFrame against a headless device: the tests queue work on the frame, call Process
 * and look at what reached the buffers, textures and counters. Process answers done, not ready or
 * no memory, and work that could not be finished stays queued for a later call. Staging memory is
 * filled by the caller between queueing and Process. Texture requests go either to the frame or to
 * a static list that outlives it, so the fixture clears that list along with the heaps, pool and
 * device context it sets up.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/memory/AsyncHeap.h"
#include "core/math/colour/Color.h"
#include "core/jobs/Job.h"
#include "core/jobs/JobScheduler.h"
#include "core/memory/KVAllocator.h"
#include "core/memory/LinearHeap.h"
#include "core/threads/ThreadScratch.h"
#include "gpu/HeadlessDevice.h"
#include "render/core/JobOwnerBase.h"
#include "render/core/RenderFrame.h"
#include "render/device/SurfaceFormat.h"
#include "render/dx11/GFXPlatformBuffer.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/mesh/vertex/K3GFXBuffer.h"
#include "render/mesh/vertex/K3GFXVertexState.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/pool/FrameResourcePool.h"
#include "render/pool/K3EffectParameterBuffer.h"
#include "support/images/StreamedTextureSupport.h"

namespace {

// The device is a member, so it is still alive when the destructor body destroys the context that
// was given its address. The frame lives in the linear heap and is never deleted by itself. Its
// number, 7, is what the tests expect back from GetLastUsed.
struct FrameFixture {
    HeadlessDevice device;
    LinearHeap heap{1 << 20};
    GFXFrameResourceList lists[kGFXFrameResourceKinds];
    RenderFrame* frame = nullptr;

    FrameFixture() {
        KVAllocator::Setup();
        AsyncHeap::Create();
        BuildSurfaceFormatTable();
        GFXPlatformContext_DX11::Create(&device);
        FrameResourcePool::Create();
        frame = heap.New<RenderFrame>(heap, lists, 7u, 0u);
    }
    // Undoes the constructor in reverse. The frame's memory goes first, the resources in the lists
    // go back while the pool still exists, and the static texture requests are cleared so that
    // none reach the next test.
    ~FrameFixture() {
        heap.Reset();
        FrameResourcePool::ReturnFrameResources(lists);
        RenderFrame::ClearGlobalTextureRequests();
        FrameResourcePool::Destroy();
        GFXPlatformContext_DX11::Destroy();
        AsyncHeap::Destroy();
        KVAllocator::Teardown();
    }
};

// The job is static, so handles to it stay valid, and it is never submitted, so it cannot finish
// by itself. A test that waits on it has to complete the owner by hand.
JobHandleBase PendingJob() {
    static GenericJob sJob([](void*) {}, nullptr, eJobFlag_Static, Job::kDefaultLane, JobPriority::Now());
    return JobHandleBase(&sJob);
}

}  // namespace

TEST(RenderFrame, StagingAtTheLimitComesFromTheFrameAndAboveItFromTheAsyncHeapUntilProcessed) {
    FrameFixture f;
    K3GFXBuffer buffer;
    buffer.mUsage = 1;
    // With a stride of 1, element counts are byte counts: 524288 bytes come from the frame's heap
    // and 524289 from the async heap.
    buffer.mStride = 1;
    buffer.mFlags = eGFXBuffer_ShaderResource;
    const uint64_t before = AsyncHeap::GetUsedBytes();
    ASSERT_NE(f.frame->QueueBufferRefillKeep(&buffer, 512 * 1024), nullptr);  // exactly the limit
    EXPECT_EQ(AsyncHeap::GetUsedBytes(), before);
    ASSERT_NE(f.frame->QueueBufferRefillKeep(&buffer, 512 * 1024 + 1), nullptr);
    EXPECT_GT(AsyncHeap::GetUsedBytes(), before);
    EXPECT_EQ(buffer.GetLastUsed(), 7u);
    // Starts at nonzero values, so the zero checked below must have been written by Process.
    uint32_t failed[2] = {9, 9};
    EXPECT_EQ(f.frame->Process(failed, false), eRenderUpdate_Done);
    EXPECT_EQ(AsyncHeap::GetUsedBytes(), before);
    EXPECT_EQ(failed[0], 0u);
    // The later of the two refills decides the element count.
    EXPECT_EQ(buffer.mElementCount, 512u * 1024 + 1);
}

TEST(RenderFrame, RefillsRecordTheVertexStateOnlyWhenTheBufferIsMadeAgain) {
    FrameFixture f;
    static int sDropped = 0;
    // The counter is static so that the captureless lambda can reach it, and it therefore needs a
    // reset when the test is repeated in one process.
    sDropped = 0;
    K3GFXVertexState::SetInputLayoutRemover([](K3GFXVertexState*) { ++sDropped; });
    K3GFXBuffer buffer;
    buffer.mUsage = 1;
    buffer.mStride = 4;
    buffer.mFlags = eGFXBuffer_ShaderResource;
    K3GFXVertexState state;
    ASSERT_NE(f.frame->QueueBufferRefill(&state, &buffer, 8), nullptr);  // no device buffer yet
    EXPECT_EQ(state.GetLastUsed(), 7u);
    ASSERT_EQ(f.frame->Process(nullptr, false), eRenderUpdate_Done);
    EXPECT_EQ(sDropped, 0);  // nothing was made for the state before
    // Four elements of 4 bytes need 16 of the 32 bytes already there, so the device buffer stays,
    // the count remains 8 and the input layout is not dropped. Sixteen elements need 64 bytes and
    // force a new buffer.
    ASSERT_NE(f.frame->QueueBufferRefill(&state, &buffer, 4), nullptr);  // fits: kept
    EXPECT_EQ(buffer.mElementCount, 8u);
    ASSERT_EQ(f.frame->Process(nullptr, false), eRenderUpdate_Done);
    EXPECT_EQ(sDropped, 0);
    ASSERT_NE(f.frame->QueueBufferRefill(&state, &buffer, 16), nullptr);  // grows: made again
    EXPECT_EQ(buffer.mElementCount, 16u);
    ASSERT_EQ(f.frame->Process(nullptr, false), eRenderUpdate_Done);
    EXPECT_EQ(sDropped, 1);
    // The remover is global, so it is taken out again before other tests use vertex states.
    K3GFXVertexState::SetInputLayoutRemover(nullptr);
}

TEST(RenderFrame, ObjectWaitsHoldTheFrameAndFailedObjectsGoToTheCompletions) {
    FrameFixture f;
    JobOwnerBase pending, succeeded, failedObject;
    pending.Start(PendingJob());
    succeeded.Start(JobScheduler::GetCompletedJob(0));
    failedObject.Start(JobScheduler::GetCompletedJob(1));
    static std::vector<JobOwnerBase*> sCalled;
    sCalled.clear();
    // Without captures the lambda can serve as a plain function pointer, which is why the list it
    // fills is static.
    auto callback = [](JobOwnerBase* object, void*) {
        sCalled.push_back(object);
        return false;
    };
    f.frame->QueueObjectWait(&succeeded, callback, nullptr);  // status 0: dropped, no completion
    f.frame->QueueObjectWait(&pending, callback, nullptr);
    f.frame->QueueObjectWait(&failedObject, callback, nullptr);
    EXPECT_EQ(f.frame->Process(nullptr, false), eRenderUpdate_NotReady);
    EXPECT_EQ(f.frame->Process(nullptr, false), eRenderUpdate_NotReady);  // same answer while pending
    // The two left are pending and failedObject: the failed one was queued behind the pending one
    // and has not moved to the completions yet.
    EXPECT_EQ(f.frame->GetObjectWaitCount(), 2);
    pending.Complete(0);
    uint32_t failed[2] = {5, 5};
    // The pending object is finished, but the failed one is now an unrun completion, and the frame
    // is not done until RunCompletions has dealt with it.
    EXPECT_EQ(f.frame->Process(failed, false), eRenderUpdate_NoMemory);  // completions wait for the main thread
    EXPECT_EQ(f.frame->GetCompletionCount(), 1);
    f.frame->RunCompletions();
    EXPECT_EQ(sCalled, std::vector<JobOwnerBase*>{&failedObject});
    EXPECT_EQ(f.frame->GetCompletionCount(), 0);
    EXPECT_EQ(f.frame->Process(nullptr, false), eRenderUpdate_Done);
    pending.Release();
}

TEST(RenderFrame, CallbacksKeptWithTwoAndGoneWithOne) {
    FrameFixture f;
    static int sRuns[2];
    sRuns[0] = sRuns[1] = 0;
    // The callback's return value decides its fate: 2 keeps it for the next Process, 1 removes it,
    // and 0 is a failure that keeps it and makes Process answer no memory.
    f.frame->QueueCallback([](void*) { ++sRuns[0]; return int32_t(2); }, nullptr);
    f.frame->QueueCallback([](void*) { ++sRuns[1]; return int32_t(1); }, nullptr);
    EXPECT_EQ(f.frame->Process(nullptr, false), eRenderUpdate_Done);
    EXPECT_EQ(f.frame->GetCallbackCount(), 1);
    EXPECT_EQ(f.frame->Process(nullptr, false), eRenderUpdate_Done);
    EXPECT_EQ(sRuns[0], 2);
    EXPECT_EQ(sRuns[1], 1);
    // A failure reports the thread's failed bytes and keeps everything not done.
    f.frame->QueueCallback([](void*) { ThreadScratch::AddFailedAllocBytes(300); return int32_t(0); }, nullptr);
    uint32_t failed[2] = {};
    EXPECT_EQ(f.frame->Process(failed, false), eRenderUpdate_NoMemory);
    EXPECT_EQ(failed[0], 300u);
    // The callback that returns 2 and the one that just failed.
    EXPECT_EQ(f.frame->GetCallbackCount(), 2);
}

TEST(RenderFrame, TextureRequestsStreamInFramesAndThroughTheGlobalList) {
    FrameFixture f;
    { // A texture with nothing left to stream, or without a shape, records nothing.
        K3Texture whole;
        K3TextureCreateDesc desc;
        desc.mSurfaceFormat = eSurface_RGBA8;
        desc.mWidth = desc.mHeight = 2;
        ASSERT_TRUE(whole.Create(desc));
        EXPECT_FALSE(f.frame->RequestTexture(&whole, 1, 0.0f));
        K3Texture empty;
        EXPECT_FALSE(f.frame->RequestTexture(&empty, 0, 0.0f));
        EXPECT_EQ(f.frame->GetTextureRequestCount(), 0);
        EXPECT_EQ(RenderFrame::GetGlobalTextureRequestCount(), 0);
    }
    K3Texture texture;
    streamedtexture::Make(texture, 4, 3);
    // The second argument picks the list: 1 goes to this frame and 0 to the global list. The
    // texture counts the two kinds separately, so one request of each gives 1 and 1.
    ASSERT_TRUE(f.frame->RequestTexture(&texture, 1, 1.4f));
    ASSERT_TRUE(f.frame->RequestTexture(&texture, 0, 2.0f));
    EXPECT_EQ(texture.mFrameRequestCount.load(), 1);
    EXPECT_EQ(texture.mGlobalRequestCount.load(), 1);
    // The frame's request takes the texture out of the global list, marks it and asks for the
    // mips down to level 1.4: one surface required, two requested. Without job workers the
    // read is made at once; the optional surface waits for a later render frame.
    EXPECT_EQ(f.frame->Process(nullptr, false), eRenderUpdate_Done);
    EXPECT_EQ(texture.mNumSurfacesRequired, 1u);
    EXPECT_EQ(texture.mNumSurfacesRequested, 2u);
    EXPECT_EQ(texture.mNumSurfacesLoaded, 1u);
    EXPECT_EQ(texture.mFrameRequestCount.load(), 0);
    EXPECT_EQ(texture.mGlobalRequestCount.load(), 0);
    EXPECT_EQ(RenderFrame::GetGlobalTextureRequestCount(), 0);
    EXPECT_EQ(texture.GetStreamingMark(), int32_t(K3Texture::GetRenderFrameCounter()));
    // Asking for every surface loads them all, smallest mip first; then nothing is recorded.
    ASSERT_TRUE(f.frame->RequestTexture(&texture, 2, 0.0f));
    EXPECT_EQ(f.frame->Process(nullptr, false), eRenderUpdate_Done);
    EXPECT_EQ(texture.mNumSurfacesLoaded, 3u);
    EXPECT_FALSE(texture.HasPayloadStream());
    EXPECT_FALSE(f.frame->RequestTexture(&texture, 1, 0.0f));
    // Subresource 0 is the largest mip, loaded last. Matching its first texel with the colour of
    // mip 0 shows that the streamed data landed in the right level.
    const std::vector<uint8_t> largest = f.device.ReadSubresource(texture.GetResource(), 0);
    uint8_t red[4];
    streamedtexture::MipColour(0, red);
    ASSERT_GE(largest.size(), 4u);
    EXPECT_EQ(std::memcmp(largest.data(), red, 4), 0);
    { // A texture whose regions do not cover the surfaces asked for fails the frame.
        K3Texture uncovered;
        streamedtexture::Make(uncovered, 4, 3);
        // Cuts the region table to one entry, too few for the surfaces the request needs.
        uncovered.mRegionHeaders.SetSize(1);
        ASSERT_TRUE(f.frame->RequestTexture(&uncovered, 1, 2.0f));
        EXPECT_EQ(f.frame->Process(nullptr, false), eRenderUpdate_NoMemory);
        // The failed request is taken back before the texture leaves scope, so the frame does not
        // meet it again in the Process calls below.
        f.frame->CancelTextureRequests(&uncovered);
        EXPECT_EQ(uncovered.mFrameRequestCount.load(), 0);
    }
    // Global requests are worked off by whichever frame is processed.
    K3Texture global;
    streamedtexture::Make(global, 4, 3);
    ASSERT_TRUE(f.frame->RequestTexture(&global, 0, 2.0f));
    EXPECT_EQ(f.frame->Process(nullptr, false), eRenderUpdate_Done);
    EXPECT_EQ(global.mNumSurfacesRequested, 2u);
    EXPECT_EQ(RenderFrame::GetGlobalTextureRequestCount(), 0);
    // A texture destroyed with global requests leaves the list.
    auto* gone = new K3Texture;
    streamedtexture::Make(*gone, 4, 3);
    ASSERT_TRUE(f.frame->RequestTexture(gone, 0, 0.0f));
    ASSERT_TRUE(f.frame->RequestTexture(gone, 0, 1.0f));
    // Requests for the same texture are not merged: two calls make two entries, and the delete has
    // to remove both.
    EXPECT_EQ(RenderFrame::GetGlobalTextureRequestCount(), 2);
    delete gone;
    EXPECT_EQ(RenderFrame::GetGlobalTextureRequestCount(), 0);
}

TEST(RenderFrame, ToonRampsAndTextureWritesFillTheirTextures) {
    FrameFixture f;
    K3Texture ramp;
    f.frame->QueueToonRamp(&ramp, Color(0.0f, 0.0f, 0.0f, 1.0f), Color(1.0f, 0.5f, 0.0f, 1.0f), 3);
    K3Texture written;
    RenderTextureLayout layout;
    // The pointer is staging memory. The texture itself is made in Process, so the bytes have to
    // be written before that call.
    auto* staged = static_cast<uint8_t*>(f.frame->QueueTextureWrite(&layout, &written, 3, 2, eSurface_RGBA8, 0));
    ASSERT_NE(staged, nullptr);
    EXPECT_EQ(layout.mBlockColumns, 3u);
    // RGBA8 takes 4 bytes a texel: 3 * 4 = 12 for a row, and two rows make 24.
    EXPECT_EQ(layout.mRowPitch, 12u);
    EXPECT_EQ(layout.mSlicePitch, 24u);
    EXPECT_EQ(layout.mpData, staged);
    for (int i = 0; i < 24; ++i)
        staged[i] = uint8_t(i);
    ASSERT_EQ(f.frame->Process(nullptr, false), eRenderUpdate_Done);
    ASSERT_TRUE(written.HasGpuTexture());
    EXPECT_EQ(written.mWidth, 3u);
    const std::vector<uint8_t> texels = f.device.ReadSubresource(written.GetResource(), 0);
    ASSERT_GE(texels.size(), 24u);
    EXPECT_EQ(texels[12], 12);  // the second row starts at the locked pitch
    // 64 texels in three bands of ceil(64 / 3) = 22: first, first + half, the second colour.
    ASSERT_TRUE(ramp.HasGpuTexture());
    EXPECT_EQ(ramp.mWidth, 64u);
    const std::vector<uint8_t> rampTexels = f.device.ReadSubresource(ramp.GetResource(), 0);
    ASSERT_EQ(rampTexels.size(), 256u);
    // Channels are cut off, not rounded: 0.5 * 255 = 127.5 becomes 127, and half of the second
    // colour's green, 0.25 * 255 = 63.75, becomes 63.
    const uint8_t band0[4] = {0, 0, 0, 255}, band1[4] = {127, 63, 0, 255}, band2[4] = {255, 127, 0, 255};
    // Texels 21 and 22 sit on either side of the first band edge, so a band width other than 22
    // would fail one of them. The last band is shorter, 44 to 63.
    EXPECT_EQ(std::memcmp(&rampTexels[21 * 4], band0, 4), 0);
    EXPECT_EQ(std::memcmp(&rampTexels[22 * 4], band1, 4), 0);
    EXPECT_EQ(std::memcmp(&rampTexels[63 * 4], band2, 4), 0);
}

// Constant uploads are filled member by member, and their fillers skip padding and members
// they do not use: the staging a frame answers is zero, not what the frame heap held before.
TEST(RenderFrame, QueuedUploadsStartZero) {
    FrameFixture f;
    LinearHeap heap{1 << 16};
    // Fills most of the 65536-byte heap with a nonzero pattern. After the reset the next frame is
    // handed the same bytes, so staging that was not cleared would show 0xCD.
    std::memset(heap.Alloc(60000, 16), 0xCD, 60000);  // an earlier frame's bytes
    heap.Reset();
    RenderFrame* frame = heap.New<RenderFrame>(heap, f.lists, 8u, 0u);
    K3EffectParameterBuffer buffer;
    // The layout size of 16 makes a buffer of 64 bytes, so both passes of the loop check the same
    // 64 bytes.
    SetParameterBufferLayout(&buffer, 16, eParameterBuffer_Streaming);
    for (const uint32_t size : {64u, 0u}) {  // 0: the buffer's whole size
        auto* staged = static_cast<uint8_t*>(frame->QueueBufferUpload(&buffer, 0, size, -1));
        ASSERT_NE(staged, nullptr) << size;
        EXPECT_EQ(std::count(staged, staged + 64, uint8_t(0)), 64) << size;
    }
    EXPECT_EQ(frame->Process(nullptr, false), eRenderUpdate_Done);
    // This frame shares the fixture's resource lists, so its heap is reset before the fixture
    // returns them.
    heap.Reset();
}

TEST(RenderFrame, UploadsAreBumpAllocatedInChunksOfTheParameterPools) {
    FrameFixture f;
    RenderFrame::Upload a, b, c;
    ASSERT_TRUE(f.frame->AllocateUpload(10, &a));
    ASSERT_TRUE(f.frame->AllocateUpload(100, &b));
    EXPECT_EQ(a.mpResource, b.mpResource);
    // Offsets advance in steps of 64: the 10 bytes of the first upload take up a whole step, so
    // the second starts at 64 in the same resource.
    EXPECT_EQ(b.mOffset, 64u);
    EXPECT_EQ(static_cast<uint8_t*>(b.mpData) - static_cast<uint8_t*>(a.mpData), 64);
    ASSERT_TRUE(f.frame->AllocateUpload(8192, &c));  // does not fit: a chunk of its own
    EXPECT_NE(c.mpResource, a.mpResource);
    EXPECT_EQ(c.mOffset, 0u);
    // The resource's size counts 4-byte units, so a chunk of 8192 bytes reads 2048.
    EXPECT_EQ(c.mpResource->mSize, 8192u / 4);
    EXPECT_EQ(f.frame->Process(nullptr, false), eRenderUpdate_Done);
}
