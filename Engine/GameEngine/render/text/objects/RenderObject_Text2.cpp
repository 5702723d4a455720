#include "render/text/objects/RenderObject_Text2.h"

#include <algorithm>
#include <cstring>

#include "app/prefs/PrefsSave.h"
#include "app/window/GameWindow.h"
#include "core/math/shapes/BoundingBox.h"
#include "core/math/transforms/Matrix4.h"
#include "core/memory/LinearHeap.h"
#include "core/time/EngineFrameCounters.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/types/PointerTypes.h"
#include "render/core/RenderThread.h"
#include "render/device/RenderDevice.h"
#include "render/features/RenderPreferences.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/text/Font.h"
#include "render/text/TextFontNotice.h"
#include "render/text/geometry/TextChunkPlan.h"
#include "render/text/geometry/TextDrawParams.h"
#include "render/text/geometry/TextGeometryGroup.h"
#include "render/text/layout/TextLayout.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/base/TypedMethodCallback.h"
#include "scene/modules/Selectable.h"
#include "scene/world/Agent.h"
#include "scene/world/Camera.h"
#include "scene/world/Scene.h"
#include "script/runtime/PlaybackController.h"

namespace rendertext2 {

inline constexpr char kText2DialogHandleType[] = "class Handle<class Dlg>";

const Symbol kVisibleKey("Runtime: Visible");
const Symbol kStringKey("Text String");
const Symbol kDialogKey("Text Dialog 2.0 File");
const Symbol kNodeNameKey("Text Dialog 2.0 Node Name");
const Symbol kFontKey("Text Font");
const Symbol kKerningKey("Text Kerning");
const Symbol kLeadingKey("Text Leading");
const Symbol kSkewKey("Text Skew");
const Symbol kWidthKey("Text Width");
const Symbol kMaxLinesKey("Text Max Lines To Display");
const Symbol kColorKey("Text Color");
const Symbol kImageColorKey("Text Image Color");
const Symbol kShadowColorKey("Text Shadow Color");
const Symbol kShadowHeightKey("Text Shadow Height");
const Symbol kHorizontalKey("Text Alignment Horizontal");
const Symbol kVerticalKey("Text Alignment Vertical");
const Symbol kScaleKey("Text Scale");
const Symbol kGlyphScaleKey("Text Glyph Scale");
const Symbol kImageScaleKey("Text Image Scale");
const Symbol kScaleNonProportionalKey("Text Scale Non-Proportional");
const Symbol kOrientationKey("Text Orientation");
const Symbol kBackgroundKey("Text Background");
const Symbol kBackgroundColorKey("Text Background Color");
const Symbol kMinWidthKey("Text Min Width");
const Symbol kMinHeightKey("Text Min Height");
const Symbol kExtrudeXKey("Text Extrude X");
const Symbol kExtrudeYKey("Text Extrude Y");
const Symbol kOffsetKey("Text Offset");
const Symbol kConfineKey("Text Confine");
const Symbol kReferenceScreenSizeKey("Text Reference Screen Size");
const Symbol kPlaybackSpeedKey("Text Playback Speed");
const Symbol kPercentToDisplayKey("Text Percent To Display");
const Symbol kRenderLayerKey("Text Render Layer");
const Symbol kDistanceFieldSmoothnessKey("Text Distance Field Smoothness");
const Symbol kAlphaMultiplyKey("Text Alpha Multiply");
const Symbol kBackgroundAlphaMultiplyKey("Text Background Alpha Multiply");
const Symbol kPixelsPerWorldUnitKey("Text Pixels Per World Unit");
const Symbol kDepthTestKey("Text Depth Test");
const Symbol kDoubleSidedKey("Text Double Sided");
const Symbol kRenderAfterPostEffectsKey("Text Render After Post-Effects");
const Symbol kRightToLeftKey("Text Right To Left");
const Symbol kKeyAgentNameKey("Text Key Agent Name");
const Symbol kKeyNameKey("Text Key Name");
const Symbol kKeyFormatStringKey("Text Key Format String");

constexpr float kRevealEpsilon = 0.000001f;
constexpr float kControllerLead = 0.75f;  // a controlled text is whole this long before its end
constexpr float kConfineMargin = 0.025f;
constexpr float kConfineUnit = 0.001f;  // screen width per layout unit when confining
constexpr int32_t kControllerPagedRoot = 0x100000;
constexpr int32_t kControllerPaged = 0x2000000;
constexpr int32_t kPassMainAlpha = 6;
constexpr int32_t kPassAfterPost = 8;
constexpr int32_t kRenderStatePreset = 1;

int32_t sTextRefreshFrame = -1;

void DescribeText2(MetaClassDescription* desc) {
    using T = RenderObject_Text2;
    static MetaMemberRecord sMembers[5];
    desc->mpLifecycle = &RenderObjectInterface::kMetaLifecycle;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mpScene", KV_META_OFFSET_OF(T, mpScene), GetTypeDescription<Ptr<PtrBase>>());
    members.Add(sMembers[1], "mName", KV_META_OFFSET_OF(T, mName), GetTypeDescription<Symbol>());
    members.Add(sMembers[2], "mRenderLayer", KV_META_OFFSET_OF(T, mRenderLayer), GetTypeDescription<int>());
    members.Add(sMembers[3], "mRenderDirty", KV_META_OFFSET_OF(T, mRenderDirty), GetTypeDescription<uint32_t>());
    members.Add(sMembers[4], "mRenderCategory", KV_META_OFFSET_OF(T, mRenderCategory),
                GetTypeDescription<uint32_t>());
}

template <class E>
E MakeEnum(int32_t value) {
    E e;
    e.mVal = value;
    return e;
}

// (x, y, z, 1) times the camera's view and projection: clip-space x, y, z over w.
Vector3 ProjectToNdc(Camera& camera, const Vector3& point) {
    const Matrix4 m = camera.GetViewMatrix() * camera.GetProjectionMatrix();
    const float in[4] = {point.x, point.y, point.z, 1.0f};
    float clip[4] = {};
    for (int32_t column = 0; column < 4; ++column)
        for (int32_t row = 0; row < 4; ++row)
            clip[column] += in[row] * m.m[row][column];
    const float w = clip[3] != 0.0f ? clip[3] : 1.0f;
    return Vector3(clip[0] / w, clip[1] / w, clip[2] / w);
}

// The game view the view's frame is built for (the device's unless the graph sets one).
void GameViewSize(const RenderView& view, int32_t* pWidth, int32_t* pHeight) {
    if (view.mpScene != nullptr && view.mpScene->mpGraph != nullptr)
        view.mpScene->mpGraph->GetGameViewSize(pWidth, pHeight);
    else
        RenderDevice::GetGameViewSize(pWidth, pHeight);
}

}  // namespace rendertext2

