/*
 * Works out which tiles of a light grid a shadow volume covers, and how much of each. Init must
 * succeed first; until then the Add methods return without effect. An Add method moves its volume
 * into tiling space, bounds the part that can matter in the view with a box, turns that box into a
 * tile range and normally passes the convex volume on to ClipIntoTiles. There it is clipped
 * against the tiles that hold receivers, and MergeTileBounds takes in the pieces. Merging only
 * ever widens a tile, so the order in which jobs add their volumes does not matter.
 */
#include "render/lighting/shadow/ShadowGridResult.h"

#include <algorithm>
#include <cmath>

#include "core/console/ErrorMacros.h"
#include "core/math/shapes/ConvexVolume.h"
#include "core/math/transforms/Matrix4.h"
#include "core/memory/LinearHeap.h"

namespace {

void GrowTileSpaceBox(TileSpaceBox& box, const Vector3& p) {
    box.mMin = Vector3{std::min(box.mMin.x, p.x), std::min(box.mMin.y, p.y), std::min(box.mMin.z, p.z)};
    box.mMax = Vector3{std::max(box.mMax.x, p.x), std::max(box.mMax.y, p.y), std::max(box.mMax.z, p.z)};
}

}  // namespace

bool ShadowGridResult::Init(const LightTileGrid& grid, const Vector3& worldLightDirection) {
    KV_FAIL_COND_V_MSG(grid.GetView() == nullptr || grid.GetView()->GetHeap() == nullptr, false,
                       "Shadow grid: a result without a tile grid");
    const int32_t count = grid.GetColumns() * grid.GetRows();
    void* block = grid.GetView()->GetHeap()->Alloc(int32_t(sizeof(TileBounds)) * count, 4);
    KV_FAIL_COND_V_MSG(block == nullptr, false, "Shadow grid: no room on the frame heap for %d tiles", count);
    mpTileBounds = static_cast<TileBounds*>(block);
    // An empty tile has its minima above its maxima, so the first merge replaces both without a
    // special case.
    std::fill(mpTileBounds, mpTileBounds + count, kEmptyTile);
    mpGrid = &grid;
    mpView = grid.GetView();
    mColumns = grid.GetColumns();
    mRows = grid.GetRows();
    mLightDirection = mpView->GetTilingView().TransformVector(worldLightDirection);
    // Unit length lets the exit distance t serve as a plain multiplier of this direction in the
    // Add methods.
    mLightDirection.SetLength(1.0f);
    return true;
}

void ShadowGridResult::AddSweptBox(const Vector3& worldCentre, const Vector3 (&worldCorners)[8]) {
    if (mpTileBounds == nullptr)
        return;
    const Matrix4& tiling = mpView->GetTilingView();
    const Vector3 p = tiling.TransformPoint(worldCentre);
    float t = 0.0f;
    if (!mpView->ExitDistance(p, mLightDirection, &t))
        return;  // the sweep never leaves the view
    // At t only the centre has left the view, so the sweep is lengthened by twice the
    // centre-to-corner distance for the part trailing behind. Half extents of 1, 2 and 2 give a
    // radius of 3, and t grows by 6. A world length is added to a tiling-space one here, which
    // relies on the tiling view not scaling.
    t += 2.0f * (worldCorners[0] - worldCentre).Length();
    Vector3 corners[8];
    TileSpaceBox box{p, p};
    // The sweep is the hull of the eight corners and their copies moved by t, so these sixteen
    // points are enough to bound it.
    for (int i = 0; i < 8; ++i) {
        corners[i] = tiling.TransformPoint(worldCorners[i]);
        GrowTileSpaceBox(box, corners[i]);
        GrowTileSpaceBox(box, corners[i] + mLightDirection * t);
    }
    LightTileRange range;
    if (!mpView->TileRange(box, &range))
        return;
    ConvexVolume volume;
    volume.SetSweptBox(p, corners, mLightDirection, t);
    ClipIntoTiles(volume, range);
}

