/*
 * Records render work for one frame and carries it out later. The recording calls put small
 * records in the frame's linear heap, link them into one list per kind of work and, where data is
 * needed, hand the caller staging memory to fill. Process then works through the lists in a fixed
 * order: what must be waited for comes first, uploads and callbacks last. A step that can't finish
 * leaves its records listed, so a later Process call resumes there. Finished object waits with a
 * callback go through RunCompletions in between, and low-priority texture requests sit in one
 * locked list shared by all frames.
 */
#include "render/core/RenderFrame.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "core/memory/KVAllocator.h"
#include "core/jobs/JobScheduler.h"
#include "core/memory/LinearHeap.h"
#include "core/threads/ThreadScratch.h"
#include "os/sync/CriticalSection.h"
#include "os/system/SystemTime.h"
#include "render/core/JobOwnerBase.h"
#include "render/core/K3RenderResource.h"
#include "render/mesh/vertex/K3GFXBuffer.h"
#include "render/mesh/vertex/K3GFXVertexState.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/pool/FrameResourcePool.h"
#include "render/texture/SurfaceFormatInfo.h"

namespace {

// Textures asked for outside any frame, streamed by whichever frame is processed next.
struct GlobalTextureRequest {
    K3Texture* mpTexture;
    float mWantedMip;
};

// The lock covers the list alone; the textures' own counters are atomic and are also raised
// outside it.
struct GlobalTextureRequests {
    CriticalSection mLock{4000};
    std::vector<GlobalTextureRequest> mEntries;
};

// A function-local static is built on first use, so the list is ready whatever the order in which
// static objects start.
GlobalTextureRequests& Global() {
    static GlobalTextureRequests sRequests;
    return sRequests;
}

// Removes the texture's global entries, lowering its global count for each; under the lock.
void RemoveGlobalEntriesLocked(K3Texture* texture) {
    auto& entries = Global().mEntries;
    // remove_if calls the predicate exactly once per entry, which is why the count can be lowered
    // inside it. A texture listed twice loses two counts here.
    auto kept = std::remove_if(entries.begin(), entries.end(), [texture](const GlobalTextureRequest& e) {
        if (e.mpTexture != texture)
            return false;
        texture->mGlobalRequestCount.fetch_sub(1);
        return true;
    });
    entries.erase(kept, entries.end());
}

// Blocks from the frame heap are not freed one by one; those from the async heap are. The pointer
// is cleared either way, so a second call on the same record does nothing.
void FreeStaging(void*& data, bool async) {
    if (async && data != nullptr)
        KVAllocator::GetAsyncHeap()->Free(data);
    data = nullptr;
}

// Time budget, in seconds, for one pass over the global texture requests: 3 milliseconds.
constexpr double kGlobalStreamingSeconds = 0.003;

double SecondsSinceCounter(uint64_t then) {
    return double(ReadHighResolutionCounter() - then) / double(GetHighResolutionFrequency());
}
// Upload pieces start on multiples of this many bytes.
constexpr uint32_t kUploadAlignment = 64;
// Smallest chunk asked for, in bytes, so that many small uploads share one buffer.
constexpr uint32_t kUploadChunkMinimum = 8192;

}  // namespace

// Staging of up to half a heap page comes from the frame heap; a page of 65536 bytes gives a limit
// of 32768. Larger blocks go to the async heap.
RenderFrame::RenderFrame(LinearHeap& heap, GFXFrameResourceList* parameterLists, uint32_t frameNumber, uint32_t gpuFrame)
    : mHeap(heap),
      mFrameNumber(frameNumber),
      mGPUFrame(gpuFrame),
      mpParameterLists(parameterLists),
      mStagingLimit(uint32_t(heap.GetPageSize()) / 2) {}

