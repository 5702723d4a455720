#pragma once
// The per-frame queue of resource updates that the render thread carries out before it draws
// the frame, and of completions the main thread runs when a frame comes back to it. For now
// it holds the updates as functions; the kinds of update (uploads, refills, texture writes)
// arrive with the frame's resource updates.
#include <cstdint>

#include "render/dx11/GFXFrameResourceList.h"
#include "render/pool/K3EffectParameterBuffer.h"

class K3EffectParameterBuffer;
class K3GFXBuffer;
class K3Texture;
class LinearHeap;

// How staged texels are laid out: block columns and rows, depth and pitches.
struct RenderTextureLayout {
    void* mpData = nullptr;
    int32_t mKind = 0;           // 0 a plain region, 2 a region with depth
    int32_t mSurfaceFormat = -1;
    uint32_t mBlockColumns = 0;
    uint32_t mBlockRows = 0;
    uint32_t mDepth = 1;
    uint32_t mRowPitch = 0;
    uint32_t mSlicePitch = 0;
};

// What an update came to.
enum RenderFrameUpdateResult : int32_t {
    eRenderUpdate_Done = 0,
    eRenderUpdate_NotReady = 1,    // try again later
    eRenderUpdate_NoMemory = -1,   // the frame must go back to the main thread
};

class RenderFrame {
public:
    // An update: runs on the render thread. On eRenderUpdate_NoMemory it adds the bytes it
    // could not get to pFailedBytes[0] (heap) and pFailedBytes[1] (video memory).
    using UpdateFn = RenderFrameUpdateResult (*)(void* user, uint32_t* pFailedBytes);
    // A completion: runs on the main thread when the frame is handed back.
    using CompletionFn = void (*)(void* user);

    RenderFrame(LinearHeap& heap, GFXFrameResourceList* parameterLists, uint32_t frameNumber, uint32_t gpuFrame);
    RenderFrame(const RenderFrame&) = delete;
    RenderFrame& operator=(const RenderFrame&) = delete;

    // Queues an update (on the frame's heap); false when the heap is full.
    bool AddUpdate(UpdateFn fn, void* user);
    // Queues a main-thread completion; false when the heap is full.
    bool AddCompletion(CompletionFn fn, void* user);
    // A callback, run on the render thread after the updates: it answers 1 (done), 2 (done,
    // run it again at the next processing) or anything else (failed: the frame goes back).
    using CallbackFn = int32_t (*)(void* user);
    bool QueueCallback(CallbackFn fn, void* user);

    // Resource updates recorded on the thread that fills the frame. Each raises the resource's
    // last-used frame to the frame's number and returns a staging block (16-byte aligned) the
    // caller fills: from the frame's heap up to the staging limit, above it from the
    // asynchronous heap (freed once processed). Null when no staging can be had.
    //
    // `size` bytes of a parameter buffer's contents at `offset`, added to the frame's upload
    // batch when processed and flushed after the other uploads.
    void* QueueBufferUpload(K3EffectParameterBuffer* buffer, uint32_t offset, uint32_t size, int32_t parameterKind);
    // `count` elements of a buffer (0: its current count); its recorded count only grows.
    void* QueueBufferRefillKeep(K3GFXBuffer* buffer, uint32_t count);
    // Makes sure the buffer has its device buffer, without contents.
    bool QueueBufferTouch(K3GFXBuffer* buffer);
    // A whole texture of the size and format; the layout is filled in. The texture is created
    // when it has no GPU texture yet.
    void* QueueTextureWrite3D(RenderTextureLayout* pLayout, K3Texture* texture, uint32_t width, uint32_t height,
                              uint32_t depth, int32_t format, int32_t value);
    uint32_t GetStagingLimit() const;
    // A staging block of `size` bytes; *pAsync tells whether it came from the asynchronous heap.
    void* AllocateStaging(uint32_t size, bool* pAsync);
    uint32_t GetQueuedUploadBytes() const { return mQueuedUploadBytes; }
    ParameterUploadBatch& GetUploadBatch() { return mUploadBatch; }

    // Runs the updates not yet done, in order. Without `wait` it stops at the first that is
    // not ready and answers eRenderUpdate_NotReady (the next call resumes there); with `wait`
    // it retries that one until it is done. An update that runs out of memory stops the
    // processing with eRenderUpdate_NoMemory, its bytes added to pFailedBytes[0..1]; it is
    // run again next time. Then the callbacks run; a failed one also answers
    // eRenderUpdate_NoMemory, and the callbacks kept before it stay queued.
    RenderFrameUpdateResult ProcessUpdates(bool wait, uint32_t* pFailedBytes);
    // Runs the completions, oldest first (main thread).
    void RunMainThreadCompletions();

    uint32_t GetFrameNumber() const { return mFrameNumber; }
    uint32_t GetGPUFrame() const { return mGPUFrame; }
    LinearHeap& GetHeap() { return mHeap; }
    GFXFrameResourceList* GetParameterLists() { return mpParameterLists; }

private:
    struct Entry {
        Entry* mpNext;
        void* mpFn;
        void* mpUser;
    };
    bool Push(Entry*& head, Entry*& tail, void* fn, void* user);
    RenderFrameUpdateResult RunCallbacks();

    LinearHeap& mHeap;
    GFXFrameResourceList* mpParameterLists;
    uint32_t mFrameNumber;
    uint32_t mGPUFrame;
    Entry* mpUpdates = nullptr;      // the next update to run
    Entry* mpUpdatesTail = nullptr;
    Entry* mpCompletions = nullptr;
    Entry* mpCompletionsTail = nullptr;
    Entry* mpCallbacks = nullptr;
    Entry* mpCallbacksTail = nullptr;
    ParameterUploadBatch mUploadBatch;
    uint32_t mQueuedUploadBytes = 0;
};
