#pragma once
// Sets of render targets: by texture (what is bound) and by identifier (what pass
// descriptions name), and the clear a binding may carry out.
#include <cstdint>

class K3Texture;

struct K3RenderTargetEntry {
    K3Texture* mpTexture = nullptr;
    int32_t mMip = 0;
    int32_t mSlice = 0;
};

struct K3RenderTargetSet {
    K3RenderTargetEntry mColor[4];
    K3RenderTargetEntry mDepth;
    int32_t mWidth = 0;
    int32_t mHeight = 0;

    K3RenderTargetSet() = default;
    // With a texture: colour entry 0, and the set takes its size at `mip`.
    explicit K3RenderTargetSet(K3Texture* color, int32_t mip = 0, int32_t slice = 0);
    // Store an entry; a texture widens the set to its size at `mip` where it is larger.
    void SetColorTarget(K3Texture* texture, int32_t index, int32_t mip, int32_t slice);
    void SetDepthTarget(K3Texture* texture, int32_t mip, int32_t slice);
};

struct K3RenderTargetIDEntry {
    int32_t mID = -1;
    int32_t mMip = 0;
    int32_t mSlice = 0;
};

struct K3RenderTargetIDSet {
    K3RenderTargetIDEntry mColor[4];
    K3RenderTargetIDEntry mDepth;

    void Init(int32_t color0, int32_t mip = 0, int32_t slice = 0);
    void SetColor(int32_t id, int32_t index, int32_t mip = 0, int32_t slice = 0);
    void SetDepth(int32_t id, int32_t mip = 0, int32_t slice = 0);
};

struct RenderTargetClear {
    float mColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float mDepth = 1.0f;
    uint8_t mStencil = 0;
    bool mbClearColor = false;
    bool mbClearDepth = false;
    bool mbClearStencil = false;
};
