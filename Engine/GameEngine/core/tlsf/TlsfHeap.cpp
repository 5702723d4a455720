/*
 * Forwards allocation calls to one TLSF area and keeps a running total of the bytes in use. Each
 * block is charged by the size TLSF gave it, not the size requested, so Free and Realloc can work
 * out the same charge again from the block itself. Init comes first: until it creates an area,
 * allocations return null and Free does nothing.
 */
#include "core/tlsf/TlsfHeap.h"

#include "core/tlsf/Tlsf.h"

namespace {
constexpr uint64_t kInitialUsed = 8;
}

bool TlsfHeap::Init(int32_t heapId, void* first, void* end) {
    mHeapId = heapId;
    mpStart = static_cast<char*>(first);
    mpEnd = static_cast<char*>(end);
    // An end at or before the start gives size 0 instead of a huge wrapped unsigned value.
    mSize = mpEnd > mpStart ? static_cast<uint64_t>(mpEnd - mpStart) : 0;
    mUsed = kInitialUsed;
    mpControl = Tlsf::CreateWithPool(first, mSize);
    return mpControl != nullptr;
}

void* TlsfHeap::Alloc(uint64_t size) {
    if (mpControl == nullptr)
        return nullptr;
    void* block = mpControl->Alloc(size);
    if (block != nullptr)
        mUsed += Tlsf::GetBlockSize(block) + kBlockOverhead;
    return block;
}

void* TlsfHeap::AllocAligned(uint64_t alignment, uint64_t size) {
    if (mpControl == nullptr)
        return nullptr;
    void* block = mpControl->AllocAligned(alignment, size);
    if (block != nullptr)
        mUsed += Tlsf::GetBlockSize(block) + kBlockOverhead;
    return block;
}

void* TlsfHeap::Realloc(void* block, uint64_t size) {
    if (mpControl == nullptr)
        return nullptr;
    // Read before the resize, because the old block may be gone afterwards.
    const uint64_t oldSize = block != nullptr ? Tlsf::GetBlockSize(block) + kBlockOverhead : 0;
    void* result = mpControl->Realloc(block, size);
    // A failed resize leaves the old block in place; size 0 freed it.
    if (result == nullptr && size != 0)
        return nullptr;
    // Growing a block from 32 to 64 bytes takes off 48 and adds 80.
    mUsed -= oldSize;
    if (result != nullptr)
        mUsed += Tlsf::GetBlockSize(result) + kBlockOverhead;
    return result;
}

void TlsfHeap::Free(void* block) {
    if (block == nullptr || mpControl == nullptr)
        return;
    mUsed -= Tlsf::GetBlockSize(block) + kBlockOverhead;
    mpControl->Free(block);
}

bool TlsfHeap::Contains(const void* pointer) const {
    const uintptr_t p = reinterpret_cast<uintptr_t>(pointer);
    return mpControl != nullptr && p != 0 && p >= reinterpret_cast<uintptr_t>(mpStart) &&
           p < reinterpret_cast<uintptr_t>(mpEnd);
}

float TlsfHeap::GetUsedFraction() const {
    if (mpControl == nullptr || mSize == 0)
        return 0.0f;
    return static_cast<float>(mUsed) / static_cast<float>(mSize);
}

uint64_t TlsfHeap::GetBlockSize(const void* block) const {
    return Tlsf::GetBlockSize(block);
}
