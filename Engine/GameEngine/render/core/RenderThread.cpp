#include "render/core/RenderThread.h"
#include "render/defaults/DefaultRenderResources.h"
#include "render/effects/K3EffectCache.h"

#include <algorithm>
#include <atomic>
#include <new>

#include "core/console/ConsoleBase.h"
#include "engine/GameEngine.h"
#include "core/jobs/DeferredCallQueue.h"
#include "render/mesh/texture/K3Texture.h"
#include "core/jobs/JobScheduler.h"
#include "core/memory/LinearHeap.h"
#include "core/threads/Thread.h"
#include "core/threads/ThreadData.h"
#include "os/sync/PlatformSemaphore.h"
#include "os/system/SystemTime.h"
#include "render/core/K3GFXResource.h"
#include "render/draw/DynamicDrawData.h"
#include "render/core/K3RenderResource.h"
#include "containers/LinkedList.h"
#include "render/core/RenderFrame.h"
#include "gpu/GpuDevice.h"
#include "render/device/RenderDevice.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/pool/FrameResourcePool.h"
#include "render/lighting/RenderFramePasses.h"
#include "render/device/BackBufferCapture.h"

// One frame in transit between the main thread and the render thread.
struct RenderFrameSlot {
    RenderFrameSlot* mpPrev = nullptr;
    RenderFrameSlot* mpNext = nullptr;
    // The records the slot's frame draws from (before the heap: the frame on it refers to them).
    DynamicDrawDataList mDynamicDrawData;
    LinearHeap mHeap{RenderThread::kSlotHeapPageSize};
    GFXFrameResourceList mParameterLists[kGFXFrameResourceKinds];
    RenderFrame* mpFrame = nullptr;
    RenderFramePasses* mpPasses = nullptr;
    uint32_t mFailedBytes[2] = {0, 0};
    int32_t mListIndex = -1;
    std::atomic<int32_t> mHandBackCount{0};
    uint32_t mDrawnGPUFrame = 0;
    uint32_t mFrameNumber = 0;
    bool mbBegun = false;
};

namespace {

constexpr int32_t kRenderLane = 1;
constexpr uint32_t kMakeRoomMinimum = 33554432;  // 32 MiB
constexpr float kIdleRedrawSeconds = 0.05f;

std::atomic<bool> sInUse{false};
std::atomic<uint32_t> sSubmittedFrameCounter{2};
std::atomic<bool> sbMultithreaded{true};
std::atomic<bool> sbFailNextThreadStart{false};
std::atomic<uint32_t> sWaitLimitMs{RenderThread::kHandOverWaitLimitMs};
// Set when the render thread did not answer a hand-over wait; cleared only by ReclaimLeftThread.
std::atomic<bool> sbFailed{false};
RenderThreadHooks sHooks = RenderThread::GetDefaultHooks();

// The slot lists, linked through the slots' first two words.
using SlotList = LinkedList<RenderFrameSlot>;

double SecondsSince(uint64_t then) {
    return double(ReadHighResolutionCounter() - then) / double(GetHighResolutionFrequency());
}

uint32_t WaitLimit() {
    return sWaitLimitMs.load();
}

void PumpMessages() {
    if (sHooks.mpPumpMessages != nullptr)
        sHooks.mpPumpMessages();
}

}  // namespace

struct RenderThread::Impl {
    RenderFrameSlot mSlots[kSlotCount];
    LinearHeap mThreadHeap{kThreadHeapPageSize};
    RenderPresentRecord mPresent[4];
    int32_t mPresentIndex = 0;
    RenderFrameSlot* mStack[kSlotCount + 1] = {};  // 0-3: the main thread's slots; 4: being drawn
    SlotList mLists[3];                             // 0 free, 1 returned, 2 queued
    CriticalSection mListLocks[3]{CriticalSection(4000), CriticalSection(4000), CriticalSection(4000)};
    std::atomic<int32_t> mStackTop{0};
    SlotList mFlushList;
    std::atomic<int32_t> mFlushDepth{0};
    PlatformSemaphore mFramesQueued{0};
    PlatformSemaphore mFreeSlots{kSlotCount - 1};
    PlatformSemaphore mDeviceLock{0};
    PlatformSemaphore mPauseAck{0};
    std::atomic<int32_t> mFramesInFlight{0};
    std::atomic<uint32_t> mLastCompletedGPUFrame{0};
    CriticalSection mResourceLock{4000};
    std::atomic<int32_t> mBusyDepth{0};
    std::atomic<int32_t> mRunning{0};
    std::atomic<int32_t> mMainWantsDevice{0};
    std::atomic<int32_t> mFlushRequested{0};
    std::atomic<int32_t> mPauseRequested{0};
    // Counts of mFramesQueued posted only to wake the render thread, not for a frame.
    std::atomic<int32_t> mWakes{0};
    std::atomic<bool> mbMainHoldsDevice{true};
    std::atomic<bool> mbRenderHoldsDevice{false};
    Thread* mpThread = nullptr;

    Impl() {
        mStack[0] = &mSlots[0];
        for (int32_t i = 1; i < kSlotCount; ++i) {
            mSlots[i].mListIndex = 0;
            mLists[0].Append(&mSlots[i]);
        }
    }

