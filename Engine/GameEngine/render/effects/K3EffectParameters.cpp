/*
 * Builds the set of shader parameter groups that a draw supplies. The Add methods obtain a group
 * (new, copied or handed in) with its id mask and end in AddGroupWithMask, the one place that
 * changes the chain, so an Add that fails leaves the set as it was. AddGroup also gives the
 * group's uniform buffers their storage before it links the group. FindGroup searches from the
 * newest group back, so a later group overrides an earlier one for the same id.
 */
#include "render/effects/K3EffectParameters.h"

#include <new>

#include "core/memory/LinearHeap.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/effects/K3EffectParameterGroup.h"
#include "render/effects/K3EffectParameterTables.h"
#include "render/pool/FrameResourcePool.h"

static_assert(sizeof(K3EffectParameters) == 32, "a chain node is 32 bytes");

namespace k3effectparameters {

bool Has(const uint32_t mask[4], int32_t id) { return (mask[id >> 5] >> (id & 31)) & 1u; }

// The platform context takes constant blocks from CPU memory.
bool UsesCpuBlocks() {
    const GFXPlatformContext_DX11* context = GFXPlatformContext_DX11::Get();
    return context == nullptr || context->IsPlatformCapable(2);
}

}  // namespace k3effectparameters

bool K3EffectParameters::AddGroupWithMask(LinearHeap& heap, K3EffectParameterGroup* group, const uint32_t mask[4]) {
    if (group == nullptr)
        return false;
    // The first group fits in this object; a later one first pushes the current state into a heap
    // node. That copy has to be made before mpHead and mMask change, and a refused allocation
    // returns with nothing changed. This object stays the newest node, so pointers to the set keep
    // working: adding A, B and C leaves C here, then B, then A.
    if (mpHead != nullptr) {
        void* block = heap.Alloc(int32_t(sizeof(K3EffectParameters)), alignof(K3EffectParameters));
        if (block == nullptr)
            return false;
        mpNext = new (block) K3EffectParameters(*this);
    }
    mpHead = group;
    for (int32_t w = 0; w < 4; ++w)
        mMask[w] |= mask[w];
    return true;
}

bool K3EffectParameters::AddExistingGroup(LinearHeap& heap, K3EffectParameterGroup* group) {
    if (group == nullptr)
        return false;
    uint32_t mask[4] = {};
    group->AddToMask(mask);
    return AddGroupWithMask(heap, group, mask);
}

bool K3EffectParameters::AddCopyOfGroup(LinearHeap& heap, const K3EffectParameterGroup& group) {
    return AddExistingGroup(heap, K3EffectParameterGroup::Copy(heap, group));
}

bool K3EffectParameters::AddCopyWithMask(LinearHeap& heap, const K3EffectParameterGroup& group, const uint32_t mask[4]) {
    return AddGroupWithMask(heap, K3EffectParameterGroup::Copy(heap, group), mask);
}

K3EffectParameterGroup* K3EffectParameters::AddGroupFromMask(LinearHeap& heap, const uint32_t mask[4]) {
    K3EffectParameterGroup* group = K3EffectParameterGroup::Create(heap, mask);
    return AddGroupWithMask(heap, group, mask) ? group : nullptr;
}

K3EffectParameterGroup* K3EffectParameters::AddSingleParameter(LinearHeap& heap, int32_t id) {
    if (id < 0 || id >= kK3EffectParameterCount)
        return nullptr;
    uint32_t mask[4] = {};
    // Id 40 gives word 40 >> 5 = 1 and bit 40 & 31 = 8, so mask[1] becomes 256.
    mask[id >> 5] = 1u << (id & 31);
    K3EffectParameterGroup* group = K3EffectParameterGroup::CreateSingle(heap, id);
    return AddGroupWithMask(heap, group, mask) ? group : nullptr;
}

K3EffectParameterGroup* K3EffectParameters::AddGroup(LinearHeap& heap, RenderFrame* frame, GFXFrameResourceList* frameList,
                                                     void** pOutBuffers, const uint32_t mask[4]) {
    K3EffectParameterTables::Initialize();
    K3EffectParameterGroup* group = K3EffectParameterGroup::Create(heap, mask);
    if (group == nullptr)
        return nullptr;
    int32_t offsets[kK3EffectBufferParameterCount];
    // Blocks of 20 and 70 words get offsets 0 and 64 and end at 64 + 128 = 192 words, or 768
    // bytes. A mask without uniform buffers, or with only blocks of table size 0, gives 0 and
    // needs no storage.
    const uint32_t totalWords = K3EffectParameterTables::LayoutUniformBuffers(0, mask, offsets);
    if (totalWords != 0) {
        char* data = nullptr;
        void* buffer = nullptr;
        if (frame == nullptr || frameList == nullptr || k3effectparameters::UsesCpuBlocks()) {  // no frame to upload through
            data = static_cast<char*>(heap.Alloc(int32_t(totalWords * 4), 16));
        } else {
            FrameParameterBufferResult pooled;
            if (FrameResourcePool::AcquireFrameParameterBuffer(frame, frameList, totalWords, &pooled)) {
                data = static_cast<char*>(pooled.mpData);
                buffer = pooled.mpBuffer;
            }
        }
        if (data == nullptr)
            return nullptr;
        // A block of size 0 took no words, so its offset equals that of the block after it and
        // binding it would alias that block's memory. -1 marks it like an id that is not in the
        // mask.
        for (int32_t id = 0; id < kK3EffectBufferParameterCount; ++id)
            if (offsets[id] >= 0 && K3EffectParameterTables::GetSlot(id)->mSize == 0)
                offsets[id] = -1;  // the material blocks are sized by their material
        if (buffer != nullptr)
            group->BindBuffers(buffer, reinterpret_cast<uint32_t*>(data), offsets, 0, pOutBuffers);
        else
            group->BindInlineData(reinterpret_cast<uint32_t*>(data), offsets, totalWords, pOutBuffers);
    }
    return AddGroupWithMask(heap, group, mask) ? group : nullptr;
}

bool K3EffectParameters::Merge(LinearHeap& heap, const K3EffectParameters& other) {
    if (other.mpHead == nullptr)
        return true;
    // Recursing before adding keeps the other set's order, so its newest group also ends up newest
    // here. The groups themselves are shared, not copied. If the heap refuses midway, the older
    // groups already added stay.
    if (other.mpNext != nullptr && !Merge(heap, *other.mpNext))
        return false;
    return AddGroupWithMask(heap, other.mpHead, other.mMask);
}

K3EffectParameterGroup* K3EffectParameters::FindGroup(int32_t id) const {
    for (const K3EffectParameters* node = this; node != nullptr; node = node->mpNext)
        if (node->mpHead != nullptr && node->mpHead->Find(id) >= 0)
            return node->mpHead;
    return nullptr;
}
