#pragma once
// Render resources (textures, fonts) whose deletion waits until no queued frame and no
// unfinished GPU frame can use them. Each carries the last frame that referenced it and the
// GPU frame of its last use; RenderResourceLists keeps them in four lists (live, created
// during a walk, pending release, destruction requested from other threads) and releases
// pending ones when the render thread announces that those frames are finished.
#include <atomic>
#include <cstdint>

class RenderFrame;

enum K3RenderResourceFlags : uint32_t {
    eRenderResource_DestroyRequested = 1u << 0,
    eRenderResource_NoGpuWait = 1u << 1,  // may be deleted without waiting for the GPU
    eRenderResource_BeingDeleted = 1u << 2,  // its deletion was announced (NotifyDeleted)
};

class K3RenderResource {
public:
    // Joins the live list (or, during a walk of it, the list of new resources).
    K3RenderResource();
    // Leaves the list it is in.
    virtual ~K3RenderResource();
    K3RenderResource(const K3RenderResource&) = delete;
    K3RenderResource& operator=(const K3RenderResource&) = delete;

    // Destruction was requested: let go of what the resource owns (may set NoGpuWait).
    virtual void OnDestroyRequested() {}
    // The resource is about to be released.
    virtual void OnAboutToRelease() {}
    virtual void OnUpdate() {}
    virtual void OnNotify() {}
    // The deletion hook NotifyDeleted runs.
    virtual void OnDeleted() {}
    // Renderer shutdown, before the device goes: lets go of the device objects behind the
    // resource. Whatever still holds the resource (a texture kept by the resource cache until
    // the cache goes) keeps it without them.
    virtual void ReleaseDeviceObjects() {}

    // Announces that the resource is going: marks it as being deleted and runs its deletion
    // hook (a texture calls and forgets its deletion callbacks).
    void NotifyDeleted();

    // Requests the resource's destruction. From a thread other than the main and render
    // threads, while a render thread exists, it waits in the list of requests from other
    // threads; from the main thread it waits in the pending-release list; otherwise (render
    // thread, no render thread, or nothing to wait for) it is deleted at once, after the GPU
    // has finished with it. Null does nothing.
    static void Destroy(K3RenderResource* resource);
    // Records a use by the GPU in `frame`: at once when the calling thread may use the
    // device, else through a callback the render thread runs when it processes the frame.
    static void MarkUsed(K3RenderResource* resource, RenderFrame* frame);
    static void SetGpuFrame(K3RenderResource* resource, uint32_t gpuFrame);

    // Raises the last-used frame to `frame`; never lowers it.
    void RaiseLastUsed(uint32_t frame);
    // Whether the GPU may still be using the resource.
    bool IsInUseByGpu() const;
    // Waits until the GPU has finished the resource's GPU frame, for at most the GPU wait
    // limit. False, with a console line, when the limit passed first (a GPU that no longer
    // completes frames): the caller releases the resource all the same, as the device keeps
    // its own objects until the work that used them is done. Once a wait has given up on a
    // frame, waits for that frame or a later one give up at once while it stays unfinished.
    bool WaitForGpu() const;
    static constexpr uint32_t kGpuWaitLimitMilliseconds = 5000;
    // The limit of WaitForGpu (tests shorten it); a new limit forgets a frame given up on.
    static void SetGpuWaitLimit(uint32_t milliseconds);

    uint32_t GetLastUsed() const { return mLastUsed.load(std::memory_order_acquire); }
    uint32_t GetGpuFrame() const { return mGpuFrame.load(std::memory_order_acquire); }
    uint32_t GetFlags() const { return mFlags.load(std::memory_order_acquire); }
    void SetFlags(uint32_t flags) { mFlags.fetch_or(flags); }
    int32_t GetListIndex() const { return mListIndex; }

    K3RenderResource* mpPrev = nullptr;
    K3RenderResource* mpNext = nullptr;

private:
    friend class RenderResourceLists;

    std::atomic<uint32_t> mLastUsed{0};
    int32_t mListIndex = -1;
    std::atomic<uint32_t> mFlags{0};
    std::atomic<uint32_t> mGpuFrame{0};
};

class RenderResourceLists {
public:
    enum List { eLive = 0, eCreatedDuringWalk, ePendingRelease, eOtherThreadRequests, eListCount };

    // Engine initialisation and shutdown. Destroy does not delete the resources still in
    // the lists; they leave the lists.
    static bool Create();
    static void Destroy();
    static bool Exists();
    // Renderer shutdown, before the device goes: every resource in the lists releases its
    // device objects (ReleaseDeviceObjects), so the device closes with none alive.
    static void ReleaseAllDeviceObjects();

    // Main thread: takes the destruction requests of other threads into the pending list
    // (or deletes those that need no GPU wait).
    static void MainThreadStep();
    // Releases the pending resources whose last use is at most `retiredFrame` and whose GPU
    // frame is at most `completedGPUFrame`; the others stay pending.
    static void ReleaseStep(uint32_t retiredFrame, uint32_t completedGPUFrame);
    // Calls OnUpdate, or OnNotify, on every live resource.
    static void UpdateAll();
    static void NotifyAll();

    static int32_t GetCount(List list);
};
