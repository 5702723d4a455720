#pragma once
// The raw blocks behind the engine heap, in place of a Win32 private heap (HeapCreate /
// HeapAlloc / HeapReAlloc / HeapFree). Thread-safe without a lock of ours: the blocks come
// from mimalloc, loaded privately so that it does not replace the process's malloc, or from
// the system allocator when mimalloc is absent or a sanitizer must see every block.
#include <cstddef>

class PrivateHeap {
public:
    constexpr PrivateHeap() = default;

    // Raw blocks; null when the system refuses. ReAlloc keeps the old block on failure.
    void* Alloc(size_t size);
    void* ReAlloc(void* block, size_t size);
    void Free(void* block);

    // "mimalloc" or "system": where the blocks come from (fixed at the first call).
    static const char* GetBackingName();
};
