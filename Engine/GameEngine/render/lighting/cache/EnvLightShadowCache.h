#pragma once
// The environment-light shadow cache: one texture array shared by the environment lights'
// shadow maps. Each layer is a 4 x 4 grid of cells; a light's map takes a square tile of a
// whole layer (level 0), a quarter (level 1) or one cell (level 2), 16 texels apart, and keeps
// it from frame to frame while it is used. When no tile of the wanted size is free, the least
// recently used tiles go, but never one used in the current frame. The pass set-up creates or
// keeps the texture once a frame; the lights allocate, refresh and free their tiles. Main
// thread only.
//
// The texture's GPU memory is made only once a light takes a tile in it (or a pass writes the
// target), and only the layers that have held a tile are touched: each is zeroed in the frame
// it first gets one (until then a layer's memory is never written, nor on a software device
// even mapped). A frame with no tile in the cache makes nothing: its readers see no texture.
#include <cstdint>

class FrameRenderTargets;
class K3Texture;
class RenderFrame;
struct RenderTargetSourceSlices;

// A light's tile in the cache (the light owns it).
struct ShadowCacheEntry {
    static constexpr uint8_t kNoLayer = 255;

    ShadowCacheEntry* mpPrev = nullptr;  // the least-recently-used list
    ShadowCacheEntry* mpNext = nullptr;
    float mU = 0.0f, mV = 0.0f;  // the tile's corner, fractions of the texture size
    float mEdge = 0.0f;          // the tile's edge, a fraction of the texture size
    int32_t mLastUsedFrame = 0;
    uint16_t mCellMask = 0;  // bit 4 x row + column of its layer
    uint8_t mLayer = kNoLayer;
    uint8_t mLevel = 0;

    bool HasTile() const { return mLayer != kNoLayer; }
};

class EnvLightShadowCache {
public:
    static constexpr int32_t kGridSize = 4;  // cells a side of a layer
    static constexpr int32_t kMaxLayers = 16;
    static constexpr int32_t kGap = 16;  // texels between tiles
    static constexpr int32_t kStatisticsSlots = 32;

    struct Statistics {
        float mUsedFraction = 0.0f;  // cells in use x 1/256
        int32_t mTiles[3] = {};      // tiles at levels 0, 1 and 2
    };

    EnvLightShadowCache() = default;
    EnvLightShadowCache(const EnvLightShadowCache&) = delete;
    EnvLightShadowCache& operator=(const EnvLightShadowCache&) = delete;
    // Hands the texture to the deferred release.
    ~EnvLightShadowCache();

    // The program's cache.
    static EnvLightShadowCache& Get();

    // Once a frame: counts the frame, keeps the texture while the parameters stay, else
    // evicts every entry and makes a new empty texture (none for kind -1, size 0 or no
    // layers). With a texture it is declared as the frame's render target "EnvLight Shadow
    // Cache" (five mips with `flag`); answers its id, or -1 without texture. The target is
    // backed by the texture from the frame in which a layer first holds a tile (asked when the
    // frame's targets are taken over, after the lights' set-up).
    int32_t CreateOrKeep(FrameRenderTargets& targets, RenderFrame* frame, int32_t kind, int32_t size, int32_t layers,
                         bool flag);
    // Tile edges in texels: (S - (2^n - 1) x 16) / 2^n.
    int32_t GetTileEdge(int32_t level) const;
    // The smallest tile (level 2 first) whose edge reaches `wanted`; level 0 at most.
    int32_t GetLevelForEdge(int32_t wanted) const;
    // 16, 4 or 1 cells by the entry's level, 0 without a tile; of the whole cache 256.
    static int32_t GetCellCount(const ShadowCacheEntry& entry);
    static constexpr int32_t GetTotalCellCount() { return kMaxLayers * kGridSize * kGridSize; }

    // A tile of `level` for `entry` (its own tile of that level refreshed, another level's
    // freed first), evicting the least recently used tiles not used this frame when none is
    // free. Answers the tile edge in texels, 0 when no tile could be had (or the cache has no
    // texture).
    int32_t AllocateTile(ShadowCacheEntry& entry, int32_t level);
    // All of layer `layer` for `entry`, freeing the layer's other owners unless one of them
    // was used this frame (false).
    bool AllocateLayer(ShadowCacheEntry& entry, int32_t layer);
    void FreeTile(ShadowCacheEntry& entry);
    // Frees the tiles of `layer` not used this frame (a layer about to be drawn afresh, whose
    // other tiles lose what they held). Answers how many went.
    int32_t FreeUnusedInLayer(int32_t layer);
    // Evicts every entry and starts the frame count again.
    void Clear();
    void AdvanceFrame() { ++mFrame; }
    // The next slot of the statistics ring.
    void RecordStatistics();
    const Statistics& GetStatistics(int32_t slot) const { return mStatistics[slot % kStatisticsSlots]; }
    int32_t GetStatisticsSlot() const { return mStatisticsSlot; }
    // Hands the texture to the deferred release and forgets the creation values (at shutdown).
    void Release();

    int32_t GetFrame() const { return mFrame; }
    int32_t GetCellsInUse() const { return mCellsInUse; }
    int32_t GetTileCount(int32_t level) const { return level >= 0 && level < 3 ? mTileCounts[level] : 0; }
    uint16_t GetLayerMask(int32_t layer) const { return layer >= 0 && layer < kMaxLayers ? mLayerMasks[layer] : 0; }
    // Bit l: layer l has held a tile since the texture was made (and is zeroed on the GPU by
    // the frame in which it first did).
    uint16_t GetLayersInUse() const { return uint16_t(mLayersInUse | mNewLayers); }
    int32_t GetKind() const { return mKind; }  // the texture's render-target usage, -1 none
    int32_t GetSize() const { return mSize; }
    int32_t GetLayerCount() const { return mLayers; }
    K3Texture* GetTexture() const { return mpTexture; }
    const ShadowCacheEntry* GetLeastRecentlyUsed() const { return mpFirst; }

private:
    bool PlaceTile(ShadowCacheEntry& entry, int32_t level);
    // Frees the least recently used tiles not used this frame until `cells` cells are free
    // (taking at most `limit`); false, nothing freed, when they do not add up to `cells`.
    bool EvictFor(int32_t cells, int32_t limit);
    void Take(ShadowCacheEntry& entry, int32_t layer, uint16_t mask, int32_t level, float u, float v, float edge);
    void Link(ShadowCacheEntry& entry);
    void Unlink(ShadowCacheEntry& entry);
    void EvictAll();
    // The frame's targets ask for the texture and the layers to zero.
    static K3Texture* ResolveTexture(void* user, RenderTargetSourceSlices* pSlices);

    int32_t mKind = -1;
    int32_t mSize = 0;
    int32_t mLayers = 0;
    bool mbFlag = false;
    K3Texture* mpTexture = nullptr;
    uint16_t mLayerMasks[kMaxLayers] = {};
    uint16_t mLayersInUse = 0;  // layers that held a tile, as the frame's targets were last told
    uint16_t mNewLayers = 0;    // layers that first held a tile since then
    int32_t mTileCounts[3] = {};
    int32_t mCellsInUse = 0;
    int32_t mEntryCount = 0;
    ShadowCacheEntry* mpFirst = nullptr;  // least recently used
    ShadowCacheEntry* mpLast = nullptr;   // most recently used
    int32_t mFrame = 0;
    Statistics mStatistics[kStatisticsSlots];
    int32_t mStatisticsSlot = 0;
};
