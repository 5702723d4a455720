/*
 * Divides a camera's view volume into columns and rows of tiles and records for each tile the
 * depth span its light receivers occupy. The geometry lives in tiling space, the camera's view
 * space with z negated, where depth is a positive z running from the near to the far clip.
 * LightTileView::Build must succeed first, because LightTileGrid::Init takes its heap and grid
 * size from the view and keeps a pointer to it. AddReceiver then passes each sphere's box through
 * TileRange and widens the depth span of the tiles found, and BuildTileQuads comes last, turning
 * the finished spans into corner points. Both tile arrays are stored row by row.
 */
#include "render/lighting/shadow/LightTileView.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <new>

#include "core/console/ErrorMacros.h"
#include "core/memory/LinearHeap.h"
#include "scene/world/Camera.h"

namespace {

// A plane through three points with its unit normal turned towards `inside`.
Vector4 TilePlaneThrough(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& inside) {
    Vector3 n = Vector3::Cross(b - a, c - a);
    // Coinciding or collinear points leave a cross product too short to normalise, so +x stands in
    // for the normal.
    if (n.LengthSquared() < kNormalizeMinLengthSquared)
        n = Vector3{1.0f, 0.0f, 0.0f};
    n.Normalize();
    float d = -Vector3::Dot(n, a);
    // The winding of the three points therefore does not matter to callers: a point on the
    // `inside` side gets a positive distance.
    if (Vector3::Dot(n, inside) + d < 0.0f) {
        n = -n;
        d = -d;
    }
    return Vector4(n.x, n.y, n.z, d);
}

// A plane (row-vector points p' = p M) carried by M: its coefficients times the inverse of M.
Vector4 TransformTilePlane(const Vector4& plane, const Matrix4& inverse) {
    const float in[4] = {plane.x, plane.y, plane.z, plane.w};
    float out[4];
    // With p = p' * inverse, the plane equation in p' has as coefficient i the dot product of row
    // i of the inverse and the old plane.
    for (int i = 0; i < 4; ++i)
        out[i] = inverse.m[i][0] * in[0] + inverse.m[i][1] * in[1] + inverse.m[i][2] * in[2] + inverse.m[i][3] * in[3];
    // All four coefficients are divided by the normal's length, so that dot products with the
    // plane stay true distances.
    float length = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
    if (!(length * length >= kNormalizeMinLengthSquared))
        length = 1.0f;
    return Vector4(out[0] / length, out[1] / length, out[2] / length, out[3] / length);
}

// trunc or ceil of a quotient as a tile index; values outside the integer range (NaN too)
// count as the smallest integer.
int32_t TileIndexOf(double value) {
    // The test is negated because comparisons with NaN are false; casting such a value, or one out
    // of range, to an integer would be undefined.
    if (!(value >= double(INT_MIN) && value <= double(INT_MAX)))
        return INT_MIN;
    return int32_t(value);
}

}  // namespace

