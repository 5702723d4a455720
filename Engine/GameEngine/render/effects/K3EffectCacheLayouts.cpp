// The effect cache's two side tables for drawing: the input layouts made per pair of vertex
// shader and vertex state, and the interned vertex-layout descriptions preload packs name.
#include <algorithm>
#include <cstring>

#include "core/digest/CRC.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/dx11/GFXPlatformShader.h"
#include "render/effects/K3EffectCache.h"
#include "render/mesh/vertex/K3GFXBuffer.h"
#include "render/mesh/vertex/K3GFXVertexState.h"

namespace k3effectcachelayouts {

// Feeds the word to the CRC low byte first, whatever the host's byte order: 0x01020304 goes in as
// 04 03 02 01.
uint64_t HashWord(uint64_t crc, uint32_t word) {
    const unsigned char bytes[4] = {uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24)};
    return CRC64_Buffer(crc, bytes, 4);
}

// Mixes the low 32 bits of two addresses, so different pairs can share a value: 0x1000 with 0x2000
// gives 0x3000 either way round. GetInputLayout therefore compares both pointers after a hash
// match.
uint32_t PairHash(const GFXPlatformShader* shader, const K3GFXVertexState* state) {
    return uint32_t(reinterpret_cast<uintptr_t>(shader)) ^ uint32_t(reinterpret_cast<uintptr_t>(state));
}

// A missing buffer, or one that has no platform buffer yet, comes out as an empty GpuBuffer.
GpuBuffer DeviceBuffer(const K3GFXBuffer* buffer) {
    return buffer && buffer->mpPlatformBuffer ? buffer->mpPlatformBuffer->mBuffer : GpuBuffer{};
}

}  // namespace k3effectcachelayouts

// The order of the words is part of the result: moving, adding or dropping one changes the hash of
// each layout, and hashes made before the change no longer match.
uint64_t K3EffectCacheLayoutDesc::Hash() const {
    using k3effectcachelayouts::HashWord;
    // The clamps bound the loops to 16 strides and 32 attributes; the counts themselves are hashed
    // as they stand.
    const uint32_t buffers = std::min<uint32_t>(mBufferCount, 16);
    const uint32_t attributes = std::min<uint32_t>(mAttributeCount, 32);
    uint64_t crc = 0;
    crc = HashWord(crc, mIndexValue);
    crc = HashWord(crc, mAttributeCount);
    crc = HashWord(crc, mBufferCount);
    crc = HashWord(crc, mVertexStateValue);
    for (uint32_t i = 0; i < buffers; ++i)
        crc = HashWord(crc, mStrides[i]);
    for (uint32_t i = 0; i < attributes; ++i) {
        const GFXPlatformAttributeParams& a = mAttributes[i];
        for (uint32_t word : {uint32_t(a.mAttribute), uint32_t(a.mFormat), uint32_t(a.mExtraFlag), a.mAttributeIndex,
                              a.mBufferIndex, a.mBufferOffset})
            crc = HashWord(crc, word);
    }
    return crc;
}

// Reduces a live vertex state to plain values with no buffer pointers, so two states with
// different buffers but equal strides, formats and attributes give the same description and hash.
// An empty stream slot counts as stride 0, and a state without an index buffer as index value 0.
K3EffectCacheLayoutDesc K3EffectCacheLayoutDesc::Describe(const K3GFXVertexState& state) {
    K3EffectCacheLayoutDesc layout;
    layout.mBufferCount = std::min(state.mVertexBufferCount, K3GFXVertexState::kMaxVertexBuffers);
    layout.mAttributeCount = std::min(state.mAttributeCount, K3GFXVertexState::kMaxAttributes);
    for (uint32_t i = 0; i < layout.mBufferCount; ++i)
        layout.mStrides[i] = state.mpVertexBuffers[i] ? state.mpVertexBuffers[i]->GetStride() : 0;
    for (uint32_t i = 0; i < layout.mAttributeCount; ++i)
        layout.mAttributes[i] = state.mAttributes[i];
    layout.mIndexValue = state.mpIndexBuffer ? uint32_t(state.mpIndexBuffer->mElementFormat) : 0;
    layout.mVertexStateValue = state.mVertexCountPerInstance;
    return layout;
}

