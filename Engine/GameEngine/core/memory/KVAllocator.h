#pragma once
// The allocator interface handed to code that keeps memory for a while (resource pages,
// stream caches, staging buffers, the frame's linear heap), so that it need not name a
// heap. Two process-wide instances exist from Setup to Teardown: one over the engine heap,
// one over the asynchronous heap.
#include <cstdint>

class KVAllocator {
public:
    virtual ~KVAllocator() = default;

    // A block of `size` bytes at `alignment` (a power of two); null when the size is
    // negative, the alignment is bad or the heap behind cannot serve it.
    virtual void* Alloc(int32_t size, uint32_t alignment) = 0;
    // Returns a block from Alloc; null is ignored.
    virtual void Free(void* block) = 0;

    // First step of engine start-up, on the main thread: gives the main thread its 4 MiB
    // scratch block (kMainScratchSize) when it has none and makes the two instances. Later
    // calls only add a missing scratch block.
    static void Setup();
    // Shutdown: destroys the two instances. The main thread's scratch block stays until the
    // thread registry ends.
    static void Teardown();

    // The instance over the engine heap; null outside Setup..Teardown.
    static KVAllocator* GetDefault();
    // The instance over the asynchronous heap (which has its own Create); null outside
    // Setup..Teardown.
    static KVAllocator* GetAsyncHeap();

    static constexpr int64_t kMainScratchSize = 0x400000;
};

// Allocator over the engine heap (heap identifier -1).
class KVAllocator_Default final : public KVAllocator {
public:
    void* Alloc(int32_t size, uint32_t alignment) override;
    void Free(void* block) override;
};
