#pragma once
// The shader parameters one draw supplies: a chain of parameter groups, newest first, with a
// 128-bit mask of the parameter ids the set provides. Sets live for one frame on the frame's
// linear heap; nothing is freed individually. Adding a group to a set that has one moves the
// current {head, next, mask} into a new 32-byte node that becomes the next node.
#include <cstdint>

#include "render/dx11/GFXFrameResourceList.h"

class LinearHeap;
class RenderFrame;
struct K3EffectParameterGroup;

struct K3EffectParameters {
    K3EffectParameterGroup* mpHead = nullptr;
    K3EffectParameters* mpNext = nullptr;  // an older node
    uint32_t mMask[4] = {};

    // A group for the ids of `mask`. The constant blocks among them (ids 0-28) share one
    // block, laid out by K3EffectParameterTables::LayoutUniformBuffers (each at a multiple of
    // 64 words, the constant-buffer offset granularity): on the heap when the platform context
    // takes CPU blocks (capability bit 2, or no context), else one parameter buffer from the
    // frame pool. `pOutBuffers` (29 entries, may be null)
    // receives each block's writable memory. Null when the heap or pool refuses.
    K3EffectParameterGroup* AddGroup(LinearHeap& heap, RenderFrame* frame, GFXFrameResourceList* frameList,
                                     void** pOutBuffers, const uint32_t mask[4]);
    // A group with an empty entry per id of `mask` and no storage.
    K3EffectParameterGroup* AddGroupFromMask(LinearHeap& heap, const uint32_t mask[4]);
    K3EffectParameterGroup* AddSingleParameter(LinearHeap& heap, int32_t id);
    // Adds a group and sets the bits of the ids it lists.
    bool AddExistingGroup(LinearHeap& heap, K3EffectParameterGroup* group);
    bool AddCopyOfGroup(LinearHeap& heap, const K3EffectParameterGroup& group);
    // Adds a group (or a heap copy of it) and ORs `mask` in.
    bool AddGroupWithMask(LinearHeap& heap, K3EffectParameterGroup* group, const uint32_t mask[4]);
    bool AddCopyWithMask(LinearHeap& heap, const K3EffectParameterGroup& group, const uint32_t mask[4]);
    // Adds the other set's groups, oldest first, ORing each node's mask; an empty set adds nothing.
    bool Merge(LinearHeap& heap, const K3EffectParameters& other);

    bool Provides(int32_t id) const { return id >= 0 && id < 128 && ((mMask[id >> 5] >> (id & 31)) & 1u); }
    // The newest group that lists `id`, or null.
    K3EffectParameterGroup* FindGroup(int32_t id) const;
};
