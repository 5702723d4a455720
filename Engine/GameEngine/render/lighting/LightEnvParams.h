#pragma once
// The settings of one environment light as the frame's lighting works with them: a flat copy
// taken once per frame (the light module keeps the original), so that the light set-up, the
// shadow passes, the clustering and the per-object light choice never touch the modules. With
// it the light volume tests over those settings: whether the light takes part in a frame, how
// it sorts, which spheres and lights it reaches and where it lies on screen.
#include <cstdint>

#include "core/math/colour/Color.h"
#include "core/math/vectors/Quaternion.h"
#include "core/math/vectors/Vector3.h"
#include "core/text/Symbol.h"

class Matrix4;

struct LightEnvParams {
    // "EnvLight - Type" values.
    enum Type : int32_t { ePoint = 0, eSpot = 1, eDirectionalKey = 2, eAmbient = 3, eDirectionalAmbient = 4 };
    // "EnvLight - Mobility" values.
    enum Mobility : int32_t { eStatic = 0, eStationary = 1, eMoveable = 2 };
    // "EnvLight - LOD Behavior" values.
    enum LODBehavior : int32_t { eLODDisable = 0, eLODBake = 1 };
    // State flag bits.
    static constexpr uint32_t kStateEnabled = 0x1;        // "EnvLight - Enabled"
    static constexpr uint32_t kStateTileVisible = 0x2;    // the enclosing tile is visible
    static constexpr uint32_t kStateEnabledGroup = 0x4;   // "EnvLight - Enabled Group"
    static constexpr uint32_t kStateLODHigh = 0x10000;    // "EnvLight - LOD Active": High, Medium, Low
    static constexpr uint32_t kStateLODMedium = 0x20000;
    static constexpr uint32_t kStateLODLow = 0x40000;

    int32_t mType = ePoint;
    int32_t mMobility = eStatic;
    int32_t mShadowType = 0;  // 0: no shadow
    int32_t mShadowQuality = 0;
    int32_t mLODBehavior = eLODDisable;
    Quaternion mRotation;     // of the world transform; a spot light shines along its rotated +z
    Vector3 mPosition;
    Symbol mShadowGobo;
    Color mColor{0.0f, 0.0f, 0.0f, 1.0f};
    float mIntensity = 0.0f;
    float mIntensityDimmer = 0.0f;
    float mIntensityDiffuse = 0.0f;
    float mIntensitySpecular = 0.0f;
    float mNPRBanding = 0.0f;
    Vector3 mNPRBandThresholds;
    float mWrap = 0.0f;
    float mRadius = 0.0f;
    float mOpacity = 0.0f;
    float mDistanceFalloff = 1.0f;
    float mSpotAngleInner = 0.0f;  // radians, full cone angles
    float mSpotAngleOuter = 0.0f;
    float mShadowSoftness = 0.0f;
    float mShadowNearClip = 0.0f;
    float mShadowDepthBias = 0.0f;
    int32_t mPriority = 0;
    uint32_t mGroups = 0;  // one bit per light group
    uint32_t mStateFlags = kStateTileVisible;

    // The light reaches a sphere: the centres are at most the light's radius plus the
    // sphere's radius apart.
    static bool SphereInRange(const Vector3& centre, float radius, const LightEnvParams& light);
    // In range, and the sphere meets the spot cone: apex at the light, axis its rotated +z,
    // half-angle half the larger of its two spot angles.
    static bool SphereInSpotCone(const Vector3& centre, float radius, const LightEnvParams& light);
    // A light lit objects see as a contribution of its own (NPR banding or opacity above 0).
    bool Contributes() const { return mNPRBanding > 0.0f || mOpacity > 0.0f; }

    // 0.3 r + 0.59 g + 0.11 b of the colour.
    float GetLuminance() const;
    // The spot axis: +z turned by the rotation.
    Vector3 GetSpotAxis() const;

    // Whether the light takes part in a frame of light quality `quality` (0 High, 1 Medium,
    // 2 Low): enabled, its tile visible, its group enabled, and intensity, dimmer, radius
    // (above 1e-6) and luminance above 0; then a light whose LOD flag for the quality is set
    // drops out with behaviour Disable, and with Bake unless `includeBaked`; a Static light
    // only with `includeBaked`. Any other quality: false.
    bool IsActive(int32_t quality, bool includeBaked) const;
    // Priority + 2047 clamped to 0..4095 in bits 16-27 (bit 31 for a light that is not Static)
    // above the light's brightness (luminance x intensity x dimmer x 255, clamped to 0..65535).
    uint32_t GetSortKey() const;

    // (r + radius)^2 >= |centre - position|^2. Inline: callers test many spheres in a loop.
    bool TouchesSphere(const Vector3& centre, float r) const {
        const float reach = r + mRadius;
        return reach * reach >= (centre - mPosition).LengthSquared();
    }
    // The sphere meets the spot cone out to the light's radius.
    bool SpotTouchesSphere(const Vector3& centre, float r) const;
    // Two spot lights whose cones may meet: in range of each other, then this light's cone
    // against the other's apex and the triangles of an eight-sided cone around the other.
    bool SpotTouchesSpot(const LightEnvParams& other) const;
    // Whether the two lights can light one point: they share a group, and then a directional
    // key light always; ambient lights never; two point lights always; spot lights by their
    // cones.
    bool Overlaps(const LightEnvParams& other) const;

    // The normalised-device x, y rectangle the light covers (starting from min (1, 1) and
    // max (-1, -1), so a light off screen keeps an empty rectangle) and, in z, its view-distance
    // range. `view` and `projection` are row-vector matrices; points nearer than `nearClip`
    // are projected at the near plane.
    void GetPointScreenBounds(Vector3& pOutMin, Vector3& pOutMax, const Matrix4& view, const Matrix4& projection,
                              float nearClip) const;
    // The same for a spot light: the box around its half space when its outer angle exceeds
    // 170 degrees, else the pyramid from its apex to the square around its base.
    void GetSpotScreenBounds(Vector3& pOutMin, Vector3& pOutMax, const Matrix4& view, const Matrix4& projection,
                             float nearClip) const;
};
