/*
 * Implements what the stream kinds share: synchronous requests, copying, wrapping and window
 * arithmetic. Read and Write pass the op to StreamJobs, whose job calls back into ExecuteRead or
 * ExecuteWrite of the same stream; the asynchronous versions submit such a job and return its
 * handle. Copy alternates this stream's Read with the destination's Write over one temporary
 * buffer. GetSubStream and Append build new stream objects on top of this one. In the window
 * helpers a requested or parent size of 0 means unbounded, not empty.
 */
#include "resource/streams/base/DataStream.h"

#include <algorithm>

#include "core/memory/EngineHeap.h"
#include "core/threads/ThreadScratch.h"
#include "resource/streams/base/DataStreamAppendStream.h"
#include "resource/streams/base/DataStreamSubStream.h"
#include "resource/streams/base/IOJobs.h"
#include "resource/streams/support/ScratchBuffer.h"

namespace {

constexpr int32_t kMinScratchCopyBytes = 8192;
constexpr int32_t kMaxScratchCopyBytes = 0x80000;
constexpr uint64_t kHeapCopyBytes = 8192;
constexpr uint64_t kHeapCopyAlignment = 32;

// The temporary buffer of Copy: thread scratch when the block has room, else a small heap block.
class CopyBuffer {
public:
    CopyBuffer() {
        const int32_t free = ThreadScratch::GetFreeBytes();
        // Takes whatever scratch is free, up to the maximum: 100000 free bytes give a request for
        // 100000, 2 MiB free give one for 524288.
        if (free >= kMinScratchCopyBytes) {
            mpData = mScratch.Allocate(std::min(free, kMaxScratchCopyBytes), 16);
            mSize = static_cast<uint64_t>(mScratch.GetSize());
        }
        // Reached when scratch was too small or its allocation gave null. mpHeap is set only here,
        // which is how the destructor knows that there is a block to free.
        if (!mpData) {
            mpData = EngineHeap::Alloc(kHeapCopyBytes, kHeapCopyAlignment);
            mpHeap = mpData;
            mSize = mpData ? kHeapCopyBytes : 0;
        }
    }
    ~CopyBuffer() {
        if (mpHeap)
            EngineHeap::Free(mpHeap);
    }
    CopyBuffer(const CopyBuffer&) = delete;
    CopyBuffer& operator=(const CopyBuffer&) = delete;

    void* GetData() const { return mpData; }
    uint64_t GetSize() const { return mSize; }

private:
    ScratchBuffer mScratch;
    void* mpData = nullptr;
    void* mpHeap = nullptr;
    uint64_t mSize = 0;
};

}  // namespace

// Flattens nesting: a first part that is itself composed passes on its underlying kind, so
// GetEffectiveKind needs one step however deep the parts nest.
void DataStreamInfo::TakeFirstPartKind(const DataStreamInfo& first) {
    mDeviceKind = eDataStreamDevice_Composed;
    mUnderlyingKind = first.mDeviceKind == eDataStreamDevice_Composed ? first.mUnderlyingKind : first.mDeviceKind;
}

bool DataStream::Read(DataStreamOp& op) {
    return StreamJobs::RunRead(*this, op);
}

bool DataStream::Write(DataStreamOp& op) {
    return StreamJobs::RunWrite(*this, op);
}

bool DataStream::Copy(DataStreamCopyOp& op) {
    op.mCopied = 0;
    if (!op.mpDestination)
        return false;
    if (op.mSize == 0)
        return true;
    CopyBuffer buffer;
    if (!buffer.GetData())
        return false;
    uint64_t remaining = op.mSize;
    bool ok = true;
    while (remaining > 0) {
        DataStreamOp read;
        read.mpBuffer = buffer.GetData();
        read.mSize = std::min(remaining, buffer.GetSize());
        read.mOffset = op.mSourceOffset + op.mCopied;
        read.mPriority = op.mPriority;
        read.mDeadline = op.mDeadline;
        read.mpCallingWorker = op.mpCallingWorker;
        ok = Read(read);
        // An empty read ends the copy with ok still true, so a source shorter than the request
        // counts as success; compare mCopied with mSize to tell.
        if (!ok || read.mDone == 0)
            break;

        DataStreamOp write;
        write.mpBuffer = buffer.GetData();
        write.mSize = read.mDone;
        write.mOffset = op.mDestinationOffset + op.mCopied;
        // Only the piece that reaches the requested size carries the final mark: 20000 bytes
        // through an 8192-byte buffer go as 8192, 8192 and 3616, and the third has it.
        write.mbFinal = read.mDone >= remaining ? op.mbFinal : false;
        write.mPriority = op.mPriority;
        write.mDeadline = op.mDeadline;
        write.mpCallingWorker = op.mpCallingWorker;
        ok = op.mpDestination->Write(write);
        if (!ok)
            break;
        op.mCopied += write.mDone;
        // Leaving here before the subtraction keeps remaining from wrapping below 0.
        if (write.mDone != read.mDone || write.mDone >= remaining)
            break;
        remaining -= write.mDone;
    }
    return ok;
}

