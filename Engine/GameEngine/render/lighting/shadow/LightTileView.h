#pragma once
// LightTileView and LightTileGrid: a camera view split into columns x rows screen tiles for
// tiled shadow and light culling. Both live on the frame heap, are built on the main thread
// and are only read by the jobs that use them.
//
// Tiling space is the camera's view space with z flipped (view x scale (1, 1, -1)), so depths
// in front of the camera are positive. Tile (c, r) has index c + r x columns; column 0 is at
// the left (smallest x), row 0 at the bottom (smallest y).
#include <cstdint>

#include "core/math/transforms/Matrix4.h"
#include "core/math/vectors/Vector2.h"
#include "core/math/vectors/Vector3.h"
#include "core/math/vectors/Vector4.h"

class Camera;
class LinearHeap;

// Columns and rows of the tiles a tiling-space box touches, with its depth range clipped to
// the view. Empty when first > last on either axis.
struct LightTileRange {
    int32_t mFirstColumn = 0, mLastColumn = -1;
    int32_t mFirstRow = 0, mLastRow = -1;
    float mNearZ = 0.0f, mFarZ = 0.0f;

    bool IsEmpty() const { return mFirstColumn > mLastColumn || mFirstRow > mLastRow; }
};

// A box in tiling space.
struct TileSpaceBox {
    Vector3 mMin;
    Vector3 mMax;
};

class LightTileView {
public:
    struct Tile {
        // Left, right, bottom and top side of the tile's sub-frustum: unit inward normals,
        // w = -(n . point).
        Vector4 mPlanes[4];
        Vector3 mNearCentre;  // (x, y, near depth)
        Vector3 mFarCentre;   // (x, y, far depth)
    };

    // Builds the view of `camera` on `heap`. False, with a console line, for an empty grid or
    // when the heap has no room; the view is then empty (no tiles).
    bool Build(LinearHeap& heap, int32_t columns, int32_t rows, Camera& camera);

    // Half width and half height of the view at a tiling-space depth.
    Vector2 HalfExtentsAt(float depth) const;
    // The tiles a tiling-space box touches. False when it lies wholly before the near clip or
    // beyond the far clip.
    bool TileRange(const TileSpaceBox& box, LightTileRange* pOut) const;
    // The exit distance along `direction` (tiling space) from a point inside the frustum:
    // the smallest t >= 0 at which the ray leaves through a plane it starts inside. False
    // when no plane gives one (the ray never leaves).
    bool ExitDistance(const Vector3& start, const Vector3& direction, float* pOut) const;

    LinearHeap* GetHeap() const { return mpHeap; }
    Camera* GetCamera() const { return mpCamera; }
    int32_t GetColumns() const { return mColumns; }
    int32_t GetRows() const { return mRows; }
    int32_t GetTileCount() const { return mColumns * mRows; }
    const Tile& GetTile(int32_t index) const { return mpTiles[index]; }
    const Matrix4& GetTilingView() const { return mTilingView; }
    const Matrix4& GetInverseTilingView() const { return mInverseTilingView; }
    const Matrix4& GetViewProjection() const { return mViewProjection; }
    const Vector4& GetFrustumPlane(int32_t index) const { return mFrustumPlanes[index]; }
    float GetNearClip() const { return mNearClip; }
    float GetFarClip() const { return mFarClip; }

private:
    LinearHeap* mpHeap = nullptr;
    Tile* mpTiles = nullptr;
    Camera* mpCamera = nullptr;
    Vector4 mFrustumPlanes[6];
    Matrix4 mTilingView, mProjection, mViewProjection, mInverseTilingView;
    float mNearClip = 0.0f, mFarClip = 0.0f;
    float mTanHalfFov = 0.0f, mAspect = 1.0f;
    Vector3 mNearRect, mFarRect;  // left x, bottom y, depth
    Vector2 mNearTileSize, mFarTileSize;
    int32_t mColumns = 0, mRows = 0;
};

class LightTileGrid {
public:
    struct Tile {
        float mMinDepth;  // largest float until a receiver covers the tile
        float mMaxDepth;  // most negative float: no receiver
        Vector3 mNearQuad[4];  // (x0 y0) (x1 y0) (x1 y1) (x0 y1) at the minimum depth
        Vector3 mFarQuad[4];   // the same at the maximum depth

        bool HasReceivers() const { return !(mMaxDepth < 0.0f); }
    };

    // Tiles of the view's size on its heap, none covered. False when the view has no tiles
    // or the heap has no room.
    bool Init(const LightTileView& view);
    // Widens the depth range of every tile the world-space sphere covers, from the near clip
    // at the closest.
    void AddReceiver(const Vector3& worldCentre, float radius);
    // Corner quads at both ends of each covered tile's depth range.
    void BuildTileQuads();

    const LightTileView* GetView() const { return mpView; }
    int32_t GetColumns() const { return mColumns; }
    int32_t GetRows() const { return mRows; }
    const Tile& GetTile(int32_t index) const { return mpTiles[index]; }

private:
    const LightTileView* mpView = nullptr;
    Tile* mpTiles = nullptr;
    int32_t mColumns = 0, mRows = 0;
};