    RenderFrameSlot* Current() { return mStack[mStackTop.load()]; }

    // Rewinds a slot's heap and gives it a new RenderFrame for frame `n`, GPU frame `g`.
    void ResetSlot(RenderFrameSlot* slot, uint32_t n, uint32_t g) {
        slot->mpFrame = nullptr;
        slot->mpPasses = nullptr;
        slot->mHeap.Reset();
        slot->mFrameNumber = n;
        slot->mFailedBytes[0] = slot->mFailedBytes[1] = 0;
        slot->mbBegun = false;
        slot->mpFrame = slot->mHeap.New<RenderFrame>(slot->mHeap, slot->mParameterLists, n, g);
        if (slot->mpFrame != nullptr)
            slot->mpFrame->SetDynamicDrawDataList(&slot->mDynamicDrawData);
    }

    bool BeginPasses(RenderFrameSlot* slot) {
        if (slot->mpPasses != nullptr)
            return false;
        slot->mpPasses = slot->mHeap.New<RenderFramePasses>(slot->mHeap, slot->mFrameNumber, slot->mpFrame, slot->mParameterLists);
        if (slot->mpPasses == nullptr)
            return false;
        slot->mpPasses->SetFrameParameters();
        slot->mbBegun = true;
        return true;
    }

    // Takes list k whole, under its lock; the slots are in no list afterwards.
    SlotList TakeList(int32_t k) {
        SlotList taken;
        {
            CriticalSectionGuard guard(mListLocks[k]);
            std::swap(taken, mLists[k]);
        }
        for (RenderFrameSlot* s = taken.mpHead; s != nullptr; s = s->mpNext)
            s->mListIndex = -1;
        return taken;
    }

    // Moves every slot of `source` to the end of list k, in order.
    void MoveInto(SlotList& source, int32_t k) {
        CriticalSectionGuard guard(mListLocks[k]);
        while (RenderFrameSlot* s = source.PopHead()) {
            s->mListIndex = k;
            mLists[k].Append(s);
        }
    }

    RenderFrameSlot* PopFree() {
        CriticalSectionGuard guard(mListLocks[0]);
        RenderFrameSlot* slot = mLists[0].PopHead();
        if (slot != nullptr)
            slot->mListIndex = -1;
        return slot;
    }

    // Takes one count of a semaphore on the main thread (or a flushing thread), pumping
    // window messages between waits. With a time-out (ms, 0 for none) false when it passes.
    static bool WaitPumping(PlatformSemaphore& semaphore, uint32_t timeout) {
        const uint32_t start = ReadMillisecondTimer();
        for (;;) {
            uint32_t step = 100;
            if (timeout != 0) {
                const uint32_t elapsed = ReadMillisecondTimer() - start;
                if (elapsed >= timeout)
                    return false;
                step = std::min(step, timeout - elapsed);
            }
            if (semaphore.Wait(step))
                return true;
            PumpMessages();
        }
    }

    void HandleReturnedFrames(const SlotList& slots) {
        uint64_t heap = 0, video = 0;
        for (RenderFrameSlot* s = slots.mpHead; s != nullptr; s = s->mpNext) {
            heap += s->mFailedBytes[0];
            video += s->mFailedBytes[1];
        }
        // Only frames that came back ask for room: an empty take (every submitted frame) would
        // have the cache unload at least 32 MiB each time.
        if (slots.mCount > 0 && sHooks.mpMakeRoom != nullptr) {
            const int64_t budget = sHooks.mpGetVideoMemoryBudget != nullptr ? sHooks.mpGetVideoMemoryBudget() : 0;
            if (budget > 0)
                sHooks.mpMakeRoom(std::max<uint64_t>(2 * heap, kMakeRoomMinimum), std::max<uint64_t>(2 * video, kMakeRoomMinimum));
            else
                sHooks.mpMakeRoom(std::max<uint64_t>(2 * (heap + video), kMakeRoomMinimum), 0);
        }
        for (RenderFrameSlot* s = slots.mpHead; s != nullptr; s = s->mpNext)
            if (s->mpFrame != nullptr)
                s->mpFrame->RunCompletions();
    }

    // Takes a free slot; frames handed back meanwhile are queued again. Null when the time-out
    // (ms) passes first, or when the frames queued again do not free a slot within the limit.
    RenderFrameSlot* AcquireFreeSlot(uint32_t timeout) {
        if (!WaitPumping(mFreeSlots, timeout))
            return nullptr;
        for (;;) {
            if (RenderFrameSlot* slot = PopFree())
                return slot;
            // The count was a returned slot's: queue the returned frames again.
            SlotList taken = TakeList(1);
            for (int32_t i = 1; i < taken.mCount; ++i)
                mFreeSlots.WaitInfinite();
            HandleReturnedFrames(taken);
            if (taken.mCount > 0) {
                const int32_t n = taken.mCount;
                mFramesInFlight.fetch_add(n);
                MoveInto(taken, 2);
                mFramesQueued.Post(n);
            }
            if (!WaitPumping(mFreeSlots, WaitLimit()))
                return nullptr;
        }
    }

