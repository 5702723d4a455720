/*
 * Resolves a draw's parameter ids to device binds. Apply copies the program's id mask and clears a
 * bit for each id that a group supplies, walking the first chain and then the second; the bits
 * left over go to the defaults. The Bind methods compare each request with the slot remembered for
 * its id and call the device only on a difference. SetProgram comes before Apply, as a program
 * change empties those slots, and FlipSampledTargets comes after the draw, to consume the flip
 * list that Apply filled.
 */
#include "render/params/ParameterBindCache.h"

#include "render/effects/K3EffectCache.h"
#include "render/effects/K3EffectParameterGroup.h"
#include "render/effects/K3EffectParameters.h"
#include "render/effects/K3EffectParameterTables.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/pool/K3EffectParameterBuffer.h"
#include "render/target/RenderTargetTable.h"
#include "render/texture/K3SamplerStateBlock.h"

namespace parameterbindcache {

// An id is a bit in four 32-bit words: id 45 is word 1 (45 >> 5), bit 13 (45 & 31).
bool Has(const uint32_t mask[4], int32_t id) { return (mask[id >> 5] >> (id & 31)) & 1u; }
void Clear(uint32_t mask[4], int32_t id) { mask[id >> 5] &= ~(1u << (id & 31)); }
bool Any(const uint32_t mask[4]) { return (mask[0] | mask[1] | mask[2] | mask[3]) != 0; }

}  // namespace parameterbindcache

// Summed in 64 bits, so that adding up the 32-bit counters can't wrap.
uint64_t ParameterBindCache::Counters::TotalRequests() const {
    uint64_t total = 0;
    for (uint32_t n : mRequests)
        total += n;
    return total;
}

uint64_t ParameterBindCache::Counters::TotalBinds() const {
    uint64_t total = 0;
    for (uint32_t n : mBinds)
        total += n;
    return total;
}

// Draw and dispatch programs are remembered apart, but setting one nulls the other. Going draw,
// dispatch, draw with the same draw program therefore counts as a change each time and resets the
// slots.
bool ParameterBindCache::SetProgram(const void* program, bool compute) {
    const void*& current = compute ? mpComputeProgram : mpProgram;
    if (current == program)
        return false;
    Reset();
    current = program;
    (compute ? mpProgram : mpComputeProgram) = nullptr;
    return true;
}

// Buffer slots are only forgotten, with no device call; textures and unordered views are also
// unbound on the device.
void ParameterBindCache::Reset() {
    for (BufferSlot& slot : mBuffers)
        slot = {};
    for (int32_t i = 0; i < kTextureCount; ++i) {
        TextureSlot& slot = mTextures[i];
        // Tests the flag rather than the pointer: a slot bound with a null texture also counts as
        // bound.
        if (!slot.mbBound)
            continue;
        mDevice.BindTexture(kTextureBase + i, nullptr, K3SamplerStateBlock::GetDefault().mData);
        ++mCounters.mUnbinds[i];
        slot = {};
    }
    for (int32_t i = 0; i < 11; ++i)
        if (mUnordered[i] != nullptr) {
            mDevice.BindUnordered(29 + i, nullptr);
            mUnordered[i] = nullptr;
        }
}

// `id` must be 0-28, as it indexes the 29 slots unchecked. The request is counted before the
// comparison, so requests minus binds gives the number of skipped calls.
bool ParameterBindCache::BindBuffer(int32_t id, const K3EffectParameterBuffer* buffer, uint32_t wordOffset) {
    ++mCounters.mRequests[id];
    BufferSlot& slot = mBuffers[id];
    if (slot.mpObject == buffer && slot.mValue == wordOffset && !slot.mbData)
        return false;
    // Marked only on a real bind. A skipped one needs no mark, because the bind that filled the
    // slot used the same frame number.
    if (buffer != nullptr)
        const_cast<K3EffectParameterBuffer*>(buffer)->SetLastUsedFrame(mFrameNumber);
    if (buffer != nullptr && buffer->mpPlatformBuffer == nullptr && buffer->mpCpuCopy != nullptr) {
        // No device buffer behind it (a device without constant ranges keeps only the CPU
        // copy): its words from the offset on, as data.
        const uint32_t words = buffer->mSize > wordOffset ? buffer->mSize - wordOffset : 0u;
        // With a size of 64 words and an offset of 48, 16 words remain: 64 bytes are sent from
        // byte 192 on. An offset at or past the end gives 0 words instead of an unsigned wrap.
        mDevice.UploadConstants(id, buffer->mpCpuCopy + size_t(wordOffset) * 4u, words * 4u);
    } else {
        mDevice.BindConstantRange(id, buffer, wordOffset, K3EffectParameterTables::BoundRows(id));
    }
    // Stored as a buffer bind even when the CPU copy was uploaded, so the next request for this
    // buffer and offset matches.
    slot = {buffer, wordOffset, false};
    ++mCounters.mBinds[id];
    return true;
}

