/*
 * Inserts a directory into a set and clears the caller's pointer, even for a duplicate.
 */
#include "online/shared/DirectorySet.h"

#include "resource/locations/ResourceDirectory.h"

bool DirectorySetInsert(Set<Ptr<ResourceDirectory>>& set, Ptr<ResourceDirectory>& directory) {
    if (directory == nullptr)
        return false;
    const bool added = set.insert(directory).second;
    directory = nullptr;
    return added;
}
