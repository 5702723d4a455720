#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/memory/AsyncHeap.h"
#include "core/memory/KVAllocator.h"
#include "core/memory/LinearHeap.h"
#include "gpu/HeadlessDevice.h"
#include "core/threads/EventPool.h"
#include "core/threads/ThreadRegistry.h"
#include "render/core/RenderFrame.h"
#include "render/core/RenderThread.h"
#include "render/dx11/GFXPlatformBuffer.h"
#include "render/lighting/RenderFramePasses.h"
#include "render/device/SurfaceFormat.h"
#include "render/draw/DynamicDrawData.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/mesh/vertex/K3GFXBuffer.h"
#include "render/mesh/vertex/VertexLayoutHash.h"
#include "render/pool/FrameResourcePool.h"

namespace {

// Frames on their own heaps, over a headless device, with the dynamic-draw cache.
struct DynamicFixture {
    HeadlessDevice device;
    GFXFrameResourceList lists[kGFXFrameResourceKinds];

    DynamicFixture() {
        KVAllocator::Setup();
        AsyncHeap::Create();
        BuildSurfaceFormatTable();
        GFXPlatformContext_DX11::Create(&device);
        FrameResourcePool::Create();
        DynamicDrawDataCache::Create();
    }
    ~DynamicFixture() {
        DynamicDrawDataCache::Destroy();
        FrameResourcePool::ReturnFrameResources(lists);
        FrameResourcePool::Destroy();
        GFXPlatformContext_DX11::Destroy();
        AsyncHeap::Destroy();
        KVAllocator::Teardown();
    }
};

struct DynamicFrame {
    LinearHeap heap{1 << 16};
    RenderFrame* frame;
    DynamicFrame(DynamicFixture& f, uint32_t number) : frame(heap.New<RenderFrame>(heap, f.lists, number, 0u)) {}
    // The frame is done with: its records return to the free list.
    ~DynamicFrame() { heap.Reset(); }
    DynamicDrawBuffers Acquire(uint32_t vertices, int32_t format = 6) {
        DynamicDrawBuffers out;
        EXPECT_TRUE(AcquireDynamicDrawData(frame, frame->GetDynamicDrawData(), &out, format, vertices, false));
        return out;
    }
};

}  // namespace

TEST(DynamicDrawData, VertexFormats) {
    struct Row {
        int32_t format, count, firstFormat, lastAttribute, lastIndex;
    } rows[] = {{0, 1, 3, 0, 0}, {2, 1, 38, 5, 0}, {4, 1, 38, 5, 1}, {5, 1, 25, 3, 0},
                {6, 2, 3, 5, 0}, {10, 2, 3, 6, 0}, {11, 3, 3, 5, 0}, {12, 3, 2, 5, 0}};
    for (const Row& r : rows) {
        DynamicVertexElement elements[kDynamicVertexMaxElements];
        ASSERT_EQ(GetDynamicVertexFormat(r.format, elements), r.count) << r.format;
        EXPECT_EQ(elements[0].mFormat, r.firstFormat) << r.format;
        EXPECT_EQ(elements[r.count - 1].mAttribute, r.lastAttribute) << r.format;
        EXPECT_EQ(elements[r.count - 1].mAttributeIndex, r.lastIndex) << r.format;
    }
    DynamicVertexElement none[kDynamicVertexMaxElements];
    EXPECT_EQ(GetDynamicVertexFormat(13, none), 0);
    EXPECT_EQ(GetDynamicVertexFormat(-1, none), 0);
}

