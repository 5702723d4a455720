/*
 * Packs the parameters of a draw into one block of 32-bit words and reads them back. The block
 * starts with one header word per parameter, holding the id in the low byte, the kind in the next
 * byte and the payload's word position in the upper 16 bits; the payloads follow. A group is first
 * built from a mask of ids, which fixes what it can hold, and the setters then fill in the
 * payloads of ids that are present. The setters and GetEntry share an unwritten payload format for
 * each kind, so both must change together. Blocks live in memory owned by a heap or buffer, and
 * the pointers stored in them are plain copies that own nothing.
 */
#include "render/effects/K3EffectParameterGroup.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>
#include <new>

#include "core/memory/BinaryBuffer.h"
#include "core/memory/LinearHeap.h"
#include "render/core/RenderFrame.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/effects/K3EffectParameterTables.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/pool/FrameResourcePool.h"
#include "render/pool/K3EffectParameterBuffer.h"
#include "render/target/FrameRenderTargets.h"

namespace k3effectparametergroup {

// The first id from `id` on whose bit is set; kK3EffectParameterCount when none is.
int32_t NextId(const uint32_t mask[4], int32_t id) {
    // Id 128 or above starts at word 4 and ends the loop at once, so callers may pass the last id
    // plus one.
    for (int32_t word = id >> 5; word < 4 && word * 32 < kK3EffectParameterCount; ++word) {
        // In the first word the bits below the id are cleared: id 37 starts in word 1 with its
        // lowest five bits, ids 32 to 36, masked off.
        const uint32_t bits = word == (id >> 5) ? mask[word] & (~0u << (id & 31)) : mask[word];
        if (bits != 0)
            return std::min(word * 32 + std::countr_zero(bits), kK3EffectParameterCount);
    }
    return kK3EffectParameterCount;
}

// Works for multiples that are not powers of two as well: 5 by 4 gives 8, and 8 by 4 stays 8. The
// multiple must be above zero, which the callers ensure by replacing a missing alignment with 1.
int32_t RoundUp(int32_t value, int32_t multiple) { return (value + multiple - 1) / multiple * multiple; }

// The binding type of a slot: its kind is the type id.
const K3EffectParameterType* SlotType(int32_t id) {
    // Run on each lookup so that a group can be built before anything else has set up the tables.
    K3EffectParameterTables::Initialize();
    const K3EffectParameterSlot* slot = K3EffectParameterTables::GetSlot(id);
    return slot != nullptr ? K3EffectParameterTables::GetType(slot->mKind) : nullptr;
}

// Stores the low half first in two words, so a payload needs no more than 4-byte alignment.
// ReadPointer must use the same order.
void WritePointer(uint32_t* words, const void* pointer) {
    const uint64_t value = uint64_t(reinterpret_cast<uintptr_t>(pointer));
    words[0] = uint32_t(value);
    words[1] = uint32_t(value >> 32);
}

void* ReadPointer(const uint32_t* words) {
    return reinterpret_cast<void*>(uintptr_t(uint64_t(words[0]) | uint64_t(words[1]) << 32));
}

void Write64(uint32_t* words, uint64_t value) {
    words[0] = uint32_t(value);
    words[1] = uint32_t(value >> 32);
}

uint64_t Read64(const uint32_t* words) { return uint64_t(words[0]) | uint64_t(words[1]) << 32; }

// The platform context takes constant blocks from CPU memory.
bool UsesCpuBlocks() {
    const GFXPlatformContext_DX11* context = GFXPlatformContext_DX11::Get();
    // Without a context the answer is yes, which keeps AllocateData on plain heap memory and away
    // from the buffer pool.
    return context == nullptr || context->IsPlatformCapable(2);
}

// Placement new in heap memory: the group must not be passed to delete. An exhausted heap gives
// null.
K3EffectParameterGroup* NewGroup(LinearHeap& heap) {
    void* memory = heap.Alloc(int32_t(sizeof(K3EffectParameterGroup)), alignof(K3EffectParameterGroup));
    return memory != nullptr ? new (memory) K3EffectParameterGroup : nullptr;
}

}  // namespace k3effectparametergroup

