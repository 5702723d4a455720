#pragma once
// The resource operations of the file sync service: digests, checked moves and removals of
// resources in its locations, and the unloading of cached objects of replaced files.
#include "core/base/Ptr.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"

class ResourceConcreteLocation;

namespace SyncFs {

// The MD5 of the resource's bytes as 32 lower-case hex digits; empty when it does not open
// or a read fails before its end.
String ComputeResourceMD5(const Ptr<ResourceConcreteLocation>& location, const Symbol& name);

// Copies the resource into `destinationName` of `destination` and, with `deleteSource`,
// deletes the source. Nothing is lost on the way: the copy goes to a temporary file, its byte
// count and MD5 are checked against the source, it replaces the destination by rename, and only
// then is the source deleted. False (destination and source as they were) on any failure or
// for a destination name that is not one plain file name.
bool MoveResource(const Ptr<ResourceConcreteLocation>& source, const Symbol& sourceName,
                  const Ptr<ResourceConcreteLocation>& destination, const String& destinationName, bool deleteSource);

// Deletes the resource when the location has it, then unloads a cached copy of the name.
void RemoveResource(const Ptr<ResourceConcreteLocation>& location, const String& name);

// Unloads the cached object of the name when it is loaded, unlocked and not used this frame,
// so a file replaced on disk is not served from a stale copy.
void UnloadCachedResource(const String& name);

// The name of the temporary file a move into `name` writes first.
String TemporaryNameFor(const String& name);
// Whether a resource name is such a temporary file (left behind by a killed process).
bool IsTemporaryName(const String& name);

}  // namespace SyncFs
