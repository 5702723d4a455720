// The environment-light shadow cache: tile sizes and places, allocation through the least
// recently used tiles, whole layers, the frame count and the statistics ring; its texture on
// the headless device, made and zeroed layer by layer only as tiles come.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "core/memory/LinearHeap.h"
#include "gpu/HeadlessDevice.h"
#include "render/device/RenderDevice.h"
#include "render/device/SurfaceFormat.h"
#include "render/device/TestDeviceFactory.h"
#include "render/lighting/cache/EnvLightShadowCache.h"
#include "render/lighting/modules/CascadeShadowState.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/target/FrameRenderTargets.h"
#include "render/target/K3RenderTargetConstantID.h"
#include "render/target/RenderTargetPool.h"
#include "render/target/RenderTargetTable.h"

class EnvLightShadowCacheTest : public ::testing::Test {
protected:
    // A frame: the cache made or kept at 1024 texels and 16 layers.
    int32_t NextFrame(int32_t kind = eRenderTargetUsage_Depth16) {
        FrameRenderTargets targets(mHeap, 256, 144, 1.0f);
        const int32_t id = mCache.CreateOrKeep(targets, nullptr, kind, 1024, 16, false);
        mHeap.Reset();
        return id;
    }

    LinearHeap mHeap{16 * 1024};
    EnvLightShadowCache mCache;
};

TEST_F(EnvLightShadowCacheTest, TileEdgesLevelsAndCorners) {
    ASSERT_GE(NextFrame(), 0);
    EXPECT_NE(mCache.GetTexture(), nullptr);
    EXPECT_EQ(mCache.GetTileEdge(0), 1024);
    EXPECT_EQ(mCache.GetTileEdge(1), 504);
    EXPECT_EQ(mCache.GetTileEdge(2), 244);
    const int32_t wanted[][2] = {{1, 2}, {244, 2}, {245, 1}, {504, 1}, {505, 0}, {5000, 0}};
    for (const auto& w : wanted)
        EXPECT_EQ(mCache.GetLevelForEdge(w[0]), w[1]) << w[0];
    EXPECT_EQ(EnvLightShadowCache::GetTotalCellCount(), 256);

    // Four level-1 tiles fill layer 0 row by row; the one at row 1, column 1 starts at
    // (520, 520) texels.
    ShadowCacheEntry quarters[4];
    for (ShadowCacheEntry& q : quarters)
        ASSERT_EQ(mCache.AllocateTile(q, 1), 504);
    EXPECT_EQ(mCache.GetLayerMask(0), 0xFFFF);
    EXPECT_FLOAT_EQ(quarters[1].mU, 520.0f / 1024.0f);
    EXPECT_FLOAT_EQ(quarters[1].mV, 0.0f);
    EXPECT_FLOAT_EQ(quarters[3].mU, 520.0f / 1024.0f);
    EXPECT_FLOAT_EQ(quarters[3].mV, 520.0f / 1024.0f);
    EXPECT_FLOAT_EQ(quarters[3].mEdge, 504.0f / 1024.0f);
    EXPECT_EQ(quarters[3].mCellMask, 0xCC00);
    EXPECT_EQ(EnvLightShadowCache::GetCellCount(quarters[3]), 4);
    // A cell-sized tile goes to the next layer's first cell.
    ShadowCacheEntry cell;
    ASSERT_EQ(mCache.AllocateTile(cell, 2), 244);
    EXPECT_EQ(cell.mLayer, 1);
    EXPECT_EQ(cell.mCellMask, 0x0001);
    EXPECT_EQ(mCache.GetCellsInUse(), 17);
    EXPECT_EQ(mCache.GetTileCount(1), 4);
    EXPECT_EQ(mCache.GetTileCount(2), 1);

    // Asking again for the level it holds keeps the tile and only makes it the newest.
    NextFrame();
    ASSERT_EQ(mCache.GetLeastRecentlyUsed(), &quarters[0]);
    ASSERT_EQ(mCache.AllocateTile(quarters[0], 1), 504);
    EXPECT_EQ(quarters[0].mLayer, 0);
    EXPECT_EQ(quarters[0].mCellMask, 0x0033);
    EXPECT_EQ(quarters[0].mLastUsedFrame, mCache.GetFrame());
    EXPECT_EQ(mCache.GetLeastRecentlyUsed(), &quarters[1]);
    // Another level gives up the old tile first.
    ASSERT_EQ(mCache.AllocateTile(cell, 0), 1024);
    EXPECT_EQ(cell.mLayer, 1);
    EXPECT_EQ(mCache.GetTileCount(2), 0);
    EXPECT_EQ(mCache.GetCellsInUse(), 32);
    mCache.FreeTile(cell);
    EXPECT_FALSE(cell.HasTile());
    EXPECT_EQ(cell.mCellMask, 0);
    EXPECT_EQ(mCache.GetLayerMask(1), 0);
}

