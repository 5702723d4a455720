#pragma once
// Sets of mounted folders (the resource framer's, cloud locations', the file sync service's):
// a folder joins a set by moving the caller's reference into it.
#include "containers/Set.h"
#include "core/base/Ptr.h"

class ResourceDirectory;

// Inserts the folder into the set, which keeps its own reference (a folder already present is
// kept, not added twice), and empties `directory`, releasing the caller's reference. A null
// folder inserts nothing. True when the folder was new to the set.
bool DirectorySetInsert(Set<Ptr<ResourceDirectory>>& set, Ptr<ResourceDirectory>& directory);
