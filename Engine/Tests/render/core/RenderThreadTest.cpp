#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "core/threads/EventPool.h"
#include "core/jobs/Job.h"
#include "core/jobs/JobScheduler.h"
#include "core/memory/LinearHeap.h"
#include "core/threads/Thread.h"
#include "core/threads/ThreadRegistry.h"
#include "core/threads/ThreadScratch.h"
#include "engine/GameEngine.h"
#include "render/core/JobOwnerBase.h"
#include "render/core/RenderFrame.h"
#include "render/core/RenderThread.h"
#include "render/device/RenderDevice.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/lighting/RenderFramePasses.h"
#include "support/engine/ConsoleCapture.h"

namespace {

constexpr uint32_t kOverlayMark = 0xFFFFFFFFu;

// What the render thread drew and announced, as the hooks saw it.
struct Log {
    std::mutex mMutex;
    std::vector<uint32_t> mDrawn;            // frame numbers, in draw order
    std::vector<int32_t> mDrawRoles;         // the role of the drawing thread
    struct Announcement {
        int32_t mListener;
        uint32_t mRetired;
        uint32_t mCompleted;
    };
    std::vector<Announcement> mAnnounced;
    std::vector<uint64_t> mMakeRoomHeap;
    std::atomic<int32_t> mCompletions{0};
    std::atomic<int32_t> mCompletionsOnMain{0};
    std::atomic<bool> mbFlushReturnedOnRenderThread{false};

