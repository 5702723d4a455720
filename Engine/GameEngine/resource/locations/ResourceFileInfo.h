#pragma once
// What a location or a resource directory reports of one resource.
#include <cstdint>

struct ResourceFileInfo {
    uint64_t mSize = 0;
    uint64_t mOffset = 0;         // where the resource starts inside its file; 0 for plain files
    int32_t mValue = -1;          // kind-specific; not written by directories
    int64_t mCreationTime = 0;    // seconds since 1970
    int64_t mLastWriteTime = 0;   // seconds since 1970
};