MetaClassDescription* MetaTypeDescriptor<RenderObject_Text2>::Get() {
    return MetaBuildDescription<RenderObject_Text2>(&rendertext2::DescribeText2);
}

// ---- Module ----

void RenderObject_Text2::CreateModuleProps(PropertySet& set) {
    using namespace rendertext2;
    const Color blue(70.0f / 255.0f, 114.0f / 255.0f, 215.0f / 255.0f, 1.0f);
    const Color white(1.0f, 1.0f, 1.0f, 1.0f);
    set.SetKeyValue(kColorKey, white);
    set.SetKeyValue(kImageColorKey, white);
    set.SetKeyValue(kFontKey, Handle<Font>());
    set.SetKeyValue(kGlyphScaleKey, 1.0f);
    set.SetKeyValue(kImageScaleKey, 1.0f);
    set.SetKeyValue(kScaleKey, 1.0f);
    set.SetKeyValue(kScaleNonProportionalKey, Vector3(1.0f, 1.0f, 1.0f));
    set.SetKeyValue(kKerningKey, 1.0f);
    set.SetKeyValue(kLeadingKey, 1.0f);
    set.SetKeyValue(kSkewKey, 0.0f);
    set.SetKeyValue(kStringKey, String());
    set.SetKeyValue(kBackgroundKey, false);
    set.SetKeyValue(kConfineKey, false);
    set.SetKeyValue(kHorizontalKey, MakeEnum<EnumHTextAlignmentType>(1));
    set.SetKeyValue(kVerticalKey, MakeEnum<EnumVTextAlignmentType>(2));
    set.SetKeyValue(kOrientationKey, MakeEnum<EnumTextOrientationType>(EnumTextOrientationType::eScreen));
    set.SetKeyValue(kShadowColorKey, Color(0.0f, 0.0f, 0.0f, 1.0f));
    set.SetKeyValue(kShadowHeightKey, 0.0f);
    set.SetKeyValue(kBackgroundColorKey, blue);
    set.SetKeyValue(kWidthKey, 0.0f);
    set.SetKeyValue(kMinWidthKey, 0.0f);
    set.SetKeyValue(kMinHeightKey, 0.0f);
    set.SetKeyValue(kExtrudeXKey, 2.0f);
    set.SetKeyValue(kExtrudeYKey, 2.0f);
    set.SetKeyValue(kOffsetKey, Vector3(0.0f, 0.0f, 0.0f));
    set.SetKeyValue(kPlaybackSpeedKey, 1.0f);
    set.SetKeyValue(kPercentToDisplayKey, 1.0f);
    set.SetKeyValue(kMaxLinesKey, int32_t(0));
    set.SetKeyValue(kRenderLayerKey, int32_t(0));
    // The dialog type belongs to an area above this one: its handle type is found by name
    // (registered at start-up with the dialog types).
    const HandleBase noDialog;
    if (MetaClassDescription* dialogHandle = MetaClassDescription::FindBySymbol(Symbol(kText2DialogHandleType)))
        set.SetKeyValue(kDialogKey, &noDialog, dialogHandle, true);
    set.SetKeyValue(kNodeNameKey, String());
    set.SetKeyValue(kKeyAgentNameKey, String());
    set.SetKeyValue(kKeyNameKey, String());
    set.SetKeyValue(kKeyFormatStringKey, String());
    set.SetKeyValue(kReferenceScreenSizeKey, Vector2(800.0f, 600.0f));
    set.SetKeyValue(kAlphaMultiplyKey, 1.0f);
    set.SetKeyValue(kBackgroundAlphaMultiplyKey, 1.0f);
    set.SetKeyValue(kDistanceFieldSmoothnessKey, 0.0f);
    set.SetKeyValue(kPixelsPerWorldUnitKey, 100.0f);
    set.SetKeyValue(kDepthTestKey, false);
    set.SetKeyValue(kDoubleSidedKey, true);
    set.SetKeyValue(kRenderAfterPostEffectsKey, false);
    set.SetKeyValue(kRightToLeftKey, false);
}

