#pragma once
// The handle object cache manager: the engine's face of the record table
// (HandleObjectInfoTable). Lookups and registrations forward to the table; the manager adds
// in-memory objects registered under a name, flushing, the cache-wide unload passes, the
// resource copy and delete, and the memory budget: a small incremental sweep every frame, a
// low-memory check that sweeps and reclaims in a fixed order, and the unload of what a new
// scene did not use.
//
// Create makes the table and then the manager; Destroy takes them down in reverse order.
// Lookups may run on any thread; the budget work runs on the main thread (ReclaimHeap may
// also run on the render thread).
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_set>

#include "core/base/Ptr.h"
#include "core/text/Symbol.h"
#include "resource/handles/CacheSweepState.h"
#include "resource/handles/Handle.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/handles/HandleObjectInfoTable.h"

class ResourceAddressString;
class ScratchBuffer;

class HandleObjectCache {
public:
    // The services above this layer that the budget work calls; any may be null.
    struct Hooks {
        void (*mpCollectGarbage)() = nullptr;                        // full script collection
        void (*mpProcessDeferredReleases)() = nullptr;               // the renderer's pending frees
        void (*mpReleaseDynamicDrawMemory)(uint64_t bytes) = nullptr;
        // The graphics device's video budget and bytes in use; false when it reports none.
        bool (*mpGetVideoMemoryInfo)(uint64_t* pBudget, uint64_t* pUsed) = nullptr;
        // The heap figures; null reads the engine heap.
        void (*mpGetHeapInfo)(uint64_t* pBudget, uint64_t* pUsed) = nullptr;
        // Detaches the script object that wraps a record about to be deleted.
        void (*mpDetachScriptObject)(HandleObjectInfo* info) = nullptr;
    };
    static void InstallHooks(const Hooks* hooks);
    // The hooks installed now, so that an area can set its own and keep the others.
    static const Hooks& GetHooks();
    // The work other threads wait for the main thread to do (the queued main-thread actions):
    // run while a reclaim waits for the worker lanes to pause, so a job waiting on the main
    // thread can end. Installed by the action queues; null removes it.
    static void SetMainThreadWork(void (*serve)());

    // Settings of the sweeps and the low-memory check (script MemorySetIncrementalParams and
    // MemorySetReclaimParams change them).
    struct MemorySettings {
        float mSweepTimeLimit = 0.0025f;
        int32_t mDropCount = 128;
        int32_t mVisitBudget = 128;
        float mHeapFractionWithVideo = 0.15f;
        float mVideoFraction = 0.1f;
        float mHeapFractionWithoutVideo = 0.05f;
        float mHeapLowFraction = 0.025f;
        float mVideoLowFraction = 0.1f;
        float mHeapTargetFraction = 0.2f;
        float mVideoTargetFraction = 0.3f;
    };
    static MemorySettings& GetSettings();

    // Makes the record table and the manager; false when they exist already.
    static bool Create();
    // Unloads everything it may and takes the manager and the table down. Records that
    // handles still refer to live on outside the cache until their last handle goes.
    static void Destroy();
    // The manager, or null before Create and after Destroy.
    static HandleObjectCache* Get();

    // The placeholder record that stands for every address with the empty name: empty address,
    // no type, no object, non-purgable and load-failed, so never loaded nor unloaded. The cache's
    // storage makes it once and lets it go at the end; handles that still hold it keep it alive.
    static void CreatePlaceholder();
    static void ReleasePlaceholder();
    static HandleObjectInfo* GetPlaceholder();

