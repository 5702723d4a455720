#pragma once
// What the renderer's thread means to the core's job system, until the renderer itself
// arrives: which thread is the rendering thread, and the job work a pass of the render loop
// does. The core cannot call up into the renderer, so the renderer installs its answer in
// the job scheduler (InstallSchedulerHooks) at start-up.
class RenderThread {
public:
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
};
