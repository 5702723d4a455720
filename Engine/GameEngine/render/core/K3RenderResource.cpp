/*
 * Moves each render resource between four intrusive lists from construction to deletion. A
 * constructor joins a list, Destroy either deletes at once or passes the resource on by calling
 * thread, MainThreadStep turns other threads' requests into pending releases, and ReleaseStep
 * deletes pending ones whose frames are done. A resource has a single pair of links, so it can be
 * in one list at a time, and its mListIndex must name that list or be -1. MarkUsed supplies the
 * two frame numbers ReleaseStep compares, while WaitForGpu is the bounded wait before a deletion.
 */
#include "render/core/K3RenderResource.h"

#include <vector>

#include <new>
#include <utility>

#include "core/console/ConsoleBase.h"
#include "core/threads/Thread.h"
#include "os/system/SystemTime.h"
#include "os/sync/CriticalSection.h"
#include "containers/LinkedList.h"
#include "render/core/RenderFrame.h"
#include "render/core/RenderThread.h"
#include "render/dx11/GFXPlatform.h"
#include "render/dx11/GFXPlatformContext_DX11.h"

namespace {

struct ResourceListState {
    CriticalSection mLocks[RenderResourceLists::eListCount]{CriticalSection(4000), CriticalSection(4000),
                                                            CriticalSection(4000), CriticalSection(4000)};
    LinkedList<K3RenderResource> mLists[RenderResourceLists::eListCount];
    // Above zero while UpdateAll walks the live list; constructors read it to choose their list.
    std::atomic<int32_t> mWalkDepth{0};
};

// Null before Create and after Destroy. TakeList and AppendTo use it unchecked, so their callers
// test it first.
ResourceListState* spResourceListState = nullptr;

// Empties list k in one swap, so the caller can run hooks and deletions without holding the lock.
// The taken elements still carry k in mListIndex; the caller must reset or rewrite it, or a later
// Unlink would remove them from a list they have left.
LinkedList<K3RenderResource> TakeList(int32_t k) {
    LinkedList<K3RenderResource> taken;
    {
        CriticalSectionGuard guard(spResourceListState->mLocks[k]);
        std::swap(taken, spResourceListState->mLists[k]);
    }
    return taken;
}

// Which list a resource is in; the index is read and written under that list's lock.
void Unlink(K3RenderResource* resource, int32_t& listIndex) {
    if (spResourceListState == nullptr || listIndex < 0)
        return;
    const int32_t k = listIndex;
    CriticalSectionGuard guard(spResourceListState->mLocks[k]);
    // Remove does not check membership fully: an inner element of another list would be unlinked
    // there but lower this list's count, so the index has to be right.
    spResourceListState->mLists[k].Remove(resource);
    listIndex = -1;
}

void AppendTo(K3RenderResource* resource, int32_t k, int32_t& listIndex) {
    CriticalSectionGuard guard(spResourceListState->mLocks[k]);
    spResourceListState->mLists[k].Append(resource);
    listIndex = k;
}

}  // namespace

K3RenderResource::K3RenderResource() {
    // A resource built before Create joins no list and keeps index -1, which makes its later
    // Unlink do nothing.
    if (spResourceListState != nullptr)
        AppendTo(this, spResourceListState->mWalkDepth.load() > 0 ? RenderResourceLists::eCreatedDuringWalk : RenderResourceLists::eLive,
                 mListIndex);
}

K3RenderResource::~K3RenderResource() {
    Unlink(this, mListIndex);
}

void K3RenderResource::RaiseLastUsed(uint32_t frame) {
    uint32_t current = mLastUsed.load(std::memory_order_relaxed);
    // A failed exchange reloads current. Raising 5 to 8 while another thread stores 9 fails, reads
    // 9 and ends the loop with 9 kept.
    while (current < frame && !mLastUsed.compare_exchange_weak(current, frame))
        ;
}

// Stores the number as given, without the comparison RaiseLastUsed makes, so a lower frame would
// replace a higher one.
void K3RenderResource::SetGpuFrame(K3RenderResource* resource, uint32_t gpuFrame) {
    if (resource != nullptr)
        resource->mGpuFrame.store(gpuFrame, std::memory_order_release);
}

void K3RenderResource::MarkUsed(K3RenderResource* resource, RenderFrame* frame) {
    if (resource == nullptr)
        return;
    if (RenderThread::CanUseDevice() || frame == nullptr) {
        SetGpuFrame(resource, GFXPlatformContext_DX11::GetCurrentFrameNumber());
        return;
    }
    // The GPU frame is unknown until the callback runs, so the queued frame's number holds the
    // resource meanwhile. Marked in frame 12, it stays pending through ReleaseStep calls with
    // retiredFrame 11, which keeps the callback's raw pointer valid.
    resource->RaiseLastUsed(frame->GetFrameNumber());
    frame->QueueCallback(
        [](void* user) {
            SetGpuFrame(static_cast<K3RenderResource*>(user), GFXPlatformContext_DX11::GetCurrentFrameNumber());
            return 2;
        },
        resource);
}