    // Wakes the render thread from its wait for frames, so that a flush or a device request
    // is seen now instead of at the end of its idle wait.
    void WakeRenderThread() {
        if (mpThread == nullptr)
            return;
        mWakes.fetch_add(1);
        mFramesQueued.Post();
    }

    // Render thread: true when the count just taken from mFramesQueued was a wake. Counts are
    // alike, so a frame's count taken first leaves the wake's for the frame.
    bool TakeWake() {
        int32_t wakes = mWakes.load();
        while (wakes > 0)
            if (mWakes.compare_exchange_weak(wakes, wakes - 1))
                return true;
        return false;
    }

    void MainGivesUpDevice() {
        if (mbMainHoldsDevice.exchange(false))
            mDeviceLock.Post();
    }

    // False when the render thread did not give the device up within the limit.
    bool MainTakesDevice() {
        mMainWantsDevice.store(1);
        if (!mbMainHoldsDevice.load()) {
            WakeRenderThread();
            if (!WaitPumping(mDeviceLock, WaitLimit()))
                return false;
            mbMainHoldsDevice.store(true);
        }
        return true;
    }

    void RenderTakesDevice() {
        if (!mbRenderHoldsDevice.load()) {
            mDeviceLock.WaitInfinite();
            mbRenderHoldsDevice.store(true);
        }
    }

    void RenderGivesUpDevice() {
        if (mbRenderHoldsDevice.exchange(false))
            mDeviceLock.Post();
    }

    // Render thread: gives a slot back to the free list, its parameter lists to the pool.
    void GiveBack(RenderFrameSlot* slot) {
        FrameResourcePool::ReturnFrameResourcesAt(slot->mParameterLists, slot->mDrawnGPUFrame);
        // The frame is rendered and will not be drawn again: its dynamic draw records are free.
        ReleaseFrameDynamicDrawData(&slot->mDynamicDrawData);
        {
            CriticalSectionGuard guard(mListLocks[0]);
            slot->mListIndex = 0;
            mLists[0].Append(slot);
        }
        mFreeSlots.Post();
        mFramesInFlight.fetch_sub(1);
    }

    // Render thread: hands a frame back to the main thread, with every frame queued behind it.
    void HandBack(RenderFrameSlot* slot) {
        SlotList taken = TakeList(2);
        for (int32_t i = 0; i < taken.mCount; ++i)
            mFramesQueued.WaitInfinite();
        FrameResourcePool::ReturnFrameResourcesAt(slot->mParameterLists, slot->mDrawnGPUFrame);
        taken.Prepend(slot);
        const int32_t n = taken.mCount;
        MoveInto(taken, 1);
        mFreeSlots.Post(n);
        mFramesInFlight.fetch_sub(n);
    }

    void Announce(uint32_t retired, uint32_t completed) {
        for (auto* announce : sHooks.mpAnnounce)
            if (announce != nullptr)
                announce(retired, completed);
    }

    // Draws a frame on the calling thread (rendering single-threaded) and readies the slot
    // for the next one.
    void DrawInline(RenderFrameSlot* slot);
    void RunLoop();
};

namespace {
RenderThread::Impl* spImpl = nullptr;
// The object of a render thread left running by a failed wait (its thread still uses it).
RenderThread::Impl* spLeftImpl = nullptr;

// The render thread did not answer a hand-over wait within its limit. These waits were meant to
// last until it answers; they have a limit because waiting on would hang the game, and going on
// as if the thread had answered would let two threads use the device's context. So it is left as
// it is, with the device and its object (it ends by itself should it ever answer), the
// operations act as if there were no render thread while the main thread may not use the
// device, and the game ends through its quit path with a failure.
void LeaveStalledThread(const char* what) {
    RenderThread::Impl& rt = *spImpl;
    ConsolePrintf("RenderThread: the render thread did not answer %s within %u ms; it is left with the device "
                  "and the game ends\n",
                  what, WaitLimit());
    rt.mRunning.store(0);
    rt.mMainWantsDevice.store(0);
    rt.mPauseRequested.store(0);  // a pause it takes later must not hold it for ever
    rt.mFramesQueued.Post();
    spLeftImpl = spImpl;
    spImpl = nullptr;
    sbFailed.store(true);
    GameEngine::RequestQuit(1);
}

void MainThreadStep() {
    if (sHooks.mpMainThreadStep != nullptr)
        sHooks.mpMainThreadStep();
}

// Makes the platform context's frame end after a drawn frame and reads how far the GPU is.
void EndDrawnFrame() {
    if (GFXPlatformContext_DX11* context = GFXPlatformContext_DX11::Get())
        context->EndFrame();
}

bool DeviceIsLost() {
    GpuDevice* device = RenderDevice::GetDevice();
    return device != nullptr && device->GetStatus() != GpuResult::eOk;
}

uint32_t RetireGPUFrames() {
    GFXPlatformContext_DX11* context = GFXPlatformContext_DX11::Get();
    return context != nullptr ? context->RetireFrames(0, false) : 0;
}
}  // namespace

