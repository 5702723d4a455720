#pragma once
// The per-frame record of what must happen to GPU resources before a frame can be drawn.
// Code on the thread that fills the frame records buffer uploads and refills, texture
// requests and region writes, toon ramps, waits for jobs and job-made objects, and
// callbacks; the render thread carries them out (Process) before it draws the frame. Every
// record and staging block lives on the frame's heap, except staging blocks above the
// staging limit, which come from the asynchronous heap and are freed once processed.
#include <cstdint>

#include "containers/LinkedList.h"
#include "core/math/colour/Color.h"
#include "core/jobs/JobHandle.h"
#include "render/draw/DynamicDrawData.h"
#include "render/dx11/GFXFrameResourceList.h"
#include "render/pool/K3EffectParameterBuffer.h"

class JobOwnerBase;
class K3GFXBuffer;
class K3GFXResource;
class K3GFXVertexState;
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

// What processing a frame came to.
enum RenderFrameUpdateResult : int32_t {
    eRenderUpdate_Done = 0,
    eRenderUpdate_NotReady = 1,    // try again later
    eRenderUpdate_NoMemory = -1,   // the frame must go back to the main thread
};

// The queue records; each starts with its two links.
struct RenderFrameBufferUpload {
    RenderFrameBufferUpload* mpPrev;
    RenderFrameBufferUpload* mpNext;
    K3EffectParameterBuffer* mpResource;
    void* mpData;
    uint32_t mAllocSize;
    bool mbAsync;
    uint32_t mSize;
    uint32_t mOffset;
    int32_t mParameterKind;
};

struct RenderFrameBufferRefill {
    RenderFrameBufferRefill* mpPrev;
    RenderFrameBufferRefill* mpNext;
    K3GFXBuffer* mpBuffer;
    K3GFXVertexState* mpVertexState;
    void* mpData;
    bool mbAsync;
    uint32_t mAllocSize;
    uint32_t mCount;
};

struct RenderFrameTextureRequest {
    RenderFrameTextureRequest* mpPrev;
    RenderFrameTextureRequest* mpNext;
    K3Texture* mpTexture;
    int32_t mKind;
    float mWantedMip;
};

struct RenderFrameTextureWrite {
    RenderFrameTextureWrite* mpPrev;
    RenderFrameTextureWrite* mpNext;
    K3Texture* mpTexture;
    void* mpData;
    bool mbAsync;
    RenderTextureLayout mLayout;
    uint32_t mWidth;
    uint32_t mHeight;
    int32_t mFormat;
    int32_t mValue;
};

struct RenderFrameToonRamp {
    RenderFrameToonRamp* mpPrev;
    RenderFrameToonRamp* mpNext;
    K3Texture* mpTexture;
    Color mFirst;
    Color mSecond;
    int32_t mCount;
};

struct RenderFrameJobWait {
    RenderFrameJobWait* mpPrev;
    RenderFrameJobWait* mpNext;
    JobHandleBase mHandle;
    bool mbWaitAlways;
};

struct RenderFrameObjectWait {
    using Callback = bool (*)(JobOwnerBase* object, void* argument);
    RenderFrameObjectWait* mpPrev;
    RenderFrameObjectWait* mpNext;
    JobOwnerBase* mpObject;
    Callback mpCallback;
    void* mpArgument;
};

struct RenderFrameCallback {
    using Function = int32_t (*)(void* user);
    RenderFrameCallback* mpPrev;
    RenderFrameCallback* mpNext;
    Function mpFunction;
    void* mpUser;
};

class RenderFrame {
public:
    // Texture request kinds: 0 goes to the global list, others into the frame; 2 asks for
    // every mip level.
    static constexpr int32_t kParameterKindCount = 29;

    RenderFrame(LinearHeap& heap, GFXFrameResourceList* parameterLists, uint32_t frameNumber, uint32_t gpuFrame);
    ~RenderFrame();
    RenderFrame(const RenderFrame&) = delete;
    RenderFrame& operator=(const RenderFrame&) = delete;

