/*
 * Creates and frees the slots behind weak references without a lock. GetWeakPointerSlot publishes
 * one slot per object by compare-and-swap; ReleaseHolder and the destructor each judge by the
 * value their own atomic step returned, so just one of them deletes it.
 */
#include "core/base/WeakPtr.h"

void WeakPointerSlot::ReleaseHolder(WeakPointerSlot* slot) {
    if (slot == nullptr)
        return;
    // Zero means: no holder left and the object already gone.
    if (slot->mState.fetch_sub(1, std::memory_order_acq_rel) - 1 == 0)
        delete slot;
}

WeakPointerSlot* WeakPointerID::GetWeakPointerSlot(WeakPointerID* object) {
    if (object == nullptr)
        return nullptr;
    WeakPointerSlot* slot = object->mpWeakPointerSlot.load(std::memory_order_acquire);
    if (slot != nullptr) {
        slot->AddHolder();
        return slot;
    }
    WeakPointerSlot* created = new WeakPointerSlot(object);
    if (created == nullptr)
        return nullptr;
    // Another thread may have given the object its slot meanwhile: use that one.
    if (object->mpWeakPointerSlot.compare_exchange_strong(slot, created, std::memory_order_acq_rel)) {
        return created;
    }
    // This slot was never published, so nobody else holds it; the failed exchange has loaded the
    // other thread's slot into `slot`.
    delete created;
    slot->AddHolder();
    return slot;
}

WeakPointerID::~WeakPointerID() {
    WeakPointerSlot* slot = mpWeakPointerSlot.load(std::memory_order_acquire);
    if (slot == nullptr)
        return;
    // Must precede clearing the alive bit, after which the last holder may delete the slot.
    slot->mpObject.store(nullptr, std::memory_order_release);
    const uint32_t previous = slot->mState.fetch_and(~WeakPointerSlot::kAliveBit, std::memory_order_acq_rel);
    if ((previous & ~WeakPointerSlot::kAliveBit) == 0)
        delete slot;
}
