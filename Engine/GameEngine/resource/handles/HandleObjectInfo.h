#pragma once
// The one shared record behind every handle to one resource: its name, where it was found,
// the object once loaded, the object's type, a flag word, frame stamps for eviction and
// atomic reference and lock counts. Every resource object is loaded, unloaded, reloaded and
// saved through its record; the type's operations 25 (load), 68 (save), 72/73 (embedded
// registration) and 76 (dispose) do the type-specific work.
//
// Threads: counts change atomically on any thread; flags, object and stamps belong to the
// main thread. Load, Unload, Save and Revert run there.
//
// Records come from the "HandleObjectInfo" pool and delete themselves when their count
// reaches 0 (Ptr<HandleObjectInfo> takes no count; counts are taken explicitly).
#include <atomic>
#include <cstdint>

#include <boost/intrusive/set_hook.hpp>

#include "core/memory/ClassPool.h"
#include "core/time/EngineFrameCounters.h"
#include "core/text/MetaTypeName.h"
#include "core/base/Ptr.h"
#include "core/text/Symbol.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "resource/streams/support/BlowfishCipher.h"
#include "resource/locations/ResourceAddress.h"
#include "resource/locations/ResourceConcreteLocation.h"

class AsyncLoadInfo;
class MetaClassDescription;
class MetaStream;

enum HandleObjectInfoFlags : uint32_t {
    eHandleNonPurgable = 0x1,
    eHandleCached = 0x2,  // linked in the handle object cache's table
    eHandleObjectNotOwned = 0x4,
    eHandleNeedsLoad = 0x1000,
    eHandleLoadFailed = 0x2000,
    eHandleLoaded = 0x4000,
    eHandleUnloaded = 0x8000,
    eHandleLoading = 0x10000,
    eHandleLocatorAddress = 0x200000,
    eHandleCacheAddress = 0x400000,
    eHandleEvictLast = 0x800000,
    eHandleObjectReleased = 0x1000000,
    eHandleEvictionQueued = 0x4000000,
    eHandleDetached = 0x8000000,
};

class HandleObjectInfo {
    KV_POOLED_CLASS(HandleObjectInfo, "HandleObjectInfo")
public:
    // Hooks of the services above this layer. Until they are installed: a load needed off the
    // main thread runs on the calling thread, and asynchronous requests load at once.
    struct Hooks {
        // Runs EnsureIsLoaded's load on the main thread and waits for it.
        void (*mpLoadOnMainThread)(HandleObjectInfo* info) = nullptr;
        // Queues an asynchronous load after `delay` seconds (`pReadingStream` is always null).
        void (*mpLoadAsync)(HandleObjectInfo* info, float delay, MetaStream* pReadingStream) = nullptr;
        // Queues the load of a resource met off the main thread, as a dependency of the load
        // reading `pReadingStream` when that stream belongs to one (null: of none).
        void (*mpLoadDependency)(HandleObjectInfo* info, MetaStream* pReadingStream) = nullptr;
        // Main thread: returns once the record's pending asynchronous load is finished.
        void (*mpWaitForAsyncLoad)(HandleObjectInfo* info) = nullptr;
        // Saves the preferences record; answers whether `info` was that record (and the
        // result in `pOutResult`).
        bool (*mpSavePreferences)(HandleObjectInfo* info, bool* pOutResult) = nullptr;
    };
    // Installs `hooks` (copied); null removes them.
    static void InstallHooks(const Hooks* hooks);
    // The hooks installed now, so that a service can replace its own and keep the others.
    static const Hooks& GetInstalledHooks();

    // A non-detached record from the pool for the address, type and object, stored in `out`
    // without a count. `out` is null when the pool gives no block.
    static void Create(Ptr<HandleObjectInfo>& out, const ResourceAddress& address, MetaClassDescription* type,
                       void* object);

    HandleObjectInfo(const ResourceAddress& address, MetaClassDescription* type, void* object, bool detached);
    ~HandleObjectInfo();
    HandleObjectInfo(const HandleObjectInfo&) = delete;
    HandleObjectInfo& operator=(const HandleObjectInfo&) = delete;

