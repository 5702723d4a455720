#pragma once
// The legacy text module: an agent whose property set inherits "module_text.prop" gets one
// RenderObject_Text, a block of plain text shown flat at the agent's projected position. It
// decodes, breaks, wraps and pages its text itself (no markup; dialog markup is stripped),
// and a display fraction, from "Text Percent To Display" or a playback controller, pages it
// and types it out. Every setting is a "Text ..." key of the agent, followed at once.
// Main thread only.
#include <cstdint>
#include <vector>

#include "containers/DCArray.h"
#include "core/base/Ptr.h"
#include "core/math/colour/Color.h"
#include "core/math/vectors/Vector2.h"
#include "core/math/vectors/Vector3.h"
#include "core/text/MetaTypeName.h"
#include "core/text/String.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "meta/reflection/values/TextAlignmentType.h"
#include "render/core/RenderObjectInterface.h"
#include "resource/handles/Handle.h"

class Agent;
class Font;
struct LegacyTextExtent;
class HandleBase;
class K3GFXVertexState;
class PlaybackController;
class RenderFrame;
class RenderView;
class PropertySet;
class ResourceConcreteLocation;
class Scene;

// One glyph vertex: position and texture coordinates.
struct LegacyTextVertex {
    float x = 0.0f, y = 0.0f, z = 0.0f, u = 0.0f, v = 0.0f;
};

// Where one view shows the text: the orthographic space the size of the reference screen
// (width widened or narrowed to the view's aspect), its depth range, and the text's scale and
// translation in it.
struct LegacyTextPlacement {
    float mSpaceWidth = 0.0f;
    float mSpaceHeight = 0.0f;
    float mNear = 0.0f;
    float mFar = 100.0f;
    bool mbDepthThrough = false;  // the projection passes z unchanged
    Vector3 mTranslation;
    Vector3 mScale;
};

class RenderObject_Text : public RenderObjectInterface {
public:
    static constexpr int32_t kPassMainAlpha = 6;
    // Quads of one glyph vertex state: the shared quad list numbers 16,384, and a draw item
    // counts its vertices in 16 bits, so a larger page is drawn from several states.
    static constexpr int32_t kQuadsPerBatch = 16383;

    // Twelve background vertices cut the corners of the widened extent.
    static constexpr int32_t kBackgroundVertexCount = 12;

    static constexpr const char* kModuleFile = "module_text.prop";
    static constexpr int32_t kModuleKeyCount = 36;

    static constexpr uint32_t kFlagLeft = 0x1;
    static constexpr uint32_t kFlagCentred = 0x2;
    static constexpr uint32_t kFlagRight = 0x4;
    static constexpr uint32_t kFlagTop = 0x8;
    static constexpr uint32_t kFlagMiddle = 0x10;
    static constexpr uint32_t kFlagBottom = 0x20;
    static constexpr uint32_t kFlagShadow = 0x40;
    static constexpr uint32_t kFlagBackground = 0x80;
    static constexpr uint32_t kFlagWrap = 0x100;
    static constexpr uint32_t kFlagConfine = 0x200;
    static constexpr uint32_t kHorizontalBits = kFlagLeft | kFlagCentred | kFlagRight;
    static constexpr uint32_t kVerticalBits = kFlagTop | kFlagMiddle | kFlagBottom;

    // A classic dialog's named text, markup removed: false when the dialog does not load
    // (the dialog-graph source is then asked), true with `pOut` empty when it loads but holds
    // no text of that name. The dialog area installs it; until then only the other sources
    // are asked.
    using FindClassicTextFunction = bool (*)(const HandleBase& dialog, const String& name, String* pOut);
    static void SetClassicTextFinder(FindClassicTextFunction find);
    // Every legacy text finds its dialog or node text again at its next use (the game's
    // language changed).
    static void MarkTextSourcesDirty();

    // The module's 36 keys and their defaults.
    static void CreateModuleProps(PropertySet& set);
    // Writes the defaults as "module_text.prop" into `location`.
    static void CreateModuleProperties(Ptr<ResourceConcreteLocation>& location);
    // The attach routine: one text object for `agent` when its set inherits `moduleSet`.
    static void CreateForAgent(Agent* agent, const Handle<PropertySet>& moduleSet);
    // The agent's legacy text object (object data of its node under the empty name), or null.
    static RenderObject_Text* FindForAgent(const Agent* agent);

    // Whether glyphs of zero width still draw and advance (a script switch, off at start).
    static void SetRenderEmptyChars(bool on);
    static bool GetRenderEmptyChars();
    // Every legacy text built before `frame` builds again at its next draw (-1 at start).
    static void SetTextRefreshFrame(int32_t frame);
    static int32_t GetTextRefreshFrame();

