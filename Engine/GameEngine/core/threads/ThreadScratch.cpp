/*
 * Implements the per-thread bump allocator on the scratch fields of the calling thread's record.
 * Reserve only notes a size; the first Alloc, GetFreeBytes or Begin turns it into a heap block
 * through Create. Alloc moves the used count forward and SetMark moves it back, which is how
 * ScratchMark frees everything allocated in its scope. Between Begin and End a formatted write
 * owns the tail, and Alloc refuses requests.
 */
#include "core/threads/ThreadScratch.h"

#include "core/memory/EngineHeap.h"
#include "core/threads/ThreadData.h"

#include <utility>

namespace {

ThreadScratch* CurrentScratch() {
    ThreadData* record = ThreadData::PeekCurrent();
    return record != nullptr ? &record->mScratch : nullptr;
}

// Subtracting 1 flips the lowest set bit and those below it: 32 & 31 is 0, but 24 & 23 leaves 16.
bool ScratchIsPowerOfTwo(uint64_t value) { return value != 0 && (value & (value - 1)) == 0; }

// The calling thread's scratch, its promised block made if it has none yet.
ThreadScratch* CurrentScratchWithBlock() {
    ThreadScratch* scratch = CurrentScratch();
    if (scratch != nullptr && scratch->mpBase == nullptr && scratch->mReservedSize > 0) {
        // The promise is cleared before the attempt, so when the heap refuses, later calls do not
        // try again and the thread stays without a block.
        const int64_t size = std::exchange(scratch->mReservedSize, 0);
        ThreadScratch::Create(size);
    }
    return scratch;
}

}  // namespace

bool ThreadScratch::Create(int64_t size) {
    ThreadScratch* scratch = CurrentScratch();
    if (scratch == nullptr)
        return false;
    // An existing block counts as success whatever its size, so a caller that needs more than it
    // holds still has to check Alloc.
    if (scratch->mpBase != nullptr)
        return true;
    if (size <= 0 || size > kMaxCapacity)
        return false;
    scratch->mpBase = static_cast<char*>(EngineHeap::AllocFromHeap(kBlockHeapId, uint64_t(size), kBlockAlignment));
    if (scratch->mpBase == nullptr)
        return false;
    scratch->mCapacity = uint64_t(size);
    scratch->mReservedSize = 0;
    scratch->mUsed = 0;
    scratch->mbWriteLocked = false;
    return true;
}

void ThreadScratch::Destroy() {
    if (ThreadScratch* scratch = CurrentScratch())
        scratch->ReleaseBlock();
}

void ThreadScratch::Reserve(int64_t size) {
    ThreadScratch* scratch = CurrentScratch();
    // A second promise replaces the first; a size out of range leaves an earlier promise standing.
    if (scratch != nullptr && scratch->mpBase == nullptr && size > 0 && size <= kMaxCapacity)
        scratch->mReservedSize = size;
}

bool ThreadScratch::HasBlock() {
    const ThreadScratch* scratch = CurrentScratch();
    return scratch != nullptr && (scratch->mpBase != nullptr || scratch->mReservedSize > 0);
}

// Drops an unused promise as well as the block. With the capacity at 0, SetMark then ignores an
// old mark above 0.
void ThreadScratch::ReleaseBlock() {
    EngineHeap::Free(mpBase);
    mpBase = nullptr;
    mCapacity = 0;
    mReservedSize = 0;
    mUsed = 0;
    mbWriteLocked = false;
}

void* ThreadScratch::Alloc(uint64_t size, uint32_t alignment) {
    ThreadScratch* scratch = CurrentScratchWithBlock();
    if (scratch == nullptr || scratch->mpBase == nullptr || scratch->mbWriteLocked)
        return nullptr;
    if (alignment == 0)
        alignment = 1;
    if (!ScratchIsPowerOfTwo(alignment))
        return nullptr;
    // The address is aligned, not just the offset: the block itself is aligned to 32 only.
    const uintptr_t base = reinterpret_cast<uintptr_t>(scratch->mpBase);
    // With base 4128, 10 bytes used and alignment 64, the address rounds up to 4160, so offset is
    // 32. Rounding the offset alone would give 64 and the address 4192, no multiple of 64.
    const uint64_t offset = ((base + scratch->mUsed + alignment - 1) & ~uintptr_t(alignment - 1)) - base;
    // Padding can pass the end by itself, so offset is tested first; the subtraction then cannot
    // wrap, and no sum with a huge size can overflow.
    if (offset > scratch->mCapacity || scratch->mCapacity - offset < size)
        return nullptr;
    scratch->mUsed = offset + size;
    return scratch->mpBase + offset;
}

