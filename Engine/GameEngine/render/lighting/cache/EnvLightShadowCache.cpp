/*
 * Hands out square tiles of a layered shadow texture and takes them back from the least recently
 * used owners. Occupancy is a 16-bit cell mask per layer, and owners sit in a doubly linked list
 * that runs from oldest to newest use. CreateOrKeep has to run before the frame's allocations,
 * since it advances the frame number that protects tiles from eviction and replaces the texture
 * when its parameters change. Allocation then refreshes, places or evicts, and ResolveTexture
 * later reports which layers hold tiles and which of them are new. Entries are linked by address,
 * so an owner must free its tile before its entry is destroyed or moved.
 */
#include "render/lighting/cache/EnvLightShadowCache.h"

#include <new>

#include "render/core/K3RenderResource.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/target/FrameRenderTargets.h"

namespace envlightshadowcache {

constexpr int32_t kArrayTextureType = 2;
constexpr int32_t kMipsWithFlag = 5;

// The square of c x c cells at column `column`, row `row` of a layer.
uint16_t TileMask(int32_t c, int32_t column, int32_t row) {
    uint32_t mask = 0;
    // Bits run along a row first: c = 2 at column 2, row 0 sets bits 2, 3, 6 and 7, which is
    // 0x00CC; c = 4 gives 0xFFFF.
    for (int32_t r = row; r < row + c; ++r)
        for (int32_t k = column; k < column + c; ++k)
            mask |= 1u << (EnvLightShadowCache::kGridSize * r + k);
    return uint16_t(mask);
}

// 16, 4 and 1 for levels 0, 1 and 2: each level halves the tile's side in cells.
int32_t CellsOfLevel(int32_t level) { return 1 << (2 * (2 - level)); }

}  // namespace envlightshadowcache

EnvLightShadowCache::~EnvLightShadowCache() { Release(); }

EnvLightShadowCache& EnvLightShadowCache::Get() {
    static EnvLightShadowCache sCache;
    return sCache;
}

int32_t EnvLightShadowCache::CreateOrKeep(FrameRenderTargets& targets, RenderFrame* frame, int32_t kind, int32_t size,
                                          int32_t layers, bool flag) {
    // From here on the tiles used last frame count as evictable until their lights ask for them
    // again.
    ++mFrame;
    const bool same = kind == mKind && size == mSize && layers == mLayers && flag == mbFlag;
    if (!same) {
        // Release resets the creation values, so the new ones can only be stored after it.
        Release();
        mKind = kind;
        mSize = size;
        mLayers = layers < 0 ? 0 : layers > kMaxLayers ? kMaxLayers : layers;
        mbFlag = flag;
        // Tiles of the old texture mean nothing in the new one; freeing them also empties the
        // layer masks and the counts.
        EvictAll();
        if (kind != -1 && size > 0 && mLayers > 0)
            mpTexture = new (std::nothrow) K3Texture();
    }
    if (mpTexture == nullptr)
        return -1;
    RenderTargetDescription description;
    description.mType = envlightshadowcache::kArrayTextureType;
    description.mWidth = description.mHeight = uint32_t(mSize);
    description.mDepth = 1;
    description.mArraySize = uint32_t(mLayers);
    description.mMipCount = mbFlag ? envlightshadowcache::kMipsWithFlag : 1;
    description.mUsage = mKind;
    // Single-sampled: the maps are sampled (and filtered) as textures.
    description.mMSAAType = 0;
    description.mValueA = 3;
    description.mValueB = -1;
    // The callback keeps a pointer to this cache, which must therefore still exist when the
    // targets resolve the texture.
    const int32_t id = targets.DeclareForTextureSource(RenderTargetTextureSource{&ResolveTexture, this}, description);
    if (id >= 0)
        targets.SetDebugName(id, "EnvLight Shadow Cache");
    if (frame != nullptr)
        K3RenderResource::MarkUsed(mpTexture, frame);
    return id;
}

K3Texture* EnvLightShadowCache::ResolveTexture(void* user, RenderTargetSourceSlices* pSlices) {
    auto& cache = *static_cast<EnvLightShadowCache*>(user);
    // New layers are merged into the known ones and reported as new just once. A layer that is
    // emptied and filled again later stays known, so it is not reported as new a second time.
    cache.mLayersInUse = uint16_t(cache.mLayersInUse | cache.mNewLayers);
    pSlices->mInUse = cache.mLayersInUse;
    pSlices->mNew = cache.mNewLayers;
    cache.mNewLayers = 0;
    return cache.mpTexture;
}

int32_t EnvLightShadowCache::GetTileEdge(int32_t level) const {
    if (level < 0 || level > 2)
        return 0;
    const int32_t tiles = 1 << level;
    // The gaps lie only between tiles, so the last tile ends at the layer's edge. For size 2048,
    // level 1 gives (2048 - 16) / 2 = 1016 and level 2 gives (2048 - 48) / 4 = 500.
    return (mSize - (tiles - 1) * kGap) / tiles;
}

