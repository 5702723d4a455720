#pragma once
// A growable private heap with its own lock, in place of a Win32 private heap
// (HeapCreate / HeapAlloc / HeapReAlloc / HeapFree / HeapLock / HeapUnlock).
// Backed by the system allocator; the lock serialises the owner's bookkeeping with the calls.
#include <cstddef>

#include "os/CriticalSection.h"

class PrivateHeap {
public:
    constexpr PrivateHeap() = default;

    void Lock() { mLock.Enter(); }
    void Unlock() { mLock.Leave(); }

    // Raw blocks; null when the system refuses. ReAlloc keeps the old block on failure.
    void* Alloc(size_t size);
    void* ReAlloc(void* block, size_t size);
    void Free(void* block);

private:
    CriticalSection mLock{4000};
};
