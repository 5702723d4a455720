/*
 * Resolves a frame's target ids to textures. Fill builds one entry per id on the given heap; at
 * execution BeginExecute readies the persistent textures and ResetUseCounts sets the counts, after
 * which passes bind targets to write, flip them to be read and release them. A transient texture
 * is taken at the first write and goes back at the last counted use, or in EndExecute at the
 * latest, unless a history request receives it. The pool is reached only through the callbacks in
 * mPool, so SetPool can replace it before execution.
 */
#include "render/target/RenderTargetTable.h"

#include <new>

#include "core/math/colour/Color.h"
#include "core/memory/LinearHeap.h"
#include "render/core/K3RenderResource.h"
#include "render/device/RenderDevice.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/target/K3RenderTargetConstantID.h"
#include "render/target/RenderTargetPool.h"

namespace rendertargettable {

RenderTargetDesc PoolDescription(const RenderTargetDescription& desc) {
    RenderTargetDesc pooled;
    pooled.mWidth = desc.mWidth;
    pooled.mHeight = desc.mHeight;
    pooled.mDepth = desc.mDepth;
    pooled.mArraySize = desc.mArraySize;
    pooled.mMipCount = desc.mMipCount;
    // Turns the MSAA type into a sample count: 2 gives 1 << 2 = 4. Types outside 0 to 4 are
    // clamped, so -1 gives 1 sample and 7 gives 16.
    pooled.mSampleCount = 1u << uint32_t(desc.mMSAAType < 0 ? 0 : desc.mMSAAType > 4 ? 4 : desc.mMSAAType);
    pooled.mKind = desc.mUsage;
    // The pool description has room for one clear value, and it takes the depth; the clear colour
    // stays in the table's entry.
    pooled.mClear = desc.mClear.mDepth;
    pooled.mbWithoutContents = desc.mbWithoutContents;
    return pooled;
}

K3Texture* AcquireFromPool(const RenderTargetDescription& desc, const char* name, void*) {
    return RenderTargetPool::Acquire(PoolDescription(desc), name);
}

void ReleaseToPool(K3Texture* texture, void*) { RenderTargetPool::Release(texture); }

void DetachFromPool(K3Texture* texture, void*) { RenderTargetPool::Detach(texture); }

void EnsureTarget(K3Texture* texture, const RenderTargetDescription& desc, void*) {
    RenderTargetPool::CreateTexture(texture, PoolDescription(desc));
}

void ZeroTargetSlices(K3Texture* texture, uint32_t slices, void*) { RenderTargetPool::ZeroSlices(texture, slices); }

}  // namespace rendertargettable

RenderTargetTablePool RenderTargetTable::GetDefaultPool() {
    RenderTargetTablePool pool;
    pool.mpAcquire = &rendertargettable::AcquireFromPool;
    pool.mpRelease = &rendertargettable::ReleaseToPool;
    pool.mpDetach = &rendertargettable::DetachFromPool;
    pool.mpEnsure = &rendertargettable::EnsureTarget;
    pool.mpZeroSlices = &rendertargettable::ZeroTargetSlices;
    return pool;
}

bool RenderTargetTable::Fill(LinearHeap& heap, const FrameRenderTargets& uses, uint32_t frameNumber) {
    const int32_t count = uses.GetIdCount();
    // The table neither frees nor destroys the entries, so it must not be used once the heap
    // reuses this memory.
    void* block = heap.Alloc(int32_t(sizeof(RenderTargetTableEntry)) * count, alignof(RenderTargetTableEntry));
    if (block == nullptr)
        return false;
    mpEntries = new (block) RenderTargetTableEntry[size_t(count)];
    mCount = count;
    Color background;
    RenderDevice::GetBackgroundColor(&background);
    // Covers the fixed ids 0 to 45 only; an id from 46 up keeps a default entry unless it is
    // declared below.
    for (int32_t id = 0; id < kRenderTargetConstantCount && id < count; ++id) {
        RenderTargetTableEntry& entry = mpEntries[id];
        const K3RenderTargetConstantEntry* fixed = GetRenderTargetEntry(id);
        entry.mpName = fixed != nullptr ? fixed->mpName : nullptr;
        uses.Describe(id, &entry.mDesc);
        // The line targets keep their sample counts: the scene's line pass draws into the one
        // of its MSAA quality and the line resolves read it per sample.
        if (fixed != nullptr)
            entry.mDesc.mMSAAType = fixed->mMSAAType;
        // Only red, green and blue are replaced; alpha stays as Describe left it.
        if (id == eRenderTargetID_BackBuffer || id == eRenderTargetID_BackBufferHDR) {
            entry.mDesc.mClear.mColor[0] = background.r;
            entry.mDesc.mClear.mColor[1] = background.g;
            entry.mDesc.mClear.mColor[2] = background.b;
        }
        entry.mDeclaredUses = uses.GetUseCount(id);
    }
    uses.ForEachDeclared([&](const FrameRenderTargets::Declared& declared) {
        if (declared.mID < 0 || declared.mID >= count)
            return;
        RenderTargetTableEntry& entry = mpEntries[declared.mID];
        entry.mpName = declared.mpName;
        entry.mDesc = *declared.mpDesc;
        entry.mDeclaredUses = declared.mUseCount;
        entry.mpHistory = declared.mpHistory;
        K3Texture* texture = declared.mpTexture;
        // The source's answer replaces the declared texture even when it is null; the entry then
        // stays transient and draws from the pool.
        if (declared.mpSource != nullptr) {
            texture = declared.mpSource->mpResolve(declared.mpSource->mpUser, &entry.mSourceSlices);
            if (texture != nullptr && entry.mSourceSlices.mInUse == 0) {
                entry.mpPending = texture;  // nothing in it yet: made only for a writer
                texture = nullptr;
            }
        }
        // Once persistent, the entry is passed over by Flip and by each give-back, so the pool is
        // not handed a texture it did not supply.
        if (texture != nullptr) {
            entry.mpCurrent = texture;
            entry.mbPersistent = true;
            texture->RaiseLastUsed(frameNumber);
        }
    });
    return true;
}

