#pragma once
// The save/load manager's runtime property sets: named in-memory property sets in the cache
// location ("kvcache") that hold the game's changeable state (every agent's runtime
// properties, the game logic, rules). They are made on demand and stay in the cache, kept
// from purging, until given back. Saving, loading and starting a game join this class.
// Main thread only.
#include "core/Symbol.h"
#include "resource/Handle.h"
#include "resource/PropertySet.h"

class SaveLoadManager {
public:
    // The runtime set `name`, created empty (runtime-tracked and marked modified) when the
    // cache has no loaded set of that name. Its record is kept from purging. An empty handle
    // without a handle cache.
    static Handle<PropertySet> GetRuntimeProperties(const Symbol& name);
    // Lets the cache drop the set again: the record becomes purgeable and counts as unused.
    static void ReleaseRuntimeProperties(const Handle<PropertySet>& handle);
    // Makes the record purgeable and flushes it from the cache; empties `handle`.
    static void DeleteRuntimeProperties(Handle<PropertySet>& handle);
};

// The loaded set of the cache under the "kvcache" address `name`, or a new empty set
// registered there (the cache owns it; a record without an object gets the new set). Sets
// `*pOutCreated` when the set is new. An empty handle without a handle cache.
Handle<PropertySet> FindOrCreateCachedPropertySet(const Symbol& name, bool* pOutCreated);
