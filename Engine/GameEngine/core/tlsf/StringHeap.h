#pragma once
// The string heap: a 1 MiB TLSF area for String buffers, built on first use and kept to the
// end of the process. When it is full, buffers come from the engine heap. Thread-safe: small
// buffers are reused through per-thread caches without the heap's lock.
// Engine code uses it through StringAllocator.
#include <cstdint>

class StringHeap {
public:
    static constexpr uint64_t kAreaSize = 0x100000;

    // A block of at least `size` bytes from the area, or from the engine heap (heap id -2,
    // 16-byte aligned) when the area cannot serve it (full, or a size of 0). Null only when
    // the engine heap fails too.
    static void* Alloc(uint64_t size);
    // Returns a block from Alloc to where it came from; null is ignored.
    static void Free(void* block);

    // True when `block` lies in the area (false for everything before the area exists).
    static bool Contains(const void* block);
    // Sum of the TLSF sizes of the area's live blocks. Small blocks freed are kept by the
    // freeing thread for reuse (at most 16 KiB a thread, given back when it ends); they are
    // not in use.
    static uint64_t GetBytesInUse();
    // The highest sum so far of the sizes of the blocks taken from the area, those kept by
    // threads for reuse included.
    static uint64_t GetPeakBytes();
};
