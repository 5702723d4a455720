#pragma once
// Container streams: the uncompressed view of a container-format payload (ContainerFormat.h).
// A DataStream_Container presents the payload as a plain byte range and turns every request
// into jobs that fetch, decipher and decompress just the pages the request touches. Whole
// pages decode straight into the caller's buffer, by as many jobs at once as the scheduler
// runs work jobs; pages covered in part go through the shared page cache
// (DataStreamContainerCache.h). From a memory-speed source the jobs read the stored bytes
// themselves, and a synchronous reader decodes pages on its own thread instead of only
// waiting; a synchronous reader that goes through a stream in order has its next request's
// pages decoded ahead (ContainerReadAhead.h). Windows of one container share one
// DataStreamContainerImpl with its tables.
// Container streams are read-only.
#include <atomic>
#include <cstdint>

#include "containers/DCArray.h"
#include "core/jobs/JobHandle.h"
#include "core/base/Ptr.h"
#include "resource/streams/support/BlowfishCipher.h"
#include "os/sync/CriticalSection.h"
#include "resource/streams/base/DataStream.h"
#include "resource/streams/support/SizeClassPooled.h"

class ContainerCacheEntry;
class ContainerReadAhead;
class ContainerReadAheadQueue;
class DataStreamContainerImpl;
class ContainerPagesJob;

// What DataStream_Container::Write writes.
struct ContainerStreamParams {
    Ptr<DataStream> mpDestination;
    Ptr<DataStream> mpSource;      // the payload
    uint64_t mStartOffset = 0;     // where the container begins in the destination
    uint32_t mPageSize = 0x10000;  // P
    bool mbCompress = false;
    bool mbEncipher = false;
    uint32_t mMethod = 0;          // compression method when compressing
};

// Where container states reach the disk cache, which sits above this layer and installs its
// calls at start-up. Without them only cache mode 0 (a copy in memory) is available.
struct ContainerDiskCacheLink {
    bool (*mpIsEnabled)() = nullptr;
    // Asks for a copy of `state`'s source under `address` with `mode`; true when accepted.
    bool (*mpRequest)(DataStreamContainerImpl* state, const ResourceAddress& address, int32_t mode) = nullptr;
    void (*mpCancel)(DataStreamContainerImpl* state) = nullptr;
    int32_t (*mpQueryState)(DataStreamContainerImpl* state) = nullptr;
    void (*mpSwitchToSynchronous)(DataStreamContainerImpl* state) = nullptr;

    // Installs `link` (copied); null removes it.
    static void Install(const ContainerDiskCacheLink* link);
};

// The state of one opened container, shared by its windows.
class DataStreamContainerImpl {
    KV_SIZE_CLASS_POOLED(DataStreamContainerImpl, "DataStreamContainerImpl")
public:
    static constexpr int32_t kNoCacheMode = -1;

    // A plain container (page size 0) whose payload of `payloadSize` bytes starts at
    // `baseOffset` of `source`.
    DataStreamContainerImpl(const Ptr<DataStream>& source, uint64_t baseOffset, uint64_t payloadSize);
    // A paged container at `baseOffset` of `source`; `offsets` holds the N + 1 page offsets.
    DataStreamContainerImpl(const Ptr<DataStream>& source, uint64_t baseOffset, uint32_t method, uint32_t pageSize,
                            DCArray<uint64_t>&& offsets, bool enciphered);
    ~DataStreamContainerImpl();
    DataStreamContainerImpl(const DataStreamContainerImpl&) = delete;
    DataStreamContainerImpl& operator=(const DataStreamContainerImpl&) = delete;