Ptr<DataStream> DataStream::GetSubStream(const ResourceAddress& address, uint64_t offset, uint64_t size) {
    if (address == mAddress && offset == 0 && size == 0)
        return Ptr<DataStream>(this);
    return Ptr<DataStream>(new DataStreamSubStream(Ptr<DataStream>(this), address, offset, size));
}

Ptr<DataStream> DataStream::Append(const Ptr<DataStream>& other) {
    DataStreamAppendStream* stream = new DataStreamAppendStream(mAddress);
    // The Ptr owns the new stream before parts are added, so a failed AddStream releases it on
    // return.
    Ptr<DataStream> result(stream);
    if (!stream || !stream->AddStream(Ptr<DataStream>(this)) || !stream->AddStream(other))
        return Ptr<DataStream>();
    return result;
}

bool DataStream::SetSize(uint64_t) {
    return false;
}

JobHandle<DataStreamOp> DataStream::AsyncRead(const DataStreamOp& op) {
    return ReadJob::Submit(Ptr<DataStream>(this), op, 0);
}

JobHandle<DataStreamOp> DataStream::AsyncWrite(const DataStreamOp& op) {
    return WriteJob::Submit(Ptr<DataStream>(this), op, 0);
}

JobHandle<DataStreamOp> DataStream::AsyncCopy(const DataStreamCopyOp& op) {
    // No buffer is named, so the read job allocates one for the whole range and frees it when the
    // job is destroyed; unlike in Copy, all bytes are in memory at once.
    DataStreamOp read;
    read.mSize = op.mSize;
    read.mOffset = op.mSourceOffset;
    read.mPriority = op.mPriority;
    read.mDeadline = op.mDeadline;
    const JobHandle<DataStreamOp> readHandle = AsyncRead(read);
    DataStreamOp write;
    write.mSize = op.mSize;
    write.mOffset = op.mDestinationOffset;
    write.mbFinal = op.mbFinal;
    write.mPriority = op.mPriority;
    write.mDeadline = op.mDeadline;
    if (!op.mpDestination)
        return StreamJobs::Finished(eDataStreamStatus_Failed);
    return WriteCopyJob::Submit(readHandle, op.mpDestination, write, 0);
}

uint64_t DataStream::CopyTo(const Ptr<DataStream>& destination, uint64_t destinationOffset, uint64_t sourceOffset,
                            uint64_t size) {
    DataStreamCopyOp op;
    op.mpDestination = destination;
    op.mDestinationOffset = destinationOffset;
    op.mSourceOffset = sourceOffset;
    op.mSize = size != 0 ? size : GetSize();
    Copy(op);
    return op.mCopied;
}

Ptr<DataStream> DataStream::GetSubStreamRange(uint64_t offset, uint64_t size) {
    const ResourceAddress address = mAddress;
    return GetSubStream(address, offset, size);
}

uint64_t DataStream::GetSize() {
    DataStreamInfo info;
    GetInfo(info, eDataStreamInfo_Size);
    return info.mSize;
}

void DataStream::ModifyRefCount(int32_t delta) {
    if (mRefCount.Modify(delta) == 0)
        delete this;
}

bool DataStream::ComputeWindow(uint64_t parentStart, uint64_t parentSize, uint64_t offset, uint64_t requestedSize,
                               uint64_t* pOutStart, uint64_t* pOutSize) {
    *pOutStart = parentStart + offset;
    if (parentSize == 0) {
        *pOutSize = requestedSize;
        return true;
    }
    // The size of 0 stored here would read as unbounded elsewhere, so callers must heed the false
    // result. The test also keeps the subtraction below from wrapping.
    if (offset >= parentSize) {
        *pOutSize = 0;
        return false;
    }
    // Parent start 100 and size 50 with offset 20 and request 100 give start 120 and size 30.
    const uint64_t left = parentSize - offset;
    *pOutSize = requestedSize == 0 ? left : std::min(left, requestedSize);
    return true;
}

uint64_t DataStream::WindowedSize(uint64_t sourceSize, uint64_t windowStart, uint64_t windowSize) {
    const uint64_t size = sourceSize > windowStart ? sourceSize - windowStart : 0;
    return windowSize != 0 ? std::min(size, windowSize) : size;
}

uint32_t DataStream::LimitToWindow(uint32_t count, uint64_t offset, uint64_t windowSize) {
    if (windowSize == 0)
        return count;
    if (offset >= windowSize)
        return 0;
    // With a window of 50, 10 bytes asked at offset 45 become 5.
    return static_cast<uint32_t>(std::min<uint64_t>(count, windowSize - offset));
}