bool LightTileView::Build(LinearHeap& heap, int32_t columns, int32_t rows, Camera& camera) {
    *this = LightTileView();
    KV_FAIL_COND_V_MSG(columns <= 0 || rows <= 0, false, "Light tiles: an empty grid of %d x %d tiles", columns, rows);
    mpHeap = &heap;
    mpCamera = &camera;
    mNearClip = camera.GetNearClip();
    mFarClip = camera.GetFarClip();

    Matrix4 flip;
    flip.SetScale(1.0f, 1.0f, -1.0f);
    const Matrix4& view = camera.GetViewMatrix();
    mTilingView = view * flip;
    // The inverse of a product reverses its order, and the flip is its own inverse, so only the
    // view matrix needs inverting.
    mInverseTilingView = flip * MatrixInverse(view);
    mProjection = camera.GetProjectionMatrix();
    mViewProjection = mTilingView * mProjection;
    // The planes go from world to tiling space: their coefficients by the inverse of the
    // tiling view (its inverse's inverse, the tiling view itself, carries points back).
    const Vector4* worldPlanes = camera.GetFrustumPlanes();
    for (int i = 0; i < 6; ++i)
        mFrustumPlanes[i] = TransformTilePlane(worldPlanes[i], mInverseTilingView);

    mTanHalfFov = std::tan(camera.GetVerticalFOV() * 0.5f);
    mAspect = camera.GetAspectRatio();
    // The negated comparisons also turn away NaN, before either value can spread into the tile
    // sizes and planes.
    if (!(mTanHalfFov > 0.0f && std::isfinite(mTanHalfFov) && mAspect > 0.0f && std::isfinite(mAspect))) {
        KV_ERROR_MSG("Light tiles: the camera has no usable view angle (%g) or aspect (%g)", double(mTanHalfFov),
                     double(mAspect));
        *this = LightTileView();
        return false;
    }
    void* block = heap.Alloc(int32_t(sizeof(Tile)) * columns * rows, 4);
    KV_FAIL_COND_V_MSG(block == nullptr, false, "Light tiles: no room on the frame heap for %d tiles", columns * rows);
    mpTiles = static_cast<Tile*>(block);
    for (int32_t i = 0; i < columns * rows; ++i)
        new (&mpTiles[i]) Tile();
    // The grid size is stored only once the tiles exist; TileRange tests the column count before
    // dividing by it.
    mColumns = columns;
    mRows = rows;

    const Vector2 nearHalf = HalfExtentsAt(mNearClip);
    const Vector2 farHalf = HalfExtentsAt(mFarClip);
    mNearRect = Vector3{-nearHalf.x, -nearHalf.y, mNearClip};
    mFarRect = Vector3{-farHalf.x, -farHalf.y, mFarClip};
    // With 4 columns and a half width of 10, a tile is 5 wide and column 1 spans x from -5 to 0.
    mNearTileSize = Vector2{2.0f * nearHalf.x / float(columns), 2.0f * nearHalf.y / float(rows)};
    mFarTileSize = Vector2{2.0f * farHalf.x / float(columns), 2.0f * farHalf.y / float(rows)};

    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t c = 0; c < columns; ++c) {
            Tile& tile = mpTiles[c + r * columns];
            const float nx0 = mNearRect.x + float(c) * mNearTileSize.x, nx1 = nx0 + mNearTileSize.x;
            const float ny0 = mNearRect.y + float(r) * mNearTileSize.y, ny1 = ny0 + mNearTileSize.y;
            const float fx0 = mFarRect.x + float(c) * mFarTileSize.x, fx1 = fx0 + mFarTileSize.x;
            const float fy0 = mFarRect.y + float(r) * mFarTileSize.y, fy1 = fy0 + mFarTileSize.y;
            const float zn = mNearClip, zf = mFarClip;
            tile.mNearCentre = Vector3{(nx0 + nx1) * 0.5f, (ny0 + ny1) * 0.5f, zn};
            tile.mFarCentre = Vector3{(fx0 + fx1) * 0.5f, (fy0 + fy1) * 0.5f, zf};
            // The midpoint of the tile's axis lies between its four sides, so it can orient all of
            // their planes inwards.
            const Vector3 inside = (tile.mNearCentre + tile.mFarCentre) * 0.5f;
            // The planes are the sides at minimum x, maximum x, minimum y and maximum y. Near and
            // far ends have none, so depth must be tested separately.
            tile.mPlanes[0] = TilePlaneThrough({nx0, ny0, zn}, {nx0, ny1, zn}, {fx0, fy0, zf}, inside);
            tile.mPlanes[1] = TilePlaneThrough({nx1, ny0, zn}, {nx1, ny1, zn}, {fx1, fy0, zf}, inside);
            tile.mPlanes[2] = TilePlaneThrough({nx0, ny0, zn}, {nx1, ny0, zn}, {fx0, fy0, zf}, inside);
            tile.mPlanes[3] = TilePlaneThrough({nx0, ny1, zn}, {nx1, ny1, zn}, {fx0, fy1, zf}, inside);
        }
    }
    return true;
}

// Half width and half height grow linearly with depth: at depth 10, a tangent of 0.5 and an aspect
// of 2 give 10 by 5.
Vector2 LightTileView::HalfExtentsAt(float depth) const {
    const float halfHeight = depth * mTanHalfFov;
    return Vector2{halfHeight * mAspect, halfHeight};
}

// False means the box misses the clip range in depth. A box beside the frustum still returns true,
// but with a first index above the last, so loops over the range must accept an empty one.
bool LightTileView::TileRange(const TileSpaceBox& box, LightTileRange* pOut) const {
    *pOut = LightTileRange();
    if (mColumns <= 0 || mNearClip > box.mMax.z || box.mMin.z > mFarClip)
        return false;
    pOut->mNearZ = std::max(box.mMin.z, mNearClip);
    pOut->mFarZ = std::min(box.mMax.z, mFarClip);
    int32_t firstColumn = INT_MAX, lastColumn = INT_MIN, firstRow = INT_MAX, lastRow = INT_MIN;
    // A fixed x falls in different columns as the frustum widens, with its extremes at the two end
    // depths. With 4 columns and a half width equal to depth, x = 1 gives 3 at depth 2 and 2.5 at
    // depth 4.
    for (float depth : {pOut->mNearZ, pOut->mFarZ}) {
        const Vector2 half = HalfExtentsAt(depth);
        const double tileWidth = 2.0 * half.x / mColumns, tileHeight = 2.0 * half.y / mRows;
        firstColumn = std::min(firstColumn, TileIndexOf(std::trunc((box.mMin.x + half.x) / tileWidth)));
        // The last index is inclusive and rounded up, so the range errs on the large side: for
        // unit tiles and a half width of 2, x from -0.5 to 0.5 gives columns 1 to 3.
        lastColumn = std::max(lastColumn, TileIndexOf(std::ceil((box.mMax.x + half.x) / tileWidth)));
        firstRow = std::min(firstRow, TileIndexOf(std::trunc((box.mMin.y + half.y) / tileHeight)));
        lastRow = std::max(lastRow, TileIndexOf(std::ceil((box.mMax.y + half.y) / tileHeight)));
    }
    pOut->mFirstColumn = std::max(firstColumn, 0);
    pOut->mLastColumn = std::min(lastColumn, mColumns - 1);
    pOut->mFirstRow = std::max(firstRow, 0);
    pOut->mLastRow = std::min(lastRow, mRows - 1);
    return true;
}