bool K3RenderResource::IsInUseByGpu() const {
    return (GetFlags() & eRenderResource_NoGpuWait) == 0 && !GFXPlatform::IsFrameDone(GetGpuFrame());
}

namespace {

std::atomic<uint32_t> sGpuWaitLimit{K3RenderResource::kGpuWaitLimitMilliseconds};
// The GPU frame a wait gave up on (0: none). The GPU completes frames in order: while this one
// is unfinished, so is every later one.
std::atomic<uint32_t> sAbandonedGpuFrame{0};

}  // namespace

void K3RenderResource::SetGpuWaitLimit(uint32_t milliseconds) {
    sGpuWaitLimit.store(milliseconds);
    sAbandonedGpuFrame.store(0);
}

// Every wait has a limit: a GPU that stops completing frames (a hang the device does not
// report as lost) would otherwise hold a release step, and the render thread's stop at
// shutdown, for ever.
bool K3RenderResource::WaitForGpu() const {
    if ((GetFlags() & eRenderResource_NoGpuWait) != 0)
        return true;
    const uint32_t frame = GetGpuFrame();
    if (GFXPlatform::IsFrameDone(frame))
        return true;
    uint32_t abandoned = sAbandonedGpuFrame.load();
    // If frame 40 was given up on, a wait for 42 fails at once while 40 is unfinished, but a wait
    // for 38 still gets its full time.
    if (abandoned != 0 && frame >= abandoned) {
        if (!GFXPlatform::IsFrameDone(abandoned))
            return false;
        // Clears the mark only if it still holds the frame read above, so a frame another thread
        // has since given up on is not erased.
        sAbandonedGpuFrame.compare_exchange_strong(abandoned, 0);  // the GPU came back
    }
    const uint32_t limit = sGpuWaitLimit.load();
    const uint32_t start = ReadMillisecondTimer();
    for (uint32_t tries = 0; !GFXPlatform::IsFrameDone(frame); ++tries) {
        // With a limit of 0 the first unfinished check gives up without backing off.
        if (ReadMillisecondTimer() - start >= limit) {
            sAbandonedGpuFrame.store(frame);
            ConsolePrintf("Renderer: the GPU has not finished frame %u after %u ms; its resources are released "
                          "without waiting\n",
                          frame, limit);
            return false;
        }
        GFXPlatform::BackOff(tries);
    }
    return true;
}

void K3RenderResource::Destroy(K3RenderResource* resource) {
    if (resource == nullptr)
        return;
    const int32_t role = Thread::GetCurrentRole();
    // The lists must exist too, because both deferred routes append to them.
    const bool renderThreadExists = RenderThread::IsRunning() && spResourceListState != nullptr;
    // OnDestroyRequested is not run here; MainThreadStep runs it later on the main thread.
    if (renderThreadExists && role != eThreadRole_Main && role != eThreadRole_Render) {
        Unlink(resource, resource->mListIndex);
        AppendTo(resource, RenderResourceLists::eOtherThreadRequests, resource->mListIndex);
        return;
    }
    if (renderThreadExists && role == eThreadRole_Main) {
        resource->SetFlags(eRenderResource_DestroyRequested);
        resource->OnDestroyRequested();
        // The flags are read after the hook because OnDestroyRequested may set NoGpuWait, which
        // sends the resource to the immediate deletion below.
        if ((resource->GetFlags() & eRenderResource_NoGpuWait) == 0) {
            Unlink(resource, resource->mListIndex);
            AppendTo(resource, RenderResourceLists::ePendingRelease, resource->mListIndex);
            return;
        }
    }
    // The render thread, or any thread when no render thread exists, arrives here without the
    // DestroyRequested flag or its hook having run. The wait's result is ignored: deletion follows
    // even after a timeout.
    resource->WaitForGpu();
    delete resource;
}

void K3RenderResource::NotifyDeleted() {
    // Set before the hook, so whatever OnDeleted calls can already see the mark.
    SetFlags(eRenderResource_BeingDeleted);
    OnDeleted();
}

bool RenderResourceLists::Create() {
    // A repeated call keeps the existing lists and returns true; a failed allocation returns
    // false.
    if (spResourceListState == nullptr)
        spResourceListState = new (std::nothrow) ResourceListState;
    return spResourceListState != nullptr;
}

void RenderResourceLists::Destroy() {
    if (spResourceListState == nullptr)
        return;
    ResourceListState* lists = spResourceListState;
    for (int32_t k = 0; k < eListCount; ++k) {
        CriticalSectionGuard guard(lists->mLocks[k]);  // no holder remains
        // Resources may outlive the lists. Index -1 keeps their destructors from searching a list
        // that is gone, or a new one made by a later Create.
        while (K3RenderResource* r = lists->mLists[k].PopHead())
            r->mListIndex = -1;
    }
    spResourceListState = nullptr;
    delete lists;
}

