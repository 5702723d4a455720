#pragma once
// One draw call of a pass (K3RenderInst) and one dispatch (K3ComputeInst), made on the frame's
// linear heap by the thread that builds the frame and issued by the render thread, in the
// order of their 64-bit sort keys (K3SortKey.h). The effect code fills the program, the
// parameters and the vertex state; this family sets the key, the links and the ranges.
#include <cstdint>

#include "render/state/K3RenderStateBlock.h"

class K3GFXVertexState;
struct GFXPlatformBuffer;
struct GFXPlatformProgram;
struct GFXPlatformShader;
struct GFXVertexBinding;
struct K3EffectCacheVariant;
struct K3EffectParameters;

struct K3RenderInst {
    uint64_t mSortKey = 0;
    K3RenderInst* mpNext = nullptr;  // the next draw item of the pass
    uint32_t mFirst = 0;             // first index or vertex
    uint16_t mPrimitiveCount = 0;
    uint16_t mInstanceCount = 0;
    uint16_t mBaseVertex = 0;
    uint16_t mVertexCount = 0;
    uint8_t mPrimitiveType = 0;  // 0 draws nothing; 4 a triangle list
    // Filled by the effect code.
    const GFXPlatformProgram* mpProgram = nullptr;
    const GFXVertexBinding* mpVertex = nullptr;
    const K3EffectParameters* mpParameters = nullptr;
    // The pass's parameters, walked after the item's own (null: the item's are the pass's).
    const K3EffectParameters* mpPassParameters = nullptr;
    K3RenderStateBlock mRenderState;
    uint16_t mScissor[4] = {0, 0, 0xFFFF, 0xFFFF};  // x, y, width, height
    // An item drawn with an effect variant's pass instead: the cache binds the pass program
    // and the input layout of the vertex state (K3EffectCache::IssueDraw).
    K3EffectCacheVariant* mpVariant = nullptr;
    const K3GFXVertexState* mpVertexState = nullptr;
    uint8_t mPass = 0;
    // An indirect draw: its counts are read from this buffer at this byte offset (written on
    // the GPU, as the generated lines are), not from the item's own.
    const GFXPlatformBuffer* mpArguments = nullptr;
    uint32_t mArgumentsOffset = 0;

    void SetPrimitives(int32_t primitiveType, uint32_t first, uint32_t primitiveCount, uint32_t instanceCount);
    void SetVertexRange(uint32_t baseVertex, uint32_t vertexCount);
};

struct K3ComputeInst {
    uint64_t mSortKey = 0;
    K3ComputeInst* mpNext = nullptr;
    const GFXPlatformShader* mpShader = nullptr;
    const K3EffectParameters* mpParameters = nullptr;
    const K3EffectParameters* mpPassParameters = nullptr;
    uint32_t mGroups[3] = {1, 1, 1};
    // An item dispatched with an effect variant's compute pass (K3EffectCache::IssueDispatch):
    // the thread counts are divided by the pass's thread-group size, rounding up, unless an
    // argument buffer gives the groups.
    K3EffectCacheVariant* mpVariant = nullptr;
    uint8_t mPass = 0;
    uint32_t mThreadCount[3] = {1, 1, 1};
    const GFXPlatformBuffer* mpArguments = nullptr;
    uint32_t mArgumentsOffset = 0;
};

// Writes MakeSortKeyNoDepth(group, layer, subOrder) into the item.
void SetSortKeyNoDepth(K3RenderInst* item, int32_t group, int32_t layer, int32_t subOrder);