void ShadowGridResult::AddPointLitBox(const Vector3& worldLight, const Vector3& worldCentre,
                                      const Vector3 (&worldCorners)[8]) {
    if (mpTileBounds == nullptr)
        return;
    const Matrix4& tiling = mpView->GetTilingView();
    const Vector3 light = tiling.TransformPoint(worldLight), centre = tiling.TransformPoint(worldCentre);
    Vector3 corners[8];
    for (int i = 0; i < 8; ++i)
        corners[i] = tiling.TransformPoint(worldCorners[i]);
    // Every hidden point is light + s x (b - light) for a point b of the box and s >= 1. Its
    // distance from the eye (the origin) is at least s x nearest - |light|, so past `reach`
    // it has left the view, and up to there the box's corners and their copies pushed out
    // to that scale bound it.
    const float nearest = (centre - light).Length() - (corners[0] - centre).Length();
    ConvexVolume volume;
    // A light 2 units from the centre of a box whose corners lie 3 away gives nearest = -1 and
    // ends up here. Writing the test negated sends a NaN distance the same way.
    if (!(nearest > 0.0f) || !volume.SetPointLitBox(light, centre, corners)) {
        // The light is at the box: its shadow may fall anywhere.
        CriticalSectionGuard guard(mLock);
        for (int32_t i = 0; i < mColumns * mRows; ++i) {
            const LightTileGrid::Tile& tile = mpGrid->GetTile(i);
            if (!tile.HasReceivers())
                continue;
            TileBounds& bounds = mpTileBounds[i];
            // The fractions can be overwritten, since nothing is wider than the whole tile, but
            // the depths must still be merged with what other volumes left there.
            bounds = {0.0f, 0.0f, 1.0f, 1.0f, std::min(bounds.mDepthMin, tile.mMinDepth),
                      std::max(bounds.mDepthMax, tile.mMaxDepth)};
        }
        return;
    }
    const Vector2 farHalf = mpView->HalfExtentsAt(mpView->GetFarClip());
    // The distance from the eye to a far corner of the view, beyond which nothing is visible.
    const float viewReach = Vector3{farHalf.x, farHalf.y, mpView->GetFarClip()}.Length();
    // Solves s x nearest - |light| = viewReach for s. With viewReach 100, a light 20 from the eye
    // and nearest 4, the scale is 30. The floor of 1 keeps the pushed-out corners from falling
    // back towards the light.
    const float scale = std::max(1.0f, (viewReach + light.Length()) / nearest);
    TileSpaceBox box{centre, centre};
    for (const Vector3& corner : corners) {
        GrowTileSpaceBox(box, corner);
        GrowTileSpaceBox(box, light + (corner - light) * scale);
    }
    LightTileRange range;
    if (!mpView->TileRange(box, &range))
        return;
    ClipIntoTiles(volume, range);
}

void ShadowGridResult::AddCone(const Quaternion& rotation, const Vector3& position, float fullAngle) {
    if (mpTileBounds == nullptr)
        return;
    const Matrix4& tiling = mpView->GetTilingView();
    const Vector3 p = tiling.TransformPoint(position);
    float t = 0.0f;
    if (!mpView->ExitDistance(p, mLightDirection, &t))
        return;
    // The cap's radius at distance t: a full angle of 90 degrees gives tan(45) = 1, so the radius
    // equals t. The angle must stay below pi, where the tangent grows without bound.
    const float radius = std::tan(fullAngle * 0.5f) * t;
    Matrix4 placement;
    placement.SetRotationTranslation(rotation, position);
    // The placement applies first, taking the cone's own space to the world, and the tiling view
    // second.
    const Matrix4 frame = placement * tiling;
    Vector3 across[2] = {frame.TransformVector(Vector3{-1.0f, 0.0f, 0.0f}), frame.TransformVector(Vector3{0.0f, 1.0f, 0.0f})};
    across[0].SetLength(1.0f);
    across[1].SetLength(1.0f);
    const Vector3 cap = p + mLightDirection * t;
    const Vector3 capPoints[4] = {cap + across[0] * radius, cap - across[0] * radius, cap + across[1] * radius,
                                  cap - across[1] * radius};
    TileSpaceBox box{p, p};
    GrowTileSpaceBox(box, cap);
    for (const Vector3& q : capPoints) {
        GrowTileSpaceBox(box, q);
        Vector3 ray = q - p;
        ray.SetLength(1.0f);
        for (int32_t i = 0; i < 6; ++i) {
            const Vector4& plane = mpView->GetFrustumPlane(i);
            const Vector3 n{plane.x, plane.y, plane.z};
            const float along = Vector3::Dot(n, ray), side = Vector3::Dot(n, p) + plane.w;
            // Frustum normals point inwards, so this picks planes that p is inside of and the ray
            // is heading out through. The distance to the plane is side + s x along, which is zero
            // at s = -side / along: side 6 and along -0.5 give 12.
            if (along < 0.0f && side >= 0.0f) {
                const float exit = -side / along;
                if (exit >= 0.0f)
                    GrowTileSpaceBox(box, p + ray * exit);
            }
        }
    }
    LightTileRange range;
    if (!mpView->TileRange(box, &range))
        return;
    ConvexVolume volume;
    volume.SetPyramid(frame, fullAngle, 0.0f);
    ClipIntoTiles(volume, range);
}

