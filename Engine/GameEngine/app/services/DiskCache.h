#pragma once
// The disk cache: local copies of resource streams in the concrete location registered as
// "<DiskCache>/". A requester (a container stream reading a slow source) asks for a copy; the
// cache copies the source into "<key>_<size>.temp" in 524,288-byte blocks, one block per
// update, renames it to "%llx_%lld" and hands a stream over the finished file back. Before
// each copy it evicts the largest cached files to make room. Main thread only.
//
// The cache never creates its location: while none is registered, every update returns at
// once and requests wait in their queues until their requesters cancel them.
#include <cstdint>
#include <list>
#include <map>
#include <memory>

#include "core/base/Ptr.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"

class DataStream;
class DataStreamContainerImpl;
class ResourceAddress;
class ResourceConcreteLocation;

// What the cache needs of whoever asked for a copy.
class DiskCacheRequester {
public:
    virtual ~DiskCacheRequester() = default;
    // Offered the stream over the finished copy; answers whether it took it.
    virtual bool UseCachedStream(const Ptr<DataStream>& stream) = 0;
    // Told that its caching ended (cancelled).
    virtual void RestoreSourceStream() = 0;
};

struct DiskCacheRequest {
    uint64_t mNameKey = 0;        // the 64-bit value of the resource name's Symbol
    Ptr<DataStream> mpSource;
    int32_t mPriority = 0;        // 1 urgent, anything else normal
};

class DiskCache {
public:
    static constexpr uint64_t kBlockSize = 524288;
    static constexpr const char* kLocationName = "<DiskCache>/";

    static void Create();
    // Drops the location (it is looked up again at the next update).
    static void ReleaseLocation();
    static void Destroy();
    static DiskCache* Get();
    static bool Exists() { return Get() != nullptr; }

    // Queues a copy for `requester`; always true.
    bool Request(DiskCacheRequester* requester, const DiskCacheRequest& request);
    // Removes every entry of `requester`, stopping a copy in progress.
    void CancelFor(DiskCacheRequester* requester);
    // Whether an entry of `requester` waits in the normal or urgent queue.
    bool IsQueued(DiskCacheRequester* requester) const;
    // Moves the normal entry whose source is `source` to the urgent queue.
    void Promote(const Ptr<DataStream>& source);
    // The per-frame work: finds the location, finishes urgent copies at once and advances the
    // current normal copy by one block.
    void Update();
    // Deletes the largest cached files not in use until `bytes` were freed; whether anything was.
    bool Evict(int64_t bytes);

    // The container streams' requests (installed by Create for the container layer): a copy of
    // `state`'s source for the archive mode `mode` (1 synchronous, urgent; 2 in the background),
    // whose finished copy the state then reads from. Refused while no location is registered:
    // such a request could never be served, and an archive would wait for it forever.
    bool RequestForContainer(DataStreamContainerImpl* state, const ResourceAddress& address, int32_t mode);
    void CancelForContainer(DataStreamContainerImpl* state);
    bool IsContainerQueued(DataStreamContainerImpl* state) const;

    bool HasLocation() const { return mpLocation != nullptr; }
    // Looks the location up when the cache has none yet; whether it has one then.
    bool FindLocation();
    int64_t GetTotalSize() const { return mTotalSize; }
    int32_t GetFailureCount() const { return mFailureCount; }
    int32_t GetRecordCount() const { return static_cast<int32_t>(mRecords.size()); }
    // The file name of a copy: the key in lowercase hexadecimal, '_', the size in decimal.
    static String MakeFileName(uint64_t nameKey, int64_t size);
    // The free bytes of the cache storage as the platform reports them; 0 when it reports
    // none (this platform).
    static int64_t GetFreeSpace();

private:
    struct Record {
        Symbol mName;
        int64_t mSize = 0;
        int32_t mUsers = 0;  // entries queued, copying or done that use the file
    };
    enum State : int32_t { eState_Idle = 0, eState_Copying = 1, eState_HandedOver = 2 };
    struct Entry {
        DiskCacheRequester* mpRequester = nullptr;
        uint64_t mNameKey = 0;
        Ptr<DataStream> mpSource;
        int32_t mPriority = 0;
        int32_t mState = eState_Idle;
        String mFileName;
        String mTempName;
        Record* mpRecord = nullptr;
        uint64_t mOffset = 0;
        uint64_t mSize = 0;
        int32_t mErrors = 0;
        int32_t mPolls = 0;
        std::unique_ptr<unsigned char[]> mpBuffer;
        Ptr<DataStream> mpDestination;
    };
    using EntryList = std::list<std::unique_ptr<Entry>>;

    void OpenLocation();
    bool StartCopy(Entry& entry);
    // One block; true while the copy goes on.
    bool PollCopy(Entry& entry);
    void FinishCopy(Entry& entry);
    void Release(Entry& entry);
    Record* ReserveRecord(const Symbol& name, int64_t size);
    void CancelIn(EntryList& list, DiskCacheRequester* requester);

    Ptr<ResourceConcreteLocation> mpLocation;
    std::unique_ptr<Entry> mpCurrent;
    std::list<Record> mRecords;  // in listing order; those with users are in use
    EntryList mNormal;
    EntryList mUrgent;
    EntryList mDone;
    // The requesters standing for container states, one per state with a request in force.
    std::map<DataStreamContainerImpl*, std::unique_ptr<DiskCacheRequester>> mContainerRequesters;
    int64_t mTotalSize = 0;
    int32_t mFailureCount = 0;
};
