#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "render/geometry/ClipVolume.h"

namespace {

// The corners of the box [min, max] in the corner numbering of ClipVolume.
void BoxCorners(const Vector3& min, const Vector3& max, Vector3 out[8]) {
    const int signs[8][3] = {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}, {1, 0, 0}, {1, 0, 1}, {1, 1, 1}, {1, 1, 0}};
    for (int i = 0; i < 8; ++i)
        out[i] = Vector3(signs[i][0] ? max.x : min.x, signs[i][1] ? max.y : min.y, signs[i][2] ? max.z : min.z);
}

void ExpectNear(const Vector3& a, const Vector3& b) {
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}

}  // namespace

TEST(ClipVolume, ClipsABoxToWhatLiesInside) {
    Vector3 box[8];
    BoxCorners(Vector3(-1, -1, -1), Vector3(1, 1, 1), box);
    ClipVolume volume;
    BoundingBox bounds;
    // No planes: the box itself.
    ASSERT_TRUE(volume.ClipBoxBounds(box, &bounds));
    ExpectNear(bounds.mMin, Vector3(-1, -1, -1));
    ExpectNear(bounds.mMax, Vector3(1, 1, 1));
    // x ≥ 0.5 and the diagonal plane x + y ≤ 1: the part with 0.5 ≤ x ≤ 1, y ≤ 1 - x.
    volume.mPlanes[volume.mPlaneCount++] = Vector4(1, 0, 0, -0.5f);
    volume.mPlanes[volume.mPlaneCount++] = Vector4(-1, -1, 0, 1);
    ASSERT_TRUE(volume.ClipBoxBounds(box, &bounds));
    ExpectNear(bounds.mMin, Vector3(0.5f, -1, -1));
    ExpectNear(bounds.mMax, Vector3(1, 0.5f, 1));
    // Wholly outside one plane: nothing, an empty box.
    volume.mPlanes[volume.mPlaneCount++] = Vector4(0, 0, 1, -2);
    EXPECT_FALSE(volume.ClipBoxBounds(box, &bounds));
    EXPECT_EQ(bounds.mMin.x, FLT_MAX);
    EXPECT_EQ(bounds.mMax.x, -FLT_MAX);
}

TEST(ClipVolume, SweepPlanesFollowTheSilhouette) {
    Vector3 box[8];
    BoxCorners(Vector3(0, 0, 0), Vector3(1, 1, 1), box);
    ClipVolume volume;
    // Along +x, the faces around the x axis count as facing (n · v = 0 > -1e-6) and -x does
    // not: the silhouette is the four edges of the -x face.
    volume.AddBoxSweepPlanes(box, Vector3(1, 0, 0), 10.0f);
    ASSERT_EQ(volume.mPlaneCount, 4);
    // Each plane holds the box and the swept region: points of the box are inside all of them.
    for (int p = 0; p < volume.mPlaneCount; ++p) {
        const Vector4& plane = volume.mPlanes[p];
        for (const Vector3& corner : box)
            EXPECT_GE(plane.x * corner.x + plane.y * corner.y + plane.z * corner.z + plane.w, -1e-5f);
        EXPECT_NEAR(plane.x, 0.0f, 1e-6f) << "planes contain the sweep direction";
    }
    // Clipping a box beside the sweep finds the part inside the swept prism.
    Vector3 other[8];
    BoxCorners(Vector3(5, 0.5f, -3), Vector3(6, 3, 3), other);
    BoundingBox bounds;
    ASSERT_TRUE(volume.ClipBoxBounds(other, &bounds));
    ExpectNear(bounds.mMin, Vector3(5, 0.5f, 0));
    ExpectNear(bounds.mMax, Vector3(6, 1, 1));
}

TEST(ClipVolume, PyramidOfAGivenAngle) {
    ClipVolume volume;
    const float angle = 3.14159265f / 2;  // 90 degrees: |x| ≤ z, |y| ≤ z
    volume.SetPyramid(Transform(), angle);
    ASSERT_EQ(volume.mPlaneCount, 4);
    auto inside = [&](const Vector3& p) {
        for (int i = 0; i < 4; ++i) {
            const Vector4& n = volume.mPlanes[i];
            if (n.x * p.x + n.y * p.y + n.z * p.z + n.w < -1e-5f)
                return false;
        }
        return true;
    };
    EXPECT_TRUE(inside(Vector3(0, 0, 1)));
    EXPECT_TRUE(inside(Vector3(0.99f, -0.99f, 1)));
    EXPECT_FALSE(inside(Vector3(1.1f, 0, 1)));
    EXPECT_FALSE(inside(Vector3(0, -1.1f, 1)));
    EXPECT_FALSE(inside(Vector3(0, 0, -1)));
    // Moved to (0, 0, 5) and turned half round y: it opens towards -z from there.
    volume.SetPyramid(Transform(Quaternion(Vector3(0, 1, 0), 3.14159265f), Vector3(0, 0, 5)), angle);
    EXPECT_TRUE(inside(Vector3(0.5f, 0, 4)));
    EXPECT_FALSE(inside(Vector3(0, 0, 6)));
}
