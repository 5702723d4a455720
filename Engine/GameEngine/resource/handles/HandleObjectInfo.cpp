/*
 * Keeps one record per resource in step with the object it holds. The type-specific work goes
 * through RunInfoOp to the record's type. Load, Revert and FinishAsyncLoad bring an object in by
 * ending at SetHandleObjectPointer; Unload and the last ModifyRefCount let it go. The flag word
 * links these paths: eHandleLoading turns nested loads away, eHandleNeedsLoad asks for a read, and
 * eHandleObjectReleased says the embedded resources are already unregistered. That last bit has to
 * be set before the pointer is emptied. The installed hooks take over where work must move to
 * another thread or service.
 */
#include "resource/handles/HandleObjectInfo.h"

#include <algorithm>

#include "core/console/ConsoleBase.h"
#include "core/time/EngineFrameCounters.h"
#include "core/eventlog/EventLog.h"
#include "core/base/Flags.h"
#include "core/text/String.h"
#include "core/text/SymbolTable.h"
#include "core/threads/Thread.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfoTable.h"
#include "resource/handles/MetaLoadRequest.h"
#include "resource/locations/ResourceFinder.h"

namespace {

// Each hook starts null, and each use below tests its own member before calling it, so any subset
// may be installed.
HandleObjectInfo::Hooks sInfoHooks;

// The load-state bits that a new load or reload starts without. Ownership, cache membership,
// address kind and eHandleLoading are not among them and survive the clearing.
constexpr uint32_t kClearedOnReload =
    eHandleNeedsLoad | eHandleLoadFailed | eHandleLoaded | eHandleUnloaded | eHandleObjectReleased;

// A record without a type gets eMetaOp_NotHandled, so its loads, probes and saves count as failed
// instead of dereferencing null.
int RunInfoOp(int32_t id, void* object, MetaClassDescription* type, void* userData) {
    if (type == nullptr)
        return eMetaOp_NotHandled;
    return Meta_RunOperation(id, object, type, nullptr, userData);
}

}  // namespace

// The whole set is replaced at once. To change one hook, copy GetInstalledHooks(), edit the copy
// and install that, or the others are lost.
void HandleObjectInfo::InstallHooks(const Hooks* hooks) {
    sInfoHooks = hooks != nullptr ? *hooks : Hooks();
}

const HandleObjectInfo::Hooks& HandleObjectInfo::GetInstalledHooks() {
    return sInfoHooks;
}

// The new record has a count of 0. The caller has to take a reference with ModifyRefCount(1), as
// InsertLocked does for the table, before anything releases one.
void HandleObjectInfo::Create(Ptr<HandleObjectInfo>& out, const ResourceAddress& address, MetaClassDescription* type,
                              void* object) {
    out = new HandleObjectInfo(address, type, object, false);
}

// The address scheme decides whether a location is looked up now, later or not at all. Outside the
// detached case, passing an object neither sets eHandleLoaded nor registers its embedded
// resources: InsertLocked does both after linking the record.
HandleObjectInfo::HandleObjectInfo(const ResourceAddress& address, MetaClassDescription* type, void* object,
                                   bool detached)
    : mObjectName(address.GetResource()), mpObject(object), mpDescription(type) {
    if (detached) {
        mFlags = eHandleDetached | eHandleCacheAddress | eHandleLoaded;
        return;
    }
    const int32_t scheme = address.GetScheme();
    // Both marks are set, so FindLocked finds this record by the cache scheme and by the locator
    // scheme. No location is searched for here.
    if (scheme == ResourceAddress::eScheme_Cache) {
        mFlags = eHandleCacheAddress | eHandleLocatorAddress;
        return;
    }
    // The search may find nothing. The mark stays, so RefreshLocation can try again and
    // ReadStoredObject still asks the type by name.
    if (scheme == ResourceAddress::eScheme_Locator) {
        mFlags |= eHandleLocatorAddress;
        if (!SkipsLocator())
            mpLocation = ResourceFinder::LocateConcrete(mObjectName);
        return;
    }
    if (scheme == ResourceAddress::eScheme_None)
        return;  // a plain name: no location, so it can only fail to load
    const ResourceAddress* locationAddress = address.GetLocationAddress();
    if (locationAddress != nullptr)
        mpLocation = ResourceConcreteLocation::FindByAddress(*locationAddress);
    HandleObjectCache* cache = HandleObjectCache::Get();
    const bool cachedUnderName =
        cache != nullptr && cache->Exists(ResourceAddress(mObjectName, ResourceAddress::eScheme_Cache));
    if (mpLocation && !cachedUnderName) {
        // The locator mark is given only when a search by name ends at this same location. If the
        // address names location B but the search finds the resource in A, a find by the locator
        // scheme must not return this record.
        Ptr<ResourceConcreteLocation> located = ResourceFinder::LocateConcrete(mObjectName);
        if (located)
            SetFlag(eHandleLocatorAddress, located->GetAddress() == mpLocation->GetAddress());
    }
}

