#pragma once
// A plain character string for debugging text kept in objects: up to 15 characters inside
// the object, longer text in an engine-heap block. Unlike String it never uses the string
// heap. Its description stores an empty String in its place in streams (a stored text is read
// and dropped), so a DebugString is never written out and a fresh one reads back empty.
#include <cstddef>
#include <cstdint>

#include "meta/reflection/descriptions/TypeDescription.h"

class String;

class DebugString {
public:
    static constexpr size_t kInsideCapacity = 15;

    DebugString() = default;
    // A null text gives the empty value.
    explicit DebugString(const char* text);
    DebugString(const DebugString& other);
    DebugString& operator=(const DebugString& other);
    ~DebugString();

    const char* c_str() const { return IsInside() ? mStorage.mInside : mStorage.mpHeap; }
    size_t size() const { return static_cast<size_t>(mSize); }
    size_t capacity() const { return static_cast<size_t>(mCapacity); }
    bool empty() const { return mSize == 0; }

    // Replaces the text by `count` bytes of `text`. False, with the value unchanged, when the
    // heap cannot hold it.
    bool assign(const char* text, size_t count);
    // Back to the empty value, giving a heap block back.
    void clear();

private:
    bool IsInside() const { return mCapacity == kInsideCapacity; }

    union Storage {
        char mInside[kInsideCapacity + 1];
        char* mpHeap;
    } mStorage{};
    uint64_t mSize = 0;
    uint64_t mCapacity = kInsideCapacity;
};

static_assert(sizeof(DebugString) == 32);

KV_META_CLASS_NAME(DebugString)
KV_META_DECLARE_TYPE(DebugString)