void RenderObject_Text2::CreateModuleProperties(Ptr<ResourceConcreteLocation>& location) {
    PropertySet defaults;
    CreateModuleProps(defaults);
    SavePropertySetToLocation(location, String(kModuleFile), &defaults);
}

void RenderObject_Text2::CreateForAgent(Agent* agent, const Handle<PropertySet>& moduleSet) {
    PropertySet* props = agent != nullptr ? agent->GetAgentProperties() : nullptr;
    if (props == nullptr || agent->GetNode() == nullptr || !props->HasParent(moduleSet, true) ||
        FindForAgent(agent) != nullptr)
        return;
    auto* text = new RenderObject_Text2(agent->GetScene());
    if (agent->GetNode()->AddObjData(text, Symbol()) == nullptr) {
        delete text;
        return;
    }
    text->AttachToAgent(agent);
}

RenderObject_Text2* RenderObject_Text2::FindForAgent(const Agent* agent) {
    if (agent == nullptr || agent->GetNode() == nullptr)
        return nullptr;
    return agent->GetNode()->GetObjData<RenderObject_Text2>(Symbol());
}

void RenderObject_Text2::RefreshAgentText(Agent& agent) {
    if (RenderObject_Text2* text = FindForAgent(&agent))
        text->ForceRebuild();
}

void RenderObject_Text2::SetTextRefreshFrame(int32_t frame) { rendertext2::sTextRefreshFrame = frame; }
int32_t RenderObject_Text2::GetTextRefreshFrame() { return rendertext2::sTextRefreshFrame; }

// ---- Life ----

RenderObject_Text2::RenderObject_Text2(Scene* scene)
    : RenderObjectBase_PerView(scene, kCategoryText, 0), mpLayout(new TextLayout) {}

RenderObject_Text2::~RenderObject_Text2() {
    if (Agent* agent = mpAgent.Get())
        if (PropertySet* props = agent->GetAgentProperties())
            props->RemoveCallbackFromKeys(this, Symbol());
    delete mpLayout;
    mpLayout = nullptr;
    delete mpGeometry;
    mpGeometry = nullptr;
    mpPlaybackController = nullptr;
    mpAgent = nullptr;
}

void RenderObject_Text2::AttachToAgent(Agent* agent) {
    mpAgent = agent;
    if (agent == nullptr)
        return;
    mName = Symbol(agent->GetName().c_str());
    if (PropertySet* props = agent->GetAgentProperties()) {
        BindKeys(*props);
        props->FireAllKeyCallbacks(this);
    }
}

