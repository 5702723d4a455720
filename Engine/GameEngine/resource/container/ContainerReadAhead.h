#pragma once
// Read-ahead for a sequential reader of a container stream. When a synchronous request starts
// where the stream's previous one ended, the whole pages of the next request of the same
// length start decoding while the reader is still busy with the current one. Without it the
// workers go to sleep at the end of every request and the next one first has to wake them,
// which costs more than a page takes to decode on some machines.
//
// A stream's read-aheads are decoded by the jobs of its ContainerReadAheadQueue: at most one
// fewer than the scheduler runs work jobs at once (the reader decodes too), and each job goes
// from one read-ahead to the next without going back to the scheduler.
//
// Where a page goes: until the next request gives its buffer, a job decodes into a page of
// its own lane (ContainerReadAheadLane), memory that stays in the cache of the core running
// it; once the buffer is known, the job copies such pages into it itself and decodes the rest
// straight into it. The reader seldom reads memory a worker wrote: a worker then writing
// that memory again costs half as much again per page. The reader decodes, from the back,
// pages no job has started; while jobs finish the others it decodes a page of the next
// read-ahead into that one's buffer (copied out by the reader itself next time), and it copies
// pages a job left behind when nothing else is left.
//
// A read-ahead nobody takes is dropped: its pages not yet started are cancelled, and its
// buffer goes back to the container state once no job holds it. Memory: the state keeps up to
// three read-ahead buffers (of at most kMaxBytes) while any of its streams is open, and a
// stream's queue keeps kSlotCount pages per lane until the stream closes.
#include <atomic>
#include <cstdint>

#include "core/base/Ptr.h"
#include "os/sync/CriticalSection.h"

class ContainerPageDecoder;
class ContainerReadAheadLane;
class ContainerReadAheadQueue;
class DataStream;
class DataStreamContainerImpl;
class JobWorker;

// A run of pages decoded ahead of a reader.
class ContainerReadAhead {
public:
    // The most a read-ahead decodes ahead of its reader.
    static constexpr uint32_t kMaxPages = 64;
    static constexpr uint64_t kMaxBytes = 2ull << 20;

    // A read-ahead of `pageCount` pages (1 to kMaxPages) from `firstPage` of `state`, read from
    // `source` (a memory-speed source); null without memory. Nothing decodes it until it is
    // added to a queue. The caller holds the one reference.
    static ContainerReadAhead* Create(const Ptr<DataStreamContainerImpl>& state, const Ptr<DataStream>& source,
                                      uint32_t firstPage, uint32_t pageCount, int32_t priority, float deadline);

    uint32_t GetFirstPage() const { return mFirstPage; }
    uint32_t GetPageCount() const { return mPageCount; }
    int32_t GetPriority() const { return mPriority; }
    float GetDeadline() const { return mDeadline; }
    // Whether every page has been claimed (or cancelled).
    bool IsClaimed() const { return mNextFront.load(std::memory_order_relaxed) >= mPageCount; }

    // A job's part on `lane`: claims pages from the front and decodes them until none is left.
    void Decode(JobWorker* worker, ContainerReadAheadLane& lane);
    // The reader's part: delivers the first `count` pages (at most the page count) into
    // `destination` and returns when all are there; the largest failure status among them,
    // or 0. `queue` holds the read-aheads the reader may help with meanwhile.
    int32_t Serve(uint32_t count, uint8_t* destination, JobWorker* worker, ContainerReadAheadQueue* queue);
    // Decodes one page no job has started, from the back, into the buffer; false when none is
    // left.
    bool HelpWithOnePage(JobWorker* worker);
    // Delivers page `index` decoded into a lane or the buffer, when the reader has given its
    // buffer and nobody else is delivering it; true when this call delivered it.
    bool CopyOut(uint32_t index);
    // Whether page `index` waits in a lane page for the reader's buffer.
    bool IsWaitingInLane(uint32_t index) const;
    // Cancels the pages nobody has claimed or delivered and lets one reference go; pages being
    // decoded finish into their memory, which outlives them.
    void Drop();