RenderFrame::~RenderFrame() {
    // Jobs queued on this frame write into its heap and staging memory (skinned vertices into
    // a refill's data), so a frame dropped before it was processed waits for them first.
    ProcessJobWaits(true);
    // Records still listed (a frame dropped before it was given back) are free now too.
    ReleaseFrameDynamicDrawData(mpDynamicDrawData);
    // The pointer may refer to the frame's own list, which was then released just above; the test
    // keeps it from being released twice.
    if (mpDynamicDrawData != &mDynamicDrawData)
        ReleaseFrameDynamicDrawData(&mDynamicDrawData);
    // A frame dropped with work still queued lets go of what that work holds.
    for (auto* r = mBufferUploads.mpHead; r != nullptr; r = r->mpNext)
        FreeStaging(r->mpData, r->mbAsync);
    for (auto* r = mBufferRefills.mpHead; r != nullptr; r = r->mpNext)
        FreeStaging(r->mpData, r->mbAsync);
    for (auto* r = mTextureWrites.mpHead; r != nullptr; r = r->mpNext)
        FreeStaging(r->mpData, r->mbAsync);
    // Each listed request holds one count on its texture, so a dropped frame must give these back
    // or the texture would still look requested.
    for (auto* r = mTextureRequests.mpHead; r != nullptr; r = r->mpNext)
        if (r->mpTexture != nullptr)
            r->mpTexture->mFrameRequestCount.fetch_sub(1);
}

// Returns a value-initialised record, or null when the heap can't supply it, so unset pointers are
// null and flags false. Nothing deletes a record: a member that needs its destructor run must have
// it called by hand, as ProcessJobWaits does.
template <class T>
T* RenderFrame::NewRecord() {
    void* memory = mHeap.Alloc(int32_t(sizeof(T)), alignof(T));
    return memory != nullptr ? new (memory) T{} : nullptr;
}

uint32_t RenderFrame::GetStagingLimit() const {
    return mStagingLimit;
}

// A size equal to the limit still uses the frame heap. Zero bytes are asked for as one. The flag
// must stay with the block, since FreeStaging relies on it to know where the block came from.
void* RenderFrame::AllocateStaging(uint32_t size, bool* pAsync) {
    *pAsync = size > mStagingLimit;
    if (!*pAsync)
        return mHeap.Alloc(int32_t(std::max(size, 1u)), 16);
    KVAllocator* async = KVAllocator::GetAsyncHeap();
    return async != nullptr && size <= uint32_t(INT32_MAX) ? async->Alloc(int32_t(size), 16) : nullptr;
}

// Writes the pointer and its origin straight into the record. Callers do this before linking the
// record, so a failed allocation leaves the list unchanged.
void* RenderFrame::StageInto(uint32_t size, void** pData, bool* pAsync) {
    *pData = AllocateStaging(size, pAsync);
    return *pData;
}

uint32_t RenderFrame::GetUploadBytesOfKind(int32_t kind) const {
    return kind >= 0 && kind < kParameterKindCount ? mUploadBytesByKind[kind] : 0;
}

// Recording.

void* RenderFrame::QueueBufferUpload(K3EffectParameterBuffer* buffer, uint32_t offset, uint32_t size,
                                     int32_t parameterKind) {
    if (buffer == nullptr)
        return nullptr;
    buffer->SetLastUsedFrame(mFrameNumber);
    // Zero means the whole buffer. The buffer's size counts 4-byte units: a size of 64 gives 256
    // bytes.
    if (size == 0)
        size = buffer->mSize * 4;
    auto* r = NewRecord<RenderFrameBufferUpload>();
    if (r == nullptr || StageInto(size, &r->mpData, &r->mbAsync) == nullptr)
        return nullptr;
    // Bytes the caller doesn't write are uploaded as zeros rather than as leftovers from the heap.
    std::memset(r->mpData, 0, size);
    r->mpResource = buffer;
    r->mAllocSize = size;
    r->mSize = size;
    r->mOffset = offset;
    r->mParameterKind = parameterKind;
    mBufferUploads.Append(r);
    mQueuedUploadBytes[0] += size;
    mQueuedUploadBytes[1] += size;
    // A kind outside the range is still uploaded and counted in the totals, but not per kind.
    if (parameterKind >= 0 && parameterKind < kParameterKindCount)
        mUploadBytesByKind[parameterKind] += size;
    return r->mpData;
}

