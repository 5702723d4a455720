#pragma once
// The dialog text module: an agent whose property set inherits "module_text2.prop" gets one
// RenderObject_Text2, which shows a plain text or the text of a dialog node on the agent. Its
// TextLayout lays the text out into pages of lines; a build turns the shown page into glyph
// chunks (render/text/geometry/), and each view draws them placed on the screen, in a
// screen-aligned plane at the agent's depth, or in the world. A playback controller types the
// text out and pages it. Every setting is a "Text ..." key of the agent, followed at once.
// Main thread only.
#include <cstdint>

#include "containers/DCArray.h"
#include "core/base/Ptr.h"
#include "core/math/colour/Color.h"
#include "core/math/vectors/Quaternion.h"
#include "core/math/vectors/Vector2.h"
#include "core/math/vectors/Vector3.h"
#include "core/text/MetaTypeName.h"
#include "core/text/String.h"
#include "meta/reflection/values/TextAlignmentType.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "render/core/RenderObjectBase_PerView.h"
#include "render/text/EnumTextOrientationType.h"
#include "render/text/geometry/TextGeometry.h"
#include "resource/handles/Handle.h"

class Agent;
class Camera;
class Dlg;
class Font;
class HandleBase;
class PlaybackController;
class PropertySet;
class RenderFrame;
class RenderView;
class ResourceConcreteLocation;
class Scene;
class TextGeometryGroup;
class TextLayout;

class RenderObject_Text2 : public RenderObjectBase_PerView {
public:
    static constexpr const char* kModuleFile = "module_text2.prop";
    static constexpr int32_t kModuleKeyCount = 43;

    // The flag word.
    static constexpr uint32_t kFlagLeft = 0x1;
    static constexpr uint32_t kFlagCentred = 0x2;
    static constexpr uint32_t kFlagRight = 0x4;
    static constexpr uint32_t kFlagTop = 0x8;
    static constexpr uint32_t kFlagMiddle = 0x10;
    static constexpr uint32_t kFlagBottom = 0x20;
    static constexpr uint32_t kFlagShadow = 0x40;
    static constexpr uint32_t kFlagBackground = 0x80;
    static constexpr uint32_t kFlagConfine = 0x200;
    static constexpr uint32_t kFlagScreen = 0x400;
    static constexpr uint32_t kFlagWorldZ = 0x800;
    static constexpr uint32_t kFlagWorldXYZ = 0x1000;
    static constexpr uint32_t kHorizontalBits = kFlagLeft | kFlagCentred | kFlagRight;
    static constexpr uint32_t kVerticalBits = kFlagTop | kFlagMiddle | kFlagBottom;
    static constexpr uint32_t kOrientationBits = kFlagScreen | kFlagWorldZ | kFlagWorldXYZ;

    // The module's 43 keys and their defaults.
    static void CreateModuleProps(PropertySet& set);
    // Writes the defaults as "module_text2.prop" into `location`.
    static void CreateModuleProperties(Ptr<ResourceConcreteLocation>& location);
    // The attach routine: one text object for `agent` when its set inherits `moduleSet`.
    static void CreateForAgent(Agent* agent, const Handle<PropertySet>& moduleSet);
    // The agent's text object (object data of its node under the empty name), or null.
    static RenderObject_Text2* FindForAgent(const Agent* agent);

    // The scene's text refresh for one agent: its dialog text object builds again.
    static void RefreshAgentText(Agent& agent);
    // Every text built before the refresh frame is built again at its next draw.
    static void SetTextRefreshFrame(int32_t frame);
    static int32_t GetTextRefreshFrame();

    // Listed in `scene`; the built-in defaults until attached.
    explicit RenderObject_Text2(Scene* scene);
    ~RenderObject_Text2() override;

    // Keeps `agent`, takes its name, follows its keys and takes their current values.
    void AttachToAgent(Agent* agent);

    using RenderObjectInterface::Update;  // the frame's per-frame update of render objects
    // Per frame: builds into `frame` when dirty or when the typing reached another page.
    void Update(RenderFrame* frame);
    // The frame's preparation: says once that a text has no font to show it with, then Update
    // (with a frame to build into).
    void PrepareToDraw(RenderFrame* frame) override;
    // Per view: builds when needed, places the text and adds its draw items.
    void RenderView(::RenderView& view) override;

    // Share of the text's glyphs to show, 0 to 1.
    float GetRevealFraction() const;
    // Replaces the geometry and the bounds with those of the shown page, written into `frame`.
    void RebuildGeometry(RenderFrame* frame);
    // Where the text stands in `view`; false when it is not drawn there. The scale is written
    // in every case, the other outputs only with true.
    bool PlaceForView(::RenderView& view, Vector3& position, Quaternion& rotation, Vector3& scale, Camera*& camera);

    void ForceRebuild();
    void SetRightToLeft(bool rightToLeft);
    void SetPlaybackController(PlaybackController* controller);
    int32_t GetNumPages();
    int32_t GetPageFromTime();
    void SetCurrentPage(int32_t page);
    // Moves the controller to the start of the next page; false without a controller.
    bool AdvancePage();
    int32_t GetNumLines();
    int32_t GetNumLinesOfText(const String& text);
    void GetLines(DCArray<String>& out);
    void GetLinesOfText(const String& text, DCArray<String>& out);
    // The built text's box times its scale (world units in "WorldXYZ").
    void GetExtents(Vector2& min, Vector2& max);
    void GetExtentsOfText(const String& text, Vector2& min, Vector2& max);

