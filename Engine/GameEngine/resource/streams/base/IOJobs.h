#pragma once
// The IO jobs: every stream read and write that does not happen in memory, and every page of
// a container stream that is compressed, decompressed, enciphered or deciphered, is a job on
// the job scheduler. Jobs chain: each job's result is a DataStreamOp naming the bytes it
// produced, which its successor takes as input. A job whose predecessor failed does no work
// and passes the highest failure code on. Buffers a job allocates live as long as the job.
#include <cstdint>

#include "core/jobs/Job.h"
#include "core/jobs/JobHandle.h"
#include "core/base/Ptr.h"
#include "resource/streams/base/DataStream.h"

class KVAllocator;

// Job lanes of the scheduler used by stream jobs.
enum IOJobLane : int32_t {
    eIOJobLane_Transfer = 0,  // reads and writes
    eIOJobLane_Work = 1,      // copy, compression and cipher jobs
    eIOJobLane_SlowDevice = 2 // reads of streams whose device kind is 1
};

// Input of a compression job.
struct CompressRequest {
    uint32_t mMethod = 0;              // 0 raw deflate, 1 the fast codec
    KVAllocator* mpAllocator = nullptr;
    void* mpOutput = nullptr;          // allocated by the job when null
    uint32_t mInputSize = 0;
    int32_t mPriority = eDataStreamPriority_Default;
    float mDeadline = 0.0f;
};

// Input of a decompression job.
struct DecompressRequest {
    uint32_t mMethod = 0;
    KVAllocator* mpAllocator = nullptr;
    void* mpOutput = nullptr;
    uint32_t mStoredSize = 0;
    uint32_t mPlainSize = 0;
    int32_t mPriority = eDataStreamPriority_Default;
    float mDeadline = 0.0f;
};

// Input of a copy job.
struct CopyRequest {
    KVAllocator* mpAllocator = nullptr;
    void* mpOutput = nullptr;
    uint32_t mOffset = 0;  // into the predecessor's bytes
    uint32_t mSize = 0;
    int32_t mPriority = eDataStreamPriority_Default;
    float mDeadline = 0.0f;
};

// The allocator behind job buffers when a request names none: the asynchronous heap, or the
// engine heap before the allocators are set up. Never null.
KVAllocator* GetStreamBufferAllocator();

// Base of the stream jobs: the result record and the buffer the job owns.
class DataStreamJob : public Job {
public:
    void* Result(const JobHandleBase& handle) override;
    const DataStreamOp& GetOp() const { return mOp; }

protected:
    DataStreamJob(uint32_t flags, int32_t lane, int32_t priority, float deadline, uint64_t positionKey);
    // Frees the buffer the job allocated.
    ~DataStreamJob() override;

    // The result of the single predecessor, or null.
    DataStreamOp* GetPredecessorResult() const;
    // The highest result among the predecessors (0 when none failed).
    int32_t GetPredecessorFailure() const;
    // `size` bytes at alignment 16 from `allocator` (the default one when null), owned by the
    // job; null when the allocator refuses.
    void* AllocateOwned(KVAllocator* allocator, uint32_t size);
    // Ends the run with `result`.
    Job* Finish(int32_t result);

    DataStreamOp mOp;
    KVAllocator* mpOwnedAllocator = nullptr;
    void* mpOwnedBuffer = nullptr;
};

// Reads through the stream's ExecuteRead, first allocating the op's buffer when it has none
// (status 3 when that fails); status 2 when the read fails. The result is the job's op.
class ReadJob final : public DataStreamJob {
public:
    ReadJob(const Ptr<DataStream>& stream, const DataStreamOp& op, uint32_t flags);
    Job* Execute(JobWorker* worker) override;

    static JobHandle<DataStreamOp> Submit(const Ptr<DataStream>& stream, const DataStreamOp& op, uint32_t flags);

private:
    Ptr<DataStream> mpStream;
};

// Writes through the stream's ExecuteWrite; status 2 when it fails. Never frees the buffer.
class WriteJob final : public DataStreamJob {
public:
    WriteJob(const Ptr<DataStream>& stream, const DataStreamOp& op, uint32_t flags);
    Job* Execute(JobWorker* worker) override;

    static JobHandle<DataStreamOp> Submit(const Ptr<DataStream>& stream, const DataStreamOp& op, uint32_t flags);

private:
    Ptr<DataStream> mpStream;
};

