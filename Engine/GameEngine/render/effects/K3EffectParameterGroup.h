#pragma once
// One group of effect parameter bindings of a draw or pass, as plain 32-bit words (on the
// frame heap, or in a BinaryBuffer for a group that outlives the frame):
//   one header word per entry, in ascending id order: id | kind << 8 | offset << 16 (the
//   payload's offset in words from the block start);
//   padding up to the largest alignment of the entries' binding types;
//   the payloads, each at its binding type's alignment and as long as the type's size.
// Ids 0-28 are constant blocks, 29-39 other buffers, 40-116 textures and render targets. The
// group object itself only points at the block; destroying it frees nothing.
#include <cstdint>

class BinaryBuffer;
class FrameRenderTargets;
class K3Texture;
class LinearHeap;
class RenderFrame;
struct K3EffectParameterType;

enum K3EffectParameterKind : uint8_t {
    eK3Parameter_None = 0,
    eK3Parameter_Buffer = 1,            // payload: parameter buffer (2 words), 64-bit word offset
    eK3Parameter_Data = 2,              // payload: CPU data pointer (2 words), its size in words
    eK3Parameter_Unordered = 3,         // payload: a resource the shader reads or writes
    eK3Parameter_Texture = 4,           // payload: sampler-state word (2 words), texture
    eK3Parameter_RenderTarget = 5,      // payload: sampler-state word (2 words), target id
    eK3Parameter_RenderTargetFlip = 6,  // as 5; the draw writes it: flipped after the draw
};

constexpr int32_t kK3EffectParameterCount = 117;
constexpr int32_t kK3EffectBufferParameterCount = 29;  // ids 0-28 are constant blocks
constexpr int32_t kK3EffectTextureParameterBase = 40;  // ids 40-116 are textures

// Where ComputeLayout places the payloads of a mask.
struct K3EffectParameterLayout {
    int16_t mPayloadOffsets[kK3EffectParameterCount];  // words from the payload area, -1 when absent
    int32_t mEntryCount = 0;
    int32_t mMaxAlignment = 1;  // words
    int32_t mHeaderWords = 0;   // the entry count rounded up to the largest alignment
    int32_t mTotalWords = 0;    // header area + payloads
    int32_t GetByteSize() const { return mTotalWords * 4; }
};

// One entry read back: the payload decoded by its kind.
struct K3EffectParameterEntry {
    uint8_t mId = 0;
    uint8_t mKind = eK3Parameter_None;
    uint32_t mValue = 0;       // kind 1 word offset, kind 2 size in words, kinds 5/6 target id
    uint64_t mSampler = 0;     // kinds 4-6: sampler-state word, 0 for the defaults
    void* mpObject = nullptr;  // kind 1 buffer, 2 data, 3 resource, 4 texture
    uint32_t mView = 0;        // kinds 5/6: the part of the target read (K3EffectTargetView)
};

// The part of a render target a read of kind 5 or 6 binds, in the payload's last word: 0 is
// the whole texture (low bits: the view variant); a ranged word names mips [first, first +
// count) of one array slice, or of all of them. Mip generation reads one level of the target
// it writes another level of.
struct K3EffectTargetView {
    static constexpr uint32_t kRanged = 1u << 31;
    static constexpr uint32_t kAllSlices = 0x7F;
    static constexpr uint32_t Make(uint32_t firstMip, uint32_t mipCount, uint32_t slice = kAllSlices) {
        return kRanged | (firstMip & 0xFFu) << 8 | (mipCount & 0xFFu) << 16 | (slice & 0x7Fu) << 24;
    }
    static constexpr bool IsRanged(uint32_t view) { return (view & kRanged) != 0; }
    static constexpr uint32_t FirstMip(uint32_t view) { return (view >> 8) & 0xFFu; }
    static constexpr uint32_t MipCount(uint32_t view) { return (view >> 16) & 0xFFu; }
    static constexpr uint32_t Slice(uint32_t view) { return (view >> 24) & 0x7Fu; }
};

// The value one texture parameter (ids 40-116) takes from a material's parameter records.
struct K3EffectTextureRecord {
    int32_t mKind = 0;  // 4 texture, 5/6 render target read/written; anything else unbinds
    uint64_t mSampler = 0;
    K3Texture* mpTexture = nullptr;
    uint32_t mTargetId = 0;
    uint32_t mViewVariant = 0;  // render targets: 2 reads the stencil view of a depth target
};

// A render target a group reads or writes, listed for the frame's target bookkeeping.
struct K3EffectTargetRequest {
    int32_t mTargetId = 0;
    K3EffectTargetRequest* mpNext = nullptr;
};

struct K3EffectParameterGroup {
    uint32_t* mpBlock = nullptr;  // null for an empty group
    uint16_t mBlockWords = 0;
    uint16_t mEntryCount = 0;

    // The binding type of a parameter id (K3EffectParameterTables by default; tests supply
    // their own).
    using TypeLookup = const K3EffectParameterType* (*)(int32_t id);