int32_t EnvLightShadowCache::GetLevelForEdge(int32_t wanted) const {
    int32_t level = 2;
    // With size 2048 a wanted edge of 600 passes over level 2 (500) and stops at level 1 (1016). A
    // request larger than the whole layer still ends at level 0.
    while (level > 0 && GetTileEdge(level) < wanted)
        --level;
    return level;
}

int32_t EnvLightShadowCache::GetCellCount(const ShadowCacheEntry& entry) {
    return entry.HasTile() ? envlightshadowcache::CellsOfLevel(entry.mLevel) : 0;
}

int32_t EnvLightShadowCache::AllocateTile(ShadowCacheEntry& entry, int32_t level) {
    if (level < 0 || level > 2 || mpTexture == nullptr)
        return 0;  // without a texture there is no cache to draw into
    // The tile stays where it is, so its position and contents remain valid; only its place in the
    // list moves to the newest end.
    if (entry.HasTile() && entry.mLevel == level) {
        entry.mLastUsedFrame = mFrame;
        Unlink(entry);
        Link(entry);
        return GetTileEdge(level);
    }
    // The old tile goes before the search, so its cells can serve the new one. If no place is
    // found, the entry is left without a tile.
    FreeTile(entry);
    // Freed cells need not form one aligned square: four level 2 tiles from different layers add
    // up to the 4 cells of level 1 but may open no place for it. Placement is therefore tried
    // again after each round.
    const int32_t cells = envlightshadowcache::CellsOfLevel(level);
    // Each round of eviction frees at least a tile's worth of cells, so this ends.
    while (!PlaceTile(entry, level))
        if (!EvictFor(cells, 2 * cells))
            return 0;
    return GetTileEdge(level);
}

bool EnvLightShadowCache::PlaceTile(ShadowCacheEntry& entry, int32_t level) {
    // Cells a side of the tile. Tiles start only at multiples of c, so a level 1 tile fills one
    // quarter and never straddles two.
    const int32_t c = 1 << (2 - level);
    const int32_t tiles = 1 << level;
    const int32_t edge = GetTileEdge(level);
    const float size = float(mSize > 0 ? mSize : 1);
    // The first free place wins, lowest layer first, which packs tiles into the low layers and
    // leaves the higher ones untouched for as long as possible.
    for (int32_t layer = 0; layer < mLayers; ++layer)
        for (int32_t j = 0; j < tiles; ++j)
            for (int32_t k = 0; k < tiles; ++k) {
                const uint16_t mask = envlightshadowcache::TileMask(c, k * c, j * c);
                if ((mLayerMasks[layer] & mask) != 0)
                    continue;
                // Texel positions include the gap, unlike the cell grid: for size 2048, the second
                // level 1 tile starts at 1032, so u = 1032 / 2048 = 0.504.
                Take(entry, layer, mask, level, float(k * (edge + kGap)) / size, float(j * (edge + kGap)) / size,
                     float(edge) / size);
                return true;
            }
    return false;
}

bool EnvLightShadowCache::EvictFor(int32_t cells, int32_t limit) {
    int32_t taken = 0;
    ShadowCacheEntry* end = mpFirst;
    // The list is ordered by last use, so the first tile used this frame means that all behind it
    // were too. The limit is tested before a tile is added, so a single large tile can carry the
    // sum past it.
    while (end != nullptr && taken < limit && end->mLastUsedFrame != mFrame) {
        taken += GetCellCount(*end);
        end = end->mpNext;
    }
    if (taken < cells)
        return false;  // nothing was unlinked: the list stays as it was
    while (mpFirst != end)
        FreeTile(*mpFirst);
    return true;
}

bool EnvLightShadowCache::AllocateLayer(ShadowCacheEntry& entry, int32_t layer) {
    if (layer < 0 || layer >= mLayers || mpTexture == nullptr)
        return false;
    if (entry.mLayer == layer && entry.mLevel == 0) {
        entry.mLastUsedFrame = mFrame;
        Unlink(entry);
        Link(entry);
        return true;
    }
    // As in AllocateTile, the entry's own tile goes first; a refusal below leaves the entry
    // without one.
    FreeTile(entry);
    if (mLayerMasks[layer] != 0) {
        // Every owner of the layer goes, unless one of them drew this frame: then none does.
        for (const ShadowCacheEntry* e = mpFirst; e != nullptr; e = e->mpNext)
            if (e->mLayer == layer && e->mLastUsedFrame == mFrame)
                return false;
        for (ShadowCacheEntry* e = mpFirst; e != nullptr;) {
            // Read before FreeTile, which clears the entry's links.
            ShadowCacheEntry* next = e->mpNext;
            if (e->mLayer == layer)
                FreeTile(*e);
            e = next;
        }
    }
    Take(entry, layer, 0xFFFF, 0, 0.0f, 0.0f, 1.0f);
    return true;
}

