#include "core/math/shapes/OrientedShapeTests.h"

#include <algorithm>
#include <cmath>

#include "core/math/shapes/BoundingBox.h"
#include "core/math/shapes/Sphere.h"
#include "core/math/transforms/Transform.h"

namespace {

// The sphere's centre in the box's local frame.
Vector3 CentreInBoxFrame(const Transform& boxTransform, const Sphere& sphere, const Transform& sphereTransform) {
    const Vector3 world = sphereTransform.TransformPoint(sphere.mCenter);
    return boxTransform.mRot.Conjugate() * (world - boxTransform.mTrans);
}

bool InsideGrownBox(const BoundingBox& box, const Vector3& p, float grow) {
    return p.x >= box.mMin.x - grow && p.x <= box.mMax.x + grow && p.y >= box.mMin.y - grow &&
           p.y <= box.mMax.y + grow && p.z >= box.mMin.z - grow && p.z <= box.mMax.z + grow;
}

float ShapeComponent(const Vector3& v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }

// The longer of |mMin| and |mMax|: a radius around the box's frame origin.
float ReachFromOrigin(const BoundingBox& box) {
    return std::max(box.mMin.Length(), box.mMax.Length());
}

}  // namespace

bool SpheresOverlap(const Sphere& s1, const Transform& t1, const Sphere& s2, const Transform& t2) {
    const float apart = (t1.TransformPoint(s1.mCenter) - t2.TransformPoint(s2.mCenter)).Length();
    return apart < s1.mRadius + s2.mRadius;
}

bool SphereContainsSphere(const Sphere& s1, const Transform& t1, const Sphere& s2, const Transform& t2) {
    const float apart = (t1.TransformPoint(s1.mCenter) - t2.TransformPoint(s2.mCenter)).Length();
    return apart < s1.mRadius - s2.mRadius;
}

bool BoxTouchesSphere(const BoundingBox& box, const Transform& boxTransform, const Sphere& sphere,
                      const Transform& sphereTransform) {
    return InsideGrownBox(box, CentreInBoxFrame(boxTransform, sphere, sphereTransform), sphere.mRadius);
}

bool BoxContainsSphere(const BoundingBox& box, const Transform& boxTransform, const Sphere& sphere,
                       const Transform& sphereTransform) {
    return InsideGrownBox(box, CentreInBoxFrame(boxTransform, sphere, sphereTransform), -sphere.mRadius);
}

bool SphereContainsBox(const Sphere& sphere, const Transform& sphereTransform, const BoundingBox& box,
                       const Transform& boxTransform) {
    const Vector3 centre = CentreInBoxFrame(boxTransform, sphere, sphereTransform);
    const float radiusSquared = sphere.mRadius * sphere.mRadius;
    for (int corner = 0; corner < 8; ++corner) {
        const Vector3 p((corner & 1) != 0 ? box.mMax.x : box.mMin.x, (corner & 2) != 0 ? box.mMax.y : box.mMin.y,
                        (corner & 4) != 0 ? box.mMax.z : box.mMin.z);
        if (!((p - centre).LengthSquared() < radiusSquared))
            return false;
    }
    return true;
}

bool OrientedBoxesIntersect(const BoundingBox& boxA, const Transform& transformA, const BoundingBox& boxB,
                            const Transform& transformB) {
    if ((transformA.mTrans - transformB.mTrans).Length() >= ReachFromOrigin(boxA) + ReachFromOrigin(boxB))
        return false;
    const Vector3 centreA = transformA.TransformPoint((boxA.mMin + boxA.mMax) * 0.5f);
    const Vector3 centreB = transformB.TransformPoint((boxB.mMin + boxB.mMax) * 0.5f);
    const Vector3 halfA = (boxA.mMax - boxA.mMin) * 0.5f;
    const Vector3 halfB = (boxB.mMax - boxB.mMin) * 0.5f;
    const Vector3 axesA[3] = {transformA.mRot * Vector3(1, 0, 0), transformA.mRot * Vector3(0, 1, 0),
                              transformA.mRot * Vector3(0, 0, 1)};
    const Vector3 axesB[3] = {transformB.mRot * Vector3(1, 0, 0), transformB.mRot * Vector3(0, 1, 0),
                              transformB.mRot * Vector3(0, 0, 1)};
    const Vector3 between = centreB - centreA;
    // Whether `axis` separates the boxes: the centres further apart along it than the sum of
    // the boxes' projected half extents. A (near) zero axis, from two parallel box axes,
    // separates nothing.
    const auto separates = [&](const Vector3& axis) {
        if (axis.LengthSquared() < 1e-12f)
            return false;
        float reach = 0.0f;
        for (int i = 0; i < 3; ++i) {
            reach += ShapeComponent(halfA, i) * std::fabs(Vector3::Dot(axesA[i], axis));
            reach += ShapeComponent(halfB, i) * std::fabs(Vector3::Dot(axesB[i], axis));
        }
        return std::fabs(Vector3::Dot(between, axis)) > reach;
    };
    for (int i = 0; i < 3; ++i)
        if (separates(axesA[i]) || separates(axesB[i]))
            return false;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (separates(Vector3::Cross(axesA[i], axesB[j])))
                return false;
    return true;
}
