#pragma once
// A GPU buffer as the renderer's frame code uses it: its shape (usage, element format, flags,
// element count, stride) and the device buffer behind it, written from whole element blocks.
// Meshes and vertex states arrive with the mesh renderer.
#include <cstdint>

#include "render/core/K3GFXResource.h"

struct GFXPlatformBuffer;

class K3GFXBuffer : public K3GFXResource {
public:
    K3GFXBuffer() = default;
    ~K3GFXBuffer() override;

    // Bytes of `count` elements; the stride of a format buffer without one is its format's size.
    uint32_t GetStride() const;
    uint32_t GetSize() const { return mElementCount * GetStride(); }
    // Writes `count` elements (null: no contents): in place when the usage allows it (not 0
    // or 4) and the buffer holds them, else by making the device buffer again. False when the
    // device refuses.
    bool Upload(uint32_t count, const void* data);

    int32_t mMemoryCategory = 0;
    int32_t mUsage = 0;           // 0-4, as platform buffers
    int32_t mElementFormat = 0;   // vertex element format; 0 structured
    uint32_t mFlags = 0;          // platform buffer flags
    uint32_t mElementCount = 0;
    uint32_t mStride = 0;
    GFXPlatformBuffer* mpPlatformBuffer = nullptr;
};