void* RenderFrame::QueueBufferRefill(K3GFXVertexState* vertexState, K3GFXBuffer* buffer, uint32_t count) {
    if (buffer == nullptr)
        return nullptr;
    buffer->SetLastUsedFrame(mFrameNumber);
    if (count == 0)
        count = buffer->mElementCount;
    // With usage 0 or 4, or when more elements are asked for than recorded, the buffer counts as
    // remade and takes the new count as it is. With any other usage, 60 elements for a buffer of
    // 100 leave the recorded count at 100.
    const bool remade = buffer->mUsage == 0 || buffer->mUsage == 4 || buffer->mElementCount < count;
    if (remade) {
        if (vertexState != nullptr)
            vertexState->SetLastUsedFrame(mFrameNumber);
        buffer->mElementCount = count;
    } else {
        buffer->mElementCount = std::max(buffer->mElementCount, count);
    }
    // Worked out in 64 bits so that a large count times the stride can't wrap; the check below
    // refuses what doesn't fit in 32 bits.
    const uint64_t size = uint64_t(count) * buffer->GetStride();
    auto* r = NewRecord<RenderFrameBufferRefill>();
    if (r == nullptr || size > UINT32_MAX || StageInto(uint32_t(size), &r->mpData, &r->mbAsync) == nullptr)
        return nullptr;
    r->mpBuffer = buffer;
    // Kept just for a remade buffer, because ProcessBufferRefills drops the input layouts of
    // whatever vertex state it finds here.
    r->mpVertexState = remade ? vertexState : nullptr;
    r->mAllocSize = uint32_t(size);
    r->mCount = count;
    mBufferRefills.Append(r);
    return r->mpData;
}

void* RenderFrame::QueueBufferRefillKeep(K3GFXBuffer* buffer, uint32_t count) {
    if (buffer == nullptr)
        return nullptr;
    if (count == 0)
        count = buffer->mElementCount;
    // Without a vertex state the recorded count only grows.
    buffer->mElementCount = std::max(buffer->mElementCount, count);
    // With no vertex state passed, processing this refill leaves input layouts alone.
    return QueueBufferRefill(nullptr, buffer, count);
}

// Queues a refill without staging: the data pointer stays null, and Upload is later called with
// the count recorded now.
bool RenderFrame::QueueBufferTouch(K3GFXBuffer* buffer) {
    if (buffer == nullptr)
        return false;
    buffer->SetLastUsedFrame(mFrameNumber);
    auto* r = NewRecord<RenderFrameBufferRefill>();
    if (r == nullptr)
        return false;
    r->mpBuffer = buffer;
    r->mCount = buffer->mElementCount;
    mBufferRefills.Append(r);
    return true;
}

void* RenderFrame::QueueTextureWrite(RenderTextureLayout* pLayout, K3Texture* texture, uint32_t width, uint32_t height,
                                     int32_t format, int32_t value) {
    // Set here too, so that the kind is 0 even if the call below returns before filling the
    // layout.
    if (pLayout != nullptr)
        pLayout->mKind = 0;
    return QueueTextureWrite3D(pLayout, texture, width, height, 1, format, value);
}