    // Installs (operation 72) or removes (operation 73) the object; see the flags.
    void SetHandleObjectPointer(void* object);
    // Loads now (main thread) or through the main thread when 0x1000 or 0x8000 is set.
    void EnsureIsLoaded();
    // The object for a use now: stamps mLastUsedFrame (always, also when nothing loads) and
    // loads first when the record has a name but no object. Null for a record without a name,
    // a failed load, or a load only queued for the main thread.
    void* GetHandleObject() {
        mLastUsedFrame = EngineFrameCounters::GetFrameNumber();
        if (mpObject == nullptr && !mObjectName.IsEmpty())
            EnsureIsLoaded();
        return mpObject;
    }
    // The object as it is now, without loading or stamping the frame: for questions about
    // the record that must not bring its resource in.
    void* PeekHandleObject() const { return mpObject; }
    // Synchronous load; true when the object is present afterwards. A failed record answers
    // false at once until its mark is cleared (SetNeedsReload, Revert, a new object).
    bool Load(const Ptr<BlowfishCipher>& cipher);
    // Installs an object read by asynchronous loading. Always true.
    bool FinishAsyncLoad(void* object, uint64_t byteCount);
    // Load on the main thread; elsewhere hands the record to the asynchronous loader.
    void LoadOrQueue(MetaStream* pReadingStream);
    // Asks the asynchronous loader for a load after `delay` seconds. Always true.
    bool LoadAsync(float delay);
    bool Preload() { return true; }
    // Unloads when nothing keeps the object (lock, render use, failure, non-purgable, needs
    // load); true when it unloaded.
    bool Unload();
    // Whether the resource exists, through operation 25 kind 1.
    bool ResourceExists();
    // Writes the object through operation 68; false without an object or when writing fails.
    bool Save();
    // Reads the stored resource again. A record with an object keeps that object and its state
    // when the stored form cannot be read (false); otherwise SetNeedsReload and Load (true, a
    // failure shows in 0x2000).
    bool Revert();
    void SetNeedsReload();
    // Marks the record failed (0x2000) and drops its load request (0x1000): it is not loaded
    // again until its mark is cleared.
    void SetLoadFailed() {
        mFlags &= ~uint32_t(eHandleNeedsLoad);
        mFlags |= eHandleLoadFailed;
    }
    void SetNonPurgable(bool on) { SetFlag(eHandleNonPurgable, on); }
    void SetEvictLast(bool on) { SetFlag(eHandleEvictLast, on); }
    void SetCached(bool on) { SetFlag(eHandleCached, on); }
    // mSizeKB = min(ceil(byteCount / 1024), 65535).
    void SetLoadedSize(uint64_t byteCount);
    // Adds `delta` to the reference count; see the record's lifetime rules. Answers the new count
    // (0 when the record is gone).
    int32_t ModifyRefCount(int32_t delta);
    int32_t ModifyLockCount(int32_t delta) { return mLockCount.fetch_add(delta, std::memory_order_acq_rel) + delta; }
    int32_t GetRefCount() const { return mRefCount.load(std::memory_order_acquire); }
    int32_t GetLockCount() const { return mLockCount.load(std::memory_order_acquire); }

    bool IsDetached() const { return (mFlags & eHandleDetached) != 0; }
    bool IsLoaded() const { return (mFlags & eHandleLoaded) != 0; }
    bool HasAsyncLoad() const { return mpAsyncLoadInfo != nullptr; }
    bool HasFlags(uint32_t flags) const { return (mFlags & flags) != 0; }
    Symbol GetObjectName() const { return mObjectName; }
    // The resource's name as text for the console: as its location stores it, else as the
    // symbol table knows it, else the Symbol's number.
    String GetObjectNameText() const;
    void GetLocationAddress(ResourceAddress* pOut) const;
    void GetObjectAddress(ResourceAddress* pOut) const;
    void RefreshLocation();
    void DropLocatorLocation();

    // A find by name reads the name and flags and counts a reference: the three come first, on
    // one cache line of the record.
    Symbol mObjectName;
    // Atomic: a handle let go on another thread reads the flags while the cache changes them
    // under its bucket lock.
    std::atomic<uint32_t> mFlags{0};
    std::atomic<int32_t> mRefCount{0};

    // The links of the handle object cache's bucket tree (colour kept in the parent word).
    using TableHook = boost::intrusive::set_member_hook<boost::intrusive::optimize_size<true>>;
    TableHook mTableLink;

    Ptr<ResourceConcreteLocation> mpLocation;
    void* mpObject = nullptr;
    MetaClassDescription* mpDescription = nullptr;
    int32_t mLastUsedFrame = -1;
    int32_t mLastRenderedFrame = -1;
    int32_t mPreloadBatch = 0;
    float mAsyncLoadDeadline = 0.0f;  // game time a pending load is due by (0: none)
    float mAsyncLockTime = 0.0f;      // seen time: when the object is next used on its time source
    int32_t mAsyncLoadTag = 0;        // the time source (TimeSourceRegistry) of mAsyncLockTime
    std::atomic<int32_t> mLockCount{0};
    uint32_t mSizeKB = 0;
    int32_t mScriptRefCount = 0;
    AsyncLoadInfo* mpAsyncLoadInfo = nullptr;

    // Lets go of `object`, an owned object this record held before another was installed over
    // it: its embedded resources are unregistered and it is deleted.
    void ReleaseRetiredObject(void* object);

private:
    void SetFlag(uint32_t flag, bool on) {
        if (on)
            mFlags |= flag;
        else
            mFlags &= ~flag;
    }
    bool SkipsLocator() const;
    // The table's part of letting `-delta` references go (see ModifyRefCount).
    void DropFromTableBeforeRelease(int32_t delta);
    void DisposeObject(void* object);
    // Reads the stored resource into a new object (operation 25); the record is not touched
    // but for its location. False (and no object) when it cannot be read.
    bool ReadStoredObject(const Ptr<ResourceConcreteLocation>& location, const Ptr<BlowfishCipher>& cipher,
                          void** pOutObject, int64_t* pOutByteCount);
    // Gives an object just read for this record its resource name (operation 22), before it is
    // installed: the types that keep their name learn it only this way.
    void NameLoadedObject(void* object) const;
    // Unregisters and deletes the object held now and installs `object` read from storage.
    void ReplaceWithStoredObject(void* object, int64_t byteCount);
};

KV_META_CLASS_NAME(HandleObjectInfo)
KV_META_DECLARE_TYPE(HandleObjectInfo)
