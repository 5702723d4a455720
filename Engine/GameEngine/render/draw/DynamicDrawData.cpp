/*
 * Recycles vertex and index buffers for geometry that is rebuilt from frame to frame. An acquire
 * takes a fitting record off the locked free list or makes a new one, puts it on the caller's
 * frame list and queues its buffers on the frame for filling. ReleaseFrameDynamicDrawData later
 * moves the whole frame list back to the free list, where records age until a trim destroys them.
 * The functions at the end skip the cache and fill buffers that belong to the caller.
 */
#include "render/draw/DynamicDrawData.h"

#include <atomic>

#include <algorithm>
#include <mutex>
#include <new>

#include "core/console/ConsoleBase.h"
#include "render/core/RenderFrame.h"
#include "render/dx11/GFXPlatformBuffer.h"
#include "render/mesh/vertex/K3GFXBuffer.h"
#include "render/mesh/vertex/VertexLayoutHash.h"

namespace dynamicdrawdata {

// Written by the frame listener and read by ReleaseDynamicDrawMemory. Relaxed order is enough
// because the number stands alone and publishes no other data.
std::atomic<uint32_t> sLastRetiredFrame{0};  // the render thread's last retired frame

constexpr int32_t kFloat2 = 2, kFloat3 = 3, kUNorm4x8 = 38, kSNorm16x4 = 25;
constexpr int32_t kPosition = 0, kBlendWeight = 3, kColor = 5, kTexCoord = 6;
constexpr int32_t kIndexFormat16 = 16;  // R16_UINT
// Free records with more vertices than this are passed over by TakeFreeRecord and stay on the list
// until a trim or flush.
constexpr uint32_t kMaxPickedCapacity = 16777215;

// The leading count says how many of the fixed array's elements are in use; it must match the
// initialisers beside it, because GetDynamicVertexFormat copies exactly that many.
struct FormatRow {
    int32_t mCount;
    DynamicVertexElement mElements[kDynamicVertexMaxElements];
};
// The row index is the format number that callers pass, so reordering rows changes the meaning of
// existing calls. New rows belong at the end, along with a larger kDynamicVertexFormatCount.
const FormatRow kFormats[kDynamicVertexFormatCount] = {
    {1, {{kFloat3, kPosition, 0}}},
    {1, {{kFloat2, kPosition, 0}}},
    {1, {{kUNorm4x8, kColor, 0}}},
    {1, {{kFloat2, kTexCoord, 0}}},
    {1, {{kUNorm4x8, kColor, 1}}},
    {1, {{kSNorm16x4, kBlendWeight, 0}}},
    {2, {{kFloat3, kPosition, 0}, {kUNorm4x8, kColor, 0}}},
    {2, {{kFloat2, kPosition, 0}, {kUNorm4x8, kColor, 0}}},
    {2, {{kFloat2, kPosition, 0}, {kFloat2, kTexCoord, 0}}},
    {2, {{kFloat3, kPosition, 0}, {kFloat2, kTexCoord, 0}}},
    {2, {{kFloat3, kPosition, 0}, {kFloat3, kTexCoord, 0}}},
    {3, {{kFloat3, kPosition, 0}, {kFloat2, kTexCoord, 0}, {kUNorm4x8, kColor, 0}}},
    {3, {{kFloat2, kPosition, 0}, {kFloat2, kTexCoord, 0}, {kUNorm4x8, kColor, 0}}},
};

struct Cache {
    // Guards mFree. Records on a frame's list are outside its reach, so each such list needs one
    // user at a time or a lock of its own.
    std::recursive_mutex mLock;
    DynamicDrawDataList mFree;
};
Cache* spCache = nullptr;
// Shared by the records made while it is set. A record keeps what it got when it was made, so set
// this and the instance streams before the first acquire that needs them.
Ptr<K3GFXBuffer> spQuadIndices;
Ptr<K3GFXVertexState> spInstanceStreams;

// A third more room than asked for, rounded up to 16 elements.
uint32_t Capacity(uint32_t count) { return ((count * 4u / 3u) + 15u) & ~15u; }

// Counts the buffers the record owns. The shared quad indices and instance streams are left out,
// since destroying the record would not give their memory back.
uint64_t RecordBytes(const DynamicDrawData& record) {
    uint64_t bytes = record.mpVertexBuffer != nullptr ? record.mpVertexBuffer->GetByteSize() : 0;
    if (record.mpIndexBuffer != nullptr)
        bytes += record.mpIndexBuffer->GetByteSize();
    return bytes;
}

// The record must already be off its list, because nothing here repairs the links of its
// neighbours.
void DestroyRecord(DynamicDrawData* record) {
    record->mpVertexBuffer = nullptr;
    record->mpIndexBuffer = nullptr;
    record->mpVertexState = nullptr;
    delete record;
}

void DestroyList(DynamicDrawDataList& list) {
    // Remove advances mpHead, which is what ends the loop.
    while (DynamicDrawData* record = list.mpHead) {
        list.Remove(record);
        DestroyRecord(record);
    }
}

// The best fit on the free list (smallest vertex capacity, the last met among equals), taken off it.
DynamicDrawData* TakeFreeRecord(const DynamicDrawRequest& request) {
    // Search and removal happen under one lock, so two threads cannot pick the same record. The
    // callers have checked that spCache exists.
    std::lock_guard<std::recursive_mutex> guard(spCache->mLock);
    DynamicDrawData* best = nullptr;
    for (DynamicDrawData* record = spCache->mFree.mpHead; record != nullptr; record = record->mpNext) {
        // A fit needs enough room and identical modes. Layouts are compared by hash alone, so a
        // request's mLayoutHash has to describe its mpElements: on a hit the elements are not
        // looked at.
        if (record->mVertexCapacity < request.mVertexCount || record->mIndexCapacity < request.mIndexCount ||
            record->mVertexCapacity > kMaxPickedCapacity || record->mLayoutHash != request.mLayoutHash ||
            record->mIndexMode != request.mIndexMode || record->mInstanceStreamMode != request.mInstanceStreamMode ||
            record->mbGpuWritten != request.mbGpuWritten)
            continue;
        // With capacities of 144, 96 and 96 free for a request of 90, the second 96 wins. Releases
        // append at the tail, so ties go to the record nearest the tail and the earlier ones can
        // grow old enough to be trimmed.
        if (best == nullptr || record->mVertexCapacity <= best->mVertexCapacity)
            best = record;
    }
    if (best != nullptr)
        spCache->mFree.Remove(best);
    return best;
}

// Adds the streams of `source` to `state`, after its own.
void AddStreamsFrom(K3GFXVertexState* state, const K3GFXVertexState& source) {
    // Taken before the loop raises the count, because the attributes need it as their offset. With
    // one buffer already in the state, a source attribute on buffer 0 moves to buffer 1.
    const uint32_t firstBuffer = state->mVertexBufferCount;
    for (uint32_t b = 0; b < source.mVertexBufferCount && state->mVertexBufferCount < K3GFXVertexState::kMaxVertexBuffers; ++b)
        state->mpVertexBuffers[state->mVertexBufferCount++] = source.mpVertexBuffers[b];
    for (uint32_t a = 0; a < source.mAttributeCount && state->mAttributeCount < K3GFXVertexState::kMaxAttributes; ++a) {
        GFXPlatformAttributeParams params = source.mAttributes[a];
        params.mBufferIndex += firstBuffer;
        state->mAttributes[state->mAttributeCount++] = params;
    }
}

// Sets up the description only; the caller must store the pointer in a Ptr and queue the fill.
// Indices are 16-bit, so one can address at most 65536 vertices.
K3GFXBuffer* NewIndexBuffer(uint32_t count, int32_t usage) {
    auto* buffer = new K3GFXBuffer();
    buffer->mFlags = eGFXBuffer_Index;
    buffer->mElementFormat = kIndexFormat16;
    buffer->mUsage = usage;
    buffer->mElementCount = count;
    return buffer;
}

DynamicDrawData* MakeRecord(const DynamicDrawRequest& request) {
    auto* record = new (std::nothrow) DynamicDrawData;
    if (record == nullptr)
        return nullptr;
    // The spare room lets a record serve somewhat larger requests later. For 100 vertices, 400 / 3
    // gives 133, plus 15 is 148, and clearing the low four bits leaves 144. A count of 0 stays 0.
    record->mVertexCapacity = Capacity(request.mVertexCount);
    record->mIndexCapacity = Capacity(request.mIndexCount);
    record->mLayoutHash = request.mLayoutHash;
    record->mIndexMode = request.mIndexMode;
    record->mInstanceStreamMode = request.mInstanceStreamMode;
    record->mbGpuWritten = request.mbGpuWritten;
    record->mpVertexState = new K3GFXVertexState();
    K3GFXVertexState* state = record->mpVertexState.Get();
    const int32_t usage = request.mbGpuWritten ? 4 : 2;
    const uint32_t gpuFlags = request.mbGpuWritten ? (eGFXBuffer_Raw | eGFXBuffer_UnorderedAccess) : 0u;
    // A negative element count is treated as none. If no buffer comes back, the record is still
    // returned without one, and the acquire skips the missing buffer.
    if (K3GFXBuffer* vertices = state->AddVertexBuffer(record->mVertexCapacity, request.mpElements,
                                                       uint32_t(std::max(0, request.mElementCount)), usage, 0)) {
        record->mpVertexBuffer = vertices;
        vertices->mMemoryCategory = request.mMemoryCategory;
        vertices->mFlags |= gpuFlags;
    }
    // The shared quad buffer goes into the vertex state but not into the record. This keeps it out
    // of the acquire's refill loop, so no caller gets a pointer to write over indices that other
    // records draw with.
    if (request.mIndexMode == eDynamicIndex_Quads) {
        state->mpIndexBuffer = spQuadIndices;
    } else if (request.mIndexMode == eDynamicIndex_Own) {
        record->mpIndexBuffer = NewIndexBuffer(record->mIndexCapacity, usage);
        record->mpIndexBuffer->mMemoryCategory = request.mMemoryCategory;
        record->mpIndexBuffer->mFlags |= gpuFlags;
        // State and record refer to the same buffer: the state for drawing, the record for refills
        // and size accounting.
        state->mpIndexBuffer = record->mpIndexBuffer;
    }
    // Added after the record's own stream, so that one keeps buffer index 0 and the instance
    // streams follow.
    if (request.mInstanceStreamMode == 1 && spInstanceStreams != nullptr)
        AddStreamsFrom(state, *spInstanceStreams);
    return record;
}

}  // namespace dynamicdrawdata

