#pragma once
// GPU resources (buffers, vertex states, effect parameter buffers), reference counted. At a
// count of 0 a resource waits in GFXResourceLists' pending list until the render thread
// announces that no queued frame and no unfinished GPU frame can use it.
#include <atomic>
#include <cstdint>

class K3GFXResource {
public:
    // Joins the live list (when the lists exist).
    K3GFXResource();
    virtual ~K3GFXResource();
    K3GFXResource(const K3GFXResource&) = delete;
    K3GFXResource& operator=(const K3GFXResource&) = delete;

    // Called when the count reaches 0.
    virtual void OnZeroReferences() {}
    // Renderer shutdown, before the device goes: lets go of the device objects behind the
    // resource. Whatever still holds the resource (a mesh kept by the resource cache until the
    // cache goes) keeps it without them.
    virtual void ReleaseDeviceObjects() {}

    // Adds `delta` to the count and answers the new count. At 0 the resource goes to the
    // pending-release list, or is deleted at once when the lists do not exist.
    static int32_t ModifyRefCount(K3GFXResource* resource, int32_t delta);
    // The count behind Ptr<K3GFXBuffer>, Ptr<K3GFXVertexState> and the other resources.
    friend void PtrModifyRefCount(K3GFXResource* resource, int delta) { ModifyRefCount(resource, delta); }
    // Names the resource for GPU debuggers (for example "%s BoneBuffer" with the agent's
    // name). No tool here reads the names, so nothing is kept.
    __attribute__((format(printf, 2, 3))) void SetName(const char* /*format*/, ...) const {}
    // Raises the last-used frame to `frame` (never lowers it); answers the previous value.
    uint32_t SetLastUsedFrame(uint32_t frame);
    // Raises the GPU frame to `gpuFrame` (the drawing code, on the thread holding the device).
    void RaiseGpuFrame(uint32_t gpuFrame);

    uint32_t GetLastUsed() const { return mLastUsed.load(std::memory_order_acquire); }
    uint32_t GetGpuFrame() const { return mGpuFrame.load(std::memory_order_acquire); }
    int32_t GetRefCount() const { return mRefCount.load(std::memory_order_acquire); }
    int32_t GetListIndex() const { return mListIndex; }

    K3GFXResource* mpPrev = nullptr;
    K3GFXResource* mpNext = nullptr;

private:
    friend class GFXResourceLists;

    std::atomic<uint32_t> mLastUsed{0};
    std::atomic<uint32_t> mGpuFrame{0};
    int32_t mListIndex = -1;  // 0 live, 1 pending release, -1 none
    std::atomic<int32_t> mRefCount{0};
};

class GFXResourceLists {
public:
    static bool Create();
    // Deletes every resource pending release and lets go of the live ones, which release their
    // device objects first (ReleaseDeviceObjects): the device closes with none left.
    static void Destroy();
    static bool Exists();

    // Deletes the pending resources whose last use is at most `retiredFrame` and whose GPU
    // frame is at most `completedGPUFrame`. Deleting one may release others: they are walked
    // too, until a walk deletes nothing; the survivors stay pending, behind what arrived
    // meanwhile.
    static void ReleaseStep(uint32_t retiredFrame, uint32_t completedGPUFrame);
    // Deletes everything pending, including what those deletions release.
    static void ReleaseAllPending();

    static int32_t GetLiveCount();
    static int32_t GetPendingCount();
};