void* RenderFrame::QueueTextureWrite3D(RenderTextureLayout* pLayout, K3Texture* texture, uint32_t width, uint32_t height,
                                       uint32_t depth, int32_t format, int32_t value) {
    if (texture == nullptr || pLayout == nullptr)
        return nullptr;
    K3RenderResource::MarkUsed(texture, this);
    const K3SurfaceFormatInfo info = GetSurfaceFormatInfo(format);
    // The block sizes are divisors below, so a format without them is refused.
    if (info.mBlockWidth <= 0 || info.mBlockHeight <= 0)
        return nullptr;
    RenderTextureLayout& layout = *pLayout;
    layout.mKind = depth > 1 ? 2 : 0;
    layout.mSurfaceFormat = format;
    // Rounds up to whole blocks: a width of 10 with blocks 4 wide gives (10 + 3) / 4 = 3 columns.
    // At 64 bits per block the row pitch is then (3 * 64 + 7) / 8 = 24 bytes.
    layout.mBlockColumns = (width + uint32_t(info.mBlockWidth) - 1) / uint32_t(info.mBlockWidth);
    layout.mBlockRows = (height + uint32_t(info.mBlockHeight) - 1) / uint32_t(info.mBlockHeight);
    layout.mDepth = std::max(1u, depth);
    layout.mRowPitch = uint32_t((uint64_t(layout.mBlockColumns) * uint32_t(info.mBitsPerBlock) + 7) / 8);
    layout.mSlicePitch = layout.mRowPitch * layout.mBlockRows;
    const uint64_t size = uint64_t(layout.mSlicePitch) * layout.mDepth;
    auto* r = NewRecord<RenderFrameTextureWrite>();
    if (r == nullptr || size > UINT32_MAX || StageInto(uint32_t(size), &r->mpData, &r->mbAsync) == nullptr)
        return nullptr;
    // Set before the layout is copied into the record, so the caller and the record share the same
    // staging pointer. The caller must fill the data by this layout's pitches, since processing
    // reads it with them.
    layout.mpData = r->mpData;
    r->mpTexture = texture;
    r->mLayout = layout;
    r->mWidth = width;
    r->mHeight = height;
    r->mFormat = format;
    r->mValue = value;
    mTextureWrites.Append(r);
    return r->mpData;
}

// Needs no staging: the colours are stored in the record and the gradient is made when the frame
// is processed.
bool RenderFrame::QueueToonRamp(K3Texture* texture, const Color& first, const Color& second, int32_t count) {
    if (texture == nullptr)
        return false;
    texture->RaiseLastUsed(mFrameNumber);
    auto* r = NewRecord<RenderFrameToonRamp>();
    if (r == nullptr)
        return false;
    r->mpTexture = texture;
    r->mFirst = first;
    r->mSecond = second;
    r->mCount = count;
    mToonRamps.Append(r);
    return true;
}

// With waitAlways, processing blocks on the job even when it isn't forced; otherwise an unfinished
// job makes Process report that the frame is not ready.
bool RenderFrame::QueueJobWait(const JobHandleBase& handle, bool waitAlways) {
    auto* r = NewRecord<RenderFrameJobWait>();
    if (r == nullptr)
        return false;
    r->mHandle = handle;
    r->mbWaitAlways = waitAlways;
    mJobWaits.Append(r);
    return true;
}

// The callback may be null; the frame then just waits for the object.
bool RenderFrame::QueueObjectWait(JobOwnerBase* object, RenderFrameObjectWait::Callback callback, void* argument) {
    if (object == nullptr)
        return false;
    auto* r = NewRecord<RenderFrameObjectWait>();
    if (r == nullptr)
        return false;
    r->mpObject = object;
    r->mpCallback = callback;
    r->mpArgument = argument;
    mObjectWaits.Append(r);
    return true;
}

// The function's answer decides what happens to the record: 1 ends it, 2 keeps it for the next
// Process, and anything else counts as a failure.
bool RenderFrame::QueueCallback(RenderFrameCallback::Function function, void* user) {
    auto* r = NewRecord<RenderFrameCallback>();
    if (r == nullptr)
        return false;
    r->mpFunction = function;
    r->mpUser = user;
    mCallbacks.Append(r);
    return true;
}

