#pragma once
// The lower mip levels of a render target made on the GPU once its top level is drawn: one
// pass per level, each drawing level n from level n - 1 with the "MakeMipLevel" effects. The
// passes join the view with the rest of the frame and run in its pass order.
#include <cstdint>

class FrameRenderTargets;
class RenderView;

// A rectangle of an array slice in texture coordinates (0..1).
struct MipRegion {
    float mX = 0.0f, mY = 0.0f, mWidth = 1.0f, mHeight = 1.0f;
};

// The effect types of the two forms.
constexpr int32_t kMakeMipLevelEffect = 97;
constexpr int32_t kMakeMipLevelArrayEffect = 98;
// The dynamic vertex format of the region quads: position and texture coordinate, float2 each.
constexpr int32_t kMipRegionVertexFormat = 8;

// Adds passes "Generate Mip %d" for levels 1 to the last of target `id`, each reading only the
// level above through parameter 105. False when the target cannot be described; true with no
// pass for a single level, and with passes that draw nothing while the effect has no program.
bool GenerateMips(RenderView* view, FrameRenderTargets& uses, int32_t id, int32_t quality);

// The same for the regions of array slice `slice`, in passes "Generate Array %d Mip %d": the
// regions are given in texture coordinates, so the same rectangles are redrawn at every level
// and only they are brought up to date. Without the frame's dynamic draw data (or regions) the
// passes draw nothing.
bool GenerateArraySliceMips(RenderView* view, FrameRenderTargets& uses, int32_t id, int32_t slice,
                            const MipRegion* regions, int32_t regionCount, int32_t quality);

// The four vertices of each region, {x, y, u, v} per vertex, into `pOut` (16 floats a region):
// (x, y), (x1, y), (x1, y1), (x, y1) in clip space with their texture coordinates.
void WriteMipRegionVertices(const MipRegion* regions, int32_t regionCount, float* pOut);