void RenderThread::Impl::DrawInline(RenderFrameSlot* slot) {
    const uint32_t g = GFXPlatformContext_DX11::GetCurrentFrameNumber();
    if (slot->mpFrame != nullptr) {
        RenderFrameUpdateResult result = slot->mpFrame->Process(slot->mFailedBytes, true);
        if (result == eRenderUpdate_NoMemory) {
            SlotList one;
            one.Append(slot);
            HandleReturnedFrames(one);
            one.PopHead();
            result = slot->mpFrame->Process(slot->mFailedBytes, true);
        }
        if (result != eRenderUpdate_Done && slot->mpPasses != nullptr) {
            ConsolePrintf("RenderThread: frame %u dropped: its resource updates failed\n", slot->mFrameNumber);
            slot->mpPasses->Discard(g);
            slot->mpPasses = nullptr;
        }
    }
    bool drawn = false;
    if (slot->mpPasses != nullptr) {
        slot->mDrawnGPUFrame = g;
        RenderPresentRecord& record = mPresent[mPresentIndex];
        mPresentIndex = (mPresentIndex + 1) % 4;
        record = {};
        drawn = slot->mpPasses->Draw(&record, nullptr, g);
        if (drawn && !slot->mpPasses->mbSuppressPresent)
            RenderDevice::Present();
        if (drawn)
            EndDrawnFrame();
    }
    if (sHooks.mpTextureStep != nullptr)
        sHooks.mpTextureStep();
    const uint32_t k = RetireGPUFrames();
    mLastCompletedGPUFrame.store(k);
    MainThreadStep();
    Announce(slot->mFrameNumber, k);
    FrameResourcePool::ReturnFrameResourcesAt(slot->mParameterLists, g);
}

bool RenderThread::Start() {
    if (spImpl != nullptr)
        return true;  // started already: never a second thread on the same slots
    if (sbFailed.load()) {
        ConsolePrintf("RenderThread: a render thread that stopped answering still holds the device; no other starts\n");
        return false;
    }
    spImpl = new (std::nothrow) Impl;
    if (spImpl == nullptr) {
        ConsolePrintf("RenderThread: could not create the render thread object; nothing will be rendered\n");
        return false;
    }
    Impl& rt = *spImpl;
    rt.mRunning.store(1);
    ThreadParams params;
    params.mName = "RenderThread";
    params.mpEntry = &RenderThread::Run;
    params.mpArgument = &rt;
    params.mRole = eThreadRole_Render;
    params.mStackSize = 64 << 10;
    params.mScratchSize = 128 << 10;
    if (!sbFailNextThreadStart.exchange(false) && sbMultithreaded.load())
        rt.mpThread = Thread::Create(params);
    if (rt.mpThread == nullptr) {
        if (sbMultithreaded.load())
            ConsolePrintf("RenderThread: could not start the render thread; rendering runs on the main thread\n");
        rt.mRunning.store(0);
        sbMultithreaded.store(false);
    }
    SetInUse(rt.mpThread != nullptr);
    rt.ResetSlot(rt.mStack[0], sSubmittedFrameCounter.fetch_add(1), rt.mLastCompletedGPUFrame.load());
    return true;
}

void RenderThread::Stop() {
    if (spImpl == nullptr)
        return;
    Impl& rt = *spImpl;
    SubmitFrame();
    if (!Flush())
        return;  // the render thread was left
    if (rt.mpThread != nullptr) {
        rt.mRunning.store(0);
        rt.mMainWantsDevice.store(0);
        rt.MainGivesUpDevice();
        rt.mFramesQueued.Post();
        // Shutdown goes on without the device when the thread does not end: nothing the slots
        // hold is discarded or released, as the thread may still draw it.
        if (!rt.mpThread->WaitFor(WaitLimit())) {
            LeaveStalledThread("by ending");
            return;
        }
        rt.mpThread->Join();
        if (!rt.MainTakesDevice()) {
            LeaveStalledThread("with the device");
            return;
        }
    }
    const uint32_t f = GFXPlatformContext_DX11::GetCurrentFrameNumber();
    for (RenderFrameSlot& slot : rt.mSlots)
        if (slot.mpPasses != nullptr)
            slot.mpPasses->Discard(f);
    delete rt.mpThread;
    spImpl = nullptr;
    SetInUse(false);
    for (RenderFrameSlot& slot : rt.mSlots) {
        FrameResourcePool::ReturnFrameResources(slot.mParameterLists);
        slot.mpFrame = nullptr;
        slot.mpPasses = nullptr;
    }
    delete &rt;
    MainThreadStep();
    if (sHooks.mpReleaseStep != nullptr)
        sHooks.mpReleaseStep(sSubmittedFrameCounter.load() + 1, f);
}

bool RenderThread::IsRunning() {
    return spImpl != nullptr;
}

void RenderThread::SetMultithreaded(bool multithreaded) {
    if (sbMultithreaded.load() == multithreaded)
        return;
    if (multithreaded && spImpl != nullptr && spImpl->mpThread == nullptr) {
        ConsolePrintf("RenderThread: no render thread is running; rendering stays on the main thread\n");
        return;
    }
    SubmitFrame();
    if (!Flush())
        return;  // the render thread was left: the main thread may not draw
    sbMultithreaded.store(multithreaded);
    SetInUse(multithreaded && spImpl != nullptr);
}

bool RenderThread::IsMultithreaded() {
    return sbMultithreaded.load() && spImpl != nullptr;
}

