#pragma once
// Small constant blocks many draws share (kind 4 "BufferBatch", kind 24 "BufferMaterial_Tool"),
// kept once per distinct content in shared parameter buffers: pages of 256 slots, each slot on a
// 256-byte boundary, found by a 32-bit hash of the source record's bytes and counted per user.
// A user holds a handle {page id, slot} and binds the page's buffer at the slot's offset. Main
// thread only; the uploads go through the frame.
#include <cstdint>
#include <map>

class K3EffectParameterBuffer;
class RenderFrame;
struct K3EffectParameterGroup;

struct SharedParameterHandle {
    int16_t mPage = -1;
    int16_t mSlot = -1;
    bool IsEmpty() const { return mPage < 0; }
};

struct SharedParameterPage {
    static constexpr int32_t kSlotCount = 256;
    SharedParameterPage* mpPrev = nullptr;
    SharedParameterPage* mpNext = nullptr;
    K3EffectParameterBuffer* mpBuffer = nullptr;
    int32_t mNextFree[kSlotCount];
    int32_t mRefCounts[kSlotCount] = {};
    uint32_t mHashes[kSlotCount] = {};
    int32_t mFirstFree = 0;
    int16_t mPageId = 0;
    uint32_t* mpContents = nullptr;  // each slot's source words, to tell equal hashes apart
};

class SharedParameterBlocks {
public:
    static constexpr int32_t kKindBatch = 4;      // source: six float4 and two words (26 words)
    static constexpr int32_t kKindMaterial = 24;  // source: one float4

    static void Create();
    static void Destroy();
    static SharedParameterBlocks* Get();

    // The byte hash of a block: from 0, each byte multiplies by 16777619 and is XORed in.
    static uint32_t Hash(const void* data, uint32_t bytes);
    // Words of the record a user passes in: what is hashed and compared.
    static uint32_t GetSourceWordCount(int32_t kind);
    // Words of the block in a slot (the kind's declared size): what is uploaded. A kind-4
    // block is wider than its source: the packer adds the colour power at word 25 and moves
    // the second source word to 26.
    static uint32_t GetWordCount(int32_t kind);
    // Slot stride: the word count rounded up to 64 words.
    static uint32_t GetStride(int32_t kind);

    // Gives up the handle's slot, then shares (or makes and uploads through `frame`) the slot
    // of `block`'s contents, counts it, and binds the page buffer at the slot's offset to the
    // group's entry of the kind. A new slot's upload is the block packed for its kind
    // (WriteSharedParameterBlock). False for an unknown kind or when no page can be made.
    bool Acquire(int32_t kind, SharedParameterHandle* handle, K3EffectParameterGroup* group, RenderFrame* frame,
                 const void* block);
    // Another user of a slot a handle already has.
    void AddRef(int32_t kind, SharedParameterHandle* handle, K3EffectParameterGroup* group, SharedParameterHandle slot);
    // Queues an upload of the slot's words; the staging block, or null.
    void* Reupload(int32_t kind, SharedParameterHandle slot, RenderFrame* frame);
    // One user less; the last frees the slot. The handle becomes empty in every case.
    void Release(int32_t kind, SharedParameterHandle* handle);

    int32_t GetPageCount(int32_t kind) const;
    int32_t GetRefCount(int32_t kind, SharedParameterHandle slot) const;

private:
    struct Cache {
        SharedParameterPage* mpHead = nullptr;
        SharedParameterPage* mpTail = nullptr;
        int32_t mPageCount = 0;
        std::multimap<uint32_t, SharedParameterHandle> mSlots;
        int16_t mNextPageId = 0;
    };
    SharedParameterBlocks() = default;
    ~SharedParameterBlocks();
    Cache* CacheOf(int32_t kind);
    const Cache* CacheOf(int32_t kind) const;
    SharedParameterPage* FindPage(const Cache& cache, int16_t id) const;
    SharedParameterPage* NewPage(Cache& cache, int32_t kind);
    void Bind(int32_t kind, K3EffectParameterGroup* group, const SharedParameterPage& page, int32_t slot) const;

    Cache mCaches[2];
};
