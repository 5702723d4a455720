#include "core/StringHeap.h"

#include <atomic>
#include <cstdint>

#include "core/AsanPoison.h"
#include "core/EngineHeap.h"
#include "core/StringAllocator.h"
#include "core/Tlsf.h"
#include "os/CriticalSection.h"

namespace {

// Constant-initialised: strings are built by static initialisers of any file, in any order,
// and freed during the teardown of globals.
struct StringHeapState {
    CriticalSection mLock{4000};
    // Set once under the lock; read without it to route a free.
    std::atomic<char*> mpArea{nullptr};
    Tlsf* mpControl = nullptr;
    uint64_t mBytesInUse = 0;
    uint64_t mPeakBytes = 0;
};
constinit StringHeapState gState;

// Creates the area on first use; false when the engine heap cannot supply it (tried again
// on the next request). Lock held.
bool EnsureAreaLocked() {
    if (gState.mpControl != nullptr)
        return true;
    char* area = static_cast<char*>(EngineHeap::AllocAligned(StringHeap::kAreaSize, HeapAllocDesc{eHeap_GP2, 32}));
    if (area == nullptr)
        return false;
    Tlsf* control = Tlsf::CreateWithPool(area, StringHeap::kAreaSize);
    if (control == nullptr) {
        EngineHeap::Free(area);
        return false;
    }
    gState.mpControl = control;
    gState.mpArea.store(area, std::memory_order_release);
    // All of the area is the allocator's until a block is handed out (Tlsf.cpp is built
    // without AddressSanitizer, so its own header reads and writes are not checked).
    AsanPoison(area, StringHeap::kAreaSize);
    return true;
}

}  // namespace

void* StringHeap::Alloc(uint64_t size) {
    {
        CriticalSectionGuard guard(gState.mLock);
        if (EnsureAreaLocked()) {
            void* block = gState.mpControl->Alloc(size);
            if (block != nullptr) {
                const size_t blockSize = Tlsf::GetBlockSize(block);
                // Only the bytes asked for are open; the rounding after them stays poisoned.
                AsanUnpoison(block, size);
                AsanPoison(static_cast<char*>(block) + size, blockSize - size);
                gState.mBytesInUse += blockSize;
                if (gState.mBytesInUse > gState.mPeakBytes)
                    gState.mPeakBytes = gState.mBytesInUse;
                return block;
            }
        }
    }
    // Outside the lock: the engine heap's lock is never taken under the string heap's.
    return EngineHeap::AllocInHeap(size, eHeap_GP2Preferred);
}

void StringHeap::Free(void* block) {
    if (block == nullptr)
        return;
    if (!Contains(block)) {
        EngineHeap::Free(block);
        return;
    }
    CriticalSectionGuard guard(gState.mLock);
    const size_t blockSize = Tlsf::GetBlockSize(block);
    gState.mBytesInUse -= blockSize;
    gState.mpControl->Free(block);
    AsanPoison(block, blockSize);
}

bool StringHeap::Contains(const void* block) {
    const uintptr_t area = reinterpret_cast<uintptr_t>(gState.mpArea.load(std::memory_order_acquire));
    const uintptr_t p = reinterpret_cast<uintptr_t>(block);
    return area != 0 && p >= area && p - area < kAreaSize;
}

uint64_t StringHeap::GetBytesInUse() {
    CriticalSectionGuard guard(gState.mLock);
    return gState.mBytesInUse;
}

uint64_t StringHeap::GetPeakBytes() {
    CriticalSectionGuard guard(gState.mLock);
    return gState.mPeakBytes;
}

void* StringAllocator::Allocate(size_t size) {
    return StringHeap::Alloc(size);
}

void StringAllocator::Deallocate(void* block, size_t) {
    StringHeap::Free(block);
}
