#include "resource/container/DataStream_Container.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

#include "core/memory/EngineHeap.h"
#include "core/console/ErrorMacros.h"
#include "core/memory/KVAllocator.h"
#include "core/text/SymbolTable.h"
#include "resource/container/Compression.h"
#include "resource/container/ContainerFormat.h"
#include "resource/container/ContainerPageDecoder.h"
#include "resource/container/ContainerReadAhead.h"
#include "resource/streams/kinds/DataStreamBuffer.h"
#include "resource/container/DataStreamContainerCache.h"
#include "resource/streams/kinds/DataStreamCursor.h"
#include "resource/streams/kinds/DataStreamMemory.h"
#include "resource/streams/base/IOJobs.h"
#include "resource/streams/kinds/DataStreamNull.h"
#include "resource/streams/support/ScratchBuffer.h"

namespace {

constinit CriticalSection gDiskCacheLock;
ContainerDiskCacheLink gDiskCache;

ContainerDiskCacheLink CurrentDiskCache() {
    CriticalSectionGuard guard(gDiskCacheLock);
    return gDiskCache;
}

bool DiskCacheEnabled(const ContainerDiskCacheLink& link) {
    return link.mpIsEnabled && link.mpIsEnabled();
}

DataStream_Container* AsContainer(DataStream* stream) {
    return dynamic_cast<DataStream_Container*>(stream);
}

}  // namespace

void ContainerDiskCacheLink::Install(const ContainerDiskCacheLink* link) {
    CriticalSectionGuard guard(gDiskCacheLock);
    gDiskCache = link ? *link : ContainerDiskCacheLink();
}

// =============================================================================================
// DataStreamContainerImpl

DataStreamContainerImpl::DataStreamContainerImpl(const Ptr<DataStream>& source, uint64_t baseOffset,
                                                 uint64_t payloadSize)
    : mpOpenedSource(source), mpCurrentSource(source), mBaseOffset(baseOffset), mPlainPayloadSize(payloadSize) {
    CriticalSectionGuard guard(mLock);
    ReadSourceInfoLocked();
}

DataStreamContainerImpl::DataStreamContainerImpl(const Ptr<DataStream>& source, uint64_t baseOffset, uint32_t method,
                                                 uint32_t pageSize, DCArray<uint64_t>&& offsets, bool enciphered)
    : mpOpenedSource(source),
      mpCurrentSource(source),
      mBaseOffset(baseOffset),
      mMethod(method),
      mPageSize(pageSize),
      mbEnciphered(enciphered),
      mpCipher(enciphered ? BlowfishCipher::GetDefault() : Ptr<BlowfishCipher>()) {
    // DCArray has no move: take the elements over by copy (the table is read once).
    mOffsets = offsets;
    if (mOffsets.GetSize() == offsets.GetSize() && mOffsets.GetSize() > 0)
        mPageTable.SetSize(mOffsets.GetSize() - 1);
    CriticalSectionGuard guard(mLock);
    ReadSourceInfoLocked();
}

DataStreamContainerImpl::~DataStreamContainerImpl() {
    FreeReadAheadBuffers();
}

void DataStreamContainerImpl::ModifyRefCount(int32_t delta) {
    if (mRefCount.fetch_add(delta, std::memory_order_acq_rel) + delta == 0)
        delete this;
}

uint64_t DataStreamContainerImpl::GetPayloadSize() const {
    return IsPaged() ? uint64_t(mPageSize) * GetPageCount() : mPlainPayloadSize;
}

int32_t DataStreamContainerImpl::GetDeviceKind() const {
    CriticalSectionGuard guard(mLock);
    return mDeviceKind;
}

uint64_t DataStreamContainerImpl::GetPositionBase() const {
    CriticalSectionGuard guard(mLock);
    return mPositionBase;
}

Ptr<DataStream> DataStreamContainerImpl::GetCurrentSource() const {
    CriticalSectionGuard guard(mLock);
    return mpCurrentSource;
}

void DataStreamContainerImpl::ReadSourceInfoLocked() {
    DataStreamInfo info;
    if (mpCurrentSource)
        mpCurrentSource->GetInfo(info, 0);
    mDeviceKind = info.GetEffectiveKind();
    mPositionBase = info.mPositionBase;
}

Ptr<DataStream> DataStreamContainerImpl::GetCurrentSource(int32_t* pOutDeviceKind) const {
    CriticalSectionGuard guard(mLock);
    *pOutDeviceKind = mDeviceKind;
    return mpCurrentSource;
}

// =============================================================================================
// Page jobs

// Decodes a run of consecutive pages of one container in one job (see ContainerPageDecoder),
// after a read of the run's stored bytes or reading them itself from a memory-speed source.
// The output is the caller's buffer, or for a single page without one a page block of the
// cache. The result's done count is the run's plain size.
class ContainerPagesJob final : public DataStreamJob {
public:
    ContainerPagesJob(const Ptr<DataStreamContainerImpl>& state, uint32_t firstPage, uint32_t pageCount,
                      const Ptr<DataStream>& selfReadSource, void* destination, int32_t priority, float deadline)
        : DataStreamJob(selfReadSource ? 0u : uint32_t(eJobFlag_KeepDependencies), eIOJobLane_Work, priority,
                        deadline, 0),
          mpState(state),
          mpSource(selfReadSource),
          mFirstPage(firstPage),
          mPageCount(pageCount) {
        mOp.mpBuffer = destination;
        mOp.mSize = pageCount * state->GetPageSize();
        mOp.mPriority = priority;
        mOp.mDeadline = deadline;
    }

    Job* Execute(JobWorker* worker) override {
        mOp.mDone = 0;
        const DataStreamOp* input = nullptr;
        if (!mpSource) {
            if (const int32_t failure = GetPredecessorFailure())
                return Finish(failure);
            input = GetPredecessorResult();
            if (!input || !input->mpBuffer)
                return Finish(eDataStreamStatus_Failed);
        }
        if (!mOp.mpBuffer) {
            // The block goes back to the cache it came from, also after the cache's Destroy.
            KVAllocator* allocator = nullptr;
            mOp.mpBuffer = DataStreamContainerCache::AllocPageBlock(mpState->GetPageSize(), 16, &allocator);
            if (!mOp.mpBuffer)
                return Finish(eDataStreamStatus_NoMemory);
            mpOwnedAllocator = allocator;
            mpOwnedBuffer = mOp.mpBuffer;
        }
        ContainerPageDecoder decoder(*mpState, mpSource.Get(), mOp.mPriority, mOp.mDeadline, worker);
        const int32_t status =
            input ? decoder.DecodeRun(mFirstPage, mPageCount, static_cast<uint8_t*>(mOp.mpBuffer),
                                      static_cast<uint8_t*>(input->mpBuffer), input->mDone)
                  : decoder.DecodeRun(mFirstPage, mPageCount, static_cast<uint8_t*>(mOp.mpBuffer));
        if (status == eDataStreamStatus_Ok)
            mOp.mDone = mOp.mSize;
        return Finish(status);
    }

private:
    Ptr<DataStreamContainerImpl> mpState;
    Ptr<DataStream> mpSource;  // null: the predecessor read the run's stored bytes
    uint32_t mFirstPage;
    uint32_t mPageCount;
};

namespace {

// The whole pages of one request on a memory-speed source, decoded by several threads at once
// that claim them one at a time: page jobs on the workers and, for a synchronous read, the
// reading thread itself. A worker that starts late finds the pages taken by the others instead
// of holding the request up; the reader waits only for pages being decoded elsewhere.
class ClaimedPages {
public:
    ClaimedPages(const Ptr<DataStreamContainerImpl>& state, const Ptr<DataStream>& source, uint32_t firstPage,
                 uint32_t pageCount, uint8_t* destination, int32_t priority, float deadline)
        : mpState(state),
          mpSource(source),
          mFirstPage(firstPage),
          mPageCount(pageCount),
          mpDestination(destination),
          mPriority(priority),
          mDeadline(deadline),
          mPagesLeft(pageCount) {}

