/*
 * Checks the numbers and the caching behind a render camera: projection, view, frustum planes and
 * corners, culling, placement, screen mapping and effect settings. The setters only mark cached
 * results stale, and the getters rebuild them, so many tests first call a getter to clear a flag
 * and then watch which setter raises it again. Most tests share a fixture camera whose vertical
 * angle is 45 degrees, which makes tan(pi/8) = 0.41421356 the factor behind most expected values.
 * The game view source and the platform layer are installed process-wide, so the tests that set
 * them put null back before they end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/window/DisplaySettings.h"
#include "app/window/GameWindow_WTL.h"
#include "app/window/PlatformLayer.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "scene/modules/SceneEngineSteps.h"
#include "scene/world/Camera.h"
#include "support/engine/ConsoleCapture.h"

namespace camera_test {

namespace {

// An absolute tolerance that suits values around 1. Neighbouring floats near 100 are already about
// 7.6e-6 apart, so checks at the far plane pass a wider one, such as 1e-3.
constexpr float kTolerance = 1e-5f;

// A render camera at the origin looking along +Z: 60 degrees, aspect 2, clips 1 and 100.
class CameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        mCamera.SetHFOV(60.0f);
        mCamera.SetAspectRatio(2.0f);
        mCamera.SetNearClip(1.0f);
        mCamera.SetFarClip(100.0f);
    }

    // Signed distance of a point to one of the camera's world-space planes.
    float Distance(Camera::FrustumPlane plane, const Vector3& p) {
        // Fetching the planes through the getter on each call rebuilds them when they are stale,
        // so the distance follows the latest camera settings. The result is positive on the inner
        // side, and in world units because the planes are normalised.
        const Vector4& q = mCamera.GetFrustumPlanes()[plane];
        return q.x * p.x + q.y * p.y + q.z * p.z + q.w;
    }

    void ExpectMatrix(const Matrix4& actual, const float (&expected)[4][4]) {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(actual[r][c], expected[r][c], kTolerance) << "element " << r << ", " << c;
    }

    // GoogleTest constructs a new fixture for each test, so flags and settings changed in one test
    // do not reach the next.
    Camera mCamera;
};

// Has the signature that SetGameViewSource takes. The zero offset makes window and screen
// positions coincide, and 1280 / 720 gives the aspect ratio 1.7777778.
void GameView1280x720(Vector2* pOffset, Vector2* pSize) {
    *pOffset = Vector2(0.0f, 0.0f);
    *pSize = Vector2(1280.0f, 720.0f);
}

}  // namespace

// The cached matrices start as identity while the view, projection and frustum flags are already
// set, so the first getter call has to build them. The clip distances both start at -1, and a
// projection needs them set to different values first.
TEST(CameraDefaults, MatricesAreIdentityButStale) {
    Camera camera;
    EXPECT_TRUE(camera.mWorldMatrix.IsIdentity(kTolerance));
    EXPECT_TRUE(camera.mViewMatrix.IsIdentity(kTolerance));
    EXPECT_TRUE(camera.mProjectionMatrix.IsIdentity(kTolerance));
    EXPECT_FALSE(camera.mbWorldMatrixDirty);
    EXPECT_TRUE(camera.mbFrustumDirty);
    EXPECT_TRUE(camera.mbViewMatrixDirty);
    EXPECT_TRUE(camera.mbProjectionDirty);
    EXPECT_EQ(camera.mHFOV, -1.0f);
    EXPECT_EQ(camera.mNearClip, -1.0f);
    EXPECT_EQ(camera.mFarClip, -1.0f);
    EXPECT_EQ(camera.mFocalLength, 0.0f);
    EXPECT_FALSE(camera.mbCullObjects);
    EXPECT_TRUE(camera.mUseHQDOF);
    EXPECT_EQ(camera.mFXRadialBlurOuterRadius, 1.0f);
    EXPECT_EQ(camera.mFXColor, Color(0.0f, 0.0f, 0.0f, 1.0f));
}

// The vertical angle is three quarters of the 60 degree setting, 45 degrees, and the horizontal
// one is that angle times the aspect ratio: 45 x 16/9 = 80 degrees, or 1.3962634 radians. The
// angle itself is scaled, not its tangent. The focal length uses the unreduced 60 degrees, times
// the HFOV scale.
TEST_F(CameraTest, FieldOfViewAndFocalLength) {
    Camera camera;
    camera.SetAspectRatio(16.0f / 9.0f);
    camera.SetHFOV(60.0f);
    float horizontal = 0.0f, vertical = 0.0f;
    camera.GetFieldOfView(&horizontal, &vertical);
    EXPECT_NEAR(horizontal, 1.3962634f, kTolerance);
    EXPECT_NEAR(vertical, 0.7853982f, kTolerance);
    EXPECT_NEAR(camera.GetFocalLength(), 0.8660254f, kTolerance);  // 1 / (2 tan 30)
    camera.SetHFOVScale(0.5f);
    EXPECT_NEAR(camera.GetFocalLength(), 1.8660254f, kTolerance);  // 1 / (2 tan 15)
}

TEST_F(CameraTest, UnchangedOrNaNSettingsMarkNothing) {
    // These two calls clear the flags that the setters below must leave alone. Without them the
    // flags would still be set from construction and the test could not tell the difference.
    mCamera.GetProjectionMatrix();
    mCamera.GetFrustumPlanes();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    mCamera.SetHFOV(60.0f);
    // NaN compares unequal to everything, so a plain "has it changed" test would let it through
    // and store it. The setter has to reject it explicitly, and the old 60 stays.
    mCamera.SetHFOV(nan);
    mCamera.SetHFOVScale(1.0f);
    mCamera.SetAspectRatio(2.0f);
    mCamera.SetNearClip(nan);
    mCamera.SetFarClip(100.0f);
    EXPECT_FALSE(mCamera.mbProjectionDirty);
    EXPECT_FALSE(mCamera.mbFrustumDirty);
    EXPECT_EQ(mCamera.mHFOV, 60.0f);
    EXPECT_EQ(mCamera.mNearClip, 1.0f);
    mCamera.SetFarClip(50.0f);
    EXPECT_TRUE(mCamera.mbProjectionDirty);
    EXPECT_TRUE(mCamera.mbFrustumDirty);
    // Nothing here asked for the view matrix directly: building the frustum planes refreshed it
    // and cleared its flag. A clip change leaves it valid, since the view depends on placement
    // alone.
    EXPECT_FALSE(mCamera.mbViewMatrixDirty);
}

// Registering the scene engine steps is what connects the window's resize hook to the camera. Only
// the function pointer is compared; no resize is sent.
TEST(CameraWindowHook, AResizedWindowInvalidatesEveryProjection) {
    SceneEngineSteps_Register();
    EXPECT_EQ(GameWindow_WTL::GetHooks().mOnClientResized, &Camera::InvalidateAllProjections);
}

TEST_F(CameraTest, PerspectiveProjection) {
    // s = 1 / tan(pi/8); m22 = m32 = 100 / (1 - 100).
    const float expected[4][4] = {
        {1.2071068f, 0, 0, 0}, {0, 2.4142136f, 0, 0}, {0, 0, -1.0101010f, -1}, {0, 0, -1.0101010f, 0}};
    // Row vectors multiply from the left, so the -1 at the end of the third row copies the negated
    // view z into w. The horizontal scale is the vertical one divided by the aspect: 2.4142136 / 2
    // = 1.2071068.
    ExpectMatrix(mCamera.GetProjectionMatrix(), expected);
    EXPECT_FALSE(mCamera.mbProjectionDirty);
    EXPECT_NEAR(mCamera.GetDepthForDistance(1.0f), 0.0f, kTolerance);
    EXPECT_NEAR(mCamera.GetDepthForDistance(100.0f), 1.0f, kTolerance);
    // Depth runs from 0 at the near clip to 1 at the far clip, but not linearly. At distance 2
    // clip z is 2 x 1.0101010 - 1.0101010 and w is 2, which gives 0.5050505, so half the range is
    // spent on the first unit past the near clip.
    EXPECT_NEAR(mCamera.GetDepthForDistance(2.0f), 0.5050505f, kTolerance);
}

TEST_F(CameraTest, EqualClipArgumentsFallBackToTheClipMembers) {
    // Equal clips would divide by zero in f / (n - f), so BuildProjection uses the members 1 and
    // 100 instead. A NaN in one argument discards both, which is why the 7 has no effect. Exact
    // equality is expected because the same inputs go through the same arithmetic.
    const Matrix4 fallback = mCamera.BuildProjection(5.0f, 5.0f);
    const Matrix4 nanFallback = mCamera.BuildProjection(std::numeric_limits<float>::quiet_NaN(), 7.0f);
    const Matrix4& cached = mCamera.GetProjectionMatrix();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(fallback[r][c], cached[r][c]);
            EXPECT_EQ(nanFallback[r][c], cached[r][c]);
        }
}

TEST_F(CameraTest, AspectRatioFallsBackToTheGameView) {
    DisplaySettings::SetGameViewSource(&GameView1280x720);
    mCamera.SetAspectRatio(0.0f);
    EXPECT_NEAR(mCamera.GetAspectRatio(), 1.7777778f, kTolerance);
    mCamera.SetAspectRatio(-3.0f);
    EXPECT_NEAR(mCamera.GetAspectRatio(), 1.7777778f, kTolerance);
    // The source is process-wide, so leaving it installed would change the aspect fallback for
    // later tests. EXPECT failures do not end the test, so this line is still reached after one.
    DisplaySettings::SetGameViewSource(nullptr);
}

TEST_F(CameraTest, ViewLooksAlongPlusZWithPlusXOnTheLeft) {
    // View space looks down -Z, so a camera facing +Z needs a half turn around Y, which negates
    // both X and Z. That is why world +X ends up on the left.
    const float identityView[4][4] = {{-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 0}, {0, 0, 0, 1}};
    ExpectMatrix(mCamera.GetViewMatrix(), identityView);
    EXPECT_FALSE(mCamera.mbViewMatrixDirty);

    Matrix4 world;
    world.MakeTranslation(Vector3{1.0f, 2.0f, 5.0f});
    // The store must come before the move: it keeps the identity placement, and GetPrevViewMatrix
    // later builds the unmoved view from it. The other way round, both views would be equal.
    mCamera.StorePreviousWorldMatrix();
    mCamera.SetWorldMatrix(world);
    EXPECT_TRUE(mCamera.mbViewMatrixDirty);
    EXPECT_TRUE(mCamera.mbFrustumDirty);
    // Fourth row: -(x . eye), -(y . eye), -(z . eye) with x = -X, y = Y, z = -Z.
    const float movedView[4][4] = {{-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 0}, {1, -2, 5, 1}};
    ExpectMatrix(mCamera.GetViewMatrix(), movedView);
    ExpectMatrix(mCamera.GetPrevViewMatrix(), identityView);
    ExpectMatrix(mCamera.GetViewRotationMatrix(), identityView);
}

TEST_F(CameraTest, FrustumPlanesFromTheClipDistances) {
    // The far plane is exact; the near plane is clip z >= -w, at n f / (2f - n) = 100/199.
    EXPECT_NEAR(Distance(Camera::eFar, Vector3{0, 0, 100}), 0.0f, 1e-3f);
    // The near plane lies in front of the near clip distance, because the planes accept clip z
    // down to -w while the projection maps the near clip to 0. Solving 1.0101010 d - 1.0101010 =
    // -d gives d = 0.5025, so the table below finds a point at 0.6 visible and one at 0.4 not.
    EXPECT_NEAR(Distance(Camera::eNear, Vector3{0, 0, 100.0f / 199.0f}), 0.0f, kTolerance);
    EXPECT_GT(Distance(Camera::eNear, Vector3{0, 0, 1}), 0.0f);
    const Vector4& nearPlane = mCamera.GetFrustumPlanes()[Camera::eNear];
    EXPECT_NEAR(nearPlane.z, 1.0f, kTolerance);  // normalised
    EXPECT_FALSE(mCamera.mbFrustumDirty);

    // The half-width at depth z is z tan(pi/8) x 2; the agent's +X side is the clip "left".
    const float halfWidth = 10.0f * 0.41421356f * 2.0f;
    EXPECT_NEAR(Distance(Camera::eLeft, Vector3{halfWidth, 0, 10}), 0.0f, kTolerance);
    EXPECT_NEAR(Distance(Camera::eRight, Vector3{-halfWidth, 0, 10}), 0.0f, kTolerance);
    EXPECT_NEAR(Distance(Camera::eTop, Vector3{0, halfWidth / 2.0f, 10}), 0.0f, kTolerance);
    EXPECT_NEAR(Distance(Camera::eBottom, Vector3{0, -halfWidth / 2.0f, 10}), 0.0f, kTolerance);

    struct Case {
        Vector3 point;
        bool visible;
    } const cases[] = {
        {{0, 0, 50}, true},      {{0, 0, 0.6f}, true},   {{0, 0, 0.4f}, false}, {{0, 0, 101}, false},
        {{0, 0, -5}, false},     {{8.2f, 0, 10}, true},  {{8.4f, 0, 10}, false}, {{-8.4f, 0, 10}, false},
        {{0, 4.1f, 10}, true},   {{0, 4.2f, 10}, false}, {{0, -4.2f, 10}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mCamera.IsPointVisible(c.point), c.visible) << c.point.x << ", " << c.point.y << ", " << c.point.z;
}

TEST_F(CameraTest, FrustumFollowsAMovedCamera) {
    Matrix4 world;
    world.MakeTranslation(Vector3{0.0f, 0.0f, 5.0f});
    mCamera.SetWorldMatrix(world);
    EXPECT_TRUE(mCamera.IsPointVisible(Vector3{0, 0, 50}));
    // This point is only 0.3 ahead of the camera at z = 5, short of the near plane at 0.5025. The
    // far plane moves along too, to 5 + 100.
    EXPECT_FALSE(mCamera.IsPointVisible(Vector3{0, 0, 5.3f}));
    EXPECT_NEAR(Distance(Camera::eFar, Vector3{0, 0, 105}), 0.0f, 1e-3f);
}

TEST_F(CameraTest, OrthographicProjectionUsesItsOwnDepthRange) {
    mCamera.GetProjectionMatrix();
    mCamera.GetFrustumPlanes();
    // The depth range 0.5 to 10 goes into the projection matrix alone. Culling still takes its
    // depth from the clip members, so a point at depth 50 counts as visible although it is past
    // the orthographic far distance.
    mCamera.SetOrthographic(-2.0f, 2.0f, 1.0f, -1.0f, 0.5f, 10.0f);
    EXPECT_TRUE(mCamera.IsOrthographic());
    EXPECT_TRUE(mCamera.mbProjectionDirty);
    EXPECT_TRUE(mCamera.mbFrustumDirty);
    // m22 = 1 / (0.5 - 10), m32 = 0.5 / (0.5 - 10).
    const float expected[4][4] = {{0.5f, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -0.1052632f, 0}, {0, 0, -0.0526316f, 1}};
    ExpectMatrix(mCamera.GetProjectionMatrix(), expected);
    // The frustum keeps the clip members: its far plane is still at 100.
    EXPECT_NEAR(Distance(Camera::eFar, Vector3{0, 0, 100}), 0.0f, 1e-3f);
    // The side planes are parallel now, at x = -2 and x = 2 whatever the depth. In perspective the
    // half-width at depth 50 would be about 41.
    EXPECT_TRUE(mCamera.IsPointVisible(Vector3{1.9f, 0, 50}));
    EXPECT_FALSE(mCamera.IsPointVisible(Vector3{2.1f, 0, 50}));
}

TEST_F(CameraTest, WholeMatrixSettersClearTheirFlags) {
    Matrix4 view;
    view.MakeTranslation(Vector3{0.0f, 0.0f, -3.0f});
    mCamera.SetViewMatrix(view);
    EXPECT_FALSE(mCamera.mbViewMatrixDirty);
    // Setting the view matrix clears the frustum flag as well, so a caller who needs planes for
    // the new view must mark them stale again, for example with InvalidateProjection.
    EXPECT_FALSE(mCamera.mbFrustumDirty);
    EXPECT_TRUE(mCamera.mbProjectionDirty);
    EXPECT_EQ(mCamera.GetViewMatrix()[3][2], -3.0f);

    Matrix4 projection;
    projection.SetScale(2.0f);
    mCamera.SetProjectionMatrix(projection);
    EXPECT_FALSE(mCamera.mbWorldMatrixDirty || mCamera.mbFrustumDirty || mCamera.mbViewMatrixDirty ||
                 mCamera.mbProjectionDirty);
    // Setting a whole projection also resets the view to identity: the translation of -3 set above
    // is gone. A caller who wants both matrices has to set the projection first and the view
    // second.
    EXPECT_TRUE(mCamera.GetViewMatrix().IsIdentity(kTolerance));
    EXPECT_EQ(mCamera.GetProjectionMatrix()[0][0], 2.0f);

    mCamera.InvalidateProjection();
    EXPECT_TRUE(mCamera.mbProjectionDirty);
    EXPECT_TRUE(mCamera.mbFrustumDirty);
}

namespace {

// A platform layer that reports a game window.
class WindowedLayer : public PlatformLayer {
public:
    WindowedLayer() { mbHasWindow = true; }
};

void ExpectVector(const Vector3& actual, const Vector3& expected, float tolerance = kTolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

}  // namespace

TEST(CameraFaults, DegenerateClipsAndPlanesAreRefusedWithAMessage) {
    { // Default clip distances are both -1: no projection can be built from them.
        Camera camera;
        // Angle and aspect are given usable values so that the equal clip distances are the only
        // reason left to refuse. The fallback to the members cannot help, as they are the equal
        // pair, and the matrix keeps its identity value.
        camera.SetHFOV(60.0f);
        camera.SetAspectRatio(1.0f);
        ConsoleCapture console;
        const Matrix4& projection = camera.GetProjectionMatrix();
        EXPECT_TRUE(projection.IsIdentity(kTolerance));
        EXPECT_TRUE(console.Contains("near and far clip distances are equal"));
    }
    { // A zero view matrix leaves every plane without a normal.
        Camera camera;
        camera.SetHFOV(60.0f);
        camera.SetAspectRatio(1.0f);
        camera.SetNearClip(1.0f);
        camera.SetFarClip(10.0f);
        Matrix4 zero;
        zero.SetZero();
        camera.SetViewMatrix(zero);
        // SetViewMatrix cleared the frustum flag, so it has to be raised again for
        // GetFrustumPlanes to rebuild the planes while the console is being captured. Normalising
        // a zero plane would divide 0 by 0, hence the NaN checks.
        camera.InvalidateProjection();
        ConsoleCapture console;
        const Vector4* planes = camera.GetFrustumPlanes();
        for (int i = 0; i < Camera::eFrustumPlaneCount; ++i) {
            EXPECT_FALSE(std::isnan(planes[i].x) || std::isnan(planes[i].w)) << "plane " << i;
        }
        EXPECT_TRUE(console.Contains("normal has no length"));
    }
}

TEST_F(CameraTest, BoxesAndSpheresAgainstTheFrustum) {
    const Transform at;
    const Vector3 unit{1.0f, 1.0f, 1.0f};
    struct Case {
        Vector3 min, max;
        bool visible, inside;
    } const boxes[] = {
        {{-1, -1, 9}, {1, 1, 11}, true, true},
        {{-1, -1, -11}, {1, 1, -9}, false, false},  // behind the camera
        {{-1, -1, 99}, {1, 1, 101}, true, false},   // straddles the far plane
        {{30, -1, 9}, {40, 1, 11}, false, false},   // beyond the left plane (the agent's +X)
    };
    // With culling off every box is visible; inside ignores the switch.
    for (const Case& c : boxes) {
        // Culling is off on a new camera, so even the box behind it is reported visible.
        // IsBoxInside gives its real answer either way, and callers must not treat the two as
        // variants of one test.
        EXPECT_TRUE(mCamera.IsBoxVisible(c.min, c.max, at, unit));
        EXPECT_EQ(mCamera.IsBoxInside(c.min, c.max, at, unit), c.inside);
    }
    mCamera.SetCullObjects(true);
    for (const Case& c : boxes)
        EXPECT_EQ(mCamera.IsBoxVisible(c.min, c.max, at, unit), c.visible) << c.min.z;

    // Placement: a box around the origin moved ten units ahead; scale widens it past the side.
    Transform ahead;
    ahead.mTrans = Vector3{0.0f, 0.0f, 10.0f};
    EXPECT_TRUE(mCamera.IsBoxInside(Vector3{-1, -1, -1}, Vector3{1, 1, 1}, ahead, unit));
    // The scale stretches the box to x = -10 to 10, while the frustum's half-width at its front
    // face, depth 9, is only about 7.46.
    EXPECT_FALSE(mCamera.IsBoxInside(Vector3{-1, -1, -1}, Vector3{1, 1, 1}, ahead, Vector3{10, 1, 1}));

    EXPECT_TRUE(mCamera.IsSphereVisible(Vector3{}, 1.0f, ahead, unit));
    EXPECT_FALSE(mCamera.IsSphereVisible(Vector3{0, 0, -20}, 1.0f, ahead, unit));
    // The sphere's centre lands at z = 10 - 20 = -10, about 10.5 behind the near plane. Radius 1
    // cannot reach it but 11 can, and a scale on the y axis alone is enough to grow the radius.
    EXPECT_TRUE(mCamera.IsSphereVisible(Vector3{0, 0, -20}, 1.0f, ahead, Vector3{1, 11, 1}));  // radius 11
}

TEST_F(CameraTest, FrustumCornersInWorldAndViewSpace) {
    Vector3 world[8];
    // Corners 0 and 2 are diagonal opposites on the near face, and corner 6 is corner 2 on the far
    // face. In view space X is not mirrored, so corner 0 has negative x there and positive x in
    // world space.
    mCamera.GetFrustumCorners(2.0f, 10.0f, world);
    // Half-height at depth d is d tan(pi/8), half-width twice that; +X of NDC is the agent's -X.
    const float t = 0.41421356f;
    ExpectVector(world[0], Vector3{4 * t, -2 * t, 2}, 1e-4f);
    ExpectVector(world[2], Vector3{-4 * t, 2 * t, 2}, 1e-4f);
    ExpectVector(world[6], Vector3{-20 * t, 10 * t, 10}, 1e-3f);

    Vector3 view[8];
    mCamera.GetViewSpaceFrustumCorners(5.0f, 5.0f, view);  // equal: the clip members 1 and 100
    ExpectVector(view[0], Vector3{-2 * t, -t, -1});
    ExpectVector(view[6], Vector3{200 * t, 100 * t, -100}, 1e-3f);
}

TEST_F(CameraTest, AgentlessPlacementLooksAtItsTarget) {
    mCamera.SetPositionAndTarget(Vector3{0, 0, 5}, Vector3{10, 0, 5});
    EXPECT_TRUE(mCamera.mbViewMatrixDirty);
    ExpectVector(mCamera.GetWorldForward(), Vector3{1, 0, 0});
    ExpectVector(Vector3{mCamera.GetWorldMatrix()[3][0], mCamera.GetWorldMatrix()[3][1], mCamera.GetWorldMatrix()[3][2]},
                 Vector3{0, 0, 5});
    EXPECT_TRUE(mCamera.IsPointVisible(Vector3{20, 0, 5}));

    // Looking straight down makes the forward direction parallel to the world's Y axis, where a
    // basis built from a cross product with Y would collapse. The forward vector must still come
    // out as exactly down.
    mCamera.LookAt(Vector3{0, -10, 5});  // keeps the position
    ExpectVector(mCamera.GetWorldForward(), Vector3{0, -1, 0});
    mCamera.LookAt(Vector3{0, 0, 5});  // the camera's own position: nothing to face, no NaN
    ExpectVector(mCamera.GetWorldForward(), Vector3{0, -1, 0});

    mCamera.SetWorldPosition(Vector3{1, 2, 3});
    mCamera.SetWorldRotation(Quaternion::kIdentity);
    ExpectVector(mCamera.GetWorldForward(), Vector3{0, 0, 1});
    // The rotation was set after the position, so this shows that writing the rotation keeps the
    // translation row.
    EXPECT_EQ(mCamera.GetWorldMatrix()[3][1], 2.0f);
}

TEST_F(CameraTest, ScreenOperationsOfTheGameView) {
    DisplaySettings::SetGameViewSource(&GameView1280x720);
    mCamera.SetAspectRatio(0.0f);
    // Without a game window the screen operations answer their fixed values.
    EXPECT_EQ(mCamera.GetScreenPos(Vector3{0, 0, 10}), Vector3{});
    EXPECT_EQ(mCamera.ScreenPosToWorldPos(640, 360, 10.0f), Vector3{});
    EXPECT_EQ(mCamera.ScreenPosToWorldDir(640, 360), (Vector3{0, 0, 1}));

    WindowedLayer layer;
    PlatformLayer::Install(&layer);
    // f = 360 / tan(pi/8) = 869.11688 pixels.
    ExpectVector(mCamera.ScreenPosToWorldPos(640, 360, 10.0f), Vector3{0, 0, 10});
    // Pixel column 0 is 640 pixels left of the centre. At a depth equal to the focal length in
    // pixels, one pixel spans one world unit, so the point lies 640 units to the left, which is
    // +X.
    ExpectVector(mCamera.ScreenPosToWorldPos(0, 360, 869.11688f), Vector3{640, 0, 869.11688f}, 1e-2f);
    ExpectVector(mCamera.ScreenPosToWorldPosAtNearClip(640, 360), Vector3{0, 0, 1});
    ExpectVector(mCamera.ScreenPosToWorldDir(640, 0), Vector3{0, 0.38268343f, 0.92387953f});
    // Off the view: clamped to its edge.
    ExpectVector(mCamera.ScreenPosToWorldDir(640, -500), mCamera.ScreenPosToWorldDir(640, 0));
    ExpectVector(mCamera.WindowPosToWorldDir(640, 360), Vector3{0, 0, 1});

    // Logical coordinates are fractions of the game view: -0.5 is clamped to 0, and 0.25 x 720 =
    // 180.
    const Vector2 clamped = Camera::LogicalToScreenPos(Vector2(-0.5f, 0.25f));
    EXPECT_EQ(clamped.x, 0.0f);
    EXPECT_EQ(clamped.y, 180.0f);
    const Vector2 inView = Camera::WindowPosToScreenPos(Vector2(10.0f, 20.0f));
    EXPECT_EQ(inView.x, 10.0f);

    // A render camera maps in world space; fovX / 2 = pi/8 x 16/9.
    const float halfWidth = std::tan(0.39269908f * 1.7777778f);
    EXPECT_NEAR(mCamera.GetPixelScale(Vector3{0, 0, 10}), 2.0f * halfWidth, kTolerance);
    EXPECT_NEAR(mCamera.GetPixelScaleClamped(Vector3{0, 0, 10}, 4.0f, 0.0f), 0.8f * halfWidth, kTolerance);
    EXPECT_NEAR(mCamera.GetPixelScaleClamped(Vector3{0, 0, 10}, 0.0f, 20.0f), 4.0f * halfWidth, kTolerance);
    EXPECT_NEAR(mCamera.GetPixelScaleAtLeast(Vector3{0, 0, 10}, 30.0f), 6.0f * halfWidth, kTolerance);
    // One world unit covers 64 of the 1280 pixels when the view is 20 units wide, so 2 x distance
    // x halfWidth = 20.
    EXPECT_NEAR(mCamera.GetDistanceForPixelSize(64.0f), 10.0f / halfWidth, 1e-4f);

    // The layer is a local object, so it must be uninstalled before the function returns, or the
    // global pointer would outlive it.
    PlatformLayer::Install(nullptr);
    DisplaySettings::SetGameViewSource(nullptr);
}

TEST(CameraSettings, ClampsAndUnchangedColourValues) {
    Camera camera;
    struct Case {
        void (Camera::*setter)(float);
        float value;
        float Camera::*member;
        float expected;
    } const cases[] = {
        {&Camera::SetFXRadialBlurIntensity, -3.0f, &Camera::mFXRadialBlurIntensity, 0.0f},
        {&Camera::SetFXRadialBlurIntensity, 7.0f, &Camera::mFXRadialBlurIntensity, 2.0f},
        {&Camera::SetFXRadialBlurIntensity, std::numeric_limits<float>::quiet_NaN(), &Camera::mFXRadialBlurIntensity, 0.0f},
        {&Camera::SetFXRadialBlurTintIntensity, 2.5f, &Camera::mFXRadialBlurTintIntensity, 2.0f},
        {&Camera::SetFXRadialBlurScale, -1.0f, &Camera::mFXRadialBlurScale, 0.0f},
        {&Camera::SetFXRadialBlurScale, 5.0f, &Camera::mFXRadialBlurScale, 5.0f},
        {&Camera::SetFXRadialBlurInnerRadius, 1.5f, &Camera::mFXRadialBlurInnerRadius, 0.0f},  // clamps to 1, not below 1
        {&Camera::SetFXRadialBlurInnerRadius, 0.4f, &Camera::mFXRadialBlurInnerRadius, 0.4f},
        {&Camera::SetFXRadialBlurOuterRadius, 0.3f, &Camera::mFXRadialBlurOuterRadius, 1.0f},  // not above 0.4
        {&Camera::SetFXRadialBlurOuterRadius, 0.8f, &Camera::mFXRadialBlurOuterRadius, 0.8f},
    };
    for (const Case& c : cases) {
        (camera.*c.setter)(c.value);
        EXPECT_EQ(camera.*c.member, c.expected) << c.value;
    }
    float far, nearValue, farRamp, nearRamp, farMax, nearMax, debug, boost;
    camera.GetDOFParams(&far, &nearValue, &farRamp, &nearRamp, &farMax, &nearMax, &debug, &boost);
    EXPECT_EQ(far, 4.0f);
    EXPECT_EQ(nearValue, 2.0f);
    EXPECT_EQ(farRamp, 4.0f);
    EXPECT_EQ(nearRamp, 1.0f);
}

TEST(CameraDepthOfFieldType, NamesConvertExactly) {
    MetaClassDescription* type = GetTypeDescription<EnumDepthOfFieldType>();
    EnumDepthOfFieldType value;
    EXPECT_EQ(value.mVal, 1);
    String brush("eDepthOfFieldType_Brush");
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_FromString, &value, type, nullptr, &brush), eMetaOp_Succeed);
    EXPECT_EQ(value.mVal, 2);
    // The names are case-sensitive in the prefix as well as the suffix. A failed conversion must
    // leave the value at 2, so a caller can keep using it after an error.
    for (const char* text : {"eDepthOfFieldType_brush", "edepthOfFieldType_Default"}) {
        String bad(text);
        EXPECT_EQ(Meta_RunOperation(eMetaOperation_FromString, &value, type, nullptr, &bad), eMetaOp_Fail) << text;
        EXPECT_EQ(value.mVal, 2);
    }
    String out;
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_ToString, &value, type, nullptr, &out), eMetaOp_Succeed);
    EXPECT_EQ(out, "eDepthOfFieldType_Brush");
}

}  // namespace camera_test
