/*
 * Keeps a fixed table of ids and time pointers behind one lock, with id 0 marking a free slot.
 * GetTime reads through the stored pointer while it holds the lock, so once Unregister has
 * returned, no reader is still using that id's pointer.
 */
#include "core/time/TimeSourceRegistry.h"

#include "os/sync/CriticalSection.h"

namespace {

struct Slot {
    int32_t mId = 0;
    const std::atomic<float>* mpTime = nullptr;
};

std::atomic<int32_t> sNextId{0};
CriticalSection sLock;
Slot sSlots[TimeSourceRegistry::kMaxSources];

}  // namespace

int32_t TimeSourceRegistry::NewId() {
    // fetch_add answers the old value, so the added one makes the first id 1 and leaves 0 to mean
    // no source.
    return sNextId.fetch_add(1, std::memory_order_relaxed) + 1;
}

bool TimeSourceRegistry::Register(int32_t id, const std::atomic<float>* time) {
    if (id == 0 || time == nullptr)
        return false;
    CriticalSectionGuard guard(sLock);
    for (Slot& slot : sSlots) {
        if (slot.mId == 0 || slot.mId == id) {
            slot.mId = id;
            slot.mpTime = time;
            return true;
        }
    }
    return false;
}

void TimeSourceRegistry::Unregister(int32_t id) {
    CriticalSectionGuard guard(sLock);
    for (Slot& slot : sSlots) {
        if (slot.mId == id && id != 0)
            slot = Slot();
    }
}

bool TimeSourceRegistry::GetTime(int32_t id, float* pOut) {
    if (id == 0)
        return false;
    CriticalSectionGuard guard(sLock);
    for (const Slot& slot : sSlots) {
        if (slot.mId == id) {
            *pOut = slot.mpTime->load(std::memory_order_acquire);
            return true;
        }
    }
    return false;
}