void ShadowGridResult::ClipIntoTiles(const ConvexVolume& volume, const LightTileRange& range) {
    // Clip on the job's own data, then merge a run of tiles under one lock: the jobs of one
    // light all write one result.
    constexpr int32_t kMergeRun = 64;
    struct PendingMerge {
        TileSpaceBox box;
        int32_t column, row;
    } pending[kMergeRun];
    int32_t count = 0;
    // Empties the pending run into the result. The lock is held for the whole run because
    // MergeTileBounds takes none itself.
    auto flush = [&] {
        CriticalSectionGuard guard(mLock);
        for (int32_t i = 0; i < count; ++i)
            MergeTileBounds(pending[i].box, pending[i].column, pending[i].row);
        count = 0;
    };
    for (int32_t r = range.mFirstRow; r <= range.mLastRow; ++r) {
        for (int32_t c = range.mFirstColumn; c <= range.mLastColumn; ++c) {
            const LightTileGrid::Tile& tile = mpGrid->GetTile(c + r * mColumns);
            if (!tile.HasReceivers())
                continue;
            const Vector3 receiverBox[8] = {tile.mNearQuad[0], tile.mNearQuad[1], tile.mNearQuad[2], tile.mNearQuad[3],
                                            tile.mFarQuad[0],  tile.mFarQuad[1],  tile.mFarQuad[2],  tile.mFarQuad[3]};
            // The slot is claimed only when count goes up below, so a tile the volume misses
            // leaves it free for the next one.
            PendingMerge& merge = pending[count];
            if (!volume.ClipHexahedron(receiverBox, &merge.box.mMin, &merge.box.mMax))
                continue;
            merge.column = c;
            merge.row = r;
            // Flushing at 64 keeps the index above within the array. A volume that meets 150 tiles
            // takes the lock three times, for 64, 64 and 22 merges.
            if (++count == kMergeRun)
                flush();
        }
    }
    if (count > 0)
        flush();
}

// Both ends are inclusive: against [10, 20] a tile spanning 5 to 12 counts and one spanning 5 to 9
// does not. It reads the tiles without the lock, so the jobs adding to this result must have
// finished.
int32_t ShadowGridResult::CountTilesInDepthRange(float nearDepth, float farDepth) const {
    if (mRows <= 0 || mpTileBounds == nullptr)
        return 0;
    int32_t count = 0;
    for (int32_t i = 0; i < mColumns * mRows; ++i) {
        if (mpTileBounds[i].mDepthMin <= farDepth && mpTileBounds[i].mDepthMax >= nearDepth)
            ++count;
    }
    return count;
}

void ShadowGridResult::MergeTileBounds(const TileSpaceBox& box, int32_t column, int32_t row) {
    if (mpTileBounds == nullptr || column < 0 || column >= mColumns || row < 0 || row >= mRows)
        return;
    float xMin = 1.0f, xMax = 0.0f, yMin = 1.0f, yMax = 0.0f;
    // A tile's width and height depend on depth, so the footprint is taken at both ends of the box
    // and the wider outcome kept. With 16 columns and a half width of 8, column 3 starts at -5 and
    // is 1 wide, so x from -4.75 to -4.5 covers 0.25 to 0.5. Where the half width is 16, the same
    // x gives 2.625 to 2.75, and the union runs from 0.25 to 2.75.
    for (float depth : {box.mMin.z, box.mMax.z}) {
        const Vector2 half = mpView->HalfExtentsAt(depth);
        const float width = 2.0f * half.x / float(mColumns), height = 2.0f * half.y / float(mRows);
        const float left = -half.x + float(column) * width, bottom = -half.y + float(row) * height;
        xMin = std::min(xMin, (box.mMin.x - left) / width);
        xMax = std::max(xMax, (box.mMax.x - left) / width);
        yMin = std::min(yMin, (box.mMin.y - bottom) / height);
        yMax = std::max(yMax, (box.mMax.y - bottom) / height);
    }
    TileBounds& bounds = mpTileBounds[column + row * mColumns];
    // Clamping comes before the merge, so a box reaching past the tile, such as the 2.75 above,
    // counts as touching its edge at 1.
    bounds.mXMin = std::min(bounds.mXMin, std::clamp(xMin, 0.0f, 1.0f));
    bounds.mYMin = std::min(bounds.mYMin, std::clamp(yMin, 0.0f, 1.0f));
    bounds.mXMax = std::max(bounds.mXMax, std::clamp(xMax, 0.0f, 1.0f));
    bounds.mYMax = std::max(bounds.mYMax, std::clamp(yMax, 0.0f, 1.0f));
    bounds.mDepthMin = std::min(bounds.mDepthMin, box.mMin.z);
    bounds.mDepthMax = std::max(bounds.mDepthMax, box.mMax.z);
}
