/*
 * Collects the quads of one text chunk, writes them to a vertex buffer and turns them into draw
 * items each frame. Boxes emit into the collector from GetCollector; Finish then writes the
 * vertices, keeps the draw ranges and fonts, and registers for the deletion of the ranges'
 * textures. Draw sends the shadow ranges and then the main ranges through DrawPass, with one index
 * offset running through both. The slot texture arrays outlive the collector, because they tell
 * how many quads of each texture belong to the glyphs shown so far. Until Finish has written
 * vertices, Draw adds no items.
 */
#include "render/text/geometry/TextGeometry.h"

#include <algorithm>
#include <cstring>

#include "core/math/transforms/Matrix4.h"
#include "render/core/RenderFrame.h"
#include "render/screen/DrawItemSupport.h"
#include "render/defaults/DefaultRenderResources.h"
#include "render/draw/DynamicDrawData.h"
#include "render/draw/K3RenderInst.h"
#include "render/effects/K3EffectParameterGroup.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/mesh/vertex/K3GFXVertexState.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/params/ParameterBlocks.h"
#include "render/text/Font.h"
#include "render/text/geometry/TextChunkPlan.h"
#include "render/text/geometry/TextDrawParams.h"

namespace textgeometry {

constexpr int32_t kEffectTexture = 4;        // "SceneSimple_Texture"
constexpr int32_t kEffectDistanceField = 71;  // "SceneText"
constexpr int32_t kEffectAlphaOnly = 72;      // "SceneSimple_Texture_AlphaOnly"
constexpr uint32_t kGlyphFeatures[2] = {0x40, 0};  // the vertex colour
constexpr int32_t kBlendMode = 1;
constexpr int32_t kPrimitiveTriangleList = 4;
constexpr int32_t kSortGroup = 2;
constexpr int32_t kIndicesPerQuad = 6;

// The number of the first `visible` slots drawn with `texture`.
int32_t CountSlots(const std::vector<const K3Texture*>& slots, int32_t visible, const K3Texture* texture) {
    // The clamp keeps the end inside the array for a negative count or one beyond the slots. With
    // slots A, B, A, A and 3 visible, the answer for A is 2.
    const auto end = slots.begin() + std::clamp<int32_t>(visible, 0, int32_t(slots.size()));
    return int32_t(std::count(slots.begin(), end, texture));
}

}  // namespace textgeometry

// A negative count gives an empty chunk. The vertex count starts at four per glyph, so 10 glyphs
// give 40, until Finish replaces it with the collector's own count.
TextGeometry::TextGeometry(int32_t glyphCount, IDeletedCallback* deletedCallback)
    : mGlyphCapacity(std::max(glyphCount, 0)), mVertexCount(mGlyphCapacity * 4), mpDeletedCallback(deletedCallback) {}

// Each registration carries this object as its user pointer, so one left behind would call into a
// destroyed chunk.
TextGeometry::~TextGeometry() {
    for (K3Texture* texture : mTextures)
        texture->RemoveDeletionCallback(&TextGeometry::TextureDeleted, this);
}

GlyphQuadCollector* TextGeometry::GetCollector(int32_t glyphCount) {
    if (mpCollector == nullptr) {
        // The collector is given the addresses of these two members, so they are sized before it
        // is made and must not be resized while it is in use.
        mMainSlotTextures.assign(size_t(std::max(glyphCount, 0)), nullptr);
        mShadowSlotTextures.assign(size_t(std::max(glyphCount, 0)), nullptr);
        mpCollector = std::make_unique<GlyphQuadCollector>(&mMainSlotTextures, &mShadowSlotTextures);
    }
    return mpCollector.get();
}

void TextGeometry::Finish(RenderFrame* frame) {
    if (mpCollector == nullptr)
        return;
    mVertexCount = mpCollector->GetVertexCount();
    // More quads than the shared quad list numbers (one box of thousands of glyphs) are not
    // written at all: the chunk then draws nothing rather than reading past the list.
    if (mVertexCount > kTextChunkMaxQuads * 4)
        mVertexCount = 0;
    // Without vertices or a frame nothing is written: the written count stays 0, which makes Draw
    // stop early, and the collector is still dropped below.
    if (mVertexCount > 0 && frame != nullptr) {
        if (mpVertexState == nullptr) {
            mpVertexState = new K3GFXVertexState;
            mpVertexState->mpIndexBuffer = DefaultRenderResources::GetQuadIndexBuffer();
        }
        void* memory = CreateDynamicVertexBuffer(frame, mpVertexState.Get(), kVertexFormat, uint32_t(mVertexCount));
        if (memory != nullptr) {
            auto* vertices = static_cast<TextVertex*>(memory);
            mWrittenVertexCount = mpCollector->WriteVertices(vertices, mVertexCount, mMainRanges, mShadowRanges);
            mpCollector->CollectFonts(mFonts);
            // The buffer is sized for mVertexCount, but fewer vertices may have been written.
            // Zeroing the tail turns the leftover quads into zero-area ones instead of leaving
            // arbitrary memory there.
            std::memset(static_cast<void*>(vertices + mWrittenVertexCount), 0,
                        size_t(mVertexCount - mWrittenVertexCount) * sizeof(TextVertex));
        }
    }
    mpCollector.reset();
    // The ranges name the pages the fonts own; a callback on each tells us when one goes.
    for (const std::vector<TextDrawRange>* ranges : {&mMainRanges, &mShadowRanges})
        for (const TextDrawRange& range : *ranges)
            if (range.mpTexture != nullptr)
                mTextures.insert(const_cast<K3Texture*>(range.mpTexture));
    // The set holds a texture once even when a shadow and a main range share it, so each gets one
    // registration to match the one removal later.
    for (K3Texture* texture : mTextures)
        texture->AddDeletionCallback(&TextGeometry::TextureDeleted, this);
}

