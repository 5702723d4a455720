#pragma once
// The memory behind the Lua state: small blocks come from a dedicated 5 MB TLSF pool, so the
// many short-lived Lua allocations neither lock nor fragment the engine heap; larger blocks
// and whatever the pool cannot hold go to the engine heap and are counted, so the collector
// pacing can react to them. Main thread only, like the state it serves.
#include <cstddef>
#include <cstdint>

#include "core/tlsf/TlsfHeap.h"

class LuaHeap {
public:
    // The pool: one engine-heap block in heap 1, aligned to 32 bytes.
    static constexpr uint64_t kPoolSize = 0x500000;
    static constexpr int32_t kPoolHeapId = 1;
    static constexpr uint64_t kPoolAlignment = 32;
    // Blocks of this size and above go to the engine heap.
    static constexpr uint64_t kLargeBlockSize = 4096;

    LuaHeap() = default;
    // Returns the pool to the engine heap. Blocks still outside the pool are the owner's.
    ~LuaHeap();
    LuaHeap(const LuaHeap&) = delete;
    LuaHeap& operator=(const LuaHeap&) = delete;

    // Takes the pool from the engine heap; true when it exists already. False, with a console
    // message, when the engine heap refuses; Realloc then serves every block from the engine heap.
    bool Create();
    bool HasPool() const { return mpPool != nullptr; }

    // Lua's allocation contract: a new size of 0 frees `block` and gives null; otherwise the
    // block is resized (allocated when null) and its first min(old, new) bytes kept. Null
    // when no memory is left, and then `block` is still valid and unchanged.
    void* Realloc(void* block, size_t oldSize, size_t newSize);

    // For closing the state that owns every pool block: between the two calls, freeing a pool
    // block does nothing (the close frees each object of the state one by one), and the end
    // empties the pool at once. Blocks outside the pool are freed as always.
    void BeginRelease() { mbReleasing = true; }
    void EndRelease();

    // True when `block` lies inside the pool.
    bool InPool(const void* block) const { return mTlsf.Contains(block); }
    // Requested bytes of the blocks currently held in the engine heap.
    int32_t GetBytesOutsidePool() const { return mBytesOutsidePool; }
    // Used bytes of the pool, 16 bytes of overhead per block included.
    uint64_t GetPoolUsedBytes() const { return mTlsf.GetUsedBytes(); }

private:
    void* AllocateOutside(size_t size);
    void Free(void* block);

    void* mpPool = nullptr;
    TlsfHeap mTlsf;
    int32_t mBytesOutsidePool = 0;
    bool mbReleasing = false;
};
