/*
 * Maps heap identifiers and allocation categories to fixed text for diagnostics. Both lookups
 * return string literals, so the caller may keep the pointer and must not free it, and an
 * unrecognised value gives a fallback text, not null.
 */
#include "core/memory/HeapTypes.h"

const char* HeapIdName(int32_t heapId) {
    switch (heapId) {
    case eHeap_GP1Preferred: return "Heap GP1Preferred";
    case eHeap_GP2Preferred: return "Heap GP2Preferred";
    case eHeap_All: return "Heap All";
    case eHeap_GP1: return "Heap GP1";
    case eHeap_GP2: return "Heap GP2";
    case eHeap_Texture: return "Heap Texture";
    case eHeap_Framebuffer: return "Heap Framebuffer";
    case eHeap_RenderBuffers: return "Heap RenderBuffers";
    case eHeap_Geometry: return "Heap Geometry";
    case eHeap_Shader: return "Heap Shader";
    default: return "Heap Unknown";
    }
}

const char* AllocTypeName(int32_t allocType) {
    // Indexed by the category's value, so the order must match AllocType: 6 gives "ePoolAlloc".
    static const char* const kNames[] = {
        "eLuaAlloc", "eGraphicsAlloc", "eTextureAlloc", "eEffectAlloc", "eMeshAlloc",
        "eContainerAlloc", "ePoolAlloc", "eStringAlloc", "eUnknownCachedResource", "eAnimation",
        "eAudio", "eChore", "eSceneAlloc", "eDlgAlloc", "ePropertySet", "eSkeletonAlloc",
        "eFontAlloc", "eLanguageAlloc", "eInputMapperAlloc", "eActingAlloc", "eBundleAlloc",
        "eMiscAlloc", "eOverhead",
    };
    if (allocType == eErrorAlloc)
        return "eErrorAlloc";
    // The bound follows the table's length: 23 names accept 0 to 22.
    if (allocType >= 0 && allocType < int32_t(sizeof(kNames) / sizeof(kNames[0])))
        return kNames[allocType];
    return "Unknown alloc type";
}
