#pragma once
// A thread's scratch block: a bump allocator for temporaries, released by rewinding to a
// saved mark. The block lives in the thread's record (ThreadData); every static operation
// acts on the calling thread's record and gives a neutral result (null, 0, false) to a
// thread without one. Each thread touches only its own block, so nothing here locks.
//
// Marks nest like a stack: take a mark, allocate, set the mark back. Scratch memory must not
// outlive the mark that covers it nor be handed to another thread.
#include <cstdint>

class ThreadScratch {
public:
    // Heap identifier and alignment of every block.
    static constexpr int32_t kBlockHeapId = 1;
    static constexpr uint32_t kBlockAlignment = 32;
    // Marks are signed 32-bit values, so no block is larger than this.
    static constexpr int64_t kMaxCapacity = 0x7FFFFFFF;

    char* mpBase = nullptr;      // the block, or null
    uint64_t mCapacity = 0;      // bytes of the block
    int64_t mReservedSize = 0;   // the block to make at first use, when none is made yet
    uint64_t mUsed = 0;          // bytes handed out: the current mark
    bool mbWriteLocked = false;  // one formatted write owns the free tail
    int64_t mFailedAllocBytes = 0;   // tallies kept for callers
    int64_t mFailedCreateBytes = 0;

    // Gives the calling thread a block of `size` bytes from the engine heap. Returns true
    // when the thread has a block afterwards (one it had already is kept as it is); false
    // without a record, for a size of 0 or above kMaxCapacity, or when the heap refuses.
    static bool Create(int64_t size);
    // Promises the calling thread a block of `size` bytes, made by the first call that uses
    // it (allocation, the free bytes, a formatted write). Threads that never use scratch
    // then cost no heap block, nor the heap's set-up for the thread.
    static void Reserve(int64_t size);
    // Frees the calling thread's block; the thread is left without scratch.
    static void Destroy();
    // Whether the calling thread has a block, or one promised.
    static bool HasBlock();

    // `size` bytes whose address is a multiple of `alignment` (a power of two; 0 counts as
    // 1), taken from the calling thread's block. Null, with the mark unchanged, without a
    // record or block, while the write lock is set, for a bad alignment, or when the rest of
    // the block is too small. A request of 0 bytes gives the aligned position.
    static void* Alloc(uint64_t size, uint32_t alignment);
    // The calling thread's mark (its used bytes); 0 without a record.
    static int32_t GetMark();
    // Rewinds (or advances) the calling thread's mark. A mark outside the block is ignored.
    static void SetMark(int32_t mark);

    // Bytes left after the mark; 0 without a block or while the write lock is set.
    static int32_t GetFreeBytes();
    // Sets the write lock and returns the free tail (the block at the mark) for one formatted
    // write of at most GetFreeBytes() bytes. Null without a block.
    static char* Begin();
    // Clears the write lock.
    static void End();
    static bool IsLocked();

    // Tallies kept for callers: add `bytes`, or read a tally and set it to 0 (0 without a record).
    static void AddFailedAllocBytes(int64_t bytes);
    static void AddFailedCreateBytes(int64_t bytes);
    static int64_t TakeFailedAllocBytes();
    static int64_t TakeFailedCreateBytes();

    // Frees this record's block and clears the block fields (the tallies stay). For the
    // owner of the record: the thread itself, or the registry once the thread is gone.
    void ReleaseBlock();
};

// Saves the calling thread's scratch mark for the life of the object and sets it back at the
// end, releasing everything allocated in between.
class ScratchMark {
public:
    ScratchMark();
    ~ScratchMark();
    ScratchMark(const ScratchMark&) = delete;
    ScratchMark& operator=(const ScratchMark&) = delete;

    int32_t GetSavedMark() const { return mSavedMark; }
    // Whether the mark was taken on the main thread.
    bool IsMainThread() const { return mbMainThread; }

private:
    int32_t mSavedMark;
    bool mbMainThread;
};

// The name the render code knows the scope by: begun, it saves the mark; ended, it rewinds the
// calling thread's block to it.
using ThreadTempHeapScope = ScratchMark;

// Allocation for code that holds a ScratchMark.
class FrameScratch {
public:
    // As ThreadScratch::Alloc, except that a request of 0 bytes under a mark taken on the
    // main thread gives null.
    static void* Alloc(const ScratchMark& mark, uint64_t size, uint32_t alignment);
};
