/*
 * Manages the storage of shared vertex blocks and does the per-element arithmetic on them. Block
 * headers come from a fixed-size pool, while their float buffers come from the allocator each
 * block remembers. AllocBuffer may change that allocator, so Resize frees the old buffer through
 * the one it was given back. AddScaled and Lerp grow the block through Resize before they write,
 * and PtrModifyRefCount frees it when the last reference goes.
 */
#include "animation/mixers/K3VertexSampleData.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/memory/FixedSizePool.h"
#include "core/threads/ThreadScratch.h"

K3HeapAllocator K3HeapAllocator::sInstance;
K3FastTempAllocator K3FastTempAllocator::sInstance;

namespace {

FixedSizePool* BlockPool() {
    static FixedSizePool* const sPool = FixedSizePool::ForSize(sizeof(K3VertexSampleDataBase), alignof(K3VertexSampleDataBase));
    return sPool;
}

}  // namespace

void* K3HeapAllocator::Alloc(int32_t bytes) {
    if (bytes < 0)
        return nullptr;
    // A request for zero bytes takes one, so null stands for failure alone and a block can be
    // resized to zero elements.
    return new (std::nothrow) unsigned char[static_cast<size_t>(bytes) + (bytes == 0 ? 1 : 0)];
}

void K3HeapAllocator::Free(void* block) {
    delete[] static_cast<unsigned char*>(block);
}

void* K3FastTempAllocator::Alloc(int32_t bytes) {
    if (bytes < 0)
        return nullptr;
    return ThreadScratch::Alloc(static_cast<uint64_t>(bytes), 4);
}

void* K3VertexSampleDataBase::AllocBlock() {
    FixedSizePool* pool = BlockPool();
    return pool != nullptr ? pool->Alloc("K3VertexSampleDataBase") : nullptr;
}

void K3VertexSampleDataBase::FreeBlock(K3VertexSampleDataBase* block) {
    // The destructor does not free the buffer, so it must go first, while mpAllocator can still be
    // read.
    if (block->mpData != nullptr && block->mpAllocator != nullptr)
        block->mpAllocator->Free(block->mpData);
    block->~K3VertexSampleDataBase();
    BlockPool()->Free(block);
}

void PtrModifyRefCount(K3VertexSampleDataBase* block, int delta) {
    // fetch_add returns the count before the change, so an old count of 1 with a delta of -1 gives
    // 0 and frees the block. The acquire-release order makes other holders' earlier writes visible
    // to the thread that frees.
    if (block->mRefCount.fetch_add(delta, std::memory_order_acq_rel) + delta == 0)
        K3VertexSampleDataBase::FreeBlock(block);
}

float* K3VertexSampleDataBase::AllocBuffer(int32_t bytes, IK3Allocator** pOldAllocator) {
    *pOldAllocator = mpAllocator;
    auto* buffer = static_cast<float*>(mpAllocator->Alloc(bytes));
    // The allocator is switched only once the heap has delivered. If both refuse, the block still
    // names the allocator of its present buffer.
    if (buffer == nullptr && IsTemporary()) {
        buffer = static_cast<float*>(K3HeapAllocator::sInstance.Alloc(bytes));
        if (buffer != nullptr)
            mpAllocator = &K3HeapAllocator::sInstance;
    }
    return buffer;
}

// Meant for a newly created block, as in CreateCopy: mpData is replaced without freeing an earlier
// buffer. An empty source succeeds and leaves the block empty.
bool K3VertexSampleDataBase::CopyElementsFrom(const K3VertexSampleDataBase& source) {
    if (source.mNumVerts <= 0 || source.mpData == nullptr)
        return true;
    IK3Allocator* oldAllocator = nullptr;
    float* buffer = AllocBuffer(source.mNumVerts * kElementSize, &oldAllocator);
    if (buffer == nullptr)
        return false;
    std::memcpy(buffer, source.mpData, static_cast<size_t>(source.mNumVerts) * kElementSize);
    mpData = buffer;
    mNumVerts = source.mNumVerts;
    return true;
}

bool K3VertexSampleDataBase::Resize(int32_t count) {
    if (count == mNumVerts)
        return true;
    // Keeps the byte count within int32: the largest count allowed is 178956970.
    if (count < 0 || count > INT32_MAX / kElementSize)
        return false;
    IK3Allocator* oldAllocator = nullptr;
    float* buffer = AllocBuffer(count * kElementSize, &oldAllocator);
    if (buffer == nullptr)
        return false;
    // Growing from 2 to 4 elements clears 48 bytes and copies 24 back, so elements 2 and 3 start
    // at zero. Shrinking copies only what fits.
    std::memset(buffer, 0, static_cast<size_t>(count) * kElementSize);
    if (mpData != nullptr) {
        std::memcpy(buffer, mpData, static_cast<size_t>(std::min(count, mNumVerts)) * kElementSize);
        oldAllocator->Free(mpData);
    }
    mpData = buffer;
    mNumVerts = count;
    return true;
}

void K3VertexSampleDataBase::AddScaled(const K3VertexSampleDataBase& source, float w) {
    const int32_t count = source.mNumVerts;
    if (count <= 0 || !GrowTo(count))
        return;
    for (int32_t k = 0; k < 3 * count; ++k)
        mpData[k] = mpData[k] + w * source.mpData[k];
}

// Elements added by the growth blend from zero: a source component of 4 with t = 0.25 gives 1
// there.
void K3VertexSampleDataBase::Lerp(const K3VertexSampleDataBase& source, float t) {
    const int32_t count = source.mNumVerts;
    if (count <= 0 || !GrowTo(count))
        return;
    for (int32_t k = 0; k < 3 * count; ++k)
        mpData[k] = mpData[k] + (source.mpData[k] - mpData[k]) * t;
}

void K3VertexSampleDataBase::Normalize() {
    for (int32_t k = 0; k < mNumVerts; ++k) {
        float* v = GetElement(k);
        const float s = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
        // Near-zero vectors are skipped to avoid dividing by a vanishing length. (3,0,4) has s =
        // 25 and becomes (0.6,0,0.8).
        if (s - 1e-20f >= 0.0f) {
            const float scale = 1.0f / std::sqrt(s);
            v[0] *= scale;
            v[1] *= scale;
            v[2] *= scale;
        }
    }
}