// The object is not disposed here. ModifyRefCount does that before deleting, and InsertLocked can
// delete a record it rejects without touching the caller's object.
HandleObjectInfo::~HandleObjectInfo() {
    mpLocation = nullptr;
}

bool HandleObjectInfo::SkipsLocator() const {
    // Types flagged so, and the language resources, whose loads find their own data, are never
    // searched for. The language types are above this layer: they are known by name.
    static const Symbol kLanguageRes("LanguageRes");
    static const Symbol kLanguageResource("LanguageResource");
    // A record without a type is not skipped, so it is searched for like an ordinary resource.
    return mpDescription != nullptr &&
           (mpDescription->HasFlag(kMetaClass_SkipLocator) || mpDescription->mHash == kLanguageRes ||
            mpDescription->mHash == kLanguageResource);
}

// Leaves mpObject as it is. A caller disposing the current object has to empty or replace the
// pointer afterwards, unless the record itself is about to go.
void HandleObjectInfo::DisposeObject(void* object) {
    RunInfoOp(eMetaOperation_UnloadObject, object, mpDescription, nullptr);
}

void HandleObjectInfo::ReleaseRetiredObject(void* object) {
    // A retired object may have been installed again before its release came round. It is then the
    // current object and must stay.
    if (object == nullptr || object == mpObject)
        return;
    RunInfoOp(eMetaOperation_UnregisterEmbedded, object, mpDescription, this);
    DisposeObject(object);
}

// Swaps the pointer and the registration of embedded resources, but never disposes the previous
// object. When one object replaces another directly, the old one is not unregistered here either:
// that is left to ReleaseRetiredObject.
void HandleObjectInfo::SetHandleObjectPointer(void* object) {
    // Installing the same object again must not register its embedded resources twice. The flags
    // stay untouched too.
    if (object == mpObject)
        return;
    if (object != nullptr) {
        mFlags &= ~(eHandleNeedsLoad | eHandleLoadFailed | eHandleUnloaded | eHandleObjectReleased);
        mFlags |= eHandleLoaded;
        // Forgets a preload stamp more than one batch old. With a stamp of 3, batch number 4 keeps
        // it (4 < 4 is false) and batch number 5 resets it to 0.
        if (mPreloadBatch > 0 && mPreloadBatch + 1 < EngineFrameCounters::GetPreloadBatchNumber())
            mPreloadBatch = 0;
        RunInfoOp(eMetaOperation_RegisterEmbedded, object, mpDescription, this);
    } else if ((mFlags & eHandleObjectReleased) == 0) {
        // Reached only when the caller has not released the object itself. Otherwise the operation
        // would run a second time, on an object already disposed.
        RunInfoOp(eMetaOperation_UnregisterEmbedded, mpObject, mpDescription, this);
    }
    mpObject = object;
}

void HandleObjectInfo::EnsureIsLoaded() {
    // A failed record stops here as well, since SetLoadFailed drops eHandleNeedsLoad and the load
    // before it cleared eHandleUnloaded.
    if ((mFlags & (eHandleNeedsLoad | eHandleUnloaded)) == 0)
        return;
    if (!Thread::IsMainThread() && sInfoHooks.mpLoadOnMainThread != nullptr) {
        sInfoHooks.mpLoadOnMainThread(this);
        return;
    }
    Load(Ptr<BlowfishCipher>());
}

