/*
 * Each draw call checks its input, looks up an effect variant, gets vertices (the shared unit
 * square or dynamic draw data), adds the parameter blocks and appends an item to the pass. A step
 * that fails returns early, so an item is added only once its variant, vertices and parameters
 * exist. The overloads taking a view fetch the pass and hand over to those taking a pass, which do
 * the work. Sprites, text and lines share a pixel-space projection, while full-view rectangles
 * project the unit square directly. Cursors become sprites, read from an installed source whose
 * pointer is the one piece of state kept between calls.
 */
#include "render/screen/ScreenDraw.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "app/window/GameWindow.h"
#include "core/math/transforms/Matrix4.h"
#include "core/math/vectors/Quaternion.h"
#include "core/math/vectors/Vector3.h"
#include "core/text/String.h"
#include "render/core/RenderFrame.h"
#include "render/screen/DrawItemSupport.h"
#include "render/defaults/DefaultRenderResources.h"
#include "render/device/RenderDevice.h"
#include "render/draw/DynamicDrawData.h"
#include "render/draw/K3RenderInst.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/mesh/vertex/K3GFXVertexState.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/params/ParameterBlocks.h"
#include "render/text/Font.h"
#include "render/texture/PackColor.h"

namespace screendraw {

using namespace drawsupport;

// The square spans 0 to 1 on both axes: sprites scale it by their pixel size, and DrawRect fits
// its projection to it. It is drawn as a strip of 4 vertices, 2 triangles.
constexpr int32_t kUnitSquareState = 4;
constexpr int32_t kTextVertexFormat = 8;   // POSITION float2, TEXCOORD float2
constexpr int32_t kLineVertexFormat = 7;   // POSITION float2, COLOR
constexpr int32_t kPrimitiveLineList = 2;
constexpr int32_t kPrimitiveTriangleList = 4;
constexpr int32_t kPrimitiveTriangleStrip = 5;
constexpr uint32_t kVertexColorFeature = 0x40;
constexpr int32_t kTextBufferSize = 2048;
// 16383 * 4 = 65532 vertices still fits the 16-bit limit of 65535; one glyph more would need
// 65536.
constexpr int32_t kTextBatchQuads = 16383;  // 4 vertices a glyph within a 16-bit vertex count

// Not owned: the setter only stores the pointer and nothing here deletes it, so a source must stay
// alive until it is replaced or cleared with null.
ScreenCursorSource* gpCursorSource = nullptr;

// The render state of a full-view rectangle: no culling, no depth test or writes, depth
// comparison less-equal.
K3RenderStateBlock RectState(K3RenderStateBlock state) {
    state.SetValue(eRSF_CullMode, 0);
    state.SetValue(eRSF_DepthTest, 0);
    state.SetValue(eRSF_DepthWrite, 0);
    state.SetValue(eRSF_DepthFunc, 3);
    return state;
}

// One item in `pass` drawing `variant` from `state` with the parameter set.
K3RenderInst* AddItem(RenderPass* pass, const K3EffectParameters& params, K3EffectCacheVariant* variant,
                      const K3GFXVertexState* state, const K3RenderStateBlock& renderState) {
    // The caller still has to set the vertex range, the primitives and, where it matters, the sort
    // key. The same parameter set may be passed for several items, as DrawText does for its
    // batches. Null means no item was made, and callers then stop drawing.
    K3RenderInst* item = pass->NewInstWithParameters(params);
    if (item == nullptr)
        return nullptr;
    item->mpVariant = variant;
    item->mpVertexState = state;
    item->mRenderState = renderState;
    return item;
}

// The pixel-space view block of `pass` for a target of the record's size.
void FillPixelView(void* block, const RenderPass& pass, const ScreenDrawParams& params) {
    // The bottom edge is the target height and the top edge is 0, which makes y grow downwards.
    // The numbers come from the record and not from the pass, so a caller must set the target size
    // to the surface its pixel coordinates refer to.
    FillOrthographicView(block, pass.mViewport, pass.mWidth, pass.mHeight, 0.0f, float(params.mTargetWidth),
                         float(params.mTargetHeight), 0.0f);
}

// Shared by both full-view rectangle calls. It takes no sort key, so the item keeps the one it was
// created with, and no target size, because the projection works in units of the square.
void DrawRect(RenderPass* pass, K3Texture* texture, const Color& color, const uint32_t features[2], int32_t blendMode,
              const K3RenderStateBlock& renderState, bool keepAspect, bool flip) {
    if (pass == nullptr)
        return;
    const DrawContext context = ContextOf(*pass);
    K3EffectCacheVariant* variant = FindProgram(context, texture != nullptr ? 4 : 3, features, 0, blendMode, 0);
    K3GFXVertexState* square = DefaultRenderResources::GetDefaultVertexState(kUnitSquareState, context.mFrameNumber);
    if (variant == nullptr || square == nullptr)
        return;
    RequestTexture(context, texture);
    K3EffectParameters params;
    DrawBlocks blocks;
    if (!AddBlocks(context, &params, true, texture, &blocks))
        return;
    float left = 0.0f, right = 1.0f;
    if (keepAspect) {
        // The ratio widens or narrows the part of the x axis in view while the square stays at 0
        // to 1. With a default of 16:9 and a 4:3 view, c is 0.75, left 0.125 and right 0.875, so
        // the image's sides are cut off. A view wider than the default gives c above 1 and a
        // negative left, which leaves empty strips on both sides.
        const float c = RenderDevice::GetAspectRatio() / RenderDevice::GetForcedAspectRatioDefault();
        left = (1.0f - c) * 0.5f;
        right = left + c;
    }
    // Unflipped, the bottom edge is 1 and the top 0, the same downward y as in pixel space;
    // flipping swaps the two.
    FillOrthographicView(blocks.mpView, pass->mViewport, pass->mWidth, pass->mHeight, left, right, flip ? 0.0f : 1.0f,
                         flip ? 1.0f : 0.0f);
    FillObject(blocks.mpObject, Matrix4());
    FillSimple(blocks.mpSimple, color, nullptr, nullptr);
    // RectState overrides the culling and depth settings of the given state, while its blending
    // passes through.
    K3RenderInst* item = AddItem(pass, params, variant, square, RectState(renderState));
    if (item == nullptr)
        return;
    item->SetVertexRange(0, 4);
    item->SetPrimitives(kPrimitiveTriangleStrip, 0, 2, 1);
}

}  // namespace screendraw

