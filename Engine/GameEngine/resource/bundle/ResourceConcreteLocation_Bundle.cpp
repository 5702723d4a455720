/*
 * Presents the members of a resource bundle as the resources of a location, answering from the
 * bundle's member table. Each query builds a HeldBundle, directly or through HasResource, and uses
 * the bundle only while that object lives. With no bundle attached, the handle cache finds it by
 * mBundleAddress, which can load the file. When no bundle is found, queries answer false, 0, null
 * or an empty string.
 */
#include "resource/bundle/ResourceConcreteLocation_Bundle.h"

#include "meta/reflection/descriptions/MetaClassDescription.h"
#include "core/time/EngineFrameCounters.h"
#include "resource/bundle/ResourceBundle.h"
#include "resource/handles/HandleObjectCache.h"

// The bundle for one question: the attached one, else the one the cache holds or loads for the
// bundle file. Its record is locked for the question and stamped as used this frame.
class ResourceConcreteLocation_Bundle::HeldBundle {
public:
    explicit HeldBundle(ResourceConcreteLocation_Bundle& location) : mpBundle(location.mpBundle) {
        HandleObjectInfo* record = mpBundle != nullptr ? mpBundle->GetOwnRecord() : nullptr;
        if (mpBundle == nullptr) {
            HandleObjectCache* cache = HandleObjectCache::Get();
            if (cache != nullptr)
                mHandle = cache->GetHandle(location.mBundleAddress, GetTypeDescription<ResourceBundle>());
            record = mHandle.GetHandleObjectInfo();
        }
        // An attached bundle that has no record is still returned, only without a lock or a frame
        // stamp.
        if (record == nullptr)
            return;
        // The lock is taken before the load below, and mpLocked remembers the record so that the
        // destructor gives back exactly this one count.
        record->ModifyLockCount(1);
        mpLocked = record;
        record->mLastUsedFrame = EngineFrameCounters::GetFrameNumber();
        if (mpBundle != nullptr)
            return;
        // A bundle file that is gone (deleted with its bundle) is not asked for: no bundle, quietly.
        const bool stored = record->mpLocation && record->mpLocation->HasResource(record->mObjectName);
        // A bundle already in memory is used even when its file is gone; after a failed load the
        // pointer stays null.
        if (record->PeekHandleObject() == nullptr && stored)
            record->EnsureIsLoaded();
        mpBundle = static_cast<ResourceBundle*>(record->PeekHandleObject());
    }
    ~HeldBundle() {
        if (mpLocked != nullptr)
            mpLocked->ModifyLockCount(-1);
    }
    // A copy would release the single lock count twice.
    HeldBundle(const HeldBundle&) = delete;
    HeldBundle& operator=(const HeldBundle&) = delete;

    ResourceBundle* Get() const { return mpBundle; }

private:
    ResourceBundle* mpBundle;
    HandleBase mHandle;
    HandleObjectInfo* mpLocked = nullptr;
};

ResourceConcreteLocation_Bundle::ResourceConcreteLocation_Bundle(const Symbol& name, const ResourceAddress& bundleAddress,
                                                                 ResourceBundle* bundle)
    : ResourceConcreteLocation(name, 1),
      mpBundle(bundle),
      mBundleAddress(bundleAddress),
      mAddress(bundleAddress.AsLocationAddress(ResourceAddress::eScheme_Bundle)) {}

bool ResourceConcreteLocation_Bundle::GetResourceNames(Set<Symbol>* pOutNames, const String* mask) {
    const HeldBundle held(*this);
    ResourceBundle* bundle = held.Get();
    if (bundle == nullptr || pOutNames == nullptr)
        return false;
    if (mask == nullptr) {
        bundle->CollectResourceNames(pOutNames, nullptr);
        return true;
    }
    // Only "*." plus an extension is understood: "*.prop" passes and looks up "prop", while "*."
    // (size 2) or "save*.prop" answers false and adds no names.
    if (mask->size() < 3 || (*mask)[0] != '*' || (*mask)[1] != '.')
        return false;
    MetaClassDescription* type = MetaClassDescription::FindByExtension(mask->c_str() + 2);
    if (type == nullptr)
        return false;
    bundle->CollectResourceNames(pOutNames, type);
    return true;
}

ResourceAddress ResourceConcreteLocation_Bundle::GetAddress() {
    return mAddress;
}

bool ResourceConcreteLocation_Bundle::HasResource(const Symbol& name) {
    const HeldBundle held(*this);
    // An entry counts in any state, so a live member not yet saved is present although it has no
    // stored bytes to open.
    return held.Get() != nullptr && held.Get()->FindResourceInfo(name) != nullptr;
}

int32_t ResourceConcreteLocation_Bundle::GetResourceAccess(const Symbol& name) {
    return HasResource(name) ? eAccess_Readable | eAccess_Writable : 0;
}

bool ResourceConcreteLocation_Bundle::GetResourceInfo(const Symbol& name, ResourceFileInfo* pOutInfo) {
    const HeldBundle held(*this);
    const ResourceBundle::ResourceInfo* entry = held.Get() != nullptr ? held.Get()->FindResourceInfo(name) : nullptr;
    if (entry == nullptr || pOutInfo == nullptr)
        return false;
    // A member lies inside the bundle file: it has the file's times, and its offset counts from
    // where the file's own data starts in its holder.
    if (const ResourceAddress* holderAddress = mBundleAddress.GetLocationAddress()) {
        // The holder must not be this location, or the call would recurse without end.
        if (Ptr<ResourceConcreteLocation> holder = FindByAddress(*holderAddress); holder && holder.Get() != this)
            holder->GetResourceInfo(mBundleAddress.GetResource(), pOutInfo);
    }
    // Set after the holder's answer, which describes the whole file. With a holder offset of 4096
    // and a member offset of 200, the result is 4296.
    pOutInfo->mSize = entry->mStreamSize;
    pOutInfo->mOffset += entry->mStreamOffset;
    return true;
}

String ResourceConcreteLocation_Bundle::GetResourceName(const Symbol& name) {
    const HeldBundle held(*this);
    return held.Get() != nullptr ? held.Get()->GetResourceFileName(name) : String();
}

Ptr<DataStream> ResourceConcreteLocation_Bundle::OpenStream(const Symbol& name, int32_t mode, int32_t) {
    // Other modes are refused before the bundle is looked up, so they never cause a load.
    if (mode != eStreamMode_Read)
        return nullptr;
    const HeldBundle held(*this);
    return held.Get() != nullptr ? held.Get()->OpenResourceStream(name) : nullptr;
}

bool ResourceConcreteLocation_Bundle::DeleteResource(const Symbol& name) {
    const HeldBundle held(*this);
    // This changes the bundle's table in memory; nothing here saves the bundle.
    return held.Get() != nullptr && held.Get()->RemoveResource(name);
}