    bool IsPaged() const { return mPageSize != 0; }
    bool IsEnciphered() const { return mbEnciphered; }
    // The key schedule of an enciphered container, taken once when it is made (null for a plain
    // one): decoding a page never goes through the shared default's lock.
    BlowfishCipher* GetCipher() const { return mpCipher.Get(); }
    uint32_t GetMethod() const { return mMethod; }
    uint32_t GetPageSize() const { return mPageSize; }
    uint32_t GetPageCount() const { return IsPaged() ? static_cast<uint32_t>(mOffsets.GetSize() - 1) : 0; }
    // P × N for a paged container, the payload size for a plain one.
    uint64_t GetPayloadSize() const;
    uint64_t GetStoredSize(uint32_t page) const { return mOffsets[int(page) + 1] - mOffsets[int(page)]; }
    // Where page `page`'s stored bytes start, from the container's start (N: the stored end).
    uint64_t GetStoredOffset(uint32_t page) const { return mOffsets[int(page)]; }
    uint64_t GetStoredEnd() const { return IsPaged() ? mOffsets[mOffsets.GetSize() - 1] : 0; }
    uint64_t GetBaseOffset() const { return mBaseOffset; }
    int32_t GetDeviceKind() const;
    uint64_t GetPositionBase() const;
    Ptr<DataStream> GetCurrentSource() const;
    const Ptr<DataStream>& GetOpenedSource() const { return mpOpenedSource; }
    int32_t GetOpenStreams() const { return mOpenStreams.load(std::memory_order_acquire); }

    // Starts the jobs that read, decipher and decode `page` into `destination` (a cache block
    // when null); returns the handle of the last.
    JobHandleBase FetchPage(uint32_t page, void* destination, int32_t priority, float deadline);
    // The same for `pageCount` pages from `firstPage` into `destination` (which is then
    // required), one after the other, in one page job after at most one read.
    JobHandleBase FetchPages(uint32_t firstPage, uint32_t pageCount, void* destination, int32_t priority,
                             float deadline);
    // The current source when it is read at memory speed (memory, buffer and null streams,
    // and windows and joins of them); null otherwise.
    Ptr<DataStream> GetMemorySpeedSource() const;
    // The one job that reads, deciphers and decodes the pages for the calling thread to run,
    // not yet submitted: it reads the stored bytes itself through the source's synchronous
    // read. `destination` null (one page only): a cache block. Null without memory.
    ContainerPagesJob* MakeCallerPagesJob(uint32_t firstPage, uint32_t pageCount, void* destination,
                                          int32_t priority, float deadline);
    // The handle of the cached job of `page` (empty when the page is not cached); a found page
    // becomes the most recent.
    JobHandleBase FindCachedPage(uint32_t page);
    // Caches `job` as the producer of `page` and returns the handle to use: `job`, or the job
    // another thread cached for the page meanwhile. When no cache entry is free (every one is
    // in the middle of an install) the page is not cached and `job` is returned.
    JobHandleBase InstallCachedPage(const JobHandleBase& job, uint32_t page);
    // Whether `page` is in the page table (tests and diagnostics).
    bool IsPageCached(uint32_t page) const;
    // Damaged data: `page`'s stored bytes did not decode to the page size. A read that fails
    // over pages [first, last] names the first such page among them; -1 when there is none.
    void NoteUndecodablePage(uint32_t page) const;
    int64_t FindUndecodablePage(uint32_t first, uint32_t last) const;

    // A buffer of at least `bytes` for a read-ahead (ContainerReadAhead.h), a kept one when it
    // is large enough; its size in *pOutBytes. Null without memory.
    uint8_t* TakeReadAheadBuffer(uint64_t bytes, uint64_t* pOutBytes);
    // Gives a read-ahead's buffer back: kept for the next read-ahead while streams are open
    // (three at most: one being copied out, one being decoded, one its jobs are leaving),
    // freed otherwise.
    void ReturnReadAheadBuffer(uint8_t* buffer, uint64_t bytes);

    // Disk-cache hooks. SetCacheMode works only while the opened source is current: mode 0
    // reads from a copy of the whole source in memory; other modes ask the disk cache. False
    // when nothing changed.
    bool SetCacheMode(int32_t mode);
    // Cancels a disk-cache request in force and makes the opened source current again.
    void ResetSource();
    int32_t GetCacheMode() const;
    int32_t QueryDiskCacheState();
    void SwitchDiskCacheToSynchronous();
    // Called by the disk cache: read pages from `source` (its cached copy), or from the
    // opened source again.
    void SetSource(const Ptr<DataStream>& source);
    void UseOpenedSource();