ScreenDrawParams::ScreenDrawParams() {
    mRenderState = K3RenderStateBlock::GetDefault();
    // Mode 1 has to match the initial value of mBlendMode, since SetBlendMode skips its work when
    // the two agree.
    mRenderState.InitForBlendMode(1, false);
    mRenderState.SetValue(eRSF_CullMode, 0);
}

// The mode picks the effect variant and the render state does the blending, so the two must change
// together; assigning mBlendMode directly would leave the state set up for the old mode. Asking
// for the current mode leaves the state untouched, including changes made to it by hand.
void ScreenDrawParams::SetBlendMode(int32_t blendMode) {
    if (blendMode == mBlendMode)
        return;
    mRenderState.InitForBlendMode(blendMode, false);
    mBlendMode = blendMode;
}

void DrawSprite(RenderPass* pass, const ScreenDrawParams& params, const Vector2& position, const Vector2& size,
                float angle) {
    using namespace screendraw;
    if (pass == nullptr)
        return;
    const float x = float(params.mTargetWidth) * position.x;
    const float y = float(params.mTargetHeight) * position.y;
    const float testWidth = angle != 0.0f ? size.x * 2.0f : size.x;
    const float testHeight = angle != 0.0f ? size.y * 2.0f : size.y;
    // The left and top tests are in pixels, the right and bottom ones in fractions. For an
    // unturned 32-pixel sprite on a 1280-pixel-wide target, position.x = -0.03 gives x = -38.4 and
    // is skipped, while -0.02 gives -25.6 and is drawn, partly cut off.
    if (x < -testWidth || position.x >= 1.0f || y < -testHeight || position.y >= 1.0f)
        return;
    const DrawContext context = ContextOf(*pass);
    K3Texture* texture = params.mpTexture;
    K3EffectCacheVariant* variant =
        FindProgram(context, texture != nullptr ? 4 : 3, params.mFeatures, 0, params.mBlendMode, 0);
    K3GFXVertexState* square = DefaultRenderResources::GetDefaultVertexState(kUnitSquareState, context.mFrameNumber);
    if (variant == nullptr || square == nullptr)
        return;
    // Two by two identity plus a zero offset, used as it stands when there is no texture.
    float transform[6] = {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
    if (texture != nullptr) {
        RequestTexture(context, texture);
        const float min[2] = {params.mTextureRect[0], params.mTextureRect[1]};
        const float max[2] = {params.mTextureRect[2], params.mTextureRect[3]};
        const float offset[2] = {texture->mUVOffset.x, texture->mUVOffset.y};
        const float scale[2] = {texture->mUVScale.x, texture->mUVScale.y};
        // The record's rectangle is relative to the texture's own image, so the texture's UV
        // offset and scale are combined with it here.
        TextureTransform_FromRect(transform, min, max, offset, scale);
    }
    K3EffectParameters set;
    DrawBlocks blocks;
    // The block pointers filled further down come from this call, so nothing may be written
    // through them before it succeeds.
    if (!AddBlocks(context, &set, true, texture, &blocks))
        return;
    Matrix4 world;
    // Nearly zero angles take the direct path: scale the unit square and put its top left corner
    // at x, y.
    if (std::fabs(angle) <= 0.000001f) {
        world.SetScaleTranslation(Vector3(size.x, size.y, 1.0f), Vector3(x, y, 0.0f));
    } else {
        // Turning about the centre takes three steps, applied from left to right: scale with the
        // centre moved to the origin, rotate, then move the centre into place. A 64 x 32 sprite at
        // (100, 50) first spans -32 to 32 and -16 to 16, and its centre ends at (132, 66).
        // Rotating before centring would swing it about its corner instead.
        Matrix4 centred, rotation, placed;
        centred.SetScaleTranslation(Vector3(size.x, size.y, 1.0f), Vector3(-size.x * 0.5f, -size.y * 0.5f, 0.0f));
        Quaternion turn(Vector3(0.0f, 0.0f, -1.0f), angle);
        turn.Normalize();
        rotation.SetRotation(turn);
        placed.MakeTranslation(Vector3(x + size.x * 0.5f, y + size.y * 0.5f, 0.0f));
        world = centred * rotation * placed;
    }
    FillPixelView(blocks.mpView, *pass, params);
    FillObject(blocks.mpObject, world);
    FillSimple(blocks.mpSimple, params.mColor, nullptr, transform);
    K3RenderInst* item = AddItem(pass, set, variant, square, params.mRenderState);
    if (item == nullptr)
        return;
    item->mSortKey = params.mSortKey;
    item->SetVertexRange(0, 4);
    item->SetPrimitives(kPrimitiveTriangleStrip, 0, 2, 1);
}

void DrawSprite(RenderView* view, const ScreenDrawParams& params, const Vector2& position, const Vector2& size,
                float angle) {
    if (view == nullptr)
        return;
    // Asked for before anything can skip the draw: a sprite off the screen now, or whose
    // effect is still loading, has its texture streamed in by the time it shows.
    screendraw::RequestTexture(screendraw::ContextOf(*view), params.mpTexture);
    // A null pass needs no check here, as the overload called tests for it.
    DrawSprite(view->GetPass(params.mPassIndex), params, position, size, angle);
}

// Exactly `count` bytes are read and a zero byte does not end the text, so the caller must supply
// that many readable bytes.
void DrawText(RenderPass* pass, const ScreenDrawParams& params, const Vector2& position, const char* text,
              int32_t count) {
    using namespace screendraw;
    if (pass == nullptr || text == nullptr || count <= 0)
        return;
    const DrawContext context = ContextOf(*pass);
    Font* font = params.mpFont != nullptr ? params.mpFont : DefaultRenderResources::GetDefaultFont(context.mpFrame);
    // A font without pages has nothing to bind; without a frame there is no dynamic draw data.
    if (font == nullptr || font->mTexturePages.GetSize() == 0 || context.mpFrame == nullptr)
        return;
    K3EffectCacheVariant* variant = FindProgram(context, 4, params.mFeatures, 0, params.mBlendMode, 0);
    if (variant == nullptr)
        return;
    // Only page 0 is bound: glyphs on other pages sample it.
    K3Texture* page = &font->mTexturePages[0];
    RequestTexture(context, page);
    font->MarkUsed(context.mpFrame);
    K3EffectParameters set;
    DrawBlocks blocks;
    if (!AddBlocks(context, &set, true, page, &blocks))
        return;
    Matrix4 world;
    world.MakeTranslation(
        Vector3(float(params.mTargetWidth) * position.x, float(params.mTargetHeight) * position.y, 0.0f));
    FillPixelView(blocks.mpView, *pass, params);
    FillObject(blocks.mpObject, world);
    FillSimple(blocks.mpSimple, params.mColor, nullptr, nullptr);

    // Each item draws at most kTextBatchQuads glyphs (its vertex count is 16-bit); longer texts
    // become several items sharing the parameters.
    float penX = 0.0f, penY = 0.0f;
    // The pen and the read position live outside the batch loop, so a new item continues in
    // mid-line where the last one stopped. 20000 visible glyphs without spaces become items of
    // 16383 and 3617 quads.
    int32_t next = 0;
    do {
        // One quad for each remaining byte is the most that can be needed, since a byte yields one
        // glyph or none.
        const uint32_t capacity = uint32_t(std::min(count - next, kTextBatchQuads));
        DynamicDrawBuffers buffers;
        // Failure in a later batch ends the text there; items already added for earlier batches
        // stay in the pass.
        if (!AcquireDynamicDrawData(context.mpFrame, context.mpFrame->GetDynamicDrawData(), &buffers,
                                    kTextVertexFormat, capacity * 4u, true) ||
            buffers.mpVertexData == nullptr)
            return;
        auto* out = static_cast<float*>(buffers.mpVertexData);
        uint32_t quads = 0;
        // Spaces and line breaks use up bytes but no quads, so a batch may read more bytes than
        // its capacity. The quad test keeps the writes inside the acquired buffer.
        for (; next < count && quads < capacity; ++next) {
            const unsigned char c = static_cast<unsigned char>(text[next]);
            // Either byte alone breaks the line, so a "\r\n" pair moves the pen down twice.
            if (c == '\n' || c == '\r') {
                penX = 0.0f;
                penY += font->mHeight;
                continue;
            }
            // Bytes are codes 0-255 (widening them as signed numbers would ask for codes no
            // font holds).
            const Font::GlyphInfo& glyph = font->GetGlyph(c);
            if (glyph.mWidth > 0.0f && c != ' ') {
                const float x0 = penX + glyph.mXOffset, y0 = penY + glyph.mYOffset;
                const float x1 = x0 + glyph.mWidth, y1 = y0 + glyph.mHeight;
                // Corners run top left, bottom left, bottom right, top right, each as x, y, u, v:
                // 4 vertices of 4 floats, hence the step of 16 floats a quad.
                const float quad[16] = {x0, y0, glyph.mGlyph.left,  glyph.mGlyph.top,
                                        x0, y1, glyph.mGlyph.left,  glyph.mGlyph.bottom,
                                        x1, y1, glyph.mGlyph.right, glyph.mGlyph.bottom,
                                        x1, y0, glyph.mGlyph.right, glyph.mGlyph.top};
                std::memcpy(out + quads * 16u, quad, sizeof(quad));
                ++quads;
            }
            // Glyphs that draw nothing, such as the space, still move the pen.
            penX += glyph.mXAdvance;
        }
        K3RenderInst* item = AddItem(pass, set, variant, buffers.mpVertexState, params.mRenderState);
        if (item == nullptr)
            return;
        item->mSortKey = params.mSortKey;
        if (quads > 0) {  // only spaces or line breaks: an item without primitives
            item->SetVertexRange(0, quads * 4u);
            // Two list triangles from four vertices need indices; none are written here, so they
            // have to come with the acquired vertex state.
            item->SetPrimitives(kPrimitiveTriangleList, 0, quads * 2u, 1);
        }
    } while (next < count);
}

void DrawText(RenderView* view, const ScreenDrawParams& params, const Vector2& position, const char* text,
              int32_t count) {
    if (view != nullptr)
        DrawText(view->GetPass(params.mPassIndex), params, position, text, count);
}

void DrawText(RenderPass* pass, const ScreenDrawParams& params, const Vector2& position, const String& text) {
    DrawText(pass, params, position, text.c_str(), int32_t(text.size()));
}

void DrawText(RenderView* view, const ScreenDrawParams& params, const Vector2& position, const String& text) {
    DrawText(view, params, position, text.c_str(), int32_t(text.size()));
}

void DrawTextFormat(RenderView* view, const ScreenDrawParams& params, const Vector2& position, const char* format, ...) {
    char buffer[screendraw::kTextBufferSize];
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    // vsnprintf returns the length the full text would have had, not what was stored. A result of
    // 3000 is therefore cut to 2047, the bytes present before the terminator, and without the cut
    // DrawText would read past the buffer. An error becomes -1, which DrawText rejects as a count.
    const int32_t count = written < 0 ? -1 : std::min<int32_t>(written, screendraw::kTextBufferSize - 1);
    DrawText(view, params, position, buffer, count);
}

// Only the texture, colour, features, blend mode and render state of the record are used; its
// target size, sort key and texture rectangle have no effect here.
void DrawScreenRect(RenderPass* pass, const ScreenDrawParams& params, bool keepAspect, bool flip) {
    screendraw::DrawRect(pass, params.mpTexture, params.mColor, params.mFeatures, params.mBlendMode, params.mRenderState,
                         keepAspect, flip);
}

void DrawScreenRectTexture(RenderPass* pass, K3Texture* texture, const Color& color, bool keepAspect, bool flip) {
    K3RenderStateBlock state = K3RenderStateBlock::GetDefault();
    // The state is set up for mode 0 to agree with the blend mode 0 passed to DrawRect for the
    // variant lookup.
    state.InitForBlendMode(0, false);
    const uint32_t features[2] = {0, 0};
    screendraw::DrawRect(pass, texture, color, features, 0, state, keepAspect, flip);
}

void DrawLines2D(RenderPass* pass, const ScreenDrawParams& params, const ScreenLine2D* lines, int32_t count) {
    using namespace screendraw;
    if (pass == nullptr || lines == nullptr || count <= 0)
        return;
    const DrawContext context = ContextOf(*pass);
    if (context.mpFrame == nullptr)
        return;
    // The extra feature bit asks for a variant that reads the colour stored in each vertex, which
    // the line format supplies.
    K3EffectCacheVariant* variant =
        FindProgram(context, 3, params.mFeatures, kVertexColorFeature, params.mBlendMode, 0);
    if (variant == nullptr)
        return;
    // Lines past the limit are dropped, not split into further items as long texts are. 32767
    // lines make 65534 vertices.
    count = std::min<int32_t>(count, 32767);  // two vertices a line within the 16-bit vertex count
    DynamicDrawBuffers buffers;
    if (!AcquireDynamicDrawData(context.mpFrame, context.mpFrame->GetDynamicDrawData(), &buffers, kLineVertexFormat,
                                uint32_t(count) * 2u, false) ||
        buffers.mpVertexData == nullptr)
        return;
    K3EffectParameters set;
    DrawBlocks blocks;
    if (!AddBlocks(context, &set, true, nullptr, &blocks))
        return;
    auto* out = static_cast<uint8_t*>(buffers.mpVertexData);
    for (int32_t i = 0; i < count; ++i) {
        const ScreenLine2D& line = lines[i];
        const float* points[2] = {line.mStart, line.mEnd};
        const Color* colors[2] = {&line.mStartColor, &line.mEndColor};
        for (int32_t end = 0; end < 2; ++end) {
            // A vertex is 12 bytes, 8 of position and 4 of packed colour, so a line takes 24.
            // Writing and stepping must stay in line with kLineVertexFormat.
            std::memcpy(out, points[end], 8);
            PackColorRGBA8(out + 8, *colors[end]);
            out += 12;
        }
    }
    FillPixelView(blocks.mpView, *pass, params);
    // The points are already in pixels, so no placement is applied and the view block alone maps
    // them to the target.
    FillObject(blocks.mpObject, Matrix4());
    FillSimple(blocks.mpSimple, params.mColor, nullptr, nullptr);
    K3RenderInst* item = AddItem(pass, set, variant, buffers.mpVertexState, params.mRenderState);
    if (item == nullptr)
        return;
    item->mSortKey = params.mSortKey;
    item->SetVertexRange(0, uint32_t(count) * 2u);
    item->SetPrimitives(kPrimitiveLineList, 0, uint32_t(count), 1);
}

void DrawLines2D(RenderView* view, const ScreenDrawParams& params, const ScreenLine2D* lines, int32_t count) {
    if (view != nullptr)
        DrawLines2D(view->GetPass(params.mPassIndex), params, lines, count);
}

void SetScreenCursorSource(ScreenCursorSource* source) { screendraw::gpCursorSource = source; }
ScreenCursorSource* GetScreenCursorSource() { return screendraw::gpCursorSource; }

// Cursors are drawn in index order. The source is called back during the loop, and the count is
// read once before it, so GetCursor may report that an index is gone.
void DrawCursors(RenderView* view) {
    ScreenCursorSource* source = screendraw::gpCursorSource;
    if (view == nullptr || source == nullptr)
        return;
    int32_t width = 0, height = 0;
    RenderDevice::GetWindowSize(&width, &height);
    ScreenDrawParams params;
    params.mpName = "DrawCursors";
    // DrawSprite multiplies the fractional position by this size, undoing the division by the
    // window size below; the two must use the same numbers.
    params.mTargetWidth = width;
    params.mTargetHeight = height;
    params.mRenderState = screendraw::RectState(params.mRenderState);
    const int32_t count = source->GetCursorCount();
    for (int32_t i = 0; i < count; ++i) {
        ScreenCursor cursor;
        if (!source->GetCursor(i, &cursor) || !cursor.mbShown)
            continue;
        // The picking takes game-view pixels: the stored position less the letterbox offset.
        int32_t offsetX = 0, offsetY = 0;
        RenderDevice::GetGameViewOffset(&offsetX, &offsetY);
        // Runs before the texture and window size checks, so a shown cursor that cannot be drawn
        // still gets its hover agent updated.
        source->SetHoverAgent(i, GetAgentAtScreenPos(int32_t(cursor.mX) - offsetX, int32_t(cursor.mY) - offsetY, true));
        // A roll on or off just now changes the appearance drawn in this frame, not the next.
        if (!source->GetCursor(i, &cursor) || !cursor.mbShown)
            continue;
        // Without a texture of its own a cursor takes cursor 0's (as it is now).
        K3Texture* texture = cursor.mpTexture;
        ScreenCursor first;
        // Cursor 0 lends its texture even while it is hidden, since only its presence is tested.
        // If it has none either, the cursor is skipped.
        if (texture == nullptr && source->GetCursor(0, &first))
            texture = first.mpTexture;
        // The size test also guards the divisions by width and height that follow.
        if (texture == nullptr || width <= 0 || height <= 0)
            continue;
        const float x = std::clamp(cursor.mX, 0.0f, float(width));
        const float y = std::clamp(cursor.mY, 0.0f, float(height));
        params.mpTexture = texture;
        params.mColor = cursor.mColor;
        // The hotspot is added in x but subtracted in y, so a positive y value lifts the sprite.
        // In a 1280 x 720 window, a cursor at (640, 360) with hotspot (-8, 8) has its top left
        // corner at (632, 352), which is passed as about (0.494, 0.489).
        const Vector2 position((x + cursor.mHotspotX) / float(width), (y - cursor.mHotspotY) / float(height));
        // Requested even when the sprite is skipped (a cursor at the window's right edge).
        screendraw::RequestTexture(screendraw::ContextOf(*view), texture);
        DrawSprite(view->GetPass(6), params, position, Vector2(cursor.mSize, cursor.mSize), 0.0f);
    }
}