// Sixteen whole-layer tiles fill the cache. A seventeenth fails while the oldest owner drew
// this frame; a frame later it evicts the two oldest (32 cells at most) and takes the first
// freed layer.
TEST_F(EnvLightShadowCacheTest, AFullCacheEvictsTheLeastRecentlyUsedNotUsedThisFrame) {
    ASSERT_GE(NextFrame(), 0);
    std::vector<ShadowCacheEntry> lights(17);
    for (int i = 0; i < 16; ++i) {
        ASSERT_EQ(mCache.AllocateTile(lights[size_t(i)], 0), 1024) << i;
        EXPECT_EQ(lights[size_t(i)].mLayer, i);
    }
    EXPECT_EQ(mCache.GetCellsInUse(), 256);
    EXPECT_EQ(mCache.AllocateTile(lights[16], 0), 0);
    EXPECT_FALSE(lights[16].HasTile());
    EXPECT_EQ(mCache.GetLeastRecentlyUsed(), &lights[0]);  // the list is as it was

    NextFrame();
    ASSERT_EQ(mCache.AllocateTile(lights[16], 0), 1024);
    EXPECT_EQ(lights[16].mLayer, 0);
    EXPECT_FALSE(lights[0].HasTile());
    EXPECT_FALSE(lights[1].HasTile());  // freed with it: the limit is two tiles' worth
    EXPECT_TRUE(lights[2].HasTile());
    EXPECT_EQ(mCache.GetCellsInUse(), 240);
    // Cells come back to the freed layer 1 before anything else goes.
    ShadowCacheEntry small;
    ASSERT_EQ(mCache.AllocateTile(small, 2), 244);
    EXPECT_EQ(small.mLayer, 1);
}

// A whole layer: its owners go unless one of them drew this frame.
TEST_F(EnvLightShadowCacheTest, AWholeLayerTakesOverItsCellsUnlessInUseThisFrame) {
    ASSERT_GE(NextFrame(), 0);
    ShadowCacheEntry a, b, layer;
    ASSERT_EQ(mCache.AllocateTile(a, 2), 244);
    ASSERT_EQ(mCache.AllocateTile(b, 1), 504);
    EXPECT_EQ(a.mLayer, 0);
    EXPECT_EQ(b.mLayer, 0);
    EXPECT_FALSE(mCache.AllocateLayer(layer, 0));
    EXPECT_TRUE(a.HasTile());
    NextFrame();
    ASSERT_TRUE(mCache.AllocateLayer(layer, 0));
    EXPECT_FALSE(a.HasTile());
    EXPECT_FALSE(b.HasTile());
    EXPECT_EQ(layer.mCellMask, 0xFFFF);
    EXPECT_FLOAT_EQ(layer.mEdge, 1.0f);
    EXPECT_EQ(mCache.GetCellsInUse(), 16);
    EXPECT_TRUE(mCache.AllocateLayer(layer, 0));  // kept, refreshed
    EXPECT_FALSE(mCache.AllocateLayer(layer, 16));
}

// Kind -1 makes no texture (id -1) and evicts everything; the statistics ring has 32 slots;
// Clear starts the frame count again.
TEST_F(EnvLightShadowCacheTest, NoKindNoTextureAndTheStatisticsRing) {
    ASSERT_GE(NextFrame(), 0);
    ShadowCacheEntry entry;
    ASSERT_EQ(mCache.AllocateTile(entry, 1), 504);
    mCache.RecordStatistics();
    EXPECT_FLOAT_EQ(mCache.GetStatistics(0).mUsedFraction, 4.0f / 256.0f);
    EXPECT_EQ(mCache.GetStatistics(0).mTiles[1], 1);
    for (int i = 1; i < EnvLightShadowCache::kStatisticsSlots; ++i)
        mCache.RecordStatistics();
    EXPECT_EQ(mCache.GetStatisticsSlot(), 0);  // round the ring

    EXPECT_EQ(NextFrame(-1), -1);
    EXPECT_EQ(mCache.GetTexture(), nullptr);
    EXPECT_FALSE(entry.HasTile());
    EXPECT_EQ(mCache.AllocateTile(entry, 2), 0);  // no cache to draw into
    EXPECT_GT(mCache.GetFrame(), 0);
    mCache.Clear();
    EXPECT_EQ(mCache.GetFrame(), 0);
}

