/*
 * Keeps finished per-frame GPU resources in one global pool, with a list and a lock for each kind,
 * so returns of different kinds do not wait for each other. Returned lists are spliced in under
 * their kind's lock. Making and deleting the pool take no lock, so both have to happen while no
 * other thread calls in here.
 */
#include "render/dx11/ResourceReusePool.h"

#include <new>

#include "os/CriticalSection.h"

namespace {

struct ResourceReusePool {
    CriticalSection mLocks[kGFXFrameResourceKinds]{CriticalSection(4000), CriticalSection(4000), CriticalSection(4000)};
    GFXFrameResourceList mLists[kGFXFrameResourceKinds];
};

ResourceReusePool* spPool = nullptr;

}  // namespace

void CreateResourceReusePool() {
    if (spPool == nullptr)
        spPool = new (std::nothrow) ResourceReusePool;
}

void DestroyResourceReusePool() {
    delete spPool;
    spPool = nullptr;
}

void ReturnFrameResources(GFXFrameResourceList* frameLists) {
    for (int32_t kind = 0; kind < kGFXFrameResourceKinds; ++kind) {
        GFXFrameResourceList& list = frameLists[kind];
        if (list.IsEmpty())
            continue;
        if (spPool == nullptr) {
            list.Clear();
            continue;
        }
        CriticalSectionGuard guard(spPool->mLocks[kind]);
        spPool->mLists[kind].Splice(list);
    }
}

// The signed difference keeps the order right across a wrap of the frame counter: a stamp of
// 0xFFFFFFFE against frame 1 gives -3, counts as older and is raised to 1.
void ReturnFrameResourcesAt(GFXFrameResourceList* frameLists, uint32_t frameNumber) {
    for (int32_t kind = 0; kind < kGFXFrameResourceKinds; ++kind)
        for (GFXFrameResource* r = frameLists[kind].mpHead; r != nullptr; r = r->mpNext)
            if (int32_t(r->mLastUsedFrame - frameNumber) < 0)
                r->mLastUsedFrame = frameNumber;
    ReturnFrameResources(frameLists);
}

int32_t GetResourceReusePoolCount(int32_t kind) {
    if (spPool == nullptr || kind < 0 || kind >= kGFXFrameResourceKinds)
        return 0;
    CriticalSectionGuard guard(spPool->mLocks[kind]);
    return spPool->mLists[kind].mCount;
}
