#pragma once
// DCArray<T>: the engine's contiguous dynamic array. The elements live back to back in one
// engine-heap block aligned for T. When full, the array grows by the larger of 4 and its
// capacity when a default element is appended, and by the larger of 10 and its capacity when
// a copy of a value is appended; it never gives memory back on removal or clearing.
//
// A failed growth changes nothing: the elements and the block stay as they were, and the
// operation reports the failure (false, or a null element). Engine-side element access is
// unchecked; the ContainerInterface operations check their indices.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>

#include "containers/ContainerInterface.h"
#include "containers/ElementTypeDescription.h"
#include "core/memory/EngineHeap.h"
#include "core/memory/HeapTypes.h"
#include "core/text/MetaTypeName.h"
#include "core/text/String.h"
#include "core/base/TypeDescriptionHook.h"

template <class T>
struct MetaTypeDescriptor;

// Element types whose new slots AllocateElements fills with default elements itself, for
// callers that never construct them (elements holding counted references).
template <class T>
struct DCArrayConstructsAllocatedSlots : std::false_type {};

template <typename T>
class DCArray : public ContainerInterface {
public:
    using value_type = T;
    using iterator = T*;
    using const_iterator = const T*;

    // Empty: no block.
    DCArray() = default;
    // A deep copy of the elements; the callbacks and the script binding are not copied. The
    // copy is empty when its block cannot be allocated.
    DCArray(const DCArray& other) : ContainerInterface() { *this = other; }
    // Replaces the elements by copies of the source's; the capacity becomes the larger of the
    // two and never shrinks. This container's callbacks and binding stay. When a larger block
    // cannot be allocated the target keeps its elements.
    DCArray& operator=(const DCArray& other);
    // Destroys the elements and frees the block.
    ~DCArray() override {
        Truncate(0);
        FreeBlock(mpStorage);
    }

    // ---- Engine-side operations ----------------------------------------------------------
    // Changes the capacity by `delta`, keeping the first elements that fit and destroying the
    // rest; a capacity of 0 or less frees the block. False, with the array unchanged, when
    // the new block cannot be allocated.
    bool Resize(int delta);
    // Appends a default element (zero for plain values, T's default constructor otherwise),
    // growing by max(4, capacity) when full. Null when the array cannot grow.
    T* AddElement();
    // Appends a copy of `value`, growing by max(10, capacity) when full; `value` may be one of
    // the array's own elements. Null when the array cannot grow.
    T* AddElement(const T& value);
    // Destroys the elements from `size` on; the capacity stays. A negative size counts as 0.
    void Truncate(int size);
    // Shrinks to `size` elements, or grows with default elements (to a capacity of exactly
    // `size` when it must grow). False, unchanged, for a negative size or a failed growth.
    bool SetSize(int size);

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

    // ---- ContainerInterface --------------------------------------------------------------
    MetaClassDescription* GetElementMetaClassDescription() override { return GetElementTypeDescription<T>(); }
    int GetNumElements() const override { return mSize; }
    String GetElementName(int index) override { return String(index); }
    // Null for an index outside the elements.
    void* GetElement(int index) override { return IsIndex(index) ? static_cast<void*>(mpStorage + index) : nullptr; }
    // The base's index iteration, reading the size and the block directly: one call a step
    // instead of the base's chain of calls.
    bool IteratorAtEnd(const Iterator& iterator) override { return !IsIndex(IteratorIndex(iterator)); }
    bool IteratorNext(Iterator& iterator) override {
        if (iterator.mpState == nullptr)
            return false;
        int& index = *static_cast<int*>(iterator.mpState);
        ++index;
        return index < mSize;
    }
    void* IteratorGetElement(const Iterator& iterator) override {
        const int index = IteratorIndex(iterator);
        return IsIndex(index) ? static_cast<void*>(mpStorage + index) : nullptr;
    }
    // The whole block (no run while empty, as there may be no block).
    bool GetElementRun(ElementRun* pRun) override {
        if (pRun == nullptr)
            return false;
        pRun->mpFirst = mpStorage;
        pRun->mCount = mSize;
        pRun->mStride = static_cast<int>(sizeof(T));
        return true;
    }
    // Grows by `count` slots and sets the size to `count`; the slots from the old size on are
    // not constructed: the caller constructs each in place before it is read or destroyed
    // (unless DCArrayConstructsAllocatedSlots<T> holds: they are then default elements).
    // Elements past `count` are destroyed first. False, unchanged, for a negative count or a
    // failed growth.
    bool AllocateElements(int count) override;
    // Truncates to 0; the block stays.
    void ClearElements() override { Truncate(0); }
    // Removes element `index`, moving the later ones down (by move assignment); an index past
    // the end removes the last element, a negative one nothing. Exactly one element's
    // resources are released.
    void RemoveElement(int index) override;
    // Inserts the value (or a default element) at `index`, 0 to the size; another index, or
    // a failed growth, changes nothing. The key and the value type are not used.
    void InsertElement(int index, const void* key, const void* value, MetaClassDescription* valueType) override;
    // Assigns the value (or a default element) to element `index`; an index outside the
    // elements changes nothing.
    void SetElement(int index, const void* key, const void* value, MetaClassDescription* valueType) override;
    MetaClassDescription* GetMetaClassDescription() override { return GetHookedTypeDescription<DCArray<T>>(); }

private:
    template <class>
    friend struct MetaTypeDescriptor;  // the description names the size fields
    template <class>
    friend struct MetaDCArrayDescriptor;