    explicit RenderObject_Text(Scene* scene);
    ~RenderObject_Text() override;
    // The legacy text's own description, so that a render object reached through its base
    // (a script object, reflection) resolves to this class.
    MetaClassDescription* GetMetaClassDescription() const override;

    // Keeps `agent`, takes its name, follows its keys and takes their current values.
    void SetAgent(Agent* agent);

    // The text shown: the resolved dialog text when there is one, else "Text String".
    const String& GetText();

    // The key handlers of the layout settings, for callers without an agent (tools).
    void OnFont(const Handle<Font>& value);
    void OnString(const String& value);
    void OnHorizontalAlignment(const EnumHTextAlignmentType& value);
    void OnVerticalAlignment(const EnumVTextAlignmentType& value);
    void OnBackground(const bool& value);
    void OnWidth(const float& value);
    void OnMaxLines(const int32_t& value);
    void OnDialogFile(const HandleBase& value);
    void OnDialogTextName(const String& value);
    void OnDlgFile(const HandleBase& value);
    void OnDlgNodeName(const String& value);

    // ---- Measuring (all in layout units; no font: 0 and nothing computed) ----
    int32_t GetCharCount(const String& text) const;
    float MeasureWordWidth(const String& text, int32_t byteOffset) const;
    float MeasureLineWidth(const String& text, int32_t byteOffset) const;
    float MeasureHeight(const String& text) const;
    float GetLineStartX(const String& text, int32_t byteOffset) const;
    float GetStartY(const String& text) const;
    // Fills the page table: the start character of every page, then the character count.
    void ComputePages(const String& text);
    // The line count; with `pOut`, appends the line strings.
    int32_t SplitLines(const String& text, DCArray<String>* pOut) const;

    // ---- Playback and queries ----
    float GetDisplayFraction() const;
    int32_t GetPlaybackPage(const String& text);
    int32_t GetPlaybackPage() { return GetPlaybackPage(GetText()); }
    // Characters of the current page revealed so far that lie on font texture page `page`.
    int32_t GetVisibleGlyphCount(int32_t page);
    int32_t GetNumPages();
    void SetCurrentPage(int32_t page);
    // Moves the controller to the start of the next page; false without a controller.
    bool AdvancePage();
    void SetPlaybackController(PlaybackController* controller);
    PlaybackController* GetPlaybackController() const { return mpPlaybackController.Get(); }
    float GetWidth() { return GetWidth(GetText()); }
    float GetWidth(const String& text) const { return MeasureLineWidth(text, 0); }
    float GetHeight() { return GetHeight(GetText()); }
    float GetHeight(const String& text) const { return MeasureHeight(text); }
    float GetLineHeight() const;
    int32_t GetLines(DCArray<String>& out) { return SplitLines(GetText(), &out); }
    int32_t GetNumLines() { return GetNumLines(GetText()); }
    int32_t GetNumLines(const String& text) const { return SplitLines(text, nullptr); }
    // The first character of `page` and its last one; -1 for a page outside the table.
    int32_t GetPageStart(int32_t page) const;
    int32_t GetPageEnd(int32_t page) const;

    // ---- Drawing ----
    // The frame's draw: DrawView for every view of `views` that `viewMask` holds.
    void Render(const RenderObjectViewList& views, uint64_t viewMask, void* drawContext) override;
    // The draw of one view: builds and uploads when out of date, places the text and adds the
    // background and one glyph item per font texture page (two with a shadow) to pass 6.
    void DrawView(::RenderView& view);
    // Places the text for `view` (the anchor projected, confined with "Text Confine"); false
    // when no camera sees it or it lies wholly outside the reference space.
    bool PlaceForView(::RenderView& view, const String& text, LegacyTextPlacement* pOut);
    // The glyph vertex states of the last upload, one per kQuadsPerBatch quads.
    int32_t GetGlyphBatchCount() const { return int32_t(mGlyphVertexStates.size()); }
    const K3GFXVertexState* GetGlyphVertexState(int32_t batch) const { return mGlyphVertexStates[size_t(batch)].Get(); }

    // ---- Geometry ----
    // Rebuilds the pages, picks the playback page and lays its glyph quads out, one run per
    // font texture page (runs follow each other in page order), and the background box.
    void BuildGeometry(const String& text);
    // Font texture page of each character of the current page, -1 for one without a quad.
    const DCArray<int32_t>& GetGlyphPages() const { return mGlyphPages; }
    // Four vertices per character of the current page; the quads written come first.
    const std::vector<LegacyTextVertex>& GetGlyphVertices() const { return mGlyphVertices; }
    // Index count (six per quad) after the run of each font texture page.
    const std::vector<int32_t>& GetPageIndexCounts() const { return mPageIndexCounts; }
    const Vector2* GetBackgroundVertices() const { return mBackground; }
    // Left, bottom, right, top of the built text with the background margins.
    const float* GetBox() const { return mBox; }
    int32_t GetLastBuildFrame() const { return mLastBuildFrame; }

