/*
 * Answers overlap and containment questions about spheres and boxes placed by rigid transforms.
 * Two spheres are compared in world space by the distance between their carried centres. A sphere
 * and a box are compared in the box's local frame, where the box is axis-aligned and the radius
 * keeps its length because the transforms carry no scale. Two boxes are handed on to BoundingBox.
 */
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
    // Undoes the box's transform in reverse order, translation first and then rotation. The
    // conjugate is the inverse only for a unit quaternion.
    return boxTransform.mRot.Conjugate() * (world - boxTransform.mTrans);
}

// A negative grow shrinks the box. Bounds -1..1 with grow -1.5 demand p.x >= 0.5 and p.x <= -0.5,
// so a box too thin for the sphere fails.
bool InsideGrownBox(const BoundingBox& box, const Vector3& p, float grow) {
    return p.x >= box.mMin.x - grow && p.x <= box.mMax.x + grow && p.y >= box.mMin.y - grow &&
           p.y <= box.mMax.y + grow && p.z >= box.mMin.z - grow && p.z <= box.mMax.z + grow;
}

}  // namespace

bool SpheresOverlap(const Sphere& s1, const Transform& t1, const Sphere& s2, const Transform& t2) {
    const float apart = (t1.TransformPoint(s1.mCenter) - t2.TransformPoint(s2.mCenter)).Length();
    return apart < s1.mRadius + s2.mRadius;
}

bool SphereContainsSphere(const Sphere& s1, const Transform& t1, const Sphere& s2, const Transform& t2) {
    const float apart = (t1.TransformPoint(s1.mCenter) - t2.TransformPoint(s2.mCenter)).Length();
    // Strict, so a sphere does not contain its equal: 0 < 0 fails.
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
        // The bits of corner pick the sides: 5 is binary 101, giving max x, min y, max z.
        const Vector3 p((corner & 1) != 0 ? box.mMax.x : box.mMin.x, (corner & 2) != 0 ? box.mMax.y : box.mMin.y,
                        (corner & 4) != 0 ? box.mMax.z : box.mMin.z);
        // Negated so that a NaN distance also returns false.
        if (!((p - centre).LengthSquared() < radiusSquared))
            return false;
    }
    return true;
}

bool OrientedBoxesIntersect(const BoundingBox& boxA, const Transform& transformA, const BoundingBox& boxB,
                            const Transform& transformB) {
    // One test of two placed boxes for the engine: the quick rejection there measures each box
    // by its farthest corner, as the longer of |mMin| and |mMax| alone falls short for a box
    // off its origin and would reject boxes that overlap.
    return BoundingBox::IntersectsTransformed(boxA, transformA, boxB, transformB);
}
