#include "render/core/RenderFrame.h"

#include <algorithm>
#include <cstring>

#include "core/KVAllocator.h"
#include "core/LinearHeap.h"
#include "core/Thread.h"
#include "core/ThreadScratch.h"
#include "render/mesh/K3GFXBuffer.h"
#include "render/mesh/K3Texture.h"
#include "render/texture/SurfaceFormatInfo.h"

RenderFrame::RenderFrame(LinearHeap& heap, GFXFrameResourceList* parameterLists, uint32_t frameNumber, uint32_t gpuFrame)
    : mHeap(heap), mpParameterLists(parameterLists), mFrameNumber(frameNumber), mGPUFrame(gpuFrame) {}

bool RenderFrame::Push(Entry*& head, Entry*& tail, void* fn, void* user) {
    Entry* entry = static_cast<Entry*>(mHeap.Alloc(int32_t(sizeof(Entry)), alignof(Entry)));
    if (entry == nullptr)
        return false;
    *entry = {nullptr, fn, user};
    if (tail != nullptr)
        tail->mpNext = entry;
    else
        head = entry;
    tail = entry;
    return true;
}

bool RenderFrame::AddUpdate(UpdateFn fn, void* user) {
    return Push(mpUpdates, mpUpdatesTail, reinterpret_cast<void*>(fn), user);
}

bool RenderFrame::AddCompletion(CompletionFn fn, void* user) {
    return Push(mpCompletions, mpCompletionsTail, reinterpret_cast<void*>(fn), user);
}

bool RenderFrame::QueueCallback(CallbackFn fn, void* user) {
    return Push(mpCallbacks, mpCallbacksTail, reinterpret_cast<void*>(fn), user);
}

RenderFrameUpdateResult RenderFrame::ProcessUpdates(bool wait, uint32_t* pFailedBytes) {
    while (mpUpdates != nullptr) {
        uint32_t failed[2] = {0, 0};
        const RenderFrameUpdateResult result = reinterpret_cast<UpdateFn>(mpUpdates->mpFn)(mpUpdates->mpUser, failed);
        if (result == eRenderUpdate_NoMemory) {
            if (pFailedBytes != nullptr) {
                pFailedBytes[0] += failed[0];
                pFailedBytes[1] += failed[1];
            }
            return result;
        }
        if (result == eRenderUpdate_NotReady) {
            if (!wait)
                return result;
            Thread::Sleep(1);
            continue;
        }
        mpUpdates = mpUpdates->mpNext;
    }
    mpUpdatesTail = nullptr;
    if (!FlushParameterUploads(mUploadBatch))
        return eRenderUpdate_NoMemory;
    return RunCallbacks();
}

RenderFrameUpdateResult RenderFrame::RunCallbacks() {
    // The kept callbacks form the new list. A failure keeps the kept ones and every callback
    // not yet run, so that nothing is lost when the frame comes back.
    Entry* keptHead = nullptr;
    Entry* keptTail = nullptr;
    RenderFrameUpdateResult result = eRenderUpdate_Done;
    Entry* entry = mpCallbacks;
    while (entry != nullptr) {
        Entry* next = entry->mpNext;
        const int32_t answer = result == eRenderUpdate_Done ? reinterpret_cast<CallbackFn>(entry->mpFn)(entry->mpUser) : 2;
        if (answer != 1) {
            if (answer != 2)
                result = eRenderUpdate_NoMemory;
            entry->mpNext = nullptr;
            if (keptTail != nullptr)
                keptTail->mpNext = entry;
            else
                keptHead = entry;
            keptTail = entry;
        }
        entry = next;
    }
    mpCallbacks = keptHead;
    mpCallbacksTail = keptTail;
    return result;
}

void RenderFrame::RunMainThreadCompletions() {
    for (Entry* entry = mpCompletions; entry != nullptr; entry = entry->mpNext)
        reinterpret_cast<CompletionFn>(entry->mpFn)(entry->mpUser);
    mpCompletions = mpCompletionsTail = nullptr;
}

