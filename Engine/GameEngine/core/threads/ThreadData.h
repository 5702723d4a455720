#pragma once
// The record every thread that runs engine code owns: its role, flags, name, 512 thread-local
// slots, its scratch block and its ring of symbol texts. A thread finds its record with one
// thread-local read; only the thread itself touches its record while it runs.
#include <cstddef>
#include <cstdint>

#include "core/text/SymbolTextRing.h"
#include "core/threads/ThreadScratch.h"

// What a thread is for. Threads without a record report eThreadRole_None.
enum ThreadRole : int32_t {
    eThreadRole_Main = 0,
    eThreadRole_Render = 1,
    eThreadRole_Other = -1,  // every other engine thread, and library threads given a record
    eThreadRole_Audio = -2,
    eThreadRole_None = -3,
};

// Bits of ThreadData::mFlags.
enum ThreadFlags : uint32_t {
    eThreadFlag_Main = 1u << 0,
};

class ThreadData {
public:
    static constexpr int32_t kSlotCount = 512;
    static constexpr size_t kNameCapacity = 32;  // 31 bytes and the NUL

    // Called with a slot's value when a thread that set it ends.
    using SlotDestructor = void (*)(void* value);

    int32_t mRole = 0;  // a zeroed record; the owner sets the role
    uint32_t mFlags = 0;
    void* mSlots[kSlotCount] = {};
    char mName[kNameCapacity] = {};
    ThreadScratch mScratch;
    SymbolTextRing mTextRing;

    // The calling thread's record, or null. Initialises the thread registry first when it
    // is not yet (the calling thread then becomes the main thread).
    static ThreadData* GetCurrent();
    // The calling thread's record, or null, without touching the registry: one thread-local
    // read, for services that must not make the caller the main thread.
    static ThreadData* PeekCurrent();

    // Hands out the next process-wide slot index, one per thread-local variable, with its
    // destructor (may be null). Returns -1 when all kSlotCount indices are taken.
    static int32_t AllocateSlot(SlotDestructor destructor);
    // Sets the destructor of slot `index`, run on each thread's non-null value of the slot
    // when the thread ends. An index outside [0, kSlotCount) is ignored.
    static void SetSlotDestructor(int32_t index, SlotDestructor destructor);
    static SlotDestructor GetSlotDestructor(int32_t index);

    // The value of slot `index` in this record; null for an index out of range.
    void* GetSlot(int32_t index) const;
    // Stores `value` in slot `index`; an index out of range is ignored.
    void SetSlot(int32_t index, void* value);
    // For each slot in index order whose value and destructor are both set, calls the
    // destructor with the value and clears the slot.
    void RunSlotDestructors();

    // Stores `name` (null is empty), cut to at most kNameCapacity - 1 bytes, never inside a
    // UTF-8 sequence.
    void SetName(const char* name);
    const char* GetName() const { return mName; }

    // Zeroes the whole record: role 0, no flags, no name, no slots, no scratch, fresh ring.
    // The scratch block, if any, must already have been released.
    void Clear();
};