bool RenderThread::CanUseDevice() {
    const int32_t role = Thread::GetCurrentRole();
    if (role == eThreadRole_Render)
        return true;
    if (role != eThreadRole_Main || sbFailed.load())
        return false;
    return !(sbMultithreaded.load() && spImpl != nullptr && !spImpl->mbMainHoldsDevice.load());
}

bool RenderThread::IsMainThread() {
    return Thread::GetCurrentRole() == eThreadRole_Main;
}

LinearHeap* RenderThread::GetCurrentFrameHeap() {
    return spImpl != nullptr ? &spImpl->Current()->mHeap : nullptr;
}

RenderFrame* RenderThread::GetCurrentFrame() {
    return spImpl != nullptr ? spImpl->Current()->mpFrame : nullptr;
}

RenderFramePasses* RenderThread::GetCurrentFramePasses() {
    return spImpl != nullptr ? spImpl->Current()->mpPasses : nullptr;
}

uint32_t RenderThread::GetCurrentFrameNumber() {
    return spImpl != nullptr ? spImpl->Current()->mFrameNumber : 0;
}

bool RenderThread::IsFrameBegun() {
    return spImpl != nullptr && spImpl->Current()->mbBegun;
}

void RenderThread::EndFrameSetup() {
    if (spImpl != nullptr)
        spImpl->Current()->mbBegun = false;
}

CriticalSection* RenderThread::GetResourceLock(bool none) {
    return none || spImpl == nullptr ? nullptr : &spImpl->mResourceLock;
}

bool RenderThread::BeginFrame() {
    if (spImpl == nullptr || spImpl->mBusyDepth.load() != 0)
        return false;
    // A frame's dynamic draws take the default quad list without asking for it.
    DefaultRenderResources::WaitForBuffers();
    Impl& rt = *spImpl;
    const int32_t top = rt.mStackTop.load();
    if (rt.Current()->mpPasses != nullptr && top < kSlotCount - 1) {
        RequeueReturnedFrames();
        RenderFrameSlot* slot = rt.AcquireFreeSlot(WaitLimit());
        if (slot == nullptr) {
            LeaveStalledThread("with a free frame slot");
            return false;
        }
        rt.ResetSlot(slot, sSubmittedFrameCounter.load() - 1, rt.mLastCompletedGPUFrame.load());
        rt.mStack[top + 1] = slot;
        rt.mStackTop.store(top + 1);
    }
    return rt.BeginPasses(rt.Current());
}

void RenderThread::RequeueReturnedFrames() {
    if (spImpl == nullptr || !sbMultithreaded.load() || spImpl->mBusyDepth.load() != 0)
        return;
    Impl& rt = *spImpl;
    rt.mBusyDepth.fetch_add(1);
    SlotList taken = rt.TakeList(1);
    for (int32_t i = 0; i < taken.mCount; ++i)
        rt.mFreeSlots.WaitInfinite();
    rt.HandleReturnedFrames(taken);
    ReleaseDevice();
    MainThreadStep();
    if (taken.mCount > 0) {
        const int32_t n = taken.mCount;
        rt.mFramesInFlight.fetch_add(n);
        rt.MoveInto(taken, 2);
        rt.mFramesQueued.Post(n);
    }
    rt.mBusyDepth.fetch_sub(1);
}

void RenderThread::SubmitFrame() {
    if (spImpl == nullptr)
        return;
    Impl& rt = *spImpl;
    rt.mBusyDepth.fetch_add(1);
    const int32_t top = rt.mStackTop.load();
    if (!sbMultithreaded.load()) {
        // Single-threaded: draw the frame here and now.
        rt.DrawInline(rt.Current());
        if (top > 0) {
            RenderFrameSlot* slot = rt.Current();
            rt.ResetSlot(slot, slot->mFrameNumber, rt.mLastCompletedGPUFrame.load());
            rt.mStackTop.store(top - 1);
            CriticalSectionGuard guard(rt.mListLocks[0]);
            slot->mListIndex = 0;
            rt.mLists[0].Append(slot);
            rt.mFreeSlots.Post();
        } else {
            rt.ResetSlot(rt.Current(), sSubmittedFrameCounter.fetch_add(1), rt.mLastCompletedGPUFrame.load());
        }
        rt.mBusyDepth.fetch_sub(1);
        return;
    }
    SlotList taken = rt.TakeList(1);
    for (int32_t i = 0; i < taken.mCount; ++i)
        rt.mFreeSlots.WaitInfinite();
    rt.HandleReturnedFrames(taken);
    rt.mMainWantsDevice.store(0);
    rt.MainGivesUpDevice();
    taken.Append(rt.Current());
    MainThreadStep();
    const int32_t n = taken.mCount;
    rt.mFramesInFlight.fetch_add(n);
    rt.MoveInto(taken, 2);
    rt.mFramesQueued.Post(n);
    if (top > 0) {
        rt.mStackTop.store(top - 1);
    } else {
        RenderFrameSlot* slot = rt.AcquireFreeSlot(WaitLimit());
        if (slot == nullptr) {
            rt.mBusyDepth.fetch_sub(1);
            LeaveStalledThread("with a free frame slot");
            return;
        }
        rt.ResetSlot(slot, sSubmittedFrameCounter.fetch_add(1), rt.mLastCompletedGPUFrame.load());
        rt.mStack[0] = slot;
    }
    rt.mBusyDepth.fetch_sub(1);
}

