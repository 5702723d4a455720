/*
 * Finds or makes named property sets in the handle cache and controls how long they stay there.
 * GetRuntimeProperties obtains a set and pins its record against purging; ReleaseRuntimeProperties
 * unpins it, and DeleteRuntimeProperties also flushes it.
 */
#include "scene/SaveLoadManager.h"

#include "resource/HandleObjectCache.h"
#include "resource/HandleObjectInfo.h"
#include "resource/ResourceAddress.h"

Handle<PropertySet> FindOrCreateCachedPropertySet(const Symbol& name, bool* pOutCreated) {
    if (pOutCreated != nullptr)
        *pOutCreated = false;
    HandleObjectCache* cache = HandleObjectCache::Get();
    if (cache == nullptr)
        return Handle<PropertySet>();
    Handle<PropertySet> handle(cache->FindHandle(ResourceAddress(name, ResourceAddress::eScheme_Cache)));
    // A record may exist without a loaded object; it then falls through and receives a new set
    // below.
    if (handle.GetHandleObjectInfo() != nullptr && handle.IsLoaded() && handle.GetObject() != nullptr)
        return handle;
    auto* set = new PropertySet();
    if (set == nullptr)
        return Handle<PropertySet>();
    if (HandleObjectInfo* info = handle.GetHandleObjectInfo()) {
        info->SetNeedsReload();
        info->SetHandleObjectPointer(set);
    } else {
        handle = Handle<PropertySet>(cache->AddGeneratedObject(set, GetTypeDescription<PropertySet>(), name, false));
        if (handle.GetObject() != set) {
            // The cache did not take the set, so it is still owned here; `*pOutCreated` stays
            // false.
            delete set;  // no record could hold it
            return handle;
        }
    }
    if (pOutCreated != nullptr)
        *pOutCreated = true;
    return handle;
}

Handle<PropertySet> SaveLoadManager::GetRuntimeProperties(const Symbol& name) {
    bool created = false;
    Handle<PropertySet> handle = FindOrCreateCachedPropertySet(name, &created);
    // Only a new set is marked, so one already in the cache keeps its flags and change state.
    if (created) {
        PropertySet* set = handle.GetObject();
        set->mPropertyFlags.Set(eRuntime);
        set->mChangeState |= eChangeModified;
    }
    // Done for found sets too, since an earlier release may have left the record purgeable.
    if (HandleObjectInfo* info = handle.GetHandleObjectInfo())
        info->SetNonPurgable(true);
    return handle;
}

void SaveLoadManager::ReleaseRuntimeProperties(const Handle<PropertySet>& handle) {
    if (HandleObjectInfo* info = handle.GetHandleObjectInfo()) {
        info->SetNonPurgable(false);
        info->mLastUsedFrame = 0;
    }
}

void SaveLoadManager::DeleteRuntimeProperties(Handle<PropertySet>& handle) {
    if (HandleObjectInfo* info = handle.GetHandleObjectInfo())
        info->SetNonPurgable(false);
    if (HandleObjectCache* cache = HandleObjectCache::Get())
        cache->FlushHandle(handle);
    // Cleared last, because the flush needs the handle to name its record.
    handle.Clear();
}