    void ModifyRefCount(int32_t delta);
    friend void PtrModifyRefCount(DataStreamContainerImpl* state, int delta) { state->ModifyRefCount(delta); }

private:
    friend class DataStream_Container;
    friend class DataStreamContainerCache;

    void OnStreamOpened() { mOpenStreams.fetch_add(1, std::memory_order_acq_rel); }
    // The last stream is gone: back to the opened source, and its cached pages become the
    // first to be reused.
    void OnStreamClosed();
    // The current source and its device kind, read together.
    Ptr<DataStream> GetCurrentSource(int32_t* pOutDeviceKind) const;
    // The page job of the pages. It reads the stored bytes itself when `readsItself` or the
    // source is read at memory speed; otherwise it runs after a read of *pOutReadSource.
    ContainerPagesJob* MakePagesJob(uint32_t firstPage, uint32_t pageCount, void* destination, int32_t priority,
                                    float deadline, bool readsItself, Ptr<DataStream>* pOutReadSource);
    // Under mLock: the device kind and position base of the current source.
    void ReadSourceInfoLocked();
    // Clears `entry` from the page table when it is in slot `page` (cache destruction and reuse).
    void ForgetEntry(ContainerCacheEntry* entry, int32_t page);
    void FreeReadAheadBuffers();

    struct ReadAheadBuffer {
        uint8_t* mpBytes = nullptr;
        uint64_t mSize = 0;
    };

    std::atomic<int32_t> mRefCount{0};
    Ptr<DataStream> mpOpenedSource;
    Ptr<DataStream> mpCurrentSource;
    int32_t mDeviceKind = eDataStreamDevice_Unknown;
    uint64_t mPositionBase = 0;
    uint64_t mBaseOffset;
    uint64_t mPlainPayloadSize = 0;
    uint32_t mMethod = 0;
    uint32_t mPageSize = 0;
    DCArray<uint64_t> mOffsets;
    bool mbEnciphered = false;
    Ptr<BlowfishCipher> mpCipher;
    std::atomic<int32_t> mOpenStreams{0};
    // Where the last synchronous read of any of the container's streams ended (payload
    // position): a reader going through consecutive windows, such as a bundle's members, reads
    // on where the previous window's read stopped.
    std::atomic<uint64_t> mLastReadEnd{~0ull};
    int32_t mCacheMode = kNoCacheMode;
    DCArray<ContainerCacheEntry*> mPageTable;
    static constexpr int kKeptReadAheadBuffers = 3;
    ReadAheadBuffer mReadAheadBuffers[kKeptReadAheadBuffers];
    mutable CriticalSection mLock{4000};
    mutable CriticalSection mUndecodableLock{4000};
    mutable DCArray<uint32_t> mUndecodablePages;  // under mUndecodableLock
};

class DataStream_Container final : public DataStream {
    KV_SIZE_CLASS_POOLED(DataStream_Container, "DataStream_Container")
public:
    // A window [start, start + size) (size 0: to the end) of the payload of `state`.
    DataStream_Container(const Ptr<DataStreamContainerImpl>& state, const ResourceAddress& address, uint64_t start,
                         uint64_t size);
    ~DataStream_Container() override;

    // Writes `params.mpSource` as a container into the destination at the start offset:
    // plain when neither compressing nor enciphering, else paged ("KVCZ", "KVCz", "KVCE",
    // "KVCe"). Pages are compressed and enciphered by up to 128 jobs at once and written in
    // order by the calling thread (whose worker, when it runs a job, is `callingWorker`).
    // Returns the container's size; 0, with a console message, when a header or page write,
    // a page read, its compression or its encipher job fails, or the parameters are bad.
    static uint64_t Write(const ContainerStreamParams& params, JobWorker* callingWorker = nullptr);
    // Reads the header at `offset` of `source` and returns a stream presenting the payload
    // from offset 0 under the source's address. *pOutSize receives the payload size of a
    // plain container or the whole size of a paged one. Null, without a console line, for an
    // unknown magic or method, a page size or count outside 1 to 0xFFFFF, a truncated header or
    // page table, or a page table that is not rising, leaves the source, or holds a page
    // larger than the page size.
    static Ptr<DataStream> Create(const Ptr<DataStream>& source, uint64_t offset, uint64_t* pOutSize = nullptr);

