/*
 * Tracks GPU resources on a live and a pending list behind one lock, and puts off deletion until
 * the frames that used them are over. A resource joins the live list when constructed, moves to
 * pending when its count falls to 0, and is deleted by ReleaseStep or ReleaseAllPending.
 * mListIndex must match the list it is on; a walk sets it to -1 while it holds the resource
 * privately. Without the lists, a count of 0 deletes at once.
 */
#include "render/core/K3GFXResource.h"

#include <vector>

#include <new>
#include <utility>

#include "os/sync/CriticalSection.h"
#include "containers/LinkedList.h"

namespace {

struct Lists {
    CriticalSection mLock{4000};
    LinkedList<K3GFXResource> mLive;
    LinkedList<K3GFXResource> mPending;
};

Lists* spLists = nullptr;

// Empties the pending list in one swap, so callers delete without holding the lock, which
// destructors and ModifyRefCount may take themselves.
LinkedList<K3GFXResource> TakePending() {
    LinkedList<K3GFXResource> taken;
    CriticalSectionGuard guard(spLists->mLock);
    std::swap(taken, spLists->mPending);
    return taken;
}

}  // namespace

K3GFXResource::K3GFXResource() {
    if (spLists == nullptr)
        return;
    CriticalSectionGuard guard(spLists->mLock);
    spLists->mLive.Append(this);
    mListIndex = 0;
}

K3GFXResource::~K3GFXResource() {
    // A walk sets the index to -1 before it deletes, so the destructor does not try to unlink the
    // resource a second time.
    if (spLists == nullptr || mListIndex < 0)
        return;
    CriticalSectionGuard guard(spLists->mLock);
    (mListIndex == 0 ? spLists->mLive : spLists->mPending).Remove(this);
    mListIndex = -1;
}

int32_t K3GFXResource::ModifyRefCount(K3GFXResource* resource, int32_t delta) {
    const int32_t count = resource->mRefCount.fetch_add(delta) + delta;
    if (count != 0)
        return count;
    resource->OnZeroReferences();
    if (spLists == nullptr) {
        delete resource;
        return 0;
    }
    CriticalSectionGuard guard(spLists->mLock);
    // A resource already pending is not appended again. One with index -1, made before the lists
    // existed, is appended without being unlinked first.
    if (resource->mListIndex != 1) {
        if (resource->mListIndex == 0)
            spLists->mLive.Remove(resource);
        spLists->mPending.Append(resource);
        resource->mListIndex = 1;
    }
    return 0;
}

uint32_t K3GFXResource::SetLastUsedFrame(uint32_t frame) {
    uint32_t current = mLastUsed.load(std::memory_order_relaxed);
    // A failed exchange reloads `current`, so the loop ends once the stored frame is at least
    // `frame`. With 7 stored, 9 stores 9 and answers 7, while 5 changes nothing and answers 7.
    while (current < frame && !mLastUsed.compare_exchange_weak(current, frame))
        ;
    return current;
}

void K3GFXResource::RaiseGpuFrame(uint32_t gpuFrame) {
    // The load and the store are separate steps, so raising relies on a single thread doing it at
    // a time.
    if (mGpuFrame.load(std::memory_order_relaxed) < gpuFrame)
        mGpuFrame.store(gpuFrame, std::memory_order_release);
}

bool GFXResourceLists::Create() {
    if (spLists == nullptr)
        spLists = new (std::nothrow) Lists;
    return spLists != nullptr;
}

void GFXResourceLists::Destroy() {
    if (spLists == nullptr)
        return;
    ReleaseAllPending();
    std::vector<K3GFXResource*> live;
    {
        CriticalSectionGuard guard(spLists->mLock);
        while (K3GFXResource* r = spLists->mLive.PopHead()) {
            r->mListIndex = -1;
            live.push_back(r);
        }
    }
    // Outside the lock: a buffer waits for its creation job here.
    for (K3GFXResource* r : live)
        r->ReleaseDeviceObjects();
    delete spLists;
    spLists = nullptr;
}

bool GFXResourceLists::Exists() {
    return spLists != nullptr;
}

void GFXResourceLists::ReleaseStep(uint32_t retiredFrame, uint32_t completedGPUFrame) {
    if (spLists == nullptr)
        return;
    LinkedList<K3GFXResource> survivors;
    for (;;) {
        LinkedList<K3GFXResource> arrivals = TakePending();
        if (arrivals.IsEmpty())
            break;
        bool deleted = false;
        while (K3GFXResource* r = arrivals.PopHead()) {
            r->mListIndex = -1;
            // Both limits must hold: with retiredFrame 10 and completedGPUFrame 8, a resource last
            // used in frame 10 goes if its GPU frame is 8 and stays if it is 9.
            if (r->GetGpuFrame() <= completedGPUFrame && r->GetLastUsed() <= retiredFrame) {
                delete r;  // may release others into the pending list
                deleted = true;
            } else {
                survivors.Append(r);
            }
        }
        if (!deleted)
            break;
    }
    CriticalSectionGuard guard(spLists->mLock);
    // The index returns to 1 under the same lock as the splice, so a later destructor unlinks from
    // the right list.
    for (K3GFXResource* r = survivors.mpHead; r != nullptr; r = r->mpNext)
        r->mListIndex = 1;
    spLists->mPending.Splice(survivors);  // behind whatever arrived meanwhile
}

void GFXResourceLists::ReleaseAllPending() {
    if (spLists == nullptr)
        return;
    for (;;) {
        LinkedList<K3GFXResource> pending = TakePending();
        if (pending.IsEmpty())
            return;
        while (K3GFXResource* r = pending.PopHead()) {
            r->mListIndex = -1;
            delete r;
        }
    }
}

int32_t GFXResourceLists::GetLiveCount() {
    if (spLists == nullptr)
        return 0;
    CriticalSectionGuard guard(spLists->mLock);
    return spLists->mLive.mCount;
}

int32_t GFXResourceLists::GetPendingCount() {
    if (spLists == nullptr)
        return 0;
    CriticalSectionGuard guard(spLists->mLock);
    // Leaves out resources that a running ReleaseStep still holds in its local lists.
    return spLists->mPending.mCount;
}
