#pragma once
// GPU resources whose contents change per frame (buffers, parameter buffers, small textures)
// travel in intrusive lists: a frame takes them into its own three lists (one per resource
// kind) and gives them back to the reuse pool, stamped with the GPU frame after which they
// may be reused.
#include <cstdint>

#include "containers/LinkedList.h"

// A pooled resource; the GPU object behind it belongs to its owner.
struct GFXFrameResource {
    GFXFrameResource* mpPrev = nullptr;
    GFXFrameResource* mpNext = nullptr;
    uint32_t mLastUsedFrame = 0;  // the GPU frame that last used it
};

using GFXFrameResourceList = LinkedList<GFXFrameResource>;

// The kinds of pooled resource; a frame holds one list of each.
constexpr int32_t kGFXFrameResourceKinds = 3;