// Does not make a promised block. A mark taken before the block exists is 0, which is also where a
// new block starts, so rewinding to it stays right.
int32_t ThreadScratch::GetMark() {
    ThreadScratch* scratch = CurrentScratch();
    return scratch != nullptr ? static_cast<int32_t>(scratch->mUsed) : 0;
}

void ThreadScratch::SetMark(int32_t mark) {
    ThreadScratch* scratch = CurrentScratch();
    // A mark beyond the block would hand out memory that is not there.
    if (scratch != nullptr && mark >= 0 && uint64_t(mark) <= scratch->mCapacity)
        scratch->mUsed = uint64_t(mark);
}

// Ask before Begin, since the write lock makes the answer 0.
int32_t ThreadScratch::GetFreeBytes() {
    ThreadScratch* scratch = CurrentScratchWithBlock();
    if (scratch == nullptr || scratch->mpBase == nullptr || scratch->mbWriteLocked)
        return 0;
    return static_cast<int32_t>(scratch->mCapacity - scratch->mUsed);
}

// The lock is set even when the result is null, and stays until End. Neither call moves the mark:
// text that is to be kept needs a SetMark past it, which works under the lock too.
char* ThreadScratch::Begin() {
    ThreadScratch* scratch = CurrentScratchWithBlock();
    if (scratch == nullptr)
        return nullptr;
    scratch->mbWriteLocked = true;
    return scratch->mpBase != nullptr ? scratch->mpBase + scratch->mUsed : nullptr;
}

void ThreadScratch::End() {
    if (ThreadScratch* scratch = CurrentScratch())
        scratch->mbWriteLocked = false;
}

bool ThreadScratch::IsLocked() {
    ThreadScratch* scratch = CurrentScratch();
    return scratch != nullptr && scratch->mbWriteLocked;
}

void ThreadScratch::AddFailedAllocBytes(int64_t bytes) {
    if (ThreadScratch* scratch = CurrentScratch())
        scratch->mFailedAllocBytes += bytes;
}

void ThreadScratch::AddFailedCreateBytes(int64_t bytes) {
    if (ThreadScratch* scratch = CurrentScratch())
        scratch->mFailedCreateBytes += bytes;
}

// Reading also resets: after adding 100 and 50, the first call gives 150 and the next 0.
int64_t ThreadScratch::TakeFailedAllocBytes() {
    ThreadScratch* scratch = CurrentScratch();
    if (scratch == nullptr)
        return 0;
    const int64_t bytes = scratch->mFailedAllocBytes;
    scratch->mFailedAllocBytes = 0;
    return bytes;
}

int64_t ThreadScratch::TakeFailedCreateBytes() {
    ThreadScratch* scratch = CurrentScratch();
    if (scratch == nullptr)
        return 0;
    const int64_t bytes = scratch->mFailedCreateBytes;
    scratch->mFailedCreateBytes = 0;
    return bytes;
}

ScratchMark::ScratchMark() : mSavedMark(ThreadScratch::GetMark()), mbMainThread(false) {
    const ThreadData* record = ThreadData::PeekCurrent();
    mbMainThread = record != nullptr && (record->mFlags & eThreadFlag_Main) != 0;
}

// Rewinds the block of whichever thread runs the destructor, so the object must end on the thread
// that made it.
ScratchMark::~ScratchMark() { ThreadScratch::SetMark(mSavedMark); }

// The mark only tells which thread is asking. Elsewhere a request of 0 bytes goes through, and may
// still use up alignment padding.
void* FrameScratch::Alloc(const ScratchMark& mark, uint64_t size, uint32_t alignment) {
    if (size == 0 && mark.IsMainThread())
        return nullptr;
    return ThreadScratch::Alloc(size, alignment);
}
