#pragma once
// The render thread and the hand-over of frames between it and the main thread.
//
// Frames travel in four slots. The main thread fills one (the current slot) and submits it;
// the render thread takes queued slots in order, carries out their resource updates, draws,
// presents, and gives each slot back once its frame is no longer needed (it keeps the last
// drawn one to redraw under overlays while no new frame comes). It also runs a pass on its
// own at least every 0.05 s. A frame whose updates ran out of memory goes back to the main
// thread, which makes room and queues it again ahead of newer frames.
//
// The device token (a semaphore) says who may use the device's context: the render thread
// while it draws, the main thread after Flush. All operations are static and do nothing (or
// answer null, false or 0) while no render thread object exists.
//
// When the thread cannot be started the object still exists without a thread: rendering is
// single-threaded, and SubmitFrame draws the current frame on the calling thread.
//
// Every wait of the main thread for the render thread has a limit. A render thread that does
// not answer within it is left as it is, still holding the device: one console line names the
// wait, the operations then act as if there were no render thread, except that the main thread
// may not use the device, and the game ends with a failure.
#include <atomic>
#include <cstdint>

#include "os/sync/CriticalSection.h"

class LinearHeap;
class RenderFrame;
class RenderFramePasses;
struct RenderFrameSlot;
class Thread;

// What the hand-over calls in the renderer's neighbours. Each may be null.
struct RenderThreadHooks {
    // The announcements after each pass of (retired frame, last completed GPU frame), in
    // this order: the effect cache, dynamic draw data, the GPU resource lists, the render
    // resource lists.
    enum Listener { eEffectCache = 0, eDynamicDrawData, eGFXResourceLists, eRenderResourceLists, eListenerCount };
    void (*mpAnnounce[eListenerCount])(uint32_t retiredFrame, uint32_t completedGPUFrame) = {};
    // The render resource lists' main-thread step and release step.
    void (*mpMainThreadStep)() = nullptr;
    void (*mpReleaseStep)(uint32_t retiredFrame, uint32_t gpuFrame) = nullptr;
    // Asks the resource cache to free heap and video memory (bytes).
    void (*mpMakeRoom)(uint64_t heapBytes, uint64_t videoBytes) = nullptr;
    // The video memory budget of the device (0: not known).
    int64_t (*mpGetVideoMemoryBudget)() = nullptr;
    // Processes pending window messages while the main thread waits.
    void (*mpPumpMessages)() = nullptr;
    // The overlay pass: adds the render thread's own draw work; answers the overlay mode
    // (1: redraw the kept frame under the overlays, 2: draw the overlays alone).
    int32_t (*mpOverlayPass)(RenderFramePasses& passes, float dt, bool woken, float secondsSinceDraw) = nullptr;
    // The per-frame texture step of the render thread.
    void (*mpTextureStep)() = nullptr;
};

class RenderThread {
public:
    static constexpr int32_t kSlotCount = 4;
    static constexpr int32_t kSlotHeapPageSize = 1 << 20;
    static constexpr int32_t kThreadHeapPageSize = 32 << 10;
    // The longest the main thread waits for the render thread in one hand-over wait (a flush,
    // the device, a free slot, a pause, the thread's end), in ms. The demo's slowest render pass
    // at 1920 x 1080 under software rendering takes about 0.2 s (0.4 s in the sanitizer build),
    // and no hand-over wait of its play reaches 0.4 s. The limit is far above that, and above
    // the render thread's own waits for the GPU (5 s each), so that a slow GPU is found by
    // those first (its device is made again) and only a thread that stopped answering is left.
    static constexpr uint32_t kHandOverWaitLimitMs = 30000;

    // Creates the render thread object when none exists and starts the thread "RenderThread"
    // (role 1); does nothing while one exists. Then stamps slot 0 with the next
    // submitted-frame number. False, with a
    // console message, when there is no object; when only the thread cannot be started the
    // object stays without one and rendering runs on the main thread.
    static bool Start();
    // Submits and flushes the current frame, ends the thread, discards what the slots still
    // hold and destroys the object. A thread that does not end within the limit is left running.
    static void Stop();
    static bool IsRunning();