// False also covers a texture that needs no streaming, so it is not by itself an error. A kind
// other than 0 holds this frame back until the required surfaces are there; kind 0 joins the
// global list and holds nothing back.
bool RenderFrame::RequestTexture(K3Texture* texture, int32_t kind, float wantedMip) {
    if (texture == nullptr || texture->IsFullyStreamed() || texture->HasNoShape())
        return false;
    texture->RaiseLastUsed(mFrameNumber);
    if (kind != 0) {
        auto* r = NewRecord<RenderFrameTextureRequest>();
        if (r == nullptr)
            return false;
        r->mpTexture = texture;
        r->mKind = kind;
        r->mWantedMip = wantedMip;
        texture->mFrameRequestCount.fetch_add(1);
        mTextureRequests.Append(r);
        return true;
    }
    return QueueGlobalTextureRequest(texture, wantedMip);
}

bool RenderFrame::QueueGlobalTextureRequest(K3Texture* texture, float wantedMip) {
    if (texture == nullptr || texture->IsFullyStreamed() || texture->HasNoShape())
        return false;
    // Raised before the entry is listed: ForgetTexture skips its search when the count is 0, so an
    // entry must not be visible without its count. Repeated requests are not merged; each adds an
    // entry and a count.
    texture->mGlobalRequestCount.fetch_add(1);
    CriticalSectionGuard guard(Global().mLock);
    Global().mEntries.push_back({texture, wantedMip});
    return true;
}

// Affects this frame's requests alone; global entries for the texture stay.
void RenderFrame::CancelTextureRequests(K3Texture* texture) {
    for (RenderFrameTextureRequest* r = mTextureRequests.mpHead; r != nullptr;) {
        // Read before Remove, which may change the record's links.
        RenderFrameTextureRequest* next = r->mpNext;
        if (r->mpTexture == texture) {
            texture->mFrameRequestCount.fetch_sub(1);
            mTextureRequests.Remove(r);
        }
        r = next;
    }
}

// Cuts pieces from a shared chunk and gives the caller memory to write to directly. The output is
// cleared first, so it stays empty on failure.
bool RenderFrame::AllocateUpload(uint32_t size, Upload* pOut) {
    *pOut = {};
    // Rounds up to the alignment: 100 bytes take 128.
    const uint64_t rounded = (uint64_t(size) + kUploadAlignment - 1) / kUploadAlignment * kUploadAlignment;
    if (rounded > UINT32_MAX / 2)
        return false;
    // The used part never exceeds the chunk, so the subtraction can't wrap. With 8128 of 8192
    // bytes used, 64 are left; a request rounded to 128 starts a new chunk and the remainder goes
    // unused.
    if (mUploadChunk.mpResource == nullptr || mUploadChunkSize - mUploadChunkUsed < rounded) {
        const uint32_t chunk = std::max(uint32_t(rounded), kUploadChunkMinimum);
        FrameParameterBufferResult result;
        // The pool is asked in 4-byte units, so 8192 bytes become 2048. The current chunk is
        // replaced only after this succeeds.
        if (mpParameterLists == nullptr ||
            !FrameResourcePool::AcquireFrameParameterBuffer(this, mpParameterLists, chunk / 4, &result))
            return false;
        mUploadChunk = {result.mpBuffer, result.mpData, 0};
        mUploadChunkSize = chunk;
        mUploadChunkUsed = 0;
    }
    pOut->mpResource = mUploadChunk.mpResource;
    pOut->mpData = static_cast<uint8_t*>(mUploadChunk.mpData) + mUploadChunkUsed;
    pOut->mOffset = mUploadChunkUsed;
    mUploadChunkUsed += uint32_t(rounded);
    return true;
}

void RenderFrame::ForgetTexture(K3Texture* texture) {
    CriticalSectionGuard guard(Global().mLock);
    // The count spares a search of the whole list for a texture that has no entries.
    if (texture->mGlobalRequestCount.load() > 0)
        RemoveGlobalEntriesLocked(texture);
}

void RenderFrame::ClearGlobalTextureRequests() {
    CriticalSectionGuard guard(Global().mLock);
    for (const GlobalTextureRequest& e : Global().mEntries)
        e.mpTexture->mGlobalRequestCount.fetch_sub(1);
    Global().mEntries.clear();
}