    void AddRef() { mRefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release() {
        if (mRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }

    // Claims and decodes pages until none is left; the bytes it decoded, and through
    // *pOutStatus the first failure among its pages.
    uint32_t Help(JobWorker* worker, int32_t* pOutStatus) {
        ContainerPageDecoder decoder(*mpState, mpSource.Get(), mPriority, mDeadline, worker);
        const uint32_t pageSize = mpState->GetPageSize();
        uint32_t done = 0;
        *pOutStatus = eDataStreamStatus_Ok;
        for (uint32_t i = mNextPage.fetch_add(1, std::memory_order_relaxed); i < mPageCount;
             i = mNextPage.fetch_add(1, std::memory_order_relaxed)) {
            const int32_t status = decoder.DecodeRun(mFirstPage + i, 1, mpDestination + uint64_t(i) * pageSize);
            if (status == eDataStreamStatus_Ok) {
                done += pageSize;
            } else {
                NoteFailure(status);
                if (*pOutStatus == eDataStreamStatus_Ok)
                    *pOutStatus = status;
            }
            if (mPagesLeft.fetch_sub(1, std::memory_order_acq_rel) == 1)
                mPagesLeft.notify_all();
        }
        return done;
    }

    // Waits until every page has been decoded; the largest failure status, or 0.
    int32_t WaitDone() {
        for (uint32_t left = mPagesLeft.load(std::memory_order_acquire); left != 0;
             left = mPagesLeft.load(std::memory_order_acquire)) {
            mPagesLeft.wait(left, std::memory_order_acquire);
        }
        return mStatus.load(std::memory_order_acquire);
    }

private:
    ~ClaimedPages() = default;

    void NoteFailure(int32_t status) {
        int32_t seen = mStatus.load(std::memory_order_relaxed);
        while (seen < status && !mStatus.compare_exchange_weak(seen, status, std::memory_order_acq_rel)) {
        }
    }

    std::atomic<int32_t> mRefCount{1};
    Ptr<DataStreamContainerImpl> mpState;
    Ptr<DataStream> mpSource;
    uint32_t mFirstPage;
    uint32_t mPageCount;
    uint8_t* mpDestination;
    int32_t mPriority;
    float mDeadline;
    std::atomic<uint32_t> mNextPage{0};
    std::atomic<uint32_t> mPagesLeft;
    std::atomic<int32_t> mStatus{eDataStreamStatus_Ok};
};

// A worker's share of claimed pages; its result's done count is the bytes it decoded.
class ClaimedPagesJob final : public DataStreamJob {
public:
    explicit ClaimedPagesJob(ClaimedPages* pages, int32_t priority, float deadline)
        : DataStreamJob(0, eIOJobLane_Work, priority, deadline, 0), mpPages(pages) {
        mpPages->AddRef();
    }
    ~ClaimedPagesJob() override { mpPages->Release(); }

    Job* Execute(JobWorker* worker) override {
        int32_t status = eDataStreamStatus_Ok;
        mOp.mDone = mpPages->Help(worker, &status);
        return Finish(status);
    }

private:
    ClaimedPages* mpPages;
};

}  // namespace

Ptr<DataStream> DataStreamContainerImpl::GetMemorySpeedSource() const {
    CriticalSectionGuard guard(mLock);
    return mDeviceKind == eDataStreamDevice_Memory ? mpCurrentSource : Ptr<DataStream>();
}

ContainerPagesJob* DataStreamContainerImpl::MakePagesJob(uint32_t firstPage, uint32_t pageCount, void* destination,
                                                         int32_t priority, float deadline, bool readsItself,
                                                         Ptr<DataStream>* pOutReadSource) {
    int32_t kind = eDataStreamDevice_Unknown;
    Ptr<DataStream> source = GetCurrentSource(&kind);
    if (!source)
        return nullptr;
    // Memory-speed sources are read by the page job itself: no read job, no buffer to hand on.
    if (kind == eDataStreamDevice_Memory)
        readsItself = true;
    if (!readsItself)
        *pOutReadSource = source;
    return new ContainerPagesJob(Ptr<DataStreamContainerImpl>(this), firstPage, pageCount,
                                 readsItself ? source : Ptr<DataStream>(), destination, priority, deadline);
}

JobHandleBase DataStreamContainerImpl::FetchPages(uint32_t firstPage, uint32_t pageCount, void* destination,
                                                  int32_t priority, float deadline) {
    Ptr<DataStream> readSource;
    ContainerPagesJob* job = MakePagesJob(firstPage, pageCount, destination, priority, deadline, false, &readSource);
    if (!job)
        return StreamJobs::Finished(eDataStreamStatus_NoMemory);
    if (!readSource)
        return StreamJobs::Submit(job);
    // One read of the run's stored bytes, which lie one after the other.
    DataStreamOp read;
    read.mOffset = mBaseOffset + GetStoredOffset(firstPage);
    read.mSize = GetStoredOffset(firstPage + pageCount) - GetStoredOffset(firstPage);
    read.mPriority = priority;
    read.mDeadline = deadline;
    return StreamJobs::SubmitAfter(job, readSource->AsyncRead(read));
}

JobHandleBase DataStreamContainerImpl::FetchPage(uint32_t page, void* destination, int32_t priority, float deadline) {
    return FetchPages(page, 1, destination, priority, deadline);
}

ContainerPagesJob* DataStreamContainerImpl::MakeCallerPagesJob(uint32_t firstPage, uint32_t pageCount,
                                                               void* destination, int32_t priority, float deadline) {
    return MakePagesJob(firstPage, pageCount, destination, priority, deadline, true, nullptr);
}

JobHandleBase DataStreamContainerImpl::FindCachedPage(uint32_t page) {
    DataStreamContainerCache* cache = DataStreamContainerCache::Get();
    ContainerCacheEntry* entry = nullptr;
    JobHandleBase job;
    {
        CriticalSectionGuard guard(mLock);
        if (page < uint32_t(mPageTable.GetSize()))
            entry = mPageTable[int(page)];
        if (entry)
            job = entry->mJob;
    }
    if (entry && cache) {
        CriticalSectionGuard guard(cache->GetEntryLock());
        if (entry->mpOwner.Get() == this && entry->mPage == int32_t(page))
            cache->Touch(entry);
    }
    return job;
}

JobHandleBase DataStreamContainerImpl::InstallCachedPage(const JobHandleBase& job, uint32_t page) {
    DataStreamContainerCache* cache = DataStreamContainerCache::Get();
    if (!cache || page >= uint32_t(mPageTable.GetSize()))
        return job;
    ContainerCacheEntry* entry = nullptr;
    Ptr<DataStreamContainerImpl> previousOwner;
    int32_t previousPage = -1;
    {
        CriticalSectionGuard guard(cache->GetEntryLock());
        entry = cache->TakeLeastRecent();
        if (!entry)
            return job;  // every entry is in the middle of an install: serve the page uncached
        previousOwner = static_cast<Ptr<DataStreamContainerImpl>&&>(entry->mpOwner);
        previousPage = entry->mPage;
        entry->mPage = -1;
    }
    if (previousOwner)
        previousOwner->ForgetEntry(entry, previousPage);
    previousOwner.Reset();
    // The old page job goes now; its block returns to the cache.
    entry->mJob = job;

    JobHandleBase result;
    bool lost = false;
    {
        CriticalSectionGuard guard(mLock);
        ContainerCacheEntry*& slot = mPageTable[int(page)];
        if (slot) {
            result = slot->mJob;  // another thread cached this page meanwhile
            lost = true;
        } else {
            slot = entry;
            {
                CriticalSectionGuard entryGuard(cache->GetEntryLock());
                entry->mpOwner = this;
                entry->mPage = int32_t(page);
            }
            cache->PutMostRecent(entry);
            result = job;
        }
    }
    if (lost) {
        entry->mJob.Reset();
        cache->PutLeastRecent(entry);
    }
    return result;
}

bool DataStreamContainerImpl::IsPageCached(uint32_t page) const {
    CriticalSectionGuard guard(mLock);
    return page < uint32_t(mPageTable.GetSize()) && mPageTable[int(page)] != nullptr;
}

void DataStreamContainerImpl::NoteUndecodablePage(uint32_t page) const {
    CriticalSectionGuard guard(mUndecodableLock);
    for (const uint32_t noted : mUndecodablePages) {
        if (noted == page)
            return;
    }
    mUndecodablePages.AddElement(page);
}

int64_t DataStreamContainerImpl::FindUndecodablePage(uint32_t first, uint32_t last) const {
    CriticalSectionGuard guard(mUndecodableLock);
    int64_t found = -1;
    for (const uint32_t noted : mUndecodablePages) {
        if (noted >= first && noted <= last && (found < 0 || noted < found))
            found = noted;
    }
    return found;
}

void DataStreamContainerImpl::ForgetEntry(ContainerCacheEntry* entry, int32_t page) {
    CriticalSectionGuard guard(mLock);
    if (page >= 0 && page < mPageTable.GetSize() && mPageTable[page] == entry)
        mPageTable[page] = nullptr;
}

void DataStreamContainerImpl::OnStreamClosed() {
    if (mOpenStreams.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    ResetSource();
    FreeReadAheadBuffers();
    DataStreamContainerCache* cache = DataStreamContainerCache::Get();
    if (!cache)
        return;
    // The pages stay decoded until their entries are reused, but they are reused first.
    CriticalSectionGuard guard(mLock);
    for (ContainerCacheEntry*& slot : mPageTable) {
        ContainerCacheEntry* entry = slot;
        if (!entry)
            continue;
        slot = nullptr;
        CriticalSectionGuard entryGuard(cache->GetEntryLock());
        if (entry->mpOwner.Get() != this)
            continue;
        entry->mpOwner.Reset();  // this stream still holds the state: never the last reference
        entry->mPage = -1;
        cache->Demote(entry);
    }
}

uint8_t* DataStreamContainerImpl::TakeReadAheadBuffer(uint64_t bytes, uint64_t* pOutBytes) {
    {
        CriticalSectionGuard guard(mLock);
        for (ReadAheadBuffer& kept : mReadAheadBuffers) {
            if (kept.mpBytes && kept.mSize >= bytes) {
                *pOutBytes = kept.mSize;
                return std::exchange(kept.mpBytes, nullptr);
            }
        }
    }
    *pOutBytes = bytes;
    return static_cast<uint8_t*>(EngineHeap::AllocAligned(bytes, HeapAllocDesc{eHeap_GP1, 64}));
}

void DataStreamContainerImpl::ReturnReadAheadBuffer(uint8_t* buffer, uint64_t bytes) {
    {
        CriticalSectionGuard guard(mLock);
        if (GetOpenStreams() > 0) {
            for (ReadAheadBuffer& kept : mReadAheadBuffers) {
                if (!kept.mpBytes) {
                    kept = ReadAheadBuffer{buffer, bytes};
                    return;
                }
            }
        }
    }
    EngineHeap::Free(buffer);
}

void DataStreamContainerImpl::FreeReadAheadBuffers() {
    ReadAheadBuffer freed[kKeptReadAheadBuffers];
    {
        CriticalSectionGuard guard(mLock);
        for (int i = 0; i < kKeptReadAheadBuffers; ++i)
            freed[i] = std::exchange(mReadAheadBuffers[i], ReadAheadBuffer{});
    }
    for (const ReadAheadBuffer& buffer : freed) {
        if (buffer.mpBytes)
            EngineHeap::Free(buffer.mpBytes);
    }
}

bool DataStreamContainerImpl::SetCacheMode(int32_t mode) {
    Ptr<DataStream> opened;
    {
        CriticalSectionGuard guard(mLock);
        if (mpCurrentSource != mpOpenedSource)
            return false;
        opened = mpOpenedSource;
    }
    if (mode == 0) {
        Ptr<DataStream> copy = DataStreamMemory::LoadStream(opened);
        KV_FAIL_COND_V_MSG(!copy, false, "Container source could not be copied into memory");
        CriticalSectionGuard guard(mLock);
        mpCurrentSource = copy;
        mCacheMode = 0;
        ReadSourceInfoLocked();
        return true;
    }
    const ContainerDiskCacheLink link = CurrentDiskCache();
    if (!DiskCacheEnabled(link) || !link.mpRequest || !link.mpRequest(this, opened->GetAddress(), mode))
        return false;
    CriticalSectionGuard guard(mLock);
    mCacheMode = mode;
    return true;
}

void DataStreamContainerImpl::ResetSource() {
    int32_t mode = kNoCacheMode;
    {
        CriticalSectionGuard guard(mLock);
        mode = mCacheMode;
    }
    const ContainerDiskCacheLink link = CurrentDiskCache();
    if ((mode == 1 || mode == 2) && DiskCacheEnabled(link) && link.mpCancel)
        link.mpCancel(this);
    CriticalSectionGuard guard(mLock);
    mpCurrentSource = mpOpenedSource;
    mCacheMode = kNoCacheMode;
    ReadSourceInfoLocked();
}

int32_t DataStreamContainerImpl::GetCacheMode() const {
    CriticalSectionGuard guard(mLock);
    return mCacheMode;
}

int32_t DataStreamContainerImpl::QueryDiskCacheState() {
    const ContainerDiskCacheLink link = CurrentDiskCache();
    return link.mpQueryState ? link.mpQueryState(this) : 0;
}

void DataStreamContainerImpl::SwitchDiskCacheToSynchronous() {
    {
        CriticalSectionGuard guard(mLock);
        if (mCacheMode != 2)
            return;
        mCacheMode = 1;
    }
    const ContainerDiskCacheLink link = CurrentDiskCache();
    if (link.mpSwitchToSynchronous)
        link.mpSwitchToSynchronous(this);
}

void DataStreamContainerImpl::SetSource(const Ptr<DataStream>& source) {
    CriticalSectionGuard guard(mLock);
    mpCurrentSource = source ? source : mpOpenedSource;
    ReadSourceInfoLocked();
}

void DataStreamContainerImpl::UseOpenedSource() {
    SetSource(Ptr<DataStream>());
}

// =============================================================================================
// Reading pages

namespace {

// Pages the reading thread decodes itself once the request's other jobs are on their way: a
// run of whole pages, or a partial page, decoded into its cache block and copied out after.
struct CallerPage {
    ContainerPagesJob* mpJob = nullptr;
    JobHandleBase mHandle;  // keeps the job and its result past the run
    bool mbPartial = false;
    uint8_t* mpDestination = nullptr;
    uint32_t mOffset = 0;
    uint32_t mLength = 0;
};

// The page work of one request: the handles of the jobs it waits for, what was copied at once
// and the first immediate error; for a synchronous read, the work its thread does itself.
struct PageRequest {
    DCArray<JobHandleBase> mJobs;
    uint32_t mCopied = 0;
    int32_t mError = eDataStreamStatus_Ok;
    bool mbCallerDecodes = false;
    // Whole pages found in the page cache are copied from there (a synchronous reader of a
    // source slower than memory, whose pages may have been decoded ahead).
    bool mbUsesCachedWholePages = false;
    CallerPage mCallerPage;
    ClaimedPages* mpClaimedPages = nullptr;  // whole pages the caller helps decode (one reference)
    uint32_t mClaimedBytes = 0;
    ContainerReadAhead* mpReadAhead = nullptr;  // decoded ahead for this request (one reference)
    uint8_t* mpReadAheadDestination = nullptr;
    uint32_t mReadAheadPages = 0;  // of the read-ahead's pages, those the request takes
};

// Makes pages of a synchronous request the reading thread's own (see RunCallerPage): the job
// reads the stored bytes itself through the source's synchronous read, so a small read costs
// no hand-over to a worker and back. Only the request's first such job. A partial page
// (`length` below the page size) is installed in the page cache first; false when another
// thread's job for it won, whose handle is then in *pOutInstalled.
bool TakeCallerPages(DataStreamContainerImpl& state, uint32_t firstPage, uint32_t pageCount, uint32_t inPage,
                     uint32_t length, uint8_t* destination, int32_t priority, float deadline, PageRequest* pRequest,
                     JobHandleBase* pOutInstalled) {
    if (!pRequest->mbCallerDecodes || pRequest->mCallerPage.mpJob)
        return false;
    const bool partial = pageCount == 1 && length < state.GetPageSize();
    ContainerPagesJob* job =
        state.MakeCallerPagesJob(firstPage, pageCount, partial ? nullptr : destination, priority, deadline);
    if (!job)
        return false;
    JobHandleBase handle(job);
    if (partial) {
        JobHandleBase installed = state.InstallCachedPage(handle, firstPage);
        if (!(installed == handle)) {
            handle.Reset();
            StreamJobs::Discard(job);
            *pOutInstalled = static_cast<JobHandleBase&&>(installed);
            return false;
        }
    }
    CallerPage& caller = pRequest->mCallerPage;
    caller.mpJob = job;
    caller.mHandle = static_cast<JobHandleBase&&>(handle);
    caller.mbPartial = partial;
    caller.mpDestination = destination;
    caller.mOffset = inPage;
    caller.mLength = length;
    return true;
}

// Runs the caller's page job (on this thread when the work lane has room, else on a worker
// while this thread waits) and accounts for it.
void RunCallerPage(PageRequest* pRequest, JobWorker* worker) {
    CallerPage& caller = pRequest->mCallerPage;
    if (!caller.mpJob)
        return;
    const int32_t status = StreamJobs::RunNow(caller.mpJob, worker);
    caller.mpJob = nullptr;
    const DataStreamOp* decoded = static_cast<const DataStreamOp*>(caller.mHandle.GetResult());
    if (status > 0) {
        pRequest->mError = status;
    } else if (!decoded || uint64_t(caller.mOffset) + caller.mLength > decoded->mDone) {
        pRequest->mError = eDataStreamStatus_Failed;
    } else if (pRequest->mError == eDataStreamStatus_Ok) {
        if (caller.mbPartial) {
            std::memcpy(caller.mpDestination, static_cast<const uint8_t*>(decoded->mpBuffer) + caller.mOffset,
                        caller.mLength);
        }
        pRequest->mCopied += caller.mLength;
    }
}

void AddJob(const JobHandleBase& job, PageRequest* pRequest) {
    if (!job.IsEmpty() && !pRequest->mJobs.AddElement(job))
        pRequest->mError = eDataStreamStatus_NoMemory;
}

// Starts the work of `pageCount` whole pages from `firstPage`, decoded straight into
// `destination` by as many page jobs as the scheduler runs work jobs at once. From a
// memory-speed source the jobs claim the pages one at a time, and a synchronous reader helps
// in place of one job (see HelpWithClaimedPages); from other sources each job decodes a run of
// pages after one read of their stored bytes.
void ReadWholePages(DataStreamContainerImpl& state, uint32_t firstPage, uint32_t pageCount, uint8_t* destination,
                    int32_t priority, float deadline, PageRequest* pRequest) {
    const ContainerReadAhead* ahead = pRequest->mpReadAhead;
    if (ahead && ahead->GetFirstPage() == firstPage && pRequest->mReadAheadPages == 0) {
        pRequest->mReadAheadPages = std::min(pageCount, ahead->GetPageCount());
        pRequest->mpReadAheadDestination = destination;
        firstPage += pRequest->mReadAheadPages;
        pageCount -= pRequest->mReadAheadPages;
        destination += uint64_t(pRequest->mReadAheadPages) * state.GetPageSize();
        if (pageCount == 0)
            return;
    }
    const uint32_t jobs = std::min<uint32_t>(pageCount, uint32_t(StreamJobs::GetWorkGroupCount()));
    if (const Ptr<DataStream> source = state.GetMemorySpeedSource()) {
        ClaimedPages* pages = new ClaimedPages(Ptr<DataStreamContainerImpl>(&state), source, firstPage, pageCount,
                                               destination, priority, deadline);
        if (!pages) {
            pRequest->mError = eDataStreamStatus_NoMemory;
            return;
        }
        // A synchronous reader waits for the pages, not for the jobs: those that start late
        // find nothing left and end. Without memory for a job the others (or the reader)
        // take its share.
        const uint32_t helpers = pRequest->mbCallerDecodes ? jobs - 1 : jobs;
        for (uint32_t i = 0; i < helpers; ++i) {
            ClaimedPagesJob* job = new ClaimedPagesJob(pages, priority, deadline);
            if (job && pRequest->mbCallerDecodes)
                StreamJobs::Submit(job);
            else if (job)
                AddJob(StreamJobs::Submit(job), pRequest);
            else if (!pRequest->mbCallerDecodes && i + 1 == helpers && pRequest->mJobs.GetSize() == 0)
                pRequest->mError = eDataStreamStatus_NoMemory;
        }
        if (pRequest->mbCallerDecodes) {
            pRequest->mpClaimedPages = pages;
            pRequest->mClaimedBytes = pageCount * state.GetPageSize();
        } else {
            pages->Release();
        }
        return;
    }
    uint32_t page = firstPage;
    for (uint32_t run = 0; run < jobs && pRequest->mError == eDataStreamStatus_Ok; ++run) {
        // The first `pageCount % jobs` runs take one page more.
        const uint32_t count = pageCount / jobs + (run < pageCount % jobs ? 1 : 0);
        uint8_t* output = destination + uint64_t(page - firstPage) * state.GetPageSize();
        JobHandleBase unused;
        if (!TakeCallerPages(state, page, count, 0, count * state.GetPageSize(), output, priority, deadline, pRequest,
                             &unused)) {
            AddJob(state.FetchPages(page, count, output, priority, deadline), pRequest);
        }
        page += count;
    }
}

// The synchronous reader's part of its claimed pages: decodes pages until none is left, then
// waits for those still being decoded by workers.
void HelpWithClaimedPages(PageRequest* pRequest, JobWorker* worker) {
    ClaimedPages* pages = pRequest->mpClaimedPages;
    if (!pages)
        return;
    int32_t status = eDataStreamStatus_Ok;
    pages->Help(worker, &status);
    status = pages->WaitDone();
    pages->Release();
    pRequest->mpClaimedPages = nullptr;
    if (status > 0)
        pRequest->mError = status;
    else
        pRequest->mCopied += pRequest->mClaimedBytes;
}

// The synchronous reader's part of its read-ahead: the pages it takes, decoded or copied out.
// The read-ahead is dropped after, whether the request took its pages or not.
void ServeReadAhead(DataStreamContainerImpl& state, PageRequest* pRequest, JobWorker* worker,
                    ContainerReadAheadQueue* queue) {
    ContainerReadAhead* ahead = std::exchange(pRequest->mpReadAhead, nullptr);
    if (!ahead)
        return;
    if (pRequest->mReadAheadPages > 0) {
        const int32_t status =
            ahead->Serve(pRequest->mReadAheadPages, pRequest->mpReadAheadDestination, worker, queue);
        if (status > 0)
            pRequest->mError = status;
        else
            pRequest->mCopied += pRequest->mReadAheadPages * state.GetPageSize();
    }
    ahead->Drop();
}

// Serves `length` bytes at `inPage` of `page` through the page cache.
void ReadPartialPage(DataStreamContainerImpl& state, uint32_t page, uint32_t inPage, uint32_t length,
                     uint8_t* destination, int32_t priority, float deadline, PageRequest* pRequest) {
    JobHandleBase pageJob = state.FindCachedPage(page);
    if (pageJob.IsEmpty()) {
        if (TakeCallerPages(state, page, 1, inPage, length, destination, priority, deadline, pRequest, &pageJob)) {
            return;  // the caller decodes and copies it
        }
        if (pageJob.IsEmpty())
            pageJob = state.InstallCachedPage(state.FetchPage(page, nullptr, priority, deadline), page);
    }
    if (pageJob.IsComplete()) {
        const DataStreamOp* decoded = static_cast<const DataStreamOp*>(pageJob.GetResult());
        const int32_t failure = pageJob.GetPriority();
        if (failure > 0) {
            pRequest->mError = failure;
        } else if (!decoded || uint64_t(inPage) + length > decoded->mDone) {
            pRequest->mError = eDataStreamStatus_Failed;
        } else {
            std::memcpy(destination, static_cast<const uint8_t*>(decoded->mpBuffer) + inPage, length);
            pRequest->mCopied += length;
        }
        return;
    }
    CopyRequest copy;
    copy.mpOutput = destination;
    copy.mOffset = inPage;
    copy.mSize = length;
    copy.mPriority = priority;
    copy.mDeadline = deadline;
    AddJob(CopyJob::Submit(pageJob, copy, 0), pRequest);
}

// Starts or finds the page work of `count` bytes at payload `position` into `destination`.
void ReadPages(DataStreamContainerImpl& state, uint64_t position, uint32_t count, uint8_t* destination,
               int32_t priority, float deadline, PageRequest* pRequest) {
    const uint32_t pageSize = state.GetPageSize();
    uint32_t page = static_cast<uint32_t>(position / pageSize);
    uint32_t inPage = static_cast<uint32_t>(position % pageSize);
    uint64_t remaining = count;
    while (remaining > 0 && page < state.GetPageCount() && pRequest->mError == eDataStreamStatus_Ok) {
        if (inPage == 0 && remaining >= pageSize) {
            uint32_t whole =
                static_cast<uint32_t>(std::min<uint64_t>(remaining / pageSize, state.GetPageCount() - page));
            if (pRequest->mbUsesCachedWholePages) {
                // A page decoded ahead into the cache (PrefetchPages) is copied from there; the
                // whole pages before it are decoded straight into the destination.
                uint32_t uncached = 0;
                while (uncached < whole && !state.IsPageCached(page + uncached))
                    ++uncached;
                if (uncached == 0) {
                    ReadPartialPage(state, page, 0, pageSize, destination, priority, deadline, pRequest);
                    remaining -= pageSize;
                    destination += pageSize;
                    ++page;
                    continue;
                }
                whole = uncached;
            }
            ReadWholePages(state, page, whole, destination, priority, deadline, pRequest);
            remaining -= uint64_t(whole) * pageSize;
            destination += uint64_t(whole) * pageSize;
            page += whole;
            continue;
        }
        const uint32_t length = static_cast<uint32_t>(std::min<uint64_t>(remaining, pageSize - inPage));
        ReadPartialPage(state, page, inPage, length, destination, priority, deadline, pRequest);
        remaining -= length;
        destination += length;
        ++page;
        inPage = 0;
    }
}

// Up to this many pages past a request are decoded ahead into the page cache for a reader that
// goes on where its last read stopped, from a source slower than memory (memory-speed sources
// have the stream's own read-ahead, ContainerReadAhead.h).
constexpr uint32_t kPrefetchPages = 8;

// Starts the page jobs, on the workers, of the pages that follow payload position `end` and
// start before `limit`, and are not cached yet, installing each in the page cache, so that the
// reader's next request finds them decoded or being decoded. At most kPrefetchPages, and one
// fewer than the scheduler runs work jobs at once: the reader decodes too.
void PrefetchPages(DataStreamContainerImpl& state, uint64_t end, uint64_t limit, int32_t priority, float deadline) {
    const uint64_t pageSize = state.GetPageSize();
    const int32_t jobs = StreamJobs::GetWorkGroupCount() - 1;
    if (jobs <= 0)
        return;
    const uint64_t first = (end + pageSize - 1) / pageSize;
    const uint64_t last = std::min<uint64_t>({first + std::min<uint32_t>(kPrefetchPages, uint32_t(jobs)),
                                              limit / pageSize + (limit % pageSize != 0 ? 1 : 0),
                                              state.GetPageCount()});
    for (uint64_t page = first; page < last; ++page) {
        const uint32_t index = static_cast<uint32_t>(page);
        if (state.IsPageCached(index))
            continue;
        // One job per page that reads its stored bytes itself, as the reader's own page job does:
        // no hand-over through the read lane, so the pages decode side by side.
        ContainerPagesJob* job = state.MakeCallerPagesJob(index, 1, nullptr, priority, deadline);
        if (!job)
            return;
        JobHandleBase handle(job);
        if (!(state.InstallCachedPage(handle, index) == handle)) {
            handle.Reset();
            StreamJobs::Discard(job);  // another reader cached the page meanwhile
            continue;
        }
        StreamJobs::Submit(job);
    }
}

// An address as a console line names it: its parts by their recorded names, not their numbers.
String AddressText(const ResourceAddress& address) {
    String text = address.GetParent() ? AddressText(*address.GetParent()) : String();
    if (address.GetResource() != Symbol::EmptySymbol) {
        if (!text.empty())
            text += "/";
        text += SymbolTable::NameOf(address.GetResource());
    }
    return text;
}

std::atomic<DataStream_Container::ResourceNamer> gResourceNamer{nullptr};

// The name of the resource `reader` reads: its recorded name, else (when `mayRead`) the one the
// installed namer finds (an archive's name pages, which only a failure pays for), else its number.
String ResourceText(const ResourceAddress& reader, bool mayRead) {
    const Symbol& resource = reader.GetResource();
    const String recorded = SymbolTable::NameOf(resource);
    const DataStream_Container::ResourceNamer namer = gResourceNamer.load(std::memory_order_acquire);
    if (!mayRead || namer == nullptr || recorded != resource.AsString())
        return recorded;
    const String named = namer(reader);
    if (named.empty())
        return recorded;
    SymbolTable::RegisterName(named.c_str());
    return named;
}

// The console line of a failed read of [position, position + count) of a paged container:
// which page failed, of which file (a game's archive), and the resource the read was for, so
// that a damaged archive is told apart from a resource that is itself bad. `mayReadNames`: false
// inside a job, which must not wait for the reads of the archive's names.
void ReportFailedRead(const DataStreamContainerImpl& state, const ResourceAddress& reader, uint64_t position,
                      uint32_t count, int32_t status, bool mayReadNames) {
    const uint32_t pageSize = state.GetPageSize();
    if (status == eDataStreamStatus_Ok || pageSize == 0)
        return;
    const uint32_t first = static_cast<uint32_t>(position / pageSize);
    const uint32_t last = static_cast<uint32_t>((position + (count > 0 ? count - 1 : 0)) / pageSize);
    const Ptr<DataStream>& source = state.GetOpenedSource();
    const String container = source ? AddressText(source->GetAddress()) : String("a container");
    // The container's own reads (an archive's header and index) name no resource.
    const Symbol& resource = reader.GetResource();
    const String name = resource == Symbol::EmptySymbol ? String() : ResourceText(reader, mayReadNames);
    const String reading = name.empty() || name == container ? String() : String(", reading ") + name;
    const int64_t page = state.FindUndecodablePage(first, last);
    if (page >= 0) {
        const uint32_t stored = static_cast<uint32_t>(state.GetStoredSize(static_cast<uint32_t>(page)));
        KV_ERROR_MSG("%s: page %lld of %s%s", UndecodablePageText(stored, pageSize, state.GetMethod()).c_str(),
                     static_cast<long long>(page), container.c_str(), reading.c_str());
    } else {
        KV_ERROR_MSG("%s reading pages %u to %u of %s%s", status == eDataStreamStatus_NoMemory ? "No memory" : "Failed",
                     first, last, container.c_str(), reading.c_str());
    }
}

// The asynchronous form's job: runs after the page jobs and gathers their counts and status.
class DataStreamContainerTask final : public Job {
public:
    DataStreamContainerTask(const DataStreamOp& op)
        : Job(0, eIOJobLane_Work, JobPriority{op.mPriority, op.mDeadline, 0}), mOp(op) {
        mOp.mDone = 0;
    }
    ~DataStreamContainerTask() override {
        if (mOp.mpAllocator && mOp.mpBuffer)
            mOp.mpAllocator->Free(mOp.mpBuffer);
    }

    Job* Execute(JobWorker*) override {
        int32_t status = mRequest.mError;
        uint64_t done = mRequest.mCopied;
        for (const JobHandleBase& job : mRequest.mJobs) {
            const int32_t result = job.GetPriority();
            if (result > 0)
                status = result;
            else if (const DataStreamOp* op = static_cast<const DataStreamOp*>(job.GetResult()))
                done += op->mDone;
        }
        mOp.mDone = static_cast<uint32_t>(done);
        if (mpState)
            ReportFailedRead(*mpState, mReader, mPosition, mOp.mSize, status, false);
        SetResult(status);
        return nullptr;
    }
    void* Result(const JobHandleBase&) override { return &mOp; }

    DataStreamOp mOp;
    PageRequest mRequest;
    // What a failure names.
    Ptr<DataStreamContainerImpl> mpState;
    ResourceAddress mReader;
    uint64_t mPosition = 0;
};

}  // namespace

// =============================================================================================
// DataStream_Container

DataStream_Container::DataStream_Container(const Ptr<DataStreamContainerImpl>& state, const ResourceAddress& address,
                                           uint64_t start, uint64_t size)
    : DataStream(address), mpState(state), mStart(start), mSize(size) {
    mpState->OnStreamOpened();
}

DataStream_Container::~DataStream_Container() {
    if (ContainerReadAhead* ahead = mpReadAhead.exchange(nullptr))
        ahead->Drop();
    if (ContainerReadAheadQueue* queue = mpReadAheadQueue.load(std::memory_order_acquire)) {
        queue->Clear();
        queue->Release();
    }
    mpState->OnStreamClosed();
}

bool DataStream_Container::Locate(const DataStreamOp& op, uint64_t* pOutPosition, uint32_t* pOutCount) const {
    if (mSize != 0 && op.mOffset >= mSize)
        return false;
    *pOutPosition = mStart + op.mOffset;
    *pOutCount = LimitToWindow(op.GetCount(), op.mOffset, mSize);
    return true;
}

bool DataStream_Container::Read(DataStreamOp& op) {
    uint64_t position = 0;
    uint32_t count = 0;
    op.mDone = 0;
    if (!Locate(op, &position, &count))
        return true;
    DataStreamContainerImpl& state = *mpState;
    if (!state.IsPaged()) {
        // The payload is the source's bytes; reads stop at the payload's end.
        DataStreamOp forwarded = op;
        forwarded.mOffset = position + state.GetBaseOffset();
        forwarded.mSize = LimitToWindow(count, position, state.GetPayloadSize());
        if (forwarded.mSize == 0)
            return true;
        const bool ok = state.GetCurrentSource()->Read(forwarded);
        op.mDone = forwarded.mDone;
        return ok;
    }
    if (!op.mpBuffer && count > 0)
        return false;
    PageRequest request;
    request.mbCallerDecodes = true;
    const uint32_t pageSize = state.GetPageSize();
    request.mpReadAhead = TakeReadAhead(static_cast<uint32_t>((position + pageSize - 1) / pageSize));
    const bool sequential = mSequentialEnd.exchange(position + count, std::memory_order_relaxed) == position;
    const bool readsOn = state.mLastReadEnd.exchange(position + count, std::memory_order_relaxed) == position;
    const bool memorySpeed = static_cast<bool>(state.GetMemorySpeedSource());
    request.mbUsesCachedWholePages = !memorySpeed;
    ReadPages(state, position, count, static_cast<uint8_t*>(op.mpBuffer), op.mPriority, op.mDeadline, &request);
    // The next request's pages are queued behind this one's, before this thread starts on its
    // own share, so the workers go straight on to them.
    if (sequential && request.mError == eDataStreamStatus_Ok)
        StartReadAhead(position + count, count, op.mPriority, op.mDeadline);
    if (readsOn && request.mError == eDataStreamStatus_Ok && !memorySpeed) {
        // A reader that went on into this window from another reads through the container (a
        // bundle's members, resources in archive order): pages ahead past this window too. One
        // that goes on inside its own window: no further than the window's end.
        const uint64_t limit = sequential && mSize != 0 ? mStart + mSize : ~0ull;
        PrefetchPages(state, position + count, limit, op.mPriority, op.mDeadline);
    }
    ServeReadAhead(state, &request, op.mpCallingWorker, mpReadAheadQueue.load(std::memory_order_acquire));
    HelpWithClaimedPages(&request, op.mpCallingWorker);
    RunCallerPage(&request, op.mpCallingWorker);
    bool ok = request.mError == eDataStreamStatus_Ok;
    uint64_t done = request.mCopied;
    // One wait for all page jobs; one at a time when they cannot be combined.
    JobHandleBase all;
    if (JobHandleBase::Combine(request.mJobs.GetData(), uint32_t(request.mJobs.GetSize()), &all))
        StreamJobs::Wait(all, op.mpCallingWorker);
    for (const JobHandleBase& job : request.mJobs) {
        if (StreamJobs::Wait(job, op.mpCallingWorker) != 0) {
            ok = false;
        } else if (const DataStreamOp* result = static_cast<const DataStreamOp*>(job.GetResult())) {
            done += result->mDone;
        }
    }
    op.mDone = ok ? static_cast<uint32_t>(done) : 0;
    if (!ok)
        ReportFailedRead(state, GetAddress(), position, count,
                         request.mError != eDataStreamStatus_Ok ? request.mError : eDataStreamStatus_Failed, true);
    return ok;
}

ContainerReadAhead* DataStream_Container::TakeReadAhead(uint32_t firstPage) {
    ContainerReadAhead* ahead = mpReadAhead.exchange(nullptr);
    if (ahead && ahead->GetFirstPage() != firstPage) {
        ahead->Drop();
        return nullptr;
    }
    return ahead;
}

ContainerReadAheadQueue* DataStream_Container::GetReadAheadQueue() {
    if (ContainerReadAheadQueue* queue = mpReadAheadQueue.load(std::memory_order_acquire))
        return queue;
    ContainerReadAheadQueue* made = new ContainerReadAheadQueue();
    if (!made)
        return nullptr;
    ContainerReadAheadQueue* expected = nullptr;
    if (mpReadAheadQueue.compare_exchange_strong(expected, made, std::memory_order_acq_rel))
        return made;
    made->Release();  // another reader made it first
    return expected;
}

void DataStream_Container::StartReadAhead(uint64_t end, uint32_t count, int32_t priority, float deadline) {
    DataStreamContainerImpl& state = *mpState;
    const uint64_t pageSize = state.GetPageSize();
    const uint64_t firstPage = (end + pageSize - 1) / pageSize;
    const uint64_t endPage = std::min<uint64_t>((end + count) / pageSize, state.GetPageCount());
    if (endPage <= firstPage)
        return;
    const uint32_t pageCount = static_cast<uint32_t>(std::min<uint64_t>(
        {endPage - firstPage, ContainerReadAhead::kMaxPages, ContainerReadAhead::kMaxBytes / pageSize}));
    // The reader counts as one of the threads that decode pages, as it does for its own.
    const int32_t jobs = StreamJobs::GetWorkGroupCount() - 1;
    const Ptr<DataStream> source = jobs > 0 ? state.GetMemorySpeedSource() : Ptr<DataStream>();
    if (pageCount == 0 || !source)
        return;
    ContainerReadAheadQueue* queue = GetReadAheadQueue();
    ContainerReadAhead* ahead = queue ? ContainerReadAhead::Create(mpState, source, static_cast<uint32_t>(firstPage),
                                                                   pageCount, priority, deadline)
                                      : nullptr;
    if (!ahead)
        return;
    if (!queue->Add(ahead, jobs)) {
        ahead->Drop();
        return;
    }
    if (ContainerReadAhead* replaced = mpReadAhead.exchange(ahead))
        replaced->Drop();
}

bool DataStream_Container::ExecuteRead(DataStreamOp& op) {
    op.mDone = 0;
    return false;
}

bool DataStream_Container::ExecuteWrite(DataStreamOp& op) {
    op.mDone = 0;
    return false;
}

void DataStream_Container::GetInfo(DataStreamInfo& info, int32_t) {
    info.mSize = WindowedSize(mpState->GetPayloadSize(), mStart, mSize);
    info.mDeviceKind = mpState->GetDeviceKind();
    info.mPositionBase = mpState->GetPositionBase() + mStart;
}

void DataStream_Container::SetResourceNamer(ResourceNamer namer) {
    gResourceNamer.store(namer, std::memory_order_release);
}

Ptr<DataStream> DataStream_Container::GetSubStream(const ResourceAddress& address, uint64_t offset, uint64_t size) {
    uint64_t start = 0;
    uint64_t windowSize = 0;
    if (!ComputeWindow(mStart, mSize, offset, size, &start, &windowSize))
        return DataStreamNull::Create(address);
    return Ptr<DataStream>(new DataStream_Container(mpState, address, start, windowSize));
}

JobHandle<DataStreamOp> DataStream_Container::AsyncRead(const DataStreamOp& op) {
    uint64_t position = 0;
    uint32_t count = 0;
    if (!Locate(op, &position, &count))
        count = 0;
    DataStreamContainerImpl& state = *mpState;
    if (!state.IsPaged()) {
        DataStreamOp forwarded = op;
        forwarded.mOffset = position + state.GetBaseOffset();
        forwarded.mSize = LimitToWindow(count, position, state.GetPayloadSize());
        return state.GetCurrentSource()->AsyncRead(forwarded);
    }
    DataStreamOp taskOp = op;
    taskOp.mSize = count;
    if (!taskOp.mpBuffer && count > 0) {
        if (!taskOp.mpAllocator)
            taskOp.mpAllocator = GetStreamBufferAllocator();
        taskOp.mpBuffer = taskOp.mpAllocator->Alloc(static_cast<int32_t>(count), 16);
        if (!taskOp.mpBuffer)
            return StreamJobs::Finished(eDataStreamStatus_NoMemory);
    }
    DataStreamContainerTask* task = new DataStreamContainerTask(taskOp);
    if (!task) {
        if (taskOp.mpAllocator && taskOp.mpBuffer)
            taskOp.mpAllocator->Free(taskOp.mpBuffer);
        return StreamJobs::Finished(eDataStreamStatus_NoMemory);
    }
    task->mpState = mpState;
    task->mReader = GetAddress();
    task->mPosition = position;
    ReadPages(state, position, count, static_cast<uint8_t*>(task->mOp.mpBuffer), op.mPriority, op.mDeadline,
              &task->mRequest);
    JobHandleBase pages;
    if (!JobHandleBase::Combine(task->mRequest.mJobs.GetData(), uint32_t(task->mRequest.mJobs.GetSize()), &pages)) {
        // Without a combined handle the task cannot wait for the pages: wait here instead.
        for (const JobHandleBase& job : task->mRequest.mJobs)
            StreamJobs::Wait(job, op.mpCallingWorker);
    }
    return StreamJobs::SubmitAfter(task, pages);
}

JobHandle<DataStreamOp> DataStream_Container::AsyncCopy(const DataStreamCopyOp& op) {
    if (!op.mpDestination)
        return StreamJobs::Finished(eDataStreamStatus_Failed);
    DataStreamOp read;
    read.mSize = op.mSize;
    read.mOffset = op.mSourceOffset;
    read.mPriority = op.mPriority;
    read.mDeadline = op.mDeadline;
    const JobHandleBase readHandle = AsyncRead(read);
    DataStreamOp write;
    write.mSize = op.mSize;
    write.mOffset = op.mDestinationOffset;
    write.mbFinal = op.mbFinal;
    write.mPriority = op.mPriority;
    write.mDeadline = op.mDeadline;
    return WriteCopyJob::Submit(readHandle, op.mpDestination, write, 0);
}

// =============================================================================================
// Queries

uint64_t DataStream_Container::GetStoredBytes(DataStream* stream, uint64_t offset, uint64_t count) {
    if (count == 0)
        return 0;
    DataStream_Container* container = AsContainer(stream);
    if (!container || !container->mpState->IsPaged())
        return count;
    const DataStreamContainerImpl& state = *container->mpState;
    const uint64_t pageSize = state.GetPageSize();
    uint64_t position = container->mStart + offset;
    const uint64_t end = std::min(position + count, pageSize * state.GetPageCount());
    uint64_t stored = 0;
    while (position < end) {
        const uint32_t page = static_cast<uint32_t>(position / pageSize);
        const uint64_t pageEnd = (uint64_t(page) + 1) * pageSize;
        const uint64_t covered = std::min(end, pageEnd) - position;
        stored += covered * state.GetStoredSize(page) / pageSize;
        position += covered;
    }
    return stored;
}

uint32_t DataStream_Container::GetCompressionMethod(DataStream* stream) {
    DataStream_Container* container = AsContainer(stream);
    return container ? container->mpState->GetMethod() : 2;
}

bool DataStream_Container::IsCompressed(DataStream* stream) {
    DataStream_Container* container = AsContainer(stream);
    if (!container || !container->mpState->IsPaged())
        return false;
    const DataStreamContainerImpl& state = *container->mpState;
    return state.GetStoredEnd() < uint64_t(state.GetPageSize()) * state.GetPageCount();
}

bool DataStream_Container::IsEnciphered(DataStream* stream) {
    DataStream_Container* container = AsContainer(stream);
    return container && container->mpState->IsEnciphered();
}

// =============================================================================================
// Writing

namespace {

constexpr int32_t kWriterRingSize = 128;
constexpr uint32_t kPageBufferAlignment = 16;

// One page in flight: the handle of its last job and the page buffer the read fills.
struct WriterSlot {
    JobHandleBase mJob;
    void* mpBuffer = nullptr;
};

// Reads one page of a memory-speed source on the work lane, where the page's compression
// follows it on the same worker. A read job would queue each page on the one transfer lane
// behind the others, so pages would be handed out one at a time.
class WriterPageReadJob final : public DataStreamJob {
public:
    WriterPageReadJob(const Ptr<DataStream>& source, const DataStreamOp& op)
        : DataStreamJob(0, eIOJobLane_Work, op.mPriority, op.mDeadline, 0), mpSource(source) {
        mOp = op;
    }
    Job* Execute(JobWorker*) override {
        mOp.mDone = 0;
        return Finish(mpSource->ExecuteRead(mOp) ? eDataStreamStatus_Ok : eDataStreamStatus_Failed);
    }

private:
    Ptr<DataStream> mpSource;
};

bool IsMemorySpeed(DataStream& stream) {
    DataStreamInfo info;
    stream.GetInfo(info, eDataStreamInfo_ForJobs);
    return info.GetEffectiveKind() == eDataStreamDevice_Memory;
}

// Writes the bytes exactly; false on a failed or short write. The write goes ahead of the
// writer's own page reads queued on the same transfer lane (they sort behind it by priority):
// the calling thread waits for it, and the reads only feed pages further on.
bool WriteExactly(const Ptr<DataStream>& destination, const void* bytes, uint64_t size, uint64_t offset,
                  JobWorker* worker) {
    DataStreamOp op;
    op.mPriority = eDataStreamPriority_Default + 1;
    op.mpBuffer = const_cast<void*>(bytes);
    op.mSize = size;
    op.mOffset = offset;
    op.mpCallingWorker = worker;
    return destination->Write(op) && op.mDone == size;
}

uint64_t WritePlain(const ContainerStreamParams& params, JobWorker* worker) {
    const uint64_t size = params.mpSource->GetSize();
    uint8_t header[ContainerFormat::kPlainHeaderSize];
    ContainerFormat::EncodePlainHeader(size, header);
    KV_FAIL_COND_V_MSG(!WriteExactly(params.mpDestination, header, sizeof(header), params.mStartOffset, worker), 0,
                       "Container header could not be written");
    if (size == 0)
        return ContainerFormat::kPlainHeaderSize;
    DataStreamCopyOp copy;
    copy.mpDestination = params.mpDestination;
    copy.mDestinationOffset = params.mStartOffset + ContainerFormat::kPlainHeaderSize;
    copy.mSize = size;
    copy.mpCallingWorker = worker;
    const bool ok = params.mpSource->Copy(copy);
    KV_FAIL_COND_V_MSG(!ok || copy.mCopied != size, 0, "Container payload could not be written (%llu of %llu bytes)",
                       static_cast<unsigned long long>(copy.mCopied), static_cast<unsigned long long>(size));
    return ContainerFormat::kPlainHeaderSize + copy.mCopied;
}

// The paged writer: pages go through read, compress and encipher jobs, up to 128 at once, and
// are written in page order by the calling thread.
class PagedWriter {
public:
    PagedWriter(const ContainerStreamParams& params, JobWorker* worker) : mParams(params), mpWorker(worker) {}
    ~PagedWriter() {
        for (WriterSlot& slot : mRing) {
            slot.mJob.Reset();
            FreePageBuffer(slot);
        }
        if (mpPadding)
            EngineHeap::Free(mpPadding);
    }

    uint64_t Run() {
        const uint32_t pageSize = mParams.mPageSize;
        const uint64_t sourceSize = mParams.mpSource->GetSize();
        const uint64_t pageCount = (sourceSize + pageSize - 1) / pageSize;
        KV_FAIL_COND_V_MSG(pageCount > ContainerFormat::kMaxPageCount, 0,
                           "Container of %llu bytes needs %llu pages of %u bytes; at most %u are allowed",
                           static_cast<unsigned long long>(sourceSize), static_cast<unsigned long long>(pageCount),
                           pageSize, ContainerFormat::kMaxPageCount);
        mPageCount = static_cast<uint32_t>(pageCount);
        const bool hasMethod = mParams.mbCompress && mParams.mMethod != 0;
        const uint32_t magic = ContainerFormat::ChooseMagic(mParams.mbCompress, mParams.mbEncipher, mParams.mMethod);
        const uint64_t headerSize = ContainerFormat::GetPagedHeaderSize(mPageCount, hasMethod);
        KV_FAIL_COND_V_MSG(!PreparePaddedSource(sourceSize), 0, "Out of memory writing a container");

        // The header: fixed fields, then the offset table, filled in as pages are written.
        ScratchBuffer headerBuffer;
        uint8_t* header = static_cast<uint8_t*>(headerBuffer.Allocate(static_cast<int32_t>(headerSize), 8));
        KV_FAIL_COND_V_MSG(!header, 0, "Out of memory writing a container");
        uint8_t* offsets = header + ContainerFormat::EncodePagedPrefix(magic, mParams.mMethod, pageSize, mPageCount,
                                                                       header);
        uint64_t running = headerSize;
        uint32_t started = 0;
        for (uint32_t page = 0; page < mPageCount; ++page) {
            while (started < mPageCount && started - page < uint32_t(kWriterRingSize) && !mbFailed)
                StartPage(started++);
            if (page >= started)
                break;  // a failure stopped new pages; nothing more to drain
            WriterSlot& slot = mRing[page % kWriterRingSize];
            ContainerFormat::StoreU64(offsets + 8ull * page, running);
            running += DrainPage(page, slot, running);
        }
        KV_FAIL_COND_V_MSG(mbFailed, 0, "Container page %u could not be read, compressed, enciphered or written",
                           mFailedPage);
        ContainerFormat::StoreU64(offsets + 8ull * mPageCount, running);
        KV_FAIL_COND_V_MSG(!WriteExactly(mParams.mpDestination, header, headerSize, mParams.mStartOffset, mpWorker), 0,
                           "Container header could not be written");
        return running;
    }

private:
    // Every page must read as P bytes: a source that ends inside the last page continues with
    // zeros up to the page's end.
    bool PreparePaddedSource(uint64_t sourceSize) {
        mpPadded = mParams.mpSource;
        mbMemorySource = IsMemorySpeed(*mParams.mpSource);
        const uint64_t padding = uint64_t(mPageCount) * mParams.mPageSize - sourceSize;
        if (padding == 0)
            return true;
        mpPadding = EngineHeap::Alloc(padding, 16);
        if (!mpPadding)
            return false;
        std::memset(mpPadding, 0, padding);
        mpPadded = mParams.mpSource->Append(DataStreamBuffer::Create(ResourceAddress(), mpPadding, padding));
        return static_cast<bool>(mpPadded);
    }

    void StartPage(uint32_t page) {
        WriterSlot& slot = mRing[page % kWriterRingSize];
        const uint32_t pageSize = mParams.mPageSize;
        slot.mpBuffer = GetStreamBufferAllocator()->Alloc(static_cast<int32_t>(pageSize), kPageBufferAlignment);
        if (!slot.mpBuffer) {
            Fail(page);
            return;
        }
        DataStreamOp read;
        read.mpBuffer = slot.mpBuffer;
        read.mSize = pageSize;
        read.mOffset = uint64_t(page) * pageSize;
        JobHandleBase job = ReadPage(read);
        if (mParams.mbCompress) {
            CompressRequest compress;
            compress.mMethod = mParams.mMethod;
            compress.mInputSize = pageSize;
            job = CompressJob::Submit(job, compress, 0);
        }
        if (mParams.mbEncipher)
            job = EncryptJob::Submit(job, eDataStreamPriority_Default, 0.0f, 0);
        slot.mJob = job;
    }

    JobHandleBase ReadPage(const DataStreamOp& read) {
        if (!mbMemorySource)
            return mpPadded->AsyncRead(read);
        WriterPageReadJob* job = new WriterPageReadJob(mpPadded, read);
        return job ? StreamJobs::Submit(job) : StreamJobs::Finished(eDataStreamStatus_NoMemory);
    }

    // Waits for the page's jobs and writes its stored bytes at `running`; returns the stored
    // size (0 once the writer has failed).
    uint64_t DrainPage(uint32_t page, WriterSlot& slot, uint64_t running) {
        const int32_t status = StreamJobs::Wait(slot.mJob, mpWorker);
        const DataStreamOp* result = static_cast<const DataStreamOp*>(slot.mJob.GetResult());
        uint64_t stored = 0;
        if (!mbFailed) {
            if (status != 0 || slot.mJob.IsEmpty() || !result || !result->mpBuffer) {
                Fail(page);
            } else {
                stored = result->mDone;
                // A page stored raw is the whole page buffer; anything shorter means the source
                // shrank while it was being written.
                const bool raw = result->mpBuffer == slot.mpBuffer;
                if ((raw && stored != mParams.mPageSize) || stored == 0 ||
                    !WriteExactly(mParams.mpDestination, result->mpBuffer, stored, mParams.mStartOffset + running,
                                  mpWorker)) {
                    Fail(page);
                }
            }
        }
        slot.mJob.Reset();
        FreePageBuffer(slot);
        return mbFailed ? 0 : stored;
    }

    void Fail(uint32_t page) {
        if (!mbFailed) {
            mbFailed = true;
            mFailedPage = page;
        }
    }

    static void FreePageBuffer(WriterSlot& slot) {
        if (slot.mpBuffer) {
            GetStreamBufferAllocator()->Free(slot.mpBuffer);
            slot.mpBuffer = nullptr;
        }
    }

    const ContainerStreamParams& mParams;
    JobWorker* mpWorker;
    Ptr<DataStream> mpPadded;
    void* mpPadding = nullptr;
    uint32_t mPageCount = 0;
    bool mbMemorySource = false;  // pages read on the work lane (WriterPageReadJob)
    bool mbFailed = false;
    uint32_t mFailedPage = 0;
    WriterSlot mRing[kWriterRingSize];
};

}  // namespace

uint64_t DataStream_Container::Write(const ContainerStreamParams& params, JobWorker* callingWorker) {
    KV_FAIL_COND_V_MSG(!params.mpDestination || !params.mpSource, 0, "Container write without a source or destination");
    if (!params.mbCompress && !params.mbEncipher)
        return WritePlain(params, callingWorker);
    KV_FAIL_COND_V_MSG(params.mPageSize == 0 || params.mPageSize > ContainerFormat::kMaxPageSize, 0,
                       "Container page size %u is outside 1 to %u", params.mPageSize, ContainerFormat::kMaxPageSize);
    KV_FAIL_COND_V_MSG(params.mbCompress && params.mMethod >= ContainerFormat::kMethodCount, 0,
                       "Unknown compression method %u", params.mMethod);
    PagedWriter writer(params, callingWorker);
    return writer.Run();
}

// =============================================================================================
// Opening

namespace {

// Reads and checks the page offset table of a paged container; false when it is cut short or
// does not describe pages inside the source. Silent: the caller names the file it opened.
bool ReadPageTable(DataStreamCursor& cursor, uint32_t pageCount, uint32_t pageSize, uint64_t headerSize,
                   uint64_t containerRoom, DCArray<uint64_t>* pOutOffsets) {
    const int entries = int(pageCount) + 1;
    KV_FAIL_COND_V_MSG(!pOutOffsets->SetSize(entries), false, "Out of memory reading a container page table");
    uint64_t* table = pOutOffsets->GetData();
    uint64_t done = 0;
    const uint64_t bytes = uint64_t(entries) * 8;
    if (!cursor.Read(table, bytes, &done) || done != bytes)
        return false;
    for (int i = 0; i < entries; ++i)
        table[i] = ContainerFormat::LoadU64(reinterpret_cast<const uint8_t*>(table + i));
    if (table[0] < headerSize)
        return false;
    for (uint32_t page = 0; page < pageCount; ++page) {
        if (table[page + 1] <= table[page] || table[page + 1] - table[page] > pageSize)
            return false;
    }
    return table[pageCount] <= containerRoom;
}

}  // namespace

Ptr<DataStream> DataStream_Container::Create(const Ptr<DataStream>& source, uint64_t offset, uint64_t* pOutSize) {
    KV_FAIL_COND_V_MSG(!source, Ptr<DataStream>(), "Container opened without a source stream");
    // A bad or cut header gives null without a console line: "is this a container?" is a
    // question callers ask, and those that expected one name the file they opened.
    const uint64_t sourceSize = source->GetSize();
    const uint64_t room = sourceSize > offset ? sourceSize - offset : 0;
    DataStreamCursor cursor(source, offset);
    uint32_t magic = 0;
    if (!cursor.ReadU32(&magic))
        return Ptr<DataStream>();
    const ContainerForm form = ContainerFormat::DescribeMagic(magic);
    if (!form.mbKnown)
        return Ptr<DataStream>();

    Ptr<DataStreamContainerImpl> state;
    uint64_t reportedSize = 0;
    if (!form.mbPaged) {
        uint64_t payloadSize = 0;
        if (!cursor.ReadU64(&payloadSize) || room < ContainerFormat::kPlainHeaderSize ||
            payloadSize > room - ContainerFormat::kPlainHeaderSize)
            return Ptr<DataStream>();
        state = new DataStreamContainerImpl(source, offset + ContainerFormat::kPlainHeaderSize, payloadSize);
        reportedSize = payloadSize;
    } else {
        uint32_t method = 0;
        if (form.mbHasMethod && (!cursor.ReadU32(&method) || method >= ContainerFormat::kMethodCount))
            return Ptr<DataStream>();
        uint32_t pageSize = 0;
        uint32_t pageCount = 0;
        if (!cursor.ReadU32(&pageSize) || !cursor.ReadU32(&pageCount))
            return Ptr<DataStream>();
        if (pageSize == 0 || pageSize > ContainerFormat::kMaxPageSize || pageCount == 0 ||
            pageCount > ContainerFormat::kMaxPageCount)
            return Ptr<DataStream>();
        DCArray<uint64_t> offsets;
        if (!ReadPageTable(cursor, pageCount, pageSize, ContainerFormat::GetPagedHeaderSize(pageCount, form.mbHasMethod),
                           room, &offsets)) {
            return Ptr<DataStream>();
        }
        reportedSize = offsets[int(pageCount)];
        DataStreamContainerImpl* impl =
            new DataStreamContainerImpl(source, offset, method, pageSize, static_cast<DCArray<uint64_t>&&>(offsets),
                                        form.mbEnciphered);
        state = impl;
        KV_FAIL_COND_V_MSG(impl && impl->mPageTable.GetSize() != int(pageCount), Ptr<DataStream>(),
                           "Out of memory opening a container");
    }
    KV_FAIL_COND_V_MSG(!state, Ptr<DataStream>(), "Out of memory opening a container");
    Ptr<DataStream> stream(new DataStream_Container(state, source->GetAddress(), 0, 0));
    KV_FAIL_COND_V_MSG(!stream, Ptr<DataStream>(), "Out of memory opening a container");
    if (pOutSize)
        *pOutSize = reportedSize;
    return stream;
}
