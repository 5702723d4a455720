#pragma once
// The pools of per-frame GPU objects: generic buffers, effect parameter buffers and small
// textures, each a free list under its own lock. A frame takes objects into its own three
// lists; when the frame is done the render thread returns the lists here, stamped with the GPU
// frame that used them, and an object is handed out again only once the GPU has completed it.
#include <cstdint>

#include "render/dx11/GFXFrameResourceList.h"
#include "render/texture/SurfaceFormatInfo.h"

class K3EffectParameterBuffer;
class K3GFXBuffer;
class K3Texture;
class RenderFrame;

// What a pooled buffer is: compared whole for reuse.
struct FrameBufferDesc {
    int32_t mElementFormat = 0;
    uint32_t mFlags = 0;
    uint32_t mElementCount = 0;
    uint32_t mStride = 0;        // 0: the format's size
    bool mbGpuWritten = false;
};

struct FrameTextureDesc {
    int32_t mTag = 0;            // the caller's, compared for reuse only
    int32_t mSurfaceFormat = -1;
    uint32_t mWidth = 0, mHeight = 0, mDepth = 1;
};

enum FramePoolKind : int32_t { eFramePool_Buffer = 0, eFramePool_ParameterBuffer = 1, eFramePool_Texture = 2 };

struct FrameBufferResult {
    K3GFXBuffer* mpBuffer = nullptr;
    void* mpData = nullptr;      // staging for the elements; null for GPU-written buffers
};

struct FrameParameterBufferResult {
    K3EffectParameterBuffer* mpBuffer = nullptr;
    void* mpData = nullptr;
    uint32_t mSize = 0;          // words
};

struct FrameTextureResult {
    K3Texture* mpTexture = nullptr;
    void* mpData = nullptr;      // staging for the texels, laid out as the write record says
    uint32_t mRowPitch = 0;
    uint32_t mSlicePitch = 0;
};

class FrameResourcePool {
public:
    // Once, at renderer start; later calls do nothing.
    static void Create();
    // Frees every pooled object (textures through deferred release, buffers by their reference).
    static void Destroy();
    static bool Exists();
    // Hands a frame's three lists to the pool (each appended to the pool's list of its kind)
    // and leaves them empty; the render thread calls it when the frame's GPU work is complete.
    static void ReturnFrameResources(GFXFrameResourceList* frameLists);
    // The same, after raising each object's last-used GPU frame to at least `frame`: it is
    // reusable once the GPU has finished that frame.
    static void ReturnFrameResourcesAt(GFXFrameResourceList* frameLists, uint32_t frame);

    // Take an object of the description for `frame` (a free one the GPU has finished with,
    // or a new one), put it in the frame's list and prepare it for the frame's updates.
    static bool AcquireFrameBuffer(RenderFrame* frame, GFXFrameResourceList* list, const FrameBufferDesc& desc,
                                   FrameBufferResult* pOut);
    static bool AcquireFrameParameterBuffer(RenderFrame* frame, GFXFrameResourceList* list, uint32_t words,
                                            FrameParameterBufferResult* pOut);
    static bool AcquireFrameTexture(RenderFrame* frame, GFXFrameResourceList* list, const FrameTextureDesc& desc,
                                    FrameTextureResult* pOut);

    static int32_t GetFreeCount(int32_t kind);
};
