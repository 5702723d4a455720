#pragma once
// DArray<T>: a plain growable array of trivially copyable elements (integers, flags, pointers,
// small records): a count, a capacity and one engine-heap block, with no base class, virtual
// functions or callbacks. Elements are moved with a byte copy and never constructed or
// destroyed one by one. A new array is all zero: no elements, no block.
//
// The fields are the stored layout: mSize, mCapacity, then the block pointer.
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/memory/EngineHeap.h"
#include "core/memory/HeapTypes.h"
#include "core/text/MetaTypeName.h"

template <class T>
struct MetaTypeDescriptor;

template <typename T>
class DArray {
public:
    static_assert(std::is_trivially_copyable_v<T>, "DArray elements are moved with a byte copy");
    using value_type = T;

    DArray() = default;
    // A copy of the elements in a block of the source's capacity; empty when the block cannot
    // be allocated.
    DArray(const DArray& other) { CopyFrom(other); }
    // Replaces the elements by the source's; unchanged when a new block cannot be allocated.
    DArray& operator=(const DArray& other) {
        if (this != &other)
            CopyFrom(other);
        return *this;
    }
    ~DArray() { FreeBlock(mpStorage); }

    // Changes the capacity by `delta`: the first min(size, new capacity) elements are copied
    // into a new block of the new capacity and the old block is freed; a new capacity of 0 or
    // less frees the block. Delta 0 does nothing. False, with the array unchanged, when the
    // capacity would overflow or the new block cannot be allocated.
    bool Resize(int delta);
    // Appends a zero element, growing a full array by its capacity (by 8 when it has none).
    // Null, unchanged, when the array cannot grow.
    T* AddElement();
    // Appends a copy of `value` the same way; `value` may be one of the array's elements.
    T* AddElement(const T& value) {
        const T copy = value;
        T* element = AddElement();
        if (element != nullptr)
            *element = copy;
        return element;
    }
    // Forgets the elements; the block stays.
    void Clear() { mSize = 0; }

    int GetSize() const { return mSize; }
    int GetCapacity() const { return mCapacity; }
    bool IsEmpty() const { return mSize == 0; }
    T* GetData() { return mpStorage; }
    const T* GetData() const { return mpStorage; }
    T& operator[](int index) { return mpStorage[index]; }
    const T& operator[](int index) const { return mpStorage[index]; }
    T* begin() { return mpStorage; }
    T* end() { return mpStorage + mSize; }
    const T* begin() const { return mpStorage; }
    const T* end() const { return mpStorage + mSize; }

private:
    template <class>
    friend struct MetaTypeDescriptor;  // the description names the size fields

    static T* AllocateBlock(int capacity) {
        if (capacity <= 0 || static_cast<uint64_t>(capacity) > EngineHeap::kMaxBlockSize / sizeof(T))
            return nullptr;
        return static_cast<T*>(EngineHeap::AllocAligned(static_cast<uint64_t>(capacity) * sizeof(T),
                                                        HeapAllocDesc{eHeap_All, alignof(T)}));
    }
    static void FreeBlock(T* block) {
        if (block != nullptr)
            EngineHeap::Free(block);
    }
    void CopyFrom(const DArray& other);

    int32_t mSize = 0;
    int32_t mCapacity = 0;
    T* mpStorage = nullptr;
};

// Named as stored data knows it: "class DArray<int>".
template <typename T>
struct MetaTypeName<DArray<T>> {
    static constexpr auto kText = MetaNameTemplate("class DArray", MetaTypeName<T>::kText);
};

template <typename T>
bool DArray<T>::Resize(int delta) {
    if (delta == 0)
        return true;
    const int64_t wanted = static_cast<int64_t>(mCapacity) + delta;
    if (wanted > INT32_MAX)
        return false;
    const int capacity = wanted > 0 ? static_cast<int>(wanted) : 0;
    T* block = nullptr;
    if (capacity > 0) {
        block = AllocateBlock(capacity);
        if (block == nullptr)
            return false;
    }
    const int kept = mSize < capacity ? mSize : capacity;
    if (kept > 0)
        std::memcpy(static_cast<void*>(block), mpStorage, sizeof(T) * static_cast<size_t>(kept));
    FreeBlock(mpStorage);
    mpStorage = block;
    mSize = kept;
    mCapacity = capacity;
    return true;
}

template <typename T>
T* DArray<T>::AddElement() {
    if (mSize == mCapacity && !Resize(mCapacity > 0 ? mCapacity : 8))
        return nullptr;
    T* element = mpStorage + mSize;
    std::memset(static_cast<void*>(element), 0, sizeof(T));
    ++mSize;
    return element;
}

template <typename T>
void DArray<T>::CopyFrom(const DArray& other) {
    T* block = other.mCapacity > 0 ? AllocateBlock(other.mCapacity) : nullptr;
    if (other.mCapacity > 0 && block == nullptr)
        return;
    if (other.mSize > 0 && block != nullptr)
        std::memcpy(static_cast<void*>(block), other.mpStorage, sizeof(T) * static_cast<size_t>(other.mSize));
    FreeBlock(mpStorage);
    mpStorage = block;
    mSize = other.mSize;
    mCapacity = other.mCapacity;
}