namespace {

// A staged update waiting on the frame's heap.
struct StagedUpdate {
    RenderFrame* mpFrame;
    void* mpResource;
    void* mpData;
    bool mbAsync;
    uint32_t mSize;
    uint32_t mOffset;
    uint32_t mCount;
    RenderTextureLayout mLayout;
    uint32_t mWidth, mHeight;
    int32_t mValue;
};

void FreeStaging(StagedUpdate& u) {
    if (u.mbAsync && u.mpData != nullptr)
        KVAllocator::GetAsyncHeap()->Free(u.mpData);
    u.mpData = nullptr;
}

RenderFrameUpdateResult RunUpload(void* user, uint32_t* pFailed) {
    auto& u = *static_cast<StagedUpdate*>(user);
    auto* buffer = static_cast<K3EffectParameterBuffer*>(u.mpResource);
    if (!K3EffectParameterBuffer::Update(u.mpFrame->GetUploadBatch(), buffer, u.mpData, u.mSize, u.mOffset)) {
        pFailed[0] += uint32_t(ThreadScratch::TakeFailedAllocBytes());
        pFailed[1] += uint32_t(ThreadScratch::TakeFailedCreateBytes());
        return eRenderUpdate_NoMemory;
    }
    FreeStaging(u);
    return eRenderUpdate_Done;
}

RenderFrameUpdateResult RunRefill(void* user, uint32_t* pFailed) {
    auto& u = *static_cast<StagedUpdate*>(user);
    auto* buffer = static_cast<K3GFXBuffer*>(u.mpResource);
    if (!buffer->Upload(u.mCount, u.mpData)) {
        pFailed[0] += uint32_t(ThreadScratch::TakeFailedAllocBytes());
        pFailed[1] += uint32_t(ThreadScratch::TakeFailedCreateBytes()) + buffer->GetSize();
        return eRenderUpdate_NoMemory;
    }
    FreeStaging(u);
    return eRenderUpdate_Done;
}

RenderFrameUpdateResult RunTextureWrite(void* user, uint32_t* pFailed) {
    auto& u = *static_cast<StagedUpdate*>(user);
    auto* texture = static_cast<K3Texture*>(u.mpResource);
    const RenderTextureLayout& layout = u.mLayout;
    if (!texture->HasGpuTexture()) {
        K3TextureCreateDesc desc;
        desc.mLayout = layout.mKind == 2 ? eTextureLayout_3D : eTextureLayout_2D;
        desc.mSurfaceFormat = layout.mSurfaceFormat;
        desc.mWidth = uint16_t(u.mWidth);
        desc.mHeight = uint16_t(u.mHeight);
        desc.mDepth = uint16_t(layout.mDepth);
        desc.mCreationMode = u.mValue;
        if (!texture->Create(desc)) {
            pFailed[1] += layout.mSlicePitch * layout.mDepth;
            return eRenderUpdate_NoMemory;
        }
    }
    K3TextureLockParams params;
    params.mSurfaceFormat = layout.mSurfaceFormat;
    params.mbUploadOnUnlock = 1;
    K3TextureLockResult locked;
    if (!texture->Lock(&locked, params)) {
        pFailed[0] += layout.mSlicePitch * layout.mDepth;
        return eRenderUpdate_NoMemory;
    }
    // Each row copy stays within both the staged row and the locked row.
    const uint32_t rowBytes = std::min(layout.mRowPitch, locked.mRowPitch);
    const uint32_t rows = std::min(layout.mBlockRows, locked.mBlockRows);
    const uint32_t slices = std::min(layout.mDepth, locked.mDepth);
    const auto* from = static_cast<const uint8_t*>(u.mpData);
    auto* to = static_cast<uint8_t*>(locked.mpData);
    for (uint32_t z = 0; z < slices; ++z)
        for (uint32_t row = 0; row < rows; ++row)
            std::memcpy(to + size_t(z) * locked.mSlicePitch + size_t(row) * locked.mRowPitch,
                        from + size_t(z) * layout.mSlicePitch + size_t(row) * layout.mRowPitch, rowBytes);
    texture->Unlock(&locked);
    FreeStaging(u);
    return eRenderUpdate_Done;
}

}  // namespace

uint32_t RenderFrame::GetStagingLimit() const {
    return uint32_t(mHeap.GetPageSize()) / 2;
}

