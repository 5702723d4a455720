#pragma once
// A short list of plain values for one walk: the copy a loop takes of a list that the loop's
// own calls may change (objects destroyed or added while they update). Up to kInlineItems
// items live in the list itself; more in the calling thread's scratch block when it has
// room, else on the engine heap (ScratchBuffer's rule), so a walk made every frame costs no
// heap allocation. Scratch memory is a stack: a list goes before any scratch taken after it
// is given back.
#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "resource/streams/support/ScratchBuffer.h"

template <class T>
class ScratchList {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                  "items are copied and dropped as bytes");

public:
    static constexpr int32_t kInlineItems = 8;

    // Room for `capacity` items (none for 0 or less, or when no memory can be had).
    explicit ScratchList(int32_t capacity) {
        if (capacity <= kInlineItems)
            mpItems = mInline;
        else if (capacity <= INT32_MAX / int32_t(sizeof(T)))
            mpItems = static_cast<T*>(mBuffer.Allocate(capacity * int32_t(sizeof(T)), int32_t(alignof(T))));
        mCapacity = mpItems != nullptr ? std::max(capacity, 0) : 0;
    }
    ScratchList(const ScratchList&) = delete;
    ScratchList& operator=(const ScratchList&) = delete;

    // Appends `item`; false, with the list unchanged, when the list is full.
    bool Add(const T& item) {
        if (mCount >= mCapacity)
            return false;
        mpItems[mCount++] = item;
        return true;
    }
    int32_t GetCount() const { return mCount; }
    int32_t GetCapacity() const { return mCapacity; }
    const T* begin() const { return mpItems; }
    const T* end() const { return mpItems + mCount; }

private:
    ScratchBuffer mBuffer;
    T mInline[kInlineItems];
    T* mpItems = nullptr;
    int32_t mCount = 0;
    int32_t mCapacity = 0;
};