// Plans the block without touching memory. Take two ids, the first of size 2 and alignment 2, the
// second of size 4 and alignment 4: their offsets are 0 and 4, the two header words are padded to
// 4, and the total is 4 + 8 = 12 words, with the second payload at word 8.
void K3EffectParameterGroup::ComputeLayout(const uint32_t mask[4], K3EffectParameterLayout* pOut, TypeLookup lookup) {
    using namespace k3effectparametergroup;
    if (lookup == nullptr)
        lookup = SlotType;
    int32_t offset = 0;
    int32_t count = 0;
    int32_t maxAlign = 1;
    // An offset of -1 marks an id that is not in the mask.
    std::fill(std::begin(pOut->mPayloadOffsets), std::end(pOut->mPayloadOffsets), int16_t(-1));
    // The set bits only, in id order: a draw's groups name a few of the ids.
    for (int32_t id = NextId(mask, 0); id < kK3EffectParameterCount; id = NextId(mask, id + 1)) {
        const K3EffectParameterType* type = lookup(id);
        // An id with no known type still gets its header word, but no payload.
        const int32_t align = type != nullptr && type->mAlignment > 0 ? type->mAlignment : 1;
        const int32_t size = type != nullptr ? type->mSize : 0;
        offset = RoundUp(offset, align);
        // Counted from the first payload word, not from the start of the block, because the
        // header's length is not known until all ids are counted.
        pOut->mPayloadOffsets[id] = int16_t(offset);
        offset += size;
        ++count;
        if (align > maxAlign)
            maxAlign = align;
    }
    pOut->mEntryCount = count;
    pOut->mMaxAlignment = maxAlign;
    // Padding the header to the largest alignment keeps the payloads aligned within the block,
    // provided each alignment divides the largest one.
    pOut->mHeaderWords = RoundUp(count, maxAlign);
    pOut->mTotalWords = pOut->mHeaderWords + offset;
}

// The storage must hold layout.mTotalWords words, and the layout must come from the same mask. An
// empty layout leaves the group with a null block and the storage untouched.
void K3EffectParameterGroup::BuildFromLayout(uint32_t* storage, const uint32_t mask[4],
                                             const K3EffectParameterLayout& layout) {
    mpBlock = layout.mTotalWords > 0 ? storage : nullptr;
    mBlockWords = uint16_t(layout.mTotalWords);
    mEntryCount = uint16_t(layout.mEntryCount);
    if (mpBlock == nullptr)
        return;
    // Clears the payloads so that a parameter nobody sets reads as null pointers and zeros.
    std::memset(storage, 0, size_t(layout.mTotalWords) * 4);
    int32_t next = 0;
    // Header words are written in rising id order without gaps, the order BindInlineData depends
    // on.
    for (int32_t id = k3effectparametergroup::NextId(mask, 0); id < kK3EffectParameterCount;
         id = k3effectparametergroup::NextId(mask, id + 1))
        if (layout.mPayloadOffsets[id] >= 0)
            storage[next++] = uint32_t(id) | uint32_t(eK3Parameter_None) << 8 |
                              uint32_t(layout.mHeaderWords + layout.mPayloadOffsets[id]) << 16;
}

// Must place ids exactly as ComputeLayout does, so a change to the packing belongs in both. When
// the heap is exhausted it returns false before any member is changed.
bool K3EffectParameterGroup::BuildOnHeap(LinearHeap& heap, const uint32_t mask[4]) {
    // ComputeLayout and BuildFromLayout for the set ids alone: every draw builds groups of a
    // few ids, and the layout's table of all of them was most of the work.
    using namespace k3effectparametergroup;
    // Sized for every id there is, so the loop below needs no bounds check.
    int32_t ids[kK3EffectParameterCount];
    int32_t offsets[kK3EffectParameterCount];
    int32_t offset = 0;
    int32_t count = 0;
    int32_t maxAlign = 1;
    for (int32_t id = NextId(mask, 0); id < kK3EffectParameterCount; id = NextId(mask, id + 1)) {
        const K3EffectParameterType* type = SlotType(id);
        const int32_t align = type != nullptr && type->mAlignment > 0 ? type->mAlignment : 1;
        const int32_t size = type != nullptr ? type->mSize : 0;
        offset = RoundUp(offset, align);
        ids[count] = id;
        offsets[count] = int32_t(int16_t(offset));  // as the layout's 16-bit offsets keep it
        ++count;
        offset += size;
        if (align > maxAlign)
            maxAlign = align;
    }
    const int32_t headerWords = RoundUp(count, maxAlign);
    const int32_t totalWords = headerWords + offset;
    uint32_t* storage = nullptr;
    if (totalWords > 0) {
        // Alignments are counted in words, while the heap takes bytes, hence the factor of 4 on
        // both arguments.
        storage = static_cast<uint32_t*>(heap.Alloc(totalWords * 4, uint32_t(maxAlign) * 4u));
        if (storage == nullptr)
            return false;
    }
    mpBlock = totalWords > 0 ? storage : nullptr;
    mBlockWords = uint16_t(totalWords);
    mEntryCount = uint16_t(count);
    // An empty mask is a success: the group has no entries and a null block.
    if (mpBlock == nullptr)
        return true;
    std::memset(storage, 0, size_t(totalWords) * 4);
    int32_t next = 0;
    for (int32_t i = 0; i < count; ++i)
        if (offsets[i] >= 0)
            storage[next++] =
                uint32_t(ids[i]) | uint32_t(eK3Parameter_None) << 8 | uint32_t(headerWords + offsets[i]) << 16;
    return true;
}