    static constexpr bool kPlain = std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>;

    bool IsIndex(int index) const { return index >= 0 && index < mSize; }
    // True when `value` lies in this array's live elements.
    bool HoldsElement(const T* value) const {
        return mSize > 0 && !std::less<const T*>()(value, mpStorage) && std::less<const T*>()(value, mpStorage + mSize);
    }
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
    // Grows a full array for one more element by max(minimum, capacity); false when the
    // capacity would overflow or the block cannot be had.
    bool GrowForAppend(int minimum) {
        const int delta = mCapacity > minimum ? mCapacity : minimum;
        if (mCapacity > INT32_MAX - delta)
            return false;
        return Resize(delta);
    }
    // Moves (or copies) `count` elements into uninitialised storage and destroys the sources.
    static void Transfer(T* target, T* source, int count) {
        if constexpr (kPlain) {
            if (count > 0)
                std::memcpy(static_cast<void*>(target), source, sizeof(T) * static_cast<size_t>(count));
        } else {
            for (int i = 0; i < count; ++i) {
                if constexpr (std::is_nothrow_move_constructible_v<T>)
                    new (target + i) T(std::move(source[i]));
                else
                    new (target + i) T(source[i]);
            }
            for (int i = 0; i < count; ++i)
                source[i].~T();
        }
    }
    static void DestroyRange(T* first, int count) {
        if constexpr (!std::is_trivially_destructible_v<T>)
            for (int i = 0; i < count; ++i)
                first[i].~T();
    }
    // Appends a default element and moves the elements from `index` on up by one; false
    // when the array cannot grow.
    bool OpenGap(int index);
    // The rare paths where the value is one of the array's own elements; kept out of line so
    // that the common paths need no temporary element.
    [[gnu::noinline]] T* AppendOwnElement(const T& value);
    [[gnu::noinline]] void InsertOwnElement(int index, const void* key, const T& value, MetaClassDescription* valueType);
    void StoreAt(int index, const T* value) {
        if (value != nullptr)
            mpStorage[index] = *value;
        else
            mpStorage[index] = T();
    }

    int32_t mSize = 0;
    int32_t mCapacity = 0;
    T* mpStorage = nullptr;
};

// Named as stored data knows it: "class DCArray<class String>".
template <typename T>
struct MetaTypeName<DCArray<T>> {
    static constexpr auto kText = MetaNameTemplate("class DCArray", MetaTypeName<T>::kText);
};

template <typename T>
DCArray<T>& DCArray<T>::operator=(const DCArray& other) {
    if (this == &other)
        return *this;
    T* block = mpStorage;
    const int capacity = mCapacity > other.mCapacity ? mCapacity : other.mCapacity;
    if (mCapacity < other.mCapacity) {
        block = AllocateBlock(capacity);
        if (block == nullptr)
            return *this;
    }
    Truncate(0);
    if (block != mpStorage) {
        FreeBlock(mpStorage);
        mpStorage = block;
    }
    mCapacity = capacity;
    if constexpr (kPlain) {
        if (other.mSize > 0)
            std::memcpy(static_cast<void*>(mpStorage), other.mpStorage, sizeof(T) * static_cast<size_t>(other.mSize));
    } else {
        for (int i = 0; i < other.mSize; ++i)
            new (mpStorage + i) T(other.mpStorage[i]);
    }
    mSize = other.mSize;
    return *this;
}