// `pOut` needs room for the row's elements; kDynamicVertexMaxElements always suffices. An unknown
// format returns 0 and leaves `pOut` untouched.
int32_t GetDynamicVertexFormat(int32_t format, DynamicVertexElement* pOut) {
    if (format < 0 || format >= kDynamicVertexFormatCount)
        return 0;
    const dynamicdrawdata::FormatRow& row = dynamicdrawdata::kFormats[format];
    std::copy(row.mElements, row.mElements + row.mCount, pOut);
    return row.mCount;
}

// Overwrites both links, so the record must not be on another list. In an empty list the record
// becomes the tail as well.
void DynamicDrawDataList::PushHead(DynamicDrawData* record) {
    record->mpPrev = nullptr;
    record->mpNext = mpHead;
    (mpHead != nullptr ? mpHead->mpPrev : mpTail) = record;
    mpHead = record;
    ++mCount;
}

// Each conditional picks the place to patch: the neighbour's link, or the list's own end if there
// is no neighbour. The record must be on this very list, since neither that nor the count is
// checked.
void DynamicDrawDataList::Remove(DynamicDrawData* record) {
    (record->mpPrev != nullptr ? record->mpPrev->mpNext : mpHead) = record->mpNext;
    (record->mpNext != nullptr ? record->mpNext->mpPrev : mpTail) = record->mpPrev;
    record->mpPrev = record->mpNext = nullptr;
    --mCount;
}