bool HandleObjectInfo::Load(const Ptr<BlowfishCipher>& cipher) {
    // Stops recursion: a read or registration that leads back to this record gets false instead of
    // starting a second read.
    if ((mFlags & eHandleLoading) != 0)
        return false;
    // A pending asynchronous load is finished first; it may well be what was asked for.
    if (mpAsyncLoadInfo != nullptr && sInfoHooks.mpWaitForAsyncLoad != nullptr && Thread::IsMainThread()) {
        sInfoHooks.mpWaitForAsyncLoad(this);
        // The wait gave up on a load that did not finish: it is still under way and installs
        // its object later; reading the object here as well would race with it.
        if (mpAsyncLoadInfo != nullptr)
            return false;
    }
    // The memory check comes before the read, and only when a read is about to follow. The flags
    // are tested after the wait above, which may have changed them.
    if ((mFlags & (eHandleLoaded | eHandleLoadFailed)) == 0) {
        if (HandleObjectCache* cache = HandleObjectCache::Get())
            cache->CheckMemory(0);
    }
    if ((mFlags & eHandleLoadFailed) != 0)
        return false;
    mLastUsedFrame = EngineFrameCounters::GetFrameNumber();
    // Stamps the batch before the current one: at number 6 a stamp of 0 becomes 5.
    // SetHandleObjectPointer then tests 5 + 1 < 6, which is false, so the install at the end of
    // this load keeps the stamp.
    mPreloadBatch = std::max(mPreloadBatch, EngineFrameCounters::GetPreloadBatchNumber() - 1);
    mAsyncLockTime = 0.0f;
    mAsyncLoadTag = 0;
    // A loaded record returns only after the stamps above, so asking for a load also counts as a
    // use.
    if ((mFlags & eHandleLoaded) != 0)
        return true;

    // There is no return between here and the end of the function, so the event is always closed
    // and eHandleLoading always cleared. Keep it so when adding a failure path.
    EventLog_BeginEvent(__FILE__, __LINE__);
    EventLog_AddSymbolData(Symbol("Loading Handle"), mObjectName, 10, eDataAppend);
    mFlags |= eHandleLoading;
    mFlags &= ~kClearedOnReload;
    // An object can still be here after SetNeedsReload, which clears the flags but not the
    // pointer. It goes before the read, so a failed load leaves the record empty; Revert is the
    // path that keeps it.
    if (mpObject != nullptr) {
        RunInfoOp(eMetaOperation_UnregisterEmbedded, mpObject, mpDescription, this);
        DisposeObject(mpObject);
        // Has to be set before the pointer is emptied, so that SetHandleObjectPointer does not
        // unregister the disposed object again.
        mFlags |= eHandleObjectReleased;
        SetHandleObjectPointer(nullptr);
    }

    Ptr<ResourceConcreteLocation> location = mpLocation;
    bool loaded = false;
    void* object = nullptr;
    int64_t byteCount = 0;
    if (ReadStoredObject(location, cipher, &object, &byteCount)) {
        mFlags |= eHandleLoaded;
        // A negative byte count is taken as 0; the cast to unsigned would otherwise turn it into a
        // huge size.
        SetLoadedSize(static_cast<uint64_t>(std::max<int64_t>(byteCount, 0)));
        SetHandleObjectPointer(object);
        loaded = true;
    }
    // The failure mark makes later loads return false at once, so a missing resource is not read
    // again on each use.
    if (!loaded)
        SetLoadFailed();

    // The name is known from here on, also once the location has gone.
    const String nameText = GetObjectNameText();
    // Registers the text only when the symbol's own text differs from it, as when the symbol table
    // does not know the name yet.
    if (loaded && nameText != mObjectName.AsString())
        SymbolTable::RegisterName(nameText.c_str());
    // Normal loads and unloads go to the event log only; a failure is worth a console line.
    // One whole line, so that the console's level and channel are left as they were.
    if (!loaded)
        ConsoleBase::Get().PrintfAt(1, "Cache", "Failed to load %s\n", nameText.c_str());
    // Cleared only after the object is installed, so embedded resources that lead back here during
    // registration are turned away too.
    mFlags &= ~eHandleLoading;
    location = nullptr;
    EventLog_EndEvent();
    return loaded;
}