    Agent* GetAgent() const { return mpAgent.Get(); }
    uint32_t GetFlags() const { return mFlags; }
    bool IsGeometryDirty() const { return mbGeometryDirty; }
    void ClearGeometryDirty() { mbGeometryDirty = false; }
    int32_t GetCurrentPage() const { return mCurrentPage; }
    const DCArray<int32_t>& GetPageStarts() const { return mPageStarts; }
    const Handle<Font>& GetFont() const { return mhFont; }

    float mScale = 1.0f;
    Vector3 mScaleNonProportional{1.0f, 1.0f, 1.0f};
    float mKerning = 1.0f;
    float mLeading = 1.0f;
    float mSkew = 0.0f;
    Color mColor{1.0f, 1.0f, 1.0f, 1.0f};
    float mShadowHeight = 2.0f;
    float mTextWidth = 0.0f;
    float mMinWidth = 0.0f;
    float mMinHeight = 0.0f;
    float mExtrudeX = 20.0f;
    float mExtrudeY = 20.0f;
    float mPercentToDisplay = 1.0f;
    Vector3 mOffset;
    Color mBackgroundColor{0.5f, 0.0f, 0.0f, 1.0f};
    Color mShadowColor{0.0f, 0.0f, 0.0f, 1.0f};
    float mTextAlphaScale = 1.0f;
    float mBackgroundAlphaScale = 1.0f;
    int32_t mMaxLines = 2;
    Vector2 mReferenceScreenSize{800.0f, 450.0f};
    float mPlaybackSpeed = 0.0f;
    bool mbWorldSpaceZ = false;
    bool mbDraw = true;

private:
    friend struct RenderObjectTextAccess;

    void BindKeys(PropertySet& props);
    void SetFlagBit(uint32_t bit, bool on) { mFlags = on ? (mFlags | bit) : (mFlags & ~bit); }
    void SetAlignment(uint32_t bits, uint32_t selected);
    void ResolveText();
    const Font* LoadedFont() const;
    // Lays out the characters from `begin` to `end` (the current page of `text`), writing the
    // quads of `texturePage` after `indexCount` and widening `extent`.
    // Writes the last build's quads and background into vertex states of `frame`.
    bool UploadGeometry(RenderFrame* frame);
    // The byte offset of character `index` of `text`.
    int32_t CharOffset(const String& text, int32_t index) const;
    void LayOutTexturePage(const Font& font, const String& text, const char* begin, const char* end,
                           int32_t texturePage, int32_t& indexCount, LegacyTextExtent& extent);

    void OnVisible(const bool& value);
    void OnColor(const Color& value);
    void OnScale(const float& value) { mScale = value; }
    void OnScaleNonProportional(const Vector3& value) { mScaleNonProportional = value; }
    void OnKerning(const float& value);
    void OnLeading(const float& value);
    void OnSkew(const float& value);
    void OnBackgroundColor(const Color& value);
    void OnShadowColor(const Color& value);
    void OnShadowHeight(const float& value);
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
    void OnWorldSpaceZ(const bool& value) { mbWorldSpaceZ = value; }
    void OnAlphaMultiply(const float& value) { mTextAlphaScale = value; }
    void OnBackgroundAlphaMultiply(const float& value) { mBackgroundAlphaScale = value; }

    Ptr<Agent> mpAgent;
    Handle<Font> mhFont;
    HandleBase mhDialogResource;  // "Text Dialog File" (a handle of a higher area)
    String mDialogTextName;
    HandleBase mhDlg;             // "Text Dialog 2.0 File"
    String mDlgNodeName;
    String mResolvedText;
    String mTextValue;
    bool mbTextSourceDirty = false;
    uint32_t mTextSourceGeneration = 0;  // of MarkTextSourcesDirty, when the text was resolved
    bool mbGeometryDirty = false;
    bool mbToldNoFont = false;  // the console said once that it has no font
    uint32_t mFlags = 0;
    int32_t mCurrentPage = 0;
    DCArray<int32_t> mPageStarts;
    Ptr<PlaybackController> mpPlaybackController;
    DCArray<int32_t> mGlyphPages;
    std::vector<LegacyTextVertex> mGlyphVertices;
    std::vector<int32_t> mPageIndexCounts;
    Vector2 mBackground[kBackgroundVertexCount];
    float mBox[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    int32_t mLastBuildFrame = -1;
    std::vector<Ptr<K3GFXVertexState>> mGlyphVertexStates;
    Ptr<K3GFXVertexState> mpBackgroundVertexState;
    bool mbUploadPending = false;
};

KV_META_CLASS_NAME(RenderObject_Text)
KV_META_DECLARE_TYPE(RenderObject_Text)
