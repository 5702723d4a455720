/*
 * Keeps one GPU copy of each distinct constant block and counts its users. Acquire hashes the
 * source record, looks the hash up in the kind's multimap, confirms a hit against the page's CPU
 * contents, and otherwise takes a free slot and queues its packed upload. A slot's reference
 * count, stored hash, multimap entry and place in the page's free chain must stay in step; Acquire
 * and Release are where they change together. Pages are added when every existing one is full and
 * stay until the whole object is destroyed.
 */
#include "render/params/SharedParameterBlocks.h"

#include <cstring>
#include <new>

#include "render/core/RenderFrame.h"
#include "render/effects/K3EffectParameterGroup.h"
#include "render/effects/K3EffectParameterTables.h"
#include "render/pool/K3EffectParameterBuffer.h"

namespace sharedparameterblocks {

SharedParameterBlocks* spBlocks = nullptr;

}  // namespace sharedparameterblocks

// A failed allocation leaves the pointer null, so Get can return null even after Create; a later
// call tries again.
void SharedParameterBlocks::Create() {
    if (sharedparameterblocks::spBlocks == nullptr)
        sharedparameterblocks::spBlocks = new (std::nothrow) SharedParameterBlocks();
}

void SharedParameterBlocks::Destroy() {
    delete sharedparameterblocks::spBlocks;
    sharedparameterblocks::spBlocks = nullptr;
}

SharedParameterBlocks* SharedParameterBlocks::Get() { return sharedparameterblocks::spBlocks; }

// Gives back the one reference NewPage took on each page's buffer. Handles still held by users are
// not touched, and mean nothing afterwards.
SharedParameterBlocks::~SharedParameterBlocks() {
    for (Cache& cache : mCaches) {
        for (SharedParameterPage* page = cache.mpHead; page != nullptr;) {
            SharedParameterPage* next = page->mpNext;
            if (page->mpBuffer != nullptr)
                K3GFXResource::ModifyRefCount(page->mpBuffer, -1);
            delete[] page->mpContents;
            delete page;
            page = next;
        }
        cache = Cache();
    }
}

// Bytes {1, 2} give 1 after the first step, then 16777619 ^ 2 = 16777617. The order of the bytes
// matters, and so does any padding inside the record.
uint32_t SharedParameterBlocks::Hash(const void* data, uint32_t bytes) {
    uint32_t hash = 0;
    const auto* p = static_cast<const uint8_t*>(data);
    for (uint32_t i = 0; i < bytes; ++i)
        hash = (hash * 16777619u) ^ p[i];
    return hash;
}

// Zero marks a kind that is not shared; GetWordCount relies on it to stop before the parameter
// tables are touched.
uint32_t SharedParameterBlocks::GetSourceWordCount(int32_t kind) {
    return kind == kKindBatch ? 26u : kind == kKindMaterial ? 4u : 0u;
}

uint32_t SharedParameterBlocks::GetWordCount(int32_t kind) {
    if (GetSourceWordCount(kind) == 0)
        return 0;
    K3EffectParameterTables::Initialize();
    const K3EffectParameterSlot* slot = K3EffectParameterTables::GetSlot(kind);
    return slot != nullptr ? uint32_t(slot->mSize) : 0u;
}

// In words, not bytes: 28 words give (28 + 63) / 64 * 64 = 64, which is 256 bytes, and 4 words
// give 64 as well.
uint32_t SharedParameterBlocks::GetStride(int32_t kind) { return (GetWordCount(kind) + 63u) / 64u * 64u; }

SharedParameterBlocks::Cache* SharedParameterBlocks::CacheOf(int32_t kind) {
    return kind == kKindBatch ? &mCaches[0] : kind == kKindMaterial ? &mCaches[1] : nullptr;
}

const SharedParameterBlocks::Cache* SharedParameterBlocks::CacheOf(int32_t kind) const {
    return const_cast<SharedParameterBlocks*>(this)->CacheOf(kind);
}

// Walks the list, so the cost grows with the page count. Null covers the empty handle too, since
// page ids start at 0 and an empty handle holds -1.
SharedParameterPage* SharedParameterBlocks::FindPage(const Cache& cache, int16_t id) const {
    for (SharedParameterPage* page = cache.mpHead; page != nullptr; page = page->mpNext)
        if (page->mPageId == id)
            return page;
    return nullptr;
}

