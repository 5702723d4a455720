/*
 * Owns the chunks of one built text, sizes the plate behind them and draws both. The build hands
 * chunks over with AddGeometry in reading order and then calls SetBounds, which computes the plate
 * and writes its vertices. Draw makes one camera block, adds the plate if there is one, and passes
 * each chunk its share of the visible glyphs. Plate and chunks use the same transform, layer and
 * sort group, so their order rests on the counter in the sort key: 0 for the plate, 1 upwards for
 * glyphs in front of it.
 */
#include "render/text/geometry/TextGeometryGroup.h"

#include <algorithm>
#include <cstring>

#include "core/math/transforms/Matrix4.h"
#include "render/core/RenderFrame.h"
#include "render/screen/DrawItemSupport.h"
#include "render/defaults/DefaultRenderResources.h"
#include "render/draw/DynamicDrawData.h"
#include "render/draw/K3RenderInst.h"
#include "render/effects/K3EffectParameterGroup.h"
#include "render/effects/K3EffectParameterTables.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/mesh/vertex/K3GFXVertexState.h"
#include "render/params/ParameterBlocks.h"
#include "render/text/geometry/TextDrawParams.h"
#include "render/text/geometry/TextGeometry.h"
#include "scene/world/Camera.h"

namespace textgeometrygroup {

constexpr int32_t kEffectSimple = 3;     // "SceneSimple"
constexpr int32_t kBackgroundFormat = 1;  // position float2
constexpr uint32_t kNoFeatures[2] = {0, 0};
constexpr int32_t kBlendMode = 1;
constexpr int32_t kPrimitiveTriangleList = 4;
constexpr int32_t kSortGroup = 2;
constexpr int32_t kCameraBlock = 0;

// The camera block of `camera` for the pass, in a group of its own on the frame's heap,
// shared by every item of one draw.
bool MakeCameraParameters(const drawsupport::DrawContext& context, const RenderPass& pass, Camera& camera,
                          int32_t gameWidth, int32_t gameHeight, K3EffectParameters* pOut) {
    if (context.mpHeap == nullptr)
        return false;
    // One bit per parameter block: only the camera block is asked for, and its memory comes back
    // in the matching entry of buffers.
    uint32_t mask[4] = {1u << kCameraBlock, 0, 0, 0};
    void* buffers[kK3EffectBufferParameterCount] = {};
    GFXFrameResourceList* lists = context.mpFrame != nullptr ? context.mpFrame->GetParameterLists() : nullptr;
    if (pOut->AddGroup(*context.mpHeap, context.mpFrame, lists, buffers, mask) == nullptr ||
        buffers[kCameraBlock] == nullptr)
        return false;
    CameraViewRecord record;
    FillCameraViewRecord(&record, camera, false);
    // The viewport and target size come from the pass being drawn, while the game view size is
    // passed separately, since the two can differ.
    record.mViewport[0] = float(pass.mViewport.mOriginX);
    record.mViewport[1] = float(pass.mViewport.mOriginY);
    record.mViewport[2] = float(pass.mViewport.mWidth);
    record.mViewport[3] = float(pass.mViewport.mHeight);
    record.mTargetWidth = pass.mWidth;
    record.mTargetHeight = pass.mHeight;
    BufferCamera_Fill(buffers[kCameraBlock], record, gameWidth, gameHeight);
    return true;
}

}  // namespace textgeometrygroup

TextGeometryGroup::TextGeometryGroup(float minWidth, float minHeight, float extrudeX, float extrudeY, uint32_t flags)
    : mMinWidth(minWidth), mMinHeight(minHeight), mExtrudeX(extrudeX), mExtrudeY(extrudeY), mFlags(flags) {}

TextGeometryGroup::~TextGeometryGroup() {
    // The group owns these raw pointers, so a chunk must be added to one group only, and only
    // once.
    for (auto chunk = mChunks.rbegin(); chunk != mChunks.rend(); ++chunk)
        delete *chunk;
}

void TextGeometryGroup::AddGeometry(TextGeometry* geometry) {
    if (geometry != nullptr)
        mChunks.push_back(geometry);
}

