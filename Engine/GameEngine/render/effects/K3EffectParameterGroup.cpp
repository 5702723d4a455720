#include "render/effects/K3EffectParameterGroup.h"

#include <new>

#include "core/memory/LinearHeap.h"

namespace k3effectparametergroup {

bool Has(const uint32_t mask[4], int32_t id) { return (mask[id >> 5] >> (id & 31)) & 1u; }

K3EffectParameterGroup* NewGroup(LinearHeap& heap, int32_t count) {
    void* block = heap.Alloc(int32_t(sizeof(K3EffectParameterGroup)), alignof(K3EffectParameterGroup));
    if (block == nullptr)
        return nullptr;
    auto* group = new (block) K3EffectParameterGroup;
    if (count > 0) {
        void* entries = heap.Alloc(int32_t(sizeof(K3EffectParameterEntry)) * count, alignof(K3EffectParameterEntry));
        if (entries == nullptr)
            return nullptr;
        group->mpEntries = new (entries) K3EffectParameterEntry[size_t(count)];
    }
    group->mCount = count;
    return group;
}

}  // namespace k3effectparametergroup

K3EffectParameterGroup* K3EffectParameterGroup::Create(LinearHeap& heap, const uint32_t mask[4]) {
    int32_t count = 0;
    for (int32_t id = 0; id < kK3EffectParameterCount; ++id)
        count += k3effectparametergroup::Has(mask, id) ? 1 : 0;
    K3EffectParameterGroup* group = k3effectparametergroup::NewGroup(heap, count);
    if (group == nullptr)
        return nullptr;
    int32_t next = 0;
    for (int32_t id = 0; id < kK3EffectParameterCount; ++id)
        if (k3effectparametergroup::Has(mask, id))
            group->mpEntries[next++].mId = uint8_t(id);
    return group;
}

K3EffectParameterGroup* K3EffectParameterGroup::Copy(LinearHeap& heap, const K3EffectParameterGroup& other) {
    K3EffectParameterGroup* group = k3effectparametergroup::NewGroup(heap, other.mCount);
    if (group != nullptr)
        for (int32_t i = 0; i < other.mCount; ++i)
            group->mpEntries[i] = other.mpEntries[i];
    return group;
}

K3EffectParameterEntry* K3EffectParameterGroup::Find(int32_t id) {
    for (int32_t i = 0; i < mCount; ++i)
        if (mpEntries[i].mId == id)
            return &mpEntries[i];
    return nullptr;
}

const K3EffectParameterEntry* K3EffectParameterGroup::Find(int32_t id) const {
    return const_cast<K3EffectParameterGroup*>(this)->Find(id);
}

bool K3EffectParameterGroup::SetBuffer(int32_t id, void* buffer, uint32_t wordOffset) {
    K3EffectParameterEntry* entry = Find(id);
    if (entry == nullptr)
        return false;
    *entry = {uint8_t(id), eK3Parameter_Buffer, wordOffset, buffer};
    return true;
}

bool K3EffectParameterGroup::SetBufferPointer(int32_t id, void* data, uint32_t bytes) {
    K3EffectParameterEntry* entry = Find(id);
    if (entry == nullptr)
        return false;
    *entry = {uint8_t(id), eK3Parameter_Data, bytes, data};
    return true;
}

bool K3EffectParameterGroup::SetTexture(int32_t id, void* texture) {
    K3EffectParameterEntry* entry = Find(id);
    if (entry == nullptr)
        return false;
    *entry = {uint8_t(id), eK3Parameter_Texture, 0, texture};
    return true;
}

bool K3EffectParameterGroup::SetRenderTarget(int32_t id, uint32_t targetId, bool flip) {
    K3EffectParameterEntry* entry = Find(id);
    if (entry == nullptr)
        return false;
    *entry = {uint8_t(id), flip ? eK3Parameter_RenderTargetFlip : eK3Parameter_RenderTarget, targetId, nullptr};
    return true;
}

void K3EffectParameterGroup::AddToMask(uint32_t mask[4]) const {
    for (int32_t i = 0; i < mCount; ++i)
        if (mpEntries[i].mId < kK3EffectParameterCount)
            mask[mpEntries[i].mId >> 5] |= 1u << (mpEntries[i].mId & 31);
}
