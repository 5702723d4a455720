/*
 * Narrows draw ranges into an item's packed fields and stamps the key that orders the item within
 * its pass.
 */
#include "render/draw/K3RenderInst.h"

#include "render/draw/K3SortKey.h"

void K3RenderInst::SetPrimitives(int32_t primitiveType, uint32_t first, uint32_t primitiveCount, uint32_t instanceCount) {
    mPrimitiveType = uint8_t(primitiveType);
    mFirst = first;
    // The count fields hold 16 bits, so 65535 is the largest value kept whole.
    mPrimitiveCount = uint16_t(primitiveCount);
    mInstanceCount = uint16_t(instanceCount);
}

void K3RenderInst::SetVertexRange(uint32_t baseVertex, uint32_t vertexCount) {
    mBaseVertex = uint16_t(baseVertex);
    mVertexCount = uint16_t(vertexCount);
}

void SetSortKeyNoDepth(K3RenderInst* item, int32_t group, int32_t layer, int32_t subOrder) {
    if (item != nullptr)
        item->mSortKey = MakeSortKeyNoDepth(group, layer, subOrder);
}