bool HandleObjectInfo::ReadStoredObject(const Ptr<ResourceConcreteLocation>& location,
                                        const Ptr<BlowfishCipher>& cipher, void** pOutObject,
                                        int64_t* pOutByteCount) {
    *pOutObject = nullptr;
    *pOutByteCount = 0;
    // Without a location only a locator-addressed name can go on, because the type's operation may
    // find the data itself. A record made from a plain name fails here.
    if (!location && (mFlags & eHandleLocatorAddress) == 0)
        return false;
    MetaLoadRequest request;
    request.mKind = MetaLoadRequest::eLoadRequest_Load;
    request.mName = mObjectName;
    request.mpLocation = location;
    if (cipher)
        request.mpCipher = cipher;
    const int result = RunInfoOp(eMetaOperation_LoadResource, nullptr, mpDescription, &request);
    if (result == eMetaOp_Succeed && request.mpObject != nullptr) {
        // The operation may have found or changed the location, so the record takes it over, but
        // only on success.
        mpLocation = request.mpLocation;
        NameLoadedObject(request.mpObject);
        *pOutObject = request.mpObject;
        *pOutByteCount = request.mByteCount;
        return true;
    }
    // The operation can fail after making an object. It is disposed here, so callers own an object
    // only when the answer is true.
    if (request.mpObject != nullptr)
        DisposeObject(request.mpObject);
    return false;
}

void HandleObjectInfo::NameLoadedObject(void* object) const {
    // Only a name known as text: a name that is only a number leaves the object unnamed rather
    // than named by its digits.
    String name = GetObjectNameText();
    // Turning the text back into a symbol tells a real name from the number fallback: the digits
    // form a symbol of their own, which does not match.
    if (name.empty() || Symbol(name.c_str()) != mObjectName)
        return;
    RunInfoOp(eMetaOperation_SetName, object, mpDescription, &name);
}

void HandleObjectInfo::ReplaceWithStoredObject(void* object, int64_t byteCount) {
    if (mpObject != nullptr) {
        RunInfoOp(eMetaOperation_UnregisterEmbedded, mpObject, mpDescription, this);
        DisposeObject(mpObject);
        mFlags |= eHandleObjectReleased;
        SetHandleObjectPointer(nullptr);
    }
    // Cleared only after the old object is gone, because emptying the pointer above reads
    // eHandleObjectReleased, one of these bits.
    mFlags &= ~kClearedOnReload;
    mFlags |= eHandleLoaded;
    SetLoadedSize(static_cast<uint64_t>(std::max<int64_t>(byteCount, 0)));
    SetHandleObjectPointer(object);
}

bool HandleObjectInfo::FinishAsyncLoad(void* object, uint64_t byteCount) {
    mLastUsedFrame = EngineFrameCounters::GetFrameNumber();
    // A record loaded by another path in the meantime keeps its object: the one passed in is
    // neither named nor installed.
    if ((mFlags & eHandleLoaded) != 0)
        return true;
    mFlags &= ~kClearedOnReload;
    if (mpObject != nullptr) {
        RunInfoOp(eMetaOperation_UnregisterEmbedded, mpObject, mpDescription, this);
        mpDescription->DeleteObject(mpObject);
        mFlags |= eHandleObjectReleased;
        // Emptied directly because the old object is already unregistered. Installing the new one
        // below clears eHandleObjectReleased.
        mpObject = nullptr;
    }
    NameLoadedObject(object);
    mFlags |= eHandleLoaded;
    SetLoadedSize(byteCount);
    SetHandleObjectPointer(object);
    return true;
}

void HandleObjectInfo::LoadOrQueue(MetaStream* pReadingStream) {
    if (Thread::IsMainThread() || sInfoHooks.mpLoadDependency == nullptr) {
        Load(Ptr<BlowfishCipher>());
        return;
    }
    sInfoHooks.mpLoadDependency(this, pReadingStream);
}