// After a read job, writes its buffer into the target at the op's offset: the op's size, or
// what the read delivered when that is less.
class WriteCopyJob final : public DataStreamJob {
public:
    WriteCopyJob(const Ptr<DataStream>& target, const DataStreamOp& op, uint32_t flags);
    Job* Execute(JobWorker* worker) override;

    static JobHandle<DataStreamOp> Submit(const JobHandleBase& predecessor, const Ptr<DataStream>& target,
                                          const DataStreamOp& op, uint32_t flags);

private:
    Ptr<DataStream> mpTarget;
};

// Copies `size` bytes of the predecessor's bytes at `offset` into the output.
class CopyJob final : public DataStreamJob {
public:
    CopyJob(const CopyRequest& request, uint32_t flags);
    Job* Execute(JobWorker* worker) override;

    static JobHandle<DataStreamOp> Submit(const JobHandleBase& predecessor, const CopyRequest& request, uint32_t flags);

private:
    CopyRequest mRequest;
};

// Compresses the predecessor's first `input size` bytes. When the result is not shorter, the
// predecessor's result passes through unchanged (status 0): consumers tell the cases apart by
// the result's size. Status 2 when the codec fails, 3 without output memory.
class CompressJob final : public DataStreamJob {
public:
    CompressJob(const CompressRequest& request, uint32_t flags);
    Job* Execute(JobWorker* worker) override;

    static JobHandle<DataStreamOp> Submit(const JobHandleBase& predecessor, const CompressRequest& request,
                                          uint32_t flags);

private:
    CompressRequest mRequest;
    JobHandleBase mPassedThrough;  // keeps the predecessor's buffer when its result is ours
};

// Decompresses the predecessor's stored bytes into exactly `plain size` bytes; status 2 (with
// a console message) when they decode to anything else or the method is unknown.
class DecompressJob final : public DataStreamJob {
public:
    DecompressJob(const DecompressRequest& request, uint32_t flags);
    Job* Execute(JobWorker* worker) override;

    // A copy job instead when the stored size equals the plain size (the page was stored raw).
    static JobHandle<DataStreamOp> Submit(const JobHandleBase& predecessor, const DecompressRequest& request,
                                          uint32_t flags);

private:
    DecompressRequest mRequest;
};

// Enciphers (EncryptJob) or deciphers (DecryptJob) the predecessor's bytes in place with the
// shared data cipher, over the largest multiple of 8 of its done count; the result is the
// predecessor's result, whose job is kept alive as long as this one.
class CipherJob : public DataStreamJob {
public:
    Job* Execute(JobWorker* worker) override;

protected:
    CipherJob(bool encipher, int32_t priority, float deadline, uint32_t flags);

private:
    bool mbEncipher;
};

class EncryptJob final : public CipherJob {
public:
    EncryptJob(int32_t priority, float deadline, uint32_t flags) : CipherJob(true, priority, deadline, flags) {}
    static JobHandle<DataStreamOp> Submit(const JobHandleBase& predecessor, int32_t priority, float deadline,
                                          uint32_t flags);
};

class DecryptJob final : public CipherJob {
public:
    DecryptJob(int32_t priority, float deadline, uint32_t flags) : CipherJob(false, priority, deadline, flags) {}
    static JobHandle<DataStreamOp> Submit(const JobHandleBase& predecessor, int32_t priority, float deadline,
                                          uint32_t flags);
};

// The scheduler calls the stream layer makes, in one place.
class StreamJobs {
public:
    // Runs a synchronous read or write of `op` on `stream` as a job on the caller's stack and
    // copies the done count back; true when it succeeded.
    static bool RunRead(DataStream& stream, DataStreamOp& op);
    static bool RunWrite(DataStream& stream, DataStreamOp& op);

    static JobHandleBase Submit(Job* job);
    static JobHandleBase SubmitAfter(Job* job, const JobHandleBase& predecessors);
    // Runs a new job on the calling thread when its lane has room, else waits for a worker to
    // run it (JobScheduler::RunNow); the job's result.
    static int32_t RunNow(Job* job, JobWorker* worker);
    // Jobs of the work lane that run at once: the scheduler's group count (1 without one).
    static int32_t GetWorkGroupCount();
    // Finishes a new job that was never submitted with result 1, without running it; nothing
    // but its two first references may be held.
    static void Discard(Job* job);
    // Waits for every job of `handle` (inside `worker` when given); the highest result.
    static int32_t Wait(const JobHandleBase& handle, JobWorker* worker);
    // A finished job with `status` as its result.
    static JobHandleBase Finished(int32_t status);
};