template <typename T>
bool DCArray<T>::Resize(int delta) {
    if (delta == 0)
        return true;
    const int64_t wanted = static_cast<int64_t>(mCapacity) + delta;
    const int capacity = wanted > 0 ? (wanted > INT32_MAX ? -1 : static_cast<int>(wanted)) : 0;
    if (capacity < 0)
        return false;
    T* block = nullptr;
    if (capacity > 0) {
        block = AllocateBlock(capacity);
        if (block == nullptr)
            return false;
    }
    const int kept = mSize < capacity ? mSize : capacity;
    Transfer(block, mpStorage, kept);
    DestroyRange(mpStorage + kept, mSize - kept);
    FreeBlock(mpStorage);
    mpStorage = block;
    mSize = kept;
    mCapacity = capacity;
    return true;
}

template <typename T>
T* DCArray<T>::AddElement() {
    if (mSize == mCapacity && !GrowForAppend(4))
        return nullptr;
    T* element = new (mpStorage + mSize) T();
    ++mSize;
    return element;
}

template <typename T>
T* DCArray<T>::AddElement(const T& value) {
    if (mSize == mCapacity) {
        if (HoldsElement(&value))
            return AppendOwnElement(value);
        if (!GrowForAppend(10))
            return nullptr;
    }
    T* element = new (mpStorage + mSize) T(value);
    ++mSize;
    return element;
}

template <typename T>
void DCArray<T>::Truncate(int size) {
    if (size < 0)
        size = 0;
    if (size >= mSize)
        return;
    DestroyRange(mpStorage + size, mSize - size);
    mSize = size;
}

template <typename T>
bool DCArray<T>::SetSize(int size) {
    if (size < 0)
        return false;
    if (size < mSize) {
        Truncate(size);
        return true;
    }
    if (size > mCapacity && !Resize(size - mCapacity))
        return false;
    for (int i = mSize; i < size; ++i)
        new (mpStorage + i) T();
    mSize = size;
    return true;
}

template <typename T>
bool DCArray<T>::AllocateElements(int count) {
    if (count < 0)
        return false;
    if (!Resize(count))
        return false;
    Truncate(count);
    if constexpr (DCArrayConstructsAllocatedSlots<T>::value)
        for (int i = mSize; i < count; ++i)
            new (mpStorage + i) T();
    mSize = count;
    return true;
}

template <typename T>
void DCArray<T>::RemoveElement(int index) {
    if (mSize == 0 || index < 0)
        return;
    if (index < mSize - 1)
        std::move(mpStorage + index + 1, mpStorage + mSize, mpStorage + index);
    --mSize;
    if constexpr (!std::is_trivially_destructible_v<T>)
        mpStorage[mSize].~T();
}

template <typename T>
void DCArray<T>::InsertElement(int index, const void* key, const void* value, MetaClassDescription* valueType) {
    if (index < 0 || index > mSize)
        return;
    const T* source = static_cast<const T*>(value);
    if (source != nullptr && HoldsElement(source)) {
        InsertOwnElement(index, key, *source, valueType);
        return;
    }
    if (!OpenGap(index))
        return;
    SetElement(index, key, value, valueType);
}

template <typename T>
bool DCArray<T>::OpenGap(int index) {
    if (AddElement() == nullptr)
        return false;
    std::move_backward(mpStorage + index, mpStorage + mSize - 1, mpStorage + mSize);
    return true;
}

template <typename T>
T* DCArray<T>::AppendOwnElement(const T& value) {
    // The growth moves the element that `value` refers to: copy it first.
    T copy(value);
    if (!GrowForAppend(10))
        return nullptr;
    T* element = new (mpStorage + mSize) T(std::move(copy));
    ++mSize;
    return element;
}

template <typename T>
void DCArray<T>::InsertOwnElement(int index, const void* key, const T& value, MetaClassDescription* valueType) {
    // The growth and the shift move the element that `value` refers to: copy it first.
    T copy(value);
    if (OpenGap(index))
        SetElement(index, key, &copy, valueType);
}

template <typename T>
void DCArray<T>::SetElement(int index, const void*, const void* value, MetaClassDescription*) {
    if (!IsIndex(index))
        return;
    StoreAt(index, static_cast<const T*>(value));
}