// Unused binding slots hold id -1 and end here as null, so whole bindings can be passed without
// filtering.
RenderTargetTableEntry* RenderTargetTable::At(int32_t id) const {
    return id >= 0 && id < mCount ? &mpEntries[id] : nullptr;
}

const RenderTargetTableEntry* RenderTargetTable::Find(int32_t id) const { return At(id); }

// Takes the slot by reference and empties it, so the same texture cannot be given back twice
// through it.
void RenderTargetTable::GiveBack(K3Texture*& texture) {
    if (texture != nullptr && mPool.mpRelease != nullptr)
        mPool.mpRelease(texture, mPool.mpUser);
    texture = nullptr;
}

// Has to run before the first Release: the counts start at 0, and one lowered from 0 to -1 would
// miss the test for zero and hold its textures until EndExecute.
void RenderTargetTable::ResetUseCounts() {
    for (int32_t i = 0; i < mCount; ++i)
        mpEntries[i].mRemainingUses = mpEntries[i].mDeclaredUses;
}

RenderTargetTableEntry* RenderTargetTable::GetEntry(int32_t id, uint32_t frameNumber) {
    RenderTargetTableEntry* entry = At(id);
    if (entry == nullptr)
        return nullptr;
    // Comes before the pool is asked, or a pooled texture would take the entry and the source's
    // own would never be written. BeginExecute skipped this entry because it had no current
    // texture, so the GPU target is made here if needed.
    if (!entry->mbPersistent && entry->mpCurrent == nullptr && entry->mpPending != nullptr) {
        entry->mpCurrent = entry->mpPending;
        entry->mpPending = nullptr;
        entry->mbPersistent = true;
        if (!entry->mpCurrent->HasGpuTexture() && mPool.mpEnsure != nullptr)
            mPool.mpEnsure(entry->mpCurrent, entry->mDesc, mPool.mpUser);
    }
    // If the pool fails, the entry is still returned, with a null mpCurrent. Calling this after
    // the last counted use takes a fresh texture, which then stays until EndExecute.
    if (!entry->mbPersistent && entry->mpCurrent == nullptr && mPool.mpAcquire != nullptr)
        entry->mpCurrent = mPool.mpAcquire(entry->mDesc, entry->mpName, mPool.mpUser);
    if (entry->mpCurrent != nullptr)
        entry->mpCurrent->RaiseLastUsed(frameNumber);
    return entry;
}

K3Texture* RenderTargetTable::GetWriteTexture(int32_t id, uint32_t frameNumber) {
    RenderTargetTableEntry* entry = GetEntry(id, frameNumber);
    return entry != nullptr ? entry->mpCurrent : nullptr;
}

K3Texture* RenderTargetTable::GetReadTexture(int32_t id) const {
    const RenderTargetTableEntry* entry = At(id);
    if (entry == nullptr)
        return nullptr;
    // The current texture serves targets that have not been flipped, which includes persistent
    // ones.
    return entry->mpPrevious != nullptr ? entry->mpPrevious : entry->mpCurrent;
}

K3Texture* RenderTargetTable::GetLatestTexture(int32_t id) const {
    const RenderTargetTableEntry* entry = At(id);
    if (entry == nullptr)
        return nullptr;
    return entry->mpCurrent != nullptr ? entry->mpCurrent : entry->mpPrevious;
}