// Released at shutdown, the cache makes a new texture at the next start-up's first frame, even
// with the same values (it would otherwise keep none and answer -1 ever after).
TEST_F(EnvLightShadowCacheTest, AfterReleaseTheNextFrameMakesANewTexture) {
    ASSERT_GE(NextFrame(), 0);
    mCache.Release();
    EXPECT_EQ(mCache.GetTexture(), nullptr);
    EXPECT_GE(NextFrame(), 0);
    EXPECT_NE(mCache.GetTexture(), nullptr);
}

// A key light's cascade state that goes gives its slices back: the cache keeps no entry that
// was freed (the program's cache, which the state's slots belong to).
TEST(EnvLightShadowCacheOwners, ACascadeStateThatGoesGivesItsSlicesBack) {
    LinearHeap heap(16 * 1024);
    FrameRenderTargets targets(heap, 256, 144, 1.0f);
    EnvLightShadowCache& cache = EnvLightShadowCache::Get();
    ASSERT_GE(cache.CreateOrKeep(targets, nullptr, eRenderTargetUsage_Depth16, 1024, 16, false), 0);
    const int32_t before = cache.GetCellsInUse();
    {
        auto state = std::make_unique<CascadeShadowState>();
        ASSERT_TRUE(cache.AllocateLayer(state->mCascades[0], 0));
        ASSERT_TRUE(cache.AllocateLayer(state->mCascades[1], 1));
        EXPECT_EQ(cache.GetCellsInUse(), before + 32);
    }
    EXPECT_EQ(cache.GetCellsInUse(), before);
    EXPECT_EQ(cache.GetLayerMask(0), 0u);
    cache.Release();
}

namespace {

// The cache's texture on the headless device, as the renderer runs it: each frame declares the
// cache (64 texels, 4 layers, 5 mips), gives out the frame's tiles, then the frame's targets
// are taken over and their execution begun and ended (the passes that would draw into the
// tiles are left out).
class EnvLightShadowCacheTextureTest : public testing::Test {
protected:
    static constexpr int32_t kLayers = 4;
    static constexpr uint32_t kMips = 5;

    void SetUp() override {
        BuildSurfaceFormatTable();
        RenderDevice::SetDeviceFactory(&MakeTestDevice);
        ASSERT_TRUE(RenderDevice::CreateDevice());
        ASSERT_TRUE(RenderDevice::CreateSwapChain(nullptr, 64, 64));
    }
    void TearDown() override {
        mCache.Release();
        RenderTargetPool::DestroyAll();
        RenderDevice::ResetTargets();
        RenderDevice::Shutdown();
        RenderDevice::SetDeviceFactory(nullptr);
        TestDevice() = nullptr;
    }

    struct FrameResult {
        bool mbBacked = false;         // the frame's cache target had the cache's texture
        uint32_t mZeroed[kMips] = {};  // by mip, the slices the frame zeroed (bit s: slice s)
        bool mbOtherClears = false;    // a clear of the cache to anything but zero
    };
    FrameResult RunFrame(int32_t kind, const std::function<void()>& tiles, bool written) {
        LinearHeap heap(64 * 1024);
        FrameRenderTargets uses(heap, 64, 64, 1.0f);
        const int32_t id = mCache.CreateOrKeep(uses, nullptr, kind, 64, kLayers, true);
        EXPECT_GE(id, 0);
        tiles();
        RenderTargetTable table;
        EXPECT_TRUE(table.Fill(heap, uses, ++mFrameNumber));
        const size_t before = TestDevice()->GetCurrentFrame().mClears.size();
        table.BeginExecute();
        if (written)
            table.GetWriteTexture(id, mFrameNumber);  // a pass binds the target for writing
        FrameResult result;
        result.mbBacked = table.Find(id) != nullptr && table.Find(id)->mpCurrent == mCache.GetTexture();
        const GpuFrameRecord record = TestDevice()->GetCurrentFrame();
        for (size_t i = before; i < record.mClears.size(); ++i) {
            const GpuClearRecord& clear = record.mClears[i];
            GpuViewDesc view;
            if (mCache.GetTexture() == nullptr || TestDevice()->GetViewResource(clear.mView) != mCache.GetTexture()->GetResource() ||
                !TestDevice()->GetViewDesc(clear.mView, &view))
                continue;
            const bool zero = clear.mColor[0] == 0.0f && clear.mColor[1] == 0.0f && clear.mColor[2] == 0.0f &&
                              clear.mColor[3] == 0.0f && clear.mDepth == 0.0f && clear.mStencil == 0;
            if (!zero || view.mSliceCount != 1 || view.mFirstMip >= kMips)
                result.mbOtherClears = true;
            else
                result.mZeroed[view.mFirstMip] |= 1u << view.mFirstSlice;
        }
        table.EndExecute();
        return result;
    }
    // Whether every byte of every mip of slice `slice` of the cache's texture is `value`.
    bool SliceHolds(int32_t slice, uint8_t value) const {
        const K3Texture* texture = mCache.GetTexture();
        if (texture == nullptr || !texture->HasGpuTexture())
            return false;
        for (uint32_t mip = 0; mip < kMips; ++mip) {
            const std::vector<uint8_t> bytes = TestDevice()->ReadSubresource(texture->GetResource(), mip + uint32_t(slice) * kMips);
            if (bytes.empty())
                return false;
            for (uint8_t b : bytes)
                if (b != value)
                    return false;
        }
        return true;
    }