void RenderThread::IdleUpdate() {
    if (spImpl == nullptr || spImpl->mBusyDepth.load() > 0)
        return;
    Impl& rt = *spImpl;
    RequeueReturnedFrames();
    if (!sbMultithreaded.load()) {
        if (sHooks.mpReleaseStep != nullptr)
            sHooks.mpReleaseStep(sSubmittedFrameCounter.load() - 1, GFXPlatformContext_DX11::GetCurrentFrameNumber());
        return;
    }
    rt.mBusyDepth.fetch_add(1);
    MainThreadStep();
    ReleaseDevice();
    rt.mBusyDepth.fetch_sub(1);
}

void RenderThread::ReleaseDevice() {
    if (spImpl == nullptr)
        return;
    spImpl->mMainWantsDevice.store(0);
    spImpl->MainGivesUpDevice();
}

bool RenderThread::Flush() {
    const int32_t role = Thread::GetCurrentRole();
    if (role == eThreadRole_Render)
        return true;
    if (spImpl == nullptr)
        return !sbFailed.load();
    Impl& rt = *spImpl;
    if (role == eThreadRole_Main && (!sbMultithreaded.load() || rt.mbMainHoldsDevice.load()))
        return true;
    rt.mFlushDepth.fetch_add(1);
    if (rt.mFramesInFlight.load() > 0) {
        rt.mFlushRequested.store(1);
        rt.WakeRenderThread();
        ReleaseDevice();
        // Every slot the main thread does not hold comes back: three, less the nested frames
        // the main thread has open.
        const int32_t expected = kSlotCount - 1 - rt.mStackTop.load();
        const uint32_t start = ReadMillisecondTimer();
        while (rt.mFlushList.mCount < expected) {
            if (RenderFrameSlot* slot = rt.AcquireFreeSlot(20))
                rt.mFlushList.Append(slot);
            else if (ReadMillisecondTimer() - start >= WaitLimit()) {
                rt.mFlushDepth.fetch_sub(1);
                LeaveStalledThread("a flush");
                return false;
            }
        }
        if (rt.mFlushDepth.load() == 1) {
            const int32_t n = rt.mFlushList.mCount;
            rt.MoveInto(rt.mFlushList, 0);
            if (n > 0)
                rt.mFreeSlots.Post(n);
        }
    }
    if (!rt.MainTakesDevice()) {
        rt.mFlushDepth.fetch_sub(1);
        LeaveStalledThread("with the device");
        return false;
    }
    rt.mFlushRequested.store(0);
    rt.mFlushDepth.fetch_sub(1);
    return true;
}

void RenderThread::Pause() {
    if (spImpl == nullptr || spImpl->mpThread == nullptr)
        return;
    Impl& rt = *spImpl;
    if (rt.mPauseRequested.exchange(1) == 0) {
        rt.mMainWantsDevice.store(0);
        rt.MainGivesUpDevice();
        if (!rt.mPauseAck.Wait(WaitLimit()))
            LeaveStalledThread("a pause");
    }
}

void RenderThread::Resume() {
    if (spImpl == nullptr || spImpl->mPauseRequested.load() == 0)
        return;
    Impl& rt = *spImpl;
    rt.mMainWantsDevice.store(0);
    rt.MainGivesUpDevice();
    rt.mPauseRequested.store(0);
    if (!rt.mPauseAck.Wait(WaitLimit()))
        LeaveStalledThread("a resume");
}

void RenderThread::Run(void* argument) {
    static_cast<Impl*>(argument)->RunLoop();
}