SharedParameterPage* SharedParameterBlocks::NewPage(Cache& cache, int32_t kind) {
    auto* page = new (std::nothrow) SharedParameterPage;
    if (page == nullptr)
        return nullptr;
    // Chains the slots 0, 1, ... 255, then -1 for the end. With mFirstFree at 0, a fresh page
    // hands them out in ascending order.
    for (int32_t i = 0; i < SharedParameterPage::kSlotCount; ++i)
        page->mNextFree[i] = i + 1 < SharedParameterPage::kSlotCount ? i + 1 : -1;
    page->mpContents = new (std::nothrow) uint32_t[SharedParameterPage::kSlotCount * GetSourceWordCount(kind)]();
    page->mpBuffer = new (std::nothrow) K3EffectParameterBuffer;
    // Nothing has been linked or counted yet, so plain deletes undo everything, and deleting a
    // null pointer does nothing.
    if (page->mpContents == nullptr || page->mpBuffer == nullptr) {
        delete[] page->mpContents;
        delete page->mpBuffer;
        delete page;
        return nullptr;
    }
    // The size is in words: 256 slots of 64 words are 16384 words, or 65536 bytes.
    SetParameterBufferLayout(page->mpBuffer, SharedParameterPage::kSlotCount * GetStride(kind), eParameterBuffer_Updated);
    K3GFXResource::ModifyRefCount(page->mpBuffer, 1);
    page->mPageId = cache.mNextPageId++;
    page->mpPrev = cache.mpTail;
    if (cache.mpTail != nullptr)
        cache.mpTail->mpNext = page;
    else
        cache.mpHead = page;
    cache.mpTail = page;
    ++cache.mPageCount;
    return page;
}

// The offset passed to the group is in words, while the upload calls take bytes: slot 3 binds at
// 192 but uploads at 768.
void SharedParameterBlocks::Bind(int32_t kind, K3EffectParameterGroup* group, const SharedParameterPage& page,
                                 int32_t slot) const {
    if (group != nullptr)
        group->SetBuffer(kind, page.mpBuffer, uint32_t(slot) * GetStride(kind));
}

bool SharedParameterBlocks::Acquire(int32_t kind, SharedParameterHandle* handle, K3EffectParameterGroup* group,
                                    RenderFrame* frame, const void* block) {
    Cache* cache = CacheOf(kind);
    if (cache == nullptr)
        return false;
    // Comes before the lookup, so if this handle was the last user of the same contents, the slot
    // is freed and the block is stored and uploaded again. If no page can be made below, the
    // handle stays empty.
    Release(kind, handle);
    const uint32_t words = GetSourceWordCount(kind);
    const uint32_t hash = Hash(block, words * 4);
    SharedParameterPage* page = nullptr;
    int32_t slot = -1;
    // Equal hashes share a slot only when the bytes are equal too.
    auto range = cache->mSlots.equal_range(hash);
    // Freed slots keep their old words in mpContents, but Release erased their map entries, so
    // stale contents cannot match here.
    for (auto it = range.first; it != range.second && page == nullptr; ++it) {
        SharedParameterPage* candidate = FindPage(*cache, it->second.mPage);
        if (candidate != nullptr &&
            std::memcmp(candidate->mpContents + size_t(it->second.mSlot) * words, block, words * 4) == 0) {
            page = candidate;
            slot = it->second.mSlot;
        }
    }
    if (page == nullptr) {
        // Stops at the oldest page with a free slot; a full page has mFirstFree at -1.
        for (page = cache->mpHead; page != nullptr && page->mFirstFree < 0; page = page->mpNext) {
        }
        if (page == nullptr && (page = NewPage(*cache, kind)) == nullptr)
            return false;
        slot = page->mFirstFree;
        page->mFirstFree = page->mNextFree[slot];
        page->mNextFree[slot] = -1;
        page->mHashes[slot] = hash;
        std::memcpy(page->mpContents + size_t(slot) * words, block, words * 4);
        cache->mSlots.emplace(hash, SharedParameterHandle{page->mPageId, int16_t(slot)});
        if (frame != nullptr) {
            const uint32_t blockWords = GetWordCount(kind);
            void* staging =
                frame->QueueBufferUpload(page->mpBuffer, uint32_t(slot) * GetStride(kind) * 4, blockWords * 4, kind);
            if (staging != nullptr) {
                // The packer leaves some words unwritten, such as word 27 of a 28-word kind-4
                // block, so the staging memory is cleared first.
                std::memset(staging, 0, blockWords * 4);
                WriteSharedParameterBlock(kind, block, static_cast<uint32_t*>(staging), blockWords);
            }
        }
    }
    // A slot just taken from the free chain has a count of 0 and goes to 1; a shared one gains a
    // user.
    ++page->mRefCounts[slot];
    *handle = SharedParameterHandle{page->mPageId, int16_t(slot)};
    Bind(kind, group, *page, slot);
    return true;
}