    void Clear() {
        std::lock_guard<std::mutex> lock(mMutex);
        mDrawn.clear();
        mDrawRoles.clear();
        mAnnounced.clear();
        mMakeRoomHeap.clear();
        mCompletions = 0;
        mCompletionsOnMain = 0;
    }
    std::vector<uint32_t> Drawn() {
        std::lock_guard<std::mutex> lock(mMutex);
        return mDrawn;
    }
    // The frames drawn, with redraws of the same frame folded and overlays left out.
    std::vector<uint32_t> DistinctDrawn() {
        std::vector<uint32_t> out;
        for (uint32_t f : Drawn())
            if (f != kOverlayMark && (out.empty() || out.back() != f))
                out.push_back(f);
        return out;
    }
};

Log sLog;

void RecordDraw(void* user, uint32_t) {
    std::lock_guard<std::mutex> lock(sLog.mMutex);
    sLog.mDrawn.push_back(uint32_t(reinterpret_cast<uintptr_t>(user)));
    sLog.mDrawRoles.push_back(Thread::GetCurrentRole());
}

// Records an announcement, then passes it on to the renderer's own listener.
template <int Listener>
void RecordAnnouncement(uint32_t retired, uint32_t completed) {
    {
        std::lock_guard<std::mutex> lock(sLog.mMutex);
        sLog.mAnnounced.push_back({Listener, retired, completed});
    }
    if (auto* next = RenderThread::GetDefaultHooks().mpAnnounce[Listener])
        next(retired, completed);
}

RenderThreadHooks RecordingHooks() {
    RenderThreadHooks hooks = RenderThread::GetDefaultHooks();
    hooks.mpAnnounce[0] = &RecordAnnouncement<0>;
    hooks.mpAnnounce[1] = &RecordAnnouncement<1>;
    hooks.mpAnnounce[2] = &RecordAnnouncement<2>;
    hooks.mpAnnounce[3] = &RecordAnnouncement<3>;
    hooks.mpMakeRoom = [](uint64_t heap, uint64_t) {
        std::lock_guard<std::mutex> lock(sLog.mMutex);
        sLog.mMakeRoomHeap.push_back(heap);
    };
    return hooks;
}

// Begins the current frame (false when BeginFrame refuses), gives it draw work that logs
// its number and ends its set-up.
bool FillFrame() {
    if (!RenderThread::BeginFrame())
        return false;
    RenderFramePasses* passes = RenderThread::GetCurrentFramePasses();
    EXPECT_NE(passes, nullptr);
    passes->AddDrawWork(&RecordDraw, reinterpret_cast<void*>(uintptr_t(RenderThread::GetCurrentFrameNumber())));
    RenderThread::EndFrameSetup();
    return true;
}

// Fills and submits a frame; answers its number.
uint32_t SubmitOneFrame() {
    const uint32_t number = RenderThread::GetCurrentFrameNumber();
    EXPECT_TRUE(FillFrame());
    RenderThread::SubmitFrame();
    return number;
}

template <class Pred>
bool WaitUntil(Pred pred, int milliseconds = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class RenderThreadHandOver : public testing::Test {
protected:
    void SetUp() override {
        ThreadRegistry::Initialize();  // this thread is the main thread
        if (!EventPool::Exists())
            EventPool::Create();
        sLog.Clear();
        RenderThread::SetHooks(RecordingHooks());
        RenderThread::SetMultithreaded(true);
        ASSERT_NE(GFXPlatformContext_DX11::Create(nullptr), nullptr);  // frames complete as they end
        ASSERT_TRUE(RenderThread::Start());
        RenderThread::ReleaseDevice();
    }
    void TearDown() override {
        RenderThread::Stop();
        EXPECT_FALSE(RenderThread::IsRunning());
        EXPECT_FALSE(RenderThread::HasFailed());  // every wait was answered
        GFXPlatformContext_DX11::Destroy();
        RenderThread::SetHooks(RenderThread::GetDefaultHooks());
        RenderThread::SetMultithreaded(true);
    }
};

}  // namespace

TEST_F(RenderThreadHandOver, FramesAreDrawnInSubmissionOrderOnTheRenderThread) {
    EXPECT_TRUE(RenderThread::IsMultithreaded());
    EXPECT_FALSE(RenderThread::CanUseDevice());  // the render thread may take the device
    const uint32_t current = RenderThread::GetCurrentFrameNumber();
    EXPECT_TRUE(RenderThread::Start());  // running already: nothing changes
    EXPECT_EQ(RenderThread::GetCurrentFrameNumber(), current);
    std::vector<uint32_t> submitted;
    for (int i = 0; i < 6; ++i)
        submitted.push_back(SubmitOneFrame());
    for (size_t i = 1; i < submitted.size(); ++i)
        EXPECT_EQ(submitted[i], submitted[i - 1] + 1);
    RenderThread::Flush();
    EXPECT_TRUE(RenderThread::MainHoldsDevice());
    EXPECT_TRUE(RenderThread::CanUseDevice());
    EXPECT_EQ(RenderThread::GetFramesInFlight(), 0);
    EXPECT_EQ(sLog.DistinctDrawn(), submitted);
    std::lock_guard<std::mutex> lock(sLog.mMutex);
    for (int32_t role : sLog.mDrawRoles)
        EXPECT_EQ(role, eThreadRole_Render);
}

TEST_F(RenderThreadHandOver, NestedFramesShareTheNumberAndGoFirst) {
    const uint32_t number = RenderThread::GetCurrentFrameNumber();
    ASSERT_TRUE(FillFrame());
    EXPECT_EQ(RenderThread::GetStackTop(), 0);
    for (int32_t nested = 1; nested <= 3; ++nested) {
        ASSERT_TRUE(FillFrame());
        EXPECT_EQ(RenderThread::GetStackTop(), nested);
        EXPECT_EQ(RenderThread::GetCurrentFrameNumber(), number);
    }
    EXPECT_FALSE(RenderThread::BeginFrame());  // three nested frames are open
    for (int32_t nested = 3; nested >= 1; --nested) {
        RenderThread::SubmitFrame();
        EXPECT_EQ(RenderThread::GetStackTop(), nested - 1);
    }
    RenderThread::SubmitFrame();
    EXPECT_EQ(RenderThread::GetCurrentFrameNumber(), number + 1);
    RenderThread::Flush();
    const std::vector<uint32_t> drawn = sLog.Drawn();
    ASSERT_GE(drawn.size(), 4u);
    EXPECT_EQ(std::vector<uint32_t>(drawn.begin(), drawn.begin() + 4), std::vector<uint32_t>(4, number));
}

TEST_F(RenderThreadHandOver, FlushWithANestedFrameOpenCollectsTheSlotsThatExist) {
    SubmitOneFrame();  // in flight: drawn, then kept by the render thread
    ASSERT_TRUE(FillFrame());
    ASSERT_TRUE(FillFrame());  // nested: the main thread holds two slots
    ASSERT_EQ(RenderThread::GetStackTop(), 1);
    RenderThread::Flush();  // waits for the two slots it can get, not for three
    EXPECT_TRUE(RenderThread::MainHoldsDevice());
    EXPECT_EQ(RenderThread::GetFramesInFlight(), 0);
    RenderThread::SubmitFrame();
    RenderThread::SubmitFrame();
}

TEST_F(RenderThreadHandOver, HandedBackFrameIsQueuedAgainAheadOfLaterFrames) {
    static std::atomic<bool> sGate{false};
    static std::atomic<int> sCalls{0};
    sGate = false;
    sCalls = 0;
    const uint32_t first = RenderThread::GetCurrentFrameNumber();
    ASSERT_TRUE(FillFrame());
    // Runs out of memory the first time, once the frames behind it are queued.
    RenderThread::GetCurrentFrame()->QueueCallback(
        [](void*) {
            if (sCalls.fetch_add(1) > 0)
                return int32_t(1);
            while (!sGate.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ThreadScratch::AddFailedAllocBytes(100);
            return int32_t(0);
        },
        nullptr);
    RenderThread::SubmitFrame();
    const uint32_t second = SubmitOneFrame();
    const uint32_t third = SubmitOneFrame();
    sGate = true;
    ASSERT_TRUE(WaitUntil([] { return RenderThread::GetFramesInFlight() == 0; }));  // all three handed back
    const uint32_t fourth = SubmitOneFrame();  // the returned frames go first
    RenderThread::Flush();
    EXPECT_EQ(sLog.DistinctDrawn(), (std::vector<uint32_t>{first, second, third, fourth}));
    EXPECT_EQ(sCalls.load(), 2);
    std::lock_guard<std::mutex> lock(sLog.mMutex);
    EXPECT_EQ(sLog.mMakeRoomHeap, std::vector<uint64_t>{33554432u});  // max(2 x 100, 32 MiB)
}

TEST_F(RenderThreadHandOver, CompletionsOfFailedObjectsRunOnTheMainThreadBeforeTheFrameIsDrawn) {
    static JobOwnerBase sObject;
    sObject.Start(JobScheduler::GetCompletedJob(1));  // its creation failed
    ASSERT_TRUE(sObject.IsDone());
    const uint32_t first = RenderThread::GetCurrentFrameNumber();
    ASSERT_TRUE(FillFrame());
    RenderThread::GetCurrentFrame()->QueueObjectWait(
        &sObject,
        [](JobOwnerBase*, void*) {
            ++sLog.mCompletions;
            if (Thread::GetCurrentRole() == eThreadRole_Main)
                ++sLog.mCompletionsOnMain;
            return false;  // dropped
        },
        nullptr);
    RenderThread::SubmitFrame();
    ASSERT_TRUE(WaitUntil([] { return RenderThread::GetFramesInFlight() == 0; }));  // handed back
    const uint32_t second = SubmitOneFrame();
    RenderThread::Flush();
    EXPECT_EQ(sLog.DistinctDrawn(), (std::vector<uint32_t>{first, second}));
    EXPECT_EQ(sLog.mCompletions.load(), 1);
    EXPECT_EQ(sLog.mCompletionsOnMain.load(), 1);
    sObject.Release();
}

TEST_F(RenderThreadHandOver, FrameWaitingForAnObjectIsRetriedBeforeNewerFrames) {
    // A creation job nobody runs: the object stays pending until the test completes it.
    static JobOwnerBase sObject;
    static std::atomic<bool> sCompleted{false};
    sCompleted = false;
    static GenericJob sJob([](void*) {}, nullptr, eJobFlag_Static, Job::kDefaultLane, JobPriority::Now());
    sObject.Start(JobHandleBase(&sJob));
    ASSERT_FALSE(sObject.IsDone());
    const uint32_t first = RenderThread::GetCurrentFrameNumber();
    ASSERT_TRUE(FillFrame());
    RenderThread::GetCurrentFrame()->QueueObjectWait(&sObject, nullptr, nullptr);
    RenderThread::SubmitFrame();
    const uint32_t second = SubmitOneFrame();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a few retries
    EXPECT_TRUE(sLog.DistinctDrawn().empty());
    sObject.Complete(0);
    RenderThread::Flush();
    EXPECT_EQ(sLog.DistinctDrawn(), (std::vector<uint32_t>{first, second}));
    sObject.Release();
}

TEST_F(RenderThreadHandOver, IdlePassesRedrawTheKeptFrameOrTheOverlaysAlone) {
    const uint32_t number = SubmitOneFrame();
    // No new frame: the kept frame is drawn again at least every 0.05 s.
    ASSERT_TRUE(WaitUntil([&] {
        int count = 0;
        for (uint32_t f : sLog.Drawn())
            count += f == number;
        return count >= 3;
    }));
    // With overlay mode 2 the overlays are drawn alone.
    RenderThreadHooks hooks = RecordingHooks();
    hooks.mpOverlayPass = [](RenderFramePasses& passes, float, bool, float) {
        passes.AddDrawWork(&RecordDraw, reinterpret_cast<void*>(uintptr_t(kOverlayMark)));
        return int32_t(2);
    };
    RenderThread::Flush();  // the hooks change while the render thread waits for the device
    RenderThread::SetHooks(hooks);
    sLog.Clear();
    RenderThread::ReleaseDevice();
    ASSERT_TRUE(WaitUntil([] { return sLog.Drawn().size() >= 3; }));
    RenderThread::Flush();
    for (uint32_t f : sLog.Drawn())
        EXPECT_EQ(f, kOverlayMark);
}

TEST_F(RenderThreadHandOver, AnnouncementsGoOutInOrderWithRetiredAndCompletedFrames) {
    const uint32_t number = SubmitOneFrame();
    RenderThread::Flush();
    std::lock_guard<std::mutex> lock(sLog.mMutex);
    ASSERT_GE(sLog.mAnnounced.size(), 4u);
    ASSERT_EQ(sLog.mAnnounced.size() % 4, 0u);
    bool sawFrame = false;
    for (size_t i = 0; i < sLog.mAnnounced.size(); i += 4) {
        for (int32_t k = 0; k < 4; ++k) {
            EXPECT_EQ(sLog.mAnnounced[i + k].mListener, k);
            EXPECT_EQ(sLog.mAnnounced[i + k].mRetired, sLog.mAnnounced[i].mRetired);
            EXPECT_EQ(sLog.mAnnounced[i + k].mCompleted, sLog.mAnnounced[i].mCompleted);
        }
        // The pass that drew the frame retires the one before it when it keeps the frame for
        // redraws, the frame itself when a flush asked for it back.
        const uint32_t retired = sLog.mAnnounced[i].mRetired;
        if ((retired == number - 1 || retired == number) && sLog.mAnnounced[i].mCompleted >= 1)
            sawFrame = true;
    }
    EXPECT_TRUE(sawFrame);
    EXPECT_GE(RenderThread::GetLastCompletedGPUFrame(), 1u);
}

TEST_F(RenderThreadHandOver, DeviceToken) {
    EXPECT_FALSE(RenderThread::MainHoldsDevice());
    RenderThread::SetMultithreaded(true);  // the current value: nothing happens
    EXPECT_FALSE(RenderThread::MainHoldsDevice());
    RenderThread::Flush();
    EXPECT_TRUE(RenderThread::MainHoldsDevice());
    RenderThread::Flush();  // holds it already: returns at once
    { // Other threads may not use the context; a flush on the render thread returns at once.
        bool other = true;
        std::thread([&] { other = RenderThread::CanUseDevice(); }).join();
        EXPECT_FALSE(other);
        ASSERT_TRUE(RenderThread::BeginFrame());
        RenderThread::GetCurrentFramePasses()->AddDrawWork(
            [](void*, uint32_t) {
                RenderThread::Flush();
                sLog.mbFlushReturnedOnRenderThread = RenderThread::CanUseDevice();
            },
            nullptr);
        RenderThread::EndFrameSetup();
        RenderThread::SubmitFrame();
        RenderThread::Flush();
        EXPECT_TRUE(sLog.mbFlushReturnedOnRenderThread.load());
    }
    { // Pause holds the render thread (suspended) until Resume.
        // The engine's render step skips the paused frames without counting them off the
        // frame delay.
        GameEngine::SetFrameDelay(2);
        RenderThread::Pause();
        EXPECT_TRUE(RenderDevice::IsSuspended());
        EXPECT_FALSE(GameEngine::BuildFrameForRenderStep());
        EXPECT_EQ(GameEngine::GetFrameDelay(), 2);
        RenderThread::Resume();
        EXPECT_FALSE(RenderDevice::IsSuspended());
        EXPECT_FALSE(GameEngine::BuildFrameForRenderStep());
        EXPECT_EQ(GameEngine::GetFrameDelay(), 1);
        GameEngine::SetFrameDelay(0);
    }
}

TEST_F(RenderThreadHandOver, WithoutAThreadRenderingRunsOnTheMainThread) {
    RenderThread::Stop();
    RenderThread::FailNextThreadStart();
    {
        ConsoleCapture console;
        ASSERT_TRUE(RenderThread::Start());
        EXPECT_TRUE(console.Contains("could not start the render thread; rendering runs on the main thread"));
    }
    sLog.Clear();
    EXPECT_TRUE(RenderThread::IsRunning());
    EXPECT_FALSE(RenderThread::IsMultithreaded());
    EXPECT_FALSE(RenderThread::IsInUse());
    EXPECT_TRUE(RenderThread::IsRenderingThread());
    EXPECT_TRUE(RenderThread::CanUseDevice());
    const uint32_t first = SubmitOneFrame();  // drawn before SubmitFrame returns
    EXPECT_EQ(sLog.Drawn(), std::vector<uint32_t>{first});
    ASSERT_TRUE(FillFrame());
    ASSERT_TRUE(FillFrame());  // nested, single-threaded
    RenderThread::SubmitFrame();
    RenderThread::SubmitFrame();
    EXPECT_EQ(sLog.Drawn(), (std::vector<uint32_t>{first, first + 1, first + 1}));
    EXPECT_EQ(RenderThread::GetStackTop(), 0);
    {
        std::lock_guard<std::mutex> lock(sLog.mMutex);
        for (int32_t role : sLog.mDrawRoles)
            EXPECT_EQ(role, eThreadRole_Main);
        ASSERT_EQ(sLog.mAnnounced.size(), 12u);
        EXPECT_EQ(sLog.mAnnounced[0].mRetired, first);
    }
    { // Multithreaded rendering cannot be turned on without a thread.
        ConsoleCapture console;
        RenderThread::SetMultithreaded(true);
        EXPECT_FALSE(RenderThread::IsMultithreaded());
    }
}

namespace {

// An overlay pass that blocks the render thread (before or while it holds the device) once
// asked to, until the gate opens.
std::atomic<int> sOverlayPasses{0};
std::atomic<bool> sStall{false};
std::atomic<bool> sStalled{false};
std::atomic<bool> sGate{false};

int32_t StallingOverlayPass(RenderFramePasses&, float, bool, float) {
    ++sOverlayPasses;
    if (sStall.load()) {
        sStalled = true;
        while (!sGate.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return 1;
}

}  // namespace

TEST_F(RenderThreadHandOver, EachWaitForAStalledRenderThreadEndsAtItsLimitWithoutTheDevice) {
    struct Case {
        const char* mName;
        bool mbSingleThreaded;  // the render thread runs, the main thread renders
        void (*mpWait)();
        const char* mpWhat;
    };
    const Case cases[] = {
        {"flush", false, [] { SubmitOneFrame(); EXPECT_FALSE(RenderThread::Flush()); }, "a flush"},
        // The thread took the device in a pass before the one it stalls in, and keeps it.
        {"device", false, [] { EXPECT_FALSE(RenderThread::Flush()); }, "with the device"},
        {"free slot", false, [] { for (int i = 0; i < 5 && !RenderThread::HasFailed(); ++i) SubmitOneFrame(); },
         "with a free frame slot"},
        {"pause", false, [] { RenderThread::Pause(); }, "a pause"},
        {"thread end", true, [] { RenderThread::Stop(); }, "by ending"},
    };
    RenderThread::Stop();
    RenderThreadHooks hooks = RecordingHooks();
    hooks.mpOverlayPass = &StallingOverlayPass;
    RenderThread::SetHooks(hooks);
    RenderThread::SetHandOverWaitLimit(50);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mName);
        sOverlayPasses = 0;
        sStall = sStalled = sGate = false;
        ASSERT_TRUE(RenderThread::Start());
        RenderThread::ReleaseDevice();
        ASSERT_TRUE(WaitUntil([] { return sOverlayPasses.load() >= 2; }));
        if (c.mbSingleThreaded)
            RenderThread::SetMultithreaded(false);
        sStall = true;
        ASSERT_TRUE(WaitUntil([] { return sStalled.load(); }));
        {
            ConsoleCapture console;
            c.mpWait();
            const std::string line = std::string("RenderThread: the render thread did not answer ") + c.mpWhat + " within 50 ms";
            EXPECT_TRUE(console.Contains(line.c_str()));
        }
        EXPECT_TRUE(RenderThread::HasFailed());
        EXPECT_FALSE(RenderThread::IsRunning());
        EXPECT_FALSE(RenderThread::CanUseDevice());  // the left thread holds it
        EXPECT_FALSE(RenderThread::Flush());
        EXPECT_TRUE(GameEngine::IsQuitRequested());
        EXPECT_EQ(GameEngine::GetRequestedExitCode(), 1);
        {
            ConsoleCapture console;
            EXPECT_FALSE(RenderThread::Start());  // never a second thread beside the left one
            EXPECT_TRUE(console.Contains("no other starts"));
        }
        // Answering at last, the left thread ends by itself.
        sGate = true;
        ASSERT_TRUE(RenderThread::ReclaimLeftThread(60000));
        EXPECT_FALSE(RenderThread::HasFailed());
        GameEngine::SetQuitRequested(false);
        RenderThread::SetMultithreaded(true);
    }
    RenderThread::SetHandOverWaitLimit(0);
    RenderThread::SetHooks(RecordingHooks());
    ASSERT_TRUE(RenderThread::Start());
    RenderThread::ReleaseDevice();
}