void TextGeometry::TextureDeleted(K3Texture* texture, void* user) {
    static_cast<TextGeometry*>(user)->OnTextureDeleted(texture);
}

void TextGeometry::OnTextureDeleted(K3Texture* texture) {
    // The owner is told first and this object is still used afterwards, so the callback may mark
    // the text for rebuilding but must not destroy the chunk on the spot.
    if (mpDeletedCallback != nullptr)
        mpDeletedCallback->OnTextureDeleted();
    texture->RemoveDeletionCallback(&TextGeometry::TextureDeleted, this);
    mTextures.erase(texture);
}

void TextGeometry::Draw(RenderView& view, const TextDrawParams& params, const K3EffectParameters& camera,
                        int32_t& counter) {
    using namespace textgeometry;
    RenderPass* pass = view.GetPass(params.mPass);
    if (pass == nullptr)
        return;
    const drawsupport::DrawContext context = drawsupport::ContextOf(*pass);
    // All three programs must be found before any item is added, even those this chunk's ranges do
    // not use, so a text never appears with some of its ranges missing for want of a program.
    for (int32_t type : {kEffectTexture, kEffectAlphaOnly, kEffectDistanceField})
        if (drawsupport::FindProgram(context, type, kGlyphFeatures, 0, kBlendMode, 0) == nullptr)
            return;
    if (mpVertexState != nullptr)
        mpVertexState->SetLastUsedFrame(context.mFrameNumber);
    if (mWrittenVertexCount == 0)
        return;
    for (const Handle<Font>& handle : mFonts)
        if (Font* font = handle.GetObject())
            font->MarkUsed(context.mpFrame);
    const int32_t visible = params.mEndGlyph - params.mFirstGlyph;
    // Runs on from the shadow pass into the main one: shadow ranges of 12 and 6 indices make the
    // main ranges start at index 18.
    uint32_t startIndex = 0;
    if (!mShadowRanges.empty())
        DrawPass(view, params, camera, counter, true, visible, startIndex);
    DrawPass(view, params, camera, counter, false, visible, startIndex);
}

void TextGeometry::DrawPass(RenderView& view, const TextDrawParams& params, const K3EffectParameters& camera,
                            int32_t& counter, bool shadow, int32_t visible, uint32_t& startIndex) {
    using namespace textgeometry;
    RenderPass* pass = view.GetPass(params.mPass);
    const drawsupport::DrawContext context = drawsupport::ContextOf(*pass);
    const std::vector<TextDrawRange>& ranges = shadow ? mShadowRanges : mMainRanges;
    const std::vector<const K3Texture*>& slots = shadow ? mShadowSlotTextures : mMainSlotTextures;
    Matrix4 world;
    world.SetScaleRotationTranslation(params.mScale, params.mRotation, params.mPosition);
    for (const TextDrawRange& range : ranges) {
        // A range never draws more quads than it holds, whatever other slots share its texture.
        const int32_t count =
            std::min(CountSlots(slots, visible, range.mpTexture), range.mIndexCount / kIndicesPerQuad);
        const uint32_t first = startIndex;
        // Advanced before any of the skips below, so that a range with nothing to show still moves
        // the next one on to its own indices.
        startIndex += uint32_t(range.mIndexCount);
        if (count <= 0)
            continue;
        // The distance field test comes first, so a distance field range uses the same effect in
        // both passes; only the other ranges change effect for their shadow.
        const int32_t type = range.mDistanceField != 0 ? kEffectDistanceField : shadow ? kEffectAlphaOnly : kEffectTexture;
        K3EffectCacheVariant* variant = drawsupport::FindProgram(context, type, kGlyphFeatures, 0, kBlendMode, 0);
        K3Texture* texture = range.mpTexture != nullptr ? const_cast<K3Texture*>(range.mpTexture)
                                                         : DefaultRenderResources::GetWhiteTexture(context.mFrameNumber);
        // A copy for each item: the camera group is shared, while the item's own blocks are added
        // to the copy alone.
        K3EffectParameters set = camera;
        drawsupport::DrawBlocks blocks;
        if (variant == nullptr || !drawsupport::AddBlocks(context, &set, false, texture, &blocks))
            continue;
        BufferObject_Fill(blocks.mpObject, world, ObjectRecord());
        SimpleDrawRecord simple;
        // White leaves the colours carried by the vertices as they are; only the alpha varies,
        // fading the whole text.
        simple.mColor = Color(1.0f, 1.0f, 1.0f, params.mAlphaMultiply);
        simple.mSmoothness = params.mDistanceFieldSmoothness;
        BufferSimple_Fill(blocks.mpSimple, simple);
        if (context.mpFrame != nullptr)
            blocks.mpGroup->MarkUsed(context.mpFrame);
        K3RenderInst* item = pass->NewInstWithParameters(set);
        // Getting no instance ends the pass, whereas missing blocks above skip just the one range.
        if (item == nullptr)
            return;
        item->mRenderState = params.mRenderState;
        SetSortKeyNoDepth(item, kSortGroup, params.mLayer, counter++);
        item->mpVariant = variant;
        item->mpVertexState = mpVertexState.Get();
        item->SetVertexRange(0, uint32_t(mVertexCount));
        // Hidden glyphs are cut from the end of the range: 3 visible quads draw 6 triangles,
        // counted from the range's first index.
        item->SetPrimitives(kPrimitiveTriangleList, first, uint32_t(count) * 2u, 1);
    }
}
