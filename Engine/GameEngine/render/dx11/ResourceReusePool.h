#pragma once
// The reuse pool of per-frame GPU resources: three lists, one per resource kind, each under
// its own lock. Frames hand their lists back here once the render thread is done with them;
// the pooled buffers and textures take from here again once the GPU has passed the frame
// stamped on each element.
#include <cstdint>

#include "render/dx11/GFXFrameResourceList.h"

// Creates the pool once; later calls do nothing.
void CreateResourceReusePool();
// Empties the three lists (their owners release the resources) and deletes the pool.
void DestroyResourceReusePool();
// Appends each non-empty list of `frameLists` (kGFXFrameResourceKinds of them) to the pool's
// list of that kind and clears it. Without a pool the lists are only cleared.
void ReturnFrameResources(GFXFrameResourceList* frameLists);
// The same, after raising each element's last-used frame to at least `frameNumber`.
void ReturnFrameResourcesAt(GFXFrameResourceList* frameLists, uint32_t frameNumber);
// The elements the pool holds of one kind (0 without a pool).
int32_t GetResourceReusePoolCount(int32_t kind);