// Start and direction must be in tiling space, like the planes. The result is a multiple of
// `direction`, a distance only if that is unit length; `pOut` stays untouched when false is
// returned.
bool LightTileView::ExitDistance(const Vector3& start, const Vector3& direction, float* pOut) const {
    bool found = false;
    float best = FLT_MAX;
    for (const Vector4& plane : mFrustumPlanes) {
        const Vector3 n{plane.x, plane.y, plane.z};
        const float along = Vector3::Dot(n, direction);
        const float side = Vector3::Dot(n, start) + plane.w;
        // Only planes that the start is inside of and the ray heads out through count. A side of 6
        // and an along of -2 give t = 3, and the smallest t wins.
        if (!(along < 0.0f) || !(side >= 0.0f))
            continue;
        const float t = -side / along;
        if (t >= 0.0f && t < best) {
            best = t;
            found = true;
        }
    }
    if (found)
        *pOut = best;
    return found;
}

bool LightTileGrid::Init(const LightTileView& view) {
    *this = LightTileGrid();
    KV_FAIL_COND_V_MSG(view.GetHeap() == nullptr || view.GetTileCount() <= 0, false, "Light tiles: a grid without a view");
    const int32_t count = view.GetTileCount();
    void* block = view.GetHeap()->Alloc(int32_t(sizeof(Tile)) * count, 4);
    KV_FAIL_COND_V_MSG(block == nullptr, false, "Light tiles: no room on the frame heap for %d receiver tiles", count);
    mpTiles = static_cast<Tile*>(block);
    for (int32_t i = 0; i < count; ++i) {
        Tile* tile = new (&mpTiles[i]) Tile();
        // The inverted span marks a tile as empty and lets the first receiver set both ends
        // through plain min and max.
        tile->mMinDepth = FLT_MAX;
        tile->mMaxDepth = -FLT_MAX;
    }
    // Only the address is kept, so the view must stay in place, and built, for as long as the grid
    // is used.
    mpView = &view;
    mColumns = view.GetColumns();
    mRows = view.GetRows();
    return true;
}

void LightTileGrid::AddReceiver(const Vector3& worldCentre, float radius) {
    if (mpTiles == nullptr)
        return;
    const Vector3 centre = mpView->GetTilingView().TransformPoint(worldCentre);
    // The sphere is widened to its bounding box, so tiles near the box's corners may be included
    // though the sphere misses them.
    const Vector3 extent{radius, radius, radius};
    LightTileRange range;
    if (!mpView->TileRange(TileSpaceBox{centre - extent, centre + extent}, &range))
        return;
    for (int32_t r = range.mFirstRow; r <= range.mLastRow; ++r) {
        for (int32_t c = range.mFirstColumn; c <= range.mLastColumn; ++c) {
            Tile& tile = mpTiles[c + r * mColumns];
            // One span per tile covers all its receivers, gaps included: depths 5 to 11 and then
            // 18 to 22 leave 5 to 22.
            tile.mMinDepth = std::min(tile.mMinDepth, range.mNearZ);
            tile.mMaxDepth = std::max(tile.mMaxDepth, range.mFarZ);
        }
    }
}

// Call this after the last AddReceiver, since a span widened later does not update the quads.
// Tiles without receivers are skipped and their quads left as they were.
void LightTileGrid::BuildTileQuads() {
    if (mpTiles == nullptr)
        return;
    for (int32_t r = 0; r < mRows; ++r) {
        for (int32_t c = 0; c < mColumns; ++c) {
            Tile& tile = mpTiles[c + r * mColumns];
            if (!tile.HasReceivers())
                continue;
            for (int end = 0; end < 2; ++end) {
                const float depth = end == 0 ? tile.mMinDepth : tile.mMaxDepth;
                const Vector2 half = mpView->HalfExtentsAt(depth);
                const float width = 2.0f * half.x / float(mColumns), height = 2.0f * half.y / float(mRows);
                const float x0 = float(c) * width - half.x, x1 = x0 + width;
                const float y0 = float(r) * height - half.y, y1 = y0 + height;
                Vector3* quad = end == 0 ? tile.mNearQuad : tile.mFarQuad;
                // Corners run around the rectangle's edge, in the same order at both ends, so
                // equal indices of the near and far quads lie on one tile edge.
                quad[0] = Vector3{x0, y0, depth};
                quad[1] = Vector3{x1, y0, depth};
                quad[2] = Vector3{x1, y1, depth};
                quad[3] = Vector3{x0, y1, depth};
            }
        }
    }
}
