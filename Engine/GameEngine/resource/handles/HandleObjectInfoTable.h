#pragma once
// The one table of resource records: eight buckets chosen by the three low bits of the name
// Symbol, each an ordered multiset (by name, unsigned; equal names in insertion order) whose
// links live in the records, under a lock of its own. Every linked record carries one
// reference held by the table and the flag eHandleCached.
//
// How a lookup picks among the records of one name depends on the address's scheme: a
// "kvcache" address takes the first record addressed in the cache scheme, a locator address
// the first one found by the resource search, any other the first whose location's address is
// the address's own concrete location.
//
// Any thread may call the table. One bucket lock is held at a time, and a walk holds it only
// between visits: visitors run without any bucket lock, so a visit may let records of any bucket
// go (an owner releasing its embedded resources' records) or walk again. Records unlinked while
// walks run over their bucket keep the table's reference until the last of those walks ends, so
// no walk steps onto a freed record. A record another thread took a reference to while it was
// visited stays linked even when its visitor asked to remove it.
//
// Finds of a "kvcache" or locator address change nothing, so they read a bucket beside each
// other: each counts itself in its thread's own slot and goes ahead while no writer holds the
// bucket. Everything else (inserts, renames, drops, walks, other finds, which may fill in a
// record's location) holds the bucket alone: it marks the bucket taken under its recursive lock
// and waits for the counted finds to leave; a find that sees the mark takes the lock itself.
#include <atomic>
#include <cstdint>
#include <vector>

#include <boost/intrusive/set.hpp>

#include "core/base/Ptr.h"
#include "core/text/Symbol.h"
#include "os/sync/CriticalSection.h"
#include "resource/handles/Handle.h"
#include "resource/handles/HandleNameIndex.h"
#include "resource/handles/HandleObjectInfo.h"

class HandleObjectInfoTable {
public:
    static constexpr int32_t kBucketCount = 8;

    // What a visitor answers for one record.
    enum VisitResult : int32_t {
        eVisit_Continue = 0,
        eVisit_Stop = 1,
        eVisit_Remove = 2,         // unlink the record, release the table's reference, go on
        eVisit_RemoveAndStop = 3,  // the same, then stop
    };
    using Visitor = int32_t (*)(HandleObjectInfo* info, void* userData);

    // Where a resumable walk goes on: the bucket and the last name visited in it.
    struct Cursor {
        int32_t mBucket = 0;
        uint64_t mLastName = 0;
    };

    // Makes the one table (and the shared empty record); false when it exists already.
    static bool Initialize();
    // Unlinks every record, releasing the table's references (records that handles still
    // hold live on outside the table), then deletes the table.
    static void Shutdown();
    // The table, or null before Initialize and after Shutdown.
    static HandleObjectInfoTable* Get();

    // The record that stands for "no resource" (the cache's placeholder): not linked, never
    // loaded, never unloaded.
    HandleObjectInfo* GetEmptyRecord() const;

    // The record for the address, created (needing a load) when none is found. Null handle
    // for an empty name, an exhausted pool, or a found record of another type than `type`.
    HandleBase GetHandle(const ResourceAddress& address, MetaClassDescription* type);
    // The same record with one reference added for the caller to adopt; the empty record
    // (also with a reference) where GetHandle gives the null handle.
    HandleObjectInfo* GetInfo(const ResourceAddress& address, MetaClassDescription* type);
    // The record of the address that has `type`, made beside the name's records of other types
    // when none has it: a typed handle converted from a handle of another type names the same
    // resource with its own type. Null handle for an empty name or an exhausted pool.
    HandleBase GetHandleOfType(const ResourceAddress& address, MetaClassDescription* type);
    // The record found for the address, or the null handle; creates nothing.
    HandleBase FindHandle(const ResourceAddress& address);
    bool Exists(const ResourceAddress& address);
    // The found record given `object`, or a new record holding it. Null handle for an empty name.
    HandleBase SetObject(const ResourceAddress& address, void* object, MetaClassDescription* type);
    // The found record unchanged, or a new one holding `object`; null handle for an address
    // without name or scheme.
    HandleBase FindOrAddObject(const ResourceAddress& address, void* object, MetaClassDescription* type);
    // Registers an object made at run time under `name` (or a name made from the object when
    // `name` is null or empty) in the cache scheme; without `owned` the record does not own
    // the object (eHandleObjectNotOwned) and leaves the table with its last outside handle.
    HandleBase AddGeneratedObject(void* object, MetaClassDescription* type, bool owned, const Symbol* name);
    // A record outside the table over `object`; it deletes the object with its last reference
    // unless not `owned`. Null handle when memory is exhausted.
    HandleBase MakeDetachedHandle(const Symbol& name, void* object, MetaClassDescription* type, bool owned);
    // The first record (buckets in order, names in order) holding `object`; null handle if none.
    HandleBase FindHandleByObject(const void* object);
    // Moves the record found for the address to `newName` (two records may then share it).
    void Rename(const ResourceAddress& address, const Symbol& newName);
    // When only the table holds `info`: unloads it (or has its embedded resources released
    // when it cannot unload), unlinks it and releases the table's reference. True when it left.
    bool DropIfUnreferenced(HandleObjectInfo* info);
    // The same for a caller that still holds one reference of its own (so that the record
    // cannot die under it): drops the record when the table and that caller are its only
    // holders. The caller releases its reference afterwards.
    bool DropIfHeldOnlyBy(HandleObjectInfo* info, int32_t holders);
    // Visits every record, bucket by bucket, acting on each answer.
    void ForEach(Visitor visitor, void* userData);
    // Visits from `pCursor` on and stores where it stopped; true when the walk reached the
    // end of the last bucket.
    bool ForEachResumable(Cursor* pCursor, Visitor visitor, void* userData);
    // Records linked now, each bucket counted under its lock.
    int32_t Count();
    // Keeps the record's object aside before another is installed over it, when the record
    // owns it but cannot unload it now (locked, non-purgable, drawn in the current render
    // frame): it is released once the record has no locks and a later render frame has begun.
    void RetireObject(HandleObjectInfo* info);
    // Releases the kept objects that can go (all of them with `all`, at shutdown) and returns
    // how many went.
    int32_t ReleaseRetiredObjects(bool all);
    int32_t GetRetiredObjectCount();