void TextGeometryGroup::SetBounds(RenderFrame* frame, float minX, float maxX, float minY, float maxY) {
    // Kept as given for a text without a background; with one they are replaced at the end by the
    // plate's outer edges.
    mBoundsMin = Vector2(minX, minY);
    mBoundsMax = Vector2(maxX, maxY);
    if ((mFlags & kFlagBackground) == 0)
        return;
    // The left and centred cases place the edges from x = 0, not from the edges passed in, so they
    // rely on the text starting at 0 or being centred on it. Otherwise the right edge stays and
    // the box grows to the left.
    if (maxX - minX < mMinWidth) {
        if (mFlags & kFlagLeft) {
            maxX = mMinWidth;
        } else if (mFlags & kFlagCentred) {
            minX = -mMinWidth * 0.5f;
            maxX = mMinWidth * 0.5f;
        } else {
            minX = maxX - mMinWidth;
        }
    }
    // With y upwards, a top-aligned box keeps its upper edge and grows down. The bottom case
    // counts on the lower edge being at 0.
    if (maxY - minY < mMinHeight) {
        if (mFlags & kFlagTop) {
            minY = maxY - mMinHeight;
        } else if (mFlags & kFlagBottom) {
            maxY = mMinHeight;
        } else {
            // Half of what is lacking goes to each side: a box from -10 to 10 with a minimum of 50
            // grows by 15 each way, to -25 and 25.
            const float grow = (mMinHeight - (maxY - minY)) * 0.5f;
            minY -= grow;
            maxY += grow;
        }
    }
    const float a = minX, b = maxX, e = minY, f = maxY, ex = mExtrudeX, ey = mExtrudeY;
    // Vertex order: 0 (a-ex, f), 1 (a-ex, e), 2 (a, f+ey), 3 (a, f), 4 (a, e), 5 (a, e-ey),
    // 6 (b, f+ey), 7 (b, f), 8 (b, e), 9 (b, e-ey), 10 (b+ex, f), 11 (b+ex, e).
    const float ordered[kBackgroundVertexCount * 2] = {a - ex, f,  a - ex, e,      a,      f + ey, a,      f,
                                                        a,      e,  a,      e - ey, b,      f + ey, b,      f,
                                                        b,      e,  b,      e - ey, b + ex, f,      b + ex, e};
    // This copy is kept for GetBackgroundVertices whether or not the vertex buffer below can be
    // locked. The vertex order has to match the shared octagon index list.
    std::memcpy(mBackgroundVertices, ordered, sizeof(ordered));
    if (mpBackground == nullptr) {
        mpBackground = new K3GFXVertexState;
        mpBackground->mpIndexBuffer = DefaultRenderResources::GetOctagonIndexBuffer();
    }
    if (void* memory = LockFirstVertexBuffer(frame, mpBackground.Get(), textgeometrygroup::kBackgroundFormat,
                                             uint32_t(kBackgroundVertexCount)))
        std::memcpy(memory, ordered, sizeof(ordered));
    // Takes in the margins: a box of 0 to 100 by 0 to 20 with margins 8 and 4 gives (-8, -4) to
    // (108, 24).
    mBoundsMin = Vector2(a - ex, e - ey);
    mBoundsMax = Vector2(b + ex, f + ey);
}

