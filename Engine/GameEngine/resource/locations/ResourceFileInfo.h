#pragma once
// What a location or a resource directory reports of one resource.
#include <cstdint>

#include "meta/types/DateStamp.h"

struct ResourceFileInfo {
    uint64_t mSize = 0;
    uint64_t mOffset = 0;         // where the resource starts inside its file; 0 for plain files
    int32_t mValue = -1;          // kind-specific; not written by directories
    DateStamp mCreationTime;      // local times; unset where the kind keeps none
    DateStamp mLastWriteTime;
};
