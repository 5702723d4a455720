#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "core/threads/EventPool.h"
#include "core/memory/LinearHeap.h"
#include "core/threads/ThreadRegistry.h"
#include "gpu/HeadlessDevice.h"
#include "render/core/K3GFXResource.h"
#include "render/core/K3RenderResource.h"
#include "render/core/RenderFrame.h"
#include "render/core/RenderThread.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "support/engine/ConsoleCapture.h"

namespace {

std::vector<int> sEvents;  // what the resources saw, in order

struct TestTexture : K3RenderResource {
    explicit TestTexture(int id, bool noGpuWait = false) : mId(id), mbNoGpuWait(noGpuWait) {}
    ~TestTexture() override { sEvents.push_back(-mId); }  // deleted
    void OnDestroyRequested() override {
        if (mbNoGpuWait)
            SetFlags(eRenderResource_NoGpuWait);
    }
    void OnAboutToRelease() override { sEvents.push_back(1000 + mId); }
    void ReleaseDeviceObjects() override { sEvents.push_back(100 + mId); }
    void OnUpdate() override {
        if (mpMakeDuringWalk != nullptr)
            *mpMakeDuringWalk = new TestTexture(99);
    }
    int mId;
    bool mbNoGpuWait;
    TestTexture** mpMakeDuringWalk = nullptr;
};

struct TestBuffer : K3GFXResource {
    explicit TestBuffer(int id, TestBuffer* parent = nullptr) : mId(id), mpParent(parent) {
        if (mpParent != nullptr)
            ModifyRefCount(mpParent, 1);
    }
    ~TestBuffer() override {
        sEvents.push_back(-mId);
        if (mpParent != nullptr)
            ModifyRefCount(mpParent, -1);  // may release the parent while the lists are walked
    }
    void ReleaseDeviceObjects() override { sEvents.push_back(100 + mId); }
    int mId;
    TestBuffer* mpParent;
};

// A render thread object without a thread: the lists' steps run only when a test calls them.
class RenderResourceListsTest : public testing::Test {
protected:
    void SetUp() override {
        ThreadRegistry::Initialize();
        if (!EventPool::Exists())
            EventPool::Create();
        sEvents.clear();
        ASSERT_TRUE(RenderResourceLists::Create());
        ASSERT_TRUE(GFXResourceLists::Create());
        ASSERT_NE(GFXPlatformContext_DX11::Create(nullptr), nullptr);
        RenderThread::SetHooks({});  // no automatic steps
        RenderThread::FailNextThreadStart();
        ConsoleCapture console;
        ASSERT_TRUE(RenderThread::Start());
    }
    void TearDown() override {
        RenderThread::Stop();
        RenderThread::SetMultithreaded(true);
        RenderThread::SetHooks(RenderThread::GetDefaultHooks());
        GFXResourceLists::Destroy();
        RenderResourceLists::Destroy();
        GFXPlatformContext_DX11::Destroy();
    }
};

}  // namespace

TEST_F(RenderResourceListsTest, DestroyedTextureWaitsForItsFramesToRetire) {
    auto* texture = new TestTexture(1);
    EXPECT_EQ(texture->GetListIndex(), RenderResourceLists::eLive);
    texture->RaiseLastUsed(10);
    texture->RaiseLastUsed(7);  // never lowered
    EXPECT_EQ(texture->GetLastUsed(), 10u);
    K3RenderResource::SetGpuFrame(texture, 0);
    K3RenderResource::Destroy(texture);
    EXPECT_EQ(RenderResourceLists::GetCount(RenderResourceLists::ePendingRelease), 1);
    RenderResourceLists::ReleaseStep(9, 5);  // frame 10 is still queued
    EXPECT_TRUE(sEvents.empty());
    RenderResourceLists::ReleaseStep(10, 5);
    EXPECT_EQ(sEvents, (std::vector<int>{1001, -1}));
    EXPECT_EQ(RenderResourceLists::GetCount(RenderResourceLists::ePendingRelease), 0);
}