const K3EffectCacheLayoutDesc* K3EffectCache::InternVertexLayout(const K3EffectCacheLayoutDesc& layout) {
    K3EffectCache* cache = Get();
    if (!cache)
        return nullptr;
    // Hashing reads just the caller's description, so it is done before the lock is taken.
    const uint64_t hash = layout.Hash();
    CriticalSectionGuard guard(cache->mLayoutLock);
    // mVertexLayouts stays sorted by hash, which this search relies on. The hash alone decides
    // whether two descriptions are the same; their fields are not compared.
    auto at = std::lower_bound(cache->mVertexLayouts.begin(), cache->mVertexLayouts.end(), hash,
                               [](const K3EffectCacheVertexLayout& entry, uint64_t value) { return entry.mHash < value; });
    if (at != cache->mVertexLayouts.end() && at->mHash == hash)
        return at->mpLayout;
    // Each copy is its own heap allocation, so the pointers handed out stay valid when either
    // container grows. The position found above also survives this line, since mVertexLayouts
    // itself is not changed until the insert.
    cache->mLayoutCopies.push_back(std::make_unique<K3EffectCacheLayoutDesc>(layout));
    K3EffectCacheLayoutDesc* copy = cache->mLayoutCopies.back().get();
    cache->mVertexLayouts.insert(at, K3EffectCacheVertexLayout{hash, copy});
    return copy;
}

// Looks the pair up and builds its binding on the first request. The returned pointer belongs to
// the cache and lasts until the entry is erased by eviction or by removal of its shader or state.
const GFXVertexBinding* K3EffectCache::GetInputLayout(const K3GFXVertexState* state, const GFXPlatformProgram* program,
                                                      uint32_t frameNumber) {
    K3EffectCache* cache = Get();
    const GFXPlatformShader* shader = program ? program->mpVertexShader : nullptr;
    if (!cache || !state || !shader)
        return nullptr;
    const uint32_t hash = k3effectcachelayouts::PairHash(shader, state);
    // Held through creation as well as lookup, so two threads asking for the same new pair cannot
    // both insert it.
    CriticalSectionGuard guard(cache->mInputLayoutLock);
    auto at = std::lower_bound(cache->mInputLayouts.begin(), cache->mInputLayouts.end(), hash,
                               [](const K3EffectCacheVertexState& entry, uint32_t value) { return entry.mHash < value; });
    // Entries with equal hashes sit next to each other, so the scan can stop at the first
    // different hash.
    for (auto it = at; it != cache->mInputLayouts.end() && it->mHash == hash; ++it)
        if (it->mpVertexShader == shader && it->mpVertexState == state) {
            // EvictInputLayouts measures an entry's age from this frame, so a hit must refresh it.
            it->mLastUsedFrame = frameNumber;
            return it->mpBinding.get();
        }
    GFXVertexStateDesc desc;
    desc.mpAttributes = state->mAttributes;
    desc.mAttributeCount = int32_t(std::min(state->mAttributeCount, K3GFXVertexState::kMaxAttributes));
    const uint32_t streams = std::min(state->mVertexBufferCount, K3GFXVertexState::kMaxVertexBuffers);
    // Bounded twice: by the slots a vertex state has and by the slots the device description has.
    for (uint32_t i = 0; i < streams && i < uint32_t(kGpuMaxVertexBuffers); ++i) {
        desc.mStreamBuffers[i] = k3effectcachelayouts::DeviceBuffer(state->mpVertexBuffers[i].Get());
        desc.mStreamStrides[i] = state->mpVertexBuffers[i] ? state->mpVertexBuffers[i]->GetStride() : 0;
    }
    if (state->mpIndexBuffer) {
        desc.mIndexBuffer = k3effectcachelayouts::DeviceBuffer(state->mpIndexBuffer.Get());
        desc.mIndexFormat = state->mpIndexBuffer->mElementFormat;
    }
    GFXPlatformVertexLayout* layout = CreatePlatformVertexLayout(desc, shader);
    // A failed creation stores nothing, so the next request for the pair tries again.
    if (!layout)
        return nullptr;
    K3EffectCacheVertexState entry;
    entry.mpVertexShader = shader;
    entry.mpVertexState = state;
    entry.mpLayout = layout;
    entry.mLastUsedFrame = frameNumber;
    entry.mHash = hash;
    entry.mpBinding = std::make_unique<GFXVertexBinding>();
    GFXVertexBinding& binding = *entry.mpBinding;
    binding.mLayout = layout->mLayout;
    binding.mStreamCount = layout->mStreamCount;
    for (uint32_t i = 0; i < layout->mStreamCount; ++i) {
        binding.mBuffers[i] = layout->mStreams[i];
        binding.mStrides[i] = layout->mStrides[i];
    }
    binding.mIndexBuffer = layout->mIndexBuffer;
    binding.mIndexFormat = layout->mIndexFormat;
    // Taken before the move below, which empties entry.mpBinding. The binding is a separate
    // allocation, so its address holds while entries shift inside the vector.
    const GFXVertexBinding* result = entry.mpBinding.get();
    // Equal hashes: the new entry goes before the existing ones.
    cache->mInputLayouts.insert(at, std::move(entry));
    return result;
}

