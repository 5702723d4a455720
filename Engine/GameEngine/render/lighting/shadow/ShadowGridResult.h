#pragma once
// ShadowGridResult: where one shadow volume meets the shadow receivers of a LightTileGrid,
// tile by tile: the part of the tile (fractions of its width and height, 0 at the left or
// bottom edge) and the depth range in which the volume cuts the tile's receiver box. Volumes
// are a caster's box swept along the light (AddSweptBox) or a cone from a light (AddCone),
// added by jobs; several jobs may add to one result at once: the clipping runs on the job's
// own data, and only the merges into the tiles take the result's lock (a run at a time).
#include <cstdint>

#include "core/math/vectors/Quaternion.h"
#include "core/math/vectors/Vector3.h"
#include "os/sync/CriticalSection.h"
#include "render/lighting/shadow/LightTileView.h"

class ShadowGridResult {
public:
    struct TileBounds {
        float mXMin, mYMin, mXMax, mYMax;
        float mDepthMin, mDepthMax;

        bool IsEmpty() const { return mDepthMax < 0.0f; }
    };
    static constexpr TileBounds kEmptyTile = {1.0f, 1.0f, -1.0f, -1.0f, 3.402823466e+38f, -1.0f};

    ShadowGridResult() = default;
    ShadowGridResult(const ShadowGridResult&) = delete;
    ShadowGridResult& operator=(const ShadowGridResult&) = delete;

    // Every tile empty; the world light direction turned into tiling space. False, with a
    // console line, without a grid or heap room.
    bool Init(const LightTileGrid& grid, const Vector3& worldLightDirection);

    // Adds the world-space box (centre and eight corners, in ConvexVolume's corner order)
    // swept along the light until it has left the view.
    void AddSweptBox(const Vector3& worldCentre, const Vector3 (&worldCorners)[8]);
    // Adds what the world-space box hides from a point light at `worldLight`: unlike a sweep
    // along one direction, it widens away from the light. A light inside the box's sphere
    // marks every receiver tile whole.
    void AddPointLitBox(const Vector3& worldLight, const Vector3& worldCentre, const Vector3 (&worldCorners)[8]);
    // Adds the cone of `fullAngle` radians from `position` along the light, its frame the
    // rotation and position (its cross axes the rotated -x and +y).
    void AddCone(const Quaternion& rotation, const Vector3& position, float fullAngle);

    // Tiles whose depth range meets [nearDepth, farDepth].
    int32_t CountTilesInDepthRange(float nearDepth, float farDepth) const;
    // Widens tile (column, row) by the tiling-space box's footprint in it.
    void MergeTileBounds(const TileSpaceBox& box, int32_t column, int32_t row);

    int32_t GetColumns() const { return mColumns; }
    int32_t GetRows() const { return mRows; }
    const TileBounds& GetTileBounds(int32_t index) const { return mpTileBounds[index]; }
    const Vector3& GetLightDirection() const { return mLightDirection; }
    const LightTileGrid* GetGrid() const { return mpGrid; }

private:
    // Clips the volume against every covered tile of the range and merges what is inside.
    void ClipIntoTiles(const class ConvexVolume& volume, const LightTileRange& range);

    const LightTileGrid* mpGrid = nullptr;
    const LightTileView* mpView = nullptr;
    CriticalSection mLock{4000};
    TileBounds* mpTileBounds = nullptr;
    Vector3 mLightDirection;
    int32_t mColumns = 0, mRows = 0;
};