void RenderTargetTable::Flip(int32_t id) {
    RenderTargetTableEntry* entry = At(id);
    // Nothing written since the last flip: the previous texture is still the latest image. A
    // compute pass's output is flipped after its dispatch and again when the next pass binds
    // other targets; giving it back then would leave the next reader nothing.
    if (entry == nullptr || entry->mbPersistent || entry->mpCurrent == nullptr)
        return;
    // With A flipped and B now written, A goes back to the pool, B becomes the previous texture
    // and the next write takes a new one. A pass that reads the target while writing it thus sees
    // B and not its own output.
    GiveBack(entry->mpPrevious);
    entry->mpPrevious = entry->mpCurrent;
    entry->mpCurrent = nullptr;
}

void RenderTargetTable::BindTargets(K3RenderTargetSet* pSet, RenderTargetClear* pClear,
                                    const K3RenderTargetIDSet& binding, uint32_t frameNumber) {
    for (int32_t i = 0; i < 4; ++i) {
        const K3RenderTargetIDEntry& slot = binding.mColor[i];
        RenderTargetTableEntry* entry = GetEntry(slot.mID, frameNumber);
        if (entry == nullptr)
            continue;
        pSet->SetColorTarget(entry->mpCurrent, i, slot.mMip, slot.mSlice);
        // All colour slots share one clear colour, so with slots 0 and 1 bound the colour of slot
        // 1 remains. Skipped slots change nothing, and the flags that enable clearing are not set
        // here.
        for (int32_t c = 0; c < 4; ++c)
            pClear->mColor[c] = entry->mDesc.mClear.mColor[c];
    }
    if (RenderTargetTableEntry* entry = GetEntry(binding.mDepth.mID, frameNumber)) {
        pSet->SetDepthTarget(entry->mpCurrent, binding.mDepth.mMip, binding.mDepth.mSlice);
        pClear->mDepth = entry->mDesc.mClear.mDepth;
        pClear->mStencil = uint8_t(entry->mDesc.mClear.mStencil);
    }
}

void RenderTargetTable::Release(int32_t id) {
    RenderTargetTableEntry* entry = At(id);
    if (entry == nullptr)
        return;
    // With two declared uses the first call leaves 1 and the second reaches 0 and gives the
    // textures back. Further calls go negative and do nothing.
    if (--entry->mRemainingUses == 0 && !entry->mbPersistent) {
        GiveBack(entry->mpPrevious);
        GiveBack(entry->mpCurrent);
    }
}

void RenderTargetTable::ReleaseBinding(const K3RenderTargetIDSet& binding) {
    for (const K3RenderTargetIDEntry& slot : binding.mColor)
        Release(slot.mID);
    Release(binding.mDepth.mID);
}

void RenderTargetTable::BeginExecute() {
    for (int32_t i = 0; i < mCount; ++i) {
        RenderTargetTableEntry& entry = mpEntries[i];
        if (!entry.mbPersistent || entry.mpCurrent == nullptr)
            continue;
        // Must be read before mpEnsure, which may create the GPU texture and hide that it was
        // missing.
        const bool had = entry.mpCurrent->HasGpuTexture();
        if (mPool.mpEnsure != nullptr)
            mPool.mpEnsure(entry.mpCurrent, entry.mDesc, mPool.mpUser);
        // With slices 0 to 2 in use (mask 7) and slice 2 new (mask 4), an existing GPU texture has
        // only slice 2 zeroed and keeps the contents of 0 and 1. One made just now has all three
        // zeroed.
        const uint32_t zero = had ? entry.mSourceSlices.mNew : entry.mSourceSlices.mInUse;
        if (zero != 0 && mPool.mpZeroSlices != nullptr)
            mPool.mpZeroSlices(entry.mpCurrent, zero, mPool.mpUser);
    }
}

void RenderTargetTable::EndExecute() {
    for (int32_t i = 0; i < mCount; ++i) {
        RenderTargetTableEntry& entry = mpEntries[i];
        if (entry.mpHistory != nullptr) {
            // A reference to the chosen slot, so setting it to null below keeps the give-back at
            // the end of the loop from releasing a texture the receiver now owns. A persistent
            // texture did not come from the pool and needs no detaching.
            K3Texture*& handed = entry.mpPrevious != nullptr ? entry.mpPrevious : entry.mpCurrent;
            if (handed != nullptr && !entry.mbPersistent && mPool.mpDetach != nullptr)
                mPool.mpDetach(handed, mPool.mpUser);
            entry.mpHistory->mpTexture = handed;
            handed = nullptr;
            // Comes after the texture is stored: the release order lets a thread that sees the
            // lower count with an acquire load see the texture too. The count also drops when both
            // slots are empty and the texture is null, so the waiting thread is not held up.
            entry.mpHistory->mPending.fetch_sub(1, std::memory_order_acq_rel);
        }
        if (entry.mbPersistent)
            continue;
        // Picks up what the use counts left behind, such as a texture taken after its last counted
        // use; empty slots pass through unchanged.
        GiveBack(entry.mpPrevious);
        GiveBack(entry.mpCurrent);
    }
}