TEST_F(RenderResourceListsTest, NewerGpuFrameSurvivesUntilALaterStep) {
    auto* older = new TestTexture(1);
    auto* newer = new TestTexture(2);
    K3RenderResource::SetGpuFrame(older, 3);
    K3RenderResource::SetGpuFrame(newer, 6);
    K3RenderResource::Destroy(older);
    K3RenderResource::Destroy(newer);
    RenderResourceLists::ReleaseStep(100, 5);
    EXPECT_EQ(sEvents, (std::vector<int>{1001, -1}));
    RenderResourceLists::ReleaseStep(100, 6);
    EXPECT_EQ(sEvents, (std::vector<int>{1001, -1, 1002, -2}));
}

TEST_F(RenderResourceListsTest, DestroyRequestsFromOtherThreadsAndImmediateDeletes) {
    { // Needs no GPU wait: deleted at once.
        K3RenderResource::Destroy(new TestTexture(1, true));
        EXPECT_EQ(sEvents, std::vector<int>{-1});
    }
    { // From another thread: waits for the main thread's step, then for a release step.
        auto* texture = new TestTexture(2);
        std::thread([texture] { K3RenderResource::Destroy(texture); }).join();
        EXPECT_EQ(RenderResourceLists::GetCount(RenderResourceLists::eOtherThreadRequests), 1);
        RenderResourceLists::MainThreadStep();
        EXPECT_EQ(RenderResourceLists::GetCount(RenderResourceLists::ePendingRelease), 1);
        EXPECT_NE(texture->GetFlags() & eRenderResource_DestroyRequested, 0u);
        RenderResourceLists::ReleaseStep(0, 0);
        EXPECT_EQ(sEvents, (std::vector<int>{-1, 1002, -2}));
    }
    { // With no render thread, destruction is immediate.
        RenderThread::Stop();
        K3RenderResource::Destroy(new TestTexture(3));
        EXPECT_EQ(sEvents.back(), -3);
    }
}

TEST_F(RenderResourceListsTest, ResourceMadeDuringAWalkJoinsTheLiveListAfterIt) {
    auto* maker = new TestTexture(1, true);
    TestTexture* made = nullptr;
    maker->mpMakeDuringWalk = &made;
    RenderResourceLists::UpdateAll();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetListIndex(), RenderResourceLists::eLive);
    EXPECT_EQ(RenderResourceLists::GetCount(RenderResourceLists::eCreatedDuringWalk), 0);
    EXPECT_EQ(RenderResourceLists::GetCount(RenderResourceLists::eLive), 2);
    maker->mpMakeDuringWalk = nullptr;
    made->SetFlags(eRenderResource_NoGpuWait);
    K3RenderResource::Destroy(made);
    K3RenderResource::Destroy(maker);
}

TEST_F(RenderResourceListsTest, MarkUsedStampsTheGpuFrame) {
    auto* texture = new TestTexture(1, true);
    GFXPlatformContext_DX11::Get()->EndFrame();
    GFXPlatformContext_DX11::Get()->EndFrame();
    K3RenderResource::MarkUsed(texture, nullptr);  // this thread may use the device
    EXPECT_EQ(texture->GetGpuFrame(), 3u);
    { // Through a frame: a callback the render thread runs at every processing (answer 2).
        LinearHeap heap;
        RenderFrame frame(heap, nullptr, 42, 0);
        RenderThread::Stop();
        RenderThread::SetMultithreaded(true);
        ASSERT_TRUE(RenderThread::Start());  // the main thread no longer holds the device
        RenderThread::ReleaseDevice();
        K3RenderResource::MarkUsed(texture, &frame);
        EXPECT_EQ(texture->GetLastUsed(), 42u);
        K3RenderResource::SetGpuFrame(texture, 0);
        EXPECT_EQ(frame.Process(nullptr, false), eRenderUpdate_Done);
        EXPECT_EQ(texture->GetGpuFrame(), GFXPlatformContext_DX11::GetCurrentFrameNumber());
        K3RenderResource::SetGpuFrame(texture, 0);
        EXPECT_EQ(frame.Process(nullptr, false), eRenderUpdate_Done);  // kept
        EXPECT_NE(texture->GetGpuFrame(), 0u);
        RenderThread::Flush();
    }
    K3RenderResource::Destroy(texture);
}