void RenderObject_Text2::BindKeys(PropertySet& props) {
    using namespace rendertext2;
    using T = RenderObject_Text2;
    const auto bind = [&](const Symbol& key, auto method) { props.AddKeyCallback(key, MakeTypedMethodCallback(this, method)); };
    bind(kVisibleKey, &T::OnVisible);
    bind(kStringKey, &T::OnString);
    props.AddKeyCallback(kDialogKey, new NamedTypeMethodCallback<T, HandleBase, kText2DialogHandleType>(this, &T::OnDialog));
    bind(kNodeNameKey, &T::OnNodeName);
    bind(kFontKey, &T::OnFont);
    bind(kKerningKey, &T::OnKerning);
    bind(kLeadingKey, &T::OnLeading);
    bind(kSkewKey, &T::OnSkew);
    bind(kWidthKey, &T::OnWidth);
    bind(kMaxLinesKey, &T::OnMaxLines);
    bind(kColorKey, &T::OnColor);
    bind(kImageColorKey, &T::OnImageColor);
    bind(kShadowColorKey, &T::OnShadowColor);
    bind(kShadowHeightKey, &T::OnShadowHeight);
    bind(kHorizontalKey, &T::OnHorizontalAlignment);
    bind(kVerticalKey, &T::OnVerticalAlignment);
    bind(kScaleKey, &T::OnScale);
    bind(kGlyphScaleKey, &T::OnGlyphScale);
    bind(kImageScaleKey, &T::OnImageScale);
    bind(kScaleNonProportionalKey, &T::OnScaleNonProportional);
    bind(kOrientationKey, &T::OnOrientation);
    bind(kBackgroundKey, &T::OnBackground);
    bind(kBackgroundColorKey, &T::OnBackgroundColor);
    bind(kMinWidthKey, &T::OnMinWidth);
    bind(kMinHeightKey, &T::OnMinHeight);
    bind(kExtrudeXKey, &T::OnExtrudeX);
    bind(kExtrudeYKey, &T::OnExtrudeY);
    bind(kOffsetKey, &T::OnOffset);
    bind(kConfineKey, &T::OnConfine);
    bind(kReferenceScreenSizeKey, &T::OnReferenceScreenSize);
    bind(kPlaybackSpeedKey, &T::OnPlaybackSpeed);
    bind(kPercentToDisplayKey, &T::OnPercentToDisplay);
    bind(kRenderLayerKey, &T::OnRenderLayer);
    bind(kDistanceFieldSmoothnessKey, &T::OnDistanceFieldSmoothness);
    bind(kAlphaMultiplyKey, &T::OnAlphaMultiply);
    bind(kBackgroundAlphaMultiplyKey, &T::OnBackgroundAlphaMultiply);
    bind(kPixelsPerWorldUnitKey, &T::OnPixelsPerWorldUnit);
    bind(kDepthTestKey, &T::OnDepthTest);
    bind(kDoubleSidedKey, &T::OnDoubleSided);
    bind(kRenderAfterPostEffectsKey, &T::OnRenderAfterPostEffects);
    bind(kRightToLeftKey, &T::OnRightToLeft);
}

// ---- Keys ----

void RenderObject_Text2::OnVisible(const bool& value) {
    mRenderCategory = value ? (mRenderCategory | kCategoryVisible) : (mRenderCategory & ~kCategoryVisible);
}

void RenderObject_Text2::OnString(const String& value) {
    if (mpLayout->SetText(value)) {
        mCurrentPage = 0;
        mbDirty = true;
    }
}

void RenderObject_Text2::OnDialog(const HandleBase& value) { Dirty(mpLayout->SetDialog(Handle<Dlg>(value))); }
void RenderObject_Text2::OnNodeName(const String& value) { Dirty(mpLayout->SetDialogNodeName(value)); }
void RenderObject_Text2::OnFont(const Handle<Font>& value) { Dirty(mpLayout->SetFont(value)); }
void RenderObject_Text2::OnKerning(const float& value) { Dirty(mpLayout->SetKerning(value)); }

void RenderObject_Text2::OnLeading(const float& value) {
    if (value != mLeading) {
        mLeading = value;
        mbDirty = true;
    }
    Dirty(mpLayout->SetLeading(value));
}

void RenderObject_Text2::OnSkew(const float& value) { Dirty(mpLayout->SetSkew(value)); }
void RenderObject_Text2::OnWidth(const float& value) { Dirty(mpLayout->SetWidth(value * 100.0f)); }
void RenderObject_Text2::OnMaxLines(const int32_t& value) { Dirty(mpLayout->SetMaxLines(value)); }

void RenderObject_Text2::OnColor(const Color& value) {
    mColor = value;
    Dirty(mpLayout->SetColor(value));
}

void RenderObject_Text2::OnImageColor(const Color& value) { Dirty(mpLayout->SetImageColor(value)); }
void RenderObject_Text2::OnShadowColor(const Color& value) { Dirty(mpLayout->SetShadowColor(value)); }