// Joins the lists in constant time, whatever their length, and leaves `other` empty. The two must
// be different lists: appending a list to itself would make a ring and then drop it.
void DynamicDrawDataList::AppendAll(DynamicDrawDataList& other) {
    if (other.mpHead == nullptr)
        return;
    other.mpHead->mpPrev = mpTail;
    (mpTail != nullptr ? mpTail->mpNext : mpHead) = other.mpHead;
    mpTail = other.mpTail;
    mCount += other.mCount;
    other = DynamicDrawDataList{};
}

void DynamicDrawDataCache::Create() {
    // A repeated call keeps the existing cache. If the allocation fails the pointer stays null,
    // and acquires then return false.
    if (dynamicdrawdata::spCache == nullptr)
        dynamicdrawdata::spCache = new (std::nothrow) dynamicdrawdata::Cache;
}

void DynamicDrawDataCache::Destroy() {
    if (dynamicdrawdata::spCache == nullptr)
        return;
    // Has to come before the delete, because Flush does nothing once spCache is null. Records
    // still on frame lists are not touched; ReleaseFrameDynamicDrawData destroys them when it
    // finds no cache.
    Flush();
    delete dynamicdrawdata::spCache;
    dynamicdrawdata::spCache = nullptr;
    dynamicdrawdata::spQuadIndices = nullptr;
    dynamicdrawdata::spInstanceStreams = nullptr;
}