int32_t RenderFrame::GetGlobalTextureRequestCount() {
    CriticalSectionGuard guard(Global().mLock);
    return int32_t(Global().mEntries.size());
}

// Processing.

RenderFrameUpdateResult RenderFrame::Fail(uint32_t* pFailedBytes) {
    // Both amounts are taken even if the caller wants no figures. Slot 0 reports failed
    // allocations, slot 1 failed resource creations, each capped to fit 32 bits.
    const int64_t heap = ThreadScratch::TakeFailedAllocBytes();
    const int64_t video = ThreadScratch::TakeFailedCreateBytes();
    if (pFailedBytes != nullptr) {
        pFailedBytes[0] = uint32_t(std::min<int64_t>(heap, UINT32_MAX));
        pFailedBytes[1] = uint32_t(std::min<int64_t>(video, UINT32_MAX));
    }
    return eRenderUpdate_NoMemory;
}

RenderFrameUpdateResult RenderFrame::Process(uint32_t* pFailedBytes, bool force) {
    // Forgets the current chunk, so an AllocateUpload after this point acquires a new one.
    mUploadChunk = {};
    mUploadChunkSize = mUploadChunkUsed = 0;
    mClearedAtStart = 0;
    bool failed = false;
    if (!ProcessTextureRequests(force, &failed) && failed)
        return Fail(pFailedBytes);
    // Job waits are not looked at until every object wait is through.
    if (!ProcessObjectWaits(force) || !ProcessJobWaits(force))
        return eRenderUpdate_NotReady;
    ProcessGlobalTextureRequests();
    // Tested after the global pass, so background streaming goes on even while this frame is still
    // waiting for its own textures.
    if (mTextureRequests.mCount > 0)
        return eRenderUpdate_NotReady;
    if (mCompletions.mCount > 0)
        return eRenderUpdate_NoMemory;  // the main thread runs them first
    // Ramps leave the list as they are filled and are not repeated if a later step fails.
    while (RenderFrameToonRamp* r = mToonRamps.PopHead())
        r->mpTexture->FillToonGradient(r->mFirst, r->mSecond, r->mCount);
    // The order is fixed and the first failure stops the rest; steps not reached keep their
    // records for the next call.
    if (!ProcessBufferUploads() || !ProcessBufferRefills() || !ProcessTextureWrites() || !ProcessCallbacks())
        return Fail(pFailedBytes);
    if (pFailedBytes != nullptr)
        pFailedBytes[0] = pFailedBytes[1] = 0;
    return eRenderUpdate_Done;
}

bool RenderFrame::ProcessTextureRequests(bool force, bool* pFailed) {
    for (RenderFrameTextureRequest* r = mTextureRequests.mpHead; r != nullptr;) {
        RenderFrameTextureRequest* next = r->mpNext;
        K3Texture* texture = r->mpTexture;
        if (texture == nullptr) {
            mTextureRequests.Remove(r);
            r = next;
            continue;
        }
        // The frame's own request replaces any global entries for the same texture.
        ForgetTexture(texture);
        // While a read is pending no new surfaces are requested, unless forced; the record stays
        // until the required surfaces are there.
        if (!texture->HasPendingRead() || force) {
            texture->SetStreamingMark(0);
            // Kind 2 or a forced pass asks for every surface; otherwise the wanted mip decides.
            const bool all = r->mKind == 2 || force;
            const bool accepted = all ? texture->RequestAllSurfaces() : texture->RequestSurfacesForLOD(r->mWantedMip);
            if (accepted && force)
                texture->FinishStreaming();
            if (!accepted) {
                *pFailed = true;
                return false;
            }
        }
        // The frame waits for the surfaces it needs; the rest stream on.
        if (force || texture->HasRequiredSurfaces()) {
            texture->mFrameRequestCount.fetch_sub(1);
            mTextureRequests.Remove(r);
        }
        r = next;
    }
    return true;
}