// The group points into the buffer's own storage, so it holds only as long as the buffer keeps
// that memory in place.
bool K3EffectParameterGroup::BuildInBuffer(BinaryBuffer& buffer, const uint32_t mask[4]) {
    K3EffectParameterLayout layout;
    ComputeLayout(mask, &layout);
    if (!buffer.SetData(layout.GetByteSize(), nullptr, uint32_t(layout.mMaxAlignment) * 4u))
        return false;
    BuildFromLayout(static_cast<uint32_t*>(buffer.mpData), mask, layout);
    return true;
}

// The one-parameter form needs no layout: the header word is padded to the alignment and the
// payload follows. With size 4 and alignment 4 the block is 8 words and the payload starts at word
// 4. Unlike the mask builders, it refuses an id that has no type.
bool K3EffectParameterGroup::BuildSingle(LinearHeap& heap, int32_t id) {
    const K3EffectParameterType* type = k3effectparametergroup::SlotType(id);
    if (type == nullptr || id < 0 || id >= kK3EffectParameterCount)
        return false;
    // A value ANDed with its negative keeps the lowest set bit: 12 becomes 4, and 16 stays 16.
    const int32_t align = type->mAlignment > 0 ? (type->mAlignment & -type->mAlignment) : 1;  // its lowest set bit
    const int32_t total = align + type->mSize;
    auto* storage = static_cast<uint32_t*>(heap.Alloc(total * 4, uint32_t(align) * 4u));
    if (storage == nullptr)
        return false;
    std::memset(storage, 0, size_t(total) * 4);
    storage[0] = uint32_t(id) | uint32_t(align) << 16;
    mpBlock = storage;
    mBlockWords = uint16_t(total);
    mEntryCount = 1;
    return true;
}

// Copies the words as they are. Payload positions count from the start of the block, so they stay
// right at the new address, but stored pointers still refer to the source's buffers and textures.
// The members are set last, so a failed allocation leaves the group as it was.
bool K3EffectParameterGroup::CopyToHeap(LinearHeap& heap, const K3EffectParameterGroup& source) {
    uint32_t* storage = nullptr;
    if (source.mBlockWords > 0) {
        storage = static_cast<uint32_t*>(heap.Alloc(int32_t(source.mBlockWords) * 4, 16));
        if (storage == nullptr)
            return false;
        std::memcpy(storage, source.mpBlock, size_t(source.mBlockWords) * 4);
    }
    mpBlock = storage;
    mBlockWords = source.mBlockWords;
    mEntryCount = source.mEntryCount;
    return true;
}

// Null means that either the group or its block could not be allocated; a caller never receives a
// half-built group.
K3EffectParameterGroup* K3EffectParameterGroup::Create(LinearHeap& heap, const uint32_t mask[4]) {
    K3EffectParameterGroup* group = k3effectparametergroup::NewGroup(heap);
    return group != nullptr && group->BuildOnHeap(heap, mask) ? group : nullptr;
}

// Also returns null for an id that BuildSingle refuses.
K3EffectParameterGroup* K3EffectParameterGroup::CreateSingle(LinearHeap& heap, int32_t id) {
    K3EffectParameterGroup* group = k3effectparametergroup::NewGroup(heap);
    return group != nullptr && group->BuildSingle(heap, id) ? group : nullptr;
}

K3EffectParameterGroup* K3EffectParameterGroup::Copy(LinearHeap& heap, const K3EffectParameterGroup& other) {
    K3EffectParameterGroup* group = k3effectparametergroup::NewGroup(heap);
    return group != nullptr && group->CopyToHeap(heap, other) ? group : nullptr;
}

