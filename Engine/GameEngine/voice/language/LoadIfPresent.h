#pragma once
// Loading of the optional language files (the master registry, per-language databases): a
// name that neither the cache holds nor the resource search finds is not asked for, so that a
// missing optional file costs no failed load and no console line.
#include "core/text/Symbol.h"
#include "resource/handles/Handle.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/locations/ResourceAddress.h"
#include "resource/locations/ResourceFinder.h"

// The loaded handle of resource `name`; an empty handle when it is absent or does not load.
template <class T>
Handle<T> LoadIfPresent(const Symbol& name) {
    HandleObjectCache* cache = HandleObjectCache::Get();
    if (cache == nullptr)
        return Handle<T>();
    if (!cache->Exists(ResourceAddress(name)) && !ResourceFinder::LocateConcrete(name))
        return Handle<T>();
    Handle<T> handle;
    handle.SetObject(name);
    return handle.GetObject() != nullptr ? handle : Handle<T>();
}
