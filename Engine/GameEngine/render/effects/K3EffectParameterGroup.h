#pragma once
// One group of effect parameter bindings of a draw: entries {parameter id 0-116, kind, value},
// made on the frame heap. Ids 0-28 are constant blocks (a GPU parameter buffer at a word
// offset, or CPU data); ids 40-116 are textures and render targets to sample. The binding
// code reads the entries when the draw is issued.
#include <cstdint>

class LinearHeap;

enum K3EffectParameterKind : uint8_t {
    eK3Parameter_None = 0,
    eK3Parameter_Buffer = 1,         // a parameter buffer and its word offset
    eK3Parameter_Data = 2,           // CPU data and its size in bytes
    eK3Parameter_Unordered = 3,      // a resource written by the shader
    eK3Parameter_Texture = 4,        // a texture
    eK3Parameter_RenderTarget = 5,   // a render target to sample, by identifier
    eK3Parameter_RenderTargetFlip = 6,  // a render target to sample, flipped after the draw
};

constexpr int32_t kK3EffectParameterCount = 117;
constexpr int32_t kK3EffectBufferParameterCount = 29;  // ids 0-28 are constant blocks

struct K3EffectParameterEntry {
    uint8_t mId = 0;
    uint8_t mKind = eK3Parameter_None;
    uint32_t mValue = 0;        // word offset, byte size or target identifier
    void* mpObject = nullptr;   // the buffer, data, resource or texture
};

struct K3EffectParameterGroup {
    int32_t mCount = 0;
    K3EffectParameterEntry* mpEntries = nullptr;

    // A group with one empty entry per id of `mask` (four 32-bit words), in id order, on the
    // heap; null when the heap refuses.
    static K3EffectParameterGroup* Create(LinearHeap& heap, const uint32_t mask[4]);
    // A copy of `other` (its entries too) on the heap.
    static K3EffectParameterGroup* Copy(LinearHeap& heap, const K3EffectParameterGroup& other);

    // The entry of `id`, or null.
    K3EffectParameterEntry* Find(int32_t id);
    const K3EffectParameterEntry* Find(int32_t id) const;
    // Fill the entry of `id`; false when the group has no entry for it.
    bool SetBuffer(int32_t id, void* buffer, uint32_t wordOffset);
    bool SetBufferPointer(int32_t id, void* data, uint32_t bytes);
    bool SetTexture(int32_t id, void* texture);
    // `flip`: the draw writes the target it samples; the target is flipped after the draw, so
    // that the next writer gets a fresh texture.
    bool SetRenderTarget(int32_t id, uint32_t targetId, bool flip = false);
    // Sets the bit of every id the group lists.
    void AddToMask(uint32_t mask[4]) const;
};