TEST_F(RenderResourceListsTest, FrameCallbacksKeptBeforeAFailureStayQueued) {
    LinearHeap heap;
    RenderFrame frame(heap, nullptr, 1, 0);
    static std::vector<int> sRuns;
    static int sFailures;
    sRuns.clear();
    sFailures = 1;
    frame.QueueCallback([](void*) { sRuns.push_back(1); return int32_t(2); }, nullptr);   // kept
    frame.QueueCallback([](void*) { sRuns.push_back(2); return int32_t(sFailures-- > 0 ? 0 : 1); }, nullptr);
    frame.QueueCallback([](void*) { sRuns.push_back(3); return int32_t(1); }, nullptr);   // done once
    EXPECT_EQ(frame.Process(nullptr, false), eRenderUpdate_NoMemory);
    EXPECT_EQ(sRuns, (std::vector<int>{1, 2}));
    EXPECT_EQ(frame.Process(nullptr, false), eRenderUpdate_Done);
    EXPECT_EQ(sRuns, (std::vector<int>{1, 2, 1, 2, 3}));
    EXPECT_EQ(frame.Process(nullptr, false), eRenderUpdate_Done);
    EXPECT_EQ(sRuns, (std::vector<int>{1, 2, 1, 2, 3, 1}));  // only the kept one is left
}

TEST_F(RenderResourceListsTest, GpuResourcesReleaseInCascades) {
    auto* parent = new TestBuffer(1);
    K3GFXResource::ModifyRefCount(parent, 1);
    auto* child = new TestBuffer(2, parent);  // holds a reference on the parent
    auto* late = new TestBuffer(3);
    EXPECT_EQ(K3GFXResource::ModifyRefCount(child, 1), 1);
    K3GFXResource::ModifyRefCount(late, 1);
    EXPECT_EQ(GFXResourceLists::GetLiveCount(), 3);
    EXPECT_EQ(parent->SetLastUsedFrame(5), 0u);
    EXPECT_EQ(parent->SetLastUsedFrame(4), 5u);  // never lowered
    EXPECT_EQ(parent->GetLastUsed(), 5u);
    late->RaiseGpuFrame(9);
    K3GFXResource::ModifyRefCount(parent, -1);  // the child still holds it
    EXPECT_EQ(GFXResourceLists::GetPendingCount(), 0);
    K3GFXResource::ModifyRefCount(late, -1);
    K3GFXResource::ModifyRefCount(child, -1);
    EXPECT_EQ(GFXResourceLists::GetPendingCount(), 2);
    // The child goes, its parent arrives and goes in the same step; the late one survives.
    GFXResourceLists::ReleaseStep(10, 8);
    EXPECT_EQ(sEvents, (std::vector<int>{-2, -1}));
    EXPECT_EQ(GFXResourceLists::GetPendingCount(), 1);
    GFXResourceLists::ReleaseStep(10, 9);
    EXPECT_EQ(sEvents, (std::vector<int>{-2, -1, -3}));
    { // Without the lists a count reaching 0 deletes at once.
        GFXResourceLists::Destroy();
        auto* loose = new TestBuffer(4);
        K3GFXResource::ModifyRefCount(loose, 1);
        K3GFXResource::ModifyRefCount(loose, -1);
        EXPECT_EQ(sEvents.back(), -4);
    }
}

// At the lists' end the pending resources are deleted and the live ones, still held, release
// their device objects before the device goes; they are deleted later by their holders.
TEST_F(RenderResourceListsTest, LiveResourcesReleaseTheirDeviceObjectsWhenTheListsGo) {
    auto* held = new TestBuffer(1);
    auto* dropped = new TestBuffer(2);
    K3GFXResource::ModifyRefCount(held, 1);
    K3GFXResource::ModifyRefCount(dropped, 1);
    K3GFXResource::ModifyRefCount(dropped, -1);  // pending release
    GFXResourceLists::Destroy();
    EXPECT_EQ(sEvents, (std::vector<int>{-2, 101}));
    EXPECT_EQ(held->GetListIndex(), -1);
    K3GFXResource::ModifyRefCount(held, -1);  // deleted at once now
    EXPECT_EQ(sEvents, (std::vector<int>{-2, 101, -1}));
}