void RenderThread::Impl::RunLoop() {
    uint64_t lastPass = ReadHighResolutionCounter();
    uint64_t lastDraw = lastPass;
    uint32_t passFrame = 1;
    uint32_t lastDrawn = 1;
    RenderFrameSlot* kept = nullptr;
    RenderFrameSlot* retry = nullptr;
    GFXFrameResourceList localLists[kGFXFrameResourceKinds];
    for (;;) {
        // 1. Wait for a frame, or for the idle redraw.
        bool woken = false;
        float dt = 0.0f;
        for (;;) {
            if (retry != nullptr) {
                Thread::Sleep(4);
                woken = true;
            } else {
                woken = mFramesQueued.Wait(20) && !TakeWake();
            }
            if (mRunning.load() == 0) {
                RenderGivesUpDevice();
                return;
            }
            dt = float(SecondsSince(lastPass));
            if (dt >= kIdleRedrawSeconds || woken)
                break;
            if (kept != nullptr && mFlushRequested.load() != 0) {
                GiveBack(kept);
                kept = nullptr;
            }
            if (mMainWantsDevice.load() != 0)
                RenderGivesUpDevice();
        }
        // 2. Pause.
        if (mPauseRequested.load() != 0) {
            RenderTakesDevice();
            RenderDevice::SetSuspended(true);
            mPauseAck.Post();
            while (mPauseRequested.load() != 0)
                Thread::Sleep(500);
            RenderDevice::SetSuspended(false);
            mPauseAck.Post();
        }
        lastPass = ReadHighResolutionCounter();
        // 4. The slot to draw.
        RenderFrameSlot* slot = nullptr;
        if (retry != nullptr) {
            slot = retry;
            retry = nullptr;
        } else if (woken) {
            CriticalSectionGuard guard(mListLocks[2]);
            slot = mLists[2].PopHead();
            if (slot != nullptr)
                slot->mListIndex = -1;
        }
        if (slot != nullptr)
            passFrame = slot->mFrameNumber;
        // 5. The render thread's own frame and passes for this pass.
        for (GFXFrameResourceList& list : localLists)
            list.Clear();
        RenderFrame* ownFrame = mThreadHeap.New<RenderFrame>(mThreadHeap, localLists, passFrame, mLastCompletedGPUFrame.load());
        RenderFramePasses* ownPasses =
            ownFrame != nullptr ? mThreadHeap.New<RenderFramePasses>(mThreadHeap, passFrame, ownFrame, localLists) : nullptr;
        // 6-8. Overlays.
        int32_t overlayMode = 1;
        if (ownPasses != nullptr && sHooks.mpOverlayPass != nullptr)
            overlayMode = sHooks.mpOverlayPass(*ownPasses, dt, woken, float(SecondsSince(lastDraw)));
        if (woken)
            lastDraw = ReadHighResolutionCounter();
        if (ownPasses != nullptr)
            ownPasses->Finalise();
        // 9-12. Take the device, run the job work, read the GPU frame.
        RenderTakesDevice();
        mStack[kSlotCount] = slot;
        RenderThread::RunPendingJobWork();
        const uint32_t g = GFXPlatformContext_DX11::GetCurrentFrameNumber();
        // 13. The frame's resource updates.
        bool handedBack = false;
        bool slotDrawn = false;
        bool drawn = false;
        RenderFramePasses* drawnPasses = nullptr;
        if (slot != nullptr && slot->mpFrame != nullptr) {
            const RenderFrameUpdateResult result = slot->mpFrame->Process(slot->mFailedBytes, false);
            if (result == eRenderUpdate_Done)
                K3Texture::AdvanceRenderFrameCounter();  // streaming marks compare with it
            if (result == eRenderUpdate_NoMemory && DeviceIsLost()) {
                // Nothing can be made on a lost device: the frame is dropped, not handed back to
                // fail again for ever, and the render step makes a new device.
                if (slot->mpPasses != nullptr)
                    slot->mpPasses->Discard(g);
                slot->mpPasses = nullptr;
                RenderDevice::SetPendingChange(true);
            } else if (result == eRenderUpdate_NoMemory) {
                slot->mHandBackCount.fetch_add(1);
                handedBack = true;
            } else if (result == eRenderUpdate_NotReady) {
                retry = slot;
                slot = nullptr;
            }
        }
        if (!handedBack) {
            // 14. The render thread's own updates.
            if (ownFrame != nullptr && ownFrame->Process(nullptr, true) != eRenderUpdate_Done)
                ownPasses = nullptr;
            // 15. Draw.
            RenderPresentRecord& record = mPresent[mPresentIndex];
            mPresentIndex = (mPresentIndex + 1) % 4;
            record = {};
            if (slot != nullptr && slot->mpPasses != nullptr) {
                slot->mDrawnGPUFrame = g;
                drawnPasses = slot->mpPasses;
                drawn = drawnPasses->Draw(&record, ownPasses, g);
                slotDrawn = drawn;
            } else if (slot == nullptr && kept != nullptr && overlayMode == 1 && kept->mpPasses != nullptr) {
                kept->mDrawnGPUFrame = g;
                drawnPasses = kept->mpPasses;
                drawn = drawnPasses->Draw(&record, ownPasses, g);
            } else if (overlayMode == 2 && ownPasses != nullptr) {
                drawnPasses = ownPasses;
                drawn = ownPasses->Draw(&record, nullptr, g);
            } else if (ownPasses != nullptr) {
                ownPasses->Discard(g);
            }
            // 16-18.
            if (slot != nullptr)
                slot->mpFrame = nullptr;
            if (sHooks.mpTextureStep != nullptr)
                sHooks.mpTextureStep();
            if (slotDrawn && !drawnPasses->mbSuppressPresent)
                BackBufferCapture::OnDrawn(passFrame);
            if (drawn && !drawnPasses->mbSuppressPresent)
                RenderDevice::Present();
            if (drawn)
                EndDrawnFrame();
        }
        // 19.
        FrameResourcePool::ReturnFrameResourcesAt(localLists, g);
        // 20.
        const bool keep = slotDrawn && !drawnPasses->mbSuppressPresent && mFlushRequested.load() == 0;
        if (drawn)
            lastDrawn = passFrame;
        // 21-23. Tell the resource layers which frames are finished.
        const uint32_t k = RetireGPUFrames();
        mLastCompletedGPUFrame.store(k);
        const uint32_t retired = kept != nullptr    ? kept->mFrameNumber - 1
                                 : retry != nullptr ? retry->mFrameNumber - 1
                                                    : lastDrawn - (keep ? 1 : 0);
        Announce(retired, k);
        // 24.
        mStack[kSlotCount] = nullptr;
        if (mMainWantsDevice.load() != 0)
            RenderGivesUpDevice();
        // 25. Where the slot goes.
        if (handedBack) {
            HandBack(slot);
        } else if (slot != nullptr && keep) {
            if (kept != nullptr)
                GiveBack(kept);
            kept = slot;
        } else if (slot != nullptr) {
            // A newer frame was drawn: the kept one must not be redrawn after it.
            if (slotDrawn && kept != nullptr) {
                GiveBack(kept);
                kept = nullptr;
            }
            GiveBack(slot);
        } else if (kept != nullptr && mFlushRequested.load() != 0) {
            GiveBack(kept);
            kept = nullptr;
        }
        // 26.
        mThreadHeap.Reset();
        FrameResourcePool::ReturnFrameResources(localLists);
    }
}