bool DynamicDrawDataCache::Exists() { return dynamicdrawdata::spCache != nullptr; }

void DynamicDrawDataCache::Flush() {
    if (dynamicdrawdata::spCache == nullptr)
        return;
    // The records move to a local list under the lock and are destroyed after it is released, so
    // other threads do not wait for the buffers to be freed.
    DynamicDrawDataList taken;
    {
        std::lock_guard<std::recursive_mutex> guard(dynamicdrawdata::spCache->mLock);
        taken.AppendAll(dynamicdrawdata::spCache->mFree);
    }
    dynamicdrawdata::DestroyList(taken);
}

int32_t DynamicDrawDataCache::GetFreeCount() {
    if (dynamicdrawdata::spCache == nullptr)
        return 0;
    // The count may be out of date as soon as the lock is released, so it suits statistics more
    // than decisions.
    std::lock_guard<std::recursive_mutex> guard(dynamicdrawdata::spCache->mLock);
    return dynamicdrawdata::spCache->mFree.mCount;
}

void DynamicDrawDataCache::SetQuadIndexBuffer(K3GFXBuffer* buffer) { dynamicdrawdata::spQuadIndices = buffer; }

void DynamicDrawDataCache::SetInstanceStreamState(K3GFXVertexState* state) { dynamicdrawdata::spInstanceStreams = state; }

bool AcquireDynamicDrawData(RenderFrame* frame, DynamicDrawDataList* list, const DynamicDrawRequest& request,
                            DynamicDrawBuffers* pOut) {
    // Refused before anything is written, so on a false return `pOut` keeps its old contents.
    if (dynamicdrawdata::spCache == nullptr || frame == nullptr || list == nullptr || pOut == nullptr)
        return false;
    DynamicDrawData* record = dynamicdrawdata::TakeFreeRecord(request);
    const bool made = record == nullptr;
    if (made)
        record = dynamicdrawdata::MakeRecord(request);
    if (record == nullptr)
        return false;
    // From here the frame list holds the record, and it must go through
    // ReleaseFrameDynamicDrawData to be reused or destroyed.
    list->PushHead(record);
    // Starts the age that TrimDynamicDrawData measures.
    record->mLastUsedFrame = frame->GetFrameNumber();
    K3GFXVertexState* state = record->mpVertexState.Get();
    state->SetLastUsedFrame(frame->GetFrameNumber());
    *pOut = DynamicDrawBuffers{};
    pOut->mpVertexState = state;
    pOut->mpVertexBuffer = record->mpVertexBuffer.Get();
    pOut->mpIndexBuffer = record->mpIndexBuffer.Get();
    if (K3GFXBuffer* vertices = pOut->mpVertexBuffer) {
        // Reports the buffer's element count, which can exceed the request, so draw calls should
        // use the caller's own count.
        pOut->mVertexCount = vertices->mElementCount;
        pOut->mVertexStride = vertices->GetStride();
    }
    if (pOut->mpIndexBuffer != nullptr)
        pOut->mIndexFlags = pOut->mpIndexBuffer->mFlags;
    for (K3GFXBuffer* buffer : {pOut->mpVertexBuffer, pOut->mpIndexBuffer}) {
        if (buffer == nullptr)
            continue;
        void* data = nullptr;
        // Buffers written by the CPU are queued for refill on every acquire, reused or new, over
        // their full element count. Buffers written by the GPU leave the data pointer null, so a
        // true result does not promise memory to write to.
        if (!record->mbGpuWritten)
            data = frame->QueueBufferRefill(state, buffer, buffer->mElementCount);
        else if (made)
            frame->QueueBufferTouch(buffer);
        else
            buffer->SetLastUsedFrame(frame->GetFrameNumber());
        (buffer == pOut->mpVertexBuffer ? pOut->mpVertexData : pOut->mpIndexData) = data;
    }
    return true;
}

