/*
 * Carries stream requests as scheduler jobs and lets them form chains. ReadJob and WriteJob call
 * the primitive transfers of a stream; the other jobs run after a predecessor, take its op as
 * input and leave their own op as the result, so a read can be followed by decryption,
 * decompression or a write. A failed predecessor's status is passed on unchanged. A buffer
 * allocated by a job is freed with that job, which is why later jobs must keep earlier ones alive.
 * StreamJobs is the passage to the scheduler and covers the case that there is none.
 */
#include "resource/streams/base/IOJobs.h"

#include <algorithm>
#include <cstring>

#include "core/console/ErrorMacros.h"
#include "core/jobs/JobScheduler.h"
#include "core/memory/KVAllocator.h"
#include "core/memory/KVAllocator_AsyncHeap.h"
#include "resource/streams/support/BlowfishCipher.h"
#include "resource/container/Compression.h"

namespace {

constexpr uint32_t kBufferAlignment = 16;

// Jobs that read their predecessor's result keep its handle while they run.
constexpr uint32_t kReadsPredecessor = eJobFlag_KeepDependencies;
// Cipher jobs hand on their predecessor's buffer, so they keep the predecessor for life.
constexpr uint32_t kKeepsPredecessor = eJobFlag_KeepDependencies | eJobFlag_KeepDependencyHandle;

// Runs while the read job is being constructed, on the thread that makes the request. The flags
// passed do not ask for the size.
int32_t ReadLane(DataStream& stream) {
    DataStreamInfo info;
    stream.GetInfo(info, eDataStreamInfo_ForJobs);
    return info.GetEffectiveKind() == eDataStreamDevice_SlowDevice ? eIOJobLane_SlowDevice : eIOJobLane_Transfer;
}

// The job lives on the caller's stack, so it has to be finished on return. Without a scheduler it
// is executed right here with no worker. Only the done count goes back: a buffer the job allocated
// dies with it, so its pointer is not handed out.
bool RunStatic(DataStreamJob& job, DataStreamOp& op) {
    const int32_t result = JobScheduler::Get() ? JobScheduler::Get()->RunNow(&job, op.mpCallingWorker)
                                               : (job.Execute(nullptr), job.GetResult());
    op.mDone = job.GetOp().mDone;
    return result == eDataStreamStatus_Ok;
}

}  // namespace

// Never null. The choice is made anew on each call, so a block must be freed through the allocator
// it came from, which the jobs store beside it, and not through a second call.
KVAllocator* GetStreamBufferAllocator() {
    static KVAllocator_Default sFallback;
    if (KVAllocator* asyncHeap = KVAllocator::GetAsyncHeap())
        return asyncHeap;
    if (KVAllocator* engineHeap = KVAllocator::GetDefault())
        return engineHeap;
    return &sFallback;
}

// ---------------------------------------------------------------------------------------------
// DataStreamJob

DataStreamJob::DataStreamJob(uint32_t flags, int32_t lane, int32_t priority, float deadline, uint64_t positionKey)
    : Job(flags, lane, JobPriority{priority, deadline, positionKey}) {}

// Runs when the job is destroyed, not when it has finished, so the result's bytes stay readable
// for as long as someone holds the job.
DataStreamJob::~DataStreamJob() {
    if (mpOwnedBuffer && mpOwnedAllocator)
        mpOwnedAllocator->Free(mpOwnedBuffer);
}

void* DataStreamJob::Result(const JobHandleBase&) {
    return &mOp;
}

DataStreamOp* DataStreamJob::GetPredecessorResult() const {
    return static_cast<DataStreamOp*>(GetDependencies().GetResult());
}

// A positive value is the predecessor's failure status; 0 or a negative value counts as no
// failure. A read that ended with 3 thus makes the job after it end with 3 too.
int32_t DataStreamJob::GetPredecessorFailure() const {
    const int32_t failure = GetDependencies().GetPriority();
    return failure > 0 ? failure : 0;
}

void* DataStreamJob::AllocateOwned(KVAllocator* allocator, uint32_t size) {
    if (!allocator)
        allocator = GetStreamBufferAllocator();
    void* block = allocator->Alloc(static_cast<int32_t>(size), kBufferAlignment);
    if (block) {
        mpOwnedAllocator = allocator;
        mpOwnedBuffer = block;
    }
    return block;
}