// Without a hook the delay is ignored and the load runs at once. The answer is true even if that
// load fails, so check the flags for the outcome.
bool HandleObjectInfo::LoadAsync(float delay) {
    if (sInfoHooks.mpLoadAsync != nullptr)
        sInfoHooks.mpLoadAsync(this, delay, nullptr);
    else
        Load(Ptr<BlowfishCipher>());
    return true;
}

String HandleObjectInfo::GetObjectNameText() const {
    return ResourceConcreteLocation::NameText(mpLocation.Get(), mObjectName);
}

bool HandleObjectInfo::Unload() {
    // Event storages are unloaded by the event log's own work: logging them would feed it.
    static const Symbol kEventStorageType("EventStorage");
    if (mpDescription == nullptr || mpDescription->mHash != kEventStorageType) {
        // Logged before the tests below, so this event marks an attempt to unload, not a completed
        // one.
        EventLog_BeginEvent(__FILE__, __LINE__);
        EventLog_AddSymbolData(Symbol("Unloading Handle"), mObjectName, 10, eDataAppend);
        EventLog_EndEvent();
    }
    // A refusal leaves the flags, object and location as they were. An object rendered in the
    // current render frame counts as in use even without a lock.
    if (mpObject == nullptr || GetLockCount() > 0 ||
        mLastRenderedFrame == EngineFrameCounters::GetRenderFrameNumber() ||
        (mFlags & (eHandleLoadFailed | eHandleNonPurgable | eHandleNeedsLoad)) != 0)
        return false;
    mFlags &= ~eHandleLoaded;
    // eHandleNeedsLoad lets the next EnsureIsLoaded read the resource again.
    mFlags |= eHandleUnloaded | eHandleNeedsLoad;
    // An object the record does not own is only let go, never disposed.
    if ((mFlags & eHandleObjectNotOwned) == 0) {
        RunInfoOp(eMetaOperation_UnregisterEmbedded, mpObject, mpDescription, this);
        DisposeObject(mpObject);
        mFlags |= eHandleObjectReleased;
    }
    // The embedded resources are unregistered once either way: above for an owned object, while it
    // still exists, and inside this call for one not owned, whose released bit is not set.
    SetHandleObjectPointer(nullptr);
    mAsyncLoadDeadline = 0.0f;
    mAsyncLockTime = 0.0f;
    mAsyncLoadTag = 0;
    // A location that is no longer active is searched for again if the locator gave it. One fixed
    // by the address stays, and a cache-addressed record is left without a location.
    if (mpLocation && !mpLocation->IsActive()) {
        DropLocatorLocation();
        RefreshLocation();
    }
    return true;
}

// Only asks: no object is installed, and the location the probe ends with is not copied back to
// the record.
bool HandleObjectInfo::ResourceExists() {
    if (mObjectName.IsEmpty())
        return false;
    MetaLoadRequest request;
    request.mKind = MetaLoadRequest::eLoadRequest_Probe;
    request.mName = mObjectName;
    request.mpLocation = mpLocation;
    return RunInfoOp(eMetaOperation_LoadResource, nullptr, mpDescription, &request) == eMetaOp_Succeed &&
           request.mbExists;
}

bool HandleObjectInfo::Save() {
    mLastUsedFrame = EngineFrameCounters::GetFrameNumber();
    // Tries to load an absent object first. If that load fails or is only queued, the pointer is
    // still null and the save answers false.
    if (mpObject == nullptr && !mObjectName.IsEmpty())
        EnsureIsLoaded();
    if (mpObject == nullptr)
        return false;
    bool preferencesResult = false;
    // The preferences hook goes first. When it claims the record, its result is final and the
    // type's save operation does not run.
    if (sInfoHooks.mpSavePreferences != nullptr && sInfoHooks.mpSavePreferences(this, &preferencesResult))
        return preferencesResult;
    MetaSaveRequest request;
    request.mpInfo = this;
    request.mName = mObjectName;
    request.mpLocation = mpLocation;
    if (RunInfoOp(eMetaOperation_SaveResource, mpObject, mpDescription, &request) != eMetaOp_Succeed)
        return false;
    // The save may have chosen another location. It is kept only after success, so a failed save
    // leaves the old one.
    mpLocation = request.mpLocation;
    return true;
}

