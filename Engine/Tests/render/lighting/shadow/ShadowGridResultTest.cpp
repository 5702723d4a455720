// Shadow grid results: empty tiles, a tile's footprint, swept boxes and cones clipped to the
// receivers' tiles, and batches of grid jobs released together or given up.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <vector>

#include "core/jobs/JobCompletionCounter.h"
#include "core/jobs/JobScheduler.h"
#include "core/memory/LinearHeap.h"
#include "render/lighting/shadow/LightTileView.h"
#include "render/lighting/shadow/ShadowGridJobs.h"
#include "render/lighting/shadow/ShadowGridResult.h"
#include "render/lighting/shadow/ShadowTileTestSupport.h"
#include "core/math/MathExpect.h"
#include "support/engine/JobTestSupport.h"

namespace shadow_grid_result_test {

using namespace shadow_tile_test;
using math_expect::Near;

// A caster: the world box round a tiling-space centre.
ShadowCasterJob CasterAt(float x, float y, float depth, float half) {
    // `half` is half the edge length. Corners k and k + 4 share x and y and lie 2 * half apart in
    // z, so the first four form one face and the last four the opposite one. mpResult isn't filled
    // in here: the batch tests point it at a result before scheduling, while the direct calls pass
    // only the centre and corners.
    ShadowCasterJob job;
    job.mCentre = TilePoint(x, y, depth);
    const Vector3 quad[4] = {{-half, -half, 0}, {half, -half, 0}, {half, half, 0}, {-half, half, 0}};
    for (int k = 0; k < 4; ++k) {
        job.mCorners[k] = job.mCentre + Vector3{quad[k].x, quad[k].y, -half};
        job.mCorners[k + 4] = job.mCentre + Vector3{quad[k].x, quad[k].y, half};
    }
    return job;
}

// Compares bit for bit, with no tolerance, so it passes only if both results took exactly the same
// extremes. The tile count comes from `a`, so `b` must be initialised from a grid of the same
// size.
bool SameTiles(const ShadowGridResult& a, const ShadowGridResult& b) {
    for (int32_t i = 0; i < a.GetColumns() * a.GetRows(); ++i) {
        if (std::memcmp(&a.GetTileBounds(i), &b.GetTileBounds(i), sizeof(ShadowGridResult::TileBounds)) != 0)
            return false;
    }
    return true;
}

// The set-up order matters: the view is built from the camera, the grid from the view, and the
// receivers go in before the tile quads are built. Results are initialised from the finished grid.
// The grid has 20 columns and 10 rows, which is where the 200 in the tests' loops comes from.
class ShadowGridResultTest : public JobTest {
protected:
    void SetUp() override {
        JobTest::SetUp();
        SetUpTileCamera(mCamera);
        ASSERT_TRUE(mView.Build(mHeap, 20, 10, mCamera));
        ASSERT_TRUE(mGrid.Init(mView));
        // Receivers: a wall of spheres at depth 40 across the middle rows.
        for (float x = -30.0f; x <= 30.0f; x += 2.0f)
            mGrid.AddReceiver(TilePoint(x, 0.0f, 40.0f), 2.0f);
        // The spheres stand 2 apart with radius 2, so they overlap into a wall without gaps, from
        // depth 38 to 42.
        mGrid.BuildTileQuads();
    }
    // The light shines away from the camera, along +depth.
    void InitResult(ShadowGridResult& result) { ASSERT_TRUE(result.Init(mGrid, TilePoint(0, 0, 1))); }