void RenderObject_Text2::OnShadowHeight(const float& value) {
    const bool on = value >= 0.1f;
    SetFlagBit(kFlagShadow, on);
    Dirty(mpLayout->SetShadowHeight(on ? value : 0.0f));
}

void RenderObject_Text2::OnHorizontalAlignment(const EnumHTextAlignmentType& value) {
    static constexpr struct {
        uint32_t mBit;
        uint32_t mLayoutAlignment;
    } kRows[] = {{kFlagLeft, TextLayout::kAlignLeft}, {kFlagCentred, TextLayout::kAlignCentre},
                 {kFlagRight, TextLayout::kAlignRight}};
    if (value.mVal >= 1 && value.mVal <= 3) {
        const auto& row = kRows[value.mVal - 1];
        if (mFlags & row.mBit)
            return;
        mFlags = (mFlags & ~kHorizontalBits) | row.mBit;
        mpLayout->SetAlignment(row.mLayoutAlignment);
        mbDirty = true;
        return;
    }
    if ((mFlags & kHorizontalBits) == 0)
        return;
    mFlags &= ~kHorizontalBits;
    mpLayout->SetAlignment(TextLayout::kAlignNone);
    mbDirty = true;
}

void RenderObject_Text2::OnVerticalAlignment(const EnumVTextAlignmentType& value) {
    static constexpr uint32_t kBits[] = {kFlagTop, kFlagMiddle, kFlagBottom};
    if (value.mVal >= 1 && value.mVal <= 3) {
        const uint32_t bit = kBits[value.mVal - 1];
        if ((mFlags & bit) == 0) {
            mFlags = (mFlags & ~kVerticalBits) | bit;
            mbDirty = true;
        }
        return;
    }
    if (mFlags & kVerticalBits) {
        mFlags &= ~kVerticalBits;
        mbDirty = true;
    }
}

void RenderObject_Text2::OnGlyphScale(const float& value) { Dirty(mpLayout->SetGlyphScale(value)); }
void RenderObject_Text2::OnImageScale(const float& value) { Dirty(mpLayout->SetImageScale(value)); }

void RenderObject_Text2::OnOrientation(const EnumTextOrientationType& value) {
    const uint32_t bit = value.mVal == EnumTextOrientationType::eWorldZ     ? kFlagWorldZ
                         : value.mVal == EnumTextOrientationType::eWorldXYZ ? kFlagWorldXYZ
                                                                             : kFlagScreen;
    mFlags = (mFlags & ~kOrientationBits) | bit;
}

void RenderObject_Text2::OnBackground(const bool& value) {
    const bool before = (mFlags & kFlagBackground) != 0;
    SetFlagBit(kFlagBackground, value);
    Dirty(before != value);
}

void RenderObject_Text2::OnMinWidth(const float& value) {
    mMinWidth = value * 100.0f;
    mbDirty = true;
}

void RenderObject_Text2::OnMinHeight(const float& value) {
    mMinHeight = value * 100.0f;
    mbDirty = true;
}

void RenderObject_Text2::OnExtrudeX(const float& value) {
    const float extrude = std::max(value, 0.0f);
    Dirty(extrude != mExtrudeX);
    mExtrudeX = extrude;
}

void RenderObject_Text2::OnExtrudeY(const float& value) {
    const float extrude = std::max(value, 0.0f);
    Dirty(extrude != mExtrudeY);
    mExtrudeY = extrude;
}

// ---- Operations ----

void RenderObject_Text2::ForceRebuild() {
    mbDirty = true;
    mpLayout->Invalidate();
    mpLayout->MarkDialogTextStale();
}

void RenderObject_Text2::SetRightToLeft(bool rightToLeft) { Dirty(mpLayout->SetRightToLeft(rightToLeft)); }

void RenderObject_Text2::SetPlaybackController(PlaybackController* controller) { mpPlaybackController = controller; }

int32_t RenderObject_Text2::GetNumPages() { return mpLayout->GetPageCount(); }

int32_t RenderObject_Text2::GetPageFromTime() {
    if (mpPlaybackController == nullptr)
        return 0;
    return mpLayout->GetPageForProgress(GetRevealFraction());
}

void RenderObject_Text2::SetCurrentPage(int32_t page) {
    if (page != mCurrentPage && page >= 0 && page < GetNumPages()) {
        mCurrentPage = page;
        mbDirty = true;
    }
}