Job* DataStreamJob::Finish(int32_t result) {
    SetResult(result);
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Reads and writes

ReadJob::ReadJob(const Ptr<DataStream>& stream, const DataStreamOp& op, uint32_t flags)
    : DataStreamJob(flags, ReadLane(*stream), op.mPriority, op.mDeadline, op.mPositionKey), mpStream(stream) {
    mOp = op;
}

Job* ReadJob::Execute(JobWorker*) {
    mOp.mDone = 0;
    if (!mOp.mpBuffer && mOp.mSize > 0) {
        // The chosen allocator is stored in the op because the ownership test below looks there;
        // left null, the block would never be freed.
        if (!mOp.mpAllocator)
            mOp.mpAllocator = GetStreamBufferAllocator();
        mOp.mpBuffer = mOp.mpAllocator->Alloc(static_cast<int32_t>(mOp.GetCount()), kBufferAlignment);
        if (!mOp.mpBuffer)
            return Finish(eDataStreamStatus_NoMemory);
    }
    // An op that names an allocator hands its buffer to the job, which frees it at the end.
    if (mOp.mpAllocator) {
        // Recorded before the transfer, so the buffer is freed also after a failed read.
        mpOwnedAllocator = mOp.mpAllocator;
        mpOwnedBuffer = mOp.mpBuffer;
    }
    // The buffer can be null here only when the size is 0, which succeeds with 0 bytes.
    if (mOp.mpBuffer && !mpStream->ExecuteRead(mOp))
        return Finish(eDataStreamStatus_Failed);
    return Finish(eDataStreamStatus_Ok);
}

JobHandle<DataStreamOp> ReadJob::Submit(const Ptr<DataStream>& stream, const DataStreamOp& op, uint32_t flags) {
    ReadJob* job = new ReadJob(stream, op, flags);
    if (!job)
        return StreamJobs::Finished(eDataStreamStatus_NoMemory);
    return StreamJobs::Submit(job);
}

WriteJob::WriteJob(const Ptr<DataStream>& stream, const DataStreamOp& op, uint32_t flags)
    : DataStreamJob(flags, eIOJobLane_Transfer, op.mPriority, op.mDeadline, op.mPositionKey), mpStream(stream) {
    mOp = op;
}

Job* WriteJob::Execute(JobWorker*) {
    mOp.mDone = 0;
    return Finish(mpStream->ExecuteWrite(mOp) ? eDataStreamStatus_Ok : eDataStreamStatus_Failed);
}

JobHandle<DataStreamOp> WriteJob::Submit(const Ptr<DataStream>& stream, const DataStreamOp& op, uint32_t flags) {
    WriteJob* job = new WriteJob(stream, op, flags);
    if (!job)
        return StreamJobs::Finished(eDataStreamStatus_NoMemory);
    return StreamJobs::Submit(job);
}

WriteCopyJob::WriteCopyJob(const Ptr<DataStream>& target, const DataStreamOp& op, uint32_t flags)
    : DataStreamJob(flags | kReadsPredecessor, eIOJobLane_Transfer, op.mPriority, op.mDeadline, op.mPositionKey),
      mpTarget(target) {
    mOp = op;
}

Job* WriteCopyJob::Execute(JobWorker*) {
    mOp.mDone = 0;
    if (const int32_t failure = GetPredecessorFailure())
        return Finish(failure);
    const DataStreamOp* read = GetPredecessorResult();
    if (!read)
        return Finish(eDataStreamStatus_Failed);
    // Borrowed, not owned: kReadsPredecessor keeps the read job, and so its buffer, while this job
    // runs. The pointer left in the result must not be used later unless the read job is still
    // held.
    mOp.mpBuffer = read->mpBuffer;
    // A read that ended at its source's end delivered fewer bytes than its buffer holds; the
    // rest of the buffer is not the source's and must not reach the target.
    mOp.mSize = std::min<uint64_t>(mOp.mSize, read->mDone);
    return Finish(mpTarget->ExecuteWrite(mOp) ? eDataStreamStatus_Ok : eDataStreamStatus_Failed);
}

JobHandle<DataStreamOp> WriteCopyJob::Submit(const JobHandleBase& predecessor, const Ptr<DataStream>& target,
                                             const DataStreamOp& op, uint32_t flags) {
    WriteCopyJob* job = new WriteCopyJob(target, op, flags);
    if (!job)
        return StreamJobs::Finished(eDataStreamStatus_NoMemory);
    return StreamJobs::SubmitAfter(job, predecessor);
}

// ---------------------------------------------------------------------------------------------
// Copy, compression and cipher jobs

CopyJob::CopyJob(const CopyRequest& request, uint32_t flags)
    : DataStreamJob(flags | kReadsPredecessor, eIOJobLane_Work, request.mPriority, request.mDeadline, 0),
      mRequest(request) {
    mOp.mpBuffer = request.mpOutput;
    mOp.mSize = request.mSize;
}

Job* CopyJob::Execute(JobWorker*) {
    mOp.mDone = 0;
    if (const int32_t failure = GetPredecessorFailure())
        return Finish(failure);
    const DataStreamOp* input = GetPredecessorResult();
    // The range must lie inside what the input delivered; a shorter input is a failure, not a
    // shorter copy. The 64-bit sum keeps a large offset from wrapping: 0xFFFFFFF0 plus 0x20 would
    // be 0x10 in 32 bits.
    if (!input || !input->mpBuffer || uint64_t(mRequest.mOffset) + mRequest.mSize > input->mDone)
        return Finish(eDataStreamStatus_Failed);
    if (!mOp.mpBuffer && mRequest.mSize > 0) {
        mOp.mpBuffer = AllocateOwned(mRequest.mpAllocator, mRequest.mSize);
        if (!mOp.mpBuffer)
            return Finish(eDataStreamStatus_NoMemory);
    }
    const uint8_t* from = static_cast<const uint8_t*>(input->mpBuffer) + mRequest.mOffset;
    // Input and output may be the same address, where nothing has to move, or overlap, which
    // memmove allows and memcpy does not.
    if (mRequest.mSize > 0 && from != mOp.mpBuffer)
        std::memmove(mOp.mpBuffer, from, mRequest.mSize);
    mOp.mDone = mRequest.mSize;
    return Finish(eDataStreamStatus_Ok);
}

JobHandle<DataStreamOp> CopyJob::Submit(const JobHandleBase& predecessor, const CopyRequest& request,
                                        uint32_t flags) {
    CopyJob* job = new CopyJob(request, flags);
    if (!job)
        return StreamJobs::Finished(eDataStreamStatus_NoMemory);
    return StreamJobs::SubmitAfter(job, predecessor);
}

CompressJob::CompressJob(const CompressRequest& request, uint32_t flags)
    : DataStreamJob(flags | kReadsPredecessor, eIOJobLane_Work, request.mPriority, request.mDeadline, 0),
      mRequest(request) {
    mOp.mpBuffer = request.mpOutput;
}

Job* CompressJob::Execute(JobWorker*) {
    if (const int32_t failure = GetPredecessorFailure()) {
        mOp.mDone = 0;
        return Finish(failure);
    }
    KV_FAIL_COND_V_MSG(mRequest.mMethod != eCompression_Deflate && mRequest.mMethod != eCompression_FastCodec,
                       Finish(eDataStreamStatus_Failed), "Unknown compression method %u", mRequest.mMethod);
    const DataStreamOp* input = GetPredecessorResult();
    const uint32_t n = mRequest.mInputSize;
    if (!input || (n > 0 && !input->mpBuffer))
        return Finish(eDataStreamStatus_Failed);
    // Nothing can shrink below nothing: empty input passes through like any that does not shrink.
    const uint32_t capacity =
        n == 0 ? 0 : mRequest.mMethod == eCompression_Deflate ? n : FastCodec_GetCompressedBufferSizeNeeded(n);
    // Capacity is 0 for empty input or when the fast codec's size function returns 0. The op then
    // points at the predecessor's buffer, so mPassedThrough holds that job beyond this job's run.
    if (capacity == 0) {
        mPassedThrough = GetDependencies();
        mOp = *input;
        return Finish(eDataStreamStatus_Ok);
    }
    // An output buffer given by the caller must hold the whole capacity: the input size for
    // deflate, the codec's stated need for the fast codec.
    if (!mOp.mpBuffer) {
        mOp.mpBuffer = AllocateOwned(mRequest.mpAllocator, capacity);
        if (!mOp.mpBuffer)
            return Finish(eDataStreamStatus_NoMemory);
    }
    uint32_t packed = capacity;
    const bool ok = mRequest.mMethod == eCompression_Deflate
                        ? Deflate_Compress(input->mpBuffer, n, mOp.mpBuffer, &packed)
                        : FastCodec_Compress(input->mpBuffer, n, mOp.mpBuffer, &packed);
    // Packed data counts only if strictly smaller: from 4096 bytes, a result of 3000 is kept,
    // while one of 4096 is dropped and the input passes through. DecompressJob::Submit relies on
    // this when it takes equal sizes as uncompressed.
    if (ok && packed < n) {
        mOp.mSize = packed;
        mOp.mDone = packed;
        return Finish(eDataStreamStatus_Ok);
    }
    // Raw deflate that does not fit in n bytes fails by design; data that does not shrink
    // passes through uncompressed. Only the fast codec's failure is a failure.
    if (!ok && mRequest.mMethod == eCompression_FastCodec)
        return Finish(eDataStreamStatus_Failed);
    // The result now names the input's buffer, not the output the caller passed, so readers must
    // take pointer and count from the result op.
    mPassedThrough = GetDependencies();
    mOp = *input;
    // The unused block is released early; clearing the pointer keeps the destructor from freeing
    // it twice.
    if (mpOwnedBuffer) {
        mpOwnedAllocator->Free(mpOwnedBuffer);
        mpOwnedBuffer = nullptr;
    }
    return Finish(eDataStreamStatus_Ok);
}

JobHandle<DataStreamOp> CompressJob::Submit(const JobHandleBase& predecessor, const CompressRequest& request,
                                            uint32_t flags) {
    CompressJob* job = new CompressJob(request, flags);
    if (!job)
        return StreamJobs::Finished(eDataStreamStatus_NoMemory);
    return StreamJobs::SubmitAfter(job, predecessor);
}

DecompressJob::DecompressJob(const DecompressRequest& request, uint32_t flags)
    : DataStreamJob(flags | kReadsPredecessor, eIOJobLane_Work, request.mPriority, request.mDeadline, 0),
      mRequest(request) {
    mOp.mpBuffer = request.mpOutput;
    mOp.mSize = request.mPlainSize;
}

Job* DecompressJob::Execute(JobWorker*) {
    mOp.mDone = 0;
    if (const int32_t failure = GetPredecessorFailure())
        return Finish(failure);
    const DataStreamOp* input = GetPredecessorResult();
    KV_FAIL_COND_V_MSG(mRequest.mMethod >= 2, Finish(eDataStreamStatus_Failed), "Unknown compression method %u",
                       mRequest.mMethod);
    // More input than the stored size is accepted, less is not.
    if (!input || !input->mpBuffer || input->mDone < mRequest.mStoredSize)
        return Finish(eDataStreamStatus_Failed);
    if (!mOp.mpBuffer) {
        mOp.mpBuffer = AllocateOwned(mRequest.mpAllocator, mRequest.mPlainSize);
        if (!mOp.mpBuffer)
            return Finish(eDataStreamStatus_NoMemory);
    }
    if (!DecompressPage(mRequest.mMethod, input->mpBuffer, mRequest.mStoredSize, mOp.mpBuffer, mRequest.mPlainSize))
        return Finish(eDataStreamStatus_Failed);
    mOp.mDone = mRequest.mPlainSize;
    return Finish(eDataStreamStatus_Ok);
}

JobHandle<DataStreamOp> DecompressJob::Submit(const JobHandleBase& predecessor, const DecompressRequest& request,
                                              uint32_t flags) {
    // Equal sizes mark data that was stored uncompressed, so a plain copy takes the decoder's
    // place; the method is not looked at on this path.
    if (request.mStoredSize == request.mPlainSize) {
        CopyRequest copy;
        copy.mpAllocator = request.mpAllocator;
        copy.mpOutput = request.mpOutput;
        copy.mSize = request.mPlainSize;
        copy.mPriority = request.mPriority;
        copy.mDeadline = request.mDeadline;
        return CopyJob::Submit(predecessor, copy, flags);
    }
    DecompressJob* job = new DecompressJob(request, flags);
    if (!job)
        return StreamJobs::Finished(eDataStreamStatus_NoMemory);
    return StreamJobs::SubmitAfter(job, predecessor);
}

CipherJob::CipherJob(bool encipher, int32_t priority, float deadline, uint32_t flags)
    : DataStreamJob(flags | kKeepsPredecessor, eIOJobLane_Work, priority, deadline, 0), mbEncipher(encipher) {}

Job* CipherJob::Execute(JobWorker*) {
    if (const int32_t failure = GetPredecessorFailure()) {
        // Cleared, so that a failed predecessor leaves a result that names no buffer.
        mOp = DataStreamOp();
        return Finish(failure);
    }
    const DataStreamOp* input = GetPredecessorResult();
    const Ptr<BlowfishCipher> cipher = BlowfishCipher::GetDefault();
    if (!input || !cipher)
        return Finish(eDataStreamStatus_Failed);
    // The cipher works in place on the predecessor's buffer: afterwards the predecessor's result
    // shows the changed bytes, so no other job may read it meanwhile. kKeepsPredecessor holds the
    // buffer's owner for this job's whole life.
    mOp = *input;
    // Rounds down to whole blocks. With Blowfish's 8-byte blocks, 21 bytes give 16 to process and
    // the last 5 stay as they are, in both directions.
    const uint64_t blocks = uint64_t(mOp.mDone) & ~uint64_t(BlowfishCipher::kBlockBytes - 1);
    if (mbEncipher)
        cipher->Encrypt(mOp.mpBuffer, blocks);
    else
        cipher->Decrypt(mOp.mpBuffer, blocks);
    return Finish(eDataStreamStatus_Ok);
}

namespace {

JobHandle<DataStreamOp> SubmitCipher(CipherJob* job, const JobHandleBase& predecessor) {
    if (!job)
        return StreamJobs::Finished(eDataStreamStatus_NoMemory);
    return StreamJobs::SubmitAfter(job, predecessor);
}

}  // namespace

JobHandle<DataStreamOp> EncryptJob::Submit(const JobHandleBase& predecessor, int32_t priority, float deadline,
                                           uint32_t flags) {
    return SubmitCipher(new EncryptJob(priority, deadline, flags), predecessor);
}

JobHandle<DataStreamOp> DecryptJob::Submit(const JobHandleBase& predecessor, int32_t priority, float deadline,
                                           uint32_t flags) {
    return SubmitCipher(new DecryptJob(priority, deadline, flags), predecessor);
}

// ---------------------------------------------------------------------------------------------
// Scheduling

bool StreamJobs::RunRead(DataStream& stream, DataStreamOp& op) {
    // The job's Ptr takes a reference and drops it on return, so the stream must already be held
    // by a Ptr, or it would delete itself here.
    ReadJob job(Ptr<DataStream>(&stream), op, eJobFlag_Static);
    return RunStatic(job, op);
}

bool StreamJobs::RunWrite(DataStream& stream, DataStreamOp& op) {
    WriteJob job(Ptr<DataStream>(&stream), op, eJobFlag_Static);
    return RunStatic(job, op);
}

namespace {

// The scheduler, or null after deleting the job that could not be handed to it.
JobScheduler* SchedulerFor(Job* job) {
    JobScheduler* scheduler = JobScheduler::Get();
    if (!scheduler) {
        // The job is consumed even on failure, so it has to be on the heap and callers must not
        // touch it afterwards.
        delete job;
        KV_ERROR_MSG("Stream job submitted without a job scheduler");
    }
    return scheduler;
}

}  // namespace

JobHandleBase StreamJobs::Submit(Job* job) {
    JobScheduler* scheduler = SchedulerFor(job);
    return scheduler ? scheduler->Submit(job) : JobHandleBase();
}

int32_t StreamJobs::RunNow(Job* job, JobWorker* worker) {
    // Without a scheduler the job is left unrun, not deleted: the caller may hold handles on it.
    JobScheduler* scheduler = JobScheduler::Get();
    KV_FAIL_COND_V_MSG(!scheduler, eDataStreamStatus_Failed, "Stream job run without a job scheduler");
    return scheduler->RunNow(job, worker);
}

int32_t StreamJobs::GetWorkGroupCount() {
    const JobScheduler* scheduler = JobScheduler::Get();
    // At least 1, also without a scheduler, so callers can divide work by it.
    return scheduler && scheduler->GetGroupCount() > 0 ? scheduler->GetGroupCount() : 1;
}

// Takes the job over; the caller must not use its pointer afterwards. With a scheduler, the local
// handle keeps the job alive through CompleteFailed.
void StreamJobs::Discard(Job* job) {
    JobScheduler* scheduler = JobScheduler::Get();
    if (!scheduler) {
        delete job;
        return;
    }
    const JobHandleBase handle = JobHandleBase::Adopt(job);  // the first reference, dropped last
    scheduler->CompleteFailed(job);
}

JobHandleBase StreamJobs::SubmitAfter(Job* job, const JobHandleBase& predecessors) {
    JobScheduler* scheduler = SchedulerFor(job);
    if (!scheduler)
        return JobHandleBase();
    // The flag decides whether the job can still reach its predecessors while running; a job that
    // calls GetPredecessorResult must carry it.
    return scheduler->SubmitJobAfter(job, predecessors, (job->GetFlags() & eJobFlag_KeepDependencies) != 0);
}

int32_t StreamJobs::Wait(const JobHandleBase& handle, JobWorker* worker) {
    JobScheduler* scheduler = JobScheduler::Get();
    if (!scheduler)
        return handle.IsEmpty() ? 0 : eDataStreamStatus_Failed;
    return scheduler->Wait(handle, worker);
}

// Lets the Submit functions report an error in the form of a handle; without a scheduler the
// handle is empty and carries no status.
JobHandleBase StreamJobs::Finished(int32_t status) {
    JobScheduler* scheduler = JobScheduler::Get();
    return scheduler ? scheduler->GetCompletedJob(status) : JobHandleBase();
}