    // Declared first, so it is destroyed last and outlives the view built from it.
    LinearHeap mHeap{1 << 18};
    Camera mCamera;
    LightTileView mView;
    LightTileGrid mGrid;
};

TEST_F(ShadowGridResultTest, FreshResultIsEmpty) {
    ShadowGridResult result;
    InitResult(result);
    EXPECT_TRUE(Near(result.GetLightDirection(), {0, 0, 1}, 1e-6f));
    // Any tile would do; 77 is column 17 of row 3. Its bounds are inverted, minimum 1 above
    // maximum -1, so a union by min and max takes the first footprint in 0..1 unchanged.
    const ShadowGridResult::TileBounds& tile = result.GetTileBounds(77);
    EXPECT_EQ(tile.mXMin, 1.0f);
    EXPECT_EQ(tile.mYMin, 1.0f);
    EXPECT_EQ(tile.mXMax, -1.0f);
    EXPECT_EQ(tile.mYMax, -1.0f);
    EXPECT_EQ(tile.mDepthMin, FLT_MAX);
    EXPECT_EQ(tile.mDepthMax, -1.0f);
    for (float nearDepth : {0.0f, 1.0f, 40.0f, 99.0f})
        EXPECT_EQ(result.CountTilesInDepthRange(nearDepth, nearDepth + 10.0f), 0);
}

TEST_F(ShadowGridResultTest, FootprintOfABoxInATile) {
    ShadowGridResult result;
    InitResult(result);
    const float depth = 40.0f, tan = TanHalfFov(mCamera);
    // The view is twice as wide as high, so w and h both come to halfH / 5 and the tiles are
    // square. Column 10 starts at -halfW + 10 * w = 0 and row 5 at 0 too, which puts the tile's
    // lower left corner on the view axis.
    const float halfH = depth * tan, halfW = 2 * halfH, w = 2 * halfW / 20, h = 2 * halfH / 10;
    const int32_t c = 10, r = 5;
    const float left = -halfW + c * w, bottom = -halfH + r * h;
    struct Case {
        const char* name;
        TileSpaceBox box;
        float xMin, yMin, xMax, yMax;
    };
    // Bounds are fractions of the tile. The first box overshoots it by 5 on every side and must be
    // clamped to 0..1; the second spans half of w and h, hence 0.5. Both boxes are flat, at depth
    // 40.
    const Case cases[] = {
        {"the whole tile and more", {{left - 5, bottom - 5, depth}, {left + w + 5, bottom + h + 5, depth}}, 0, 0, 1, 1},
        {"its lower left quarter", {{left, bottom, depth}, {left + w / 2, bottom + h / 2, depth}}, 0, 0, 0.5f, 0.5f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A fresh result for each case, since merging is a union and the first case's full tile
        // would hide the second's quarter.
        ShadowGridResult one;
        InitResult(one);
        one.MergeTileBounds(k.box, c, r);
        // Tiles are stored row by row: 10 + 5 * 20 = 110.
        const ShadowGridResult::TileBounds& tile = one.GetTileBounds(c + r * 20);
        EXPECT_NEAR(tile.mXMin, k.xMin, 1e-5f);
        EXPECT_NEAR(tile.mYMin, k.yMin, 1e-5f);
        EXPECT_NEAR(tile.mXMax, k.xMax, 1e-5f);
        EXPECT_NEAR(tile.mYMax, k.yMax, 1e-5f);
        EXPECT_FLOAT_EQ(tile.mDepthMin, depth);
        EXPECT_EQ(one.CountTilesInDepthRange(0, 100), 1);
    }
}

TEST_F(ShadowGridResultTest, SweptBoxesMarkOnlyReceiverTilesTheyShadow) {
    struct Case {
        const char* name;
        ShadowCasterJob caster;
        int32_t minTiles, maxTiles;
    };
    // The first caster spans -0.5 to 1.5 in x and y, across the tile edges at 0, so up to four
    // tiles meet under its shadow. The last spans y 29 to 31, and a straight sweep along depth
    // never brings it down to the wall.
    const Case cases[] = {
        {"a caster before the wall", CasterAt(0.5f, 0.5f, 10.0f, 1.0f), 1, 4},
        {"a caster beyond the far clip: never leaves the view", CasterAt(0.0f, 0.0f, 150.0f, 1.0f), 0, 0},
        {"a caster above the wall's rows", CasterAt(0.5f, 30.0f, 10.0f, 1.0f), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShadowGridResult result;
        InitResult(result);
        result.AddSweptBox(c.caster.mCentre, c.caster.mCorners);
        int32_t marked = 0;
        for (int32_t i = 0; i < 200; ++i) {
            const ShadowGridResult::TileBounds& tile = result.GetTileBounds(i);
            if (tile.IsEmpty())
                continue;
            ++marked;
            EXPECT_TRUE(mGrid.GetTile(i).HasReceivers()) << i;  // never a tile without receivers
            // Depths are those of the receivers, 40 plus or minus the radius 2, not those of the
            // sweep, which starts at the caster near depth 9.
            EXPECT_GE(tile.mDepthMin, 38.0f - 1e-3f);
            EXPECT_LE(tile.mDepthMax, 42.0f + 1e-3f);
            EXPECT_LE(tile.mXMin, tile.mXMax);
        }
        EXPECT_GE(marked, c.minTiles);
        EXPECT_LE(marked, c.maxTiles);
        // The range 0 to 100 takes in the whole wall, so the count must agree with the tiles found
        // by IsEmpty.
        EXPECT_EQ(result.CountTilesInDepthRange(0, 100), marked);
    }
}

// A point light close before a box: the box's shadow on the wall at depth 40 is seven times
// the box's size, and the tiles take all of it, not only the box's width swept straight on.
TEST_F(ShadowGridResultTest, APointLitBoxMarksItsWidenedShadow) {
    const ShadowCasterJob caster = CasterAt(0.0f, 0.0f, 10.0f, 1.0f);
    const Vector3 light = TilePoint(0, 0, 5);
    struct Case {
        const char* name;
        Vector3 light;
        float x, y;  // a wall point and whether the footprint holds it
        bool held;
    };
    // The light is 5 before the box's centre and 35 before the wall, so the half size 1 grows to 7
    // there. The box's nearest face, only 4 from the light, throws 35 / 4 = 8.75. Points at 6.9
    // are therefore inside and 12.5 is outside, while a straight sweep would reach only 1.
    const Case cases[] = {
        {"the point behind the box's corner", light, 6.9f, 6.9f, true},
        {"the point behind the middle of its side", light, -6.9f, 0.5f, true},
        {"beside the shadow", light, 12.5f, 0.5f, false},
        {"the light at the box: every receiver tile", caster.mCentre, 30.0f, 0.5f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShadowGridResult result;
        ASSERT_TRUE(result.Init(mGrid, TilePoint(0, 0, 1)));
        result.AddPointLitBox(c.light, caster.mCentre, caster.mCorners);
        EXPECT_EQ(FootprintHolds(result, mCamera, c.x, c.y, 40.0f), c.held);
        for (int32_t i = 0; i < 200; ++i)  // never a tile without receivers
            EXPECT_TRUE(result.GetTileBounds(i).IsEmpty() || mGrid.GetTile(i).HasReceivers()) << i;
    }
}

TEST_F(ShadowGridResultTest, ConeMarksTheTilesRoundItsAxis) {
    ShadowGridResult result;
    InitResult(result);
    // Half a turn round y: the cone's +z axis points down world -z, along the light.
    const Quaternion rotation(0.0f, 1.0f, 0.0f, 0.0f);
    result.AddCone(rotation, TilePoint(0, 0, 2), 0.2f);
    int32_t marked = 0;
    for (int32_t i = 0; i < 200; ++i)
        marked += result.GetTileBounds(i).IsEmpty() ? 0 : 1;
    // The apex is on the view axis, so the marks gather round the centre of the grid. Tile 0 is
    // the lower left corner, far from the axis, and must stay empty.
    EXPECT_GT(marked, 0);
    EXPECT_LT(marked, 12);
    EXPECT_TRUE(result.GetTileBounds(0).IsEmpty());
}

TEST_F(ShadowGridResultTest, JobsOnOneTileGiveTheUnionInAnyOrder) {
    // The casters overlap: `a` spans x 0 to 1 and `b` 0.8 to 1.6, so they share tiles and each
    // widens the other's bounds. A merge in which the last writer wins would give different
    // results for the two orders.
    const ShadowCasterJob a = CasterAt(0.5f, 0.5f, 10.0f, 0.5f), b = CasterAt(1.2f, 0.2f, 12.0f, 0.4f);
    ShadowGridResult forward, backward;
    InitResult(forward);
    InitResult(backward);
    forward.AddSweptBox(a.mCentre, a.mCorners);
    forward.AddSweptBox(b.mCentre, b.mCorners);
    backward.AddSweptBox(b.mCentre, b.mCorners);
    backward.AddSweptBox(a.mCentre, a.mCorners);
    EXPECT_TRUE(SameTiles(forward, backward));

    // Many copies of both on the workers, through one batch.
    JobScheduler scheduler(4);
    ShadowGridResult parallel;
    InitResult(parallel);
    JobCompletionCounter counter;
    counter.Init();
    // Filled completely before any address is handed to the batch, because a growing vector would
    // move the jobs. It must also stay alive until the wait below has returned.
    std::vector<ShadowCasterJob> jobs;
    // Sixteen copies of each caster must equal one of each, as merging the same footprint again
    // changes nothing.
    for (int i = 0; i < 32; ++i)
        jobs.push_back(i % 2 == 0 ? a : b);
    ShadowGridBatch batch;
    batch.Begin(&scheduler, &counter);
    for (ShadowCasterJob& job : jobs) {
        job.mpResult = &parallel;
        batch.ScheduleSweptBox(&job);
    }
    // Scheduling only parks the jobs; they count as in flight before Fire releases them.
    EXPECT_EQ(batch.GetInFlight(), 32);
    batch.Fire();
    EXPECT_TRUE(counter.Wait(5000));
    EXPECT_EQ(batch.GetInFlight(), 0);
    // The tiles are read only after the wait, when no worker is still merging into them.
    EXPECT_TRUE(SameTiles(forward, parallel));
}

TEST_F(ShadowGridResultTest, GivingUpABatchCompletesOnlyItsOwnJobs) {
    JobScheduler scheduler(2);
    JobCompletionCounter counter;  // shared by both batches
    counter.Init();
    ShadowGridResult result;
    InitResult(result);
    std::vector<ShadowCasterJob> jobs(5, CasterAt(0.5f, 0.5f, 10.0f, 1.0f));
    for (ShadowCasterJob& job : jobs)
        job.mpResult = &result;
    ShadowGridBatch dropped, kept;
    dropped.Begin(&scheduler, &counter);
    kept.Begin(&scheduler, &counter);
    for (int i = 0; i < 3; ++i)
        dropped.ScheduleSweptBox(&jobs[i]);
    for (int i = 3; i < 5; ++i)
        kept.ScheduleSweptBox(&jobs[i]);
    EXPECT_EQ(counter.GetPending(), 5);
    // Takes the batch's own three jobs off the shared counter, 5 - 3 = 2, without running them.
    // Resetting the counter instead would let a waiter go on while the other two were still due.
    dropped.Abandon();
    // The other batch's two jobs are still counted: the counter is not idle.
    EXPECT_EQ(counter.GetPending(), 2);
    EXPECT_FALSE(counter.IsEventSet());
    EXPECT_EQ(result.CountTilesInDepthRange(0, 100), 0);  // nothing ran
    kept.Fire();
    EXPECT_TRUE(counter.Wait(5000));
    EXPECT_TRUE(counter.IsEventSet());
    EXPECT_GT(result.CountTilesInDepthRange(0, 100), 0);

    // Given up alone, three parked jobs leave the counter idle without running.
    ShadowGridResult untouched;
    InitResult(untouched);
    ShadowGridBatch alone;
    alone.Begin(&scheduler, &counter);
    for (int i = 0; i < 3; ++i) {
        // The three abandoned jobs can be retargeted and scheduled again because no batch holds
        // them any more.
        jobs[i].mpResult = &untouched;
        alone.ScheduleSweptBox(&jobs[i]);
    }
    alone.Abandon();
    EXPECT_EQ(counter.GetPending(), 0);
    EXPECT_TRUE(counter.IsEventSet());
    // A zero timeout succeeds only if the counter is already idle.
    EXPECT_TRUE(counter.Wait(0));
    EXPECT_EQ(untouched.CountTilesInDepthRange(0, 100), 0);
}

}  // namespace shadow_grid_result_test