    // ---- Lookups and registration (forwarded to the table) ---------------------------------
    HandleBase GetHandle(const ResourceAddress& address, MetaClassDescription* type);
    // The type from the name's extension; the null handle when no type claims it.
    HandleBase GetHandleForName(const ResourceAddressString& address);
    bool Exists(const ResourceAddress& address);
    HandleBase FindHandle(const ResourceAddress& address);
    HandleBase FindHandleByObject(const void* object);
    HandleBase SetCachedObject(const ResourceAddress& address, void* object, MetaClassDescription* type);
    // Registers an object that lives elsewhere (an embedded member) under `name`: the record
    // is made non-purgable and locked. A record of that name loaded already keeps its object.
    HandleBase AddCachedObject(const Symbol& name, void* object, MetaClassDescription* type);
    // A cached record under the "kvcache" address of `name` holding `object`, marked loaded;
    // with `callerOwns` the record does not own the object and leaves the cache when nothing
    // but the cache refers to it. An existing record of that name is returned as it is.
    HandleBase AddGeneratedObject(void* object, MetaClassDescription* type, const Symbol& name, bool callerOwns) {
        return mpTable->AddGeneratedObject(object, type, !callerOwns, &name);
    }
    // The name of an object entered without one: the Symbol of "res", the object's address
    // and ".", then its type's name CRC, each as 16 hex digits of its bytes, least
    // significant first.
    static Symbol MakeGeneratedObjectName(const void* object, MetaClassDescription* type);
    // A detached record over `object` (not entered in the cache). Without `owns` the object
    // survives the record. Null handle when memory is exhausted.
    HandleBase CreateDetachedHandle(const Symbol& name, void* object, MetaClassDescription* type, bool owns) {
        return mpTable->MakeDetachedHandle(name, object, type, owns);
    }
    // Undoes AddCachedObject; the object is not deleted.
    void ReleaseCachedObject(const Symbol& name);
    void ReleaseCachedObject(HandleObjectInfo* info);
    void RenameResource(const ResourceAddress& address, const Symbol& newName);

    // Empties the handle, then drops its record when nothing else holds it. False for a null
    // handle or a record still held elsewhere.
    bool FlushHandle(HandleBase& handle);
    bool FlushInfo(HandleObjectInfo* info);
    // Unloads the record's object; the record stays. False for null or a refused unload.
    bool UnloadHandle(const HandleBase& handle);
    bool UnloadInfo(HandleObjectInfo* info);
    // No object and only the table holds it.
    static bool IsOrphan(const HandleObjectInfo* info);
    static bool IsOrphan(const HandleBase& handle) { return IsOrphan(handle.GetHandleObjectInfo()); }

    // After the resource layout changed: records found by name look their location up again.
    void RefreshLocations();
    // Records whose load failed (and that have a type) will load again on next use.
    void RetryFailedLoads();
    // Shutdown: a new render frame, then no record is non-purgable any more.
    void ClearNonPurgable();
    // Unloads every object it may, pass after pass, then drops every record that has no object
    // and only the table's reference. Answers how many records were dropped.
    int32_t UnloadAll();
    // One unload pass over the records of `type`; answers how many were unloaded.
    int32_t UnloadAllOfType(MetaClassDescription* type);
    // The same, leaving alone the objects for which `keep` answers true.
    int32_t UnloadAllOfType(MetaClassDescription* type, bool (*keep)(void* object));
    // Unloads what was found in the location at `locationAddress`; answers how many.
    int32_t UnloadFromLocation(const ResourceAddress& locationAddress);
    void SetToolMode() {}

    // ---- Resource copy and delete ---------------------------------------------------------
    // Deletes the resource from its location (operation 71), then unloads the record and
    // drops it when nothing holds it. False when the location refused.
    bool DeleteResource(HandleObjectInfo* info);
    bool DeleteResource(const ResourceAddress& address);
    bool DeleteResource(HandleBase& handle);
    // Copies the resource to `destination` (another location, or the cache scheme, which
    // keeps a loaded copy under the new name). False without a source location or a known
    // destination, or when the copy failed.
    bool CopyResource(HandleObjectInfo* info, const ResourceAddressString& destination);
    bool CopyResource(const HandleBase& handle, const ResourceAddressString& destination);