    // How a failed read's line names the resource read (`reader`, the stream's address) when no
    // name is recorded for it: the archive layer installs the lookup in its members' archive
    // (KVArchive2). An empty answer, or none installed: the resource's number.
    using ResourceNamer = String (*)(const ResourceAddress& reader);
    static void SetResourceNamer(ResourceNamer namer);

    // The stored bytes that the range [offset, offset + count) of a container stream occupies
    // (per page: the covered part times the page's stored size / P); `count` for a plain
    // container or another stream; 0 for count 0.
    static uint64_t GetStoredBytes(DataStream* stream, uint64_t offset, uint64_t count);
    // The compression method; 2 for a stream that is no container stream.
    static uint32_t GetCompressionMethod(DataStream* stream);
    // True when the stored end offset is below P × N.
    static bool IsCompressed(DataStream* stream);
    static bool IsEnciphered(DataStream* stream);

    // Reads the pages the request touches and waits for their jobs. A paged read needs the
    // caller's buffer. A request that starts where the previous one ended starts decoding the
    // whole pages of a next request of its length (see ContainerReadAhead.h).
    bool Read(DataStreamOp& op) override;
    // False: pages are read through Read and AsyncRead only.
    bool ExecuteRead(DataStreamOp& op) override;
    // False: container streams are read-only.
    bool ExecuteWrite(DataStreamOp& op) override;
    // Size: P × N for a paged container, the payload size for a plain one, cut to the window;
    // device kind and position base (+ start) from the shared state.
    void GetInfo(DataStreamInfo& info, int32_t flags) override;
    // A new window over the same state.
    Ptr<DataStream> GetSubStream(const ResourceAddress& address, uint64_t offset, uint64_t size) override;
    // A task job that runs after the page jobs; its result is the op with the bytes read.
    JobHandle<DataStreamOp> AsyncRead(const DataStreamOp& op) override;
    // An asynchronous read of the range, then a write-copy job into the destination.
    JobHandle<DataStreamOp> AsyncCopy(const DataStreamCopyOp& op) override;

    const Ptr<DataStreamContainerImpl>& GetState() const { return mpState; }
    uint64_t GetStart() const { return mStart; }
    uint64_t GetWindowSize() const { return mSize; }

private:
    // The request in payload coordinates; false when it lies past the window's end.
    bool Locate(const DataStreamOp& op, uint64_t* pOutPosition, uint32_t* pOutCount) const;
    // The read-ahead in force when it starts at `firstPage`; otherwise null, and one in force
    // is dropped. The caller owns the returned reference.
    ContainerReadAhead* TakeReadAhead(uint32_t firstPage);
    // After a request of `count` bytes that ended at payload `end`, with the previous one
    // ending where it began: starts decoding the whole pages of [end, end + count).
    void StartReadAhead(uint64_t end, uint32_t count, int32_t priority, float deadline);
    // The stream's read-ahead queue, made on first use; null without memory.
    ContainerReadAheadQueue* GetReadAheadQueue();

    Ptr<DataStreamContainerImpl> mpState;
    uint64_t mStart;
    uint64_t mSize;
    std::atomic<uint64_t> mSequentialEnd{~0ull};  // where the last synchronous paged request ended
    std::atomic<ContainerReadAhead*> mpReadAhead{nullptr};  // the next request's, when it is sequential
    std::atomic<ContainerReadAheadQueue*> mpReadAheadQueue{nullptr};  // one reference; made by the first read-ahead
};
