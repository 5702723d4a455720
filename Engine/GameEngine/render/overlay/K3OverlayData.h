#pragma once
// Overlay data ("overlay"): a flat picture drawn over the whole frame after everything else
// (the loading screen, the picture shown while saving, any overlay a script shows). An
// optional full-screen background texture, sprite objects (animated cells of sprite sheets),
// text objects (a fixed string or the text of a dialog node), a chore animating the objects by
// name, a minimum display time and a fade time. Stored member by member in declaration order.
//
// The chore and dialog handles name types of the areas above the renderer: they are handles
// known by their type names (render/overlay/HandleByTypeName.h), stored as the typed handles.
#include <cstdint>

#include "containers/DCArray.h"
#include "core/base/Flags.h"
#include "core/math/vectors/Vector2.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/overlay/HandleByTypeName.h"
#include "render/overlay/ParticleSprite.h"
#include "render/text/Font.h"
#include "resource/handles/Handle.h"

struct K3OverlayParams {
    Handle<K3Texture> mhBackgroundTexture;
    ChoreHandleByName mhChore;
    float mMinDisplayTime = 0.0f;  // seconds the overlay stays up once shown
    float mFadeTime = 0.5f;        // seconds of the fade in and out of a loading screen
};

struct K3OverlaySpriteParams {
    enum : int32_t { eOverlaySprite_AnimationLoop = 1 };

    Handle<ParticleSprite> mhSprite;
    Vector2 mInitialPosition{0.0f, 0.0f};  // normalised window coordinates
    Vector2 mSize{1.0f, 1.0f};
    Symbol mAnimation;                     // a name the sheet lacks selects its first animation
    float mAnimationSpeed = 1.0f;          // frames per second
    Flags mFlags;
};

struct K3OverlayTextParams {
    Handle<Font> mhFont;
    DlgHandleByName mhDlg;
    Symbol mDlgNodeName;  // used only while mText is empty
    String mText;
    Vector2 mInitialPosition{0.0f, 0.0f};
};

struct K3OverlayObjectData_Sprite {
    Symbol mName;  // the chore agent of this name animates the object
    K3OverlaySpriteParams mParams;
};

struct K3OverlayObjectData_Text {
    Symbol mName;
    K3OverlayTextParams mParams;
};

class K3OverlayData {
public:
    String mName;
    DCArray<K3OverlayObjectData_Sprite> mSpriteObjects;  // drawn in order after the background
    DCArray<K3OverlayObjectData_Text> mTextObjects;      // drawn in order after the sprites
    K3OverlayParams mParams;
};

KV_META_CLASS_NAME(K3OverlayData)
KV_META_STRUCT_NAME(K3OverlayParams)
KV_META_STRUCT_NAME(K3OverlaySpriteParams)
KV_META_STRUCT_NAME(K3OverlayTextParams)
KV_META_STRUCT_NAME(K3OverlayObjectData_Sprite)
KV_META_STRUCT_NAME(K3OverlayObjectData_Text)
KV_META_DECLARE_TYPE(K3OverlayData)
KV_META_DECLARE_TYPE(K3OverlayParams)
KV_META_DECLARE_TYPE(K3OverlaySpriteParams)
KV_META_DECLARE_TYPE(K3OverlayTextParams)
KV_META_DECLARE_TYPE(K3OverlayObjectData_Sprite)
KV_META_DECLARE_TYPE(K3OverlayObjectData_Text)
