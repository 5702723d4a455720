#pragma once
// What resource set-up asks of resource sets, behind one interface: the framer's assembly and
// the resource-set script functions make their requests here. The default implementation makes
// them of the resource sets (`ResourcePatchSet`); tests install their own
// (SetResourceSetRequests) to record what was asked.
#include <cstdint>
#include <vector>

#include "core/text/String.h"
#include "core/base/Ptr.h"
#include "core/text/Symbol.h"

class ResourcePatchSet;

class ResourceSetRequests {
public:
    ResourceSetRequests();
    virtual ~ResourceSetRequests();

    // Set and location names are Symbols, as the resource system keeps them.
    // Creates the set unless one of that name exists (then nothing changes). Flags: dynamic,
    // bootable, sticky.
    virtual void CreateSet(const Symbol& name, int32_t priority, bool dynamic, bool bootable, bool sticky);
    // Adds the mapping of the logical location `source` into `destination` to the set.
    virtual void MapLocation(const Symbol& set, const Symbol& destination, const Symbol& source);
    // Enables the set (forced) when it exists and is not enabled; `priority` when given.
    virtual void EnableSet(const Symbol& name, const int32_t* pPriority);
    // The sets waiting for locations that did not exist yet, collected before an assembly
    // and enabled again (checked and forced) after it.
    virtual void CollectPendingSets();
    virtual void EnablePendingSets();

private:
    std::vector<Ptr<ResourcePatchSet>> mPending;
};

// The installed implementation (never null: the default one when none is installed).
ResourceSetRequests& GetResourceSetRequests();
// Installs `requests` (not owned); null restores the default. Answers the previous one.
ResourceSetRequests* SetResourceSetRequests(ResourceSetRequests* requests);
