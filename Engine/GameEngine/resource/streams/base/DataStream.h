#pragma once
// DataStream: the reference-counted, positionless byte stream every read and write of the
// engine goes through. Each request names its own offset, so one stream serves several
// readers and threads at once. The base turns synchronous requests into IO jobs of the job
// scheduler (ordered by priority, deadline and position key); stream kinds implement only the
// primitive transfer that such a job executes (ExecuteRead, ExecuteWrite) and GetInfo.
//
// Failures are results: false from the synchronous operations, a job status from the
// asynchronous ones (0 success, 2 transfer or decode failure, 3 no memory).
#include <cstdint>

#include "core/jobs/JobHandle.h"
#include "core/base/Ptr.h"
#include "core/base/WeakPtr.h"
#include "core/text/MetaTypeName.h"
#include "resource/locations/ResourceAddress.h"

class DataStream;
class JobWorker;
class KVAllocator;

// Job statuses of stream requests.
enum DataStreamStatus : int32_t {
    eDataStreamStatus_Ok = 0,
    eDataStreamStatus_Failed = 2,
    eDataStreamStatus_NoMemory = 3,
};

// Priority of a request's job; higher runs first.
enum DataStreamPriority : int32_t {
    eDataStreamPriority_Default = 1,
};

// Device kinds reported by GetInfo.
enum DataStreamDeviceKind : int32_t {
    eDataStreamDevice_Unknown = -1,
    eDataStreamDevice_File = 0,       // files opened by this engine
    eDataStreamDevice_SlowDevice = 1, // reads go to the scheduler's IO lane
    eDataStreamDevice_Memory = 3,     // memory, buffer and null streams
    eDataStreamDevice_Composed = 4,   // the underlying kind is that of the first part
};

// One read or write request; copied whole into the job that carries it.
struct DataStreamOp {
    // When the buffer is null and the size is not 0, a read allocates the buffer (alignment
    // 16) from this allocator (the default one when null) and frees it when its job ends.
    KVAllocator* mpAllocator = nullptr;
    void* mpBuffer = nullptr;
    uint64_t mSize = 0;     // bytes to transfer; streams take it as a 32-bit count
    uint64_t mOffset = 0;   // stream offset of the transfer
    uint32_t mDone = 0;     // out: bytes transferred
    bool mbFinal = false;   // the last write of a copy
    int32_t mPriority = eDataStreamPriority_Default;
    float mDeadline = 0.0f;
    // The worker of the job on whose thread a synchronous request is issued (null on other
    // threads): the request's job then runs inside that job so the scheduler never blocks.
    JobWorker* mpCallingWorker = nullptr;
    // Among equal priorities and deadlines the smaller key runs first (file position).
    uint64_t mPositionKey = 0;

    // The size as the 32-bit count streams transfer.
    uint32_t GetCount() const { return static_cast<uint32_t>(mSize); }
};

// What GetInfo reports. Callers start from the defaults.
struct DataStreamInfo {
    uint64_t mSize = 0;           // only filled when flag bit 0 is asked by file kinds
    uint64_t mPositionBase = 0;   // added to offsets to form the position key
    int32_t mAccessMode = 0;      // the deferred stream's recorded file-information value
    int32_t mDeviceKind = eDataStreamDevice_Unknown;
    int32_t mUnderlyingKind = eDataStreamDevice_Unknown;  // with eDataStreamDevice_Composed

    // The kind a read job schedules by: the underlying kind of a composed stream.
    int32_t GetEffectiveKind() const {
        return mDeviceKind == eDataStreamDevice_Composed ? mUnderlyingKind : mDeviceKind;
    }
    // Reports a composed stream whose first part reported `first`.
    void TakeFirstPartKind(const DataStreamInfo& first);
};

// Flags of GetInfo.
enum DataStreamInfoFlags : int32_t {
    eDataStreamInfo_Size = 1,
    eDataStreamInfo_ForJobs = 6,  // what the IO jobs pass: no size needed
};

// A copy from one stream into another.
struct DataStreamCopyOp {
    Ptr<DataStream> mpDestination;
    uint64_t mDestinationOffset = 0;
    uint64_t mSourceOffset = 0;
    uint64_t mSize = 0;
    uint64_t mCopied = 0;  // out: bytes written
    bool mbFinal = false;
    int32_t mPriority = eDataStreamPriority_Default;
    float mDeadline = 0.0f;
    JobWorker* mpCallingWorker = nullptr;
};

