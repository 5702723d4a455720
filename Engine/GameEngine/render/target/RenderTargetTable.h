#pragma once
// The render targets of one frame by identifier: which texture stands for each id, how it is
// made, how many of the frame's passes still use it. Passes name ids; the table takes a
// pooled texture at an id's first use and gives it back after its last counted use. A target
// backed by a texture that outlives the frame (persistent) is used but never pooled. Built on
// the frame's heap when the frame graph is prepared; used by the render thread only.
#include <atomic>
#include <cstdint>

#include "render/target/FrameRenderTargets.h"
#include "render/target/K3RenderTargetSet.h"

class K3Texture;
class LinearHeap;

// The receiver of a target's last texture of a frame (see FrameRenderTargets::
// DeclareWithHistory): the texture is handed over at the end of the frame's execution and the
// pending count drops by one; the thread waiting for it watches the count. The receiver owns
// the texture.
struct RenderTargetHistoryRequest {
    K3Texture* mpTexture = nullptr;
    std::atomic<int32_t> mPending{1};
};

// Where the table's transient textures come from and go back to (the render-target pool,
// unless a test supplies its own).
struct RenderTargetTablePool {
    K3Texture* (*mpAcquire)(const RenderTargetDescription& desc, const char* name, void* user) = nullptr;
    void (*mpRelease)(K3Texture* texture, void* user) = nullptr;
    // Takes a texture out of the pool for good (a history request owns it now).
    void (*mpDetach)(K3Texture* texture, void* user) = nullptr;
    // Gives a persistent target's texture its GPU target when it has none.
    void (*mpEnsure)(K3Texture* texture, const RenderTargetDescription& desc, void* user) = nullptr;
    // Zeroes every mip of the slices `slices` names (bit s: slice s) of a persistent target's
    // GPU texture.
    void (*mpZeroSlices)(K3Texture* texture, uint32_t slices, void* user) = nullptr;
    void* mpUser = nullptr;
};

struct RenderTargetTableEntry {
    const char* mpName = nullptr;
    K3Texture* mpCurrent = nullptr;   // written by the passes
    K3Texture* mpPrevious = nullptr;  // flipped for reading
    RenderTargetDescription mDesc;
    int32_t mDeclaredUses = 0;
    int32_t mRemainingUses = 0;
    bool mbPersistent = false;
    RenderTargetHistoryRequest* mpHistory = nullptr;
    RenderTargetSourceSlices mSourceSlices;  // a source-backed target's slices to zero
    // A source's texture with no slice in use: it backs the entry from the first write on.
    K3Texture* mpPending = nullptr;
};

class RenderTargetTable {
public:
    // The render-target pool's textures.
    static RenderTargetTablePool GetDefaultPool();

    // Entries for every id `uses` knows: the fixed targets from their descriptions (the back
    // buffers' clear colour is the display's background colour), then the declared ones. A
    // declared target with a texture becomes persistent; so does one whose texture source
    // answers a texture with slices in use (main thread: the source is asked here), while one
    // with none waits for a write. False when the heap refuses.
    bool Fill(LinearHeap& heap, const FrameRenderTargets& uses, uint32_t frameNumber);
    void SetPool(const RenderTargetTablePool& pool) { mPool = pool; }

    // Render thread, first thing of execution: every persistent entry's texture gets its GPU
    // target when it has none; then a source-backed entry's texture has the slices its source
    // put in use zeroed: the new ones, or every one in use when its GPU target was made now.
    void BeginExecute();
    // Render thread, at the start of execution: every entry's remaining uses are its
    // declared uses again.
    void ResetUseCounts();
    // The entry of `id` for writing, taking a texture from the pool when it has none (not for
    // persistent entries; a waiting source's texture becomes the entry's, made now if it has
    // no GPU target); null for an unknown id.
    RenderTargetTableEntry* GetEntry(int32_t id, uint32_t frameNumber);
    K3Texture* GetWriteTexture(int32_t id, uint32_t frameNumber);
    // The previous texture when there is one, else the current; acquires nothing.
    K3Texture* GetReadTexture(int32_t id) const;
    // The texture written last: the current one while it is bound, else the flipped one;
    // acquires nothing. A read of some mips of a target its pass writes other mips of.
    K3Texture* GetLatestTexture(int32_t id) const;
    // The current texture becomes the previous one; the older previous goes back to the pool
    // and the next writer gets a fresh texture. With nothing written since the last flip the
    // entry is left as it is. Persistent entries are left alone.
    void Flip(int32_t id);
    // Puts the binding's textures into `pSet` and their clear values into `pClear` (the last
    // bound colour entry's colour; the depth entry's depth and stencil).
    void BindTargets(K3RenderTargetSet* pSet, RenderTargetClear* pClear, const K3RenderTargetIDSet& binding,
                     uint32_t frameNumber);
    // One use done; the last one gives both textures back (not for persistent entries).
    void Release(int32_t id);
    void ReleaseBinding(const K3RenderTargetIDSet& binding);
    // After the last pass: an entry with a history request hands it its previous texture
    // (else its current one); then every non-persistent entry's textures go back to the pool.
    void EndExecute();

    int32_t GetCount() const { return mCount; }
    const RenderTargetTableEntry* Find(int32_t id) const;

private:
    RenderTargetTableEntry* At(int32_t id) const;
    void GiveBack(K3Texture*& texture);

    RenderTargetTableEntry* mpEntries = nullptr;
    int32_t mCount = 0;
    RenderTargetTablePool mPool = GetDefaultPool();
};