// At renderer shutdown every resource in the lists, live or waiting for release, gives up its
// device objects before the device goes; the resources themselves stay with their holders.
TEST_F(RenderResourceListsTest, RenderResourcesReleaseTheirDeviceObjectsBeforeTheDeviceGoes) {
    auto* live = new TestTexture(1);
    auto* pending = new TestTexture(2);
    K3RenderResource::SetGpuFrame(pending, 0);
    pending->RaiseLastUsed(10);
    K3RenderResource::Destroy(pending);
    ASSERT_EQ(RenderResourceLists::GetCount(RenderResourceLists::ePendingRelease), 1);
    RenderResourceLists::ReleaseAllDeviceObjects();
    EXPECT_EQ(sEvents, (std::vector<int>{101, 102}));
    EXPECT_EQ(live->GetListIndex(), RenderResourceLists::eLive);  // still listed and alive
    RenderResourceLists::ReleaseStep(10, 5);
    delete live;
}

// A GPU that stops completing frames must not hold the render thread's stop at shutdown: the
// release step that ends it gives up waiting after the limit, says so, and releases. (Should
// the wait have no limit, the watchdog completes the frames after a while and the test fails
// instead of hanging.)
TEST(RenderResourceListsHungGpu, StopGivesUpWaitingForAFrameTheGpuNeverFinishes) {
    ThreadRegistry::Initialize();
    if (!EventPool::Exists())
        EventPool::Create();
    sEvents.clear();
    HeadlessDevice device;
    device.SetFenceMode(HeadlessFenceMode::eManual);
    ASSERT_TRUE(RenderResourceLists::Create());
    ASSERT_NE(GFXPlatformContext_DX11::Create(&device), nullptr);
    RenderThreadHooks hooks;
    hooks.mpReleaseStep = &RenderResourceLists::ReleaseStep;
    RenderThread::SetHooks(hooks);
    RenderThread::FailNextThreadStart();
    K3RenderResource::SetGpuWaitLimit(20);
    {
        ConsoleCapture console;
        ASSERT_TRUE(RenderThread::Start());
        auto* texture = new TestTexture(1);
        K3RenderResource::SetGpuFrame(texture, GFXPlatformContext_DX11::GetCurrentFrameNumber());
        GFXPlatformContext_DX11::Get()->EndFrame();  // submitted, never completed
        K3RenderResource::Destroy(texture);
        EXPECT_EQ(RenderResourceLists::GetCount(RenderResourceLists::ePendingRelease), 1);
        std::mutex lock;
        std::condition_variable done;
        bool stopped = false;
        std::thread watchdog([&] {
            std::unique_lock<std::mutex> guard(lock);
            if (!done.wait_for(guard, std::chrono::seconds(20), [&] { return stopped; }))
                device.CompleteAllFences();
        });
        RenderThread::Stop();
        {
            std::lock_guard<std::mutex> guard(lock);
            stopped = true;
        }
        done.notify_one();
        watchdog.join();
        EXPECT_TRUE(console.Contains("the GPU has not finished frame 1 after 20 ms"));
        EXPECT_EQ(sEvents, (std::vector<int>{1001, -1}));
        EXPECT_EQ(RenderResourceLists::GetCount(RenderResourceLists::ePendingRelease), 0);
    }
    K3RenderResource::SetGpuWaitLimit(K3RenderResource::kGpuWaitLimitMilliseconds);
    RenderThread::SetMultithreaded(true);
    RenderThread::SetHooks(RenderThread::GetDefaultHooks());
    RenderResourceLists::Destroy();
    GFXPlatformContext_DX11::Destroy();
}