class DataStream : public WeakPointerID {
public:
    // A stream opened for `address` (copied; its parent pointer stays a plain pointer).
    explicit DataStream(const ResourceAddress& address) : mAddress(address) {}
    ~DataStream() override = default;
    DataStream(const DataStream&) = delete;
    DataStream& operator=(const DataStream&) = delete;

    // Runs a read job for the op at once and waits for it (inside the op's calling worker
    // when it names one); copies the job's done count back. True when the job succeeded.
    // A synchronous read needs the caller's buffer.
    virtual bool Read(DataStreamOp& op);
    // The same with a write job.
    virtual bool Write(DataStreamOp& op);
    // The primitive transfers, run by IO jobs; they set the op's done count.
    virtual bool ExecuteRead(DataStreamOp& op) = 0;
    virtual bool ExecuteWrite(DataStreamOp& op) = 0;
    // Fills `info` (flags: eDataStreamInfo_Size when the size is needed).
    virtual void GetInfo(DataStreamInfo& info, int32_t flags) = 0;
    // Copies in pieces through a temporary buffer (thread scratch up to 512 KiB, else an
    // 8 KiB heap block) with this stream's Read and the destination's Write. Stops at a
    // failed or empty read, a failed or short write, or when all is copied; the copied count
    // is stored in the op in every case. True when the last transfer succeeded.
    virtual bool Copy(DataStreamCopyOp& op);
    // This stream itself when `address` is its own and offset and size are 0; otherwise a
    // window [offset, offset + size) of it (size 0: to the end) under `address`. Null when
    // memory is exhausted.
    virtual Ptr<DataStream> GetSubStream(const ResourceAddress& address, uint64_t offset, uint64_t size);
    // An append stream with this stream's address reading this stream, then `other`.
    virtual Ptr<DataStream> Append(const Ptr<DataStream>& other);
    // False: only resizable kinds override it.
    virtual bool SetSize(uint64_t size);
    // Makes every byte written so far durable on its device; true for kinds with nothing to
    // flush (memory). Files override it.
    virtual bool Flush() { return true; }
    // Submits a read job holding a copy of the op and a reference to the stream; the job's
    // result is its op. The caller's op is never written.
    virtual JobHandle<DataStreamOp> AsyncRead(const DataStreamOp& op);
    virtual JobHandle<DataStreamOp> AsyncWrite(const DataStreamOp& op);
    // A read job of the whole range into a job-allocated buffer, then a write-copy job into
    // the destination; the handle is the second job's.
    virtual JobHandle<DataStreamOp> AsyncCopy(const DataStreamCopyOp& op);

    // Copies `size` bytes (0: the whole stream) to `destination`; returns the bytes copied,
    // also when the copy failed part-way.
    uint64_t CopyTo(const Ptr<DataStream>& destination, uint64_t destinationOffset, uint64_t sourceOffset,
                    uint64_t size);
    // GetSubStream with the stream's own address.
    Ptr<DataStream> GetSubStreamRange(uint64_t offset, uint64_t size);
    // The stream's size (GetInfo with eDataStreamInfo_Size).
    uint64_t GetSize();

    const ResourceAddress& GetAddress() const { return mAddress; }

    // The reference count behind Ptr<DataStream>: the stream deletes itself at 0.
    void ModifyRefCount(int32_t delta);
    int32_t GetRefCount() const { return mRefCount.Get(); }
    friend void PtrModifyRefCount(DataStream* stream, int delta) { stream->ModifyRefCount(delta); }

    // The window every windowed stream shares: start = parent start + offset; the requested
    // size when the parent has none (0: to the end). Inside a sized parent the window ends at
    // the parent's end at the latest, so a member window made from corrupted counts never
    // reads its neighbours' bytes. False when the window is empty (offset at or past the end
    // of a sized parent): the caller then gives a null stream.
    static bool ComputeWindow(uint64_t parentStart, uint64_t parentSize, uint64_t offset, uint64_t requestedSize,
                              uint64_t* pOutStart, uint64_t* pOutSize);
    // max(source size - window start, 0), at most the window size when it has one.
    static uint64_t WindowedSize(uint64_t sourceSize, uint64_t windowStart, uint64_t windowSize);
    // The bytes a request of `count` at `offset` may move inside a window of `windowSize`
    // (0: unbounded): 0 when the offset lies at or past the window's end.
    static uint32_t LimitToWindow(uint32_t count, uint64_t offset, uint64_t windowSize);

protected:
    ResourceAddress mAddress;

private:
    AtomicRefCount mRefCount;
};

// The name the append stream's element list is described under ("DCArray<Ptr<DataStream>>").
KV_META_CLASS_NAME(DataStream)