TEST(DynamicDrawData, RecordsFitReuseAndTrim) {
    DynamicFixture f;
    {
        DynamicFrame frame(f, 100);
        const DynamicDrawBuffers out = frame.Acquire(100);
        ASSERT_NE(out.mpVertexBuffer, nullptr);
        EXPECT_EQ(out.mVertexCount, 144u);  // 100 x 4 / 3 = 133, rounded up to 16s
        EXPECT_EQ(out.mVertexStride, 16u);  // float3 and a packed colour
        EXPECT_EQ(out.mpIndexBuffer, nullptr);
        EXPECT_NE(out.mpVertexData, nullptr);
        EXPECT_EQ(frame.frame->GetDynamicDrawData()->mCount, 1);
        EXPECT_EQ(DynamicDrawDataCache::GetFreeCount(), 0);
    }
    EXPECT_EQ(DynamicDrawDataCache::GetFreeCount(), 1);  // back when the frame is done
    {
        DynamicFrame frame(f, 101);
        const DynamicDrawBuffers reused = frame.Acquire(140);
        EXPECT_EQ(reused.mVertexCount, 144u);
        const DynamicDrawBuffers other = frame.Acquire(150);  // the one record is in use: a new one
        EXPECT_EQ(other.mVertexCount, 208u);
        EXPECT_NE(other.mpVertexState, reused.mpVertexState);
        const DynamicDrawBuffers layout = frame.Acquire(10, 9);  // another layout never shares
        EXPECT_EQ(layout.mVertexCount, 16u);
    }
    EXPECT_EQ(DynamicDrawDataCache::GetFreeCount(), 3);
    DynamicDrawDataCache::Flush();
    EXPECT_EQ(DynamicDrawDataCache::GetFreeCount(), 0);

    // Of free records of 144 and 288, a request for 120 takes the 144 one.
    {
        DynamicFrame frame(f, 200);
        frame.Acquire(216);  // 288
        frame.Acquire(100);  // 144
    }
    {
        DynamicFrame frame(f, 201);
        EXPECT_EQ(frame.Acquire(120).mVertexCount, 144u);
    }
    // The per-frame trim takes records unused for 900 frames: the 288 record, last used in
    // frame 200, goes at 1100 and not at 1099; the other, used in 201, at 1101.
    EXPECT_EQ(TrimDynamicDrawData(1099, 900, 0), 0u);
    EXPECT_EQ(TrimDynamicDrawData(1100, 900, 0), 288u * 16u);
    EXPECT_EQ(DynamicDrawDataCache::GetFreeCount(), 1);
    DynamicDrawDataFrameListener(1101, 0);
    EXPECT_EQ(DynamicDrawDataCache::GetFreeCount(), 0);
}

TEST(DynamicDrawData, TrimStopsAtTheByteLimit) {
    DynamicFixture f;
    {
        DynamicFrame frame(f, 10);
        for (int i = 0; i < 3; ++i)
            frame.Acquire(100);  // 144 x 16 bytes each
    }
    ASSERT_EQ(DynamicDrawDataCache::GetFreeCount(), 3);
    EXPECT_EQ(TrimDynamicDrawData(20, 8, 3000), 2u * 144u * 16u);  // the second reaches the limit
    EXPECT_EQ(DynamicDrawDataCache::GetFreeCount(), 1);
    EXPECT_EQ(TrimDynamicDrawData(20, 8, 0), 144u * 16u);
}

TEST(DynamicDrawData, RecordsOfLaggingFramesAreNotShared) {
    DynamicFixture f;
    // Frames 1 and 2 are in flight together (the GPU has finished neither): each draws from
    // its own records; only when a frame is done can the next one reuse its record.
    auto first = std::make_unique<DynamicFrame>(f, 1);
    auto second = std::make_unique<DynamicFrame>(f, 2);
    const DynamicDrawBuffers a = first->Acquire(50);
    const DynamicDrawBuffers b = second->Acquire(50);
    EXPECT_NE(a.mpVertexBuffer, b.mpVertexBuffer);
    first.reset();
    DynamicFrame third(f, 3);
    EXPECT_EQ(third.Acquire(50).mpVertexBuffer, a.mpVertexBuffer);
    EXPECT_NE(third.Acquire(50).mpVertexBuffer, b.mpVertexBuffer);  // still the second frame's
}

namespace {

// One frame's dynamic draw: its record's vertex buffer and the frame's mark in its vertices.
struct DynamicDrawMark {
    K3GFXBuffer* mpBuffer;
    uint32_t mMark;
};

// What the render thread saw each time it drew a frame (redraws of a kept frame included).
struct DynamicDrawSeen {
    std::mutex mMutex;
    HeadlessDevice* mpDevice = nullptr;
    std::vector<uint32_t> mMarks;          // the frame's own mark
    std::vector<uint32_t> mSeen;           // the first and last bytes of the record's vertices
    std::vector<K3GFXBuffer*> mBuffers;    // the record drawn from
    std::vector<uint32_t> mGPUFrames;      // the GPU frame of the draw
    std::vector<uint32_t> mCompletedGPU;   // the last completed GPU frame at the draw
};
DynamicDrawSeen sDynamicSeen;

void DynamicDrawCheck(void* user, uint32_t gpuFrame) {
    const auto* mark = static_cast<const DynamicDrawMark*>(user);
    const GFXPlatformBuffer* platform = mark->mpBuffer->mpPlatformBuffer;
    const std::vector<uint8_t> bytes = sDynamicSeen.mpDevice->ReadSubresource(platform != nullptr ? platform->mBuffer : GpuBuffer{}, 0);
    std::lock_guard<std::mutex> lock(sDynamicSeen.mMutex);
    sDynamicSeen.mMarks.push_back(mark->mMark);
    sDynamicSeen.mSeen.push_back(bytes.empty() ? 0xFFFFFFFFu : bytes[0] | uint32_t(bytes[bytes.size() - 1]) << 8);
    sDynamicSeen.mBuffers.push_back(mark->mpBuffer);
    sDynamicSeen.mGPUFrames.push_back(gpuFrame);
    sDynamicSeen.mCompletedGPU.push_back(RenderThread::GetLastCompletedGPUFrame());
}

size_t DynamicDrawsSeen() {
    std::lock_guard<std::mutex> lock(sDynamicSeen.mMutex);
    return sDynamicSeen.mMarks.size();
}

}  // namespace

