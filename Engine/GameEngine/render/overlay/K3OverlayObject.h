#pragma once
// The draw objects of a shown overlay: its full-screen background, its sprites (animated cells
// of a sprite sheet) and its texts. Each carries eight animated-value slots bound from the
// overlay's chore by the object's name, and the properties they drive: position (normalised
// window coordinates), colour, rotation (degrees), three scales, alpha and visibility.
//
// The animated values belong to the animation area above the renderer: a slot holds a
// K3OverlayValue, which the animation area's chore binding makes (K3OverlayInstance).
#include <cstdint>
#include <memory>

#include "core/math/colour/Color.h"
#include "core/math/vectors/Vector2.h"
#include "core/math/vectors/Vector3.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "render/overlay/K3OverlayData.h"

class Font;
class K3Texture;
class ParticleSprite;
class RenderPass;

enum K3OverlayObjectKind : int32_t {
    eOverlayObject_Sprite = 0,
    eOverlayObject_Text = 1,
    eOverlayObject_Background = 2,
};

// The slots, the keys of their values and the values' types.
enum K3OverlayValueKind : int32_t {
    eOverlayValue_Position = 0,  // "Overlay - Position", Vector3
    eOverlayValue_ScaleX,        // "Overlay - ScaleX", float
    eOverlayValue_ScaleY,        // "Overlay - ScaleY", float
    eOverlayValue_Scale,         // "Overlay - Scale", float
    eOverlayValue_Rotation,      // "Overlay - Rotation", float (degrees)
    eOverlayValue_Color,         // "Overlay - Color", Color
    eOverlayValue_Alpha,         // "Overlay - Alpha", float
    eOverlayValue_Visible,       // "Overlay - Visible", bool (1 or 0)
    eOverlayValue_Count,
};

// The key Symbol of slot `kind`; the empty Symbol outside 0 to 7.
const Symbol& GetOverlayValueKey(int32_t kind);

// One evaluation of an animated value: its value, additive part (up to four components: a
// Vector3 in x, y, z, a Color in r, g, b, a, a float or bool in the first) and contribution.
// Evaluations start neutral (all 0), so a value that does not cover the time changes nothing.
struct K3OverlayValueResult {
    float mValue[4] = {};
    float mAdditive[4] = {};
    float mContribution = 0.0f;
};

// An animated value bound to an object's slot.
class K3OverlayValue {
public:
    virtual ~K3OverlayValue() = default;
    virtual void Evaluate(float time, K3OverlayValueResult* pResult) = 0;
};

// What an object draws with this frame.
struct K3OverlayDrawArgs {
    float mTime = 0.0f;                   // the instance's elapsed time
    Vector2 mPosition{0.0f, 0.0f};        // normalised window coordinates
    Vector2 mScale{1.0f, 1.0f};
    Color mColor{1.0f, 1.0f, 1.0f, 1.0f}; // its alpha composed with the object's and the fade's
    float mRotation = 0.0f;               // radians
    int32_t mTargetWidth = 0;             // the window, in pixels
    int32_t mTargetHeight = 0;
};

class K3OverlayObject {
public:
    K3OverlayObject(K3OverlayObjectKind kind, const Symbol& name) : mKind(kind), mName(name) {}
    virtual ~K3OverlayObject();
    K3OverlayObject(const K3OverlayObject&) = delete;
    K3OverlayObject& operator=(const K3OverlayObject&) = delete;

    // Locks and resolves what the object draws with (main thread).
    virtual void Acquire() = 0;
    // Forgets it and gives the locks back.
    virtual void Release() = 0;
    // Draws the object into `pass` (render thread).
    virtual void Draw(RenderPass* pass, const K3OverlayDrawArgs& args) = 0;

    // Drops the bound values.
    void ReleaseValues();

