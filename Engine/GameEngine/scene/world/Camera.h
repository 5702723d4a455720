#pragma once
// A camera of a scene. This file holds what the meta system reaches of it; the camera's
// behaviour joins it here.
//
// Stored layout, in member order (the serialised order: the depth-of-field members come before
// the effect members, although the object holds the effect fields first): mpAgent (never
// written), mHFOV, mHFOVScale, mNearClip, mFarClip, mDOFNear, mDOFFar, mDOFNearRamp,
// mDOFFarRamp, mDOFNearMax, mDOFFarMax, mDOFDebug, mDOFCoverageBoost (float), mbDOFEnabled,
// mUseHQDOF, mFXColorActive (bool), mFXColor (Color), mFXColorOpacity (float),
// mFXLevelsActive (bool), mFXLevelsBlack, mFXLevelsWhite, mFXLevelsIntensity (float),
// mFXRadialBlurActive (bool), mFXRadialBlurInnerRadius, mFXRadialBlurOuterRadius,
// mFXRadialBlurIntensity (float), mFXRadialBlurTint (Color), mFXRadialBlurTintIntensity,
// mFXRadialBlurScale (float). Every meta operation of a camera is the default.
//
// EnumTonemapType: the enum wrapper of the tone-map kind, "eTonemapType_Default" 1 and
// "eTonemapType_Filmic" 2 (meta/EnumBase.h).
#include <cstdint>

#include "containers/Set.h"
#include "core/math/colour/Color.h"
#include "core/math/transforms/Matrix4.h"
#include "core/math/vectors/Vector3.h"
#include "core/math/vectors/Vector4.h"
#include "core/base/Ptr.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "core/math/transforms/Transform.h"
#include "core/math/vectors/Vector2.h"
#include "core/base/WeakPtr.h"
#include "resource/types/SoundEventName.h"
#include "meta/reflection/values/EnumBase.h"
#include "scene/base/Node.h"
#include "resource/handles/Handle.h"

class Agent;
class PropertySet;
class ResourceConcreteLocation;
class Scene;
struct SoundReverbDefinition;

class Camera : public WeakPointerID {
public:
    Camera();
    // Copies the settings and caches; the copy listens to no node and is in no list.
    Camera(const Camera& other);
    Camera& operator=(const Camera&) = delete;
    // An agent camera leaves its scene's camera stack, drops its key callbacks and leaves the
    // camera list; every camera drops its node listening.
    ~Camera() override;

    // Binds the camera to an agent: follows its node, joins the camera list, all caches stale.
    void AttachToAgent(Agent* agent);
    Agent* GetAgent() const { return mpAgent.Get(); }
    // The agent's node moved: the world, view and frustum are stale.
    void OnNodeChanged();
    // Every attached camera's projection and frustum are stale (the game view changed size).
    static void InvalidateAllProjections();
    static int GetCameraListCount();

    static constexpr const char* kModuleFile = "module_camera.prop";
    // The camera module's attach routine: an agent whose property set inherits `moduleSet`
    // ("module_camera.prop") gets a camera in its node's object data (empty name).
    static void CreateForAgent(Agent* agent, const Handle<PropertySet>& moduleSet);
    // The module defaults, one key per setting with its type and default value (46 keys; "Audio
    // Reverb Override" is not among them).
    static void CreateModuleProps(PropertySet& set);
    // Writes them as "module_camera.prop" into `location` (merged into a stored copy).
    static void CreateModuleProperties(Ptr<ResourceConcreteLocation>& location);

    // World-space frustum planes (a, b, c, d), inside where a x + b y + c z + d >= 0.
    enum FrustumPlane { eNear, eLeft, eRight, eTop, eBottom, eFar, eFrustumPlaneCount };

    // One key of "module_camera.prop" that drives a camera, in registration order: its name and
    // the maker of its callback. Keys marked only-when-present are registered only when the
    // agent property set or one of its parents holds them at attach time.
    struct KeyBinding {
        const char* mpKey;
        FunctionBase* (*mpMakeCallback)(Camera* camera);
        bool mbOnlyWhenPresent;
    };
    static const KeyBinding* GetKeyBindings(int* pOutCount);