// On the render thread, with the GPU behind (its fences completed by the test only after the
// fifth frame is drawn, and at the end): a frame's records go back to the free list once the frame is drawn,
// and the next frames draw from them again before the GPU has finished the frames that drew
// them last, each seeing its own vertices, since every refill maps the buffer with discard (the
// device gives new memory; the unfinished frames keep reading the old).
TEST(DynamicDrawData, TheRenderThreadReusesRecordsWhileFencesLag) {
    DynamicFixture f;
    f.device.SetFenceMode(HeadlessFenceMode::eManual);
    sDynamicSeen.mpDevice = &f.device;
    ThreadRegistry::Initialize();
    if (!EventPool::Exists())
        EventPool::Create();
    RenderThread::SetMultithreaded(true);
    ASSERT_TRUE(RenderThread::Start());
    RenderThread::ReleaseDevice();
    constexpr uint32_t kFrames = 8;
    for (uint32_t i = 1; i <= kFrames; ++i) {
        ASSERT_TRUE(RenderThread::BeginFrame());
        RenderFrame* frame = RenderThread::GetCurrentFrame();
        DynamicDrawBuffers out;
        ASSERT_TRUE(AcquireDynamicDrawData(frame, frame->GetDynamicDrawData(), &out, 6, 100, false));
        ASSERT_NE(out.mpVertexData, nullptr);
        std::memset(out.mpVertexData, int(i), size_t(out.mVertexCount) * out.mVertexStride);
        auto* mark = RenderThread::GetCurrentFrameHeap()->New<DynamicDrawMark>(DynamicDrawMark{out.mpVertexBuffer, i | i << 8});
        RenderThread::GetCurrentFramePasses()->AddDrawWork(&DynamicDrawCheck, mark);
        RenderThread::EndFrameSetup();
        const size_t before = DynamicDrawsSeen();
        RenderThread::SubmitFrame();
        // Drawn before the next frame takes its record.
        for (int wait = 0; wait < 5000 && DynamicDrawsSeen() == before; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The GPU finishes nothing until the fifth frame, whose frame end waits for it (four
        // frames outstanding), then catches up at once.
        if (i == 5)
            f.device.CompleteAllFences();
    }
    f.device.CompleteAllFences();
    RenderThread::Flush();
    RenderThread::Stop();
    std::lock_guard<std::mutex> lock(sDynamicSeen.mMutex);
    ASSERT_GE(sDynamicSeen.mMarks.size(), size_t(kFrames));
    std::vector<K3GFXBuffer*> records;
    int32_t reusedUnfinished = 0;
    for (size_t d = 0; d < sDynamicSeen.mMarks.size(); ++d) {
        EXPECT_EQ(sDynamicSeen.mSeen[d], sDynamicSeen.mMarks[d]) << "draw " << d;
        if (std::find(records.begin(), records.end(), sDynamicSeen.mBuffers[d]) == records.end())
            records.push_back(sDynamicSeen.mBuffers[d]);
        // The draw before from the same record, of another frame the GPU has not finished.
        for (size_t e = d; e-- > 0;)
            if (sDynamicSeen.mBuffers[e] == sDynamicSeen.mBuffers[d]) {
                reusedUnfinished += sDynamicSeen.mMarks[e] != sDynamicSeen.mMarks[d] &&
                                    sDynamicSeen.mGPUFrames[e] > sDynamicSeen.mCompletedGPU[d];
                break;
            }
    }
    EXPECT_GE(reusedUnfinished, 2);
    // The frame kept for redraws and the one given back as the next is set up hold theirs.
    EXPECT_LE(records.size(), 3u);
    EXPECT_EQ(f.device.GetRefusedCount(), 0);
    sDynamicSeen.mMarks.clear();
    sDynamicSeen.mSeen.clear();
    sDynamicSeen.mBuffers.clear();
    sDynamicSeen.mGPUFrames.clear();
    sDynamicSeen.mCompletedGPU.clear();
}

TEST(DynamicDrawData, IndexedRecordsAndVertexStateOperations) {
    DynamicFixture f;
    DynamicFrame frame(f, 5);
    DynamicDrawBuffers out;
    ASSERT_TRUE(AcquireDynamicDrawDataIndexed(frame.frame, frame.frame->GetDynamicDrawData(), &out, 7, 30, 90));
    ASSERT_NE(out.mpIndexBuffer, nullptr);
    EXPECT_EQ(out.mpIndexBuffer->mElementCount, 128u);  // 90 x 4 / 3 = 120, rounded up to 16s
    EXPECT_NE(out.mpIndexData, nullptr);
    EXPECT_EQ(out.mpVertexState->mpIndexBuffer.Get(), out.mpIndexBuffer);

    K3GFXVertexState state;
    EXPECT_EQ(CreateDynamicVertexBuffer(frame.frame, &state, 13, 10), nullptr);  // no such format
    EXPECT_EQ(state.mVertexBufferCount, 0u);
    EXPECT_NE(LockFirstVertexBuffer(frame.frame, &state, 8, 10), nullptr);  // made on first lock
    EXPECT_EQ(state.mVertexBufferCount, 1u);
    EXPECT_NE(LockFirstVertexBuffer(frame.frame, &state, 8, 10), nullptr);  // then reused
    EXPECT_EQ(state.mVertexBufferCount, 1u);
    EXPECT_NE(LockDynamicIndexBuffer(frame.frame, &state, 6), nullptr);
    ASSERT_NE(state.mpIndexBuffer, nullptr);
    EXPECT_EQ(state.mpIndexBuffer->mElementFormat, 16);
    Ptr<K3GFXBuffer> held;
    EXPECT_NE(LockDynamicIndexBuffer(frame.frame, &held, 12), nullptr);
    EXPECT_NE(held, nullptr);
}

TEST(DynamicDrawData, AFrameDrawsFromTheListItsSlotGives) {
    DynamicFixture f;
    DynamicDrawDataList slotList;
    {
        DynamicFrame frame(f, 7);
        frame.frame->SetDynamicDrawDataList(&slotList);
        frame.Acquire(100);
        frame.Acquire(100);
        EXPECT_EQ(slotList.mCount, 2);
        ReleaseFrameDynamicDrawData(&slotList);  // the slot is given back after drawing
        EXPECT_EQ(DynamicDrawDataCache::GetFreeCount(), 2);
        EXPECT_EQ(slotList.mCount, 0);
        frame.Acquire(100);  // a frame dropped before it is given back
    }
    EXPECT_EQ(slotList.mCount, 0);
    EXPECT_EQ(DynamicDrawDataCache::GetFreeCount(), 2);
}

// The resource cache's memory pressure trims free records unused for 8 frames before the frame
// the render thread last retired, up to the bytes it asks for.
TEST(DynamicDrawData, MemoryPressureTrimsRecordsEightFramesOld) {
    DynamicFixture f;
    {
        DynamicFrame frame(f, 10);
        for (int i = 0; i < 3; ++i)
            frame.Acquire(100);  // 144 x 16 bytes each
    }
    const struct {
        uint32_t retired;
        uint64_t asked, released;
        int32_t left;
    } steps[] = {
        {17, 0, 0, 3},                       // 7 frames old: kept
        {18, 3000, 2u * 144u * 16u, 1},      // stops once the bytes are reached
        {18, 0, 144u * 16u, 0},              // no limit
    };
    for (const auto& step : steps) {
        DynamicDrawDataFrameListener(step.retired, 0);
        EXPECT_EQ(ReleaseDynamicDrawMemory(step.asked), step.released) << step.retired;
        EXPECT_EQ(DynamicDrawDataCache::GetFreeCount(), step.left) << step.retired;
    }
}

// A frame graph's own blocks go back to the free list when the graph is reset, once.
TEST(DynamicDrawData, FrameGraphsGiveTheirBlocksBackOnReset) {
    DynamicFixture f;
    DynamicFrame frame(f, 100);
    RenderFrameGraph graph(frame.heap, 100, frame.frame);
    DynamicDrawBuffers out;
    ASSERT_TRUE(AcquireDynamicDrawData(frame.frame, &graph.GetDynamicData(), &out, 6, 100, false));
    EXPECT_EQ(graph.GetDynamicData().mCount, 1);
    graph.Reset();
    EXPECT_EQ(graph.GetDynamicData().mCount, 0);
    EXPECT_EQ(DynamicDrawDataCache::GetFreeCount(), 1);
    graph.Reset();
    EXPECT_EQ(DynamicDrawDataCache::GetFreeCount(), 1);
}
