/*
 * Serves Lua from two places and goes by a block's address, not its size, to tell where it came
 * from. Realloc tries the pool for small requests and falls back to AllocateOutside, and Free asks
 * InPool which side takes the block back. The outside byte count changes only in AllocateOutside
 * and Free, so an engine-heap block has to pass through both.
 */
#include "script/base/LuaHeap.h"

#include <cstring>

#include "core/console/ConsoleBase.h"
#include "core/memory/EngineHeap.h"
#include "core/memory/HeapTypes.h"

LuaHeap::~LuaHeap() {
    EngineHeap::Free(mpPool);
}

bool LuaHeap::Create() {
    if (mpPool != nullptr)
        return true;
    HeapAllocDesc desc;
    desc.mHeapId = kPoolHeapId;
    desc.mAlignment = kPoolAlignment;
    void* pool = EngineHeap::AllocAligned(kPoolSize, desc);
    if (pool == nullptr) {
        ConsolePrintf("Lua heap: no memory for the %u-byte pool\n", static_cast<unsigned>(kPoolSize));
        return false;
    }
    // mpPool is set only once Init has succeeded, so HasPool never reports a pool that cannot
    // serve, and the destructor does not free this memory again.
    if (!mTlsf.Init(kPoolHeapId, pool, static_cast<char*>(pool) + kPoolSize)) {
        EngineHeap::Free(pool);
        return false;
    }
    mpPool = pool;
    return true;
}

void* LuaHeap::Realloc(void* block, size_t oldSize, size_t newSize) {
    if (block != nullptr && newSize == oldSize)
        return block;
    if (newSize == 0) {
        Free(block);
        return nullptr;
    }
    // The inner call passes null, so it goes no deeper than one level. A 6000-byte outside block
    // shrunk to 100 bytes asks the pool first and keeps its first 100 bytes.
    if (block != nullptr && !InPool(block)) {
        // An engine-heap block moves through a fresh allocation, which may land in the pool.
        void* moved = Realloc(nullptr, 0, newSize);
        if (moved == nullptr)
            return nullptr;
        std::memcpy(moved, block, oldSize < newSize ? oldSize : newSize);
        Free(block);
        return moved;
    }
    // A pool block grown from 4000 to 5000 bytes skips this branch and is copied to the engine
    // heap below.
    if (newSize < kLargeBlockSize) {
        void* result = mTlsf.Realloc(block, newSize);
        if (result != nullptr)
            return result;
    }
    void* outside = AllocateOutside(newSize);
    if (outside == nullptr)
        return nullptr;  // Lua keeps using the old block, so it must stay where it is
    if (block != nullptr) {
        std::memcpy(outside, block, oldSize < newSize ? oldSize : newSize);
        mTlsf.Free(block);
    }
    return outside;
}

void* LuaHeap::AllocateOutside(size_t size) {
    void* block = EngineHeap::Alloc(size, 16);
    if (block != nullptr)
        mBytesOutsidePool += static_cast<int32_t>(EngineHeap::GetBlockSize(block));
    return block;
}

void LuaHeap::Free(void* block) {
    if (block == nullptr)
        return;
    if (InPool(block)) {
        if (!mbReleasing)
            mTlsf.Free(block);
        return;
    }
    // The size has to be read while the block still exists.
    mBytesOutsidePool -= static_cast<int32_t>(EngineHeap::GetBlockSize(block));
    EngineHeap::Free(block);
}

void LuaHeap::EndRelease() {
    mbReleasing = false;
    // The pool was taken and set up once already, so setting it up again cannot fail.
    if (mpPool != nullptr)
        mTlsf.Init(kPoolHeapId, mpPool, static_cast<char*>(mpPool) + kPoolSize);
}