void TextGeometryGroup::Draw(RenderView& view, Camera* camera, const TextDrawParams& params) {
    using namespace textgeometrygroup;
    RenderPass* pass = view.GetPass(params.mPass);
    if (pass == nullptr || camera == nullptr)
        return;
    const drawsupport::DrawContext context = drawsupport::ContextOf(*pass);
    // Checked before the background flag is read, so without this program neither the plate nor
    // the chunks are drawn, and glyphs cannot show ahead of their plate.
    if (drawsupport::FindProgram(context, kEffectSimple, kNoFeatures, 0, kBlendMode, 0) == nullptr)
        return;
    K3EffectParameters cameraParams;
    if (!MakeCameraParameters(view, *pass, *camera, &cameraParams))
        return;
    const bool background = (mFlags & kFlagBackground) != 0 && mpBackground != nullptr;
    if (background)
        DrawBackground(view, params, cameraParams);
    // Every chunk numbers its items from the same start; the glyphs shown run on from chunk
    // to chunk.
    int32_t remaining = params.mEndGlyph - params.mFirstGlyph;
    for (TextGeometry* chunk : mChunks) {
        TextDrawParams chunkParams = params;
        chunkParams.mFirstGlyph = 0;
        // Each chunk gets what the earlier ones left over: with two chunks of 40 and 50 glyphs
        // shown, the first draws 40 and the second 10. Once the remainder is used up or negative,
        // a chunk gets 0.
        chunkParams.mEndGlyph = std::min(std::max(remaining, 0), chunk->GetGlyphCapacity());
        // Sort number 0 is taken by the plate when there is one.
        int32_t counter = background ? 1 : 0;
        chunk->Draw(view, chunkParams, cameraParams, counter);
        remaining -= chunk->GetGlyphCapacity();
    }
}

bool TextGeometryGroup::MakeCameraParameters(RenderView& view, RenderPass& pass, Camera& camera,
                                             K3EffectParameters* pOut) {
    // The pass's own size stands in for the game view when the view has no scene or graph to ask.
    int32_t gameWidth = pass.mWidth, gameHeight = pass.mHeight;
    if (view.mpScene != nullptr && view.mpScene->mpGraph != nullptr)
        view.mpScene->mpGraph->GetGameViewSize(&gameWidth, &gameHeight);
    return textgeometrygroup::MakeCameraParameters(drawsupport::ContextOf(pass), pass, camera, gameWidth, gameHeight,
                                                   pOut);
}

void TextGeometryGroup::DrawBackground(RenderView& view, const TextDrawParams& params,
                                       const K3EffectParameters& camera) {
    using namespace textgeometrygroup;
    // Not checked for null here, because Draw has already returned if the pass is missing.
    RenderPass* pass = view.GetPass(params.mPass);
    const drawsupport::DrawContext context = drawsupport::ContextOf(*pass);
    K3EffectCacheVariant* variant = drawsupport::FindProgram(context, kEffectSimple, kNoFeatures, 0, kBlendMode, 0);
    K3Texture* white = DefaultRenderResources::GetWhiteTexture(context.mFrameNumber);
    mpBackground->SetLastUsedFrame(context.mFrameNumber);
    K3EffectParameters set = camera;
    drawsupport::DrawBlocks blocks;
    if (variant == nullptr || !drawsupport::AddBlocks(context, &set, false, white, &blocks))
        return;
    Color color = drawsupport::ShaderColor(params.mBackgroundColor);
    // The alpha is set again from the unconverted colour, so it is scaled by the multiplier alone
    // and takes nothing from ShaderColor: 0.5 with a multiplier of 0.5 gives 0.25.
    color.a = params.mBackgroundColor.a * params.mBackgroundAlphaMultiply;
    Matrix4 world;
    // Must stay the same transform as the chunks use, or the plate would drift away from its text.
    world.SetScaleRotationTranslation(params.mScale, params.mRotation, params.mPosition);
    BufferObject_Fill(blocks.mpObject, world, ObjectRecord());
    const float noClip[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    BufferSimple_FillColor(blocks.mpSimple, color, noClip);
    if (context.mpFrame != nullptr)
        blocks.mpGroup->MarkUsed(context.mpFrame);
    K3RenderInst* item = pass->NewInstWithParameters(set);
    if (item == nullptr)
        return;
    item->mRenderState = params.mRenderState;
    SetSortKeyNoDepth(item, kSortGroup, params.mLayer, 0);
    item->mpVariant = variant;
    item->mpVertexState = mpBackground.Get();
    item->SetVertexRange(0, uint32_t(kBackgroundVertexCount));
    item->SetPrimitives(kPrimitiveTriangleList, 0, uint32_t(kBackgroundTriangleCount), 1);
}
