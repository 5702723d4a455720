#include "resource/streams/support/ScratchBuffer.h"

#include "core/memory/EngineHeap.h"
#include "core/memory/HeapTypes.h"
#include "core/threads/ThreadScratch.h"

void* ScratchBuffer::Allocate(int32_t size, int32_t alignment) {
    if (mpData != nullptr || size <= 0 || alignment < 0)
        return nullptr;
    const uint32_t effectiveAlignment = alignment == 0 ? 1u : uint32_t(alignment);
    if ((effectiveAlignment & (effectiveAlignment - 1)) != 0)
        return nullptr;

    const int32_t mark = ThreadScratch::GetMark();
    mpData = ThreadScratch::Alloc(uint64_t(size), effectiveAlignment);
    mMark = mark;
    if (mpData == nullptr) {
        // The fallback leaves the console alone: setting its level here, with nothing to print,
        // would re-level a line another writer is building and take the console's lock inside
        // an allocator that runs on every thread under the callers' own locks.
        mpData = EngineHeap::AllocAligned(uint64_t(size), HeapAllocDesc{eHeap_GP1, effectiveAlignment});
        mMark = -1;
    }
    mSize = mpData != nullptr ? size : 0;
    return mpData;
}

void ScratchBuffer::Free() {
    if (mpData == nullptr)
        return;
    if (mMark < 0) {
        EngineHeap::Free(mpData);
    } else {
        ThreadScratch::SetMark(mMark);
        mMark = -1;
    }
    mpData = nullptr;
    mSize = 0;
}