bool RenderObject_Text2::AdvancePage() {
    PlaybackController* controller = mpPlaybackController.Get();
    if (controller == nullptr)
        return false;
    const float start = mpLayout->GetPageStartProgress(mCurrentPage + 1);
    const float delta = controller->GetLength() * start - controller->GetTime();
    PlaybackController* root = controller;
    while (root->GetParent() != nullptr)
        root = root->GetParent().Get();
    root->SetTime(std::min(root->GetTime() + delta, root->GetLength()));
    root->mFlags.Set(rendertext2::kControllerPagedRoot);
    controller->mFlags.Set(rendertext2::kControllerPaged);
    return true;
}

int32_t RenderObject_Text2::GetNumLines() { return mpLayout->GetLineCount(); }
int32_t RenderObject_Text2::GetNumLinesOfText(const String& text) { return mpLayout->GetNumLinesOfText(text); }
void RenderObject_Text2::GetLines(DCArray<String>& out) { mpLayout->GetLineTexts(out); }
void RenderObject_Text2::GetLinesOfText(const String& text, DCArray<String>& out) {
    mpLayout->GetLineTextsOfText(text, out);
}

void RenderObject_Text2::GetExtents(Vector2& min, Vector2& max) {
    if (mbDirty || GetPageFromTime() != mCurrentPage)
        RebuildGeometry(RenderThread::GetCurrentFrame());
    float sx = mScale * mScaleNonProportional.x, sy = mScale * mScaleNonProportional.y;
    if ((mFlags & kFlagWorldXYZ) && mPixelsPerWorldUnit != 0.0f) {
        sx /= mPixelsPerWorldUnit;
        sy /= mPixelsPerWorldUnit;
    }
    min = Vector2(sx * mBoundsMin.x, sy * mBoundsMin.y);
    max = Vector2(sx * mBoundsMax.x, sy * mBoundsMax.y);
}

void RenderObject_Text2::GetExtentsOfText(const String& text, Vector2& min, Vector2& max) {
    TextLayout::SavedText saved = mpLayout->PushText(text);
    mbDirty = true;
    GetExtents(min, max);
    mpLayout->PopText(saved);
    mbDirty = true;
}

float RenderObject_Text2::GetRevealFraction() const {
    float fraction = 1.0f;
    if (mPercentToDisplay < 1.0f) {
        fraction = mPercentToDisplay + rendertext2::kRevealEpsilon;
    } else if (const PlaybackController* controller = mpPlaybackController.Get()) {
        const float length = controller->GetLength();
        if (length > rendertext2::kControllerLead)
            fraction = controller->GetTime() / (length - rendertext2::kControllerLead);
    }
    return std::clamp(fraction, 0.0f, 1.0f);
}

// ---- Build ----

bool RenderObject_Text2::NeedsBuild() { return mbDirty || GetPageFromTime() != mCurrentPage; }

void RenderObject_Text2::Update(RenderFrame* frame) {
    if (NeedsBuild())
        RebuildGeometry(frame);
}

void RenderObject_Text2::RebuildGeometry(RenderFrame* frame) {
    mbDirty = false;
    mLastBuildFrame = EngineFrameCounters::GetFrameNumber();
    mpLayout->Layout();
    const int32_t pageCount = mpLayout->GetPageCount();
    if (pageCount <= 0 && (mFlags & kFlagBackground) == 0)
        return;
    const bool leadingFix = RenderPreferences::GetTextLeadingFix();
    delete mpGeometry;
    mpGeometry = new TextGeometryGroup(mMinWidth, mMinHeight, mExtrudeX, mExtrudeY, mFlags);
    float minX = 0.0f, maxX = 0.0f, minY = 0.0f, maxY = 0.0f;
    const TextPage* page = nullptr;
    if (pageCount > 0) {
        mCurrentPage = mpPlaybackController != nullptr ? std::clamp(GetPageFromTime(), 0, pageCount - 1) : 0;
        page = mpLayout->GetPage(mCurrentPage);
    }
    if (page != nullptr) {
        float y = (mFlags & kFlagMiddle) ? page->mHeight * 0.5f : (mFlags & kFlagBottom) ? page->mHeight : 0.0f;
        float baseline = 0.0f;
        const int32_t quadsPerGlyph = (mFlags & kFlagShadow) ? 2 : 1;
        for (const TextChunkRun& plan : PlanTextChunks(*page, quadsPerGlyph)) {
            auto* chunk = new TextGeometry(plan.mGlyphCount, &mRebuildCallback);
            GlyphQuadCollector* collector = chunk->GetCollector(plan.mGlyphCount);
            int32_t glyph = 0;
            for (const TextChunkRunPiece& piece : plan.mPieces) {
                const TextLine& line = page->mLines[size_t(piece.mLine)];
                if (piece.mFirstGlyph == 0) {
                    maxY = std::max(maxY, y);
                    y -= line.mHeight;
                    minY = std::min(minY, y);
                    baseline = y + line.mDescent;
                }
                // Every piece emits the whole line; the window keeps the piece's glyphs, which
                // land at the chunk's next glyph slots.
                float x = (mFlags & kFlagCentred) ? -line.mWidth * 0.5f : (mFlags & kFlagRight) ? -line.mWidth : 0.0f;
                int32_t index = glyph - piece.mFirstGlyph;
                collector->SetGlyphWindow(glyph, glyph + (piece.mEndGlyph - piece.mFirstGlyph));
                for (const Ptr<IInlineBox>& box : line.mBoxes) {
                    box->Emit(x, baseline, line.mReference, index, *collector);
                    index += box->GetGlyphCount();
                    minX = std::min(minX, x);
                    x += box->GetWidth();
                    maxX = std::max(maxX, x);
                }
                glyph += piece.mEndGlyph - piece.mFirstGlyph;
                if (piece.mEndGlyph == line.mGlyphCount && leadingFix)
                    y += (1.0f - mLeading) * line.mHeight;
            }
            chunk->Finish(frame);
            mpGeometry->AddGeometry(chunk);
        }
    }
    mpGeometry->SetBounds(frame, minX, maxX, minY, maxY);
    mBoundsMin = mpGeometry->GetBoundsMin();
    mBoundsMax = mpGeometry->GetBoundsMax();
}