void RenderResourceLists::ReleaseAllDeviceObjects() {
    if (spResourceListState == nullptr)
        return;
    // Holds raw pointers gathered under each lock in turn, so no resource may be deleted until the
    // second loop ends.
    std::vector<K3RenderResource*> resources;
    for (int32_t k = 0; k < eListCount; ++k) {
        CriticalSectionGuard guard(spResourceListState->mLocks[k]);
        for (K3RenderResource* r = spResourceListState->mLists[k].mpHead; r != nullptr; r = r->mpNext)
            resources.push_back(r);
    }
    // Outside the locks: a resource may wait for its creation job here.
    for (K3RenderResource* r : resources)
        r->ReleaseDeviceObjects();
}

bool RenderResourceLists::Exists() {
    return spResourceListState != nullptr;
}

void RenderResourceLists::MainThreadStep() {
    if (spResourceListState == nullptr)
        return;
    LinkedList<K3RenderResource> requests = TakeList(eOtherThreadRequests);
    while (K3RenderResource* r = requests.PopHead()) {
        // The resource is now in no shared list, so if it is deleted below, its destructor must
        // find -1 and leave the lists alone.
        r->mListIndex = -1;
        r->SetFlags(eRenderResource_DestroyRequested);
        r->OnDestroyRequested();
        if (r->GetFlags() & eRenderResource_NoGpuWait)
            delete r;
        else
            AppendTo(r, ePendingRelease, r->mListIndex);
    }
}

void RenderResourceLists::ReleaseStep(uint32_t retiredFrame, uint32_t completedGPUFrame) {
    if (spResourceListState == nullptr)
        return;
    LinkedList<K3RenderResource> pending = TakeList(ePendingRelease);
    LinkedList<K3RenderResource> release, keep;
    while (K3RenderResource* r = pending.PopHead()) {
        r->mListIndex = -1;
        // Both limits must hold. With retiredFrame 20 and completedGPUFrame 18, a resource with
        // GPU frame 17 and last use 21 is kept, since a queued frame may still refer to it.
        if (r->GetGpuFrame() <= completedGPUFrame && r->GetLastUsed() <= retiredFrame) {
            release.Append(r);
            r->OnAboutToRelease();
        } else {
            keep.Append(r);
        }
    }
    // Deletion starts only after every resource in this batch has had OnAboutToRelease, so a hook
    // never runs after another member of the batch was deleted by this loop.
    while (K3RenderResource* r = release.PopHead()) {
        r->WaitForGpu();
        delete r;
    }
    // Requests may have arrived while the list was out, so the kept ones are joined to its end
    // rather than replacing it. Their indexes change under the same lock, before another thread
    // can find them in the list.
    CriticalSectionGuard guard(spResourceListState->mLocks[ePendingRelease]);
    for (K3RenderResource* r = keep.mpHead; r != nullptr; r = r->mpNext)
        r->mListIndex = ePendingRelease;
    spResourceListState->mLists[ePendingRelease].Splice(keep);
}

void RenderResourceLists::UpdateAll() {
    if (spResourceListState == nullptr)
        return;
    // Raised before the walk, so resources constructed by an OnUpdate go to eCreatedDuringWalk and
    // the live list does not grow under the loop. They get their first OnUpdate in the next walk.
    spResourceListState->mWalkDepth.fetch_add(1);
    {
        CriticalSectionGuard guard(spResourceListState->mLocks[eLive]);
        for (K3RenderResource* r = spResourceListState->mLists[eLive].mpHead; r != nullptr; r = r->mpNext)
            r->OnUpdate();
    }
    spResourceListState->mWalkDepth.fetch_sub(1);
    // A constructor that read the raised depth but appends after this take leaves its resource
    // there until the next UpdateAll collects it.
    LinkedList<K3RenderResource> created = TakeList(eCreatedDuringWalk);
    CriticalSectionGuard guard(spResourceListState->mLocks[eLive]);
    for (K3RenderResource* r = created.mpHead; r != nullptr; r = r->mpNext)
        r->mListIndex = eLive;
    spResourceListState->mLists[eLive].Splice(created);
}

void RenderResourceLists::NotifyAll() {
    if (spResourceListState == nullptr)
        return;
    // The hooks run under the live list's lock and the walk depth stays unchanged. Resources
    // waiting in the other three lists are not notified.
    CriticalSectionGuard guard(spResourceListState->mLocks[eLive]);
    for (K3RenderResource* r = spResourceListState->mLists[eLive].mpHead; r != nullptr; r = r->mpNext)
        r->OnNotify();
}

// An out-of-range list gives 0. The count is a snapshot that may change once the lock is released,
// and it leaves out resources that a step has taken out for processing.
int32_t RenderResourceLists::GetCount(List list) {
    if (spResourceListState == nullptr || list < 0 || list >= eListCount)
        return 0;
    CriticalSectionGuard guard(spResourceListState->mLocks[list]);
    return spResourceListState->mLists[list].mCount;
}
