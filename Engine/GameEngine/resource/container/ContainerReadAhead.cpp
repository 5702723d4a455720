/*
 * Decodes runs of container pages on background jobs before a reader asks for them, then hands
 * them over. A queue holds the read-aheads in order and its jobs work on the front one, taking
 * pages from the first up, while the reader takes free pages from the last down. An atomic state
 * per page settles who decodes, copies or cancels it. Until Serve names a destination, decoded
 * pages wait in a slot of the job's lane or in the read-ahead's own buffer; afterwards they are
 * decoded straight into place. Reference counts keep read-aheads and the queue alive while jobs
 * use them.
 */
#include "resource/container/ContainerReadAhead.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/memory/EngineHeap.h"
#include "resource/container/ContainerPageDecoder.h"
#include "resource/container/DataStream_Container.h"
#include "resource/streams/base/IOJobs.h"

namespace {

// One of a queue's jobs; nobody waits for it.
class ContainerReadAheadJob final : public DataStreamJob {
public:
    ContainerReadAheadJob(ContainerReadAheadQueue* queue, int32_t lane, int32_t priority, float deadline)
        : DataStreamJob(0, eIOJobLane_Work, priority, deadline, 0), mpQueue(queue), mLane(lane) {
        // Nobody waits for the job, so this reference is what keeps the queue, and the lane the
        // job works in, alive until the job is destroyed.
        mpQueue->AddRef();
    }
    ~ContainerReadAheadJob() override { mpQueue->Release(); }

    Job* Execute(JobWorker* worker) override {
        mpQueue->Work(worker, mLane);
        return Finish(eDataStreamStatus_Ok);
    }

private:
    ContainerReadAheadQueue* mpQueue;
    int32_t mLane;
};

}  // namespace

// =============================================================================================
// ContainerReadAhead

ContainerReadAhead* ContainerReadAhead::Create(const Ptr<DataStreamContainerImpl>& state,
                                               const Ptr<DataStream>& source, uint32_t firstPage, uint32_t pageCount,
                                               int32_t priority, float deadline) {
    if (pageCount == 0 || pageCount > kMaxPages)
        return nullptr;
    uint64_t bufferBytes = 0;
    uint8_t* buffer = state->TakeReadAheadBuffer(uint64_t(pageCount) * state->GetPageSize(), &bufferBytes);
    if (!buffer)
        return nullptr;
    ContainerReadAhead* readAhead = new ContainerReadAhead(state, source, firstPage, pageCount, buffer, bufferBytes,
                                                           priority, deadline);
    // Until the constructor has taken the buffer no destructor will return it, so a failed
    // allocation has to hand it back here.
    if (!readAhead)
        state->ReturnReadAheadBuffer(buffer, bufferBytes);
    return readAhead;
}

ContainerReadAhead::ContainerReadAhead(const Ptr<DataStreamContainerImpl>& state, const Ptr<DataStream>& source,
                                       uint32_t firstPage, uint32_t pageCount, uint8_t* buffer, uint64_t bufferBytes,
                                       int32_t priority, float deadline)
    : mpState(state),
      mpSource(source),
      mFirstPage(firstPage),
      mPageCount(pageCount),
      mpBuffer(buffer),
      mBufferBytes(bufferBytes),
      mPriority(priority),
      mDeadline(deadline) {}

ContainerReadAhead::~ContainerReadAhead() {
    // Every decoder held a reference while it decoded: the lane pages of pages nobody
    // delivered are free to go back.
    for (uint32_t i = 0; i < mPageCount; ++i)
        FreeSlot(i);
    mpState->ReturnReadAheadBuffer(mpBuffer, mBufferBytes);
}