    // ---- Memory budget -------------------------------------------------------------------
    uint64_t GetHeapBudget() const;
    uint64_t GetHeapUsed() const;
    uint64_t GetHeapFree() const;
    uint64_t GetVideoMemoryBudget() const;
    uint64_t GetVideoMemoryUsed() const;
    uint64_t GetVideoMemoryFree() const;

    // Per frame: advances the cache time, sets the sweeps up and runs one step of each.
    void UpdateSweeps();
    // The low-memory check: sweeps, then reclaims in order when free memory is low. A call
    // from inside a running check returns at once.
    void CheckMemory(int32_t extraPressure);
    // One incremental step of `state`.
    void SweepStep(CacheSweepState& state);
    // Forced sweeps until `target` bytes are free (at most 0.05 s); main thread only.
    bool SweepHeapNow(float fraction, uint64_t target);
    bool SweepVideoMemoryNow(float fraction, uint64_t target);
    // Ordered unloads; true when use ended below the target.
    bool ReclaimHeapTo(uint64_t wantedUsed, int32_t heapId, bool severe);
    bool ReclaimHeap(uint64_t bytes, int32_t heapId, bool severe);
    bool ReclaimVideoMemory(uint64_t bytes, bool severe);
    // After a scene opened in `frameCount` frames: unloads what it did not use.
    void UnloadUnused(int32_t frameCount, bool checkBatch);
    void ClearSweepQueue(CacheSweepState& state) { state.Clear(); }

    float GetCacheTime() const { return mPublishedCacheTime.load(std::memory_order_acquire); }
    int32_t GetTimeSourceId() const { return mTimeSourceId; }
    CacheSweepState& GetHeapSweep() { return mHeapSweep; }
    CacheSweepState* GetVideoSweep() { return mpVideoSweep.get(); }

    HandleObjectInfoTable& GetTable() { return *mpTable; }
    // Records in the table.
    int32_t GetRecordCount() { return mpTable->Count(); }
    HandleObjectInfo* GetEmptyNameRecord() const { return mpTable->GetEmptyRecord(); }

private:
    explicit HandleObjectCache(HandleObjectInfoTable* table);
    ~HandleObjectCache();

    // Lets go of what `info` holds before `object` is installed over it (see the source).
    void ReleaseObjectBeforeReplacing(HandleObjectInfo* info, const void* object);
    // Objects AddCachedObject registered for their owners (until ReleaseCachedObject).
    bool IsLentObject(const void* object);
    std::mutex mLentLock;
    std::unordered_set<const void*> mLentObjects;

    // Candidates of a reclaim, listed from the table.
    struct ReclaimEntry {
        HandleObjectInfo* mpInfo;
        int32_t mLastUsedFrame;
        int64_t mSize;
    };
    // Walks the table into the two lists (each `capacity` long); see ReclaimHeap.
    void ListReclaimCandidates(bool videoOnly, ReclaimEntry* recent, int32_t* pRecentCount, ReclaimEntry* older,
                               int32_t* pOlderCount, int32_t capacity);
    // Unloads the listed records in order while `stillAbove` says so.
    void UnloadListed(ReclaimEntry* entries, int32_t count, bool skipScenes, bool video, uint64_t target);
    static ReclaimEntry* AllocateEntries(ScratchBuffer& buffer, int32_t count);
    // Points the destination's record at a copied object (a new record when there is none);
    // deletes the object and answers false when no record could hold it.
    bool InstallCopy(HandleBase& existing, const ResourceAddress& address, void* object, MetaClassDescription* type);
    void RemoveOrphans();
    void PauseWorkers();
    void ResumeWorkers();
    void ReleaseSpareMemory(uint64_t bytes);

    HandleObjectInfoTable* mpTable;
    int32_t mLastWarningFrame = -1;
    float mCacheTime = 0.0f;
    int32_t mTimeSourceId = 0;
    std::atomic<float> mPublishedCacheTime{0.0f};
    CacheSweepState mHeapSweep{0.15f, CacheSweepState::eMode_All};
    std::unique_ptr<CacheSweepState> mpVideoSweep;
    bool mbWorkersPaused = false;
};
