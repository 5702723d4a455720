#pragma once
// Immediate drawing in pixel space: each call turns one request into draw items of one pass
// of a view being built for the current frame: sprites (textured or plain rectangles), text
// in a bitmap font, rectangles filling the view, coloured 2-D lines and the mouse cursors.
// Items and their vertices live on the frame's heap and in the frame's dynamic draw data;
// callers draw again every frame. Every call quietly does nothing when the effect it needs
// is not loaded yet, a font or texture is missing or a count is not positive.
//
// Pixel space: x grows to the right and y downwards from the top left corner of the target;
// positions given as fractions are fractions of the record's target size.
#include <cstdint>

#include "core/math/colour/Color.h"
#include "core/math/vectors/Vector2.h"
#include "render/state/K3RenderStateBlock.h"

class Font;
class K3Texture;
class RenderPass;
class RenderView;
class String;
class WeakPointerID;

// A screen draw request; a caller fills one and passes it to each call.
struct ScreenDrawParams {
    const char* mpName = "Object";       // the items' debug name
    uint64_t mSortKey = ~uint64_t(0);    // drawn after every item with a smaller key
    Font* mpFont = nullptr;              // null: the default font
    int32_t mPassIndex = 6;              // the pass of a view the by-view calls draw into
    uint32_t mFeatures[2] = {0, 0};      // low and high feature words of the effect lookup
    Color mColor{1.0f, 1.0f, 1.0f, 1.0f};
    K3Texture* mpTexture = nullptr;
    float mTextureRect[4] = {0.0f, 0.0f, 1.0f, 1.0f};  // u min, v min, u max, v max
    K3RenderStateBlock mRenderState;     // blend mode 1 without alpha test, no culling
    int32_t mTargetWidth = 0;            // the size of the surface drawn on, in pixels
    int32_t mTargetHeight = 0;
    int32_t mBlendMode = 1;

    ScreenDrawParams();
    // Sets the render state's blending for another blend mode (no alpha test).
    void SetBlendMode(int32_t blendMode);
};

// A coloured 2-D line of DrawLines2D (48 bytes): start, end, start colour, end colour.
struct ScreenLine2D {
    float mStart[2];
    float mEnd[2];
    Color mStartColor;
    Color mEndColor;
};
static_assert(sizeof(ScreenLine2D) == 48);

// A sprite at `position` (fractions of the target) of `size` pixels, turned by `angle`
// radians about its centre. Skipped when it lies wholly left of or above the target, or
// starts at or beyond its right or bottom edge. The record's texture rectangle picks the part
// of its texture shown.
void DrawSprite(RenderPass* pass, const ScreenDrawParams& params, const Vector2& position, const Vector2& size,
                float angle);
// The same into the view's pass of the record's pass index, the texture requested first.
void DrawSprite(RenderView* view, const ScreenDrawParams& params, const Vector2& position, const Vector2& size,
                float angle);

// `count` bytes of text with its top left corner at `position` (fractions of the target), in
// the record's font (else the default font). Line feed and carriage return start a new line.
void DrawText(RenderPass* pass, const ScreenDrawParams& params, const Vector2& position, const char* text,
              int32_t count);
void DrawText(RenderView* view, const ScreenDrawParams& params, const Vector2& position, const char* text,
              int32_t count);
void DrawText(RenderPass* pass, const ScreenDrawParams& params, const Vector2& position, const String& text);
void DrawText(RenderView* view, const ScreenDrawParams& params, const Vector2& position, const String& text);
// printf-style text, formatted into 2048 bytes (cut there); a format that fails draws nothing.
void DrawTextFormat(RenderView* view, const ScreenDrawParams& params, const Vector2& position, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// The unit rectangle filling the view: with `keepAspect` a 16:9 image kept centred at the
// game view's aspect ratio, with `flip` upside down. Textured with the record's texture.
void DrawScreenRect(RenderPass* pass, const ScreenDrawParams& params, bool keepAspect, bool flip);
// The same for a bare texture and colour, blending off.
void DrawScreenRectTexture(RenderPass* pass, K3Texture* texture, const Color& color, bool keepAspect, bool flip);

// `count` lines in pixels with colours at their ends.
void DrawLines2D(RenderPass* pass, const ScreenDrawParams& params, const ScreenLine2D* lines, int32_t count);
void DrawLines2D(RenderView* view, const ScreenDrawParams& params, const ScreenLine2D* lines, int32_t count);

// One mouse cursor as DrawCursors reads it from the game's cursor list.
struct ScreenCursor {
    bool mbShown = false;
    float mX = 0.0f, mY = 0.0f;  // pixels in the window
    // The cursor's own texture when it holds a loadable one, else null (cursor 0's is used).
    K3Texture* mpTexture = nullptr;
    Color mColor{1.0f, 1.0f, 1.0f, 1.0f};
    float mHotspotX = 0.0f, mHotspotY = 0.0f;
    float mSize = 32.0f;  // pixels, square
};

// The game's cursor list as DrawCursors sees it; the shell installs one.
class ScreenCursorSource {
public:
    virtual ~ScreenCursorSource() = default;
    virtual int32_t GetCursorCount() = 0;
    // False when there is no cursor `index`.
    virtual bool GetCursor(int32_t index, ScreenCursor* pOut) = 0;
    // The agent under the cursor (null: none); the source keeps it as the cursor's hover
    // agent, replacing a different one.
    virtual void SetHoverAgent(int32_t index, WeakPointerID* agent) = 0;
};

// Installs the cursor list DrawCursors reads (null: none, nothing is drawn).
void SetScreenCursorSource(ScreenCursorSource* source);
ScreenCursorSource* GetScreenCursorSource();

// Draws every shown cursor into the view's pass 6 at the window size, updating each cursor's
// hover agent from the agent under it first.
void DrawCursors(RenderView* view);