    // ---- The camera stack ---------------------------------------------------------------
    // "Camera Push": pushes the camera on its scene's camera stack (true) or takes it off.
    void SetPushed(bool pushed);
    bool IsPushed() const { return mbPushed; }
    // The scene's active camera changed to (true) or from this one; becoming active hands the
    // colour effect to the scene.
    void SetActiveInScene(Scene* scene, bool active);
    bool IsActiveInScene() const { return mbActiveInScene; }
    // Makes an agent camera the only camera of its scene's base layer.
    void Activate();
    Scene* GetScene() const { return mpScene; }

    // ---- Placement (an agent camera moves its agent's node) -----------------------------
    void SetWorldPosition(const Vector3& position);
    void SetWorldRotation(const Quaternion& rotation);
    void SetWorldTransform(const Transform& transform);
    // Turns the camera's +Z towards `target`: an agent camera turns its node within the
    // parent's frame (Node::FacePos); an agentless one at the target keeps its rotation.
    void LookAt(const Vector3& target);
    void SetPositionAndTarget(const Vector3& position, const Vector3& target);

    // Placement by whole matrices (render cameras).
    void SetWorldMatrix(const Matrix4& world);
    void SetViewMatrix(const Matrix4& view);
    void SetProjectionMatrix(const Matrix4& projection);
    void SetOrthographic(float left, float right, float top, float bottom, float nearClip, float farClip);
    void StorePreviousWorldMatrix() { mPrevWorldMatrix = mWorldMatrix; }
    // Marks the projection and frustum stale (the game view changed size).
    void InvalidateProjection();

    // Field of view and clip settings; a value equal to the stored one or NaN is ignored.
    void SetHFOV(float hfov);
    void SetHFOVScale(float scale);
    void SetAspectRatio(float aspect);
    void SetNearClip(float nearClip);
    void SetFarClip(float farClip);

    // Matrices and planes, rebuilt lazily behind their dirty flags.
    void UpdateWorldMatrix();
    const Matrix4& GetWorldMatrix();
    Vector3 GetWorldForward();
    Vector3 GetWorldUp();
    const Matrix4& GetViewMatrix();
    Matrix4 GetPrevViewMatrix() const;
    Matrix4 GetViewRotationMatrix();
    const Matrix4& GetProjectionMatrix();
    const Vector4* GetFrustumPlanes();
    bool IsPointVisible(const Vector3& point);
    float GetDepthForDistance(float distance);
    // Corners of the view volume between `nearClip` and `farClip` (the clip members when
    // equal), near face then far face, each (-x -y), (-x +y), (+x +y), (+x -y) in NDC order.
    void GetFrustumCorners(float nearClip, float farClip, Vector3 (&pOutCorners)[8]);
    void GetViewSpaceFrustumCorners(float nearClip, float farClip, Vector3 (&pOutCorners)[8]) const;

    // Visibility against the frustum. A box or sphere is placed by `transform` and scaled by
    // `scale`; a box is visible unless all its corners lie outside one plane, and every box is
    // visible while culling is off. IsBoxInside ignores the culling switch.
    bool IsBoxVisible(const Vector3& boxMin, const Vector3& boxMax, const Transform& transform, const Vector3& scale);
    bool IsBoxInside(const Vector3& boxMin, const Vector3& boxMax, const Transform& transform, const Vector3& scale);
    bool IsSphereVisible(const Vector3& centre, float radius, const Transform& transform, const Vector3& scale);
    bool IsAgentExcluded(const Symbol& agentName) const { return mExcludeAgents.contains(agentName); }

    // Game-view mapping of an agent camera (the zero vector without an agent): x runs 0 to 1
    // left to right, y top to bottom, z is the depth along the view (positive in front).
    Vector3 WorldPosToLogicalScreenPos(const Vector3& world) const;
    Vector3 LogicalScreenPosToWorldPos(float x, float y, float depth) const;
    // As WorldPosToLogicalScreenPos; the zero vector when no game window exists.
    Vector3 GetScreenPos(const Vector3& world) const;
    // Pixel positions of the game view to world positions at `depth` along the view (the zero
    // vector without a game window, (0, 0, 1) for an empty game view).
    Vector3 ScreenPosToWorldPos(int32_t px, int32_t py, float depth);
    Vector3 ScreenPosToWorldPosAtNearClip(int32_t px, int32_t py) { return ScreenPosToWorldPos(px, py, mNearClip); }
    // The world direction through a pixel of the game view (clamped to the view) or of the
    // window; (0, 0, 1) without a game window or for an empty game view.
    Vector3 ScreenPosToWorldDir(int32_t px, int32_t py);
    Vector3 WindowPosToWorldDir(int32_t px, int32_t py);
    static Vector2 WindowPosToScreenPos(const Vector2& position);
    static Vector2 LogicalToScreenPos(const Vector2& position);
    // World units per fifth of the view's half-width at the depth of `world`; the clamped
    // forms bound that depth; GetDistanceForPixelSize is the distance at which one unit spans
    // `pixels` pixels.
    float GetPixelScale(const Vector3& world) const;
    float GetPixelScaleClamped(const Vector3& world, float maxDepth, float minDepth) const;
    float GetPixelScaleAtLeast(const Vector3& world, float minDepth) const;
    float GetDistanceForPixelSize(float pixels) const;