// ---- Placement and drawing ----

bool RenderObject_Text2::PlaceForView(::RenderView& view, Vector3& position, Quaternion& rotation, Vector3& scale,
                                      Camera*& camera) {
    using namespace rendertext2;
    Agent* agent = mpAgent.Get();
    Camera* viewCamera = view.mParams.mpCamera;
    Vector3 offset = mOffset;
    if (agent != nullptr && agent->GetNode() != nullptr && (mFlags & kVerticalBits) != 0) {
        if (const Selectable* selectable = agent->GetNode()->GetObjData<Selectable>(Symbol())) {
            const BoundingBox& box = selectable->GetBoundingBox();
            offset.y += (box.mMin.y + box.mMax.y) * 0.5f;
            const float half = (box.mMax.y - box.mMin.y) * 0.5f;
            if (mFlags & kFlagTop)
                offset.y += half;
            else if (mFlags & kFlagBottom)
                offset.y -= half;
        }
    }
    Vector3 anchor = offset;
    Quaternion agentRotation;
    if (agent != nullptr && agent->GetNode() != nullptr) {
        agentRotation = agent->GetWorldRot();
        Vector3 turned = offset;
        turned.RotateByQuaternion(agentRotation);
        anchor = agent->GetWorldPos() + turned;
    }
    scale = Vector3(mScale * mScaleNonProportional.x, mScale * mScaleNonProportional.y,
                    mScale * mScaleNonProportional.z);
    if (viewCamera == nullptr)
        return false;
    if (mFlags & kFlagWorldXYZ) {
        const float perUnit = mPixelsPerWorldUnit != 0.0f ? 1.0f / mPixelsPerWorldUnit : 0.0f;
        scale = Vector3(scale.x * perUnit, scale.y * perUnit, scale.z * perUnit);
        Transform placed;
        placed.mRot = agentRotation;
        placed.mTrans = anchor;
        if (!viewCamera->IsBoxVisible(Vector3(mBoundsMin.x, mBoundsMin.y, 0.0f), Vector3(mBoundsMax.x, mBoundsMax.y, 0.0f),
                                      placed, scale))
            return false;
        position = anchor;
        rotation = agentRotation;
        camera = viewCamera;
        return true;
    }
    const Vector3 ndc = ProjectToNdc(*viewCamera, anchor);
    float sx = (ndc.x + 1.0f) * 0.5f;
    float sy = (ndc.y + 1.0f) * 0.5f;  // y upwards
    int32_t width = 0, height = 0;
    GameViewSize(view, &width, &height);
    const float aspect = height > 0 ? float(width) / float(height) : 1.0f;
    if (mFlags & kFlagConfine) {
        const float tw = (mBoundsMax.x - mBoundsMin.x) * scale.x * kConfineUnit;
        if (mFlags & kFlagLeft) {
            sx = std::min(std::max(sx, kConfineMargin), 1.0f - kConfineMargin - tw);
        } else if (mFlags & kFlagCentred) {
            sx = std::min(std::max(sx, tw * 0.5f + kConfineMargin), 1.0f - kConfineMargin - tw * 0.5f);
        } else {
            sx = std::min(std::max(sx, tw + kConfineMargin), 1.0f - kConfineMargin);
        }
        const float th = (mBoundsMax.y - mBoundsMin.y) * scale.y * kConfineUnit * 0.5f * aspect;
        sy = std::min(std::max(sy, th + kConfineMargin * aspect), 1.0f - kConfineMargin * aspect - th);
    }
    // Only the reference height counts: the width follows the game view's aspect.
    const float H = mReferenceScreenSize.y;
    const float W = aspect * H;
    Matrix4 projection;
    projection.SetOrthoOffCenterLH(0.0f, W, 0.0f, H, 0.0f, 100.0f);
    float pz = 0.0f;
    if (mFlags & kFlagWorldZ) {
        // Depth passes through: the text keeps the anchor's depth in the scene.
        projection.m[2][2] = 1.0f;
        projection.m[3][2] = 0.0f;
        scale.z = 1.0f;
        pz = ndc.z;
    }
    Camera* screen = view.mpHeap != nullptr ? view.mpHeap->New<Camera>() : nullptr;
    if (screen == nullptr)
        return false;
    screen->SetWorldMatrix(Matrix4());
    screen->SetViewMatrix(Matrix4());
    screen->SetProjectionMatrix(projection);
    const float px = W * sx, py = H * sy;
    if (scale.x * mBoundsMax.x + px < 0.0f || scale.x * mBoundsMin.x + px >= W || scale.y * mBoundsMax.y + py < 0.0f ||
        scale.y * mBoundsMin.y + py >= H)
        return false;
    position = Vector3(px, py, pz);
    rotation = Quaternion();
    camera = screen;
    return true;
}