bool ParameterBindCache::BindBufferData(int32_t id, const void* data, uint32_t bytes) {
    ++mCounters.mRequests[id];
    BufferSlot& slot = mBuffers[id];
    // Compares address and size, not contents: bytes rewritten in place at the same address are
    // uploaded again only once the slot has been reset or has held something else.
    if (slot.mpObject == data && slot.mValue == bytes && slot.mbData)
        return false;
    mDevice.UploadConstants(id, data, bytes);
    slot = {data, bytes, true};
    ++mCounters.mBinds[id];
    return true;
}

bool ParameterBindCache::BindUnorderedAccess(int32_t id, const void* resource) {
    ++mCounters.mRequests[id];
    // Ids 29-39 map to indices 0-10; Reset applies the reverse when it unbinds.
    const void*& slot = mUnordered[id - 29];
    if (slot == resource)
        return false;
    mDevice.BindUnordered(id, resource);
    slot = resource;
    ++mCounters.mBinds[id];
    return true;
}

bool ParameterBindCache::BindTexture(int32_t id, K3Texture* texture, uint32_t samplerWord, uint32_t view,
                                     bool written) {
    ++mCounters.mRequests[id];
    TextureSlot& slot = mTextures[id - kTextureBase];
    // Without the mbBound test, a null texture with sampler word 0 would match an empty slot, and
    // its first bind would never reach the device.
    if (slot.mbBound && slot.mpTexture == texture && slot.mKey == samplerWord && slot.mView == view &&
        slot.mbWritten == written)
        return false;
    if (texture != nullptr)
        texture->RaiseLastUsed(mFrameNumber);
    if (written && K3EffectTargetView::IsRanged(view))
        mDevice.BindWrittenTextureView(id, texture, samplerWord, view);
    else if (written)
        mDevice.BindWrittenTexture(id, texture, samplerWord);
    else if (K3EffectTargetView::IsRanged(view))
        mDevice.BindTextureView(id, texture, samplerWord, view);
    else
        mDevice.BindTexture(id, texture, samplerWord);
    slot = {texture, samplerWord, view, true, written};
    ++mCounters.mBinds[id];
    return true;
}

uint32_t ParameterBindCache::SamplerWordOf(uint64_t bindingWord, const K3Texture* texture,
                                           const K3EffectCacheVariant* variant, int32_t id) {
    // A binding's own word is used as it is; the variant's overrides reach only textures bound
    // without one.
    if (bindingWord != 0)
        return uint32_t(bindingWord);
    const uint32_t own = texture != nullptr ? texture->mSamplerState.mData : K3SamplerStateBlock::GetDefault().mData;
    return variant != nullptr ? K3EffectCache::GetSamplerWord(*variant, id, own) : own;
}

