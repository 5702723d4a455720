#pragma once
// The bytes under a meta stream. The meta stream (meta/MetaStream.h) reads and writes its
// sections through this interface and never names a data stream: the data streams sit above
// the meta layer. The resource area implements it over data streams, with their memory
// streams, container (compressed) streams and the legacy deciphering stream
// (resource/streams/DataStreamMetaStorage.h); tests implement it over plain memory.
//
// A storage is positionless: every request names its offset. It is reference counted through
// Ptr<MetaStreamStorage> and deleted when the last reference goes. The "family" operations
// make further storages of the same kind (and for the same resource); a kind that cannot do
// one answers null, and the meta stream then fails (reading) or does without (writing).
#include <cstdint>

#include "core/base/Ptr.h"
#include "core/text/Symbol.h"

class JobWorker;

// Settings copied into every read request the meta stream issues: priority, deadline, and the
// worker of the job on whose thread the request is made (null on other threads).
struct MetaStreamReadSettings {
    int32_t mPriority = 1;
    float mDeadline = 0.0f;
    JobWorker* mpCallingWorker = nullptr;
};

class MetaStreamStorage {
public:
    MetaStreamStorage() = default;
    virtual ~MetaStreamStorage() = default;
    MetaStreamStorage(const MetaStreamStorage&) = delete;
    MetaStreamStorage& operator=(const MetaStreamStorage&) = delete;

    // Reads up to `size` bytes at `offset` into `pBuffer`; *pOutDone receives the bytes read
    // (fewer at the end of the storage). False when the request failed.
    virtual bool Read(uint64_t offset, void* pBuffer, uint32_t size, const MetaStreamReadSettings& settings,
                      uint32_t* pOutDone) = 0;
    // Writes `size` bytes at `offset`; *pOutDone receives the bytes written. False on failure
    // or for a read-only storage.
    virtual bool Write(uint64_t offset, const void* pBuffer, uint32_t size, uint32_t* pOutDone) = 0;
    // Length in bytes.
    virtual uint64_t GetSize() = 0;
    // Name of the resource the storage belongs to (for messages); empty when none.
    virtual Symbol GetName() = 0;

    // ---- Family operations -----------------------------------------------------------------
    // An empty, growable in-memory storage for the same resource (256 KiB pages).
    virtual Ptr<MetaStreamStorage> CreateMemory() = 0;
    // A window [offset, offset + size) of this storage.
    virtual Ptr<MetaStreamStorage> GetRange(uint64_t offset, uint64_t size) = 0;
    // This storage read through the legacy deciphering of format `version` (1 to 3), from
    // `startOffset` on; positions stay those of this storage. Null when not available.
    virtual Ptr<MetaStreamStorage> OpenDeciphered(int32_t version, uint64_t startOffset) = 0;
    // The payload of the container stream stored at [offset, offset + size), read as plain
    // bytes. Null for a bad container or when not available.
    virtual Ptr<MetaStreamStorage> OpenContainer(uint64_t offset, uint64_t size) = 0;
    // Writes [offset, offset + size) of this storage as a compressed container stream (64 KiB
    // pages, raw deflate) into a new in-memory storage and returns it; null when not available.
    // `callingWorker`: the worker of the job this runs in, or null.
    virtual Ptr<MetaStreamStorage> WriteContainer(uint64_t offset, uint64_t size, JobWorker* callingWorker) = 0;
    // The same container written straight into `target` at `targetOffset`, its pages as they
    // are compressed; answers the container's size, 0 when it failed or is not available here.
    virtual uint64_t WriteContainerInto(MetaStreamStorage& target, uint64_t targetOffset, uint64_t offset,
                                        uint64_t size, JobWorker* callingWorker) {
        (void)target, (void)targetOffset, (void)offset, (void)size, (void)callingWorker;
        return 0;
    }
    // Copies `size` bytes at `sourceOffset` into `destination` at `destinationOffset`; answers
    // the bytes copied.
    virtual uint64_t CopyTo(MetaStreamStorage& destination, uint64_t destinationOffset, uint64_t sourceOffset,
                            uint64_t size) = 0;
    // A read-only storage presenting this storage followed by `other`, without copying.
    virtual Ptr<MetaStreamStorage> Append(const Ptr<MetaStreamStorage>& other) = 0;

    friend void PtrModifyRefCount(MetaStreamStorage* storage, int delta) {
        if (storage->mRefCount.Modify(delta) == 0)
            delete storage;
    }

private:
    AtomicRefCount mRefCount;
};
