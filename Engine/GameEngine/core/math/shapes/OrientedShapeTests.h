#pragma once
// Overlap and containment tests of spheres and boxes, each placed in the world by its own
// transform (selectables, agent collision and shadow queries).
struct BoundingBox;
struct Sphere;
struct Transform;

// The carried centres are less than r1 + r2 apart.
bool SpheresOverlap(const Sphere& s1, const Transform& t1, const Sphere& s2, const Transform& t2);
// The carried centres are less than r1 - r2 apart.
bool SphereContainsSphere(const Sphere& s1, const Transform& t1, const Sphere& s2, const Transform& t2);
// The sphere's centre, carried into the box's frame, lies inside the box grown by the radius
// on every side (boundary included).
bool BoxTouchesSphere(const BoundingBox& box, const Transform& boxTransform, const Sphere& sphere,
                      const Transform& sphereTransform);
// The same with the box shrunk by the radius.
bool BoxContainsSphere(const BoundingBox& box, const Transform& boxTransform, const Sphere& sphere,
                       const Transform& sphereTransform);
// Every corner of the box lies strictly less than the radius from the sphere's centre.
bool SphereContainsBox(const Sphere& sphere, const Transform& sphereTransform, const BoundingBox& box,
                       const Transform& boxTransform);
// Whether the two placed boxes overlap (touching counts): BoundingBox::IntersectsTransformed,
// a quick rejection by the boxes' farthest corners, then the separating-axis test over the
// boxes' six axes and their nine cross products.
bool OrientedBoxesIntersect(const BoundingBox& boxA, const Transform& transformA, const BoundingBox& boxB,
                            const Transform& transformB);