// Gives the entry's position in the block, not its id. A linear scan, as groups tend to be short.
int32_t K3EffectParameterGroup::Find(int32_t id) const {
    for (int32_t i = 0; i < mEntryCount; ++i)
        if (GetParameterId(i) == id)
            return i;
    return -1;
}

// Stamps the kind on the entry and returns its payload, so the caller must at once write the words
// that GetEntry expects for that kind. An id outside the group gives null and changes nothing,
// which is how each setter comes to return false.
uint32_t* K3EffectParameterGroup::Payload(int32_t id, int32_t kind) {
    const int32_t i = Find(id);
    if (i < 0)
        return nullptr;
    // Replaces the kind byte alone; the id and the payload position keep their bits.
    mpBlock[i] = (mpBlock[i] & 0xFFFF00FFu) | uint32_t(kind) << 8;
    return GetPayload(i);
}

// Words 0 and 1 hold the pointer, words 2 and 3 the offset, counted in words and not bytes.
bool K3EffectParameterGroup::SetBuffer(int32_t id, void* buffer, uint64_t wordOffset) {
    uint32_t* payload = Payload(id, eK3Parameter_Buffer);
    if (payload == nullptr)
        return false;
    k3effectparametergroup::WritePointer(payload, buffer);
    k3effectparametergroup::Write64(payload + 2, wordOffset);
    return true;
}

bool K3EffectParameterGroup::SetData(int32_t id, void* data, uint32_t words) {
    uint32_t* payload = Payload(id, eK3Parameter_Data);
    if (payload == nullptr)
        return false;
    k3effectparametergroup::WritePointer(payload, data);
    payload[2] = words;
    return true;
}

bool K3EffectParameterGroup::SetResource(int32_t id, void* resource) {
    uint32_t* payload = Payload(id, eK3Parameter_Unordered);
    if (payload == nullptr)
        return false;
    k3effectparametergroup::WritePointer(payload, resource);
    return true;
}

// The sampler comes first here and the pointer second, the reverse of SetBuffer. Render targets
// also keep their sampler in the first two words.
bool K3EffectParameterGroup::SetTexture(int32_t id, void* texture, uint64_t samplerWord) {
    uint32_t* payload = Payload(id, eK3Parameter_Texture);
    if (payload == nullptr)
        return false;
    k3effectparametergroup::Write64(payload, samplerWord);
    k3effectparametergroup::WritePointer(payload + 2, texture);
    return true;
}

// Stores the target's id and no pointer, so the texture can be chosen later. A written target
// differs from a read one in its kind alone.
bool K3EffectParameterGroup::SetRenderTarget(int32_t id, uint32_t targetId, bool written, uint64_t samplerWord) {
    uint32_t* payload = Payload(id, written ? eK3Parameter_RenderTargetFlip : eK3Parameter_RenderTarget);
    if (payload == nullptr)
        return false;
    k3effectparametergroup::Write64(payload, samplerWord);
    payload[2] = targetId;
    payload[3] = 0;  // the whole texture
    return true;
}

bool K3EffectParameterGroup::SetRenderTargetView(int32_t id, uint32_t targetId, uint32_t view, uint64_t samplerWord) {
    if (!SetRenderTarget(id, targetId, false, samplerWord))
        return false;
    // Has to follow SetRenderTarget, which resets this word to 0. The lookup cannot miss, as the
    // same id was found a moment ago.
    GetPayload(Find(id))[3] = view;
    return true;
}

bool K3EffectParameterGroup::SetWrittenRenderTargetView(int32_t id, uint32_t targetId, uint32_t view) {
    if (!SetRenderTarget(id, targetId, true))
        return false;
    GetPayload(Find(id))[3] = view;
    return true;
}

// Gives the caller memory to fill and binds it to the parameter in the same step. A words value of
// 0 asks for the size in the slot table. Null means there is nothing to write to: the id is
// absent, the size is unknown, there is no frame, or an allocation failed.
void* K3EffectParameterGroup::AllocateData(RenderFrame* frame, int32_t id, uint32_t words) {
    // Tested first so that nothing is allocated for a parameter the group does not have.
    if (Find(id) < 0)
        return nullptr;
    if (words == 0) {
        K3EffectParameterTables::Initialize();
        const K3EffectParameterSlot* slot = K3EffectParameterTables::GetSlot(id);
        words = slot != nullptr ? slot->mSize : 0;
    }
    if (words == 0 || frame == nullptr)
        return nullptr;
    if (k3effectparametergroup::UsesCpuBlocks()) {
        // The block comes from the frame's heap, so it must not be used beyond the life of that
        // heap's contents.
        void* data = frame->GetHeap().Alloc(int32_t(words * 4), 16);
        if (data != nullptr)
            SetData(id, data, words);
        return data;
    }
    FrameParameterBufferResult pooled;
    if (!FrameResourcePool::AcquireFrameParameterBuffer(frame, frame->GetParameterLists(), words, &pooled))
        return nullptr;
    // The pooled buffer is bound from its start, hence offset 0, and its mapped memory goes back
    // to the caller.
    SetBuffer(id, pooled.mpBuffer, 0);
    return pooled.mpData;
}