    static void SetMultithreaded(bool multithreaded);
    static bool IsMultithreaded();
    // Whether the calling thread may use the device's context now.
    static bool CanUseDevice();
    static bool IsMainThread();

    // The current slot's heap, frame, passes and frame number (main thread).
    static LinearHeap* GetCurrentFrameHeap();
    static RenderFrame* GetCurrentFrame();
    static RenderFramePasses* GetCurrentFramePasses();
    static uint32_t GetCurrentFrameNumber();
    static bool IsFrameBegun();
    static void EndFrameSetup();
    // The resource lock; null when `none` is true or there is no render thread.
    static CriticalSection* GetResourceLock(bool none);

    // Opens the current frame's passes: false when there is no render thread, another
    // hand-over operation runs, or the frame was begun already with three nested frames open.
    // A frame begun again before it is submitted opens a nested frame with the same number.
    static bool BeginFrame();
    // Queues the current frame (after frames handed back) and takes the next slot.
    static void SubmitFrame();
    // Queues the frames the render thread handed back.
    static void RequeueReturnedFrames();
    // Called when the resource cache unloads everything.
    static void IdleUpdate();
    // Makes the render thread finish every queued frame and leaves the calling thread holding
    // the device. Returns at once on the render thread, and on the main thread while it holds
    // the device or rendering is single-threaded. False when the calling thread may not use the
    // device afterwards: the render thread did not answer (now or before).
    static bool Flush();
    // Lets the render thread take the device.
    static void ReleaseDevice();
    // Stops the render thread's passes until Resume; it holds the device meanwhile.
    static void Pause();
    static void Resume();

    // The hooks the renderer installs by default: the render and GPU resource lists' steps.
    static RenderThreadHooks GetDefaultHooks();
    static void SetHooks(const RenderThreadHooks& hooks);
    static const RenderThreadHooks& GetHooks();

    // State for tests and diagnostics.
    static int32_t GetFramesInFlight();
    static int32_t GetStackTop();
    static uint32_t GetLastCompletedGPUFrame();
    static uint32_t GetSubmittedFrameCounter();
    // Whether the main thread holds the device token.
    static bool MainHoldsDevice();
    // Makes the next Start fail to start the thread, as when the system refuses one.
    static void FailNextThreadStart();
    // The limit of each hand-over wait (ms); 0 gives kHandOverWaitLimitMs back. Tests shorten it.
    static void SetHandOverWaitLimit(uint32_t milliseconds);
    // Whether the render thread stopped answering a hand-over wait in this process: it was left,
    // no render thread starts again and the program's exit code says it failed.
    static bool HasFailed();
    // Once the thread left by a failed wait has ended (waiting at most `milliseconds`): frees it
    // and its object and clears the failure. False while it still runs.
    static bool ReclaimLeftThread(uint32_t milliseconds);

    // Whether rendering runs on a thread of its own (the render thread, role 1). While it
    // does not (rendering configured single-threaded, no render-thread object, or the render
    // thread marked as not in use), the main thread renders.
    static void SetInUse(bool inUse);
    static bool IsInUse();
    // True on the render thread, and on the main thread (role 0) while rendering has no
    // thread of its own; false on every other thread, and on threads without a record.
    static bool IsRenderingThread();
    // Makes the job scheduler ask IsRenderingThread when a thread waits for device jobs.
    static void InstallSchedulerHooks();
    // Gives the job scheduler its default answer back.
    static void RemoveSchedulerHooks();
    // One pass of the render loop's job work: runs the queued device jobs on the calling
    // thread when no worker may run them, then drains lane 1 of the deferred-call queue.
    // Uses the global scheduler and queue; either may be absent.
    static void RunPendingJobWork();

    // The object the thread runs on (slots, lists, semaphores, flags); one per process.
    struct Impl;

private:
    // The thread's body.
    static void Run(void* argument);
};
