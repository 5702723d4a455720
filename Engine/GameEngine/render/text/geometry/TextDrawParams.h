#pragma once
// What one draw of a dialog text's geometry needs besides the geometry: where it stands, the
// pass and layer it goes to, its render state, colours and the glyphs of the page shown.
#include <cstdint>

#include "core/math/colour/Color.h"
#include "core/math/vectors/Quaternion.h"
#include "core/math/vectors/Vector3.h"
#include "core/text/Symbol.h"
#include "render/state/K3RenderStateBlock.h"

struct TextDrawParams {
    Symbol mName;  // the owner's name, for reading frame captures
    K3RenderStateBlock mRenderState;
    int32_t mPass = 6;  // the view's pass slot
    int32_t mLayer = 0;
    Vector3 mPosition;
    Quaternion mRotation;
    Vector3 mScale;
    Color mTextColor{0.0f, 0.0f, 0.0f, 0.0f};
    Color mBackgroundColor{0.0f, 0.0f, 0.0f, 0.0f};
    float mAlphaMultiply = 0.0f;
    float mBackgroundAlphaMultiply = 0.0f;
    float mDistanceFieldSmoothness = 0.0f;
    int32_t mFirstGlyph = 0;  // the page's shown glyphs, [first, end)
    int32_t mEndGlyph = 0;

    TextDrawParams() : mRenderState(K3RenderStateBlock::GetDefault()), mScale(0.0f, 0.0f, 0.0f) {}
};
