/*
 * Keeps values in each thread's own record, while slot indices and destructors are shared by the
 * whole process. A variable takes its index once with AllocateSlot, and each thread then stores
 * its own value under that index. When a thread ends, RunSlotDestructors pairs its values with the
 * shared destructors. The index checks make a failed allocation's -1 read as null and ignore
 * writes.
 */
#include "core/threads/ThreadData.h"

#include <atomic>
#include <cstring>

#include "core/threads/ThreadRegistry.h"
#include "os/threads/ThreadRecordSlot.h"

namespace {

// Written while the engine registers its thread-local variables, read when threads end;
// atomic so that a late registration on another thread is still seen whole.
constinit std::atomic<ThreadData::SlotDestructor> gSlotDestructors[ThreadData::kSlotCount] = {};
constinit std::atomic<int32_t> gNextSlot{0};

bool IsSlotIndex(int32_t index) { return index >= 0 && index < ThreadData::kSlotCount; }

}  // namespace

ThreadData* ThreadData::GetCurrent() {
    ThreadRegistry::Initialize();
    return PeekCurrent();
}

ThreadData* ThreadData::PeekCurrent() {
    return static_cast<ThreadData*>(GetCurrentThreadRecord());
}

int32_t ThreadData::AllocateSlot(SlotDestructor destructor) {
    int32_t index = gNextSlot.load(std::memory_order_relaxed);
    // A failed exchange reloads the index and the limit is checked again, so the counter stops at
    // 512: the caller that moves it on from 511 gets slot 511, the next one -1.
    do {
        if (index >= kSlotCount)
            return -1;
    } while (!gNextSlot.compare_exchange_weak(index, index + 1, std::memory_order_relaxed));
    SetSlotDestructor(index, destructor);
    return index;
}

void ThreadData::SetSlotDestructor(int32_t index, SlotDestructor destructor) {
    if (IsSlotIndex(index))
        gSlotDestructors[index].store(destructor, std::memory_order_release);
}

ThreadData::SlotDestructor ThreadData::GetSlotDestructor(int32_t index) {
    return IsSlotIndex(index) ? gSlotDestructors[index].load(std::memory_order_acquire) : nullptr;
}

void* ThreadData::GetSlot(int32_t index) const {
    return IsSlotIndex(index) ? mSlots[index] : nullptr;
}

void ThreadData::SetSlot(int32_t index, void* value) {
    if (IsSlotIndex(index))
        mSlots[index] = value;
}

void ThreadData::RunSlotDestructors() {
    for (int32_t index = 0; index < kSlotCount; ++index) {
        if (mSlots[index] == nullptr)
            continue;
        const SlotDestructor destructor = GetSlotDestructor(index);
        if (destructor == nullptr)
            continue;
        // The slot is cleared after the call, so the destructor can still read its value there.
        destructor(mSlots[index]);
        mSlots[index] = nullptr;
    }
}

void ThreadData::SetName(const char* name) {
    size_t length = name != nullptr ? std::strlen(name) : 0;
    if (length >= kNameCapacity) {
        // With a two-byte character at bytes 30 and 31, the cut starts at 31, finds a continuation
        // byte and moves to 30, dropping the whole character.
        length = kNameCapacity - 1;
        // Step back over continuation bytes so the cut falls between characters.
        while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80)
            --length;
    }
    if (length > 0)
        std::memcpy(mName, name, length);
    // At least one byte is left to zero here, which terminates the name.
    std::memset(mName + length, 0, kNameCapacity - length);
}

void ThreadData::Clear() {
    mRole = 0;
    mFlags = 0;
    std::memset(mSlots, 0, sizeof(mSlots));
    std::memset(mName, 0, sizeof(mName));
    mScratch = ThreadScratch();
    mTextRing = SymbolTextRing();
}
