#pragma once
// What both palette kinds do with their resource lists: create, find, remove and delete
// resources, copy a list deeply, and store it (an int32 count, then each resource through
// ActingResource's member walk). The palette owns the resources.
#include <cstdint>

#include "acting/props/ActingResource.h"

class MetaStream;

namespace ActingResourceList {

// Creates a resource under `owner`'s overrides and appends it; a full list grows by the
// larger of 10 and its capacity. Null when no room can be had.
ActingResource* Add(DCArray<ActingResource*>& list, ActingOverridablePropOwner& owner, const Symbol& name,
                    MetaClassDescription* type);
// Deletes every resource named `name`, closing the gaps; the number left.
int Remove(DCArray<ActingResource*>& list, const Symbol& name);
ActingResource* Find(const DCArray<ActingResource*>& list, const Symbol& name);
// Deletes every resource; the list becomes empty.
void Clear(DCArray<ActingResource*>& list);
// Replaces `list`'s resources by new copies of `source`'s, in order, under `owner`.
void CopyFrom(DCArray<ActingResource*>& list, ActingOverridablePropOwner& owner,
              const DCArray<ActingResource*>& source);
// Copies of `source`'s resources with everything of theirs, the pick marks included, still
// to be linked under their new owner (a copy-constructed palette).
void CloneInto(DCArray<ActingResource*>& list, const DCArray<ActingResource*>& source);

// The stored list after the palette's members. A read appends; the first resource that fails
// stops it, and those read before stay. A count larger than the bytes left could hold fails
// before anything is made.
int Serialize(DCArray<ActingResource*>& list, ActingOverridablePropOwner& owner, MetaStream* stream);
// Second pass of each resource, then each is hooked under `owner`'s overrides.
void SerializeFinish(DCArray<ActingResource*>& list, ActingOverridablePropOwner& owner, MetaStream* stream);
// Loads what every resource plays; 1 when all did (or there are none), else 0.
int LoadDependants(DCArray<ActingResource*>& list, void* pUserData);

}  // namespace ActingResourceList