    // Vertical angle in radians, aspect ratio (the game view's when none is set), and both
    // angles (the horizontal one is the vertical one stretched by the aspect ratio).
    float GetVerticalFOV() const;
    float GetAspectRatio() const;
    void GetFieldOfView(float* pHorizontal, float* pVertical) const;
    float GetFocalLength() const { return mFocalLength; }
    // The stored horizontal field of view, in the camera's field-of-view unit.
    float GetHFOV() const { return mHFOV; }
    bool IsOrthographic() const { return mbOrthographic; }
    float GetNearClip() const { return mNearClip; }
    float GetFarClip() const { return mFarClip; }
    float GetExposure() const { return mExposure; }
    bool IsDOFEnabled() const { return mbDOFEnabled; }

    // The projection for these clip distances (the clip members when they are equal or NaN).
    // Clip distances that are still equal or NaN are refused with a message: the result is
    // the identity.
    Matrix4 BuildProjection(float nearClip, float farClip) const;

    // ---- Settings driven by the camera's keys -------------------------------------------
    void SetCullObjects(bool cull) { mbCullObjects = cull; }
    void SetExposure(float exposure) { mExposure = exposure; }
    void SetExcludeAgents(const Set<Symbol>& names) { mExcludeAgents = names; }
    void SetDOFEnabled(bool enabled) { mbDOFEnabled = enabled; }
    void SetUseHQDOF(bool hq) { mUseHQDOF = hq; }
    void SetDOFNear(float value) { mDOFNear = value; }
    void SetDOFFar(float value) { mDOFFar = value; }
    void SetDOFNearRamp(float value) { mDOFNearRamp = value; }
    void SetDOFFarRamp(float value) { mDOFFarRamp = value; }
    void SetDOFNearMax(float value) { mDOFNearMax = value; }
    void SetDOFFarMax(float value) { mDOFFarMax = value; }
    void SetDOFDebug(float value) { mDOFDebug = value; }
    void SetDOFCoverageBoost(float value) { mDOFCoverageBoost = value; }
    // The colour effect: an unchanged (or NaN) value is ignored; while the camera is its
    // scene's active camera the scene takes each change.
    void SetFXColorActive(bool active);
    void SetFXColor(const Color& color);
    void SetFXColorOpacity(float opacity);
    void SetFXLevelsActive(bool active) { mFXLevelsActive = active; }
    void SetFXLevelsBlack(float value) { mFXLevelsBlack = value; }
    void SetFXLevelsWhite(float value) { mFXLevelsWhite = value; }
    void SetFXLevelsIntensity(float value) { mFXLevelsIntensity = value; }
    void SetFXRadialBlurActive(bool active) { mFXRadialBlurActive = active; }
    // Clamped to [0, 2] (NaN to 0).
    void SetFXRadialBlurIntensity(float value);
    // Clamped to [0, 1] (NaN to 0); kept only while the inner radius stays below the outer.
    void SetFXRadialBlurInnerRadius(float value);
    void SetFXRadialBlurOuterRadius(float value);
    void SetFXRadialBlurTint(const Color& tint) { mFXRadialBlurTint = tint; }
    void SetFXRadialBlurTintIntensity(float value);
    // Negative (or NaN) becomes 0.
    void SetFXRadialBlurScale(float value);
    void SetFXMotionBlurActive(bool active) { mFXMotionBlurActive = active; }
    void SetFXMotionBlurIntensity(float value) { mFXMotionBlurIntensity = value; }
    void SetFXMotionBlurMovementThresholdActive(bool active) { mFXMotionBlurMovementThresholdActive = active; }
    void SetFXMotionBlurMovementThreshold(float value) { mFXMotionBlurMovementThreshold = value; }
    void SetFXMotionBlurRotationThresholdActive(bool active) { mFXMotionBlurRotationThresholdActive = active; }
    void SetFXMotionBlurRotationThreshold(float value) { mFXMotionBlurRotationThreshold = value; }
    void SetFXDelayMotionBlur(bool delay) { mFXDelayMotionBlur = delay; }
    // The renderer skipped motion blur for the delay: writes false back to the agent's key.
    void ClearDelayMotionBlur();
    // The agent of the camera agent's scene whose record has this name; null otherwise.
    void SetAudioListenerOverride(const String& agentName);
    void SetAudioPlayerOriginOverride(const String& agentName);
    // Points at the same reverb definition as the key's handle.
    void SetReverbOverride(const HandleBase& reverb) { mhAudioReverbOverride = reverb; }
    // The key's event names; the override keeps its own kind (1).
    void SetReverbSnapshotOverride(const SoundEventName<1>& snapshot) { mAudioReverbSnapshotOverride = snapshot; }