    TextLayout& GetLayout() { return *mpLayout; }
    const TextGeometryGroup* GetGeometry() const { return mpGeometry; }
    Agent* GetAgent() const { return mpAgent.Get(); }
    uint32_t GetFlags() const { return mFlags; }
    bool IsDirty() const { return mbDirty; }
    int32_t GetCurrentPage() const { return mCurrentPage; }
    int32_t GetLastBuildFrame() const { return mLastBuildFrame; }
    const Vector2& GetBoundsMin() const { return mBoundsMin; }
    const Vector2& GetBoundsMax() const { return mBoundsMax; }

    float mLeading = 1.0f;
    float mAlphaMultiply = 1.0f;
    float mBackgroundAlphaMultiply = 1.0f;
    float mMinWidth = 0.0f;
    float mMinHeight = 0.0f;
    float mExtrudeX = 20.0f;
    float mExtrudeY = 20.0f;
    Vector3 mOffset;
    float mPercentToDisplay = 1.0f;
    float mPlaybackSpeed = 1.0f;
    float mDistanceFieldSmoothness = 0.0f;
    float mScale = 1.0f;
    Vector3 mScaleNonProportional{1.0f, 1.0f, 1.0f};
    Color mColor{1.0f, 1.0f, 1.0f, 1.0f};
    Color mBackgroundColor{0.5f, 0.0f, 0.0f, 1.0f};
    Vector2 mReferenceScreenSize{800.0f, 450.0f};
    float mPixelsPerWorldUnit = 100.0f;
    bool mbDepthTest = false;
    bool mbDoubleSided = false;
    bool mbRenderAfterPostEffects = false;

private:
    // Marks the owner dirty when a texture of its geometry is deleted.
    class ForceRebuildGeometryCallback final : public TextGeometry::IDeletedCallback {
    public:
        explicit ForceRebuildGeometryCallback(RenderObject_Text2* owner) : mpOwner(owner) {}
        void OnTextureDeleted() override { mpOwner->mbDirty = true; }

    private:
        RenderObject_Text2* mpOwner;
    };

    void BindKeys(PropertySet& props);
    bool NeedsBuild();
    void SetFlagBit(uint32_t bit, bool on) { mFlags = on ? (mFlags | bit) : (mFlags & ~bit); }
    // Marks dirty when `changed`.
    void Dirty(bool changed) { mbDirty = mbDirty || changed; }

    void OnVisible(const bool& value);
    void OnString(const String& value);
    void OnDialog(const HandleBase& value);
    void OnNodeName(const String& value);
    void OnFont(const Handle<Font>& value);
    void OnKerning(const float& value);
    void OnLeading(const float& value);
    void OnSkew(const float& value);
    void OnWidth(const float& value);
    void OnMaxLines(const int32_t& value);
    void OnColor(const Color& value);
    void OnImageColor(const Color& value);
    void OnShadowColor(const Color& value);
    void OnShadowHeight(const float& value);
    void OnHorizontalAlignment(const EnumHTextAlignmentType& value);
    void OnVerticalAlignment(const EnumVTextAlignmentType& value);
    void OnScale(const float& value) { mScale = value; }
    void OnGlyphScale(const float& value);
    void OnImageScale(const float& value);
    void OnScaleNonProportional(const Vector3& value) { mScaleNonProportional = value; }
    void OnOrientation(const EnumTextOrientationType& value);
    void OnBackground(const bool& value);
    void OnBackgroundColor(const Color& value) { mBackgroundColor = value; }
    void OnMinWidth(const float& value);
    void OnMinHeight(const float& value);
    void OnExtrudeX(const float& value);
    void OnExtrudeY(const float& value);
    void OnOffset(const Vector3& value) { mOffset = value; }
    void OnConfine(const bool& value) { SetFlagBit(kFlagConfine, value); }
    void OnReferenceScreenSize(const Vector2& value) { mReferenceScreenSize = value; }
    void OnPlaybackSpeed(const float& value) { mPlaybackSpeed = value; }
    void OnPercentToDisplay(const float& value) { mPercentToDisplay = value; }
    void OnRenderLayer(const int32_t& value) { mRenderLayer = value; }
    void OnDistanceFieldSmoothness(const float& value) { mDistanceFieldSmoothness = value; }
    void OnAlphaMultiply(const float& value) { mAlphaMultiply = value; }
    void OnBackgroundAlphaMultiply(const float& value) { mBackgroundAlphaMultiply = value; }
    void OnPixelsPerWorldUnit(const float& value) { mPixelsPerWorldUnit = value; }
    void OnDepthTest(const bool& value) { mbDepthTest = value; }
    void OnDoubleSided(const bool& value) { mbDoubleSided = value; }
    void OnRenderAfterPostEffects(const bool& value) { mbRenderAfterPostEffects = value; }
    void OnRightToLeft(const bool& value) { SetRightToLeft(value); }

    Ptr<Agent> mpAgent;
    uint32_t mFlags = 0;
    int32_t mLastBuildFrame = -1;
    Ptr<PlaybackController> mpPlaybackController;
    int32_t mCurrentPage = 0;
    bool mbDirty = false;
    bool mbToldNoFont = false;  // the console said once that it has no font
    TextLayout* mpLayout = nullptr;
    TextGeometryGroup* mpGeometry = nullptr;
    Vector2 mBoundsMin;
    Vector2 mBoundsMax;
    ForceRebuildGeometryCallback mRebuildCallback{this};
};

KV_META_CLASS_NAME(RenderObject_Text2)
KV_META_DECLARE_TYPE(RenderObject_Text2)
