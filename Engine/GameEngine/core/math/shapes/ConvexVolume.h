#pragma once
// ConvexVolume: a convex region bounded by up to twelve planes, used to ask how much of a
// screen tile's receiver box a shadow volume covers. A plane (n, d) keeps the points p with
// n . p + d >= 0.
//
// Hexahedra (the box given to SetSweptBox and ClipHexahedron) are eight corners: one face in
// winding order (0 1 2 3), then the opposite face with corner k + 4 across from corner k.
#include <cstdint>

#include "core/math/transforms/Matrix4.h"
#include "core/math/vectors/Vector3.h"
#include "core/math/vectors/Vector4.h"

class ConvexVolume {
public:
    // A box swept along a direction has six faces and, around its silhouette, up to six
    // more planes.
    static constexpr int32_t kMaxPlanes = 12;

    void Clear() { mPlaneCount = 0; }
    // The hull of the box and of the box moved by `distance` along the unit `direction`: the
    // box's faces that look back, the moved box's faces that look forward, and one plane
    // through each silhouette edge along the direction. `centre` lies inside the box.
    void SetSweptBox(const Vector3& centre, const Vector3 (&corners)[8], const Vector3& direction, float distance);
    // What a box hides from a point light: the box's faces that look at the light, and one
    // plane through the light and each edge of the box's outline seen from there, so the
    // volume widens away from the light. False, with nothing added, when the light lies
    // inside the box (it has no face that looks at the light). `centre` lies inside the box.
    bool SetPointLitBox(const Vector3& light, const Vector3& centre, const Vector3 (&corners)[8]);
    // Four side planes of a pyramid around a cone of `fullAngle` radians whose apex is the
    // frame's origin and whose axis is the frame's +z row (`frame` in row-vector form); a
    // `length` above 0 adds a cap across the axis there.
    void SetPyramid(const Matrix4& frame, float fullAngle, float length);
    // Adds a plane (kept points: n . p + d >= 0); false when the volume is full.
    bool AddPlane(const Vector3& normal, float d);

    // Clips the hexahedron by the volume. True, with the bounding box of what is inside, when
    // anything is left.
    bool ClipHexahedron(const Vector3 (&corners)[8], Vector3* pOutMin, Vector3* pOutMax) const;
    // True when the point lies inside every plane (within `tolerance`).
    bool Contains(const Vector3& point, float tolerance = 1e-5f) const;

    int32_t GetPlaneCount() const { return mPlaneCount; }
    const Vector4& GetPlane(int32_t index) const { return mPlanes[index]; }

private:
    Vector4 mPlanes[kMaxPlanes];
    int32_t mPlaneCount = 0;
};