// Points each buffer parameter at its place in one shared buffer. The offsets are indexed by id,
// in words, and a negative one means the id has no place. With baseOffset 256 and an offset of 12
// the parameter is bound at word 268. The CPU pointer gets just the 12 added, so basePointer must
// already address the word at baseOffset. Skipped ids leave their output pointers unchanged.
void K3EffectParameterGroup::BindBuffers(void* buffer, uint32_t* basePointer, const int32_t* offsets,
                                         uint64_t baseOffset, void** pOutPointers) {
    for (int32_t i = 0; i < mEntryCount; ++i) {
        const int32_t id = GetParameterId(i);
        if (id >= kK3EffectBufferParameterCount || offsets[id] < 0)
            continue;
        SetBuffer(id, buffer, baseOffset + uint64_t(offsets[id]));
        if (pOutPointers != nullptr)
            pOutPointers[id] = basePointer != nullptr ? basePointer + offsets[id] : nullptr;
    }
}

// Binds parts of one CPU block and takes each part's size from the distance to the next. Offsets
// 0, 16 and 24 in a block of 32 words give sizes 16, 8 and 8. The offsets must therefore rise in
// the order of the entries.
void K3EffectParameterGroup::BindInlineData(uint32_t* block, const int32_t* offsets, uint32_t totalWords,
                                            void** pOutPointers) {
    int32_t previous = -1;  // the last bound id: its size is known once the next one is found
    for (int32_t i = 0; i < mEntryCount; ++i) {
        const int32_t id = GetParameterId(i);
        if (id >= kK3EffectBufferParameterCount || offsets[id] < 0)
            continue;
        if (previous >= 0)
            SetData(previous, block + offsets[previous], uint32_t(offsets[id] - offsets[previous]));
        // The size of 0 is a placeholder, replaced when the next bound id turns up or after the
        // loop.
        SetData(id, block + offsets[id], 0);
        if (pOutPointers != nullptr)
            pOutPointers[id] = block + offsets[id];
        previous = id;
    }
    // The last part has no successor, so it runs to the end of the block.
    if (previous >= 0)
        SetData(previous, block + offsets[previous], totalWords - uint32_t(offsets[previous]));
}

// Copies the texture records into the entries that use them. The records array starts at the first
// texture id, so it is indexed by id minus kK3EffectTextureParameterBase; buffer parameters are
// passed over.
void K3EffectParameterGroup::SetParameters(const K3EffectTextureRecord* records) {
    for (int32_t i = 0; i < mEntryCount; ++i) {
        const int32_t id = GetParameterId(i);
        if (id < kK3EffectTextureParameterBase || id >= kK3EffectParameterCount)
            continue;
        const K3EffectTextureRecord& record = records[id - kK3EffectTextureParameterBase];
        if (record.mKind == eK3Parameter_Texture)
            SetTexture(id, record.mpTexture, record.mSampler);
        else if (record.mKind == eK3Parameter_RenderTarget || record.mKind == eK3Parameter_RenderTargetFlip) {
            SetRenderTarget(id, record.mTargetId, record.mKind == eK3Parameter_RenderTargetFlip, record.mSampler);
            // Written after SetRenderTarget, which clears this word.
            GetPayload(i)[3] = record.mViewVariant;
        }
        else
            mpBlock[i] &= 0xFFFF00FFu;  // kind 0
    }
}

