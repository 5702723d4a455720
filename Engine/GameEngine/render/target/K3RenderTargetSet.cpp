/*
 * Records what a pass draws into, as textures or as target ids; the texture form also grows a
 * common width and height as textures are set, while the id form stores ids only, which
 * RenderTargetTable::BindTargets resolves.
 */
#include "render/target/K3RenderTargetSet.h"

#include <algorithm>

#include "render/mesh/texture/K3Texture.h"
#include "render/texture/MipLevels.h"

namespace {

// The size only grows: 256x256 followed by 512x128 gives 512x256, and replacing or emptying an
// entry does not shrink it. A negative mip counts as 0 here, though the entry keeps it as given.
void Widen(K3RenderTargetSet& set, const K3Texture* texture, int32_t mip) {
    uint32_t width = 0, height = 0;
    GetMipDimensions(texture->mWidth, texture->mHeight, uint32_t(std::max(0, mip)), &width, &height);
    set.mWidth = std::max(set.mWidth, int32_t(width));
    set.mHeight = std::max(set.mHeight, int32_t(height));
}

}  // namespace

K3RenderTargetSet::K3RenderTargetSet(K3Texture* color, int32_t mip, int32_t slice) {
    if (color != nullptr)
        SetColorTarget(color, 0, mip, slice);
}

void K3RenderTargetSet::SetColorTarget(K3Texture* texture, int32_t index, int32_t mip, int32_t slice) {
    if (index < 0 || index >= 4)
        return;
    mColor[index] = {texture, mip, slice};
    if (texture != nullptr)
        Widen(*this, texture, mip);
}

void K3RenderTargetSet::SetDepthTarget(K3Texture* texture, int32_t mip, int32_t slice) {
    mDepth = {texture, mip, slice};
    if (texture != nullptr)
        Widen(*this, texture, mip);
}

// Starts from a blank set, so ids left from earlier use, depth included, return to -1.
void K3RenderTargetIDSet::Init(int32_t color0, int32_t mip, int32_t slice) {
    *this = K3RenderTargetIDSet{};
    mColor[0] = {color0, mip, slice};
}

void K3RenderTargetIDSet::SetColor(int32_t id, int32_t index, int32_t mip, int32_t slice) {
    if (index >= 0 && index < 4)
        mColor[index] = {id, mip, slice};
}

void K3RenderTargetIDSet::SetDepth(int32_t id, int32_t mip, int32_t slice) {
    mDepth = {id, mip, slice};
}