bool HandleObjectInfo::Revert() {
    // An object the record does not own, or none at all, is simply loaded again.
    if (mpObject == nullptr || (mFlags & (eHandleObjectNotOwned | eHandleLoading)) != 0) {
        SetNeedsReload();
        Load(Ptr<BlowfishCipher>());
        return true;
    }
    // Read beside the object held now: a damaged or vanished file must not cost the player the
    // object in memory, nor the record its state.
    mFlags |= eHandleLoading;
    void* object = nullptr;
    int64_t byteCount = 0;
    // eHandleLoading is up around this read, so a nested Load of this record returns false and the
    // object held now stays in place.
    const bool read = ReadStoredObject(mpLocation, Ptr<BlowfishCipher>(), &object, &byteCount);
    mFlags &= ~eHandleLoading;
    if (!read) {
        ConsoleBase::Get().PrintfAt(1, "Cache", "Could not revert %s: kept the object in memory\n",
                                    GetObjectNameText().c_str());
        return false;
    }
    // The old object is disposed only now, with its replacement already in hand.
    ReplaceWithStoredObject(object, byteCount);
    mLastUsedFrame = EngineFrameCounters::GetFrameNumber();
    return true;
}

// Also clears a failure, which lets the record be tried again. The old object stays in place, and
// GetHandleObject goes on returning it until Load or EnsureIsLoaded runs.
void HandleObjectInfo::SetNeedsReload() {
    mFlags &= ~kClearedOnReload;
    mFlags |= eHandleNeedsLoad;
}

void HandleObjectInfo::SetLoadedSize(uint64_t byteCount) {
    // Rounds up without adding to byteCount, which could overflow: 1024 gives 1, 1025 gives 1 + 1
    // = 2, and 0 stays 0.
    const uint64_t kib = byteCount / 1024 + (byteCount % 1024 != 0 ? 1 : 0);
    // Capped, so 100 MiB, which is 102400 KiB, is stored as 65535. Sums of this field can be too
    // low for large resources.
    mSizeKB = static_cast<uint32_t>(std::min<uint64_t>(kib, 65535));
}

int32_t HandleObjectInfo::ModifyRefCount(int32_t delta) {
    // Once this reference is let go another holder may delete the record, so everything that
    // reads the record happens before the count drops, or after it reached 0 (no holder left).
    if (delta < 0)
        DropFromTableBeforeRelease(delta);
    // fetch_add returns the count before the change, so delta is added again to get the new one.
    // If that is not 0, another holder may already be deleting the record, and no member may be
    // touched after this.
    const int32_t count = mRefCount.fetch_add(delta, std::memory_order_acq_rel) + delta;
    if (count != 0)
        return count;
    const uint32_t flags = mFlags;
    // The constructor registers no embedded resources for a detached record, so its object is
    // disposed without unregistering them.
    if ((flags & eHandleDetached) != 0) {
        if (mpObject != nullptr && (flags & eHandleObjectNotOwned) == 0)
            DisposeObject(mpObject);
    } else if (mpObject != nullptr && (flags & (eHandleObjectNotOwned | eHandleObjectReleased)) == 0) {
        // A cached record arrives here unloaded; one that outlived the cache (or was never in
        // it) may still hold its object, which must not leak.
        RunInfoOp(eMetaOperation_UnregisterEmbedded, mpObject, mpDescription, this);
        DisposeObject(mpObject);
    }
    // The destructor leaves the object alone, so the disposal above has to come first. A caller
    // that gets 0 must not use its pointer again.
    delete this;
    return 0;
}

void HandleObjectInfo::DropFromTableBeforeRelease(int32_t delta) {
    // A cached record of an object the cache does not own goes from the table when only the
    // table would still hold it. It is dropped while this reference keeps it alive; the table
    // lets its own reference go, and this one then deletes the record.
    const uint32_t flags = mFlags;
    // Goes on only when exactly the table's reference would remain: with a count of 2 and a delta
    // of -1, 2 - 1 = 1.
    if ((flags & eHandleDetached) != 0 ||
        (flags & (eHandleObjectNotOwned | eHandleCached)) != (eHandleObjectNotOwned | eHandleCached) ||
        mRefCount.load(std::memory_order_acquire) + delta != 1)
        return;
    // The holders expected now are the table and the references being let go: for a delta of -1, 1
    // + 1 = 2. The table checks this count again under the bucket lock. Unlinking clears
    // eHandleCached, so the table's own release does not come back in here.
    if (HandleObjectInfoTable* table = HandleObjectInfoTable::Get())
        table->DropIfHeldOnlyBy(this, 1 - delta);
}