// The caller must hold mInputLayoutLock. Later entries move down by one, so an index past this one
// no longer names the same entry.
void K3EffectCache::EraseInputLayout(size_t index) {
    K3EffectCacheVertexState& entry = mInputLayouts[index];
    // The context has to drop the binding first, because the erase below destroys it.
    if (GFXPlatformContext_DX11* context = GFXPlatformContext_DX11::Get())
        context->ForgetVertexBinding(entry.mpBinding.get());
    ReleasePlatformVertexLayout(entry.mpLayout);
    mInputLayouts.erase(mInputLayouts.begin() + ptrdiff_t(index));
}

// Entries are keyed by raw address, so a state's entries must go before another state can be
// created at the same address and match them.
void K3EffectCache::RemoveInputLayoutsForVertexState(K3GFXVertexState* state) {
    K3EffectCache* cache = Get();
    if (!cache)
        return;
    CriticalSectionGuard guard(cache->mInputLayoutLock);
    // Walks backwards so that an erase shifts just the entries already checked. The whole table is
    // visited because the sort key mixes both pointers and cannot be searched by state alone.
    for (size_t i = cache->mInputLayouts.size(); i-- > 0;)
        if (cache->mInputLayouts[i].mpVertexState == state)
            cache->EraseInputLayout(i);
}

void K3EffectCache::RemoveInputLayoutsForShader(const GFXPlatformShader* shader) {
    CriticalSectionGuard guard(mInputLayoutLock);
    for (size_t i = mInputLayouts.size(); i-- > 0;)
        if (mInputLayouts[i].mpVertexShader == shader)
            EraseInputLayout(i);
}

// Looks at kInputLayoutsPerCall entries per call and resumes at the saved cursor next time, which
// spreads the sweep of a large table over many calls.
void K3EffectCache::EvictInputLayouts(uint32_t gpuFrame) {
    CriticalSectionGuard guard(mInputLayoutLock);
    if (mInputLayouts.size() <= kInputLayoutKeep)
        return;
    size_t cursor = mInputLayoutCursor;
    for (int32_t examined = 0; examined < kInputLayoutsPerCall; ++examined) {
        // Wraps at the end, and also covers a table that other removals have shortened since the
        // last call.
        if (cursor >= mInputLayouts.size())
            cursor = 0;
        // An entry may have been used in a frame the GPU has not reached. With last use 120 and
        // gpuFrame 118 the clamp gives age 0, where the plain unsigned subtraction would give
        // 4294967294 and evict a layout still in use.
        const uint32_t used = std::min(mInputLayouts[cursor].mLastUsedFrame, gpuFrame);
        if (gpuFrame - used < kInputLayoutFrames)
            ++cursor;
        else
            EraseInputLayout(cursor);  // the next entry moves onto the cursor
    }
    mInputLayoutCursor = cursor;
}

size_t K3EffectCache::GetInputLayoutCount() {
    K3EffectCache* cache = Get();
    if (!cache)
        return 0;
    CriticalSectionGuard guard(cache->mInputLayoutLock);
    return cache->mInputLayouts.size();
}

size_t K3EffectCache::GetInternedLayoutCount() {
    K3EffectCache* cache = Get();
    if (!cache)
        return 0;
    CriticalSectionGuard guard(cache->mLayoutLock);
    return cache->mVertexLayouts.size();
}