    // Recording, on the thread that fills the frame. Each raises the named resource's
    // last-used frame to the frame's number. The staging pointers answered are 16-byte
    // aligned blocks the caller fills; null when no staging or record can be had.
    //
    // `size` bytes (0: the parameter kind's size) of a parameter buffer at `offset`, zeroed: the
    // GPU reads whole constant blocks, and fillers skip the members and padding they do not use.
    void* QueueBufferUpload(K3EffectParameterBuffer* buffer, uint32_t offset, uint32_t size, int32_t parameterKind);
    // `count` elements (0: the buffer's count) of a buffer read by `vertexState`. When the
    // buffer will be made again (usage 0 or 4, or fewer elements than `count`) the state is
    // recorded too, so that its input layouts are dropped, and the count becomes `count`;
    // otherwise the count becomes the larger of the two.
    void* QueueBufferRefill(K3GFXVertexState* vertexState, K3GFXBuffer* buffer, uint32_t count);
    // The same without a vertex state; the recorded count only grows.
    void* QueueBufferRefillKeep(K3GFXBuffer* buffer, uint32_t count);
    // Makes sure the buffer has its device buffer, with its current count and no contents.
    bool QueueBufferTouch(K3GFXBuffer* buffer);
    // A whole texture of the size and format; the layout is filled in. The texture is created
    // when it has no GPU texture yet.
    void* QueueTextureWrite(RenderTextureLayout* pLayout, K3Texture* texture, uint32_t width, uint32_t height,
                            int32_t format, int32_t value);
    void* QueueTextureWrite3D(RenderTextureLayout* pLayout, K3Texture* texture, uint32_t width, uint32_t height,
                              uint32_t depth, int32_t format, int32_t value);
    bool QueueToonRamp(K3Texture* texture, const Color& first, const Color& second, int32_t count);
    bool QueueJobWait(const JobHandleBase& handle, bool waitAlways);
    bool QueueObjectWait(JobOwnerBase* object, RenderFrameObjectWait::Callback callback, void* argument);
    // A callback run on the render thread after the other updates: it answers 1 (done),
    // 2 (done, run it again at the next processing) or anything else (failed).
    bool QueueCallback(RenderFrameCallback::Function function, void* user);
    // Asks for a texture to be streamed in: kind 0 through the global list, other kinds in
    // this frame. False when the texture has nothing left to stream in or no shape yet.
    bool RequestTexture(K3Texture* texture, int32_t kind, float wantedMip);
    // Drops the frame's requests for the texture.
    void CancelTextureRequests(K3Texture* texture);
    // Bump allocation in the dynamic upload ring: 64-byte steps, chunks of at least 8192
    // bytes from the parameter-buffer pools. False when no chunk can be had.
    struct Upload {
        K3EffectParameterBuffer* mpResource = nullptr;
        void* mpData = nullptr;
        uint32_t mOffset = 0;
    };
    bool AllocateUpload(uint32_t size, Upload* pOut);

    // The global texture request list (textures not tied to a frame). Any thread (a texture
    // just read asks from the loading thread); false as RequestTexture.
    static bool QueueGlobalTextureRequest(K3Texture* texture, float wantedMip);
    static void ForgetTexture(K3Texture* texture);
    static void ClearGlobalTextureRequests();
    static int32_t GetGlobalTextureRequestCount();
    // Works off the global list within its 3 ms budget, newest first (the render thread per
    // processed frame; the main thread when no render thread runs).
    static void ProcessGlobalTextureRequestsNow();

