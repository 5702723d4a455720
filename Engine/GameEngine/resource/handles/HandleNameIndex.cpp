/*
 * Maps 64-bit keys to record pointers by linear probing, with FindSlot serving lookup, replacement
 * and removal alike. Erasing puts kErased over the pointer so that probe chains crossing the slot
 * stay whole, and mUsed goes on counting it until Rebuild copies the live slots to a fresh array.
 * At least half the slots stay null, which is what ends the probe loops.
 */
#include "resource/handles/HandleNameIndex.h"

#include <algorithm>
#include <bit>

namespace {

// The marker of an erased slot: no record lives at this address.
HandleObjectInfo* const kErased = reinterpret_cast<HandleObjectInfo*>(uintptr_t(1));
constexpr size_t kSmallestCapacity = 16;

}  // namespace

bool HandleNameIndex::IsLive(const Slot& slot) {
    return slot.mpInfo != nullptr && slot.mpInfo != kErased;
}

// Fibonacci hashing: the names of one table bucket share their low bits, so the top bits of
// the product choose the slot.
size_t HandleNameIndex::Home(uint64_t key) const {
    return size_t((key * 0x9E3779B97F4A7C15ull) >> mShift);
}

HandleNameIndex::Slot* HandleNameIndex::FindSlot(uint64_t key) const {
    if (mSlots.empty())
        return nullptr;
    const size_t mask = mSlots.size() - 1;
    for (size_t i = Home(key);; i = (i + 1) & mask) {
        const Slot& slot = mSlots[i];
        if (slot.mpInfo == nullptr)
            return nullptr;
        if (slot.mKey == key && slot.mpInfo != kErased)
            return const_cast<Slot*>(&slot);
    }
}

HandleObjectInfo* HandleNameIndex::Find(uint64_t key) const {
    const Slot* slot = FindSlot(key);
    return slot != nullptr ? slot->mpInfo : nullptr;
}

void HandleNameIndex::InsertIfAbsent(uint64_t key, HandleObjectInfo* info) {
    if (FindSlot(key) != nullptr)
        return;
    // Markers count towards the load, live entries choose the new size. With 16 slots and 8 used,
    // 18 > 16 rebuilds: 8 live give 64 slots, 2 live give 16 again without markers.
    if ((mUsed + 1) * 2 > mSlots.size())
        Rebuild(std::max(kSmallestCapacity, std::bit_ceil((mLive + 1) * 4)));
    const size_t mask = mSlots.size() - 1;
    size_t i = Home(key);
    while (IsLive(mSlots[i]))
        i = (i + 1) & mask;
    // A reused marker is already in mUsed.
    if (mSlots[i].mpInfo == nullptr)
        ++mUsed;
    mSlots[i] = Slot{key, info};
    ++mLive;
}

void HandleNameIndex::Replace(uint64_t key, HandleObjectInfo* info) {
    if (Slot* slot = FindSlot(key))
        slot->mpInfo = info;
}

void HandleNameIndex::Erase(uint64_t key) {
    if (Slot* slot = FindSlot(key)) {
        slot->mpInfo = kErased;
        --mLive;
    }
}

void HandleNameIndex::Rebuild(size_t capacity) {
    std::vector<Slot> old;
    old.swap(mSlots);
    mSlots.assign(capacity, Slot());
    // 16 slots give a shift of 60, so Home yields 0 to 15.
    mShift = 64 - std::countr_zero(capacity);
    mLive = mUsed = 0;
    for (const Slot& slot : old) {
        if (!IsLive(slot))
            continue;
        size_t i = Home(slot.mKey);
        while (mSlots[i].mpInfo != nullptr)
            i = (i + 1) & (capacity - 1);
        mSlots[i] = slot;
        ++mLive;
        ++mUsed;
    }
}