void RenderObject_Text2::PrepareToDraw(RenderFrame* frame) {
    if (!mbToldNoFont && HandleBase::IsUnavailable(mpLayout->GetFont()) && !mpLayout->GetText().empty())
        TextFontNotice::ReportMissingFont(mpAgent.Get(), mbToldNoFont);
    // A build without a frame writes no vertices and would count as done: the view's draw
    // builds then, into its own frame.
    if (frame != nullptr)
        Update(frame);
}

void RenderObject_Text2::RenderView(::RenderView& view) {
    using namespace rendertext2;
    const bool background = (mFlags & kFlagBackground) != 0;
    if (mColor.a * mAlphaMultiply < kRevealEpsilon && !background)
        return;
    if ((view.mFlags & ::RenderView::kFlagText) == 0 || GameWindow::Get() == nullptr)
        return;
    if (mpLayout->GetPageCount() <= 0 &&
        (!background || (mMinWidth < kRevealEpsilon && mMinHeight < kRevealEpsilon)))
        return;
    RenderFrame* frame =
        view.mpScene != nullptr && view.mpScene->mpGraph != nullptr ? view.mpScene->mpGraph->GetRenderFrame() : nullptr;
    if (NeedsBuild() || mLastBuildFrame < sTextRefreshFrame)
        RebuildGeometry(frame);
    if (mpGeometry == nullptr)
        return;
    TextDrawParams params;
    Camera* camera = nullptr;
    if (!PlaceForView(view, params.mPosition, params.mRotation, params.mScale, camera))
        return;
    mpLayout->GetPageGlyphRange(mCurrentPage, GetRevealFraction(), mPlaybackSpeed, params.mFirstGlyph,
                                params.mEndGlyph);
    params.mName = mName;
    K3RenderStateBlock state = K3RenderStateBlock::GetDefault();
    state.InitForBlendMode(kRenderStatePreset, false);
    state.SetValue(eRSF_DepthFunc, 3);
    state.SetValue(eRSF_CullMode, mbDoubleSided ? 0 : 1);
    state.SetValue(eRSF_DepthWrite, 0);
    state.SetValue(eRSF_ColorWriteMask, 7);
    const uint32_t depth = mbDepthTest && (mFlags & kFlagWorldXYZ) ? 1 : 0;
    state.SetValue(eRSF_DepthTest, depth);
    state.SetValue(eRSF_ConstantDepthBias, depth);
    params.mRenderState = state;
    params.mPass = mbRenderAfterPostEffects ? kPassAfterPost : kPassMainAlpha;
    params.mLayer = mRenderLayer;
    params.mTextColor = mColor;
    params.mBackgroundColor = mBackgroundColor;
    params.mAlphaMultiply = mAlphaMultiply;
    params.mBackgroundAlphaMultiply = mBackgroundAlphaMultiply;
    params.mDistanceFieldSmoothness = mDistanceFieldSmoothness;
    mpGeometry->Draw(view, camera, params);
}