    void AddRef() { mRefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();

private:
    // A page's state; a failed page holds its status above ePage_FailedBase.
    enum PageState : uint32_t {
        ePage_Free,
        ePage_Claimed,    // being decoded
        ePage_Decoded,    // in a lane page or the buffer, not yet delivered
        ePage_Copying,    // being copied into the reader's buffer
        ePage_Delivered,  // in the reader's buffer
        ePage_Cancelled,
        ePage_FailedBase
    };

    ContainerReadAhead(const Ptr<DataStreamContainerImpl>& state, const Ptr<DataStream>& source, uint32_t firstPage,
                       uint32_t pageCount, uint8_t* buffer, uint64_t bufferBytes, int32_t priority, float deadline);
    ~ContainerReadAhead();
    ContainerReadAhead(const ContainerReadAhead&) = delete;
    ContainerReadAhead& operator=(const ContainerReadAhead&) = delete;

    bool Claim(uint32_t index);
    // The reader's buffer for page `index`, or null while it is not known or the page lies
    // past the request.
    uint8_t* DestinationOf(uint32_t index) const;
    // Decodes claimed page `index` into `output` (lane page `slot`'s memory, the buffer or the
    // reader's buffer) and publishes the outcome; a page decoded elsewhere than the reader's
    // buffer is then delivered or cancelled when that is already due.
    void DecodeClaimed(ContainerPageDecoder& decoder, uint32_t index, uint8_t* output,
                       std::atomic<uint32_t>* slot, bool delivered);
    // Gives back the lane page page `index` sits in, if any.
    void FreeSlot(uint32_t index);
    void Publish(uint32_t index, uint32_t state);
    // Waits while page `index` is being decoded or copied; its state after.
    uint32_t WaitSettled(uint32_t index);

    std::atomic<int32_t> mRefCount{1};
    Ptr<DataStreamContainerImpl> mpState;
    Ptr<DataStream> mpSource;
    uint32_t mFirstPage;
    uint32_t mPageCount;
    uint8_t* mpBuffer;
    uint64_t mBufferBytes;
    int32_t mPriority;
    float mDeadline;
    std::atomic<uint32_t> mNextFront{0};
    std::atomic<uint8_t*> mpDestination{nullptr};  // the reader's buffer once it is given
    std::atomic<uint32_t> mDestinationPages{0};   // how many pages the reader takes
    std::atomic<bool> mbDropped{false};
    std::atomic<uint32_t> mPages[kMaxPages] = {};
    // Where each page was decoded, and whether into a lane page, written before the page's
    // state is published; the busy flag of that lane page until whoever delivers or cancels
    // the page gives it back.
    uint8_t* mpOutputs[kMaxPages] = {};
    bool mbInLane[kMaxPages] = {};
    std::atomic<uint32_t>* mpSlots[kMaxPages] = {};
};

// A few pages of memory for one of a queue's jobs at a time. Only the lane's job takes them;
// whoever delivers or cancels the page in one gives it back.
class ContainerReadAheadLane {
public:
    static constexpr int32_t kSlotCount = 4;

    ContainerReadAheadLane() = default;
    ~ContainerReadAheadLane();
    ContainerReadAheadLane(const ContainerReadAheadLane&) = delete;
    ContainerReadAheadLane& operator=(const ContainerReadAheadLane&) = delete;

    // A free lane page of `pageSize` bytes, made on first use, and its busy flag (set) in
    // *pOutBusy. Null when every page is in use, or without memory.
    uint8_t* TakeSlot(uint32_t pageSize, std::atomic<uint32_t>** pOutBusy);

    // The job's own record of the pages it left in the lane, so that it can deliver them once
    // the reader gives its buffer: each entry holds a reference to its read-ahead.
    void Remember(ContainerReadAhead* readAhead, uint32_t index);
    // Delivers the remembered pages whose reader's buffer is known and forgets those that are
    // no longer waiting.
    void CopyOutRemembered();
    // Forgets every remembered page (the job ends; the reader delivers what is left).
    void ForgetAll();

private:
    uint8_t* mpBytes = nullptr;
    uint32_t mPageSize = 0;
    std::atomic<uint32_t> mBusy[kSlotCount] = {};
    ContainerReadAhead* mpRemembered[kSlotCount] = {};
    uint32_t mRememberedPage[kSlotCount] = {};
    int32_t mRememberedCount = 0;
};

// The read-aheads of one stream waiting to be decoded, oldest first, and the jobs decoding
// them.
class ContainerReadAheadQueue {
public:
    static constexpr int32_t kMaxQueued = 4;
    static constexpr int32_t kMaxJobs = 16;

    // Starts empty with one reference for the caller.
    ContainerReadAheadQueue() = default;

    // Queues `readAhead` (taking a reference of its own) and starts jobs while fewer than
    // `maxJobs` (at most kMaxJobs) are running. False, with nothing queued, when the queue is
    // full.
    bool Add(ContainerReadAhead* readAhead, int32_t maxJobs);
    // Drops every queued read-ahead: the jobs end once their pages in progress are done.
    void Clear();
    // A job's loop on lane `lane`: decodes the queued read-aheads in turn until none is left.
    void Work(JobWorker* worker, int32_t lane);
    // The reader's help while it waits for `current`: decodes one page of a queued read-ahead
    // after it; false when there is none to decode.
    bool HelpWithNext(const ContainerReadAhead* current, JobWorker* worker);

    void AddRef() { mRefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();

private:
    ~ContainerReadAheadQueue();
    ContainerReadAheadQueue(const ContainerReadAheadQueue&) = delete;
    ContainerReadAheadQueue& operator=(const ContainerReadAheadQueue&) = delete;

    // The oldest read-ahead with pages left to claim (with a reference for the caller); those
    // before it leave the queue. Null when none is left; then, given `pOutEnded`, the job of
    // `lane` ends (and *pOutEnded is set), all under one lock so that a read-ahead added
    // meanwhile still finds a job.
    ContainerReadAhead* TakeWork(int32_t lane, bool* pOutEnded);
    // Under the lock: a lane no job runs on, taken.
    int32_t TakeLaneLocked();

    std::atomic<int32_t> mRefCount{1};
    CriticalSection mLock{4000};
    ContainerReadAhead* mpQueued[kMaxQueued] = {};
    int32_t mQueuedCount = 0;
    int32_t mRunningJobs = 0;
    uint32_t mBusyLanes = 0;  // a bit per lane a job runs on
    // The lanes outlive the read-aheads: every holder of a read-ahead (its reader, the
    // stream, the queue's jobs) holds the queue too.
    ContainerReadAheadLane mLanes[kMaxJobs];
};
