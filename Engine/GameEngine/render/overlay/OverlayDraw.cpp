// How overlays reach the screen: their objects and the fade's black quads become screen
// draws of the render thread's overlay passes.
#include <algorithm>

#include "render/screen/DrawItemSupport.h"
#include "render/screen/ScreenDraw.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/overlay/K3OverlayObject.h"
#include "render/overlay/ParticleSprite.h"
#include "render/overlay/RenderOverlays.h"

namespace {

// Overlays draw without depth test or write and without culling; depth compares less-equal.
ScreenDrawParams OverlayParams(const K3OverlayDrawArgs& args, int32_t blendMode) {
    ScreenDrawParams params;
    params.mpName = "Overlay";
    params.SetBlendMode(blendMode);
    params.mRenderState.SetValue(eRSF_DepthTest, 0);
    params.mRenderState.SetValue(eRSF_DepthWrite, 0);
    params.mRenderState.SetValue(eRSF_CullMode, 0);
    params.mRenderState.SetValue(eRSF_DepthFunc, 3);
    params.mColor = args.mColor;
    params.mTargetWidth = args.mTargetWidth;
    params.mTargetHeight = args.mTargetHeight;
    return params;
}

}  // namespace

// The whole window, aspect kept, blending off: the picture fades toward black. Its light
// scales by the alpha exactly as the blended sprites and texts over it do (the colour goes
// to the shader as a gamma value), so the whole overlay fades evenly.
void K3OverlayObject_Background::Draw(RenderPass* pass, const K3OverlayDrawArgs& args) {
    if (pass == nullptr || mpTexture == nullptr)
        return;
    const Color& c = args.mColor;
    const float fade = drawsupport::ShaderLinearFactor(c.a);
    DrawScreenRectTexture(pass, mpTexture, Color(c.r * fade, c.g * fade, c.b * fade, 1.0f), true, false);
}

void K3OverlayObject_Sprite::Draw(RenderPass* pass, const K3OverlayDrawArgs& args) {
    int32_t cell = 0;
    TRect<float> rect;
    if (pass == nullptr || mpSprite == nullptr || !GetCell(*mpSprite, args.mTime, &cell) ||
        !mpSprite->GetCellRect(cell, &rect))
        return;
    ScreenDrawParams params = OverlayParams(args, mpSprite->mBlendMode.mVal);
    params.mpTexture = mpTexture;
    // Half a texel in from each side of the cell: filtering at the cell's edge then reads
    // only the cell, never its neighbour on the sheet.
    const float insetX = mpTexture != nullptr && mpTexture->mWidth > 0 ? 0.5f / float(mpTexture->mWidth) : 0.0f;
    const float insetY = mpTexture != nullptr && mpTexture->mHeight > 0 ? 0.5f / float(mpTexture->mHeight) : 0.0f;
    params.mTextureRect[0] = rect.left + std::min(insetX, (rect.right - rect.left) * 0.5f);
    params.mTextureRect[1] = rect.top + std::min(insetY, (rect.bottom - rect.top) * 0.5f);
    params.mTextureRect[2] = rect.right - std::min(insetX, (rect.right - rect.left) * 0.5f);
    params.mTextureRect[3] = rect.bottom - std::min(insetY, (rect.bottom - rect.top) * 0.5f);
    const Vector2 size(args.mScale.x * mParams.mSize.x * mpSprite->mSpriteSize.x * float(args.mTargetWidth),
                       args.mScale.y * mParams.mSize.y * mpSprite->mSpriteSize.y * float(args.mTargetHeight));
    DrawSprite(pass, params, args.mPosition, size, args.mRotation);
}

// Texts ignore scale and rotation.
void K3OverlayObject_Text::Draw(RenderPass* pass, const K3OverlayDrawArgs& args) {
    if (pass == nullptr || mpFont == nullptr || mDisplayText.empty())
        return;
    ScreenDrawParams params = OverlayParams(args, 1);
    params.mpFont = mpFont;
    DrawText(pass, params, args.mPosition, mDisplayText);
}

void RenderOverlays::DrawFade(::RenderPass* pass, float alpha, const PassTargets& targets) {
    if (pass == nullptr)
        return;
    K3OverlayDrawArgs args;
    args.mColor = Color(0.0f, 0.0f, 0.0f, alpha);
    args.mTargetWidth = targets.mWidth;
    args.mTargetHeight = targets.mHeight;
    DrawScreenRect(pass, OverlayParams(args, 1), false, false);
}