RenderThreadHooks RenderThread::GetDefaultHooks() {
    RenderThreadHooks hooks;
    hooks.mpAnnounce[RenderThreadHooks::eEffectCache] = &K3EffectCache::FrameListener;
    hooks.mpAnnounce[RenderThreadHooks::eDynamicDrawData] = &DynamicDrawDataFrameListener;
    hooks.mpAnnounce[RenderThreadHooks::eGFXResourceLists] = &GFXResourceLists::ReleaseStep;
    hooks.mpAnnounce[RenderThreadHooks::eRenderResourceLists] = &RenderResourceLists::ReleaseStep;
    hooks.mpMainThreadStep = &RenderResourceLists::MainThreadStep;
    hooks.mpReleaseStep = [](uint32_t retiredFrame, uint32_t gpuFrame) {
        GFXResourceLists::ReleaseStep(retiredFrame, gpuFrame);
        RenderResourceLists::ReleaseStep(retiredFrame, gpuFrame);
    };
    return hooks;
}

void RenderThread::SetHooks(const RenderThreadHooks& hooks) {
    sHooks = hooks;
}

const RenderThreadHooks& RenderThread::GetHooks() {
    return sHooks;
}

int32_t RenderThread::GetFramesInFlight() {
    return spImpl != nullptr ? spImpl->mFramesInFlight.load() : 0;
}

int32_t RenderThread::GetStackTop() {
    return spImpl != nullptr ? spImpl->mStackTop.load() : 0;
}

uint32_t RenderThread::GetLastCompletedGPUFrame() {
    return spImpl != nullptr ? spImpl->mLastCompletedGPUFrame.load() : 0;
}

uint32_t RenderThread::GetSubmittedFrameCounter() {
    return sSubmittedFrameCounter.load();
}

bool RenderThread::MainHoldsDevice() {
    return spImpl != nullptr && spImpl->mbMainHoldsDevice.load();
}

void RenderThread::FailNextThreadStart() {
    sbFailNextThreadStart.store(true);
}

void RenderThread::SetHandOverWaitLimit(uint32_t milliseconds) {
    sWaitLimitMs.store(milliseconds != 0 ? milliseconds : kHandOverWaitLimitMs);
}

bool RenderThread::HasFailed() {
    return sbFailed.load();
}

bool RenderThread::ReclaimLeftThread(uint32_t milliseconds) {
    if (spLeftImpl == nullptr)
        return !sbFailed.load();
    if (spLeftImpl->mpThread != nullptr && !spLeftImpl->mpThread->WaitFor(milliseconds))
        return false;
    delete spLeftImpl->mpThread;
    const uint32_t f = GFXPlatformContext_DX11::GetCurrentFrameNumber();
    for (RenderFrameSlot& slot : spLeftImpl->mSlots) {
        if (slot.mpPasses != nullptr)
            slot.mpPasses->Discard(f);
        FrameResourcePool::ReturnFrameResources(slot.mParameterLists);
        slot.mpFrame = nullptr;
        slot.mpPasses = nullptr;
    }
    delete spLeftImpl;
    spLeftImpl = nullptr;
    sbFailed.store(false);
    return true;
}

void RenderThread::SetInUse(bool inUse) {
    sInUse.store(inUse, std::memory_order_release);
}

bool RenderThread::IsInUse() {
    return sInUse.load(std::memory_order_acquire);
}

bool RenderThread::IsRenderingThread() {
    const ThreadData* record = ThreadData::PeekCurrent();
    if (record == nullptr)
        return false;
    if (record->mRole == eThreadRole_Render)
        return true;
    return record->mRole == eThreadRole_Main && !IsInUse();
}

void RenderThread::InstallSchedulerHooks() {
    JobScheduler::SetRenderingThreadQuery(&IsRenderingThread);
}

void RenderThread::RemoveSchedulerHooks() {
    JobScheduler::SetRenderingThreadQuery(nullptr);
}

void RenderThread::RunPendingJobWork() {
    if (JobScheduler* scheduler = JobScheduler::Get()) {
        if (scheduler->GetDeviceJobLimit() == 0)
            scheduler->RunDeviceJobs(0, -1);
    }
    if (DeferredCallQueue* queue = DeferredCallQueue::Get())
        queue->Drain(kRenderLane);
}