    // Carries out the queues in their order (render thread). `force` (the render thread's
    // own frame, or a frame that must be drawn now) waits for objects, jobs and texture loads
    // instead of answering eRenderUpdate_NotReady. eRenderUpdate_NoMemory reports the calling
    // thread's failed heap and video bytes in pFailedBytes[0..1] (when not null), or, with
    // both 0, that completions wait for the main thread. Finished records are removed, so a
    // later call resumes where this one stopped.
    RenderFrameUpdateResult Process(uint32_t* pFailedBytes, bool force);
    // Main thread, when the frame comes back: calls the completions of ready objects; those
    // answering true, and those not ready, wait again.
    void RunCompletions();

    uint32_t GetStagingLimit() const;
    // A staging block of `size` bytes; *pAsync tells whether it came from the asynchronous heap.
    void* AllocateStaging(uint32_t size, bool* pAsync);
    uint32_t GetQueuedUploadBytes() const { return mQueuedUploadBytes[0]; }
    uint32_t GetUploadBytesOfKind(int32_t kind) const;
    ParameterUploadBatch& GetUploadBatch() { return mUploadBatch; }
    uint32_t GetFrameNumber() const { return mFrameNumber; }
    // The dynamic draw records this frame draws from. A frame slot of the render thread gives
    // its own list, which returns to the shared free list when the slot is given back after
    // drawing; otherwise the frame's own list returns there when the frame is destroyed.
    DynamicDrawDataList* GetDynamicDrawData() { return mpDynamicDrawData; }
    void SetDynamicDrawDataList(DynamicDrawDataList* list) { mpDynamicDrawData = list != nullptr ? list : &mDynamicDrawData; }
    uint32_t GetGPUFrame() const { return mGPUFrame; }
    LinearHeap& GetHeap() { return mHeap; }
    GFXFrameResourceList* GetParameterLists() { return mpParameterLists; }
    int32_t GetTextureRequestCount() const { return mTextureRequests.mCount; }
    int32_t GetCallbackCount() const { return mCallbacks.mCount; }
    int32_t GetObjectWaitCount() const { return mObjectWaits.mCount; }
    int32_t GetCompletionCount() const { return mCompletions.mCount; }

private:
    template <class T>
    T* NewRecord();
    void* StageInto(uint32_t size, void** pData, bool* pAsync);
    RenderFrameUpdateResult Fail(uint32_t* pFailedBytes);
    bool ProcessTextureRequests(bool force, bool* pFailed);
    bool ProcessObjectWaits(bool force);
    bool ProcessJobWaits(bool force);
    void ProcessGlobalTextureRequests();
    bool ProcessBufferUploads();
    bool ProcessBufferRefills();
    bool ProcessTextureWrites();
    bool ProcessCallbacks();

    LinearHeap& mHeap;
    uint32_t mFrameNumber;
    DynamicDrawDataList mDynamicDrawData;
    DynamicDrawDataList* mpDynamicDrawData = &mDynamicDrawData;
    uint32_t mGPUFrame;
    GFXFrameResourceList* mpParameterLists;
    LinkedList<RenderFrameBufferUpload> mBufferUploads;
    LinkedList<RenderFrameBufferRefill> mBufferRefills;
    LinkedList<RenderFrameTextureRequest> mTextureRequests;
    LinkedList<RenderFrameTextureWrite> mTextureWrites;
    LinkedList<RenderFrameToonRamp> mToonRamps;
    LinkedList<RenderFrameJobWait> mJobWaits;
    LinkedList<RenderFrameObjectWait> mObjectWaits;
    LinkedList<RenderFrameObjectWait> mCompletions;
    LinkedList<RenderFrameCallback> mCallbacks;
    Upload mUploadChunk;
    uint32_t mUploadChunkSize = 0;
    uint32_t mUploadChunkUsed = 0;
    ParameterUploadBatch mUploadBatch;
    uint32_t mStagingLimit;
    uint32_t mQueuedUploadBytes[2] = {0, 0};
    uint32_t mClearedAtStart = 0;
    uint32_t mUploadBytesByKind[kParameterKindCount] = {};
};
