// The legacy text object's draw: the last build's quads and background uploaded into vertex
// states that live as long as the object, the text placed flat in an orthographic space the
// size of the reference screen at the agent's projected position (kept on screen with "Text
// Confine"), culled against that space, and one draw item per font texture page and pass.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/window/GameWindow.h"
#include "core/math/shapes/BoundingBox.h"
#include "core/math/transforms/Matrix4.h"
#include "core/memory/LinearHeap.h"
#include "render/screen/DrawItemSupport.h"
#include "render/defaults/DefaultRenderResources.h"
#include "render/device/RenderDevice.h"
#include "render/draw/DynamicDrawData.h"
#include "render/draw/K3RenderInst.h"
#include "render/effects/K3EffectParameterGroup.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/mesh/vertex/K3GFXVertexState.h"
#include "render/params/ParameterBlocks.h"
#include "render/text/Font.h"
#include "render/text/TextFontNotice.h"
#include "render/text/geometry/TextGeometryGroup.h"
#include "render/text/legacy/LegacyTextBreak.h"
#include "render/text/legacy/RenderObject_Text.h"
#include "scene/modules/Selectable.h"
#include "scene/world/Agent.h"
#include "scene/world/Camera.h"

namespace legacytextdraw {

constexpr int32_t kEffectSimple = 3;         // "SceneSimple": the background
constexpr int32_t kEffectSimpleTexture = 4;  // "SceneSimple_Texture": the glyphs
constexpr int32_t kGlyphFormat = 9;          // position float3, texture float2
constexpr int32_t kBackgroundFormat = 1;     // position float2
constexpr uint32_t kNoFeatures[2] = {0, 0};
constexpr int32_t kBlendMode = 1;
constexpr int32_t kRenderStatePreset = 1;
constexpr int32_t kPrimitiveTriangleList = 4;
constexpr int32_t kSortGroup = 2;
// Fourteen triangles make 42 indices over the twelve background vertices, read from the shared
// octagon index buffer, so this count, kBackgroundVertexCount and that buffer have to change
// together.
constexpr int32_t kBackgroundTriangles = 14;
constexpr int32_t kIndicesPerQuad = 6;
// Besides testing alpha, DrawView uses this as the size below which a minimum width or height
// counts as zero.
constexpr float kAlphaEpsilon = 0.000001f;
// A share of the reference space, not layout units: confined text keeps 2.5% of the width and
// height free at each edge.
constexpr float kConfineMargin = 0.025f;
constexpr int32_t kLowEndGraphicsClass = 6;

// Shared by all legacy texts. An object that has not been built also starts at frame -1, and the
// test is "less than", so this starting value forces no rebuild by itself.
int32_t sTextRefreshFrame = -1;

// (x, y, z, 1) times the camera's view and projection: clip x, y and z over w.
Vector3 ProjectToClip(Camera& camera, const Vector3& point) {
    // Points are row vectors here, so the view matrix stands on the left and is applied first;
    // swapping the factors would give a different transform.
    const Matrix4 m = camera.GetViewMatrix() * camera.GetProjectionMatrix();
    const float in[4] = {point.x, point.y, point.z, 1.0f};
    float clip[4] = {};
    for (int32_t column = 0; column < 4; ++column)
        for (int32_t row = 0; row < 4; ++row)
            clip[column] += in[row] * m.m[row][column];
    // A point with w of zero is divided by 1 instead, which keeps infinities out of the placement
    // arithmetic.
    const float w = clip[3] != 0.0f ? clip[3] : 1.0f;
    return Vector3(clip[0] / w, clip[1] / w, clip[2] / w);
}

// A view that belongs to a frame graph takes the size that graph reports; the device's size is the
// fallback for a view without one.
void GameViewSize(const RenderView& view, int32_t* pWidth, int32_t* pHeight) {
    if (view.mpScene != nullptr && view.mpScene->mpGraph != nullptr)
        view.mpScene->mpGraph->GetGameViewSize(pWidth, pHeight);
    else
        RenderDevice::GetGameViewSize(pWidth, pHeight);
}

// Null when the view has no scene or its scene no graph. UploadGeometry then fails and the build
// stays pending.
RenderFrame* FrameOf(const RenderView& view) {
    return view.mpScene != nullptr && view.mpScene->mpGraph != nullptr ? view.mpScene->mpGraph->GetRenderFrame()
                                                                        : nullptr;
}

K3RenderStateBlock TextRenderState() {
    K3RenderStateBlock state = K3RenderStateBlock::GetDefault();
    // The preset goes in first and the single values after it, so that they override what it
    // chose.
    state.InitForBlendMode(kRenderStatePreset, false);
    state.SetValue(eRSF_DepthFunc, RenderDevice::GetPlatformGraphicsClass() == kLowEndGraphicsClass ? 1 : 3);
    state.SetValue(eRSF_CullMode, 0);
    state.SetValue(eRSF_DepthWrite, 0);
    state.SetValue(eRSF_ColorWriteMask, 7);
    state.SetValue(eRSF_DepthTest, 1);
    return state;
}

// What every item of one view's draw shares.
struct ItemContext {
    RenderPass* mpPass = nullptr;
    drawsupport::DrawContext mContext;
    // Holds the camera of the reference space, not the view's own camera; each item starts from a
    // copy of it.
    K3EffectParameters mCamera;
    K3RenderStateBlock mState;
    int32_t mLayer = 0;
    // Counts up with every item added. Group and layer are equal for all items of one draw, so
    // this number keeps the background behind the shadow and the shadow behind the glyphs.
    int32_t mOrder = 0;
};

// One item of `state` drawing `triangles` from `firstIndex`, with the object block of scale
// `scale` and translation `translation` and the simple block's colour.
bool AddItem(ItemContext& items, K3EffectCacheVariant* variant, const K3GFXVertexState* state, uint32_t vertexCount,
             uint32_t firstIndex, uint32_t triangles, const Vector3& scale, const Vector3& translation,
             const Color& color, K3Texture* texture) {
    // Copied because AddBlocks extends the set with this item's own blocks, which must not carry
    // over into the next item.
    K3EffectParameters set = items.mCamera;
    drawsupport::DrawBlocks blocks;
    if (!drawsupport::AddBlocks(items.mContext, &set, false, texture, &blocks))
        return false;
    Matrix4 world;
    // Vertices stay in layout units in the vertex state; this matrix alone brings them into the
    // reference space. A change of scale or position therefore needs no new upload.
    world.SetScaleRotationTranslation(scale, Quaternion(), translation);
    BufferObject_Fill(blocks.mpObject, world, ObjectRecord());
    const float noClip[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    BufferSimple_FillColor(blocks.mpSimple, color, noClip);
    if (items.mContext.mpFrame != nullptr)
        blocks.mpGroup->MarkUsed(items.mContext.mpFrame);
    K3RenderInst* item = items.mpPass->NewInstWithParameters(set);
    if (item == nullptr)
        return false;
    item->mRenderState = items.mState;
    // The order number is used up only here, after the checks that can fail, so a failed item
    // leaves no gap.
    SetSortKeyNoDepth(item, kSortGroup, items.mLayer, items.mOrder++);
    item->mpVariant = variant;
    item->mpVertexState = state;
    // The range names all vertices of the state, while SetPrimitives picks the triangles of one
    // run out of it.
    item->SetVertexRange(0, vertexCount);
    item->SetPrimitives(kPrimitiveTriangleList, firstIndex, triangles, 1);
    return true;
}

}  // namespace legacytextdraw

void RenderObject_Text::SetTextRefreshFrame(int32_t frame) { legacytextdraw::sTextRefreshFrame = frame; }
int32_t RenderObject_Text::GetTextRefreshFrame() { return legacytextdraw::sTextRefreshFrame; }

// Walks from the start because a character may take more than one byte: if the second character
// takes two, index 2 gives offset 3. An index past the end gives the text's size, and zero or less
// gives 0. Without a font the text is decoded as Unicode.
int32_t RenderObject_Text::CharOffset(const String& text, int32_t index) const {
    const Font* font = LoadedFont();
    const char* const begin = text.c_str();
    const char* const end = begin + text.size();
    const char* p = begin;
    for (int32_t i = 0; i < index && p < end; ++i)
        LegacyTextNextChar(&p, end, font == nullptr || font->mbUnicode);
    return int32_t(p - begin);
}

// Copies the last build into vertex states, creating missing ones and reusing the others. False
// means that some part did not get its memory; DrawView then keeps the upload pending and a later
// draw repeats it from the first batch.
bool RenderObject_Text::UploadGeometry(RenderFrame* frame) {
    using namespace legacytextdraw;
    if (frame == nullptr)
        return false;
    // The index counts are running totals, so the last one covers all font texture pages.
    const int32_t quads = mPageIndexCounts.empty() ? 0 : mPageIndexCounts.back() / kIndicesPerQuad;
    // Rounds up: 20,000 quads give (20,000 + 16,382) / 16,383 = 2 batches, the first with 16,383
    // quads and the second with 3,617. No quads give no batch. A full batch has 65,532 vertices,
    // which still fits a 16-bit count.
    const size_t batches = size_t((quads + kQuadsPerBatch - 1) / kQuadsPerBatch);
    while (mGlyphVertexStates.size() < batches) {
        Ptr<K3GFXVertexState> state = new K3GFXVertexState;
        // All batches share one index buffer that numbers quads from zero, which is why each
        // batch's vertices are copied to the start of its own buffer.
        state->mpIndexBuffer = DefaultRenderResources::GetQuadIndexBuffer();
        mGlyphVertexStates.push_back(state);
    }
    for (size_t b = 0; b < batches; ++b) {
        const int32_t first = int32_t(b) * kQuadsPerBatch;
        const int32_t count = std::min(kQuadsPerBatch, quads - first);
        void* memory = LockFirstVertexBuffer(frame, mGlyphVertexStates[b].Get(), kGlyphFormat, uint32_t(count) * 4u);
        if (memory == nullptr)
            return false;
        std::memcpy(memory, &mGlyphVertices[size_t(first) * 4], size_t(count) * 4 * sizeof(LegacyTextVertex));
    }
    if (mFlags & kFlagBackground) {
        if (mpBackgroundVertexState == nullptr) {
            mpBackgroundVertexState = new K3GFXVertexState;
            mpBackgroundVertexState->mpIndexBuffer = DefaultRenderResources::GetOctagonIndexBuffer();
        }
        void* memory = LockFirstVertexBuffer(frame, mpBackgroundVertexState.Get(), kBackgroundFormat,
                                             uint32_t(kBackgroundVertexCount));
        if (memory == nullptr)
            return false;
        std::memcpy(memory, mBackground, sizeof(mBackground));
    }
    return true;
}

// Checks what holds for all views once, then hands each selected view to DrawView.
void RenderObject_Text::Render(const RenderObjectViewList& views, uint64_t viewMask, void* drawContext) {
    (void)drawContext;
    const bool background = (mFlags & kFlagBackground) != 0;
    // Has to come before the return below, which would otherwise leave a missing font unreported.
    // An empty text is not reported, since it has no glyphs to miss.
    if (mbDraw && !mbToldNoFont && LoadedFont() == nullptr && !GetText().empty())
        TextFontNotice::ReportMissingFont(mpAgent.Get(), mbToldNoFont);
    if (!mbDraw || LoadedFont() == nullptr || GameWindow::Get() == nullptr)
        return;
    // Invisible glyphs end the draw only without a background, because the background fades by its
    // own alpha.
    if (mTextAlphaScale * mColor.a < legacytextdraw::kAlphaEpsilon && !background)
        return;
    // Counts positions in the list, null and unselected views included, so that bit n of the mask
    // stays tied to the n-th view. The limit of 64 also keeps the shift within the width of the
    // mask.
    int32_t bit = 0;
    views.ForEach([&](::RenderView* view) {
        if (view != nullptr && bit < 64 && (viewMask & (uint64_t(1) << bit)) != 0)
            DrawView(*view);
        ++bit;
    });
    mRenderDirty = 0;
}

// Works from the anchor in the agent's space to world, clip and finally reference space. It reads
// mPageStarts, mCurrentPage and mBox, so the geometry for this text must be built first. On false
// `pOut` is left untouched.
bool RenderObject_Text::PlaceForView(::RenderView& view, const String& text, LegacyTextPlacement* pOut) {
    using namespace legacytextdraw;
    Camera* camera = view.mParams.mpCamera;
    const Font* font = LoadedFont();
    if (camera == nullptr || font == nullptr)
        return false;
    Agent* agent = mpAgent.Get();
    Vector3 anchor = mOffset;
    const Selectable* selectable = agent != nullptr && agent->GetNode() != nullptr
                                       ? agent->GetNode()->GetObjData<Selectable>(Symbol())
                                       : nullptr;
    if (selectable != nullptr) {
        const BoundingBox& box = selectable->GetBoundingBox();
        // For a box from y = 0 to 2 and no offset, top anchors at 2, middle at 1 and bottom at 0.
        // Without a vertical bit the box does not move the anchor vertically.
        if (mFlags & kVerticalBits) {
            anchor.y += (box.mMin.y + box.mMax.y) * 0.5f;
            const float half = (box.mMax.y - box.mMin.y) * 0.5f;
            if (mFlags & kFlagTop)
                anchor.y += half;
            else if (mFlags & kFlagBottom)
                anchor.y -= half;
        }
        // Only confined text follows the box sideways and in depth; other text stays at the
        // agent's own x and z plus the offset.
        if (mFlags & kFlagConfine) {
            anchor.x += (box.mMin.x + box.mMax.x) * 0.5f;
            const float half = (box.mMax.x - box.mMin.x) * 0.5f;
            if (mFlags & kFlagLeft)
                anchor.x -= half;
            else if (mFlags & kFlagRight)
                anchor.x += half;
            anchor.z += (box.mMin.z + box.mMax.z) * 0.5f;
        }
    }
    Vector3 world = anchor;
    // Offset and box are local to the agent, so they turn with it before its position is added.
    // Without a node the anchor is taken as a world position.
    if (agent != nullptr && agent->GetNode() != nullptr) {
        Vector3 turned = anchor;
        turned.RotateByQuaternion(agent->GetWorldRot());
        world = agent->GetWorldPos() + turned;
    }
    const Vector3 clip = ProjectToClip(*camera, world);
    // Maps clip -1 to 1 onto shares 0 to 1 of the screen: a clip x of 0.5 becomes 0.75.
    float sx = (clip.x + 1.0f) * 0.5f;
    float sy = (clip.y + 1.0f) * 0.5f;  // y upwards
    int32_t viewWidth = 0, viewHeight = 0;
    GameViewSize(view, &viewWidth, &viewHeight);
    const float rw = mReferenceScreenSize.x, rh = mReferenceScreenSize.y;
    // A view without height falls back to the reference aspect, which leaves the space at its
    // reference width.
    const float aspect = viewHeight > 0 ? float(viewWidth) / float(viewHeight) : rw / std::max(rh, 1.0f);
    LegacyTextPlacement placement;
    placement.mSpaceHeight = rh;
    // The height stays fixed and the width follows the view: an 800 by 450 reference in a 1024 by
    // 768 view gives 800 * 1.333 / 1.778 = 600, so text is not stretched.
    placement.mSpaceWidth = rw != 0.0f && rh != 0.0f ? rw * aspect / (rw / rh) : 0.0f;
    placement.mbDepthThrough = mbWorldSpaceZ;
    if (mbWorldSpaceZ) {
        placement.mNear = camera->GetNearClip();
        placement.mFar = camera->GetFarClip();
    }
    const float fontScale = font->mFontScale * mScale;
    placement.mScale = Vector3(fontScale * mScaleNonProportional.x, fontScale * mScaleNonProportional.y,
                               mbWorldSpaceZ ? 1.0f : fontScale * mScaleNonProportional.z);
    // Confine: the first line of the shown page and the text's height as shares of the space,
    // scaled as they are drawn, so that the line ends at 0.975 of the screen whatever the font
    // scale, text scale and reference size (a fixed share per layout unit would keep it there
    // only for one of them).
    if ((mFlags & kFlagConfine) && placement.mSpaceWidth > 0.0f && rh > 0.0f) {
        // The current page is held to the last table entry, so that a page number beyond a shorter
        // table does not read outside it.
        const int32_t start = mPageStarts.IsEmpty() ? 0 : mPageStarts[std::min(mCurrentPage, mPageStarts.GetSize() - 1)];
        const float w = MeasureLineWidth(text, CharOffset(text, start)) * placement.mScale.x / placement.mSpaceWidth;
        // The measured height runs downwards (negative); its size keeps the text on screen.
        const float h = std::fabs(MeasureHeight(text)) * placement.mScale.y / rh * 0.5f;
        // Each alignment limits the anchor by the part of the line on either side of it.
        // Left-aligned with w = 0.2, an sx of 0.9 becomes 0.775 and the line ends at 0.975. For a
        // line wider than the free space the upper limit wins, as it is applied last.
        if (mFlags & kFlagLeft)
            sx = std::min(std::max(sx, kConfineMargin), 1.0f - kConfineMargin - w);
        else if (mFlags & kFlagCentred)
            sx = std::min(std::max(sx, w * 0.5f + kConfineMargin), 1.0f - kConfineMargin - w * 0.5f);
        else
            sx = std::min(std::max(sx, w + kConfineMargin), 1.0f - kConfineMargin);
        // With h = 0.1, an sy of 0.95 is brought down to 0.875.
        sy = std::min(std::max(sy, h + kConfineMargin), 1.0f - kConfineMargin - h);
    }
    placement.mTranslation = Vector3(placement.mSpaceWidth * sx, rh * sy, mbWorldSpaceZ ? clip.z : 0.0f);
    // Culling against the reference space, the shadow's offset included.
    const Vector3& s = placement.mScale;
    const Vector3& t = placement.mTranslation;
    // mBox is in layout units with the background margins included, so it takes the same scale and
    // translation as the drawn vertices.
    const float left = s.x * mBox[0] + t.x, bottom0 = s.y * mBox[1] + t.y;
    float right = s.x * mBox[2] + t.x, bottom = bottom0;
    const float top = s.y * mBox[3] + t.y;
    if (mFlags & kFlagShadow) {
        // The shadow's offset is added unscaled, exactly as DrawView shifts the shadow; both
        // places must agree or a visible shadow could be culled.
        right += mShadowHeight;
        bottom -= mShadowHeight;
    }
    if (right < 0.0f || left >= placement.mSpaceWidth || top < 0.0f || bottom >= placement.mSpaceHeight)
        return false;
    *pOut = placement;
    return true;
}

// The order matters: build, upload, place, then add items. Placement reads the build's box and
// pages, and the items point at the uploaded states. Items are added from back to front.
void RenderObject_Text::DrawView(::RenderView& view) {
    using namespace legacytextdraw;
    RenderPass* pass = view.GetPass(kPassMainAlpha);
    if (pass == nullptr || GameWindow::Get() == nullptr)
        return;
    Font* font = const_cast<Font*>(LoadedFont());
    if (font == nullptr)
        return;
    // One copy serves the build, the placement and the draw, so all three work on the same string.
    const String text = GetText();
    RenderFrame* frame = FrameOf(view);
    // Three causes rebuild: a changed setting, playback reaching another page, or a refresh
    // requested for a frame after the last build. Built at frame 120 with a refresh frame of 121,
    // the text builds again; at 121 it does not.
    if (mbGeometryDirty || GetPlaybackPage(text) != mCurrentPage || mLastBuildFrame < sTextRefreshFrame)
        BuildGeometry(text);
    // An unchanged text skips this and draws from the states it already has, for further views as
    // well as later frames.
    if (mbUploadPending && UploadGeometry(frame))
        mbUploadPending = false;
    if (mbUploadPending)
        return;  // nothing of this build reached a frame yet
    const bool background = (mFlags & kFlagBackground) != 0;
    // An empty text still shows its background box when a minimum width or height gives it a size.
    if (text.empty() && (!background || (mMinWidth < kAlphaEpsilon && mMinHeight < kAlphaEpsilon)))
        return;
    ItemContext items;
    items.mpPass = pass;
    items.mContext = drawsupport::ContextOf(*pass);
    // Also while the text lies off screen: its font pages stay resident (or stream in) for the
    // frame it comes into view.
    font->MarkUsed(items.mContext.mpFrame);
    LegacyTextPlacement placement;
    if (!PlaceForView(view, text, &placement))
        return;
    items.mState = TextRenderState();
    items.mLayer = mRenderLayer;
    // Both programs are looked up before the first item, so a missing one leaves out the whole
    // text instead of drawing half of it.
    K3EffectCacheVariant* glyphEffect =
        drawsupport::FindProgram(items.mContext, kEffectSimpleTexture, kNoFeatures, 0, kBlendMode, 0);
    K3EffectCacheVariant* backgroundEffect =
        drawsupport::FindProgram(items.mContext, kEffectSimple, kNoFeatures, 0, kBlendMode, 0);
    if (glyphEffect == nullptr || backgroundEffect == nullptr)
        return;
    const uint32_t frameNumber = items.mContext.mFrameNumber;
    // The states are reused without a new upload, so their last-used frame has to be renewed at
    // each draw.
    for (const Ptr<K3GFXVertexState>& state : mGlyphVertexStates)
        state->SetLastUsedFrame(frameNumber);
    if (mpBackgroundVertexState != nullptr)
        mpBackgroundVertexState->SetLastUsedFrame(frameNumber);
    // The reference space seen through an orthographic camera of the view's heap.
    Camera* space = view.mpHeap != nullptr ? view.mpHeap->New<Camera>() : nullptr;
    if (space == nullptr)
        return;
    Matrix4 projection;
    // Zero to the space's width and height spans the screen with y upwards, matching the
    // translation: x = 300 in a space 600 wide lies in the middle.
    projection.SetOrthoOffCenterLH(0.0f, placement.mSpaceWidth, 0.0f, placement.mSpaceHeight, placement.mNear,
                                   placement.mFar);
    // The translation's z is already the anchor's projected depth, so it must pass through instead
    // of being mapped from near and far a second time.
    if (placement.mbDepthThrough) {
        projection.m[2][2] = 1.0f;
        projection.m[3][2] = 0.0f;
    }
    space->SetNearClip(placement.mNear);
    space->SetFarClip(placement.mFar);
    // World and view are identity because the item's own matrix already places the text in the
    // reference space.
    space->SetWorldMatrix(Matrix4());
    space->SetViewMatrix(Matrix4());
    space->SetProjectionMatrix(projection);
    if (!TextGeometryGroup::MakeCameraParameters(view, *pass, *space, &items.mCamera))
        return;
    const Color textColor = drawsupport::ShaderColor(mColor);
    const Color shadowColor = drawsupport::ShaderColor(mShadowColor);
    if (background && mpBackgroundVertexState != nullptr) {
        Color color = drawsupport::ShaderColor(mBackgroundColor);
        // Replaces the alpha that came with the shader colour by the setting's own alpha times its
        // multiplier.
        color.a = mBackgroundColor.a * mBackgroundAlphaScale;
        if (!AddItem(items, backgroundEffect, mpBackgroundVertexState.Get(), uint32_t(kBackgroundVertexCount), 0,
                     uint32_t(kBackgroundTriangles), placement.mScale, placement.mTranslation, color,
                     DefaultRenderResources::GetWhiteTexture(frameNumber)))
            return;
    }
    if (text.empty())
        return;
    // The loop indexes both the run totals and the font's pages, so it stops at the shorter of the
    // two.
    const int32_t texturePages = std::min(int32_t(mPageIndexCounts.size()), font->mTexturePages.GetSize());
    const bool shadow = (mFlags & kFlagShadow) != 0;
    const int32_t quads = mPageIndexCounts.empty() ? 0 : mPageIndexCounts.back() / kIndicesPerQuad;
    // Round 0 draws the whole shadow over all pages before round 1 draws any glyph; mixing them
    // per page would let one page's shadow cover another page's glyphs.
    for (int32_t round = shadow ? 0 : 1; round < 2; ++round) {
        Vector3 translation = placement.mTranslation;
        Color color = textColor;
        color.a = mColor.a * mTextAlphaScale;
        if (round == 0) {  // the shadow first
            translation.x += mShadowHeight;
            translation.y -= mShadowHeight;
            color = shadowColor;
            // The shadow fades with the text: a shadow alpha of 0.5 and a text alpha of 0.5 give
            // 0.25 at a multiplier of 1.
            color.a = mShadowColor.a * mColor.a * mTextAlphaScale;
        }
        int32_t before = 0;
        // `before` takes this page's total before the page number advances, and does so after a
        // `continue` too. Totals of 60, 60 and 90 give runs of 10, 0 and 5 quads, the last
        // starting at quad 10.
        for (int32_t page = 0; page < texturePages; before = mPageIndexCounts[size_t(page)], ++page) {
            const int32_t firstQuad = before / kIndicesPerQuad;
            const int32_t runQuads = mPageIndexCounts[size_t(page)] / kIndicesPerQuad - firstQuad;
            if (runQuads <= 0)
                continue;
            // Typing out shortens the run and leaves the vertices alone, so revealing more
            // characters of the same page needs no rebuild. This relies on a run's quads lying in
            // the order of its characters.
            int32_t visible = std::min(GetVisibleGlyphCount(page), runQuads);
            // A run crossing a batch boundary draws from each batch it covers.
            for (int32_t quad = firstQuad; visible > 0;) {
                const int32_t batch = quad / kQuadsPerBatch;
                if (size_t(batch) >= mGlyphVertexStates.size())
                    break;
                const int32_t within = quad - batch * kQuadsPerBatch;
                // With quad 16,380 and 10 visible, 3 quads come from batch 0; the next pass starts
                // at quad 16,383, which is place 0 of batch 1, and draws the other 7.
                const int32_t count = std::min(visible, kQuadsPerBatch - within);
                const K3GFXVertexState* state = mGlyphVertexStates[size_t(batch)].Get();
                // The last batch is usually not full: of 20,000 quads, batch 1 holds 3,617, which
                // makes 14,468 vertices.
                const uint32_t vertices = uint32_t(std::min(kQuadsPerBatch, quads - batch * kQuadsPerBatch)) * 4u;
                if (!AddItem(items, glyphEffect, state, vertices, uint32_t(within * kIndicesPerQuad),
                             uint32_t(count) * 2u, placement.mScale, translation, color,
                             &font->mTexturePages[page]))
                    return;
                quad += count;
                visible -= count;
            }
        }
    }
}