// `needed` is both input and output: bound ids lose their bit, so the first supplier of an id wins
// and later entries for it are skipped.
void ParameterBindCache::ApplyList(const K3EffectParameters* chain, uint32_t needed[4], RenderTargetTable* targets,
                                   const K3EffectCacheVariant* variant) {
    using namespace parameterbindcache;
    for (const K3EffectParameters* node = chain; node != nullptr && node->mpHead != nullptr; node = node->mpNext) {
        const K3EffectParameterGroup* group = node->mpHead;
        uint32_t groupMask[4] = {};
        group->AddToMask(groupMask);
        // Order in the chain matters. If ids 3 and 45 are needed and this group holds only 7, the
        // walk ends even when the next group holds 3; that id is then left to the second chain or
        // the defaults.
        if (((groupMask[0] & needed[0]) | (groupMask[1] & needed[1]) | (groupMask[2] & needed[2]) |
             (groupMask[3] & needed[3])) == 0)
            return;  // a group that supplies nothing more ends this chain's walk
        for (int32_t i = 0; i < group->mEntryCount; ++i) {
            const int32_t id = group->GetParameterId(i);
            // The range test goes first, since Has would read past the four words for an id of 128
            // or more.
            if (id >= kIdCount || !Has(needed, id))
                continue;
            const K3EffectParameterEntry entry = group->GetEntry(i);
            auto sampler = [&](const K3Texture* texture) { return SamplerWordOf(entry.mSampler, texture, variant, id); };
            // Stays false for an entry without a usable resource. Its bit is then kept, so that a
            // later group, the other chain or a default can still supply the id.
            bool had = true;
            switch (entry.mKind) {
            case eK3Parameter_Buffer:
                if ((had = entry.mpObject != nullptr))
                    BindBuffer(id, static_cast<const K3EffectParameterBuffer*>(entry.mpObject), entry.mValue);
                break;
            case eK3Parameter_Data:
                // Here mValue counts words, where a buffer entry's is an offset: 16 words are
                // bound as 64 bytes.
                if ((had = entry.mpObject != nullptr && entry.mValue != 0))
                    BindBufferData(id, entry.mpObject, entry.mValue * 4u);
                break;
            case eK3Parameter_Unordered:
                if ((had = entry.mpObject != nullptr))
                    BindUnorderedAccess(id, entry.mpObject);
                break;
            case eK3Parameter_Texture:
                // The id test guards the slot index: id 30 would give 30 - 40 = -10.
                if ((had = entry.mpObject != nullptr && id >= kTextureBase))
                    BindTexture(id, static_cast<K3Texture*>(entry.mpObject),
                                sampler(static_cast<const K3Texture*>(entry.mpObject)));
                break;
            case eK3Parameter_RenderTarget: {
                // Part of a target may be read while another part of it is written: the
                // texture written last, never an older flipped one.
                const bool ranged = K3EffectTargetView::IsRanged(entry.mView);
                K3Texture* texture = targets == nullptr ? nullptr
                                     : ranged ? targets->GetLatestTexture(int32_t(entry.mValue))
                                              : targets->GetReadTexture(int32_t(entry.mValue));
                if ((had = texture != nullptr && id >= kTextureBase))
                    BindTexture(id, texture, sampler(texture), ranged ? entry.mView : 0u);
                break;
            }
            case eK3Parameter_RenderTargetFlip: {
                K3Texture* texture =
                    targets != nullptr ? targets->GetWriteTexture(int32_t(entry.mValue), mFrameNumber) : nullptr;
                if ((had = texture != nullptr && id >= kTextureBase)) {
                    // Noted even when the bind below is skipped as a repeat, because the draw
                    // still writes the target. An id is bound at most once per Apply, so the 77
                    // places suffice as long as the list is emptied between draws.
                    mFlips[mFlipCount++] = int32_t(entry.mValue);
                    BindTexture(id, texture, sampler(texture),
                                K3EffectTargetView::IsRanged(entry.mView) ? entry.mView : 0u, true);
                }
                break;
            }
            default:
                had = false;
                break;
            }
            if (had)
                Clear(needed, id);
        }
    }
}

void ParameterBindCache::Apply(const K3EffectParameters* first, const K3EffectParameters* second,
                               const uint32_t mask[4], RenderTargetTable* targets, const K3EffectCacheVariant* variant) {
    using namespace parameterbindcache;
    // Ids stop at 116, which is bit 20 of the last word, so only its low 21 bits are kept. A stray
    // higher bit could never be cleared and would defeat the early return below.
    uint32_t needed[4] = {mask[0], mask[1], mask[2], mask[3] & ((1u << (kIdCount - 96)) - 1u)};
    ApplyList(first, needed, targets, variant);
    ApplyList(second, needed, targets, variant);
    if (!Any(needed))
        return;
    for (int32_t id = 0; id < kIdCount; ++id) {
        if (!Has(needed, id))
            continue;
        const K3EffectParameterSlot* declared = K3EffectParameterTables::GetSlot(id);
        // The default buffer takes precedence over declared data. With neither, no call is made
        // and the slot keeps what it held.
        if (id < 29) {
            if (mpDefaultBuffer != nullptr)
                BindBuffer(id, mpDefaultBuffer, mpDefaultOffsets[id]);
            else if (declared != nullptr && declared->mpDefault != nullptr && declared->mSize > 0)
                BindBufferData(id, declared->mpDefault, declared->mSize * 4);
        } else if (id < kTextureBase) {
            // Unordered views have no default: one left from an earlier draw is unbound, and an
            // empty slot isn't even counted as a request.
            if (mUnordered[id - 29] != nullptr)
                BindUnorderedAccess(id, nullptr);
        } else {
            const int32_t kind = declared != nullptr ? declared->mDefaultTexture : 0;
            K3Texture* texture = kind == 1 ? mpBlack : kind == 2 ? mpWhite : nullptr;
            // A null texture is bound too, so that a texture from an earlier draw doesn't stay
            // visible at this id.
            BindTexture(id, texture, SamplerWordOf(0, texture, variant, id));
        }
    }
}

void ParameterBindCache::FlipSampledTargets(RenderTargetTable* targets) {
    if (targets != nullptr)
        for (int32_t i = 0; i < mFlipCount; ++i)
            targets->Flip(mFlips[i]);
    // Emptied even without a target table, or the next draw would flip these targets again.
    mFlipCount = 0;
}