void EnvLightShadowCache::Take(ShadowCacheEntry& entry, int32_t layer, uint16_t mask, int32_t level, float u, float v,
                               float edge) {
    // The caller must have freed the entry's former tile and the cells in the mask, because
    // nothing is checked here and the counts would drift.
    entry.mLayer = uint8_t(layer);
    entry.mCellMask = mask;
    entry.mLevel = uint8_t(level);
    entry.mU = u;
    entry.mV = v;
    entry.mEdge = edge;
    entry.mLastUsedFrame = mFrame;
    const uint16_t bit = uint16_t(1u << layer);
    // Only a layer that the targets have not yet been told of becomes new.
    if ((mLayersInUse & bit) == 0)
        mNewLayers = uint16_t(mNewLayers | bit);
    mLayerMasks[layer] = uint16_t(mLayerMasks[layer] | mask);
    mCellsInUse += envlightshadowcache::CellsOfLevel(level);
    ++mTileCounts[level];
    Link(entry);
}

void EnvLightShadowCache::FreeTile(ShadowCacheEntry& entry) {
    if (!entry.HasTile())
        return;
    // The mask, the counts and the unlinking all read the entry's fields, so those are reset last.
    // Entries without a tile return early, which makes a second call harmless.
    mLayerMasks[entry.mLayer] = uint16_t(mLayerMasks[entry.mLayer] & ~entry.mCellMask);
    mCellsInUse -= GetCellCount(entry);
    --mTileCounts[entry.mLevel];
    Unlink(entry);
    entry.mLayer = ShadowCacheEntry::kNoLayer;
    entry.mCellMask = 0;
    entry.mLevel = 0;
    entry.mU = entry.mV = entry.mEdge = 0.0f;
}

int32_t EnvLightShadowCache::FreeUnusedInLayer(int32_t layer) {
    int32_t freed = 0;
    for (ShadowCacheEntry* e = mpFirst; e != nullptr;) {
        ShadowCacheEntry* next = e->mpNext;
        if (e->mLayer == layer && e->mLastUsedFrame != mFrame) {
            FreeTile(*e);
            ++freed;
        }
        e = next;
    }
    return freed;
}

// Appends at the newest end. Callers set mLastUsedFrame to the current frame first, which keeps
// the list sorted by use; an entry must not be linked already.
void EnvLightShadowCache::Link(ShadowCacheEntry& entry) {
    entry.mpPrev = mpLast;
    entry.mpNext = nullptr;
    (mpLast != nullptr ? mpLast->mpNext : mpFirst) = &entry;
    mpLast = &entry;
    ++mEntryCount;
}

void EnvLightShadowCache::Unlink(ShadowCacheEntry& entry) {
    (entry.mpPrev != nullptr ? entry.mpPrev->mpNext : mpFirst) = entry.mpNext;
    (entry.mpNext != nullptr ? entry.mpNext->mpPrev : mpLast) = entry.mpPrev;
    entry.mpPrev = entry.mpNext = nullptr;
    --mEntryCount;
}

void EnvLightShadowCache::EvictAll() {
    // Ends because every linked entry holds a tile, so each FreeTile removes the head.
    while (mpFirst != nullptr)
        FreeTile(*mpFirst);
}

void EnvLightShadowCache::Clear() {
    EvictAll();
    // The count can restart only because no entry is left whose older frame number might match a
    // new one.
    mFrame = 0;
}

void EnvLightShadowCache::RecordStatistics() {
    Statistics& slot = mStatistics[mStatisticsSlot];
    // The fraction is of all 256 cells, even when the texture has fewer layers: 64 cells in use
    // give 0.25.
    slot.mUsedFraction = float(mCellsInUse) * (1.0f / float(GetTotalCellCount()));
    for (int32_t level = 0; level < 3; ++level)
        slot.mTiles[level] = mTileCounts[level];
    mStatisticsSlot = (mStatisticsSlot + 1) % kStatisticsSlots;
}

// Leaves the entries' tiles and the layer masks alone; CreateOrKeep evicts them when it next gets
// different values. Until a texture exists again, both allocation calls refuse.
void EnvLightShadowCache::Release() {
    if (mpTexture != nullptr)
        K3RenderResource::Destroy(mpTexture);
    mpTexture = nullptr;
    mLayersInUse = mNewLayers = 0;  // a new texture has none of the old one's layers
    // Forgotten with the texture, so that the next creation with the same values makes a new
    // one (a renderer started again would otherwise keep a cache without texture).
    mKind = -1;
    mSize = mLayers = 0;
    mbFlag = false;
}