    K3OverlayObjectKind mKind;
    Symbol mName;
    std::unique_ptr<K3OverlayValue> mValues[eOverlayValue_Count];
    Vector3 mPosition{0.0f, 0.0f, 0.0f};
    Color mColor{1.0f, 1.0f, 1.0f, 1.0f};
    float mRotation = 0.0f;  // degrees
    float mScaleX = 1.0f;
    float mScaleY = 1.0f;
    float mScale = 1.0f;
    float mAlpha = 1.0f;
    bool mbVisible = true;
    K3OverlayObject* mpNext = nullptr;  // the instance's list, in draw order
};

// The whole window's picture; it fades toward black, not toward transparency.
class K3OverlayObject_Background final : public K3OverlayObject {
public:
    explicit K3OverlayObject_Background(const Symbol& name) : K3OverlayObject(eOverlayObject_Background, name) {}

    void Acquire() override;
    void Release() override;
    void Draw(RenderPass* pass, const K3OverlayDrawArgs& args) override;

    Handle<K3Texture> mhTexture;
    K3Texture* mpTexture = nullptr;  // while acquired

private:
    bool mbLocked = false;
    bool mbMadeResident = false;  // its GPU texture was made from the stored picture here
};

// Cells of a sprite sheet's animation, played at the entry's speed.
class K3OverlayObject_Sprite final : public K3OverlayObject {
public:
    K3OverlayObject_Sprite(const K3OverlayObjectData_Sprite& entry, const K3OverlaySpriteParams& params)
        : K3OverlayObject(eOverlayObject_Sprite, entry.mName), mParams(params) {}

    // The object of a sprite entry: null when its sheet does not load. It plays the animation
    // the entry names, or the sheet's first, and starts at the entry's initial position.
    static K3OverlayObject_Sprite* Create(const K3OverlayObjectData_Sprite& entry, const K3OverlaySpriteParams& params);

    void Acquire() override;
    void Release() override;
    void Draw(RenderPass* pass, const K3OverlayDrawArgs& args) override;

    // The sheet cell shown at `time` (seconds): frame floor(speed x time) of the animation,
    // wrapped with the loop flag, else held at its last frame. False (nothing to draw) for a
    // sheet without that animation or an animation without frames.
    bool GetCell(const ParticleSprite& sheet, float time, int32_t* pCell) const;

    K3OverlaySpriteParams mParams;
    Handle<K3Texture> mhTexture;          // the sheet's texture
    ParticleSprite* mpSprite = nullptr;   // while acquired
    K3Texture* mpTexture = nullptr;       // while acquired
    int32_t mAnimationIndex = -1;

private:
    bool mbSpriteLocked = false;
    bool mbTextureLocked = false;
    bool mbMadeResident = false;  // its GPU texture was made from the stored picture here
};

// A line of text in a font: the entry's literal text, or the text of a dialog node.
class K3OverlayObject_Text final : public K3OverlayObject {
public:
    K3OverlayObject_Text(const K3OverlayObjectData_Text& entry, const K3OverlayTextParams& params)
        : K3OverlayObject(eOverlayObject_Text, entry.mName), mParams(params) {}

    // The object of a text entry: null when its font does not load.
    static K3OverlayObject_Text* Create(const K3OverlayObjectData_Text& entry, const K3OverlayTextParams& params);

    void Acquire() override;
    void Release() override;
    void Draw(RenderPass* pass, const K3OverlayDrawArgs& args) override;

    // Finds the text of a dialog node for entries without a literal text: false when there is
    // none. The dialog area installs it; without it such texts stay empty.
    using DialogTextFinder = bool (*)(const HandleBase& dialog, const Symbol& nodeName, String* pOut);
    static void SetDialogTextFinder(DialogTextFinder finder);

    K3OverlayTextParams mParams;
    Font* mpFont = nullptr;  // while acquired
    String mDisplayText;

private:
    bool mbLocked = false;
    bool mbMissingTextReported = false;  // the line for a dialog node without text is printed
};