    // ---- What the renderer and the scene read -------------------------------------------
    float GetDOFNear() const { return mDOFNear; }
    float GetDOFFar() const { return mDOFFar; }
    float GetDOFNearRamp() const { return mDOFNearRamp; }
    float GetDOFFarRamp() const { return mDOFFarRamp; }
    float GetDOFNearMax() const { return mDOFNearMax; }
    float GetDOFFarMax() const { return mDOFFarMax; }
    float GetDOFDebug() const { return mDOFDebug; }
    float GetDOFCoverageBoost() const { return mDOFCoverageBoost; }
    bool GetUseHQDOF() const { return mUseHQDOF; }
    // Far, near, far ramp, near ramp, far max, near max, debug, coverage boost.
    void GetDOFParams(float* pOutFar, float* pOutNear, float* pOutFarRamp, float* pOutNearRamp, float* pOutFarMax,
                      float* pOutNearMax, float* pOutDebug, float* pOutCoverageBoost) const;
    bool GetFXRadialBlurActive() const { return mFXRadialBlurActive; }
    float GetFXRadialBlurInnerRadius() const { return mFXRadialBlurInnerRadius; }
    float GetFXRadialBlurOuterRadius() const { return mFXRadialBlurOuterRadius; }
    float GetFXRadialBlurIntensity() const { return mFXRadialBlurIntensity; }
    Color GetFXRadialBlurTint() const { return mFXRadialBlurTint; }
    float GetFXRadialBlurTintIntensity() const { return mFXRadialBlurTintIntensity; }
    float GetFXRadialBlurScale() const { return mFXRadialBlurScale; }
    bool GetFXMotionBlurActive() const { return mFXMotionBlurActive; }
    float GetFXMotionBlurIntensity() const { return mFXMotionBlurIntensity; }
    bool GetFXMotionBlurMovementThresholdActive() const { return mFXMotionBlurMovementThresholdActive; }
    float GetFXMotionBlurMovementThreshold() const { return mFXMotionBlurMovementThreshold; }
    bool GetFXMotionBlurRotationThresholdActive() const { return mFXMotionBlurRotationThresholdActive; }
    float GetFXMotionBlurRotationThreshold() const { return mFXMotionBlurRotationThreshold; }
    Ptr<Agent> GetAudioListenerOverride() const;
    Ptr<Agent> GetAudioPlayerOriginOverride() const;
    HandleBase GetReverbOverride() const { return mhAudioReverbOverride; }
    SoundEventName<1> GetReverbSnapshotOverride() const { return mAudioReverbSnapshotOverride; }

