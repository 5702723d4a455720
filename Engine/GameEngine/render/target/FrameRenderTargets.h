#pragma once
// A frame's registry of render targets: use counts of the 46 fixed targets and the targets its
// passes declare for sizes of their own, on the frame's heap. Identifiers above 45 are declared.
#include <cstdint>

#include "render/target/K3RenderTargetConstantID.h"

class LinearHeap;
class K3Texture;
class RenderFrame;
struct K3RenderTargetIDSet;
struct RenderTargetHistoryRequest;

// What a render target is made from.
struct RenderTargetDescription {
    int32_t mType = 1;
    uint32_t mWidth = 1, mHeight = 1, mDepth = 1, mArraySize = 1, mMipCount = 1;
    int32_t mUsage = eRenderTargetUsage_Unused;
    int32_t mMSAAType = 0;
    RenderTargetClearValues mClear;
    int32_t mValueA = 3, mValueB = -1;
    // The texture is made without first contents (not zeroed); set for the targets a texture
    // source backs, whose source names the slices to zero.
    bool mbWithoutContents = false;
};

// The slices of a source-backed target's texture (bit s: slice s, every mip) that must be
// zero before the frame's first pass reads or writes them.
struct RenderTargetSourceSlices {
    uint32_t mInUse = 0;  // every slice its owner has put in use since the texture was made
    uint32_t mNew = 0;    // of those, the ones first put in use since the owner last answered
};

// A texture that backs a declared target from the time the frame's render-target table is
// filled, after the frame's set-up: `mpResolve` answers it then (null: the owner has none),
// with the slices to zero. While its owner has put no slice in use, the texture is made only
// if a pass of the frame writes the target; until then readers get their parameter's default.
// The owner outlives the frame's set-up.
struct RenderTargetTextureSource {
    K3Texture* (*mpResolve)(void* user, RenderTargetSourceSlices* pSlices) = nullptr;
    void* mpUser = nullptr;
};

class FrameRenderTargets {
public:
    FrameRenderTargets(LinearHeap& heap, int32_t gameViewWidth, int32_t gameViewHeight, float renderScale);
    FrameRenderTargets(const FrameRenderTargets&) = delete;
    FrameRenderTargets& operator=(const FrameRenderTargets&) = delete;

    // Declares a target; a mip count of 0 becomes the full chain of an RGBA8 surface of its
    // size. -1 when the heap is full.
    int32_t Declare(const RenderTargetDescription& desc);
    int32_t DeclareSized(uint32_t width, uint32_t height, int32_t usage, int32_t msaaType);
    // The same, counting the declaration in `counter` (atomically) or tying it to a texture.
    int32_t DeclareCounted(int32_t* counter, const RenderTargetDescription& desc);
    int32_t DeclareForTexture(RenderFrame* frame, K3Texture* texture, const RenderTargetDescription& desc);
    // A target whose texture `source` names when the table is filled; it is made without
    // contents, and only the slices the source names are zeroed (when first put in use, and
    // all of them when the texture is made again). -1 when the heap is full or the source has
    // no resolve function.
    int32_t DeclareForTextureSource(const RenderTargetTextureSource& source, const RenderTargetDescription& desc);
    // A target whose last texture goes to `request` at the end of the frame (instead of back
    // to the pool), for the next frame to read.
    int32_t DeclareWithHistory(RenderTargetHistoryRequest* request, const RenderTargetDescription& desc);
    // A printf-style debug name of at most 1024 bytes, kept on the heap.
    void SetDebugName(int32_t id, const char* format, ...);
    const char* GetDebugName(int32_t id) const;

    // -1 is ignored.
    void AddUse(int32_t id);
    void AddUses(const K3RenderTargetIDSet& set);
    bool IsUsed(int32_t id) const;
    // The description of a fixed or declared target; false for an unknown identifier.
    bool Describe(int32_t id, RenderTargetDescription* pOut) const;
    bool GetSize(int32_t id, uint32_t mip, uint32_t* pWidth, uint32_t* pHeight) const;
    void GetSetSize(const K3RenderTargetIDSet& set, uint32_t* pWidth, uint32_t* pHeight) const;
    int32_t GetDeclaredCount() const { return mCount; }
    // One more than the largest identifier handed out: the size of a table indexed by id.
    int32_t GetIdCount() const { return mNextID; }
    // The uses counted for a fixed or declared target; 0 for an unknown identifier.
    int32_t GetUseCount(int32_t id) const;
    // A declared target as the frame's render-target table takes it over.
    struct Declared {
        int32_t mID;
        const char* mpName;
        const RenderTargetDescription* mpDesc;
        int32_t mUseCount;
        K3Texture* mpTexture;  // a texture backing the target beyond the frame, or null
        RenderTargetHistoryRequest* mpHistory;  // the receiver of its last texture, or null
        const RenderTargetTextureSource* mpSource;  // what names its texture later, or null
    };
    // Calls `visit` for every declared target in declaration order.
    template <class Visit>
    void ForEachDeclared(Visit&& visit) const {
        for (const Node* node = mpHead; node != nullptr; node = node->mpNext)
            visit(Declared{node->mID, node->mpDebugName, &node->mDesc, node->mUseCount, node->mpTexture,
                           node->mpHistory, node->mSource.mpResolve != nullptr ? &node->mSource : nullptr});
    }

private:
    struct Node {
        Node* mpPrev;
        Node* mpNext;
        const char* mpDebugName;
        int32_t mID;
        RenderTargetDescription mDesc;
        int32_t mUseCount;
        int32_t* mpCounter;
        K3Texture* mpTexture;
        RenderTargetHistoryRequest* mpHistory;
        RenderTargetTextureSource mSource;
    };
    Node* Find(int32_t id) const;
    Node* Add(const RenderTargetDescription& desc);

    LinearHeap& mHeap;
    int32_t mGameViewWidth;
    int32_t mGameViewHeight;
    float mRenderScale;
    int32_t mUseCounts[kRenderTargetConstantCount] = {};
    Node* mpHead = nullptr;
    Node* mpTail = nullptr;
    int32_t mCount = 0;
    int32_t mNextID = kRenderTargetConstantCount;
};