    static void ComputeLayout(const uint32_t mask[4], K3EffectParameterLayout* pOut, TypeLookup lookup = nullptr);
    // Lays out `mask`, allocates the block (aligned to the largest alignment) and writes the
    // headers (kind 0). False when the heap or buffer refuses.
    bool BuildOnHeap(LinearHeap& heap, const uint32_t mask[4]);
    bool BuildInBuffer(BinaryBuffer& buffer, const uint32_t mask[4]);
    // Writes the headers of `layout` (ids in `mask`) into the caller's `storage`
    // (layout.mTotalWords words).
    void BuildFromLayout(uint32_t* storage, const uint32_t mask[4], const K3EffectParameterLayout& layout);
    // One entry: header area = the type's alignment, the payload right after it.
    bool BuildSingle(LinearHeap& heap, int32_t id);
    // A copy of `source`'s block on the heap (16-byte aligned).
    bool CopyToHeap(LinearHeap& heap, const K3EffectParameterGroup& source);

    // A group object and its block on the heap; null when the heap refuses.
    static K3EffectParameterGroup* Create(LinearHeap& heap, const uint32_t mask[4]);
    static K3EffectParameterGroup* CreateSingle(LinearHeap& heap, int32_t id);
    static K3EffectParameterGroup* Copy(LinearHeap& heap, const K3EffectParameterGroup& other);

    // Binding: each fills the first entry of `id`; false (nothing changed) without one.
    bool SetBuffer(int32_t id, void* buffer, uint64_t wordOffset);
    bool SetData(int32_t id, void* data, uint32_t words);
    bool SetResource(int32_t id, void* resource);
    bool SetTexture(int32_t id, void* texture, uint64_t samplerWord = 0);
    // `written`: the draw writes the target it samples (kind 6); the target is flipped after
    // the draw, so that the next writer gets a fresh texture.
    bool SetRenderTarget(int32_t id, uint32_t targetId, bool written = false, uint64_t samplerWord = 0);
    // A read of part of a target: `view` is a K3EffectTargetView word.
    bool SetRenderTargetView(int32_t id, uint32_t targetId, uint32_t view, uint64_t samplerWord = 0);
    // A write of part of a target (kind 6): one mip of one array slice, as a compute pass
    // writes one slice of a texture array.
    bool SetWrittenRenderTargetView(int32_t id, uint32_t targetId, uint32_t view);
    // Constant data for `id` (`words`, or the slot's size for 0): on the frame's heap as kind 2
    // when the renderer takes CPU blocks (capability 2, or no frame), else a range of a frame
    // parameter buffer as kind 1. Null without an entry or when the allocation fails.
    void* AllocateData(RenderFrame* frame, int32_t id, uint32_t words);
    // Every entry below id 29 whose offset (by id) is not -1 becomes kind 1 at base + offset;
    // `pOutPointers[id]` (may be null) gets basePointer + offset words, or null.
    void BindBuffers(void* buffer, uint32_t* basePointer, const int32_t* offsets, uint64_t baseOffset,
                     void** pOutPointers);
    // Every entry below id 29 whose offset is not -1 becomes kind 2 at block + offset, sized to
    // the next bound entry's offset (the last to `totalWords`).
    void BindInlineData(uint32_t* block, const int32_t* offsets, uint32_t totalWords, void** pOutPointers);
    // The texture entries (ids 40-116) take records[id - 40] (a target's view variant in the
    // payload's last word); other entries stay.
    void SetParameters(const K3EffectTextureRecord* records);

    // Reading.
    int32_t GetParameterId(int32_t i) const { return int32_t(mpBlock[i] & 0xFFu); }
    int32_t GetKind(int32_t i) const { return int32_t((mpBlock[i] >> 8) & 0xFFu); }
    uint32_t* GetPayload(int32_t i) const { return mpBlock + (mpBlock[i] >> 16); }
    K3EffectParameterEntry GetEntry(int32_t i) const;
    // The index of the first entry of `id`, or -1.
    int32_t Find(int32_t id) const;
    bool FindEntry(int32_t id, K3EffectParameterEntry* pOut) const;
    // The writable constant data of `id`: kind 2's pointer, kind 1's buffer range queued for
    // upload with the frame; null for other kinds and absent ids.
    void* GetBuffer(RenderFrame* frame, int32_t id, uint32_t words) const;
    // Raises the last-used frame of the parameter buffers and marks the textures used.
    void MarkUsed(RenderFrame* frame) const;
    // Appends a node per render-target entry (kinds 5 and 6) to `pList` and counts a use of the
    // target in `targets` (may be null).
    bool RequestRenderTargets(LinearHeap& heap, FrameRenderTargets* targets, K3EffectTargetRequest** pList) const;
    // Sets the bit of every id the group lists.
    void AddToMask(uint32_t mask[4]) const;

private:
    uint32_t* Payload(int32_t id, int32_t kind);
};
