#pragma once
// The renderer's process-wide default resources that other parts draw with. So far the shared
// quad-list index buffer (16384 quads: quad k is 4k, 4k+1, 4k+2, 4k+2, 4k+3, 4k) and default
// vertex state 3 (the four corners (-1,-1), (1,-1), (1,1), (-1,1) as TEXCOORD float2), which
// the dynamic draw data uses for quad batches and instance streams. Built by the start-up step
// "DefaultResources::Create" on the main thread, released at renderer shutdown.
#include <cstdint>

#include "core/base/Ptr.h"

class K3GFXBuffer;
class K3GFXVertexState;

class DefaultRenderResources {
public:
    static constexpr int32_t kVertexStateCount = 17;
    static constexpr uint32_t kQuadCount = 16384;
    static constexpr uint32_t kQuadIndexCount = kQuadCount * 6;

    // Builds what is not built yet and hands the quad list and vertex state 3 to the dynamic
    // draw data. A buffer the device refuses leaves its slot empty.
    static void Initialise();
    // Takes them back from the dynamic draw data and releases them.
    static void Shutdown();
    // The default vertex state `index` with its last-used frame raised to `frameNumber`;
    // null for a state not built (or after Shutdown).
    static K3GFXVertexState* GetDefaultVertexState(int32_t index, uint32_t frameNumber);
    static K3GFXBuffer* GetQuadIndexBuffer();
    // Index i of the quad list.
    static uint16_t QuadIndex(uint32_t i);
};