// Unlike Acquire, this does not release what `handle` held before, so pass an empty one. `slot`
// must be in use; an unknown page or slot index leaves `handle` unchanged.
void SharedParameterBlocks::AddRef(int32_t kind, SharedParameterHandle* handle, K3EffectParameterGroup* group,
                                   SharedParameterHandle slot) {
    Cache* cache = CacheOf(kind);
    SharedParameterPage* page = cache != nullptr ? FindPage(*cache, slot.mPage) : nullptr;
    if (page == nullptr || slot.mSlot < 0 || slot.mSlot >= SharedParameterPage::kSlotCount)
        return;
    ++page->mRefCounts[slot.mSlot];
    *handle = slot;
    Bind(kind, group, *page, slot.mSlot);
}

// The caller fills the returned staging block in its packed form; neither the clearing nor the
// packing done in Acquire happens here.
void* SharedParameterBlocks::Reupload(int32_t kind, SharedParameterHandle slot, RenderFrame* frame) {
    Cache* cache = CacheOf(kind);
    SharedParameterPage* page = cache != nullptr ? FindPage(*cache, slot.mPage) : nullptr;
    if (page == nullptr || frame == nullptr || slot.mSlot < 0)
        return nullptr;
    return frame->QueueBufferUpload(page->mpBuffer, uint32_t(slot.mSlot) * GetStride(kind) * 4,
                                    GetWordCount(kind) * 4, kind);
}

void SharedParameterBlocks::Release(int32_t kind, SharedParameterHandle* handle) {
    Cache* cache = CacheOf(kind);
    SharedParameterPage* page = cache != nullptr && !handle->IsEmpty() ? FindPage(*cache, handle->mPage) : nullptr;
    // Read before the handle is reset on the next line, which would turn it into -1.
    const int32_t slot = handle->mSlot;
    *handle = SharedParameterHandle();
    // The count check keeps a slot that is already free from being put on the free chain twice.
    if (page == nullptr || slot < 0 || slot >= SharedParameterPage::kSlotCount || page->mRefCounts[slot] <= 0)
        return;
    if (--page->mRefCounts[slot] > 0)
        return;
    // Different contents can have the same hash, so the entry is picked by page and slot, not by
    // hash alone.
    auto range = cache->mSlots.equal_range(page->mHashes[slot]);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second.mPage == page->mPageId && it->second.mSlot == slot) {
            // Erasing invalidates the iterator, so the loop must end here.
            cache->mSlots.erase(it);
            break;
        }
    page->mHashes[slot] = 0;
    // Pushes the slot on the front of the chain: with 5 first, freeing 2 makes the chain 2, 5,
    // ..., and 2 is the next one taken from this page.
    page->mNextFree[slot] = page->mFirstFree;
    page->mFirstFree = slot;
}

// Release never removes a page, so this is also the highest number of pages the kind has needed.
int32_t SharedParameterBlocks::GetPageCount(int32_t kind) const {
    const Cache* cache = CacheOf(kind);
    return cache != nullptr ? cache->mPageCount : 0;
}

int32_t SharedParameterBlocks::GetRefCount(int32_t kind, SharedParameterHandle slot) const {
    const Cache* cache = CacheOf(kind);
    const SharedParameterPage* page = cache != nullptr ? FindPage(*cache, slot.mPage) : nullptr;
    return page != nullptr && slot.mSlot >= 0 ? page->mRefCounts[slot.mSlot] : 0;
}