    // The bucket of a name.
    static int32_t BucketIndexOf(const Symbol& name) { return static_cast<int32_t>(name.GetCRC() & 7); }

private:
    struct RetiredObject {
        Ptr<HandleObjectInfo> mpInfo;
        void* mpObject = nullptr;
        int32_t mRenderFrame = 0;  // the render frame it was replaced in
    };
    struct NameOf {
        using type = uint64_t;
        uint64_t operator()(const HandleObjectInfo& info) const { return info.mObjectName.GetCRC(); }
    };
    using RecordSet = boost::intrusive::multiset<
        HandleObjectInfo,
        boost::intrusive::member_hook<HandleObjectInfo, HandleObjectInfo::TableHook, &HandleObjectInfo::mTableLink>,
        boost::intrusive::key_of_value<NameOf>, boost::intrusive::constant_time_size<true>>;
    struct Bucket {
        // Held alone through Enter/Leave (recursive); see the finds beside each other above.
        void Enter();
        void Leave();
        // Counts a find in the calling thread's slot; false (counting nothing) while a writer
        // holds the bucket, and the find then takes Enter instead.
        bool EnterShared(int32_t* pSlot);
        void LeaveShared(int32_t slot);

        int32_t mIndex = 0;
        CriticalSection mLock;
        std::atomic<bool> mTaken{false};  // a writer holds the bucket, or waits for the finds to leave
        int32_t mTakenDepth = 0;          // the writer's nesting, under mLock
        RecordSet mRecords;
        // The first record of each name in the set's order: a lookup hashes to its run
        // instead of descending the tree (kept by LinkLocked and EraseLocked).
        HandleNameIndex mFirstOfName;
        int32_t mWalkDepth = 0;  // walks running over the bucket (on any thread; a visitor may walk again)
        std::vector<HandleObjectInfo*> mPendingReleases;  // unlinked during them, still referenced
    };

    // Holds a bucket alone for the guard's lifetime.
    class BucketGuard {
    public:
        explicit BucketGuard(Bucket& bucket) : mBucket(bucket) { mBucket.Enter(); }
        ~BucketGuard() { mBucket.Leave(); }
        BucketGuard(const BucketGuard&) = delete;
        BucketGuard& operator=(const BucketGuard&) = delete;

    private:
        Bucket& mBucket;
    };

    HandleObjectInfoTable();
    ~HandleObjectInfoTable();
    // Whether the address finds a record, read beside other finds where the find changes
    // nothing; with `pHandle`, the record is handed out in it.
    bool FindShared(Bucket& bucket, const ResourceAddress& address, HandleBase* pHandle);
    Bucket& BucketOf(const Symbol& name) { return mBuckets[BucketIndexOf(name)]; }

    // The record the address finds in its bucket (whose lock the caller holds), or null. With
    // `ofType`, only records of that type are candidates.
    HandleObjectInfo* FindLocked(Bucket& bucket, const ResourceAddress& address,
                                 MetaClassDescription* ofType = nullptr);
    // Puts a record into the bucket's set (after the records of its name) and takes it out,
    // keeping the first-of-name index; the caller holds the bucket lock.
    static void LinkLocked(Bucket& bucket, HandleObjectInfo* info);
    static void EraseLocked(Bucket& bucket, HandleObjectInfo* info);
    // Find-or-insert under the caller's bucket lock; see the scheme rules. With `byType` the
    // find only takes a record of `type`. Null when nothing could be made.
    HandleObjectInfo* InsertLocked(Bucket& bucket, const ResourceAddress& address, void* object,
                                   MetaClassDescription* type, uint32_t extraFlags, bool byType = false);
    // Unlinks `info` from `bucket` and releases the table's reference (may free it); while a
    // walk runs over the bucket the release waits for the walk's end.
    void UnlinkLocked(Bucket& bucket, HandleObjectInfo* info);
    // Whether `info` (alive) is linked in `bucket` now.
    bool IsLinkedIn(Bucket& bucket, HandleObjectInfo* info);
    // Runs the visitor over one bucket, from its start or (with `pResumeAfter`) after that name,
    // wrapping to the start past the last name; false when it was told to stop (and
    // `pLastName` holds the stopping record's name).
    bool VisitBucket(Bucket& bucket, const uint64_t* pResumeAfter, Visitor visitor, void* userData,
                     uint64_t* pLastName);
    // Where a walk goes on after visiting `visited` (`follower` came after it before the visit).
    RecordSet::iterator ResumeAfter(Bucket& bucket, HandleObjectInfo* visited, HandleObjectInfo* follower,
                                    uint64_t visitedName);
    bool WalkBucket(Bucket& bucket, RecordSet::iterator first, Visitor visitor, void* userData, uint64_t* pLastName);

    Bucket mBuckets[kBucketCount];
    CriticalSection mRetiredLock;
    std::vector<RetiredObject> mRetired;
};
