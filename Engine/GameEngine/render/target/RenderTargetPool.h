#pragma once
// Transient render targets, pooled: a pass asks for a target by description and gets a free
// one of the same shape or a new one; targets handed back return to the free list at the next
// draw, and free targets no pass has taken for 10 GPU frames are deleted.
#include <cstdint>

#include "containers/LinkedList.h"

class K3Texture;

struct RenderTargetDesc {
    int32_t mLeading = 1;
    uint32_t mWidth = 0, mHeight = 0, mDepth = 1, mMipCount = 1, mSampleCount = 1;
    uint32_t mArraySize = 1;  // more than one: a texture array of that many slices
    int32_t mKind = 0;
    int32_t mValueA = 0, mValueB = 0;  // must match for reuse
    float mClear = 1.0f;
    int32_t mTrailingA = 3, mTrailingB = -1;
    bool mbWithoutContents = false;  // made without first contents (not zeroed)
};

struct PooledRenderTarget {
    PooledRenderTarget* mpPrev = nullptr;
    PooledRenderTarget* mpNext = nullptr;
    K3Texture* mpTexture = nullptr;
    int32_t mKind = 0;
    int32_t mValueA = 0, mValueB = 0;
    int32_t mTrailing = 0;
    uint32_t mSampleCount = 1;
    uint32_t mUsageMask = 0;
};

// The surface format, creation value and usage mask a kind of target is created with.
struct RenderTargetKindFormat {
    int32_t mFormat;
    int32_t mCreationValue;
    uint32_t mUsageMask;
    bool mbFlag;  // made in the format's typed (shader view) format, not its typeless one
};

class RenderTargetPool {
public:
    // Usage bits: bits 0 and 1 are always cleared; "plain" kinds also clear bit 2.
    static constexpr uint32_t kDefaultUsageMask = 0x7;
    // The renderer capability that lets shadow-map kinds 18 and 19 use PCF depth formats.
    static constexpr int32_t kPCFCapability = 0;

    static RenderTargetKindFormat GetKindFormat(int32_t kind);
    // True at once when the texture has its GPU texture; else creates it from the description.
    static bool CreateTexture(K3Texture* texture, const RenderTargetDesc& desc);
    // Render thread: zeroes every mip of the slices `slices` names (bit s: slice s) of a
    // target's GPU texture, colour through target views, depth and stencil through depth views,
    // as a texture made zeroed holds them.
    static void ZeroSlices(K3Texture* texture, uint32_t slices);
    // A free target of the same shape (renamed), or a new one; null when it cannot be made.
    static K3Texture* Acquire(const RenderTargetDesc& desc, const char* name);
    // Moves the in-use target holding `texture` to the free list; false when none holds it.
    static bool Release(K3Texture* texture);
    // Takes the in-use target holding `texture` out of the pool: the caller owns the texture
    // from now on. False when none holds it.
    static bool Detach(K3Texture* texture);
    // Hands a target back for the next draw.
    static void Return(PooledRenderTarget* target);
    // Start of a draw: returned targets become free; free targets whose GPU frame is at least
    // 10 frames before `gpuFrame` and that the GPU no longer uses are deleted.
    static bool Recycle(uint32_t gpuFrame);
    // Deletes every target (shutdown).
    static void DestroyAll();
    // One console line per free target.
    static void List();

    static int32_t GetFreeCount();
    static int32_t GetInUseCount();
    static int32_t GetReturnedCount();
    // The in-use target holding `texture`, or null.
    static PooledRenderTarget* FindInUse(const K3Texture* texture);
};
