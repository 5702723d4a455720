#pragma once
// The sound back end's memory: one fixed 80 MiB pool taken from the engine heap when the
// sound system starts, from which the back end takes every block it needs, so sound never
// competes with the rest of the engine for memory. The back end's threads allocate at the same
// time, so the pool is guarded by a lock. Exhaustion is recorded in a flag that the sound
// system's update reads and clears.
#include <cstdint>

class SoundMemory {
public:
    static constexpr uint64_t kPoolSize = 0x5000000;       // 80 MiB
    static constexpr uint64_t kHighWaterMark = 0x4D00000;  // 77 MiB
    static constexpr uint64_t kReserve = 0x300000;         // 3 MiB
    static constexpr uint64_t kPoolAlignment = 32;

    // Takes the pool from the engine heap; true when it exists already. False, with a console
    // message, when the engine heap refuses. Called before the back end starts.
    static bool Initialize();
    // Returns the pool to the engine heap, after the back end has stopped; blocks still out
    // are lost with it.
    static void Shutdown();
    static bool IsInitialized();

    // Blocks of the pool for the back end. Null when the pool is missing or full, or the size
    // is 0; a full pool also sets the allocation-failed flag.
    static void* Alloc(uint64_t size);
    // Resizes a block of the pool (null allocates); null when it cannot grow, the old block
    // then still valid and unchanged. A size of 0 frees the block and gives null.
    static void* Realloc(void* block, uint64_t size);
    // Returns a block of the pool; null is ignored.
    static void Free(void* block);

    static uint64_t GetPoolSize() { return kPoolSize; }
    // Bytes in use in the pool, the per-block overhead included; 0 without a pool.
    static uint64_t GetUsedBytes();
    static uint64_t GetFreeBytes() { return kPoolSize - GetUsedBytes(); }
    static uint64_t GetHighWaterMark() { return kHighWaterMark; }
    static uint64_t GetReserve() { return kReserve; }

    // The memory-failure flag: set when the pool could not serve a request, read and cleared
    // by the sound system's update.
    static void SetAllocationFailed();
    static void ClearAllocationFailed();
    static bool HasAllocationFailed();
};