    EnvLightShadowCache mCache;
    uint32_t mFrameNumber = 0;
};

}  // namespace

// Frame by frame, for the level-0 colour cache and a depth cache: no texture is made while no
// light holds a tile, unless a pass writes the target (then nothing is zeroed); a layer is
// zeroed, every mip of it, in the frame it first gets a tile, and never again while the texture
// lives (a layer given out again keeps what it holds, as it did when the whole texture was made
// zeroed); the texture made again (a lost device) zeroes every layer in use; the layers no
// light took are never written.
TEST_F(EnvLightShadowCacheTextureTest, ALayerIsZeroedInTheFrameItFirstHoldsATile) {
    for (const int32_t kind : {14, int32_t(eRenderTargetUsage_Depth16)}) {
        SCOPED_TRACE(kind);
        ShadowCacheEntry a, b, c, d;
        struct Step {
            const char* mpWhat;
            int32_t mKind;
            std::function<void()> mTiles;
            bool mbWritten;  // a pass of the frame writes the target
            bool mbBacked;
            uint32_t mZeroed;  // the slices zeroed, at every mip
        };
        const int32_t other = kind == 14 ? int32_t(eRenderTargetUsage_Depth16) : 14;
        const Step steps[] = {
            {"no light asks for a tile", kind, [] {}, false, false, 0},
            {"no tile, but a pass writes the target", kind, [] {}, true, true, 0},
            {"a quarter of layer 0", kind, [&] { ASSERT_GT(mCache.AllocateTile(a, 1), 0); }, false, true, 0x1},
            {"another quarter of layer 0", kind, [&] { ASSERT_GT(mCache.AllocateTile(b, 1), 0); }, false, true, 0},
            {"the whole of layer 2", kind, [&] { ASSERT_TRUE(mCache.AllocateLayer(c, 2)); }, false, true, 0x4},
            {"the tiles freed, then a cell of layer 0",
             kind,
             [&] {
                 for (ShadowCacheEntry* e : {&a, &b, &c})
                     mCache.FreeTile(*e);
                 ASSERT_GT(mCache.AllocateTile(d, 2), 0);
                 ASSERT_EQ(d.mLayer, 0);
             },
             false, true, 0},
            {"the texture made again", kind, [&] { mCache.GetTexture()->ReleaseDeviceObjects(); }, false, true, 0x5},
            {"a new kind: a new texture, no tile", other, [] {}, false, false, 0},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.mpWhat);
            const FrameResult result = RunFrame(step.mKind, step.mTiles, step.mbWritten);
            EXPECT_EQ(result.mbBacked, step.mbBacked);
            EXPECT_EQ(mCache.GetTexture()->HasGpuTexture(), step.mbBacked);
            EXPECT_FALSE(result.mbOtherClears);
            for (uint32_t mip = 0; mip < kMips; ++mip)
                EXPECT_EQ(result.mZeroed[mip], step.mZeroed) << "mip " << mip;
            if (step.mbBacked) {
                for (int32_t slice = 0; slice < kLayers; ++slice)
                    EXPECT_TRUE(SliceHolds(slice, (mCache.GetLayersInUse() & (1u << slice)) != 0
                                                      ? uint8_t(0)
                                                      : HeadlessDevice::kUninitialisedByte))
                        << "slice " << slice;
            }
        }
        EXPECT_FALSE(d.HasTile());  // evicted with the old texture
        mCache.Release();
    }
    EXPECT_EQ(TestDevice()->GetRefusedCount(), 0);
}
