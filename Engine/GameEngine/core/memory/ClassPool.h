#pragma once
// Per-class pools: the busiest classes allocate their instances from a FixedSizePool of their
// own, named in the table below with its chunk counts and heap id. The element size is the
// class's own sizeof. A class opts in with KV_POOLED_CLASS inside its body:
//
//     class Agent {
//         KV_POOLED_CLASS(Agent, "Agent")
//     public:
//         ...
//     };
//
// Its pool is built on first use (any static initialiser may allocate) and never destroyed
// (objects deleted during the teardown of globals still find it). A larger derived class
// that does not opt in itself gets its instances from the engine heap.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <new>
#include <string_view>

#include "core/memory/FixedSizePool.h"
#include "core/memory/HeapTypes.h"
#include "core/memory/NeverDestroyed.h"

struct ClassPoolDesc {
    const char* mpName;
    int32_t mInitialCount;
    int32_t mGrowCount;
    int32_t mHeapId;
};

inline constexpr ClassPoolDesc kClassPools[] = {
    {"Agent", 1024, 256, eHeap_GP1Preferred},
    {"AnimationMixerBase", 2048, 512, eHeap_GP1Preferred},
    {"AnimationMixerValueInfo", 1024, 512, eHeap_GP2Preferred},
    {"FunctionBase", 65536, 4096, eHeap_GP2Preferred},
    {"HandleObjectInfo", 12288, 1024, eHeap_GP2Preferred},
    {"PropertySet::KeyCallbacks", 98304, 4096, eHeap_GP2Preferred},
    {"PropertySet::KeyInfo", 98304, 4096, eHeap_GP2Preferred},
    {"LUAFunction", 512, 32, eHeap_GP2Preferred},
    {"LUAPropertyKeyCallback", 1024, 512, eHeap_GP2Preferred},
    {"LightGroup", 64, 32, eHeap_GP2Preferred},
    {"LightInstance", 256, 64, eHeap_GP1Preferred},
    {"NavCam", 64, 32, eHeap_GP2Preferred},
    {"Node", 1024, 512, eHeap_GP1Preferred},
    {"PlaybackController", 1024, 512, eHeap_GP2Preferred},
    {"PropertySet", 6144, 512, eHeap_GP2Preferred},
    {"RenderObject_Mesh", 256, 32, eHeap_GP2Preferred},
    {"RenderTexture", 32, 32, eHeap_GP2Preferred},
    {"ScriptObject", 2048, 1024, eHeap_GP2Preferred},
    {"Selectable", 512, 128, eHeap_GP2Preferred},
    {"WeakPointerSlot", 512, 256, eHeap_GP2Preferred},
};

class ClassPool {
public:
    // Index of the table entry named `name`; -1 when there is none.
    static constexpr int FindIndex(std::string_view name) {
        for (int i = 0; i < int(std::size(kClassPools)); ++i)
            if (name == kClassPools[i].mpName)
                return i;
        return -1;
    }
    // The table entry named `name`; null when there is none.
    static constexpr const ClassPoolDesc* FindDesc(std::string_view name) {
        const int index = FindIndex(name);
        return index >= 0 ? &kClassPools[index] : nullptr;
    }

    // An instance of `size` bytes: from `pool` when it fits an element, else from the engine
    // heap with the pool's heap id. Null when neither can supply it.
    static void* Alloc(FixedSizePool& pool, std::size_t size);
    // Returns an instance from Alloc to the pool or the engine heap; null is ignored.
    static void Free(FixedSizePool& pool, void* block);
};

// Class-specific allocation from the table's pool `poolName` (a string literal). Declares
// GetClassPool() and the ordinary, non-throwing and placement forms of operator new and
// delete; leaves the class body in public access.
#define KV_POOLED_CLASS(Type, poolName)                                                              \
public:                                                                                              \
    static FixedSizePool& GetClassPool() {                                                           \
        static_assert(ClassPool::FindIndex(poolName) >= 0, "no class pool named " poolName);        \
        static_assert(alignof(Type) <= FixedSizePool::kStorageAlignment, "over-aligned for a pool"); \
        constexpr const ClassPoolDesc& kDesc = kClassPools[ClassPool::FindIndex(poolName)];          \
        static NeverDestroyed<FixedSizePool> sPool(false, kDesc.mpName, static_cast<int32_t>(sizeof(Type)), \
                                                   kDesc.mInitialCount, kDesc.mGrowCount, kDesc.mHeapId); \
        return sPool.Get();                                                                          \
    }                                                                                                \
    static void* operator new(std::size_t size) noexcept { return ClassPool::Alloc(GetClassPool(), size); } \
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept {                    \
        return ClassPool::Alloc(GetClassPool(), size);                                               \
    }                                                                                                \
    static void* operator new(std::size_t, void* where) noexcept { return where; }                  \
    static void operator delete(void* block) noexcept { ClassPool::Free(GetClassPool(), block); }    \
    static void operator delete(void* block, const std::nothrow_t&) noexcept {                       \
        ClassPool::Free(GetClassPool(), block);                                                      \
    }                                                                                                \
    static void operator delete(void*, void*) noexcept {}