namespace dynamicdrawdata {

bool AcquireByFormat(RenderFrame* frame, DynamicDrawDataList* list, DynamicDrawBuffers* pOut, int32_t format,
                     uint32_t vertexCount, int32_t indexMode, uint32_t indexCount) {
    DynamicVertexElement elements[kDynamicVertexMaxElements];
    DynamicDrawRequest request;
    request.mElementCount = GetDynamicVertexFormat(format, elements);
    request.mpElements = elements;
    // Equal formats give equal hashes, which is how a later call finds the records an earlier one
    // made.
    request.mLayoutHash = HashVertexElements(elements, request.mElementCount);
    request.mIndexMode = indexMode;
    request.mVertexCount = vertexCount;
    request.mIndexCount = indexCount;
    return AcquireDynamicDrawData(frame, list, request, pOut);
}

}  // namespace dynamicdrawdata

bool AcquireDynamicDrawData(RenderFrame* frame, DynamicDrawDataList* list, DynamicDrawBuffers* pOut, int32_t format,
                            uint32_t vertexCount, bool quads) {
    return dynamicdrawdata::AcquireByFormat(frame, list, pOut, format, vertexCount,
                                            quads ? eDynamicIndex_Quads : eDynamicIndex_None, 0);
}

bool AcquireDynamicDrawDataIndexed(RenderFrame* frame, DynamicDrawDataList* list, DynamicDrawBuffers* pOut,
                                   int32_t format, uint32_t vertexCount, uint32_t indexCount) {
    return dynamicdrawdata::AcquireByFormat(frame, list, pOut, format, vertexCount, eDynamicIndex_Own, indexCount);
}

// Records become available to other acquires at once, with no check of their age, so call this
// when the frame no longer needs their contents. The list is empty afterwards and can be used
// again.
void ReleaseFrameDynamicDrawData(DynamicDrawDataList* list) {
    if (list == nullptr || list->mpHead == nullptr)
        return;
    if (dynamicdrawdata::spCache == nullptr) {  // no cache to return them to
        dynamicdrawdata::DestroyList(*list);
        return;
    }
    std::lock_guard<std::recursive_mutex> guard(dynamicdrawdata::spCache->mLock);
    dynamicdrawdata::spCache->mFree.AppendAll(*list);
}