void HandleObjectInfo::GetLocationAddress(ResourceAddress* pOut) const {
    *pOut = mpLocation ? mpLocation->GetAddress() : ResourceAddress();
}

void HandleObjectInfo::GetObjectAddress(ResourceAddress* pOut) const {
    // The cache address wins even when a location is known, because such a record is found by name
    // alone.
    if ((mFlags & eHandleCacheAddress) != 0)
        *pOut = ResourceAddress(mObjectName, ResourceAddress::eScheme_Cache);
    else if (mpLocation)
        *pOut = mpLocation->GetAddress().GetChildAddress(mObjectName);
    else
        *pOut = ResourceAddress();
}

void HandleObjectInfo::RefreshLocation() {
    // Only an empty location is filled in. Cache-addressed records carry the locator mark too, so
    // they have to be ruled out separately.
    if (mpLocation || (mFlags & eHandleCacheAddress) != 0 || (mFlags & eHandleLocatorAddress) == 0 || SkipsLocator())
        return;
    mpLocation = ResourceFinder::LocateConcrete(mObjectName);
}

// Has to run before RefreshLocation, which does nothing while a location is still set.
void HandleObjectInfo::DropLocatorLocation() {
    if ((mFlags & eHandleLocatorAddress) != 0)
        mpLocation = nullptr;
}

// ---- Type description ------------------------------------------------------------------------

namespace {

// A script's hold is counted twice: mScriptRefCount tallies the scripts, while the reference count
// is what keeps the record alive.
int AttachScript(void* pObj, MetaClassDescription*, MetaMemberRecord*, void*) {
    auto* info = static_cast<HandleObjectInfo*>(pObj);
    ++info->mScriptRefCount;
    info->ModifyRefCount(1);
    return eMetaOp_Succeed;
}

int DetachScript(void* pObj, MetaClassDescription*, MetaMemberRecord*, void*) {
    auto* info = static_cast<HandleObjectInfo*>(pObj);
    // The script tally goes down first, since the release below may delete the record.
    --info->mScriptRefCount;
    info->ModifyRefCount(-1);
    return eMetaOp_Succeed;
}

// The caller passes a String as the user data, and it is overwritten with the name.
int ToString(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    *static_cast<String*>(pUserData) = static_cast<HandleObjectInfo*>(pObj)->mObjectName.AsString();
    return eMetaOp_Succeed;
}

int GetName(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    *static_cast<String*>(pUserData) =
        String("Cached Object: ") + static_cast<HandleObjectInfo*>(pObj)->mObjectName.AsString();
    return eMetaOp_Succeed;
}

// The static arrays are sized for exactly the entries added below, so a new member or operation
// needs a larger array as well.
void DescribeHandleObjectInfo(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[2];
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mObjectName", KV_META_OFFSET_OF(HandleObjectInfo, mObjectName),
                GetTypeDescription<Symbol>());
    // The member is an atomic 32-bit word but is described as Flags, so the two must keep the same
    // size and layout.
    members.Add(sMembers[1], "mFlags", KV_META_OFFSET_OF(HandleObjectInfo, mFlags), GetTypeDescription<Flags>());
    static MetaOperationEntry sOps[4];
    MetaAddOperation(desc, sOps[0], eMetaOperation_AttachScript, &AttachScript);
    MetaAddOperation(desc, sOps[1], eMetaOperation_DetachScript, &DetachScript);
    MetaAddOperation(desc, sOps[2], eMetaOperation_ToString, &ToString);
    MetaAddOperation(desc, sOps[3], eMetaOperation_GetName, &GetName);
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<HandleObjectInfo>::Get() {
    return MetaBuildDescription<HandleObjectInfo>(&DescribeHandleObjectInfo);
}
