// Light volume tests over LightEnvParams: activity, sort keys, sphere and cone reach, light
// overlaps and screen bounds; the cone tests; shadow sizing and the shadow cache format; and
// the light shadow state's key lookups and invalidation.
#include <gtest/gtest.h>

#include <cmath>

#include "core/math/transforms/Matrix4.h"
#include "render/device/RenderDevice.h"
#include "render/features/RenderFeatures.h"
#include "render/lighting/LightEnvParams.h"
#include "render/lighting/LightShadowState.h"
#include "render/lighting/LightVolumeTests.h"

namespace light_volume_tests_test {

constexpr float kPi = 3.14159265f;

// An enabled, visible, white light of intensity 1 and radius 5.
LightEnvParams Light(int32_t type = LightEnvParams::ePoint, int32_t mobility = LightEnvParams::eMoveable) {
    LightEnvParams p;
    p.mType = type;
    p.mMobility = mobility;
    p.mColor = Color(1, 1, 1, 1);
    p.mIntensity = 1.0f;
    p.mIntensityDimmer = 1.0f;
    p.mRadius = 5.0f;
    p.mStateFlags = LightEnvParams::kStateEnabled | LightEnvParams::kStateTileVisible | LightEnvParams::kStateEnabledGroup;
    p.mGroups = 1;
    return p;
}

// A spot light at `position` shining along `axis` (+z turned onto it) with full cone angle
// `angle`.
LightEnvParams Spot(const Vector3& position, const Vector3& axis, float angle, float radius = 5.0f) {
    LightEnvParams p = Light(LightEnvParams::eSpot);
    p.mPosition = position;
    p.mRadius = radius;
    p.mSpotAngleInner = angle * 0.5f;
    p.mSpotAngleOuter = angle;
    const Vector3 z(0, 0, 1);
    const Vector3 turn = Vector3::Cross(z, axis);
    const float cosine = Vector3::Dot(z, axis);
    if (turn.LengthSquared() < 1e-12f)
        p.mRotation = cosine > 0.0f ? Quaternion() : Quaternion(Vector3(0, 1, 0), kPi);
    else
        p.mRotation = Quaternion(turn.Normalized(), std::acos(cosine));
    return p;
}


TEST(LightVolumeTests, Activity) {
    const LightEnvParams defaults;
    EXPECT_EQ(defaults.mStateFlags, 0x2u);
    EXPECT_EQ(defaults.mDistanceFalloff, 1.0f);
    EXPECT_EQ(defaults.mColor.a, 1.0f);
    EXPECT_FALSE(defaults.IsActive(0, true));

    struct Row {
        const char* mpWhat;
        void (*mpChange)(LightEnvParams&);
        bool mActive, mActiveBaked;
    };
    const Row rows[] = {
        {"a moveable light", [](LightEnvParams&) {}, true, true},
        {"intensity 0", [](LightEnvParams& p) { p.mIntensity = 0; }, false, false},
        {"dimmer 0", [](LightEnvParams& p) { p.mIntensityDimmer = 0; }, false, false},
        {"radius 1e-6", [](LightEnvParams& p) { p.mRadius = 0.000001f; }, false, false},
        {"black", [](LightEnvParams& p) { p.mColor = Color(0, 0, 0, 1); }, false, false},
        {"disabled", [](LightEnvParams& p) { p.mStateFlags &= ~LightEnvParams::kStateEnabled; }, false, false},
        {"tile hidden", [](LightEnvParams& p) { p.mStateFlags &= ~LightEnvParams::kStateTileVisible; }, false, false},
        {"group disabled", [](LightEnvParams& p) { p.mStateFlags &= ~LightEnvParams::kStateEnabledGroup; }, false, false},
        {"static", [](LightEnvParams& p) { p.mMobility = LightEnvParams::eStatic; }, false, true},
        {"LOD on High, Disable", [](LightEnvParams& p) { p.mStateFlags |= LightEnvParams::kStateLODHigh; }, false, false},
        {"LOD on High, Bake",
         [](LightEnvParams& p) {
             p.mStateFlags |= LightEnvParams::kStateLODHigh;
             p.mLODBehavior = LightEnvParams::eLODBake;
         },
         false, true},
        {"LOD on Medium only", [](LightEnvParams& p) { p.mStateFlags |= LightEnvParams::kStateLODMedium; }, true, true},
    };
    for (const Row& row : rows) {
        LightEnvParams p = Light();
        row.mpChange(p);
        EXPECT_EQ(p.IsActive(0, false), row.mActive) << row.mpWhat;
        EXPECT_EQ(p.IsActive(0, true), row.mActiveBaked) << row.mpWhat;
    }
    LightEnvParams medium = Light();
    medium.mStateFlags |= LightEnvParams::kStateLODMedium;
    EXPECT_FALSE(medium.IsActive(1, true));
    EXPECT_TRUE(medium.IsActive(2, true));
    EXPECT_FALSE(Light().IsActive(3, true));  // no such quality
}

TEST(LightVolumeTests, SortKeys) {
    const struct {
        int32_t mPriority, mMobility;
        float mIntensity;
        uint32_t mKey;
    } rows[] = {
        {0, LightEnvParams::eStatic, 1.0f, (2047u << 16) | 255u},
        {-3000, LightEnvParams::eStatic, 1.0f, 255u},                     // priority sorts as 0
        {5000, LightEnvParams::eStatic, 1.0f, (4095u << 16) | 255u},     // and as 4095
        {0, LightEnvParams::eMoveable, 1.0f, ((2047u | 0x8000u) << 16) | 255u},
        {0, LightEnvParams::eStatic, 1000.0f, (2047u << 16) | 65535u},   // brightness clamped
        {0, LightEnvParams::eStatic, -1.0f, 2047u << 16},
    };
    for (const auto& row : rows) {
        LightEnvParams p = Light(LightEnvParams::ePoint, row.mMobility);
        p.mPriority = row.mPriority;
        p.mIntensity = row.mIntensity;
        EXPECT_EQ(p.GetSortKey(), row.mKey) << row.mPriority << " " << row.mIntensity;
    }
    LightEnvParams lowest = Light();
    lowest.mPriority = INT32_MIN;  // no overflow on the way to the clamp
    EXPECT_EQ(lowest.GetSortKey() >> 16, 0x8000u);
}

TEST(LightVolumeTests, SpheresAndCones) {
    LightEnvParams point = Light();
    EXPECT_TRUE(point.TouchesSphere({7, 0, 0}, 2));   // exactly at reach
    EXPECT_FALSE(point.TouchesSphere({7.1f, 0, 0}, 2));

    // A spot of 90 degrees along +x from the origin, radius 5.
    const LightEnvParams spot = Spot({0, 0, 0}, {1, 0, 0}, kPi / 2);
    const struct {
        const char* mpWhat;
        Vector3 mCentre;
        float mRadius;
        bool mTouches;
    } rows[] = {
        {"on the axis", {3, 0, 0}, 0.1f, true},
        {"centred on the apex", {0, 0, 0}, 0.01f, true},
        {"beside the cone, reaching in", {1, 2, 0}, 0.8f, true},
        {"beside the cone, short", {1, 2, 0}, 0.6f, false},
        {"behind the apex", {-2, 0, 0}, 1.0f, false},
        {"beyond the range", {7, 0, 0}, 1.0f, false},
        {"beyond the base, reaching back", {5.5f, 0, 0}, 1.0f, true},
    };
    for (const auto& row : rows)
        EXPECT_EQ(spot.SpotTouchesSphere(row.mCentre, row.mRadius), row.mTouches) << row.mpWhat;

    // The cone tests: apex at the origin, axis +x, half angle 45 degrees.
    const Vector3 apex, axis(1, 0, 0);
    const float cos2 = 0.5f;
    EXPECT_TRUE(ConeContainsPoint({2, 1, 0}, apex, axis, cos2));
    EXPECT_TRUE(ConeContainsPoint({1, 1, 0}, apex, axis, cos2));  // on the side
    EXPECT_FALSE(ConeContainsPoint({1, 2, 0}, apex, axis, cos2));
    EXPECT_FALSE(ConeContainsPoint({-2, 1, 0}, apex, axis, cos2));  // the backward half
    const struct {
        const char* mpWhat;
        Vector3 mP0, mP1;
        bool mMeets;
    } segments[] = {
        {"across the cone, both ends outside", {2, -5, 0}, {2, 5, 0}, true},
        {"beside the cone", {1, 3, 0}, {1, 5, 0}, false},
        {"behind the apex", {-1, -5, 0}, {-1, 5, 0}, false},
        {"from inside", {3, 0, 0}, {3, 9, 0}, true},
        {"a point inside", {3, 0, 0}, {3, 0, 0}, true},
        {"through the backward half only", {-3, -1, 0}, {-3, 1, 0}, false},
        {"from behind into the cone", {-1, 0.5f, 0}, {4, 0.5f, 0}, true},
        {"wholly inside, along the axis", {2, 0, 0}, {4, 0, 0}, true},
        {"along the axis beside the cone", {2, 5, 0}, {4, 5, 0}, false},
        {"past the apex on the backward side", {-1, -5, 1}, {-1, 5, 1}, false},
    };
    for (const auto& row : segments)
        EXPECT_EQ(ConeIntersectsSegment(row.mP0, row.mP1, apex, axis, cos2), row.mMeets) << row.mpWhat;
    // A large triangle across the axis with every corner and edge outside the cone.
    EXPECT_TRUE(ConeIntersectsTriangle({3, -10, -10}, {3, 10, -10}, {3, 0, 10}, apex, axis, cos2));
    EXPECT_FALSE(ConeIntersectsTriangle({3, 5, 5}, {3, 10, 5}, {3, 5, 10}, apex, axis, cos2));
    EXPECT_FALSE(ConeIntersectsTriangle({-3, -10, -10}, {-3, 10, -10}, {-3, 0, 10}, apex, axis, cos2));
    // Coincident corners: the segment between the others.
    EXPECT_TRUE(ConeIntersectsTriangle({2, -5, 0}, {2, -5, 0}, {2, 5, 0}, apex, axis, cos2));
}

TEST(LightVolumeTests, LightOverlaps) {
    LightEnvParams a = Light(), b = Light();
    b.mPosition = {1000, 0, 0};
    EXPECT_TRUE(a.Overlaps(b));  // two point lights sharing a group, however far apart
    b.mGroups = 2;
    EXPECT_FALSE(a.Overlaps(b));  // disjoint groups never
    b.mGroups = 3;
    b.mType = LightEnvParams::eDirectionalKey;
    EXPECT_TRUE(a.Overlaps(b));
    b.mType = LightEnvParams::eAmbient;
    EXPECT_FALSE(a.Overlaps(b));

    // A point light and a spot: the spot's cone against the point light's sphere.
    const LightEnvParams spot = Spot({0, 0, 0}, {1, 0, 0}, kPi / 2);
    LightEnvParams ahead = Light(), behind = Light();
    ahead.mPosition = {4, 0, 0};
    ahead.mRadius = 1.0f;
    behind.mPosition = {-4, 0, 0};
    behind.mRadius = 1.0f;
    EXPECT_TRUE(spot.Overlaps(ahead));
    EXPECT_TRUE(ahead.Overlaps(spot));
    EXPECT_FALSE(spot.Overlaps(behind));

    // Two spots facing each other meet; two back to back do not; one shining across the
    // other's cone meets it without either apex inside the other cone.
    EXPECT_TRUE(Spot({0, 0, 0}, {1, 0, 0}, 0.5f).Overlaps(Spot({6, 0, 0}, {-1, 0, 0}, 0.5f)));
    EXPECT_FALSE(Spot({0, 0, 0}, {-1, 0, 0}, 0.5f).Overlaps(Spot({6, 0, 0}, {1, 0, 0}, 0.5f)));
    EXPECT_TRUE(Spot({0, 0, 0}, {1, 0, 0}, 0.5f, 8).Overlaps(Spot({4, -4, 0}, {0, 1, 0}, 0.5f, 8)));
    EXPECT_FALSE(Spot({0, 0, 0}, {1, 0, 0}, 0.3f, 8).Overlaps(Spot({4, -4, 0}, {0, -1, 0}, 0.3f, 8)));
}

TEST(LightVolumeTests, ScreenBounds) {
    Matrix4 view;  // the camera at the origin looking down -z
    Matrix4 projection;
    projection.SetPerspectiveFovRH(kPi / 2, 1.0f, 1.0f, 100.0f);
    Vector3 lo, hi;

    LightEnvParams point = Light();
    point.mPosition = {0, 0, -10};
    point.mRadius = 2.0f;
    point.GetPointScreenBounds(lo, hi, view, projection, 1.0f);
    EXPECT_NEAR(hi.x, 0.25f, 1e-5f);  // the near corners at z = -8: 2 / 8
    EXPECT_NEAR(lo.y, -0.25f, 1e-5f);
    EXPECT_FLOAT_EQ(lo.z, 8.0f);
    EXPECT_FLOAT_EQ(hi.z, 12.0f);
    // Entirely off screen to the left: the rectangle stays empty, max.x -1.
    point.mPosition = {-100, 0, -10};
    point.GetPointScreenBounds(lo, hi, view, projection, 1.0f);
    EXPECT_EQ(hi.x, -1.0f);
    EXPECT_LT(lo.x, -1.0f);

    // A spot shining away from the camera: a wide one uses the box over its half space, a
    // narrower one the pyramid, whose base square reaches far wider.
    LightEnvParams spot = Spot({0, 0, -10}, {0, 0, -1}, 3.0f, 2.0f);
    spot.GetSpotScreenBounds(lo, hi, view, projection, 1.0f);
    EXPECT_NEAR(hi.x, 0.2f, 1e-5f);
    EXPECT_FLOAT_EQ(lo.z, 10.0f);
    EXPECT_FLOAT_EQ(hi.z, 12.0f);
    spot.mSpotAngleOuter = 2.9f;
    spot.GetSpotScreenBounds(lo, hi, view, projection, 1.0f);
    EXPECT_GT(hi.x, 1.5f);
    EXPECT_FLOAT_EQ(lo.z, 10.0f);
    EXPECT_FLOAT_EQ(hi.z, 12.0f);
}

TEST(LightVolumeTests, ShadowSizingAndCacheFormat) {
    EXPECT_FLOAT_EQ(ShadowResolutionForArea(0, 4.0f), 32.0f);
    EXPECT_FLOAT_EQ(ShadowResolutionForArea(1, 4.0f), 64.0f);
    EXPECT_FLOAT_EQ(ShadowResolutionForArea(2, 4.0f), 128.0f);
    EXPECT_EQ(ShadowResolutionForArea(3, 4.0f), 0.0f);
    EXPECT_EQ(ShadowResolutionForArea(-1, 4.0f), 0.0f);

    // The far face of a 4 x 2 x 10 orthographic box: 4 x 2.
    Matrix4 ortho;
    ortho.SetOrthoRH(4.0f, 2.0f, 1.0f, 11.0f);
    EXPECT_NEAR(MatrixInverse(ortho).GetFarFaceArea(), 8.0f, 1e-4f);

    RenderFeatures::Destroy();
    RenderFeatures::Create();
    EXPECT_EQ(RenderFeatures::GetTechniqueLevel(), 0);
    EXPECT_EQ(GetShadowCacheFormat(), 14);
    RenderFeatures::SetEnabled(eRenderFeature_ShadowsHQ, true);
    EXPECT_EQ(GetShadowCacheFormat(), RenderFeatures::IsEnabled(eRenderFeature_ShadowsHQ) ? 6 : 14);
    RenderFeatures::SetTechniqueLevel(2);
    EXPECT_EQ(GetShadowCacheFormat(), 18);
    RenderFeatures::SetTechniqueLevel(3);
    EXPECT_EQ(GetShadowCacheFormat(), -1);
    RenderFeatures::SetTechniqueLevel(1);
    EXPECT_EQ(GetShadowCacheFormat(), RenderDevice::HasCapability(9) ? 20 : 16);
    RenderDevice::SetCapability(9);
    EXPECT_EQ(GetShadowCacheFormat(), 20);
    RenderFeatures::Destroy();
}

TEST(LightVolumeTests, ShadowStateKeys) {
    LightShadowState state;
    for (uint64_t key : {3ull, 8ull, 0x100000000ull})
        state.mStaticKeys.AddElement(key);
    for (uint64_t key : {1ull, 5ull})
        state.mDynamicKeys.AddElement(key);
    state.mStaticFlags = 6;
    state.mDynamicFlags = 9;
    EXPECT_TRUE(state.ContainsStaticKey(8));
    EXPECT_TRUE(state.ContainsStaticKey(0x100000000ull));
    EXPECT_FALSE(state.ContainsStaticKey(0));
    EXPECT_FALSE(state.ContainsStaticKey(5));
    EXPECT_FALSE(state.ContainsStaticKey(~0ull));
    EXPECT_TRUE(state.ContainsDynamicKey(5));
    EXPECT_FALSE(state.ContainsDynamicKey(3));

    state.Invalidate(false);  // the dynamic half only
    EXPECT_FALSE(state.ContainsDynamicKey(5));
    EXPECT_EQ(state.mDynamicFlags, 0u);
    EXPECT_TRUE(state.ContainsStaticKey(3));
    EXPECT_EQ(state.mStaticFlags, 6u);
    state.Invalidate(true);
    EXPECT_FALSE(state.ContainsStaticKey(3));
    EXPECT_EQ(state.mStaticFlags, 0u);
    EXPECT_EQ(state.mpStaticShadowTexture, nullptr);
}

}  // namespace light_volume_tests_test