// Undoes the setters: each case reads the words in the order in which the matching setter wrote
// them. The index must be below mEntryCount. A kind without a case fills in just the id and the
// kind.
K3EffectParameterEntry K3EffectParameterGroup::GetEntry(int32_t i) const {
    using namespace k3effectparametergroup;
    K3EffectParameterEntry entry;
    entry.mId = uint8_t(GetParameterId(i));
    entry.mKind = uint8_t(GetKind(i));
    const uint32_t* payload = GetPayload(i);
    switch (entry.mKind) {
    case eK3Parameter_Buffer:
        entry.mpObject = ReadPointer(payload);
        // The 64-bit word offset is narrowed to 32 bits here, so offsets have to stay below 2^32
        // words.
        entry.mValue = uint32_t(Read64(payload + 2));
        break;
    case eK3Parameter_Data:
        entry.mpObject = ReadPointer(payload);
        entry.mValue = payload[2];
        break;
    case eK3Parameter_Unordered:
        entry.mpObject = ReadPointer(payload);
        break;
    case eK3Parameter_Texture:
        entry.mSampler = Read64(payload);
        entry.mpObject = ReadPointer(payload + 2);
        break;
    case eK3Parameter_RenderTarget:
    case eK3Parameter_RenderTargetFlip:
        entry.mSampler = Read64(payload);
        entry.mValue = payload[2];
        entry.mView = payload[3];
        break;
    default:
        break;
    }
    return entry;
}

// pOut is left untouched when the id is not in the group.
bool K3EffectParameterGroup::FindEntry(int32_t id, K3EffectParameterEntry* pOut) const {
    const int32_t i = Find(id);
    if (i < 0)
        return false;
    *pOut = GetEntry(i);
    return true;
}

// Returns memory through which the parameter's contents can be written. CPU data is handed back
// directly and ignores words, while a GPU buffer needs a frame to queue the upload in. Offsets are
// kept in words and the upload takes bytes, so word 268 becomes byte 1072.
void* K3EffectParameterGroup::GetBuffer(RenderFrame* frame, int32_t id, uint32_t words) const {
    K3EffectParameterEntry entry;
    if (!FindEntry(id, &entry) || entry.mpObject == nullptr)
        return nullptr;
    if (entry.mKind == eK3Parameter_Data)
        return entry.mpObject;
    if (entry.mKind == eK3Parameter_Buffer && frame != nullptr)
        return frame->QueueBufferUpload(static_cast<K3EffectParameterBuffer*>(entry.mpObject), entry.mValue * 4u,
                                        words * 4u, -1);
    return nullptr;
}

// Records the frame on each bound buffer and texture. Render targets carry an id and no object, so
// the null test skips them.
void K3EffectParameterGroup::MarkUsed(RenderFrame* frame) const {
    if (frame == nullptr)
        return;
    for (int32_t i = 0; i < mEntryCount; ++i) {
        const K3EffectParameterEntry entry = GetEntry(i);
        if (entry.mpObject == nullptr)
            continue;
        if (entry.mKind == eK3Parameter_Buffer)
            static_cast<K3EffectParameterBuffer*>(entry.mpObject)->SetLastUsedFrame(frame->GetFrameNumber());
        else if (entry.mKind == eK3Parameter_Texture)
            K3RenderResource::MarkUsed(static_cast<K3Texture*>(entry.mpObject), frame);
    }
}

// Appends one request per render-target entry to the caller's list. A target named by two entries
// gets two requests and two uses. If the heap runs out, the requests already linked stay in the
// list and their uses stay counted.
bool K3EffectParameterGroup::RequestRenderTargets(LinearHeap& heap, FrameRenderTargets* targets,
                                                  K3EffectTargetRequest** pList) const {
    // Pointing at the link and not at the node makes an empty list and a filled one the same case.
    K3EffectTargetRequest** tail = pList;
    while (*tail != nullptr)
        tail = &(*tail)->mpNext;
    for (int32_t i = 0; i < mEntryCount; ++i) {
        const int32_t kind = GetKind(i);
        if (kind != eK3Parameter_RenderTarget && kind != eK3Parameter_RenderTargetFlip)
            continue;
        void* memory = heap.Alloc(int32_t(sizeof(K3EffectTargetRequest)), alignof(K3EffectTargetRequest));
        if (memory == nullptr)
            return false;
        auto* node = new (memory) K3EffectTargetRequest;
        node->mTargetId = int32_t(GetPayload(i)[2]);
        *tail = node;
        tail = &node->mpNext;
        if (targets != nullptr)
            targets->AddUse(node->mTargetId);
    }
    return true;
}

// Adds to the mask without clearing it, so several groups can be gathered into one; the caller
// zeroes it first. Id 41 sets bit 9 of mask[1], the arrangement NextId reads.
void K3EffectParameterGroup::AddToMask(uint32_t mask[4]) const {
    for (int32_t i = 0; i < mEntryCount; ++i) {
        const int32_t id = GetParameterId(i);
        if (id < kK3EffectParameterCount)
            mask[id >> 5] |= 1u << (id & 31);
    }
}