void* RenderFrame::AllocateStaging(uint32_t size, bool* pAsync) {
    *pAsync = size > GetStagingLimit();
    if (!*pAsync)
        return mHeap.Alloc(int32_t(std::max(size, 1u)), 16);
    KVAllocator* async = KVAllocator::GetAsyncHeap();
    return async != nullptr && size <= uint32_t(INT32_MAX) ? async->Alloc(int32_t(size), 16) : nullptr;
}

namespace {

// Places an update record with its staging block on the frame; null when either is missing.
StagedUpdate* Stage(RenderFrame* frame, LinearHeap& heap, void* resource, uint32_t size, bool withData) {
    auto* u = static_cast<StagedUpdate*>(heap.Alloc(int32_t(sizeof(StagedUpdate)), alignof(StagedUpdate)));
    if (u == nullptr)
        return nullptr;
    *u = StagedUpdate{};
    u->mpFrame = frame;
    u->mpResource = resource;
    u->mSize = size;
    if (withData && (u->mpData = frame->AllocateStaging(size, &u->mbAsync)) == nullptr)
        return nullptr;
    return u;
}

}  // namespace

void* RenderFrame::QueueBufferUpload(K3EffectParameterBuffer* buffer, uint32_t offset, uint32_t size, int32_t) {
    if (buffer == nullptr)
        return nullptr;
    buffer->SetLastUsedFrame(mFrameNumber);
    if (size == 0)
        size = buffer->mSize * 4;
    StagedUpdate* u = Stage(this, mHeap, buffer, size, true);
    if (u == nullptr || !AddUpdate(&RunUpload, u))
        return nullptr;
    u->mOffset = offset;
    mQueuedUploadBytes += size;
    return u->mpData;
}

void* RenderFrame::QueueBufferRefillKeep(K3GFXBuffer* buffer, uint32_t count) {
    if (buffer == nullptr)
        return nullptr;
    buffer->SetLastUsedFrame(mFrameNumber);
    if (count == 0)
        count = buffer->mElementCount;
    buffer->mElementCount = std::max(buffer->mElementCount, count);
    StagedUpdate* u = Stage(this, mHeap, buffer, count * buffer->GetStride(), true);
    if (u == nullptr || !AddUpdate(&RunRefill, u))
        return nullptr;
    u->mCount = count;
    return u->mpData;
}

bool RenderFrame::QueueBufferTouch(K3GFXBuffer* buffer) {
    if (buffer == nullptr)
        return false;
    buffer->SetLastUsedFrame(mFrameNumber);
    StagedUpdate* u = Stage(this, mHeap, buffer, 0, false);
    if (u == nullptr)
        return false;
    u->mCount = buffer->mElementCount;
    return AddUpdate(&RunRefill, u);
}

void* RenderFrame::QueueTextureWrite3D(RenderTextureLayout* pLayout, K3Texture* texture, uint32_t width, uint32_t height,
                                       uint32_t depth, int32_t format, int32_t value) {
    if (texture == nullptr || pLayout == nullptr)
        return nullptr;
    K3RenderResource::MarkUsed(texture, this);
    const K3SurfaceFormatInfo info = GetSurfaceFormatInfo(format);
    RenderTextureLayout& layout = *pLayout;
    layout.mKind = depth > 1 ? 2 : 0;
    layout.mSurfaceFormat = format;
    layout.mBlockColumns = (width + uint32_t(info.mBlockWidth) - 1) / uint32_t(info.mBlockWidth);
    layout.mBlockRows = (height + uint32_t(info.mBlockHeight) - 1) / uint32_t(info.mBlockHeight);
    layout.mDepth = std::max(1u, depth);
    layout.mRowPitch = (layout.mBlockColumns * uint32_t(info.mBitsPerBlock) + 7) / 8;
    layout.mSlicePitch = layout.mRowPitch * layout.mBlockRows;
    StagedUpdate* u = Stage(this, mHeap, texture, layout.mSlicePitch * layout.mDepth, true);
    if (u == nullptr || !AddUpdate(&RunTextureWrite, u))
        return nullptr;
    layout.mpData = u->mpData;
    u->mLayout = layout;
    u->mWidth = width;
    u->mHeight = height;
    u->mValue = value;
    return u->mpData;
}