    Ptr<Agent> mpAgent;
    Scene* mpScene = nullptr;  // the agent's scene, taken at attach time
    Set<Symbol> mExcludeAgents;
    bool mbCullObjects = false;
    bool mbPushed = false;
    bool mbActiveInScene = false;
    Vector4 mFrustumPlanes[eFrustumPlaneCount] = {};
    Matrix4 mWorldMatrix;
    Matrix4 mPrevWorldMatrix;
    Matrix4 mViewMatrix;
    Matrix4 mProjectionMatrix;
    bool mbWorldMatrixDirty = false;
    bool mbFrustumDirty = true;
    bool mbViewMatrixDirty = true;
    bool mbProjectionDirty = true;
    float mAspectRatio = 0.0f;
    float mHFOV = -1.0f;
    float mHFOVScale = 1.0f;
    float mFocalLength = 0.0f;
    float mNearClip = -1.0f;
    float mFarClip = -1.0f;
    bool mbOrthographic = false;
    float mOrthoLeft = 0.0f;
    float mOrthoRight = 1.0f;
    float mOrthoBottom = 0.0f;
    float mOrthoTop = 1.0f;
    float mOrthoNear = 0.0f;
    float mOrthoFar = 1.0f;
    Color mFXColor = Color(0.0f, 0.0f, 0.0f, 1.0f);
    bool mFXColorActive = false;
    float mFXColorOpacity = 0.0f;
    float mExposure = 0.0f;
    bool mFXLevelsActive = false;
    float mFXLevelsBlack = 0.0f;
    float mFXLevelsWhite = 0.0f;
    float mFXLevelsIntensity = 0.0f;
    bool mFXRadialBlurActive = false;
    float mFXRadialBlurInnerRadius = 0.0f;
    float mFXRadialBlurOuterRadius = 1.0f;
    float mFXRadialBlurIntensity = 0.0f;
    Color mFXRadialBlurTint = Color(0.0f, 0.0f, 0.0f, 1.0f);
    float mFXRadialBlurTintIntensity = 0.0f;
    float mFXRadialBlurScale = 0.0f;
    bool mFXMotionBlurActive = false;
    float mFXMotionBlurIntensity = 0.0f;
    bool mFXMotionBlurMovementThresholdActive = false;
    float mFXMotionBlurMovementThreshold = 0.0f;
    bool mFXMotionBlurRotationThresholdActive = false;
    float mFXMotionBlurRotationThreshold = 0.0f;
    bool mFXDelayMotionBlur = false;
    float mDOFNear = 2.0f;
    float mDOFFar = 4.0f;
    float mDOFNearRamp = 1.0f;
    float mDOFFarRamp = 4.0f;
    float mDOFNearMax = 1.0f;
    float mDOFFarMax = 1.0f;
    float mDOFDebug = 0.0f;
    float mDOFCoverageBoost = 0.0f;
    bool mbDOFEnabled = false;
    bool mUseHQDOF = true;
    Ptr<Agent> mpAudioListenerOverride;
    Ptr<Agent> mpAudioPlayerOriginOverride;
    HandleBase mhAudioReverbOverride;
    SoundEventName<1> mAudioReverbSnapshotOverride;

private:
    // The camera's own link to its agent's node and to the camera list. A copy of a camera
    // starts fresh: it listens to no node and is in no list.
    class NodeLink : public NodeListener {
    public:
        explicit NodeLink(Camera* camera) : mpCamera(camera) {}
        // The copy's owner is set when it is attached.
        NodeLink(const NodeLink&) : NodeListener(), mpCamera(nullptr) {}
        NodeLink& operator=(const NodeLink&) { return *this; }
        void NodeInvalidated(Node* /*source*/) override { mpCamera->OnNodeChanged(); }

        Camera* mpCamera;
        bool mbListed = false;
    };

    NodeLink mNodeLink{this};

    // A field-of-view or clip member changed: keep the focal length, mark what depends on it.
    void OnFieldOfViewChanged();
    void MarkProjectionDirty();
    // Agentless placement changed: the view and frustum are stale.
    void MarkPlacementDirty();
    // Position and agent-frame depth of a world point as the screen mapping sees it.
    Vector3 ToAgentFrame(const Vector3& world) const;
    // The view's half-width tangent (fovX / 2).
    float HalfWidthTangent() const;
    void InstallKeyCallbacks();
    Ptr<Agent> FindSceneAgent(const String& agentName) const;
};

// The depth-of-field kind of "Depth Of Field Type"; the camera itself never reads it.
class EnumDepthOfFieldType : public EnumBase {
public:
    enum : int32_t { eDepthOfFieldType_Default = 1, eDepthOfFieldType_Brush = 2 };
    int32_t mVal = eDepthOfFieldType_Default;
};

class EnumTonemapType : public EnumBase {
public:
    enum : int32_t { eTonemapType_Default = 1, eTonemapType_Filmic = 2 };
    int32_t mVal = eTonemapType_Default;
};

KV_META_CLASS_NAME(Camera)
KV_META_CLASS_NAME(EnumTonemapType)
KV_META_CLASS_NAME(EnumDepthOfFieldType)
KV_META_DECLARE_TYPE(Camera)
KV_META_DECLARE_TYPE(EnumDepthOfFieldType)
KV_META_DECLARE_TYPE(EnumTonemapType)