// Returns the bytes of the records it destroyed. A `byteLimit` of 0 means no limit.
uint64_t TrimDynamicDrawData(uint32_t currentFrame, uint32_t minimumAge, uint64_t byteLimit) {
    if (dynamicdrawdata::spCache == nullptr)
        return 0;
    DynamicDrawDataList taken;
    uint64_t bytes = 0;
    {
        std::lock_guard<std::recursive_mutex> guard(dynamicdrawdata::spCache->mLock);
        DynamicDrawData* record = dynamicdrawdata::spCache->mFree.mpHead;
        // The limit is tested before each record, so the last one may overshoot: with a limit of
        // 100 and records of 80 bytes, two go and 160 is returned.
        while (record != nullptr && (byteLimit == 0 || bytes < byteLimit)) {
            // Read first because Remove clears the record's links.
            DynamicDrawData* next = record->mpNext;
            // Unsigned subtraction keeps the age right when the frame number wraps. For the same
            // reason `currentFrame` must not lie before a record's last use, as the difference
            // would come out huge.
            if (currentFrame - record->mLastUsedFrame >= minimumAge) {
                bytes += dynamicdrawdata::RecordBytes(*record);
                dynamicdrawdata::spCache->mFree.Remove(record);
                taken.PushHead(record);
            }
            record = next;
        }
    }
    dynamicdrawdata::DestroyList(taken);  // outside the lock
    return bytes;
}

void DynamicDrawDataFrameListener(uint32_t retiredFrame, uint32_t) {
    dynamicdrawdata::sLastRetiredFrame.store(retiredFrame, std::memory_order_relaxed);
    // Unused records go after 900 frames, about 15 seconds at 60 frames per second, with no byte
    // limit.
    TrimDynamicDrawData(retiredFrame, 900, 0);
}

// For memory pressure: the age drops from 900 frames to 8, and trimming stops once `bytes` is
// reached. Passing 0 removes the limit rather than freeing nothing.
uint64_t ReleaseDynamicDrawMemory(uint64_t bytes) {
    return TrimDynamicDrawData(dynamicdrawdata::sLastRetiredFrame.load(std::memory_order_relaxed), 8, bytes);
}

void ReleaseDynamicDrawMemoryHook(uint64_t bytes) { ReleaseDynamicDrawMemory(bytes); }

// Adds a new stream to the state on each successful call, sized to `vertexCount` with no spare
// room. To fill the same buffer repeatedly, use LockFirstVertexBuffer.
void* CreateDynamicVertexBuffer(RenderFrame* frame, K3GFXVertexState* state, int32_t format, uint32_t vertexCount) {
    DynamicVertexElement elements[kDynamicVertexMaxElements];
    const int32_t count = GetDynamicVertexFormat(format, elements);
    if (frame == nullptr || state == nullptr || count == 0)
        return nullptr;
    K3GFXBuffer* buffer = state->AddVertexBuffer(vertexCount, elements, uint32_t(count), 0, 0);
    return buffer != nullptr ? frame->QueueBufferRefill(state, buffer, vertexCount) : nullptr;
}

// `format` matters only when the buffer has to be created; an existing one keeps its layout, and
// the caller must write vertices that match it.
void* LockFirstVertexBuffer(RenderFrame* frame, K3GFXVertexState* state, int32_t format, uint32_t vertexCount) {
    if (frame == nullptr || state == nullptr)
        return nullptr;
    if (state->mVertexBufferCount == 0 || state->mpVertexBuffers[0] == nullptr)
        return CreateDynamicVertexBuffer(frame, state, format, vertexCount);
    return frame->QueueBufferRefill(state, state->mpVertexBuffers[0].Get(), vertexCount);
}

void* LockDynamicIndexBuffer(RenderFrame* frame, Ptr<K3GFXBuffer>* pBuffer, uint32_t count) {
    if (frame == nullptr || pBuffer == nullptr)
        return nullptr;
    // Created on first use with `count` elements and then kept in the caller's pointer, so later
    // calls refill the same buffer.
    if (*pBuffer == nullptr)
        *pBuffer = dynamicdrawdata::NewIndexBuffer(count, 0);
    return frame->QueueBufferRefillKeep(pBuffer->Get(), count);
}

void* LockDynamicIndexBuffer(RenderFrame* frame, K3GFXVertexState* state, uint32_t count) {
    if (state == nullptr)
        return nullptr;
    if (state->mpIndexBuffer == nullptr)
        state->mpIndexBuffer = dynamicdrawdata::NewIndexBuffer(count, 0);
    // The frame is tested last, so a call with a null frame still leaves the state with an index
    // buffer, though it returns null.
    return frame != nullptr ? frame->QueueBufferRefill(state, state->mpIndexBuffer.Get(), count) : nullptr;
}