bool RenderFrame::ProcessObjectWaits(bool force) {
    while (RenderFrameObjectWait* r = mObjectWaits.mpHead) {
        // Forced, it blocks on each object in turn. Otherwise the first unfinished one ends the
        // pass, and those behind it stay queued even if they are done.
        if (force)
            r->mpObject->Wait();
        else if (!r->mpObject->IsDone())
            return false;
        // Unlinked before it can be appended to the completions, since the same record moves from
        // one list to the other.
        mObjectWaits.Remove(r);
        if (r->mpObject->GetResult() != 0 && r->mpCallback != nullptr)
            mCompletions.Append(r);
    }
    return true;
}

bool RenderFrame::ProcessJobWaits(bool force) {
    while (RenderFrameJobWait* r = mJobWaits.mpHead) {
        if (force || r->mbWaitAlways) {
            if (JobScheduler* scheduler = JobScheduler::Get())
                scheduler->Wait(r->mHandle);
        } else if (!r->mHandle.IsComplete()) {
            return false;
        }
        mJobWaits.Remove(r);
        // The record's memory belongs to the heap and is not destroyed with it, so the handle's
        // destructor is run here.
        r->mHandle.~JobHandleBase();
    }
    return true;
}

void RenderFrame::ProcessGlobalTextureRequests() {
    ProcessGlobalTextureRequestsNow();
}

void RenderFrame::ProcessGlobalTextureRequestsNow() {
    CriticalSectionGuard guard(Global().mLock);
    auto& entries = Global().mEntries;
    const uint64_t start = ReadHighResolutionCounter();
    // Runs from the back so that erasing an entry doesn't shift those still to visit; the newest
    // requests are therefore served first.
    for (size_t i = entries.size(); i-- > 0;) {
        K3Texture* texture = entries[i].mpTexture;
        texture->SetStreamingMark(0);
        // Checked before each request, so one slow request can overrun the budget. If time runs
        // out after 5 of 20 entries, the other 15 get their mark cleared and wait for a later
        // pass.
        if (SecondsSinceCounter(start) >= kGlobalStreamingSeconds)
            continue;  // out of time: only marked, it stays
        texture->mGlobalRequestCount.fetch_sub(1);
        texture->RequestOptionalSurfaces(entries[i].mWantedMip);
        entries.erase(entries.begin() + std::ptrdiff_t(i));
    }
}

bool RenderFrame::ProcessBufferUploads() {
    while (RenderFrameBufferUpload* r = mBufferUploads.mpHead) {
        if (r->mpData != nullptr &&
            !K3EffectParameterBuffer::Update(mUploadBatch, r->mpResource, r->mpData, r->mSize, r->mOffset))
            return false;
        FreeStaging(r->mpData, r->mbAsync);
        mBufferUploads.Remove(r);
    }
    // The updates gather in one batch, which is flushed once the list is empty.
    return FlushParameterUploads(mUploadBatch);
}

bool RenderFrame::ProcessBufferRefills() {
    while (RenderFrameBufferRefill* r = mBufferRefills.mpHead) {
        K3GFXBuffer* buffer = r->mpBuffer;
        if (r->mpVertexState != nullptr && buffer->mpPlatformBuffer != nullptr) {
            r->mpVertexState->RemoveInputLayouts();
            // Cleared so that a retry after a failed upload doesn't remove the layouts again.
            r->mpVertexState = nullptr;
        }
        if (!buffer->Upload(r->mCount, r->mpData)) {
            // Noted for Fail, which reports it to the caller. The record and its staging stay,
            // ready for another attempt.
            ThreadScratch::AddFailedCreateBytes(int64_t(r->mCount) * buffer->GetStride());
            return false;
        }
        FreeStaging(r->mpData, r->mbAsync);
        mBufferRefills.Remove(r);
    }
    return true;
}