void ContainerReadAhead::Release() {
    // Acquire and release together let the thread that deletes see all writes the other holders
    // made before they let go.
    if (mRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

// Of several threads trying for a free page one wins. The winner has to go on to DecodeClaimed,
// which publishes an outcome on all its paths; a page left claimed would keep WaitSettled asleep.
bool ContainerReadAhead::Claim(uint32_t index) {
    uint32_t expected = ePage_Free;
    return mPages[index].compare_exchange_strong(expected, ePage_Claimed, std::memory_order_acq_rel);
}

uint8_t* ContainerReadAhead::DestinationOf(uint32_t index) const {
    // Null before Serve has named a destination, and for pages past the count it asked for: after
    // a Serve of 3 pages out of 8, page 3 and later ones still go to a slot or the buffer. Serve
    // stores the count before the pointer, so whoever sees the pointer sees its count as well,
    // despite the relaxed load.
    uint8_t* destination = mpDestination.load(std::memory_order_seq_cst);
    if (!destination || index >= mDestinationPages.load(std::memory_order_relaxed))
        return nullptr;
    return destination + uint64_t(index) * mpState->GetPageSize();
}

void ContainerReadAhead::Publish(uint32_t index, uint32_t state) {
    mPages[index].store(state, std::memory_order_seq_cst);
    mPages[index].notify_all();
}

void ContainerReadAhead::FreeSlot(uint32_t index) {
    // Pages decoded into the buffer or the destination have no slot, and the exchange makes a
    // second call harmless. The caller must own the page at this point, as mpSlots is not atomic.
    // The release store pairs with the acquire in TakeSlot: the next page goes into the slot after
    // the last read of this one.
    if (std::atomic<uint32_t>* busy = std::exchange(mpSlots[index], nullptr))
        busy->store(0, std::memory_order_release);
}

void ContainerReadAhead::DecodeClaimed(ContainerPageDecoder& decoder, uint32_t index, uint8_t* output,
                                       std::atomic<uint32_t>* slot, bool delivered) {
    // Plain fields, written while the page is claimed and before it is published, so a thread that
    // sees ePage_Decoded may read them. `delivered` says that `output` already is the destination
    // and no copy is due.
    mpOutputs[index] = output;
    mpSlots[index] = slot;
    mbInLane[index] = slot != nullptr;
    const int32_t status = decoder.DecodeRun(mFirstPage + index, 1, output);
    if (status != eDataStreamStatus_Ok) {
        FreeSlot(index);
        // The status travels inside the page state: a failed read, status 2, is stored as
        // ePage_FailedBase + 2, and Serve subtracts the base again.
        Publish(index, uint32_t(ePage_FailedBase) + uint32_t(status));
        return;
    }
    if (delivered) {
        Publish(index, ePage_Delivered);
        return;
    }
    Publish(index, ePage_Decoded);
    // Drop and Serve set their flag or buffer before they look at the pages, and this looks
    // at both after publishing: a page is never left behind by both sides.
    if (mbDropped.load(std::memory_order_seq_cst)) {
        uint32_t expected = ePage_Decoded;
        // Drop or a copying reader may have taken the page since it was published. Whoever wins
        // the exchange frees the slot, so it is freed once.
        if (mPages[index].compare_exchange_strong(expected, ePage_Cancelled, std::memory_order_acq_rel)) {
            FreeSlot(index);
            mPages[index].notify_all();
        }
        return;
    }
    CopyOut(index);
}

bool ContainerReadAhead::CopyOut(uint32_t index) {
    uint8_t* to = DestinationOf(index);
    uint32_t expected = ePage_Decoded;
    // ePage_Copying shuts out a second copier and a cancelling Drop while the bytes are being
    // read. False means there is no destination yet or another thread has the page.
    if (!to || !mPages[index].compare_exchange_strong(expected, ePage_Copying, std::memory_order_acq_rel))
        return false;
    std::memcpy(to, mpOutputs[index], mpState->GetPageSize());
    // The slot is given up after the copy, as a job may refill it at once. Publishing comes last,
    // because Serve may return, and its caller use the bytes, as soon as the page counts as
    // delivered.
    FreeSlot(index);
    Publish(index, ePage_Delivered);
    return true;
}

bool ContainerReadAhead::IsWaitingInLane(uint32_t index) const {
    // The state is tested first: mbInLane is a plain field, valid once the page is published.
    // mpSlots could not answer this, since whoever copies the page clears it.
    return mPages[index].load(std::memory_order_acquire) == ePage_Decoded && mbInLane[index];
}

void ContainerReadAhead::Decode(JobWorker* worker, ContainerReadAheadLane& lane) {
    ContainerPageDecoder decoder(*mpState, mpSource.Get(), mPriority, mDeadline, worker);
    const uint64_t pageSize = mpState->GetPageSize();
    // A page this job cannot claim was taken by the reader or cancelled.
    for (uint32_t i = mNextFront.fetch_add(1, std::memory_order_relaxed); i < mPageCount;
         i = mNextFront.fetch_add(1, std::memory_order_relaxed)) {
        if (!Claim(i))
            continue;
        lane.CopyOutRemembered();  // between pages: the job's earlier pages whose buffer came
        if (uint8_t* to = DestinationOf(i)) {
            DecodeClaimed(decoder, i, to, nullptr, true);
            continue;
        }
        std::atomic<uint32_t>* busy = nullptr;
        uint8_t* slot = lane.TakeSlot(uint32_t(pageSize), &busy);
        // Without a free slot, or with a page size other than the lane's, the page goes to its own
        // place in the buffer. No other page uses that place, so it needs no busy flag. With pages
        // of 65536 bytes, page 3 starts at 196608.
        DecodeClaimed(decoder, i, slot ? slot : mpBuffer + i * pageSize, busy, false);
        // By now the page may have failed, or been delivered or cancelled; what is left for the
        // job to deliver later is a page still waiting in its lane.
        if (slot && IsWaitingInLane(i))
            lane.Remember(this, i);
    }
}

bool ContainerReadAhead::HelpWithOnePage(JobWorker* worker) {
    // Goes from the last page down, away from the jobs that count up through mNextFront. The
    // relaxed look merely skips taken pages cheaply; Claim decides. The result goes to the buffer
    // because a helping reader has no lane.
    for (uint32_t i = mPageCount; i-- > 0;) {
        if (mPages[i].load(std::memory_order_relaxed) != ePage_Free || !Claim(i))
            continue;
        ContainerPageDecoder decoder(*mpState, mpSource.Get(), mPriority, mDeadline, worker);
        if (uint8_t* to = DestinationOf(i))
            DecodeClaimed(decoder, i, to, nullptr, true);
        else
            DecodeClaimed(decoder, i, mpBuffer + uint64_t(i) * mpState->GetPageSize(), nullptr, false);
        return true;
    }
    return false;
}

uint32_t ContainerReadAhead::WaitSettled(uint32_t index) {
    uint32_t state = mPages[index].load(std::memory_order_acquire);
    // The wait ends on any change of state, so the state is loaded again: a claimed page may have
    // become decoded, which is returned, or be in the middle of a copy, which is waited for too.
    while (state == ePage_Claimed || state == ePage_Copying) {
        mPages[index].wait(state, std::memory_order_acquire);
        state = mPages[index].load(std::memory_order_acquire);
    }
    return state;
}

int32_t ContainerReadAhead::Serve(uint32_t count, uint8_t* destination, JobWorker* worker,
                                  ContainerReadAheadQueue* queue) {
    count = std::min(count, mPageCount);
    const uint64_t pageSize = mpState->GetPageSize();
    // The count goes first; the sequentially consistent store of the pointer then publishes both
    // to the jobs.
    mDestinationPages.store(count, std::memory_order_relaxed);
    mpDestination.store(destination, std::memory_order_seq_cst);
    ContainerPageDecoder decoder(*mpState, mpSource.Get(), mPriority, mDeadline, worker);
    // From the back, the pages no job has reached, straight into the destination.
    uint32_t end = count;
    // Stops at the first page somebody else has. If jobs hold pages 0 to 2 of 8, the reader
    // decodes 7 down to 3 here.
    while (end > 0 && Claim(end - 1)) {
        --end;
        DecodeClaimed(decoder, end, destination + end * pageSize, nullptr, true);
    }
    // The rest are being decoded, or wait in a lane or the buffer. A job delivers its lane's
    // pages after the page it is on, so the reader first spends that time on a later
    // read-ahead; pages in the buffer (decoded by the reader last time) it copies at once.
    bool helped = false;
    for (;;) {
        int32_t inBuffer = -1;
        int32_t inLane = -1;
        int32_t busy = -1;
        for (uint32_t i = 0; i < count; ++i) {
            // Free pages can remain below the point where the first loop stopped: when
            // HelpWithOnePage took the last page earlier, that loop ended at once and left the
            // ones before it.
            if (mPages[i].load(std::memory_order_seq_cst) == ePage_Free && Claim(i))
                DecodeClaimed(decoder, i, destination + i * pageSize, nullptr, true);
            const uint32_t state = mPages[i].load(std::memory_order_seq_cst);
            if (state == ePage_Decoded)
                (IsWaitingInLane(i) ? inLane : inBuffer) = int32_t(i);
            else if (state == ePage_Claimed || state == ePage_Copying)
                busy = int32_t(i);
        }
        if (inBuffer >= 0) {
            CopyOut(uint32_t(inBuffer));
        } else if (inLane >= 0 && helped) {
            CopyOut(uint32_t(inLane));
        } else if ((inLane >= 0 || busy >= 0) && queue && queue->HelpWithNext(this, worker)) {
            // From now on a page waiting in a lane is copied by the reader itself instead of being
            // left to its job for longer.
            helped = true;
        } else if (inLane >= 0) {
            CopyOut(uint32_t(inLane));
        } else if (busy >= 0) {
            // Sleeps when there is nothing to copy and nothing to help with; the next round looks
            // at all pages again, as others may have moved meanwhile.
            WaitSettled(uint32_t(busy));
        } else {
            // Reached when no page is free, claimed, copying or waiting. A failed page does not
            // end the loop early, because jobs could still be writing other pages into the
            // destination after the return.
            break;
        }
    }
    int32_t status = eDataStreamStatus_Ok;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t state = mPages[i].load(std::memory_order_acquire);
        if (state >= ePage_FailedBase)
            status = std::max(status, int32_t(state - ePage_FailedBase));
    }
    return status;
}

void ContainerReadAhead::Drop() {
    mbDropped.store(true, std::memory_order_seq_cst);
    // Free and decoded pages are cancelled here. A claimed page stays with its decoder, which
    // looks at mbDropped after publishing and cancels the page itself.
    for (uint32_t i = 0; i < mPageCount; ++i) {
        uint32_t expected = ePage_Free;
        if (mPages[i].compare_exchange_strong(expected, ePage_Cancelled, std::memory_order_acq_rel))
            continue;
        expected = ePage_Decoded;
        if (mPages[i].compare_exchange_strong(expected, ePage_Cancelled, std::memory_order_acq_rel)) {
            FreeSlot(i);
            mPages[i].notify_all();
        }
    }
    // Jobs pass over it from now on; one that took an index before still finds the page taken.
    mNextFront.store(mPageCount, std::memory_order_relaxed);
    // Has to be last, since it may delete this object. When Clear drops a read-ahead, this gives
    // up the reference Add took.
    Release();
}

// =============================================================================================
// ContainerReadAheadLane

ContainerReadAheadLane::~ContainerReadAheadLane() {
    ForgetAll();
    if (mpBytes)
        EngineHeap::Free(mpBytes);
}

uint8_t* ContainerReadAheadLane::TakeSlot(uint32_t pageSize, std::atomic<uint32_t>** pOutBusy) {
    // The first page size asked for is the lane's for good; another size gets null and the caller
    // uses the buffer. A failed allocation is tried again at the next call.
    if (!mpBytes) {
        mpBytes = static_cast<uint8_t*>(
            EngineHeap::AllocAligned(uint64_t(pageSize) * kSlotCount, HeapAllocDesc{eHeap_GP1, 64}));
        mPageSize = pageSize;
    }
    if (!mpBytes || pageSize != mPageSize)
        return nullptr;
    for (int32_t slot = 0; slot < kSlotCount; ++slot) {
        if (mBusy[slot].load(std::memory_order_acquire) == 0) {
            // No exchange is needed: one job at a time holds the lane, and other threads do no
            // more than clear the flag.
            mBusy[slot].store(1, std::memory_order_relaxed);
            *pOutBusy = &mBusy[slot];
            return mpBytes + uint64_t(slot) * pageSize;
        }
    }
    return nullptr;
}

void ContainerReadAheadLane::Remember(ContainerReadAhead* readAhead, uint32_t index) {
    if (mRememberedCount == kSlotCount)
        CopyOutRemembered();
    // All remembered pages still lack a destination.
    if (mRememberedCount == kSlotCount)
        return;  // the reader delivers it
    // The reference keeps the read-ahead, and so the page's state, valid until the lane forgets
    // it, even if the queue drops it.
    readAhead->AddRef();
    mpRemembered[mRememberedCount] = readAhead;
    mRememberedPage[mRememberedCount] = index;
    ++mRememberedCount;
}

void ContainerReadAheadLane::CopyOutRemembered() {
    int32_t kept = 0;
    for (int32_t i = 0; i < mRememberedCount; ++i) {
        ContainerReadAhead* readAhead = mpRemembered[i];
        const uint32_t page = mRememberedPage[i];
        readAhead->CopyOut(page);
        // Still waiting means no destination has come, so the entry is kept and moved to the
        // front. Otherwise the page was copied here, by the reader, or cancelled. With three
        // entries of which the second waits, it moves to place 0 and the count becomes 1. `kept`
        // never passes `i`, so no unread entry is overwritten.
        if (readAhead->IsWaitingInLane(page)) {
            mpRemembered[kept] = readAhead;
            mRememberedPage[kept] = page;
            ++kept;
        } else {
            readAhead->Release();
        }
    }
    mRememberedCount = kept;
}

void ContainerReadAheadLane::ForgetAll() {
    // The pages stay decoded in their slots, which remain busy until the reader copies them or the
    // read-ahead is dropped or destroyed.
    for (int32_t i = 0; i < mRememberedCount; ++i)
        mpRemembered[i]->Release();
    mRememberedCount = 0;
}

// =============================================================================================
// ContainerReadAheadQueue

ContainerReadAheadQueue::~ContainerReadAheadQueue() {
    // Cancels waiting pages and frees their slots while the lanes still exist.
    Clear();
}

bool ContainerReadAheadQueue::Add(ContainerReadAhead* readAhead, int32_t maxJobs) {
    int32_t jobs = 0;
    int32_t lanes[kMaxJobs] = {};
    {
        CriticalSectionGuard guard(mLock);
        if (mQueuedCount == kMaxQueued)
            return false;
        // The queue's own reference, next to the caller's. The caller needs its own throughout the
        // call: priority and deadline are read below after the lock is left, when the queue may
        // have let go already.
        readAhead->AddRef();
        mpQueued[mQueuedCount++] = readAhead;
        // New jobs fill the room under the limit, with no more than one per page: limit 4, one
        // running and 2 pages give min(3, 2) = 2. A limit of 1 with 3 running gives -2, which the
        // next line turns into 0; the running jobs then find the read-ahead by themselves.
        jobs = std::min<int32_t>(std::min(maxJobs, kMaxJobs) - mRunningJobs, int32_t(readAhead->GetPageCount()));
        jobs = std::max(jobs, 0);
        for (int32_t i = 0; i < jobs; ++i)
            lanes[i] = TakeLaneLocked();
        // Counted in the same locked step that reserves the lanes, before the jobs exist, so
        // another Add cannot start too many.
        mRunningJobs += jobs;
    }
    for (int32_t i = 0; i < jobs; ++i) {
        ContainerReadAheadJob* job =
            new ContainerReadAheadJob(this, lanes[i], readAhead->GetPriority(), readAhead->GetDeadline());
        if (job) {
            StreamJobs::Submit(job);
            continue;
        }
        // Without memory for a job the others take its share, and the reader what is left.
        CriticalSectionGuard guard(mLock);
        --mRunningJobs;
        mBusyLanes &= ~(1u << lanes[i]);
    }
    return true;
}

int32_t ContainerReadAheadQueue::TakeLaneLocked() {
    int32_t lane = 0;
    // Needs mLock. A free bit exists because running jobs stay within kMaxJobs and hold one lane
    // each. With lanes 0 and 2 busy (binary 101) it takes lane 1 and leaves 111.
    while (mBusyLanes & (1u << lane))
        ++lane;
    mBusyLanes |= 1u << lane;
    return lane;
}

void ContainerReadAheadQueue::Clear() {
    ContainerReadAhead* dropped[kMaxQueued] = {};
    int32_t count = 0;
    {
        // The list is emptied under the lock and dropped outside it, for the same reason as the
        // releases in TakeWork. A job already decoding one of these holds its own reference.
        CriticalSectionGuard guard(mLock);
        count = mQueuedCount;
        std::copy(mpQueued, mpQueued + count, dropped);
        std::fill(mpQueued, mpQueued + count, nullptr);
        mQueuedCount = 0;
    }
    for (int32_t i = 0; i < count; ++i)
        dropped[i]->Drop();
}

ContainerReadAhead* ContainerReadAheadQueue::TakeWork(int32_t lane, bool* pOutEnded) {
    ContainerReadAhead* finished[kMaxQueued] = {};
    int32_t finishedCount = 0;
    ContainerReadAhead* work = nullptr;
    {
        CriticalSectionGuard guard(mLock);
        while (mQueuedCount > 0 && mpQueued[0]->IsClaimed()) {
            finished[finishedCount++] = mpQueued[0];
            std::copy(mpQueued + 1, mpQueued + mQueuedCount, mpQueued);
            mpQueued[--mQueuedCount] = nullptr;
        }
        if (mQueuedCount > 0) {
            // Stays in the queue, so several jobs can share the front read-ahead. The caller has
            // to release the reference taken here.
            work = mpQueued[0];
            work->AddRef();
        } else if (pOutEnded) {
            // The job ends; its lane is free for the next one.
            *pOutEnded = true;
            // Finding the queue empty and leaving the count happen under one lock. An Add
            // therefore either comes first and its work is found here, or comes later and sees
            // room for a new job.
            --mRunningJobs;
            mBusyLanes &= ~(1u << lane);
        }
    }
    // Released outside the lock: the last release returns the buffer under the state's lock.
    for (int32_t i = 0; i < finishedCount; ++i)
        finished[i]->Release();
    return work;
}

void ContainerReadAheadQueue::Work(JobWorker* worker, int32_t lane) {
    ContainerReadAheadLane& pages = mLanes[lane];
    for (;;) {
        while (ContainerReadAhead* readAhead = TakeWork(lane, nullptr)) {
            readAhead->Decode(worker, pages);
            readAhead->Release();
            pages.CopyOutRemembered();
        }
        // The reader delivers what is still waiting; then the job ends unless more came.
        pages.ForgetAll();
        bool ended = false;
        // The lane must be empty of remembered pages before this call: once `ended` is set,
        // another job may own the lane, and this one must not touch it again.
        if (ContainerReadAhead* more = TakeWork(lane, &ended)) {
            // This call was just a check; the loop above takes the work again with a reference of
            // its own.
            more->Release();
            continue;
        }
        return;
    }
}

bool ContainerReadAheadQueue::HelpWithNext(const ContainerReadAhead* current, JobWorker* worker) {
    ContainerReadAhead* candidates[kMaxQueued] = {};
    int32_t count = 0;
    {
        CriticalSectionGuard guard(mLock);
        for (int32_t i = 0; i < mQueuedCount; ++i) {
            if (mpQueued[i] != current && !mpQueued[i]->IsClaimed()) {
                // References are taken under the lock so that decoding, which is slow, can run
                // outside it without a candidate being deleted.
                mpQueued[i]->AddRef();
                candidates[count++] = mpQueued[i];
            }
        }
    }
    bool helped = false;
    for (int32_t i = 0; i < count; ++i) {
        // One page at most per call, from the earliest read-ahead that still has a free one, so
        // the reader soon gets back to its own pages. The loop goes on after that to release the
        // remaining candidates.
        if (!helped)
            helped = candidates[i]->HelpWithOnePage(worker);
        candidates[i]->Release();
    }
    return helped;
}

void ContainerReadAheadQueue::Release() {
    // Jobs hold references as well, so the last one may be a job's and not the owner's.
    if (mRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}
