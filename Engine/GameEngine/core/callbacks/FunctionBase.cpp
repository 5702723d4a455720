#include "core/callbacks/FunctionBase.h"

#include "core/memory/ClassPool.h"
#include "core/memory/EngineHeap.h"
#include "core/memory/FixedSizePool.h"
#include "core/memory/NeverDestroyed.h"

void FunctionBase::CallWith1(uint64_t) {}

void FunctionBase::CallWith3(uint64_t, uint64_t, uint64_t) {}

void FunctionBase::CallWith4(uint64_t, uint64_t, uint64_t, uint64_t) {}

void* FunctionBase::AllocBlock(FixedSizePool* pool, std::size_t size, const char* tag) {
    if (pool == nullptr || size > static_cast<std::size_t>(pool->GetElementSize()))
        return EngineHeap::Alloc(size, 16);
    return pool->Alloc(tag);
}

void FunctionBase::FreeBlock(FixedSizePool* pool, void* block) {
    if (block == nullptr)
        return;
    // A block the pool does not own came from the engine heap.
    if (pool == nullptr || !pool->Free(block))
        EngineHeap::Free(block);
}

FixedSizePool* FunctionBase::SizeClassPool(std::size_t size) {
    return FixedSizePool::ForSize(size, alignof(void*));
}

FixedSizePool& FunctionBase::MethodPool() {
    static_assert(ClassPool::FindIndex("FunctionBase") >= 0);
    constexpr const ClassPoolDesc& kDesc = kClassPools[ClassPool::FindIndex("FunctionBase")];
    static NeverDestroyed<FixedSizePool> sPool(false, kDesc.mpName, static_cast<int32_t>(kMethodPoolElementSize),
                                               kDesc.mInitialCount, kDesc.mGrowCount, kDesc.mHeapId);
    return sPool.Get();
}