bool RenderFrame::ProcessTextureWrites() {
    while (RenderFrameTextureWrite* r = mTextureWrites.mpHead) {
        K3Texture* texture = r->mpTexture;
        const RenderTextureLayout& layout = r->mLayout;
        const uint64_t bytes = uint64_t(layout.mSlicePitch) * layout.mDepth;
        // The first write creates the texture, with one mip and one array element. If the lock
        // below then fails, the next attempt finds the texture and skips this.
        if (!texture->HasGpuTexture()) {
            K3TextureCreateDesc desc;
            desc.mLayout = layout.mKind == 2 ? eTextureLayout_3D : eTextureLayout_2D;
            desc.mSurfaceFormat = r->mFormat;
            desc.mWidth = uint16_t(r->mWidth);
            desc.mHeight = uint16_t(r->mHeight);
            desc.mDepth = uint16_t(layout.mDepth);
            desc.mCreationMode = r->mValue;
            desc.mArraySize = 1;
            desc.mMipCount = 1;
            if (!texture->Create(desc)) {
                ThreadScratch::AddFailedCreateBytes(int64_t(bytes));
                return false;
            }
        }
        K3TextureLockParams params;
        params.mSurfaceFormat = r->mFormat;
        params.mbUploadOnUnlock = 1;
        K3TextureLockResult locked;
        if (!texture->Lock(&locked, params)) {
            ThreadScratch::AddFailedAllocBytes(int64_t(bytes));
            return false;
        }
        // The staged and the locked rows describe the same texels but may differ in length:
        // each row copy stays within both.
        const uint32_t rowBytes = std::min(layout.mRowPitch, locked.mRowPitch);
        // Rows are counted in blocks, not texels.
        const uint32_t rows = std::min(layout.mBlockRows, locked.mBlockRows);
        // A locked depth of 0 counts as one slice.
        const uint32_t slices = std::min(layout.mDepth, std::max(locked.mDepth, 1u));
        const auto* from = static_cast<const uint8_t*>(r->mpData);
        auto* to = static_cast<uint8_t*>(locked.mpData);
        // Each side steps by its own pitch: with 24 staged bytes per row and a locked pitch of
        // 256, 24 bytes are copied and the target moves on by 256.
        for (uint32_t z = 0; z < slices; ++z)
            for (uint32_t row = 0; row < rows; ++row)
                std::memcpy(to + size_t(z) * locked.mSlicePitch + size_t(row) * locked.mRowPitch,
                            from + size_t(z) * layout.mSlicePitch + size_t(row) * layout.mRowPitch, rowBytes);
        texture->Unlock(&locked);
        FreeStaging(r->mpData, r->mbAsync);
        mTextureWrites.Remove(r);
    }
    return true;
}

bool RenderFrame::ProcessCallbacks() {
    // The kept callbacks form the new list. A failure keeps the kept ones, the failed one and
    // every callback not yet run, so that nothing is lost when the frame comes back.
    LinkedList<RenderFrameCallback> kept;
    while (RenderFrameCallback* r = mCallbacks.PopHead()) {
        const int32_t answer = r->mpFunction(r->mpUser);
        if (answer == 1)
            continue;
        kept.Append(r);
        if (answer != 2) {
            // Puts the callbacks not yet run behind the kept ones. If A answers 1, B answers 2 and
            // C answers 0 with D still waiting, the list becomes B, C, D.
            kept.Splice(mCallbacks);
            mCallbacks = kept;
            return false;
        }
    }
    mCallbacks = kept;
    return true;
}

// Must empty this list before Process will go past its waits.
void RenderFrame::RunCompletions() {
    while (RenderFrameObjectWait* r = mCompletions.PopHead()) {
        // A callback that returns false ends the wait. If it returns true, or the object is no
        // longer done, the record goes back to the object waits and the next Process waits for it
        // again.
        if (r->mpObject->IsDone() && !r->mpCallback(r->mpObject, r->mpArgument))
            continue;
        mObjectWaits.Append(r);
    }
}
