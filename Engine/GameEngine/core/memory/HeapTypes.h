#pragma once
#include <cstdint>

// Which memory budget a block is meant for. The engine heap serves every identifier from
// the same place; fixed-size pools keep theirs and pass it on with each chunk.
enum HeapId : int32_t {
    eHeap_GP1Preferred = -3,
    eHeap_GP2Preferred = -2,
    eHeap_All = -1,
    eHeap_GP1 = 0,
    eHeap_GP2 = 1,
    eHeap_Texture = 2,
    eHeap_Framebuffer = 3,
    eHeap_RenderBuffers = 4,
    eHeap_Geometry = 5,
    eHeap_Shader = 6,
};

// Allocation categories, named for diagnostics; nothing tags blocks with them.
enum AllocType : int32_t {
    eErrorAlloc = -1,
    eLuaAlloc = 0,
    eGraphicsAlloc,
    eTextureAlloc,
    eEffectAlloc,
    eMeshAlloc,
    eContainerAlloc,
    ePoolAlloc,
    eStringAlloc,
    eUnknownCachedResource,
    eAnimation,
    eAudio,
    eChore,
    eSceneAlloc,
    eDlgAlloc,
    ePropertySet,
    eSkeletonAlloc,
    eFontAlloc,
    eLanguageAlloc,
    eInputMapperAlloc,
    eActingAlloc,
    eBundleAlloc,
    eMiscAlloc,
    eOverhead,
};

// The request descriptor most engine code passes: heap identifier and alignment.
struct HeapAllocDesc {
    int32_t mHeapId = eHeap_All;
    uint64_t mAlignment = 16;
};

// "Heap GP1" ...; "Heap Unknown" for any other value.
const char* HeapIdName(int32_t heapId);
// "eLuaAlloc" ...; "Unknown alloc type" for any other value.
const char* AllocTypeName(int32_t allocType);
