#pragma once
// One vertex chunk of a dialog text's page: the glyph and image quads of a run of lines,
// written once per build into a vertex state of its own that draws with the shared quad
// index list, and the draw ranges (one per texture, shadows first) the quads were grouped
// into. Each frame Draw turns the ranges into draw items showing only the glyphs the typing
// has reached. The chunk watches every texture it draws with and tells its owner when one is
// deleted, so the owner builds again before it draws the stale pointer. Main thread only.
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "core/base/Ptr.h"
#include "render/text/boxes/GlyphQuadCollector.h"

class K3GFXVertexState;
class K3Texture;
class RenderFrame;
class RenderView;
struct K3EffectParameters;
struct TextDrawParams;

class TextGeometry {
public:
    // What the owner implements to learn that a texture of its geometry went.
    class IDeletedCallback {
    public:
        virtual ~IDeletedCallback() = default;
        virtual void OnTextureDeleted() = 0;
    };

    static constexpr int32_t kVertexFormat = 11;  // position float3, texture float2, colour RGBA8

    TextGeometry(int32_t glyphCount, IDeletedCallback* deletedCallback);
    TextGeometry(const TextGeometry&) = delete;
    TextGeometry& operator=(const TextGeometry&) = delete;
    // Unregisters from every texture still watched.
    ~TextGeometry();

    // The collector the chunk's boxes emit into, made on the first call over slot arrays of
    // `glyphCount` entries; later calls answer the same one (null after Finish).
    GlyphQuadCollector* GetCollector(int32_t glyphCount);
    // Writes the collected quads into the chunk's vertex state for `frame`, keeps the ranges
    // and fonts, drops the collector and starts watching the ranges' textures.
    void Finish(RenderFrame* frame);
    // Draw items for the first params.mEndGlyph - params.mFirstGlyph glyph slots into the
    // view's pass params.mPass, with `camera` holding the camera block. `counter` numbers the
    // items' sort keys and is raised by one per item.
    void Draw(RenderView& view, const TextDrawParams& params, const K3EffectParameters& camera, int32_t& counter);
    // A watched texture is being deleted: the owner becomes dirty and the texture is let go.
    void OnTextureDeleted(K3Texture* texture);

    int32_t GetGlyphCapacity() const { return mGlyphCapacity; }
    int32_t GetVertexCount() const { return mVertexCount; }
    int32_t GetWrittenVertexCount() const { return mWrittenVertexCount; }
    const std::vector<TextDrawRange>& GetMainRanges() const { return mMainRanges; }
    const std::vector<TextDrawRange>& GetShadowRanges() const { return mShadowRanges; }
    const std::set<K3Texture*>& GetTextures() const { return mTextures; }
    const K3GFXVertexState* GetVertexState() const { return mpVertexState.Get(); }

private:
    static void TextureDeleted(K3Texture* texture, void* user);
    // One pass's items: the ranges over their slot textures, from `startIndex` on.
    void DrawPass(RenderView& view, const TextDrawParams& params, const K3EffectParameters& camera, int32_t& counter,
                  bool shadow, int32_t visible, uint32_t& startIndex);

    int32_t mGlyphCapacity = 0;
    int32_t mVertexCount = 0;
    int32_t mWrittenVertexCount = 0;
    std::unique_ptr<GlyphQuadCollector> mpCollector;
    Ptr<K3GFXVertexState> mpVertexState;
    std::set<Handle<Font>> mFonts;
    std::vector<TextDrawRange> mMainRanges;
    std::vector<TextDrawRange> mShadowRanges;
    std::vector<const K3Texture*> mMainSlotTextures;
    std::vector<const K3Texture*> mShadowSlotTextures;
    IDeletedCallback* mpDeletedCallback = nullptr;
    std::set<K3Texture*> mTextures;
};
